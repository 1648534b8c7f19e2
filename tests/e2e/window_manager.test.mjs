// The undecorated Linux window under real window managers: under openbox (X11) the page's strip moves it, a
// double-click on the strip maximizes and restores it, its edges and corners show the resize cursors and resize it,
// it minimizes, it closes with status 0, and it comes back maximized if it was; under weston (Wayland, headless) it
// starts and shows the service.
//
// Run by tools/test.d/40-gtk-e2e.sh under Xvfb, with VANTO_CURSOR_NAME naming the tool that reads the cursor's name
// (tests/e2e/tools/cursor_name.c); openbox and weston come from tools/debian-packages.txt.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { existsSync, rmSync } from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';

import { startDemoService } from '../../tools/demo-service/server.mjs';
import {
  artifactsFolder, click, column, endSuite, findWindow, geometry, makeRecordingHome, pixel, property, screenshot, skipUnlessProvided,
  sleep, startShell, until, x11,
} from './harness.mjs';

const EXECUTABLE = process.env.VANTO_EXECUTABLE;
const CURSOR_TOOL = process.env.VANTO_CURSOR_NAME;
const PORT = Number(process.env.VANTO_E2E_PORT ?? 48443);
const shellAndBus = {
  'VANTO_EXECUTABLE naming the built shell': EXECUTABLE && existsSync(EXECUTABLE),
  'a session bus': process.env.DBUS_SESSION_BUS_ADDRESS,
};
const skipX11 = skipUnlessProvided({
  ...shellAndBus,
  'an X display': process.env.DISPLAY,
  'VANTO_CURSOR_NAME naming the cursor tool': CURSOR_TOOL && existsSync(CURSOR_TOOL),
});
const skipWayland = skipUnlessProvided(shellAndBus);
const context = {};
const STEPS = 10;
// The strip at the top of the shell's own page.
const OWN_PAGE_STRIP = '#2b2f36';
const OWN_PAGE_BACKGROUND = '#f4f6fa';

function startProgram(command, args, environment = process.env) {
  const child = spawn(command, args, { env: environment, stdio: ['ignore', 'pipe', 'pipe'] });
  const program = { child, output: '' };
  for (const stream of [child.stdout, child.stderr]) stream.on('data', (chunk) => { program.output += chunk; });
  program.ended = new Promise((resolve) => child.on('exit', resolve));
  return program;
}

async function stop(program) {
  if (!program || program.child.exitCode !== null || program.child.signalCode !== null) return;
  program.child.kill('SIGTERM');
  await Promise.race([program.ended, sleep(5000)]);
}

async function drag(from, by) {
  await x11('xdotool', 'mousemove', '--sync', String(from.x), String(from.y), 'mousedown', '1');
  // In steps, as a hand moves: the window manager follows the pointer.
  for (let step = 1; step <= STEPS; step += 1) {
    await x11('xdotool', 'mousemove', '--sync', String(from.x + (by.x * step) / STEPS),
      String(from.y + (by.y * step) / STEPS));
    await sleep(50);
  }
  await x11('xdotool', 'mouseup', '1');
  await sleep(500);
}

// A button that asks for full screen in the service's page, and one in a frame of another origin that the page
// delegated full screen to. Each reports that its click ran and what its request answered.
function fullScreenPage(url) {
  const report = (key, value) => `fetch(${JSON.stringify(`https://localhost:${PORT}`)} + '/__report', { method: 'POST',
    mode: 'cors', body: JSON.stringify({ key: ${key}, value: ${value} }) })`;
  const ask = (who) => `document.documentElement.requestFullscreen().then(() => 'resolved', (error) => error.name)
    .then((answer) => ${report(`'fullscreen:${who}'`, 'answer')})`;
  if (url.searchParams.has('frame')) {
    return `<!doctype html><title>frame</title><style>body { margin: 0 }</style>
<button id="ask" style="width: 100vw; height: 100vh">frame</button>
<script>document.getElementById('ask').addEventListener('click', () => {
  ${report("'fullscreen:frame-clicked'", 'true')}; ${ask('frame')}.then(() => parent.postMessage('done', '*'));
});</script>`;
  }
  return `<!doctype html><title>VANTO</title><style>body { margin: 0 }
#ask { position: fixed; left: 100px; top: 100px; width: 300px; height: 150px }
iframe { position: fixed; left: 500px; top: 100px; width: 300px; height: 150px; border: 0 }</style>
<button id="ask">full screen</button>
<iframe allow="fullscreen" src="https://localhost:${PORT + 1}/__fullscreen?frame=1"></iframe>
<script>
let changes = 0;
document.addEventListener('fullscreenchange', () => {
  changes += 1;
  ${report('`fullscreen:change-${changes}`', 'Boolean(document.fullscreenElement)')};
});
document.getElementById('ask').addEventListener('click', () => { ${ask('top')}; });
addEventListener('message', () => { location.href = '/app'; });
setTimeout(() => ${report("'fullscreen:ready'", 'true')}, 300);
</script>`;
}

const netState = async () => property(context.windowId, '_NET_WM_STATE');
const outer = async () => geometry(context.windowId);
const maximized = async () => /_NET_WM_STATE_MAXIMIZED_HORZ/.test(await netState());

// The name of the cursor the pointer shows at (x, y).
async function cursorAt(x, y) {
  assert.ok(CURSOR_TOOL, 'VANTO_CURSOR_NAME names the cursor tool that tools/test.d/40-gtk-e2e.sh builds');
  await x11('xdotool', 'mousemove', '--sync', String(Math.round(x)), String(Math.round(y)));
  await sleep(300);
  return (await x11(CURSOR_TOOL)).trim();
}

async function doubleClickStrip() {
  const now = await outer();
  await x11('xdotool', 'mousemove', '--sync', String(now.x + 300), String(now.y + 20), 'click', '--repeat', '2', '1');
}

async function openWindow() {
  context.shell = startShell(EXECUTABLE, context.dirs);
  await context.service.waitFor('page:/app', 60000).catch((error) => {
    throw new Error(`${error.message}\n--- shell output ---\n${context.shell.output}`);
  });
  context.windowId = await until('the window titled VANTO', () => findWindow('VANTO'), 30000);
  await sleep(500);
}

async function quit() {
  await x11('xdotool', 'key', '--clearmodifiers', 'ctrl+q');
  const exit = await Promise.race([context.shell.ended, sleep(20000).then(() => null)]);
  assert.deepEqual(exit, { code: 0, signal: null }, context.shell.output);
  context.service.state.results.delete('page:/app');
}

describe('the window under openbox', { skip: skipX11 }, () => {
  before(async () => {
    context.dirs = makeRecordingHome('vanto-wm-');
    context.service = await startDemoService({ control: true, port: PORT, otherPort: PORT + 1 });
    context.service.route('/__fullscreen', (request, response, url) => {
      response.writeHead(200, { 'content-type': 'text/html; charset=utf-8' });
      response.end(fullScreenPage(url));
    });
    context.openbox = startProgram('openbox', ['--sm-disable'], { ...process.env, HOME: context.dirs.home });
    await until('openbox to manage the display',
      async () => /window id/.test(await x11('xprop', '-root', '_NET_SUPPORTING_WM_CHECK').catch(() => '')), 15000);
    await openWindow();
  });

  after(async () => {
    await stop(context.openbox);
    await endSuite(context);
  });

  test('the strip moves the window; a double-click on it maximizes, and another restores', async () => {
    const start = await outer();
    await drag({ x: start.x + 300, y: start.y + 20 }, { x: 120, y: 60 });
    const moved = await outer();
    // The move starts past the drag threshold; the window manager may take a step of the pointer to grab it.
    const near = (distance, wanted) => distance >= wanted - (2 * wanted) / STEPS && distance <= wanted + 4;
    assert.ok(near(moved.x - start.x, 120) && near(moved.y - start.y, 60),
      `moved from ${start.x},${start.y} to ${moved.x},${moved.y}`);
    assert.equal(moved.width, start.width);

    await doubleClickStrip();
    await until('the window maximized', maximized, 10000);
    await sleep(500);
    // A maximized window has no edges to resize it by.
    const full = await outer();
    assert.notEqual(await cursorAt(full.x + full.width - 2, full.y + full.height / 2), 'e-resize');
    await sleep(600);
    await doubleClickStrip();
    await until('the window restored', async () => !(await maximized()), 10000);
    const restored = await outer();
    assert.equal(restored.width, start.width);
    assert.equal(restored.height, start.height);
  });

  test('the page\'s maximize button maximizes and restores', async () => {
    const start = await outer();
    const state = await context.service.ask({ do: 'state' });
    await click(start.x + state.rects.maximize.x, start.y + state.rects.maximize.y);
    await until('the window maximized', maximized, 10000);
    await sleep(500);
    // The button is where the wider page has it now.
    const full = await outer();
    const wide = await context.service.ask({ do: 'state' });
    await click(full.x + wide.rects.maximize.x, full.y + wide.rects.maximize.y);
    await until('the window restored', async () => !(await maximized()), 10000);
    const restored = await outer();
    assert.deepEqual([restored.width, restored.height], [start.width, start.height]);
  });

  test('the edges and corners show the resize cursors and resize the window, no smaller than its minimum', async () => {
    const start = await outer();
    const { x, y, width, height } = start;
    for (const [[px, py], name] of [
      [[x + width - 2, y + height / 2], 'e-resize'], [[x + 1, y + height / 2], 'w-resize'],
      [[x + width / 2, y + 1], 'n-resize'], [[x + width / 2, y + height - 2], 's-resize'],
      [[x + width - 2, y + height - 2], 'se-resize'], [[x + 1, y + 1], 'nw-resize'],
      [[x + width - 10, y + 2], 'ne-resize'], [[x + 2, y + height - 10], 'sw-resize'],
    ]) {
      assert.equal(await cursorAt(px, py), name, `at ${px - x},${py - y}`);
    }
    // Inside the border the page has the pointer.
    assert.ok(!/resize/.test(await cursorAt(x + width / 2, y + height / 2)), 'the page\'s own cursor inside');
    await drag({ x: start.x + start.width - 2, y: start.y + start.height / 2 }, { x: -100, y: 0 });
    const narrower = await outer();
    assert.equal(narrower.width, start.width - 100, `the right edge\n${context.shell.output}`);
    assert.equal(narrower.height, start.height);
    await drag({ x: narrower.x + narrower.width - 2, y: narrower.y + narrower.height - 2 }, { x: 60, y: -80 });
    const cornered = await outer();
    assert.equal(cornered.width, narrower.width + 60, 'the bottom-right corner');
    assert.equal(cornered.height, narrower.height - 80);
    await drag({ x: cornered.x + cornered.width - 2, y: cornered.y + cornered.height - 2 }, { x: -900, y: -900 });
    const smallest = await outer();
    assert.deepEqual([smallest.width, smallest.height], [880, 560]);
  });

  test('the service\'s element fills the screen with the window and Escape leaves; a frame of another origin is refused', async () => {
    const results = context.service.state.results;
    for (const key of [...results.keys()]) if (key.startsWith('fullscreen:')) results.delete(key);
    const start = await outer();
    await context.service.ask({ do: 'go', path: '/__fullscreen' });
    await context.service.waitFor('fullscreen:ready', 30000);
    await click(start.x + 250, start.y + 175);
    assert.equal(await context.service.waitFor('fullscreen:top', 10000), 'resolved');
    await until('the window full screen', async () => /_NET_WM_STATE_FULLSCREEN/.test(await netState()), 10000);
    await sleep(500);
    const full = await outer();
    assert.deepEqual([full.x, full.y, full.width, full.height], [0, 0, 1600, 1000]);
    // Left for a person to look at: the page alone on the whole screen, no frame.
    await screenshot(path.join(artifactsFolder(), 'full-screen.png'));
    assert.equal(await context.service.waitFor('fullscreen:change-1', 10000), true);

    await x11('xdotool', 'key', '--clearmodifiers', 'Escape');
    assert.equal(await context.service.waitFor('fullscreen:change-2', 10000), false);
    await until('the window back from full screen', async () => !/_NET_WM_STATE_FULLSCREEN/.test(await netState()), 10000);
    await sleep(500);
    const back = await outer();
    assert.deepEqual([back.width, back.height], [start.width, start.height]);

    results.delete('page:/app');
    await click(back.x + 650, back.y + 175);
    assert.equal(await context.service.waitFor('fullscreen:frame-clicked', 10000), true);
    assert.equal(await context.service.waitFor('fullscreen:frame', 10000), 'TypeError');
    await sleep(1000);
    assert.doesNotMatch(await netState(), /_NET_WM_STATE_FULLSCREEN/);
    assert.equal(results.has('fullscreen:change-3'), false);
    // The page has gone back to the app page for the next case.
    await context.service.waitFor('page:/app', 30000);
  });

  test('the page\'s minimize button minimizes, and closing ends with status 0', async () => {
    const state = await context.service.ask({ do: 'state' });
    const frame = await outer();
    await click(frame.x + state.rects.minimize.x, frame.y + state.rects.minimize.y);
    await until('the window minimized', async () => /_NET_WM_STATE_HIDDEN/.test(await netState()), 10000);
    await x11('xdotool', 'windowactivate', '--sync', context.windowId);
    await until('the window back', async () => !/_NET_WM_STATE_HIDDEN/.test(await netState()), 10000);
    await quit();
  });

  test('a window closed maximized comes back maximized, and restores to the size it had', async () => {
    await openWindow();
    const normal = await outer();
    await doubleClickStrip();
    await until('the window maximized', maximized, 10000);
    await quit();
    await openWindow();
    await until('the window maximized again', maximized, 10000);
    await sleep(500);
    await doubleClickStrip();
    await until('the window restored', async () => !(await maximized()), 10000);
    const restored = await outer();
    assert.deepEqual([restored.width, restored.height], [normal.width, normal.height]);
    await quit();
  });

  // The shell's own page for an unreachable service: its strip moves and minimizes the window through the page
  // bridge, and "Try again" loads the service page at once, long before the next try of the back-off would.
  test('the shell\'s own page: its strip moves and minimizes the window, "Try again" brings the service back', async () => {
    await context.service.close();
    const started = Date.now();
    context.shell = startShell(EXECUTABLE, context.dirs);
    context.windowId = await until('the window titled VANTO', () => findWindow('VANTO'), 30000);
    await until('the shell\'s own page', async () => {
      const now = await outer();
      return await pixel(now.x + 4, now.y + 4) === OWN_PAGE_STRIP;
    }, 30000);

    const start = await outer();
    await drag({ x: start.x + 200, y: start.y + 18 }, { x: 80, y: 40 });
    const moved = await outer();
    assert.ok(moved.x - start.x >= 60 && moved.y - start.y >= 30, `moved from ${start.x},${start.y} to ${moved.x},${moved.y}`);

    // The strip is 36 px high; its last button (close), 36 px wide, ends 6 px before the right edge; minimize is
    // the one before it.
    await click(moved.x + moved.width - 60, moved.y + 18);
    await until('the window minimized', async () => /_NET_WM_STATE_HIDDEN/.test(await netState()), 10000);
    await x11('xdotool', 'windowactivate', '--sync', context.windowId);
    await until('the window back', async () => !/_NET_WM_STATE_HIDDEN/.test(await netState()), 10000);

    // The service's first load failed at the start and was tried again 2, 6 and 14 s after; the next try is at
    // 30 s. Past the third, the service comes back and the user presses "Try again" (after the strip's two buttons).
    await sleep(Math.max(0, 16000 - (Date.now() - started)));
    context.service = await startDemoService({ control: true, port: PORT, otherPort: PORT + 1 });
    // The button is the lowest thing in the middle column of the page below the strip, on the page's background.
    const here = await outer();
    const colours = await column(here.x + here.width / 2, here.y + 36, here.y + here.height);
    const lowest = colours.findLastIndex((colour) => colour !== OWN_PAGE_BACKGROUND);
    const highest = colours.slice(0, lowest + 1).findLastIndex((colour) => colour === OWN_PAGE_BACKGROUND);
    assert.ok(lowest > 0 && lowest - highest >= 12, `a button in the page's middle column: rows ${highest}..${lowest}`);
    const pressed = Date.now();
    await click(here.x + here.width / 2, here.y + 36 + (highest + lowest) / 2);
    await context.service.waitFor('page:/app', 10000);
    assert.ok(Date.now() - pressed < 5000 && Date.now() - started < 28000,
      `the service page came ${Date.now() - pressed} ms after the press, ${Date.now() - started} ms after the start`);
    await quit();
  });
});

describe('the window under weston', { skip: skipWayland }, () => {
  test('starts and shows the service on Wayland', async () => {
    const dirs = makeRecordingHome('vanto-wayland-');
    const service = await startDemoService({ control: true, port: PORT, otherPort: PORT + 1 });
    const socket = 'vanto-e2e-wayland';
    const weston = startProgram('weston', ['--backend=headless-backend.so', `--socket=${socket}`, '--width=1600',
      '--height=1000', '--idle-time=0'], { ...process.env, XDG_RUNTIME_DIR: dirs.runtime });
    let shell;
    try {
      await until('weston to listen', async () => {
        const entries = await x11('ls', dirs.runtime).catch(() => '');
        return entries.split('\n').includes(socket);
      }, 15000);
      shell = startShell(EXECUTABLE, dirs, [], { GDK_BACKEND: 'wayland', WAYLAND_DISPLAY: socket, DISPLAY: '' });
      const page = await service.waitFor('page:/app', 60000).catch((error) => {
        throw new Error(`${error.message}\n--- shell output ---\n${shell.output}\n--- weston ---\n${weston.output}`);
      });
      assert.equal(page.href, `${service.origin}/app`);
      assert.deepEqual(page.inner, [1280, 820]);
    } finally {
      if (shell && shell.exit === null) {
        shell.child.kill('SIGKILL');
        await shell.ended;
      }
      await stop(weston);
      await service.close();
      rmSync(dirs.home, { recursive: true, force: true });
    }
  });
});
