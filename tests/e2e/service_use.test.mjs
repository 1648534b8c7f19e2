// The Linux shell's guards against hostile pages never stand in the service's own way: a burst of the page's calls
// is served in full and a flood is answered call by call, and a dialog the user asks for with a click opens.
//
// Run by tools/test.d/40-gtk-e2e.sh under Xvfb and a private session bus, with VANTO_EXECUTABLE naming the shell
// built for https://localhost:48443 and trusting tests/certs/localhost.pem.
import assert from 'node:assert/strict';
import { existsSync, readFileSync } from 'node:fs';
import { after, before, describe, test } from 'node:test';

import { startDemoService } from '../../tools/demo-service/server.mjs';
import {
  click, closeShell, makeRecordingHome, openShell, press, skipUnlessProvided, sleep, startShell,
} from './harness.mjs';

const EXECUTABLE = process.env.VANTO_EXECUTABLE;
const PORT = Number(process.env.VANTO_E2E_PORT ?? 48443);
const TOO_MANY = 'too many calls to the shell at once';

const skip = skipUnlessProvided({
  'VANTO_EXECUTABLE naming the built shell': EXECUTABLE && existsSync(EXECUTABLE),
  'an X display': process.env.DISPLAY,
  'a session bus': process.env.DBUS_SESSION_BUS_ADDRESS,
});
const context = {};

// Resident memory of a process, in KiB.
function residentKiB(pid) {
  return Number(/^VmRSS:\s+(\d+)/m.exec(readFileSync(`/proc/${pid}/status`, 'utf8'))[1]);
}

async function goTo(pathname) {
  const key = `page:${pathname.split('?')[0]}`;
  context.service.state.results.delete(key);
  await context.service.ask({ do: 'go', path: pathname });
  return context.service.waitFor(key, 30000);
}

describe('the Linux shell: the guards and the service\'s own use', { skip }, () => {
  before(async () => {
    context.dirs = makeRecordingHome('vanto-service-use-');
    context.service = await startDemoService({ control: true, port: PORT, otherPort: PORT + 1 });
    await openShell(context, EXECUTABLE);
  });

  after(() => closeShell(context));

  test('bursts of calls in one go are all answered', async () => {
    for (const [count, command, args] of [
      [200, 'plugin:event|listen', { event: 'vanto://burst' }],
      [2000, 'plugin:notification|permission_state', {}],
    ]) {
      const { tally } = await context.service.ask({ do: 'burst', count, command, args }, 120000);
      assert.deepEqual(tally, { answered: count }, `${count} × ${command}`);
    }
  });

  test('a flood of 100,000 calls: each answered or refused with the reason, and the shell goes on answering', async () => {
    const pid = context.shell.child.pid;
    const before = residentKiB(pid);
    const flood = context.service.ask({ do: 'burst', count: 100000, command: 'plugin:notification|permission_state' }, 300000);
    // Meanwhile a second launch is handed over and answered, not given up at the handover limit (10 s).
    await sleep(500);
    const started = Date.now();
    const second = startShell(EXECUTABLE, context.dirs);
    assert.deepEqual(await second.ended, { code: 0, signal: null }, second.output);
    const handover = Date.now() - started;
    let peak = residentKiB(pid);
    const watch = setInterval(() => { peak = Math.max(peak, residentKiB(pid)); }, 100);
    const { tally, ms } = await flood.finally(() => clearInterval(watch));
    assert.equal((tally.answered ?? 0) + (tally[TOO_MANY] ?? 0), 100000, JSON.stringify(tally));
    assert.ok(tally.answered >= 2000, `most of a flood that fits the queue is served: ${JSON.stringify(tally)}`);
    assert.ok(handover < 10000, `the second launch was answered after ${handover} ms`);
    // The page and the shell still answer, and the flood's memory is given back to within a bounded margin.
    const next = await context.service.ask({ do: 'burst', count: 1, command: 'plugin:notification|permission_state' });
    assert.deepEqual(next.tally, { answered: 1 });
    await sleep(2000);
    const afterwards = residentKiB(pid);
    console.log(`flood of 100000 calls: ${tally.answered ?? 0} answered, ${tally[TOO_MANY] ?? 0} refused in ${ms} ms;`
      + ` second launch handed over in ${handover} ms; shell RSS ${before} KiB before, ${peak} KiB at most, ${afterwards} KiB after`);
    assert.ok(afterwards - before < 128 * 1024, `the shell keeps ${afterwards - before} KiB more after the flood`);
  });
  test('a confirmation on each of four clicks opens each time; a loop nobody asked for is still stopped', async () => {
    const page = await goTo('/app');
    context.service.state.results.delete('confirm-button');
    const clicks = context.service.ask({ do: 'confirm-clicks', count: 4, report: 'confirm-button' }, 60000);
    const button = await context.service.waitFor('confirm-button', 10000);
    // A dialog that opens holds the page until the user answers it; a refused one answers false at once.
    const HELD_MS = 500;
    for (let n = 1; n <= 4; n += 1) {
      await click(context.window.x + button.x, context.window.y + button.y);
      await sleep(HELD_MS);
      await press('Return', context.windowId);
    }
    const answered = await clicks;
    assert.equal(answered.length, 4);
    for (const [n, { answer, ms }] of answered.entries()) {
      assert.ok(answer === true && ms >= HELD_MS, `click ${n + 1}: the dialog waited ${ms} ms and answered ${answer}`);
    }
    // Without a click: two dialogs open (the user answers them), the rest of the run is answered as dismissed.
    const loop = context.service.ask({ do: 'confirm-loop', count: 4 }, 30000);
    for (let n = 0; n < 2; n += 1) {
      await sleep(HELD_MS + 500);
      await press('Return', context.windowId);
    }
    const looped = await loop;
    assert.deepEqual(looped.map(({ answer }) => answer), [true, true, false, false], JSON.stringify(looped));
    assert.ok(looped[2].ms < HELD_MS && looped[3].ms < HELD_MS, JSON.stringify(looped));
    assert.equal((await context.service.ask({ do: 'state' })).href, page.href);
  });
});
