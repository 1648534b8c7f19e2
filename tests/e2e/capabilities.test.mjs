// The Linux shell's answers to a page's capability requests: the camera and microphone through the shell's own
// prompt (the engine's mock capture devices stand in for real ones), the screen,
// frames of other origins, and the unread badge on the session bus.
//
// Run by tools/test.d/40-gtk-e2e.sh under Xvfb and a private session bus, with VANTO_EXECUTABLE naming the shell
// built for https://localhost:48443 with VANTO_MOCK_CAPTURE_DEVICES=ON.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { existsSync, readFileSync, rmSync } from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';

import { startDemoService } from '../../tools/demo-service/server.mjs';
import { click, findWindow, geometry, makeRecordingHome, press, skipUnlessProvided, startShell, until, x11 } from './harness.mjs';

const EXECUTABLE = process.env.VANTO_EXECUTABLE;
const PORT = Number(process.env.VANTO_E2E_PORT ?? 48443);
const IDENTIFIER = 'localhost.desktop';

const skip = skipUnlessProvided({
  'VANTO_EXECUTABLE naming the built shell': EXECUTABLE && existsSync(EXECUTABLE),
  'an X display': process.env.DISPLAY,
  'a session bus': process.env.DBUS_SESSION_BUS_ADDRESS,
});
const context = {};


// A page that makes one capture request at load, reports what it got to the service, and (at the top) goes back
// to the app page, whose control loop takes the next step. With `frame`, it holds that frame instead.
function capturePage(url) {
  const key = url.searchParams.get('key') ?? '';
  const frame = url.searchParams.get('frame');
  const allow = url.searchParams.get('allow');
  if (frame !== null) {
    return `<!doctype html><title>host</title><iframe ${allow ? `allow="${allow}"` : ''} src="${frame}"></iframe>
<script>addEventListener('message', () => { location.href = '/app'; });</script>`;
  }
  const constraints = url.searchParams.get('act') === 'camera' ? { video: true } : { audio: true };
  return `<!doctype html><title>capture</title><script>
(async () => {
  let value;
  try {
    const stream = await navigator.mediaDevices.getUserMedia(${JSON.stringify(constraints)});
    value = { audio: stream.getAudioTracks().length, video: stream.getVideoTracks().length };
    for (const track of stream.getTracks()) track.stop();
  } catch (error) {
    value = { error: error.name };
  }
  await fetch(${JSON.stringify(`https://localhost:${PORT}`)} + '/__report', { method: 'POST', mode: 'cors',
    body: JSON.stringify({ key: ${JSON.stringify(key)}, value }) });
  if (window.top === window) location.href = '/app';
  else parent.postMessage('reported', '*');
})();
</script>`;
}

// The devices the page can list, with their names, before and after a microphone stream.
function devicesPage(url) {
  const key = url.searchParams.get('key') ?? '';
  return `<!doctype html><title>devices</title><script>
async function list() {
  const devices = await navigator.mediaDevices.enumerateDevices();
  return { kinds: devices.map((device) => device.kind), labels: devices.map((device) => device.label) };
}
(async () => {
  let value;
  try {
    const before = await list();
    const stream = await navigator.mediaDevices.getUserMedia({ audio: true });
    for (const track of stream.getTracks()) track.stop();
    value = { before, after: await list() };
  } catch (error) {
    value = { error: error.name };
  }
  await fetch('/__report', { method: 'POST', body: JSON.stringify({ key: ${JSON.stringify(key)}, value }) });
  location.href = '/app';
})();
</script>`;
}

// One location request, at the top or (with `frame`) in a frame of another origin that the service delegated
// location to. The report says what came back: coordinates, or the error's code (1 is PERMISSION_DENIED).
function locationPage(url) {
  const key = url.searchParams.get('key') ?? '';
  if (url.searchParams.has('frame')) {
    return `<!doctype html><title>host</title>
<iframe allow="geolocation" src="https://localhost:${PORT + 1}/__location?key=${encodeURIComponent(key)}"></iframe>
<script>addEventListener('message', () => { location.href = '/app'; });</script>`;
  }
  return `<!doctype html><title>location</title><script>
navigator.geolocation.getCurrentPosition(
  () => done({ position: true }),
  (error) => done({ code: error.code }),
  { timeout: 5000 });
function done(value) {
  fetch(${JSON.stringify(`https://localhost:${PORT}`)} + '/__report', { method: 'POST', mode: 'cors',
    body: JSON.stringify({ key: ${JSON.stringify(key)}, value }) }).then(() => {
    if (window.top === window) location.href = '/app';
    else parent.postMessage('reported', '*');
  });
}
</script>`;
}

// A service page whose own request follows another document's call that raised none, so that a naming left over
// by that call would be taken for the service's (or the service's for a frame's):
// - 'location', 'microphone': a frame of another origin without an allow attribute calls first (the engine refuses
//   it by itself), then the service calls;
// - 'delegated': the service calls for the microphone twice (the engine answers the second itself), then a frame it
//   delegated the microphone to calls.
// The service's outcome is reported under `key`, the frame's under `key:frame`.
function misnamedPage(url) {
  const act = url.searchParams.get('act');
  const key = url.searchParams.get('key') ?? '';
  const frameAct = act === 'location' ? 'location' : 'microphone';
  // The delegated frame on a host of its own: the case before blocked the other port's microphone for the run.
  const frameOrigin = act === 'delegated' ? `https://127.0.0.1:${PORT + 1}` : `https://localhost:${PORT + 1}`;
  const frameUrl = `${frameOrigin}/__misnamed?act=frame-${frameAct}&key=${encodeURIComponent(`${key}:frame`)}`;
  if (act === 'frame-location' || act === 'frame-microphone') {
    return `<!doctype html><title>misnamed</title><body><script>
${MISNAMED_CALLS}
(${JSON.stringify(act)} === 'frame-location' ? locate() : microphone())
  .then((value) => report(${JSON.stringify(key)}, value)).then(() => parent.postMessage('reported', '*'));
</script>`;
  }
  return `<!doctype html><title>misnamed</title><body><script>
${MISNAMED_CALLS}
function frame(allow) {
  const element = document.createElement('iframe');
  if (allow) element.allow = allow;
  element.src = ${JSON.stringify(frameUrl)};
  document.body.append(element);
}
const act = ${JSON.stringify(act)};
if (act === 'delegated') {
  microphone().then((first) => microphone().then((second) => report(${JSON.stringify(`${key}:service`)}, [first, second])))
    .then(() => frame('microphone'));
  addEventListener('message', () => { location.href = '/app'; });
} else {
  frame('');
  addEventListener('message', () => {
    (act === 'location' ? locate() : microphone()).then((value) => report(${JSON.stringify(key)}, value))
      .then(() => { location.href = '/app'; });
  });
}
</script>`;
}

const MISNAMED_CALLS = `
function report(key, value) {
  return fetch('https://localhost:${PORT}/__report', { method: 'POST', mode: 'cors', body: JSON.stringify({ key, value }) });
}
function microphone() {
  return navigator.mediaDevices.getUserMedia({ audio: true }).then((stream) => {
    for (const track of stream.getTracks()) track.stop();
    return { audio: stream.getAudioTracks().length };
  }, (error) => ({ error: error.name }));
}
function locate() {
  return new Promise((resolve) => navigator.geolocation.getCurrentPosition(() => resolve({ position: true }),
    (error) => resolve({ code: error.code }), { timeout: 5000 }));
}`;

// The badge from the desktop API script at the top, and a frame of another origin that tries the command directly.
function badgePage(url) {
  if (url.searchParams.has('frame')) {
    return `<!doctype html><title>frame</title><script>
fetch('vanto-ipc://localhost/' + encodeURIComponent('plugin:badge|set'), { method: 'POST', body: '{"contents":3}' })
  .then((reply) => reply.text().then((text) => ({ status: reply.status, text })), (error) => ({ status: 0, text: String(error) }))
  .then((value) => fetch(${JSON.stringify(`https://localhost:${PORT}`)} + '/__report', { method: 'POST', mode: 'cors',
    body: JSON.stringify({ key: 'badge:frame', value }) }))
  .then(() => parent.postMessage('reported', '*'));
</script>`;
  }
  return `<!doctype html><title>badge</title>
<iframe src="https://localhost:${PORT + 1}/__badge?frame=1"></iframe><script>
const frameReported = new Promise((resolve) => addEventListener('message', resolve, { once: true }));
(async () => {
  const report = (key, value) => fetch('/__report', { method: 'POST', body: JSON.stringify({ key, value }) });
  await report('badge:set', await navigator.setAppBadge(7).then(() => 'resolved', (error) => error.name));
  await report('badge:cleared', await navigator.clearAppBadge().then(() => 'resolved', (error) => error.name));
  await frameReported;
  location.href = '/app';
})();
</script>`;
}

// Two buttons whose clicks ask for what the engine gives only on the user's press, the clipboard's text and pointer
// lock, in the service's page and in a frame of another origin. Each click reports what its call answered.
function gesturePage(url) {
  const frame = url.searchParams.has('frame');
  const who = frame ? 'frame' : 'top';
  return `<!doctype html><title>gesture</title><style>body { margin: 0 } button { position: fixed; width: 200px;
  height: 100px } #read { left: 50px; top: 100px } #lock { left: 300px; top: 100px }
  iframe { position: fixed; left: 0; top: 250px; width: 600px; height: 300px; border: 0 }</style>
<button id="read">read</button><button id="lock">lock</button>
${frame ? '' : `<iframe src="https://localhost:${PORT + 1}/__gesture?frame=1"></iframe>`}
<script>
const report = (key, value) => fetch(${JSON.stringify(`https://localhost:${PORT}`)} + '/__report', { method: 'POST',
  mode: 'cors', body: JSON.stringify({ key: 'gesture:${who}-' + key, value }) });
document.getElementById('read').addEventListener('click', () => {
  navigator.clipboard.readText().then((text) => report('read', text), (error) => report('read', error.name));
});
document.getElementById('lock').addEventListener('click', () => {
  const answered = (value) => report('lock', value).then(() => { if (window.top !== window) parent.postMessage('done', '*'); });
  document.addEventListener('pointerlockchange', () => {
    answered(document.pointerLockElement ? 'locked' : 'unlocked');
    document.exitPointerLock();
  }, { once: true });
  document.addEventListener('pointerlockerror', () => answered('pointerlockerror'), { once: true });
  const asked = document.getElementById('lock').requestPointerLock();
  if (asked) asked.catch(() => {});
});
${frame ? "report('ready', true)" : "addEventListener('message', () => { location.href = '/app'; })"};
</script>`;
}

// One request of another kind, made at load or (with `click`) on the user's click anywhere on the page; with `frame`,
// from a frame of the service's own origin. The report is what the page got.
const KIND_ACTS = {
  screen: `navigator.mediaDevices.getDisplayMedia({ video: true }).then((stream) => {
    for (const track of stream.getTracks()) track.stop();
    return 'shared';
  }, (error) => error.name)`,
};

function kindPage(url) {
  const key = url.searchParams.get('key') ?? '';
  const kind = url.searchParams.get('kind');
  if (url.searchParams.has('frame')) {
    return `<!doctype html><title>host</title>
<iframe src="/__kind?kind=${kind}&key=${encodeURIComponent(key)}&framed=1"></iframe>
<script>addEventListener('message', () => { location.href = '/app'; });</script>`;
  }
  return `<!doctype html><title>kind</title>
<button id="go" style="position:fixed;left:0;top:0;width:100vw;height:100vh">go</button><script>
const act = () => ${KIND_ACTS[kind]};
const done = (value) => fetch('/__report', { method: 'POST', body: JSON.stringify({ key: ${JSON.stringify(key)}, value }) })
  .then(() => { if (window.top === window) location.href = '/app'; else parent.postMessage('reported', '*'); });
if (${url.searchParams.has('click')}) {
  document.getElementById('go').addEventListener('click', () => act().then(done), { once: true });
  fetch('/__report', { method: 'POST', body: JSON.stringify({ key: ${JSON.stringify(`${key}:ready`)}, value: true }) });
} else {
  act().then(done);
}
</script>`;
}

function html(response, body) {
  response.writeHead(200, { 'content-type': 'text/html; charset=utf-8' });
  response.end(body);
}

// Every Update signal of the launcher entry seen on the session bus since the monitor started.
function launcherUpdates() {
  return context.monitorOutput.split(/\n(?=signal )/).filter((block) => block.includes('member=Update'))
    .map((block) => ({
      uri: /string "(application:[^"]*)"/.exec(block)?.[1],
      count: Number(/string "count"\s+variant\s+int64 (\d+)/.exec(block)?.[1]),
      visible: /string "count-visible"\s+variant\s+boolean (\w+)/.exec(block)?.[1] === 'true',
    }));
}

async function startWindow() {
  context.service.state.results.delete('page:/app');
  context.shell = startShell(EXECUTABLE, context.dirs);
  await context.service.waitFor('page:/app', 60000).catch((error) => {
    throw new Error(`${error.message}\n--- shell output ---\n${context.shell.output}`);
  });
}

async function stopWindow() {
  context.shell.child.kill('SIGTERM');
  await context.shell.ended;
}

// Opens `pathname` in the window and answers the report under `key` (the page then goes back to the app page).
async function visit(pathname, key) {
  context.service.state.results.delete(key);
  context.service.state.results.delete('page:/app');
  await context.service.ask({ do: 'go', path: pathname });
  const value = await context.service.waitFor(key, 30000);
  await context.service.waitFor('page:/app', 30000);
  return value;
}

async function promptNamed(text) {
  const pattern = text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
  return until(`the prompt "${text}"`, () => findWindow(pattern), 30000);
}

async function anyPrompt() {
  return findWindow('.* wants to .*');
}

describe('page capabilities in the Linux shell', { skip }, () => {
  before(async () => {
    context.dirs = makeRecordingHome('vanto-capabilities-');
    context.service = await startDemoService({ control: true, port: PORT, otherPort: PORT + 1 });
    context.service.route('/__capture', (request, response, url) => html(response, capturePage(url)));
    context.service.route('/__badge', (request, response, url) => html(response, badgePage(url)));
    context.service.route('/__devices', (request, response, url) => html(response, devicesPage(url)));
    context.service.route('/__location', (request, response, url) => html(response, locationPage(url)));
    context.service.route('/__misnamed', (request, response, url) => html(response, misnamedPage(url)));
    context.service.route('/__gesture', (request, response, url) => html(response, gesturePage(url)));
    context.service.route('/__kind', (request, response, url) => html(response, kindPage(url)));
    context.monitorOutput = '';
    context.monitor = spawn('dbus-monitor', ['--session', "type='signal',interface='com.canonical.Unity.LauncherEntry'"]);
    context.monitor.stdout.on('data', (chunk) => { context.monitorOutput += chunk; });
    await startWindow();
  });

  after(async () => {
    context.monitor?.kill();
    if (context.shell && context.shell.exit === null) {
      context.shell.child.kill('SIGKILL');
      await context.shell.ended;
    }
    await context.service?.close();
    if (context.dirs) rmSync(context.dirs.home, { recursive: true, force: true });
  });

  test('the service asks through the shell: Block refuses, Allow gives a stream and is kept across a restart', async () => {
    const blocked = visit('/__capture?act=camera&key=camera-1', 'camera-1');
    const cameraPrompt = await promptNamed('VANTO wants to use your camera.');
    await press('alt+b', cameraPrompt);
    assert.deepEqual(await blocked, { error: 'NotAllowedError' });

    const allowed = visit('/__capture?act=microphone&key=microphone-1', 'microphone-1');
    await press('alt+a', await promptNamed('VANTO wants to use your microphone.'));
    assert.deepEqual(await allowed, { audio: 1, video: 0 });
    assert.match(readFileSync(path.join(context.dirs.data, IDENTIFIER, 'state'), 'utf8'),
      new RegExp(`^permission\\.allow\\.microphone=https://localhost:${PORT}$`, 'm'));

    // The Block lasted this run only; the Allow is kept.
    await stopWindow();
    await startWindow();
    assert.deepEqual(await visit('/__capture?act=microphone&key=microphone-2', 'microphone-2'), { audio: 1, video: 0 });
    assert.equal(await anyPrompt(), null, 'no prompt for the kept Allow');
    const closed = visit('/__capture?act=camera&key=camera-2', 'camera-2');
    // Closing the prompt is a Block.
    await press('Escape', await promptNamed('VANTO wants to use your camera.'));
    assert.deepEqual(await closed, { error: 'NotAllowedError' });
  });

  test('the devices\' names: none before a grant, there once the microphone is allowed (kept by the case before)', async () => {
    const listed = await visit('/__devices?key=devices', 'devices');
    assert.ok(listed.before && listed.after, JSON.stringify(listed));
    assert.deepEqual(listed.before.labels.filter((label) => label !== ''), []);
    assert.ok(listed.after.labels.some((label) => label !== ''), `some device is named: ${JSON.stringify(listed)}`);
    assert.equal(await anyPrompt(), null, 'no prompt for the kept Allow');
  });

  test('location: the service is asked about, a frame of another origin is refused without a prompt', async () => {
    const asked = visit('/__location?key=location-1', 'location-1');
    await press('alt+a', await promptNamed('VANTO wants to know your location.'));
    // Allowed, the engine looks for a position: it may find none here, but it is not refused.
    const answer = await asked;
    assert.ok(answer.position === true || (answer.code !== undefined && answer.code !== 1), JSON.stringify(answer));

    // Even delegated by the allow attribute, a frame of another origin gets no location.
    assert.deepEqual(await visit('/__location?frame=1&key=location-frame', 'location-frame'), { code: 1 });
    assert.equal(await anyPrompt(), null, 'no prompt for the frame');
  });

  test('a frame of another origin: refused without a prompt, unless delegated, when its origin is named', async () => {
    const other = `https://localhost:${PORT + 1}`;
    const frame = (key) => encodeURIComponent(`${other}/__capture?act=microphone&key=${key}`);
    assert.deepEqual(await visit(`/__capture?frame=${frame('frame-plain')}`, 'frame-plain'), { error: 'NotAllowedError' });
    assert.equal(await anyPrompt(), null, 'no prompt for a frame the service did not delegate to');

    const delegated = visit(`/__capture?frame=${frame('frame-delegated')}&allow=microphone`, 'frame-delegated');
    await press('alt+b', await promptNamed(`${other}, inside VANTO, wants to use your microphone.`));
    assert.deepEqual(await delegated, { error: 'NotAllowedError' });
  });

  // WebKitGTK does not say which document asks: a naming another document's call left behind must not be taken
  // for the request that comes next. The microphone is kept allowed to the service by the first case.
  test('a request after another document\'s call that raised none is asked about under its own name', async () => {
    // The frame is refused by the engine itself (no allow attribute); then the service asks, for location and for
    // the microphone, both kept allowed to it by the cases before: no prompt on the way, and not refused.
    for (const [act, refused] of [['location', { code: 1 }], ['microphone', { error: 'NotAllowedError' }]]) {
      const key = `misnamed-${act}`;
      context.service.state.results.delete(key);
      const done = visit(`/__misnamed?act=${act}&key=${key}`, key);
      const first = await until(`${act}: the service's answer or a prompt`, async () =>
        (await anyPrompt()) ?? context.service.state.results.get(key), 30000);
      assert.equal(typeof first, 'object', `${act}: the service's answer came before any prompt (${first})`);
      assert.notDeepEqual(first, refused, `${act}: the service's own request is not refused`);
      await done;
      assert.deepEqual(context.service.state.results.get(`${key}:frame`), refused, `${act}: the frame is refused`);
    }
  });

  test('a frame the service delegated the microphone to asks after the service\'s calls: it is asked about', async () => {
    const other = `https://127.0.0.1:${PORT + 1}`;
    const key = 'misnamed-delegated';
    context.service.state.results.delete(`${key}:frame`);
    const done = visit(`/__misnamed?act=delegated&key=${key}`, `${key}:frame`);
    const first = await until('the frame\'s answer or a prompt', async () =>
      (await anyPrompt()) ?? context.service.state.results.get(`${key}:frame`), 30000);
    assert.equal(typeof first, 'string', `a prompt, not the frame's answer ${JSON.stringify(first)}`);
    await press('alt+b', await promptNamed(`${other}, inside VANTO, wants to use your microphone.`));
    assert.deepEqual(await done, { error: 'NotAllowedError' });
    assert.deepEqual(context.service.state.results.get(`${key}:service`), [{ audio: 1 }, { audio: 1 }]);
  });

  test('on the user\'s click the service reads the clipboard and locks the pointer; a frame of another origin does not',
    async () => {
      const results = context.service.state.results;
      for (const key of [...results.keys()]) if (key.startsWith('gesture:')) results.delete(key);
      // The clipboard holds another program's text, as when the user copied it elsewhere.
      const owner = spawn('xclip', ['-selection', 'clipboard', '-i', '-quiet'], { stdio: ['pipe', 'ignore', 'ignore'] });
      owner.stdin.end('copied elsewhere');
      let back = false;
      try {
        await until('the clipboard to hold the text', async () =>
          (await x11('xclip', '-selection', 'clipboard', '-o').catch(() => '')) === 'copied elsewhere', 10000);
        const windowId = await until('the window', () => findWindow('VANTO'), 10000);
        await context.service.ask({ do: 'go', path: '/__gesture' });
        await context.service.waitFor('gesture:frame-ready', 30000);
        const at = await geometry(windowId);
        // The window the user clicks is the active one; without a window manager nothing makes it so but this.
        await x11('xdotool', 'windowfocus', '--sync', windowId);
        await until('the window focused', async () => (await x11('xdotool', 'getwindowfocus')).trim() === windowId, 5000);
        await click(at.x + 150, at.y + 150);
        assert.equal(await context.service.waitFor('gesture:top-read', 10000), 'copied elsewhere');
        await click(at.x + 400, at.y + 150);
        assert.equal(await context.service.waitFor('gesture:top-lock', 10000), 'locked');
        await click(at.x + 150, at.y + 400);
        assert.equal(await context.service.waitFor('gesture:frame-read', 10000), 'NotAllowedError');
        results.delete('page:/app');
        await click(at.x + 400, at.y + 400);
        assert.equal(await context.service.waitFor('gesture:frame-lock', 10000), 'pointerlockerror');
        assert.equal(await anyPrompt(), null, 'no prompt for either');
        // The page has gone back to the app page for the next case.
        await context.service.waitFor('page:/app', 30000);
        back = true;
      } finally {
        owner.kill();
        // Stopped half-way, the page is not the app page the next case steers.
        if (!back) {
          await stopWindow();
          await startWindow();
        }
      }
    });
  // WebKitGTK 2.50 asks the shell nothing for pointer lock, a clipboard read or a frame's notifications in this setup
  // (it refuses them by itself, on a click too), so those rows are the unit tests' alone.
  test('the screen: the service is asked about it on each request, a Block of the one before notwithstanding', async () => {
    const windowId = await until('the window titled VANTO', () => findWindow('VANTO'), 30000);
    const { x, y, width, height } = await geometry(windowId);
    // Visits the page for `kind`; with `click`, clicks on it once it is ready. Answers what the page got.
    const ask = async (kind, { click: byClick = false, frame = false, answer } = {}, n = 0) => {
      const key = `kind:${kind}:${byClick}:${frame}:${n}`;
      context.service.state.results.delete(`${key}:ready`);
      const query = `kind=${kind}&key=${encodeURIComponent(key)}${byClick ? '&click=1' : ''}${frame ? '&frame=1' : ''}`;
      const got = visit(`/__kind?${query}`, key);
      if (byClick) {
        await context.service.waitFor(`${key}:ready`, 30000);
        await click(x + width / 2, y + height / 2);
      }
      if (answer) await press(answer, await promptNamed('VANTO wants to share your screen.'));
      return got;
    };
    for (const n of [1, 2]) {
      assert.equal(await ask('screen', { click: true, answer: 'alt+b' }, n), 'NotAllowedError', `the screen, time ${n}`);
    }
    assert.equal(await anyPrompt(), null, 'no prompt left');
  });

  test('the unread badge reaches the session bus; a frame of another origin cannot set it', async () => {
    const before = launcherUpdates().length;
    context.service.state.results.delete('badge:frame');
    assert.equal(await visit('/__badge', 'badge:cleared'), 'resolved');
    assert.equal(context.service.state.results.get('badge:set'), 'resolved');
    const frame = await context.service.waitFor('badge:frame', 30000);
    assert.deepEqual(frame, { status: 400, text: 'Command plugin:badge|set not allowed by ACL' });
    const updates = await until('two launcher updates', () => {
      const seen = launcherUpdates().slice(before);
      return seen.length >= 2 ? seen : null;
    }, 10000);
    const uri = `application://${IDENTIFIER}.desktop`;
    assert.deepEqual(updates, [{ uri, count: 7, visible: true }, { uri, count: 0, visible: false }]);
  });
});
