// The demo service as the suites lean on it: its request log, which their "never asked" checks read.
//
// Run by tools/test.d/40-gtk-e2e.sh (on the stage's fixed ports, under its lock).
import assert from 'node:assert/strict';
import https from 'node:https';
import { after, before, describe, test } from 'node:test';

import { startDemoService } from '../../tools/demo-service/server.mjs';

const PORT = Number(process.env.VANTO_E2E_PORT ?? 48443);
const context = {};

function get(pathname) {
  return new Promise((resolve, reject) => {
    https.get(`${context.service.origin}${pathname}`, { rejectUnauthorized: false }, (response) => {
      response.resume();
      response.on('end', () => resolve(response.statusCode));
    }).on('error', reject);
  });
}

describe('the demo service', () => {
  before(async () => {
    context.service = await startDemoService({ port: PORT, otherPort: PORT + 1 });
  });
  after(() => context.service?.close());

  test('logs every request, the ones after a long run too', async () => {
    for (let n = 0; n < 1500; n += 1) await get(`/nothing-here?n=${n}`);
    await get('/late-in-the-run');
    const { requests } = context.service.state;
    assert.equal(requests.length, 1501);
    assert.equal(requests[1499], 'GET /nothing-here?n=1499');
    assert.ok(requests.includes('GET /late-in-the-run'), 'the last request is in the log');
  });
});
