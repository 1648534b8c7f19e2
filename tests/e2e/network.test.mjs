// The shell's own page for an unreachable service tries again at once when the network comes back, as GIO's
// network monitor reports it (on Linux without NetworkManager: a default route appearing, over netlink).
//
// Run by tools/test.d/40-gtk-e2e.sh inside a network namespace of its own (unshare -n), with only the loopback
// device up and no default route: the suite adds the route itself, as a network coming back would.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { existsSync } from 'node:fs';
import { after, describe, test } from 'node:test';
import { promisify } from 'node:util';

import { startDemoService } from '../../tools/demo-service/server.mjs';
import {
  endSuite, findWindow, geometry, makeRecordingHome, pixel, skipUnlessProvided, startShell, until,
} from './harness.mjs';

const run = promisify(execFile);
const EXECUTABLE = process.env.VANTO_EXECUTABLE;
const PORT = Number(process.env.VANTO_E2E_PORT ?? 48443);
// The strip at the top of the shell's own page.
const OWN_PAGE_STRIP = '#2b2f36';

const routes = async () => (await run('ip', ['route', 'show', 'default'])).stdout.trim();

const skip = skipUnlessProvided({
  'VANTO_EXECUTABLE naming the built shell': EXECUTABLE && existsSync(EXECUTABLE),
  'an X display': process.env.DISPLAY,
  'VANTO_NETWORK_NAMESPACE: a network namespace of the suite\'s own': process.env.VANTO_NETWORK_NAMESPACE === '1',
});

describe('the network coming back', { skip }, () => {
  const context = {};
  after(async () => {
    await run('ip', ['route', 'del', 'default']).catch(() => {});
    await endSuite(context);
  });

  test('brings the service page back at once, long before the next try of the back-off', async () => {
    assert.equal(await routes(), '', 'no default route to begin with');
    context.dirs = makeRecordingHome('vanto-network-');
    const started = Date.now();
    context.shell = startShell(EXECUTABLE, context.dirs);
    const windowId = await until('the window titled VANTO', () => findWindow('VANTO'), 30000);
    const window = await geometry(windowId);
    await until('the shell\'s own page', async () => await pixel(window.x + 4, window.y + 4) === OWN_PAGE_STRIP, 30000);
    // The first load failed at the start and was tried again 2, 6 and 14 s after; the next try is at 30 s. Past
    // the third, the service is there again, and then the network.
    await until('the third try to have passed', () => Date.now() - started > 16000, 20000, 250);
    context.service = await startDemoService({ control: true, port: PORT, otherPort: PORT + 1 });
    const back = Date.now();
    await run('ip', ['route', 'add', 'default', 'dev', 'lo']);
    await context.service.waitFor('page:/app', 20000);
    const now = Date.now();
    assert.ok(now - back < 5000 && now - started < 28000,
      `the service page came ${now - back} ms after the network, ${now - started} ms after the start`);
  });
});
