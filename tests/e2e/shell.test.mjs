// The Linux shell as a person meets it: the window, links leaving for the default browser, the sign-in start,
// the bridge refusing frames of other origins, the fallback page, the desktop API cases in WebKitGTK, closing.
//
// Run by tools/test.d/40-gtk-e2e.sh under Xvfb and a private session bus, with VANTO_EXECUTABLE naming the shell
// built for https://localhost:48443 and trusting tests/certs/localhost.pem.
import assert from 'node:assert/strict';
import { existsSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';

import { startDemoService } from '../../tools/demo-service/server.mjs';
import { addBridgeSuite, environmentFor, suiteCases } from './bridge_suite.mjs';
import {
  artifactsFolder, click, findWindow, geometry, makeRecordingHome, openedUrls, pixel, press, property, screenshot,
  shellWindowsBesides, skipUnlessProvided, sleep, startShell, until, x11,
} from './harness.mjs';

const EXECUTABLE = process.env.VANTO_EXECUTABLE;
// Time for a handler launched by the shell to write what it was given.
const SETTLE_MS = 800;
// The port of the origin compiled into the shell; the outside origin is the next port.
const PORT = Number(process.env.VANTO_E2E_PORT ?? 48443);
const REFUSED = (command) => `Command ${command} not allowed by ACL`;

// Where the cases expect the engine's own window.open to hand back a new window, the shell's engine hands back
// null: the shell never opens a second window. These cases must then show exactly that, and nothing sent outward.
const NATIVE_OPEN_CASES = new Set([
  'window.open: window.open()',
  "window.open: window.open('')",
  "window.open: window.open('about:blank', 'pane', 'popup')",
  "window.open: window.open(URL.createObjectURL(new Blob(['<p>blob'], { type: 'text/html' })))",
]);

function expectNoSecondWindow(report) {
  const [seen] = report.results;
  assert.equal(seen.error, null);
  assert.equal(seen.kind, 'null');
  assert.equal(seen.native.length, 1, 'the page\'s own window.open was called');
  assert.deepEqual(report.calls, []);
  assert.equal(report.opened, 0);
}

// WebKitGTK dispatches no auxclick for the secondary button, only contextmenu: what must hold is that such a click
// sends nothing outward and leaves the page where it is.
function expectSecondaryButtonIgnored(report, environment) {
  assert.deepEqual(report.calls, []);
  assert.equal(report.opened, 0);
  assert.equal(new URL(report.href).origin, environment.self);
  assert.ok(!report.log.some((entry) => entry.type === 'click'), 'no click event for the secondary button');
}

const ENGINE_DIFFERENCES = new Map([
  ...[...NATIVE_OPEN_CASES].map((name) => [name, expectNoSecondWindow]),
  ['the link rule: cross-site link, right button', expectSecondaryButtonIgnored],
]);

const SERVICE_STRIP = '#27364f';

// GDK's OpenGL as mapped into the window's process. On X11 GDK sets OpenGL up through Mesa's GLX; WebKit's own EGL
// display, which it opens whatever GDK does, is not GDK's and is left out.
function gdkOpenGl(pid) {
  const maps = readFileSync(`/proc/${pid}/maps`, 'utf8');
  assert.match(maps, /libgtk-4\.so/, 'the window shell is loaded in this process');
  return [...new Set(maps.split('\n').map((line) => line.split(/\s+/)[5] ?? '')
    .filter((file) => /libGLX_mesa/.test(file)))];
}

const skip = skipUnlessProvided({
  'VANTO_EXECUTABLE naming the built shell': EXECUTABLE && existsSync(EXECUTABLE),
  'an X display': process.env.DISPLAY,
  'a session bus': process.env.DBUS_SESSION_BUS_ADDRESS,
});
const context = {};

async function pageState() {
  return context.service.ask({ do: 'state' });
}

// Waits until the page at `pathname` has loaded (again) and answers its first report.
async function freshLoad(pathname, start) {
  const key = `page:${pathname}`;
  context.service.state.results.delete(key);
  await start();
  return context.service.waitFor(key, 30000);
}

async function clickElement(id, button = 'left') {
  const state = await pageState();
  const centre = state.rects[id];
  assert.ok(centre, `the page has an element #${id}`);
  await click(context.window.x + centre.x, context.window.y + centre.y, button);
}

// Clicks #id and answers the URLs the default handler received because of it.
async function openedBy(id, expectedCount = 1) {
  const before = openedUrls(context.dirs).length;
  await clickElement(id);
  await until(`the default handler to receive what #${id} opens`, () => openedUrls(context.dirs).length >= before + expectedCount);
  await sleep(SETTLE_MS);
  return openedUrls(context.dirs).slice(before);
}

// Waits up to `appearMs` for a menu of the shell's to come up, then closes it; an Escape that reaches the menu
// before it has taken the keyboard is pressed again.
async function dismissShellMenus(appearMs) {
  const open = () => shellWindowsBesides(context.windowId).then((windows) => windows.length > 0);
  const appeared = await until('a context menu', open, appearMs).catch(() => false);
  if (!appeared) return;
  for (let attempt = 0; attempt < 5; attempt += 1) {
    await press('Escape');
    const closed = await until('the context menu to close', async () => !(await open()), 1000).catch(() => false);
    if (closed) return;
  }
  throw new Error('the shell\'s context menu stayed open after five presses of Escape');
}

describe('the Linux shell', { skip }, () => {
  before(async () => {
    context.dirs = makeRecordingHome();
    context.service = await startDemoService({ control: true, port: PORT, otherPort: PORT + 1 });
    addBridgeSuite(context.service, async (request) => {
      if (request.mark === 'start') {
        context.openedAtStart = openedUrls(context.dirs).length;
        return {};
      }
      if (request.mark === 'end') {
        await sleep(SETTLE_MS);
        return { opened: openedUrls(context.dirs).length - context.openedAtStart };
      }
      // The runner page waits for the input's own events itself. The shell's own context menu, where a right-click
      // brings one up, is dismissed: open, it would take the next case's keys. On a loaded machine it may come up
      // late, so whatever is still open is dismissed again before each input.
      await dismissShellMenus(0);
      if (request.click) {
        await click(context.window.x + request.click.x, context.window.y + request.click.y, request.button);
        if (request.button === 'right') await dismissShellMenus(3000);
      } else if (request.focus) {
        await x11('xdotool', 'windowfocus', '--sync', context.windowId);
      } else if (request.press) {
        await press(request.press);
      }
      return {};
    });
    context.shell = startShell(EXECUTABLE, context.dirs);
    context.firstLoad = await context.service.waitFor('page:/app', 60000).catch((error) => {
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

  test('the window opens undecorated at 1280 × 820 on /app', async () => {
    assert.equal(context.window.width, 1280);
    assert.equal(context.window.height, 820);
    // No title bar drawn by the shell either: the page gets the whole inner area.
    assert.deepEqual(context.firstLoad.inner, [1280, 820]);
    assert.equal(context.firstLoad.href, `${context.service.origin}/app`);
    // Motif hints: flags, functions, decorations, ...: the decorations flag (2) is set and the decorations are 0.
    const [flags, , decorations] = (await property(context.windowId, '_MOTIF_WM_HINTS')).split('=')[1].split(',').map(Number);
    assert.equal(flags & 2, 2);
    assert.equal(decorations, 0);
    assert.match(await property(context.windowId, '_NET_WM_NAME'), /= "VANTO"$/);
    // The default window icon, from the icon set compiled into the executable.
    assert.match(await property(context.windowId, '_NET_WM_ICON'), /^_NET_WM_ICON\(CARDINAL\) = /);
    // The size hints carry the minimum inner size.
    assert.match(await property(context.windowId, 'WM_NORMAL_HINTS'), /minimum size: 880 by 560/);
  });

  test('pages see the desktop marker and cannot replace the bridge', () => {
    assert.deepEqual(context.firstLoad.desktop, { platform: 'linux', version: '0.1.3' });
    assert.equal(context.firstLoad.bridge, 'object');
    assert.equal(context.firstLoad.replaced, false);
  });

  test('outward links and window.open reach the default handler once each, the window stays', async () => {
    for (const [id, url] of [
      ['outward', 'https://example.com/'],
      ['http-service', `${context.service.origin.replace('https:', 'http:')}/app`],
      ['window-open', 'https://example.org/'],
      ['mailto', 'mailto:support@example.com'],
    ]) {
      assert.deepEqual(await openedBy(id), [url], `#${id}`);
    }
    const state = await pageState();
    assert.equal(state.href, `${context.service.origin}/app`);
    assert.equal(await findWindow('VANTO'), context.windowId);
  });

  test('the sign-in start is kept from the window and handed to the browser with a fresh challenge', async () => {
    const [first] = await openedBy('sign-in');
    const challenge = new RegExp(`^${context.service.origin}/auth/desktop/start\\?challenge=[A-Za-z0-9_-]{43}$`);
    assert.match(first, challenge);
    const [second] = await openedBy('sign-in');
    assert.match(second, challenge);
    assert.notEqual(second, first, 'each sign-in has its own challenge');
    assert.equal((await pageState()).href, `${context.service.origin}/app`);
    assert.ok(!context.service.state.requests.some((line) => line.startsWith('GET /auth/google/start')),
      'the window never asked the service for the sign-in start');
  });

  test('a followed link the policy refuses leaves the page as it was, its requests in flight included', async () => {
    context.service.state.results.delete('slow:link');
    assert.deepEqual(await context.service.ask({ do: 'slow-fetch', report: 'slow:link', ms: 2000 }), { started: true });
    const [start] = await openedBy('sign-in');
    assert.match(start, new RegExp(`^${context.service.origin}/auth/desktop/start\\?challenge=`));
    assert.deepEqual(await context.service.waitFor('slow:link', 10000), { ok: true, text: 'slow' });
    assert.equal((await pageState()).href, `${context.service.origin}/app`);
  });

  test('each bridge call is judged by the frame that made it', async () => {
    const command = 'plugin:window|is_maximized';
    for (const key of ['frame.cross-origin', 'frame.sandboxed', 'frame.data', 'frame.same-origin']) {
      context.service.state.results.delete(key);
    }
    await freshLoad('/__frames', () => context.service.ask({ do: 'go', path: '/__frames' }));
    const refusal = { status: 400, text: REFUSED(command) };
    assert.deepEqual(await context.service.waitFor('frame.cross-origin'), refusal, 'a frame of another origin');
    assert.deepEqual(await context.service.waitFor('frame.sandboxed'), refusal, 'a sandboxed frame of the service');
    assert.deepEqual(await context.service.waitFor('frame.data'), refusal, 'a data: frame');
    assert.deepEqual(await context.service.waitFor('frame.same-origin'), { status: 200, text: 'false' });
    // The top document through the bridge object.
    assert.deepEqual(await context.service.ask({ do: 'invoke', command }), { ok: true, value: false });
    assert.deepEqual(await context.service.ask({ do: 'invoke', command: 'plugin:window|set_title', args: { value: 'x' } }),
      { ok: false, value: REFUSED('plugin:window|set_title') });
  });

  test('page calls give their arguments back, answered or refused: the shell does not grow with them', async () => {
    const rss = () => Number(/VmRSS:\s+(\d+) kB/.exec(readFileSync(`/proc/${context.shell.child.pid}/status`, 'utf8'))[1]) << 10;
    const flood = (calls, bytes) => context.service.ask(
      { do: 'flood', command: 'plugin:window|is_maximized', calls, bytes, parallel: 4 }, 180000);
    // A first round lets the engine's own pools and caches reach their size.
    assert.deepEqual(await flood(20, 900 << 10), { answered: 20, refused: 0 });
    const before = rss();
    // 150 answered calls of 900 KB and 60 refused ones over the 1 MB limit: 200 MB of arguments in all.
    assert.deepEqual(await flood(150, 900 << 10), { answered: 150, refused: 0 });
    assert.deepEqual(await flood(60, 1200 << 10), { answered: 0, refused: 60 });
    const grown = rss() - before;
    assert.ok(grown < 48 << 20, `the shell grew by ${(grown / 1048576).toFixed(1)} MB over the calls`);
  });

  test('frames go where their page sends them: nothing of theirs is opened outside or starts a sign-in', async () => {
    const command = 'plugin:window|is_maximized';
    for (const key of ['subframe.another-host', 'subframe.moved']) context.service.state.results.delete(key);
    const before = openedUrls(context.dirs).length;
    await freshLoad('/__subframes', () => context.service.ask({ do: 'go', path: '/__subframes' }));
    // Both frames show a page of another host, and the bridge still refuses them.
    const refusal = { status: 400, text: REFUSED(command) };
    assert.deepEqual(await context.service.waitFor('subframe.another-host'), refusal, 'a frame of another host');
    assert.deepEqual(await context.service.waitFor('subframe.moved'), refusal, 'a frame that moved to another host');
    await until('the frame to load the sign-in start',
      () => context.service.state.requests.includes('GET /auth/google/start?next=/from-a-frame'));
    await sleep(SETTLE_MS);
    assert.deepEqual(openedUrls(context.dirs).slice(before), [], 'nothing handed to the default handler');
    assert.equal((await pageState()).href, `${context.service.origin}/__subframes`);
  });

  test('a top-level navigation off the service is stopped before any request and handed outside', async () => {
    const other = `https://127.0.0.1:${PORT + 1}`;
    for (const [how, url, expected] of [
      ['by script', `${other}/top-level?by=script`, `${other}/top-level?by=script`],
      ['by a redirect of the service', `/__redirect?to=${encodeURIComponent(`${other}/top-level?by=redirect`)}`,
        `${other}/top-level?by=redirect`],
    ]) {
      const before = openedUrls(context.dirs).length;
      assert.deepEqual(await context.service.ask({ do: 'navigate', url }), { navigating: url }, how);
      await until(`the default handler to receive what ${how} opens`, () => openedUrls(context.dirs).length > before);
      await sleep(SETTLE_MS);
      assert.deepEqual(openedUrls(context.dirs).slice(before), [expected], how);
      assert.ok(!context.service.state.requests.includes(`GET ${new URL(expected).pathname}${new URL(expected).search}`),
        `${how}: the other host was never asked`);
      assert.equal((await pageState()).href, `${context.service.origin}/__subframes`, how);
    }
  });

  test('the fallback page is served at the asset origin', async () => {
    for (const url of ['vanto-asset://localhost/', 'vanto-asset://localhost/app', 'vanto-asset://localhost/index.html']) {
      const answer = await context.service.ask({ do: 'fetch-asset', url });
      assert.equal(answer.status, 200, url);
      assert.equal(answer.length, 207, url);
      assert.match(answer.type, /^text\/html/, url);
      assert.match(answer.text, /<title>VANTO<\/title>/, url);
      assert.ok(answer.text.includes('Loading VANTO\u2026'), url);
    }
  });

  describe('the desktop API cases in WebKitGTK', () => {
    before(async () => {
      // The runner goes back to /app when it is done.
      context.service.state.results.delete('page:/app');
      await context.service.ask({ do: 'go', path: '/__bridge-suite' });
    });
    for (const { id, group, name, theCase } of suiteCases) {
      test(`${group}: ${name}`, { timeout: 60000 }, async () => {
        const outcome = await context.service.waitFor(`bridge-case:${id}`, 60000);
        assert.equal(outcome.error, undefined, outcome.error);
        const expect = ENGINE_DIFFERENCES.get(`${group}: ${name}`) ?? theCase.expect.bind(theCase);
        expect(outcome.report, environmentFor(context.service));
      });
    }
  });

  test('a screenshot of the window is kept', async () => {
    const state = await context.service.waitFor('page:/app', 60000);
    assert.equal(state.href, `${context.service.origin}/app`);
    await sleep(1000);
    const file = path.join(artifactsFolder(), 'gtk-window.png');
    await screenshot(file, context.window);
    console.log(`the window: ${file}`);
  });

  test('on a machine without a GPU the page is drawn and GDK never sets OpenGL up', async () => {
    // The service page's own strip, in the window's top-left corner: the page is drawn.
    assert.equal(await pixel(context.window.x + 4, context.window.y + 4), SERVICE_STRIP);
    assert.deepEqual(gdkOpenGl(context.shell.child.pid), []);
  });

  test('the page signs in through the shell: the link back runs the shell\'s exchange, which sets the session cookie',
    async () => {
      const [start] = await openedBy('sign-in');
      const challenge = new URL(start).searchParams.get('challenge');
      context.service.state.results.delete('page:/inbox');
      const link = startShell(EXECUTABLE, context.dirs, [`vanto://auth?code=${context.service.issueCode(challenge)}`]);
      assert.deepEqual(await link.ended, { code: 0, signal: null }, link.output);
      assert.equal((await context.service.waitFor('page:/inbox', 30000)).href, `${context.service.origin}/inbox`);
      assert.deepEqual(await context.service.ask({ do: 'inbox' }), { signedIn: true });
      context.signedIn = true;
    });

  test('closing the window ends the process with status 0', async () => {
    await clickElement('close');
    const exit = await Promise.race([context.shell.ended, sleep(20000).then(() => null)]);
    assert.deepEqual(exit, { code: 0, signal: null }, context.shell.output);
    assert.equal(await findWindow('VANTO'), null);
  });

  test('the session cookie is still there after a restart', async () => {
    assert.ok(context.signedIn, 'the sign-in before the restart succeeded');
    context.service.state.results.delete('page:/app');
    context.shell = startShell(EXECUTABLE, context.dirs);
    await context.service.waitFor('page:/app', 60000);
    assert.deepEqual(await context.service.ask({ do: 'inbox' }), { signedIn: true });
  });

  test('without its rule list the window still opens on the service and a top-level navigation is still judged', async () => {
    const rules = readdirSync(context.dirs.cache).map((name) => path.join(context.dirs.cache, name, 'content-rules'))
      .find((folder) => existsSync(folder));
    assert.ok(rules, 'the rule store the earlier runs made');
    context.shell.child.kill('SIGKILL');
    await context.shell.ended;
    // A file where the store's folder belongs: the rule list cannot be saved.
    rmSync(rules, { recursive: true, force: true });
    writeFileSync(rules, 'not a folder');
    context.service.state.results.delete('page:/app');
    context.shell = startShell(EXECUTABLE, context.dirs);
    await context.service.waitFor('page:/app', 60000);
    assert.match(context.shell.output,
      /VANTO: the navigation rule list does not compile: .*; sub-frame navigations are judged as top-level ones/);
    const before = openedUrls(context.dirs).length;
    const url = '/auth/google/start?next=/inbox';
    assert.deepEqual(await context.service.ask({ do: 'navigate', url }), { navigating: url });
    await until('the sign-in start in the default browser', () => openedUrls(context.dirs).length > before);
    assert.match(openedUrls(context.dirs)[before], new RegExp(`^${context.service.origin}/auth/desktop/start\\?challenge=`));
    assert.equal((await pageState()).href, `${context.service.origin}/app`);
  });

  test('a renderer the user chose keeps GDK\'s OpenGL, and the probe for it sees it', async () => {
    context.shell.child.kill('SIGKILL');
    await context.shell.ended;
    context.service.state.results.delete('page:/app');
    context.shell = startShell(EXECUTABLE, context.dirs, [], { GSK_RENDERER: 'cairo' });
    await context.service.waitFor('page:/app', 60000);
    assert.notDeepEqual(gdkOpenGl(context.shell.child.pid), []);
  });
});
