// The Linux shell against a hostile page: a frame of another origin tries to take the window, the web content
// process ends under the page, the service cannot be reached.
//
// Run by tools/test.d/40-gtk-e2e.sh under Xvfb and a private session bus, with VANTO_EXECUTABLE naming the shell
// built for https://localhost:48443 and trusting tests/certs/localhost.pem.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { existsSync, mkdirSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { promisify } from 'node:util';

import { startDemoService } from '../../tools/demo-service/server.mjs';
import {
  artifactsFolder, click, findWindow, geometry, makeRecordingHome, openedUrls, pixel, press, screenshot, skipUnlessProvided,
  sleep, startShell, until,
} from './harness.mjs';

const EXECUTABLE = process.env.VANTO_EXECUTABLE;
const PORT = Number(process.env.VANTO_E2E_PORT ?? 48443);
// Time for a frame's click to have done whatever it could.
const SETTLE_MS = 1500;
// The colour of the strip at the top of the shell's own page for an unreachable service or a stopped page.
const STRIP = '#2b2f36';
// The demo service's own title strip.
const SERVICE_STRIP = '#27364f';

const skip = skipUnlessProvided({
  'VANTO_EXECUTABLE naming the built shell': EXECUTABLE && existsSync(EXECUTABLE),
  'an X display': process.env.DISPLAY,
  'a session bus': process.env.DBUS_SESSION_BUS_ADDRESS,
});
const context = {};

async function pageState() {
  return context.service.ask({ do: 'state' });
}

// Loads the hostile page for `act` and answers the page's first report.
async function hostilePage(act, extra = '') {
  const pathname = '/__hostile';
  const key = `page:${pathname}`;
  context.service.state.results.delete(key);
  await context.service.ask({ do: 'go', path: `${pathname}?act=${act}${extra}` });
  return context.service.waitFor(key, 30000);
}

// The frame's report that its act ran, and how: each case asserts it before asserting that nothing came of the act.
async function actRan(act, timeoutMs = 15000) {
  return context.service.waitFor(`hostile:${act}:ran`, timeoutMs);
}

async function clickFrame(act) {
  context.service.state.results.delete(`hostile:${act}:ran`);
  const state = await pageState();
  const centre = state.rects['hostile-frame'];
  assert.ok(centre, 'the page shows the frame');
  await click(context.window.x + centre.x, context.window.y + centre.y);
  const ran = await actRan(act);
  assert.equal(ran.type, 'click', `${act}: the frame's act ran on the click`);
  assert.equal(ran.trusted, true, `${act}: the user's click reached the frame`);
  return ran;
}

// The shell's web content processes, wherever they hang below it (a sandbox may stand in between): WebKit names
// them WebKitWebProcess, 15 characters of which are in `comm`.
async function webProcesses() {
  const { stdout } = await promisify(execFile)('ps', ['-e', '-o', 'pid=,ppid=,comm=']);
  const rows = stdout.split('\n').map((line) => line.trim().split(/\s+/)).filter((row) => row.length === 3)
    .map(([pid, ppid, comm]) => ({ pid: Number(pid), ppid: Number(ppid), comm }));
  const below = new Set([context.shell.child.pid]);
  for (let grew = true; grew;) {
    grew = false;
    for (const row of rows) {
      if (below.has(row.ppid) && !below.has(row.pid)) {
        below.add(row.pid);
        grew = true;
      }
    }
  }
  return rows.filter((row) => below.has(row.pid) && row.comm === 'WebKitWebProces').map((row) => row.pid);
}

// Ends the shell and starts another, which shows the service's first page.
async function freshShellOnTheService() {
  context.shell.child.kill('SIGKILL');
  await context.shell.ended;
  context.service.state.results.delete('page:/app');
  context.shell = startShell(EXECUTABLE, context.dirs);
  await context.service.waitFor('page:/app', 60000);
  context.windowId = await until('the window titled VANTO', () => findWindow('VANTO'), 30000);
  context.window = await geometry(context.windowId);
}

describe('the Linux shell against a hostile page', { skip }, () => {
  before(async () => {
    context.dirs = makeRecordingHome('vanto-hostile-');
    // The downloads folder as XDG names it, with a file of the user's in it.
    context.downloads = path.join(context.dirs.home, 'Fetched');
    mkdirSync(context.downloads);
    writeFileSync(path.join(context.dirs.config, 'user-dirs.dirs'), 'XDG_DOWNLOAD_DIR="$HOME/Fetched"\n');
    writeFileSync(path.join(context.downloads, 'victim-notes.txt'), 'the user\'s own notes');
    context.service = await startDemoService({ control: true, port: PORT, otherPort: PORT + 1 });
    context.shell = startShell(EXECUTABLE, context.dirs);
    await context.service.waitFor('page:/app', 60000).catch((error) => {
      throw new Error(`${error.message}\n--- shell output ---\n${context.shell.output}`);
    });
    context.windowId = await until('the window titled VANTO', () => findWindow('VANTO'), 30000);
    context.window = await geometry(context.windowId);
  });

  after(async () => {
    if (context.shell && context.shell.exit === null) {
      context.shell.child.kill('SIGKILL');
      await context.shell.ended;
    }
    await context.service?.close();
    if (context.dirs) rmSync(context.dirs.home, { recursive: true, force: true });
  });

  // The engine loads about:blank without a request, past the rule list: the empty document is committed at the top,
  // and the window goes straight back to the service page it showed.
  test('a frame of another origin cannot leave the window empty', async () => {
    const first = await hostilePage('blank-top');
    const before = openedUrls(context.dirs).length;
    context.service.state.results.delete('page:/__hostile');
    await clickFrame('blank-top');
    assert.equal((await context.service.waitFor('page:/__hostile', 30000)).href, first.href, 'the service page is back');
    assert.equal((await pageState()).href, first.href);
    assert.deepEqual(openedUrls(context.dirs).slice(before), [], 'nothing handed to the default handler');
  });

  test('a frame of another origin may show its own document in itself', async () => {
    await hostilePage('blob-self');
    await clickFrame('blob-self');
    const href = await context.service.waitFor('hostile:blob-self:frame', 10000);
    assert.ok(href.startsWith(`blob:${context.service.otherOrigin}/`), href);
  });

  for (const act of ['blob-top', 'blob-open-top', 'data-top', 'asset-top']) {
    test(`a frame of another origin cannot put a document at the top: ${act}`, async () => {
      const first = await hostilePage(act);
      const before = openedUrls(context.dirs).length;
      context.service.state.results.delete('page:/__hostile');
      await clickFrame(act);
      await sleep(SETTLE_MS);
      assert.ok(!context.service.state.results.has(`hostile:${act}:top`), 'the frame\'s document never ran at the top');
      // The service's page is still the one that answers, and it was never left: it did not load again.
      assert.equal((await pageState()).href, first.href);
      assert.ok(!context.service.state.results.has('page:/__hostile'), 'the page was not replaced and loaded again');
      assert.deepEqual(openedUrls(context.dirs).slice(before), [], 'nothing handed to the default handler');
    });
  }

  test('a frame of another origin cannot hold the window with dialogs, and the service still prints', async () => {
    for (const act of ['alert', 'print']) {
      context.service.state.results.delete(`hostile:${act}:ran`);
      context.service.state.results.delete(`hostile:${act}:again:2`);
      const first = await hostilePage(act, '&auto=1');
      // The frame's first call came back at once, as if dismissed, with no user's input behind it.
      assert.deepEqual(await actRan(act), { trusted: true, type: 'load', gave: 'undefined' }, act);
      // Two more calls have come back as well: a dialog shown for one would have held it.
      await context.service.waitFor(`hostile:${act}:again:2`, 10000);
      // The page answers: no modal dialog holds it.
      assert.equal((await context.service.ask({ do: 'state' }, 5000)).href, first.href, act);
      assert.equal(await findWindow('Print'), null, `${act}: no print dialog`);
    }
    await hostilePage('blob-self');
    const printed = context.service.ask({ do: 'print' }, 30000);
    const dialog = await until('the print dialog', () => findWindow('Print'), 15000);
    await press('Escape', dialog);
    assert.deepEqual(await printed, { printed: true });
  });

  test('downloads: a frame of another origin saves nothing without a click, nothing is replaced, the service\'s own save', async () => {
    const files = () => Object.fromEntries(readdirSync(context.downloads).sort()
      .map((name) => [name, readFileSync(path.join(context.downloads, name), 'utf8')]));
    const mine = { 'victim-notes.txt': 'the user\'s own notes' };
    for (const act of ['download', 'attachment']) {
      context.service.state.results.delete(`hostile:${act}:ran`);
      await hostilePage(act, '&auto=1');
      assert.equal((await actRan(act)).type, 'load', `${act}: the frame's act ran without a click`);
      // The service's own download, asked for after the frame's: once it is there, the frame's has been judged.
      await context.service.ask({ do: 'navigate', url: `/__attachment?name=after-${act}.txt&body=the-service` });
      await until(`the service's download after the frame's ${act}`, () => `after-${act}.txt` in files(), 15000);
      assert.deepEqual(files(), { ...mine, [`after-${act}.txt`]: 'the-service' }, `${act} without a click`);
      rmSync(path.join(context.downloads, `after-${act}.txt`));
    }
    // With the user's click the frame's file is saved, beside the user's own.
    await hostilePage('download');
    await clickFrame('download');
    await until('the clicked download', () => Object.keys(files()).length === 2, 15000);
    assert.deepEqual(files(), { ...mine, 'victim-notes (1).txt': 'from-the-frame' });
    // The service's own attachment, started by its script.
    const url = '/__attachment?name=victim-notes.txt&body=from-the-service';
    await context.service.ask({ do: 'navigate', url });
    await until('the service\'s download', () => Object.keys(files()).length === 3, 15000);
    assert.deepEqual(files(), { ...mine, 'victim-notes (1).txt': 'from-the-frame', 'victim-notes (2).txt': 'from-the-service' });
    assert.equal((await pageState()).href, `${context.service.origin}/__hostile?act=download`);
  });

  test('an ended web process: the service page comes back in the same window, and a pending sign-in completes', async () => {
    context.service.state.results.delete('page:/app');
    await context.service.ask({ do: 'go', path: '/app' });
    await context.service.waitFor('page:/app');
    const before = openedUrls(context.dirs).length;
    const state = await pageState();
    await click(context.window.x + state.rects['sign-in'].x, context.window.y + state.rects['sign-in'].y);
    await until('the sign-in start in the default browser', () => openedUrls(context.dirs).length > before);
    const challenge = new URL(openedUrls(context.dirs)[before]).searchParams.get('challenge');

    const processes = await webProcesses();
    assert.ok(processes.length >= 1, 'the shell has a web content process');
    context.service.state.results.delete('page:/app');
    for (const pid of processes) process.kill(pid, 'SIGKILL');
    const back = await context.service.waitFor('page:/app', 30000);
    assert.equal(back.href, `${context.service.origin}/app`);
    assert.equal(await findWindow('VANTO'), context.windowId, 'the same window');
    assert.deepEqual(await geometry(context.windowId), context.window, 'in the same place and size');

    context.service.state.results.delete('page:/inbox');
    const link = startShell(EXECUTABLE, context.dirs, [`vanto://auth?code=${context.service.issueCode(challenge)}`]);
    assert.deepEqual(await link.ended, { code: 0, signal: null }, link.output);
    assert.equal((await context.service.waitFor('page:/inbox', 30000)).href, `${context.service.origin}/inbox`);
    assert.deepEqual(await context.service.ask({ do: 'inbox' }), { signedIn: true });
  });

  // Navigation compares hosts, so a page of the service's host on another port may hold the window; everything
  // that gives a page power compares whole origins, so it holds the window without any: the shell's transport
  // refuses it, as it refuses the frame it came from. (It stays: later tests start a fresh shell.)
  test('a frame on the service host\'s other port leads the window to its own page, which gets nothing of the service',
    async () => {
      await hostilePage('port-top');
      const before = openedUrls(context.dirs).length;
      await clickFrame('port-top');
      const landed = `${context.service.otherOrigin}/__hostile-taken?act=port-top`;
      assert.equal(await context.service.waitFor('hostile:port-top:top', 15000), landed, 'the page is at the top');
      assert.deepEqual(await context.service.waitFor('hostile:port-top:bridge', 15000),
        { status: 400, text: 'Command plugin:window|is_maximized not allowed by ACL' }, 'the transport refuses it');
      assert.deepEqual(openedUrls(context.dirs).slice(before), [], 'nothing handed to the default handler');
    });

  // The engine kills the web process when a frame's load is redirected to a file: URL, before any hook of the shell
  // sees the redirect. Once: the shell refuses that frame's document from the reload on.
  test('a frame whose load is redirected to a file: URL: one end of the web process, then the service page with the frame empty',
    async () => {
      await freshShellOnTheService();
      const first = await webProcesses();
      assert.ok(first.length > 0, 'the shell has a web process');
      let served = 0;
      context.service.route('/__crasher', (request, response) => {
        served += 1;
        response.writeHead(302, { location: 'file:///etc/passwd', 'cache-control': 'no-store' });
        response.end();
      });
      await context.service.ask({ do: 'go', path: '/__hostile?act=crash' });
      await until('the frame\'s load answered with the redirect', () => served > 0, 30000);
      // The web process the page is shown in after the reload: none of the first ones.
      const after = await until('another web process', async () => {
        const now = await webProcesses();
        return now.length > 0 && now.every((pid) => !first.includes(pid)) ? now : null;
      }, 30000);
      // Asks the page until it answers: an ask given to the ended page is lost with it.
      const answered = await until('the service page answering', async () => {
        const state = await context.service.ask({ do: 'state' }, 3000).catch(() => null);
        return state?.href?.endsWith('/__hostile?act=crash') ? state : null;
      }, 30000, 0);
      assert.ok(answered.rects['hostile-frame'], 'the page shows the frame');
      // Longer than the reload's back-off would have taken for the next few tries.
      await sleep(10000);
      assert.equal(served, 1, 'the frame\'s document was not asked for again');
      const still = await webProcesses();
      assert.ok(after.every((pid) => still.includes(pid)), `no further end of the web process: ${after} then ${still}`);
      assert.ok((await pageState()).href.endsWith('/__hostile?act=crash'), 'the service page still answers');
      assert.equal(await pixel(context.window.x + 4, context.window.y + 4), SERVICE_STRIP, 'the service page is shown');
      assert.equal(await findWindow('VANTO'), context.windowId, 'the same window');
      const file = path.join(artifactsFolder(), 'gtk-file-redirect-frame.png');
      await screenshot(file, context.window);
      console.log(`the window after the frame's redirect: ${file}`);
    });

  // A refusal of the frame's URL alone would not hold: the frame asks for a fresh URL at each load, so every reload
  // would end the process again. Its site is refused.
  test('a frame redirected to a file: URL from a fresh URL each time: one end of the web process, not one per reload',
    async () => {
      await freshShellOnTheService();
      const first = await webProcesses();
      assert.ok(first.length > 0, 'the shell has a web process');
      const asked = () => context.service.state.requests.filter((line) => line.startsWith('GET /r?n=')).length;
      const before = asked();
      await context.service.ask({ do: 'go', path: '/__hostile?act=crash-fresh' });
      await until('the frame asked for /r', () => asked() > before, 30000);
      const after = await until('another web process', async () => {
        const now = await webProcesses();
        return now.length > 0 && now.every((pid) => !first.includes(pid)) ? now : null;
      }, 30000);
      // The service page loads the frame again, twice: after the end, and once more when asked to.
      for (const round of ['after the end', 'loaded again']) {
        if (round === 'loaded again') await context.service.ask({ do: 'go', path: '/__hostile?act=crash-fresh' }, 3000);
        const answered = await until(`the service page answering, ${round}`, async () => {
          const state = await context.service.ask({ do: 'state' }, 3000).catch(() => null);
          return state?.href?.endsWith('/__hostile?act=crash-fresh') && state.rects?.['hostile-frame'] ? state : null;
        }, 30000, 0);
        assert.ok(answered.rects['hostile-frame'], `${round}: the page shows the frame`);
      }
      const still = await webProcesses();
      assert.ok(after.every((pid) => still.includes(pid)), `no further end of the web process: ${after} then ${still}`);
      assert.equal(asked() - before, 1, 'the frame\'s site was not asked again');
      assert.equal(await findWindow('VANTO'), context.windowId, 'the same window');
    });

  test('a frame that ends the web process each time: a few reloads, then the shell\'s own page', async () => {
    // A fresh shell, so that no earlier end of a web process counts towards the series.
    await freshShellOnTheService();
    let crashes = 0;
    // Each load of the frame ends the web process from outside, as an engine fault without a cancelled load would.
    context.service.route('/__crasher', async (request, response) => {
      crashes += 1;
      for (const pid of await webProcesses()) process.kill(pid, 'SIGKILL');
      response.writeHead(204);
      response.end();
    });
    await context.service.ask({ do: 'go', path: '/__hostile?act=crash' });
    // 0.5 + 1 + 2 + 4 + 8 s of waits between the six loads, then the shell's own page and no more loads.
    await until('the shell\'s own page', async () => await pixel(context.window.x + 4, context.window.y + 4) === STRIP,
      120000, 500);
    await sleep(10000);
    assert.equal(crashes, 6, 'the first load and five reloads');
    assert.equal(await findWindow('VANTO'), context.windowId, 'the same window');
    assert.equal(await pixel(context.window.x + 4, context.window.y + 4), STRIP, 'the shell\'s own page stays');
  });

  test('the web process ends while the service cannot be reached: the shell\'s own page, then the service page', async () => {
    await freshShellOnTheService();
    await context.service.close();
    const processes = await webProcesses();
    assert.ok(processes.length >= 1, 'the shell has a web content process');
    for (const pid of processes) process.kill(pid, 'SIGKILL');
    // The reload after the end fails: that is the service being unreachable, not the ended process.
    await until('the shell\'s own page', async () => await pixel(context.window.x + 4, context.window.y + 4) === STRIP,
      30000, 250);
    await sleep(4000);
    context.service = await startDemoService({ control: true, port: PORT, otherPort: PORT + 1 });
    const back = await context.service.waitFor('page:/app', 60000);
    assert.equal(back.href, `${context.service.origin}/app`);
    assert.equal(await findWindow('VANTO'), context.windowId, 'the same window');
  });

  test('the service cannot be reached: the shell\'s own page, and the service page back by itself', async () => {
    if (context.shell.exit === null) {
      context.shell.child.kill('SIGKILL');
      await context.shell.ended;
    }
    await context.service.close();
    context.shell = startShell(EXECUTABLE, context.dirs);
    context.windowId = await until('the window titled VANTO', () => findWindow('VANTO'), 30000);
    context.window = await geometry(context.windowId);
    await until('the shell\'s own page', async () => await pixel(context.window.x + 4, context.window.y + 4) === STRIP, 30000);
    context.service = await startDemoService({ control: true, port: PORT, otherPort: PORT + 1 });
    const back = await context.service.waitFor('page:/app', 60000);
    assert.equal(back.href, `${context.service.origin}/app`);
    assert.equal(await pixel(context.window.x + 4, context.window.y + 4), SERVICE_STRIP);
  });

  // The window has no title bar of its own: on the shell's own page, its strip is the only way to close the window
  // with the mouse. (Minimizing and moving are the window manager's to carry out, and Xvfb runs none.)
  test('the shell\'s own page: its close button ends the shell', async () => {
    context.shell.child.kill('SIGKILL');
    await context.shell.ended;
    await context.service.close();
    context.service = null;
    context.shell = startShell(EXECUTABLE, context.dirs);
    context.windowId = await until('the window titled VANTO', () => findWindow('VANTO'), 30000);
    context.window = await geometry(context.windowId);
    await until('the shell\'s own page', async () => await pixel(context.window.x + 4, context.window.y + 4) === STRIP, 30000);
    // The strip is 36 px high; its last button, 36 px wide, ends 6 px before the right edge.
    await click(context.window.x + context.window.width - 24, context.window.y + 18);
    assert.deepEqual(await Promise.race([context.shell.ended, sleep(15000).then(() => 'still running')]),
      { code: 0, signal: null }, context.shell.output);
  });
});
