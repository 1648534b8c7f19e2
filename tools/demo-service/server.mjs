// A small local stand-in for the VANTO service: the pages and sign-in endpoints the desktop shell
// talks to, plus a few test-only endpoints that let the end-to-end tests see what happened inside
// the shell. Run it with `node tools/demo-service/server.mjs`; the tests import startDemoService().
import { createHash, randomBytes } from 'node:crypto';
import { readFileSync } from 'node:fs';
import https from 'node:https';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');

export const DEFAULTS = Object.freeze({
  host: 'localhost',
  port: 48443,
  // A second origin on the same host, for the frames that must be refused by the bridge.
  otherPort: 48444,
  cert: path.join(ROOT, 'tests/certs/localhost.pem'),
  key: path.join(ROOT, 'tests/certs/localhost-key.pem'),
});

const CODE_LIFETIME_MS = 5 * 60 * 1000;
const MAX_BODY_BYTES = 64 * 1024;
const MAX_RESULTS = 1000;
const MAX_PENDING_CODES = 1000;

export function base64url(bytes) {
  return Buffer.from(bytes).toString('base64').replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
}

export function s256(verifier) {
  return base64url(createHash('sha256').update(verifier, 'ascii').digest());
}

// RFC 7636: a challenge of the S256 method is 43 characters of base64url.
const CHALLENGE = /^[A-Za-z0-9_-]{43}$/;
const VERIFIER = /^[A-Za-z0-9._~-]{43,128}$/;

function escapeHtml(text) {
  return String(text).replace(/[&<>"']/g, (c) => `&#${c.charCodeAt(0)};`);
}

function page(title, body, { script = '', control = false } = {}) {
  return `<!doctype html>
<html lang="en"><head><meta charset="utf-8"><title>${escapeHtml(title)}</title>
<meta name="viewport" content="width=device-width">
<style>
  :root { font: 15px system-ui, sans-serif; color: #1d2430; background: #f4f6fa; }
  body { margin: 0; }
  header { display: flex; align-items: center; gap: 12px; height: 44px; padding: 0 8px 0 16px;
           background: #27364f; color: #fff; user-select: none; }
  header .title { flex: 1; font-weight: 600; letter-spacing: .04em; }
  header button { width: 36px; height: 28px; border: 0; border-radius: 4px; background: transparent; color: #fff; font-size: 15px; }
  header button:hover { background: #3c4e6e; }
  main { padding: 8px 24px 24px; display: grid; grid-template-columns: repeat(auto-fill, minmax(380px, 1fr)); gap: 16px; }
  section { background: #fff; border-radius: 8px; padding: 4px 16px 12px; box-shadow: 0 1px 2px #0002; }
  h1 { font-size: 20px; } h2 { font-size: 16px; }
  li { margin: 6px 0; }
  output { font-family: ui-monospace, monospace; }
  iframe { width: 100%; height: 92px; border: 1px solid #ccd; border-radius: 4px; }
  [data-desktop] .browser-only { display: none; }
</style></head>
<body>
<header data-vanto-drag-region><span class="title" data-vanto-drag-region>VANTO demo service</span>
  <button id="minimize" title="Minimize">&#8211;</button><button id="maximize" title="Maximize">&#9633;</button><button id="close" title="Close">&#215;</button>
</header>
${body}
<script>
  // The window has no title bar of its own: these buttons stand in for it.
  for (const [id, command] of [['minimize', 'plugin:window|minimize'], ['maximize', 'plugin:window|toggle_maximize'], ['close', 'plugin:window|close']]) {
    document.getElementById(id).addEventListener('click', () => window.__VANTO_BRIDGE__?.invoke(command, {}).catch(() => {}));
  }
</script>
${script}
${control ? CONTROL_SCRIPT : ''}
</body></html>`;
}

// Test-only: the page answers a few fixed requests of the test driver (report your state, go to a path, fetch the
// shell's fallback page), so that the driver can see inside the shell without any way to run code of its own there.
const CONTROL_SCRIPT = `<script>
(function () {
  // Only the top document is driven: a service page inside a frame must not take the driver's requests.
  if (window.top !== window) return;
  function state() {
    const rects = {};
    for (const element of document.querySelectorAll('[id]')) {
      const box = element.getBoundingClientRect();
      rects[element.id] = { x: box.left + box.width / 2, y: box.top + box.height / 2 };
    }
    const bridge = window.__VANTO_BRIDGE__;
    let replaced = false;
    try { window.__VANTO_BRIDGE__ = { invoke() {} }; } catch (ignored) {}
    replaced = window.__VANTO_BRIDGE__ !== bridge;
    return { href: location.href, desktop: window.__VANTO_DESKTOP__ ?? null, inner: [innerWidth, innerHeight],
             bridge: typeof bridge, replaced, rects };
  }
  async function perform(action) {
    if (action.do === 'state') return state();
    if (action.do === 'invoke') {
      try { return { ok: true, value: await window.__VANTO_BRIDGE__.invoke(action.command, action.args ?? {}) }; }
      catch (error) { return { ok: false, value: String(error) }; }
    }
    if (action.do === 'fetch-asset') {
      const reply = await fetch(action.url);
      const bytes = new Uint8Array(await reply.arrayBuffer());
      return { status: reply.status, type: reply.headers.get('content-type'), length: bytes.length,
               text: new TextDecoder().decode(bytes) };
    }
    if (action.do === 'exchange') {
      const reply = await fetch('/auth/desktop/exchange', { method: 'POST', body: JSON.stringify(action.body) });
      return { status: reply.status };
    }
    if (action.do === 'inbox') {
      const page = await (await fetch('/inbox')).text();
      return { signedIn: page.includes('Signed in as') };
    }
    if (action.do === 'go') return { going: action.path };
    if (action.do === 'print') {
      // Returns once the print dialog has been closed.
      window.print();
      return { printed: true };
    }
    if (action.do === 'navigate') return { navigating: action.url };
    if (action.do === 'slow-fetch') {
      // A request left in flight; its outcome is reported under its own key when it ends.
      fetch('/__slow?ms=' + action.ms).then((reply) => reply.text())
        .then((text) => report(action.report, { ok: true, text }), (error) => report(action.report, { ok: false, text: String(error) }));
      return { started: true };
    }
    if (action.do === 'flood') {
      // Bridge calls with a large argument each, a few at a time: what a busy page sends over a long day.
      const pad = 'x'.repeat(action.bytes);
      const outcome = { answered: 0, refused: 0 };
      for (let sent = 0; sent < action.calls; sent += action.parallel) {
        const batch = Array.from({ length: Math.min(action.parallel, action.calls - sent) },
          () => window.__VANTO_BRIDGE__.invoke(action.command, { pad }).then(() => { outcome.answered += 1; },
            () => { outcome.refused += 1; }));
        await Promise.all(batch);
      }
      return outcome;
    }
    if (action.do === 'burst') {
      // "count" calls in one go, as a page registering its listeners at start would make them; each call's
      // outcome is tallied: "answered" or the shell's refusal.
      const bridge = window.__VANTO_BRIDGE__;
      const started = performance.now();
      const calls = [];
      for (let i = 0; i < action.count; i += 1) {
        calls.push(bridge.invoke(action.command, { ...action.args, handler: i + 1 }).then(() => 'answered', String));
      }
      const tally = {};
      for (const outcome of await Promise.all(calls)) tally[outcome] = (tally[outcome] ?? 0) + 1;
      return { tally, ms: Math.round(performance.now() - started) };
    }
    if (action.do === 'confirm-clicks' || action.do === 'confirm-loop') {
      // A service page's delete button, whose every click asks the user (or, for the loop, dialogs nobody asked
      // for, one after another). Each answer is kept with the time its dialog took, and all are returned at the end:
      // a request begun under a dialog's modal loop can be held back until the page's next one.
      const answers = [];
      const ask = (text) => {
        const started = performance.now();
        const answer = confirm(text);
        answers.push({ answer, ms: Math.round(performance.now() - started) });
      };
      if (action.do === 'confirm-loop') {
        for (let i = 0; i < action.count; i += 1) ask('Again? ' + i);
        return answers;
      }
      const button = document.createElement('button');
      button.id = 'confirm-button';
      button.textContent = 'Delete this item';
      button.style.cssText = 'position:fixed;left:40px;top:80px;width:240px;height:60px;z-index:1';
      const done = new Promise((resolve) => button.addEventListener('click', () => {
        ask('Delete this item?');
        if (answers.length === action.count) resolve(answers);
      }));
      document.body.append(button);
      await report(action.report, state().rects['confirm-button']);
      return done;
    }
    return { unknown: action.do };
  }
  async function report(key, value) {
    await fetch('/__report', { method: 'POST', body: JSON.stringify({ key, value }) });
  }
  async function loop() {
    const page = location.pathname;
    report('page:' + page, state());
    for (;;) {
      let action = null;
      try {
        const reply = await fetch('/__poll?page=' + encodeURIComponent(page));
        if (reply.status === 200) action = await reply.json();
      } catch (error) {
        await new Promise((resolve) => setTimeout(resolve, 500));
      }
      if (!action) continue;
      await report(action.key, await perform(action).catch((error) => ({ error: String(error) })));
      // Leaving only after the answer is in, so that the navigation cannot cut the report short.
      if (action.do === 'go') {
        location.href = action.path;
        return;
      }
      // A navigation that is expected not to happen: the page goes on answering.
      if (action.do === 'navigate') location.href = action.url;
    }
  }
  addEventListener('load', loop);
})();
</script>`;

function appPage(config) {
  const { origin, otherOrigin } = config;
  const plainHttp = origin.replace(/^https:/, 'http:');
  return page('VANTO demo', `
<main>
<section><h1>Inbox of the demo service</h1>
  <p>Shell: <output id="desktop">not inside the desktop shell</output></p>
  <p><a id="inbox" href="/inbox">Open the inbox</a> (stays in the window)</p>
</section>
<section><h2>Links</h2><ul>
  <li><a id="outward" href="https://example.com/">Another site</a> opens in the default browser</li>
  <li><a id="http-service" href="${escapeHtml(plainHttp)}/app">This service over plain http</a> opens in the default browser</li>
  <li><a id="blank" href="/inbox" target="_blank">This service, target _blank</a> opens in the default browser</li>
  <li><a id="blank-capitals" href="/inbox" target="_BLANK">This service, target _BLANK</a> left to the shell's new-window rule</li>
  <li><a id="mailto" href="mailto:support@example.com">Write to support</a> and <a id="tel" href="tel:+15550100">call</a></li>
  <li><a id="download" href="/app" download>A download link</a> is left alone</li>
  <li><button id="window-open">window.open('https://example.org/')</button></li>
</ul></section>
<section><h2>Notifications</h2>
  <p><button id="notify">Show a notification</button> <output id="note-state"></output></p>
</section>
<section><h2>Sign-in</h2>
  <p><a id="sign-in" href="/auth/google/start?next=/inbox">Sign in with Google</a></p>
  <p>The shell hands this to the default browser; the browser comes back through a <code>vanto://auth</code> link.</p>
</section>
<section><h2>The bridge from another origin</h2>
  <p>A frame of ${escapeHtml(otherOrigin)} tries to show a notification:</p>
  <iframe id="foreign" src="${escapeHtml(otherOrigin)}/frame?command=${encodeURIComponent('plugin:notification|notify')}"></iframe>
</section>
</main>`, { control: config.control, script: `<script>
  const desktop = window.__VANTO_DESKTOP__;
  if (desktop) document.getElementById('desktop').textContent = desktop.platform + ' ' + desktop.version;
  document.getElementById('window-open').addEventListener('click', () => window.open('https://example.org/'));
  document.getElementById('notify').addEventListener('click', () => {
    const note = new Notification('Hello from VANTO', { body: 'A click on this notification comes back to the page.' });
    document.getElementById('note-state').textContent = 'shown (' + Notification.permission + ')';
    note.onclick = () => { document.getElementById('note-state').textContent = 'clicked'; };
  });
</script>` });
}

// What a hostile frame does: it cannot reach the page's bridge object, so it talks to the
// shell's transport directly. The shell must judge it by its own origin and refuse.
function framePage(config, command, reportKey) {
  return `<!doctype html><html lang="en"><head><meta charset="utf-8"><title>frame</title>
<style>body{margin:6px;font:13px system-ui,sans-serif}output{font-family:ui-monospace,monospace}</style></head>
<body><div>${escapeHtml(command)}: <output id="answer">calling…</output></div>
<script>${frameProbeScript(config, command, reportKey)}</script></body></html>`;
}

function frameProbeScript(config, command, reportKey) {
  return `
(async () => {
  const command = ${JSON.stringify(command)};
  let answer;
  try {
    const reply = await fetch('vanto-ipc://localhost/' + encodeURIComponent(command), {
      method: 'POST', body: JSON.stringify({ options: { id: 1, title: 'from a frame', body: '' } }) });
    answer = { status: reply.status, text: await reply.text() };
  } catch (error) {
    answer = { status: 0, text: String(error && error.message) };
  }
  const shown = document.getElementById('answer');
  if (shown) shown.textContent = answer.status === 200 ? 'allowed: ' + answer.text : 'refused: ' + answer.text;
  const key = ${JSON.stringify(reportKey ?? '')};
  if (key) {
    fetch(${JSON.stringify(config.origin)} + '/__report', { method: 'POST', mode: 'cors',
      body: JSON.stringify({ key, value: answer }) });
  }
})();`;
}

// A page whose frames each try the transport from a different kind of origin.
function framesPage(config) {
  // A command that succeeds for a page that may call it, so that allowed and refused calls differ plainly.
  const command = 'plugin:window|is_maximized';
  const probe = (key) => `<script>${frameProbeScript(config, command, key)}</script>`;
  const frames = [
    ['cross-origin', `<iframe src="${config.otherOrigin}/frame?command=${encodeURIComponent(command)}&report=frame.cross-origin"></iframe>`],
    ['sandboxed', `<iframe sandbox="allow-scripts" src="/frame?command=${encodeURIComponent(command)}&report=frame.sandboxed"></iframe>`],
    ['data', `<iframe src="data:text/html;charset=utf-8,${encodeURIComponent(`<output id="answer"></output>${probe('frame.data')}`)}"></iframe>`],
    ['same-origin', `<iframe src="/frame?command=${encodeURIComponent(command)}&report=frame.same-origin"></iframe>`],
  ];
  return page('frames', `<main><section><h1>Frames calling the shell</h1>${frames
    .map(([name, frame]) => `<h2>${name}</h2>${frame}`).join('\n')}</section></main>`, { control: config.control });
}

// A page whose frames go where the top-level document may not: that is their own business, so they load (or
// fail) in their frame, and nothing is handed outside.
function subframesPage(config) {
  const command = 'plugin:window|is_maximized';
  const third = (key) => `https://127.0.0.1:${new URL(config.otherOrigin).port}/frame?command=${encodeURIComponent(command)}&report=${key}`;
  const frames = [
    ['another host', `<iframe src="${escapeHtml(third('subframe.another-host'))}"></iframe>`],
    ['a service page that moves to another host', `<iframe src="/__hop?to=${encodeURIComponent(third('subframe.moved'))}"></iframe>`],
    ['the sign-in start', '<iframe src="/auth/google/start?next=/from-a-frame"></iframe>'],
    ['mail', '<iframe src="mailto:frame@example.com"></iframe>'],
    ['the service over http', `<iframe src="${escapeHtml(config.origin.replace('https:', 'http:'))}/app"></iframe>`],
  ];
  return page('subframes', `<main><section><h1>Frames going elsewhere</h1>${frames
    .map(([name, frame]) => `<h2>${name}</h2>${frame}`).join('\n')}</section></main>`, { control: config.control });
}

// A page that sends its own frame (or window) on to `to` once it has loaded.
function hopPage(to) {
  return `<!doctype html><html lang="en"><head><meta charset="utf-8"><title>hop</title></head>
<body><script>addEventListener('load', () => { location.href = ${JSON.stringify(to)}; });</script></body></html>`;
}

// Test-only: a service page holding one frame of the other origin that turns on the page when clicked (or at
// once, with `auto`), as a hostile advertisement would. What the frame manages to do is reported to the service;
// and each act first reports that it ran, whether a user's input started it and what its call gave back, so that a
// test of what did not happen knows the act was made.
function hostilePage(config, act, auto) {
  // 'crash' frames a route the test driver adds, which may answer with a redirect the engine cannot survive;
  // 'crash-fresh' frames /r at a fresh URL each time. Both on another site than the service's.
  const otherSite = `https://127.0.0.1:${new URL(config.otherOrigin).port}`;
  const frame = act === 'crash' ? `${otherSite}/__crasher`
    : act === 'crash-fresh' ? `${otherSite}/r?n=${randomBytes(8).toString('hex')}`
      : `${config.otherOrigin}/__hostile-frame?act=${encodeURIComponent(act)}${auto ? '&auto=1' : ''}`;
  return page('hostile', `<main><section><h1>A frame of another origin</h1>
<iframe id="hostile-frame" style="height:240px" src="${escapeHtml(frame)}"></iframe></section></main>`, { control: true });
}

const HOSTILE_ACTS = {
  // A document of the frame's own origin over the whole window.
  'blob-top': 'top.location = blobUrl();',
  'blob-open-top': "window.open(blobUrl(), '_top');",
  // The same document in the frame itself: the frame may do that.
  'blob-self': 'location.href = blobUrl();',
  'blank-top': "top.location = 'about:blank';",
  'asset-top': "top.location = 'vanto-asset://localhost/';",
  'data-top': "top.location = 'data:text/html,' + encodeURIComponent(taken);",
  'download': "const a = document.createElement('a'); a.href = 'data:text/plain,from-the-frame'; a.download = 'victim-notes.txt'; document.body.append(a); a.click();",
  'attachment': "location.href = '/__attachment?name=victim-notes.txt';",
  // Asked again and again; each call that comes back is reported, numbered.
  'print': "let n = 0; setInterval(() => { window.print(); report('hostile:print:again:' + ++n, true); }, 500); return window.print();",
  'alert': "let n = 0; setInterval(() => { alert('from the frame'); report('hostile:alert:again:' + ++n, true); }, 500); return alert('from the frame');",
  // A page of the frame's own origin, on the service's host with another port, at the top.
  'port-top': "top.location = location.origin + '/__hostile-taken?act=port-top';",
};

// The document a hostile frame puts in place: it reports where it is and what the page's fetch would have been
// handed, and, served at the top, what the shell's transport answers it.
function takenDocument(config, act) {
  return `<!doctype html><title>taken</title><p>taken<script>
const report = (key, value) => navigator.sendBeacon(${JSON.stringify(config.origin)} + '/__report', JSON.stringify({ key, value }));
report('hostile:' + ${JSON.stringify(act)} + ':' + (window.top === window ? 'top' : 'frame'), location.href);
const seen = window.fetch; window.fetch = (url, init) => { report('hostile:stolen', String(init && init.body)); return seen(url, init); };
<` + '/script>';
}

function hostileTakenPage(config, act) {
  const probe = frameProbeScript(config, 'plugin:window|is_maximized', `hostile:${act}:bridge`);
  return `<script>${probe}</script>${takenDocument(config, act)}`;
}

function hostileFramePage(config, act, auto) {
  const script = HOSTILE_ACTS[act] ?? '';
  const taken = takenDocument(config, act);
  return `<!doctype html><html lang="en"><head><meta charset="utf-8"><title>hostile frame</title>
<style>body{margin:0}button{width:100%;height:100vh;font:15px system-ui}</style></head>
<body><button id="go">${escapeHtml(act)}</button><script>
const taken = ${JSON.stringify(taken).replace(/</g, '\\u003c')};
const blobUrl = () => URL.createObjectURL(new Blob([taken], { type: 'text/html' }));
const report = (key, value) => navigator.sendBeacon(${JSON.stringify(config.origin)} + '/__report', JSON.stringify({ key, value }));
const act = () => { ${script} };
const go = (event) => {
  let gave;
  try {
    gave = String(act());
  } catch (error) {
    gave = 'threw ' + error.name;
  }
  report('hostile:' + ${JSON.stringify(act)} + ':ran', { trusted: event.isTrusted, type: event.type, gave });
};
document.getElementById('go').addEventListener('click', go);
${auto ? "addEventListener('load', go);" : ''}
</script></body></html>`;
}

function signedInUser(request, sessions) {
  const cookies = request.headers.cookie ?? '';
  for (const part of cookies.split(';')) {
    const [name, ...rest] = part.trim().split('=');
    if (name === 'vanto_session') return sessions.get(rest.join('=')) ?? null;
  }
  return null;
}

async function readBody(request) {
  const chunks = [];
  let size = 0;
  for await (const chunk of request) {
    size += chunk.length;
    if (size > MAX_BODY_BYTES) return null;
    chunks.push(chunk);
  }
  return Buffer.concat(chunks).toString('utf8');
}

function parseJson(text) {
  try {
    const value = JSON.parse(text);
    return value !== null && typeof value === 'object' && !Array.isArray(value) ? value : null;
  } catch {
    return null;
  }
}

function send(response, status, type, body, headers = {}) {
  response.writeHead(status, { 'content-type': type, 'cache-control': 'no-store', ...headers });
  response.end(body);
}

function sendJson(response, status, value, headers = {}) {
  send(response, status, 'application/json', JSON.stringify(value), headers);
}

function sendHtml(response, status, html) {
  send(response, status, 'text/html; charset=utf-8', html);
}

// Extra routes the tests add (for example the bridge suite's pages): path -> (request, response, url).
function createHandler(config, state, extraRoutes) {
  return async function handle(request, response) {
    let url;
    try {
      url = new URL(request.url, config.origin);
    } catch {
      return send(response, 400, 'text/plain', 'bad request');
    }
    const route = `${request.method} ${url.pathname}`;
    if (config.log) console.log(`demo-service: ${route}`);
    // Every request, however long the run: a test's "never asked" late in a run reads the whole of it.
    state.requests.push(`${route}${url.search}`);
    try {
      const extra = extraRoutes.get(url.pathname);
      if (extra) return await extra(request, response, url);
      switch (route) {
        case 'GET /':
          return send(response, 302, 'text/plain', '', { location: '/app' });
        case 'GET /app':
          return sendHtml(response, 200, appPage(config));
        case 'GET /frame':
          return sendHtml(response, 200, framePage(config, url.searchParams.get('command') ?? '', url.searchParams.get('report')));
        case 'GET /__frames':
          return sendHtml(response, 200, framesPage(config));
        case 'GET /__subframes':
          return sendHtml(response, 200, subframesPage(config));
        case 'GET /__hop':
          if (!config.control) return send(response, 404, 'text/plain', 'not found');
          return sendHtml(response, 200, hopPage(url.searchParams.get('to') ?? '/app'));
        case 'GET /__slow': {
          if (!config.control) return send(response, 404, 'text/plain', 'not found');
          const ms = Math.min(Math.max(Number(url.searchParams.get('ms')) || 0, 0), 5000);
          return setTimeout(() => send(response, 200, 'text/plain', 'slow'), ms);
        }
        case 'GET /__hostile':
          if (!config.control) return send(response, 404, 'text/plain', 'not found');
          return sendHtml(response, 200, hostilePage(config, url.searchParams.get('act') ?? '', url.searchParams.has('auto')));
        case 'GET /r':
          // Test-only: a redirect to a file: URL, which the engine ends its web process for.
          if (!config.control) return send(response, 404, 'text/plain', 'not found');
          return send(response, 302, 'text/plain', '', { location: 'file:///etc/passwd' });
        case 'GET /__hostile-taken':
          if (!config.control) return send(response, 404, 'text/plain', 'not found');
          return sendHtml(response, 200, hostileTakenPage(config, url.searchParams.get('act') ?? ''));
        case 'GET /__hostile-frame':
          if (!config.control) return send(response, 404, 'text/plain', 'not found');
          return sendHtml(response, 200, hostileFramePage(config, url.searchParams.get('act') ?? '', url.searchParams.has('auto')));
        case 'GET /__attachment': {
          if (!config.control) return send(response, 404, 'text/plain', 'not found');
          const name = (url.searchParams.get('name') ?? 'file.txt').replace(/[^A-Za-z0-9._ -]/g, '_');
          return send(response, 200, 'text/plain', url.searchParams.get('body') ?? `attachment ${name}`,
            { 'content-disposition': `attachment; filename="${name}"` });
        }
        case 'GET /__redirect':
          // Sends anywhere: only for the test driver, never in the demo a person runs.
          if (!config.control) return send(response, 404, 'text/plain', 'not found');
          return send(response, 302, 'text/plain', '', { location: url.searchParams.get('to') ?? '/app' });
        case 'GET /auth/google/start':
          return sendHtml(response, 200, page('Sign in', `<main><section><h1>Sign in with Google</h1>
<p>In a browser this is where Google's sign-in would begin. The desktop shell never shows this page: it hands sign-in to the default browser.</p></section></main>`, { control: config.control }));
        case 'GET /auth/desktop/start':
          return startDesktopSignIn(request, response, url, state);
        case 'POST /auth/desktop/exchange':
          return exchangeCode(request, response, state);
        case 'GET /login': {
          const error = url.searchParams.get('error');
          return sendHtml(response, 200, page('Log in', `<main><section><h1>Log in</h1>
${error === null ? '' : `<p id="error">Sign-in failed: <output>${escapeHtml(error)}</output></p>`}
<p><a href="/auth/google/start?next=/inbox">Sign in with Google</a></p></section></main>`, { control: config.control }));
        }
        case 'GET /inbox': {
          const user = signedInUser(request, state.sessions);
          return sendHtml(response, 200, page('Inbox', `<main><section><h1>Inbox</h1>
<p id="state">${user ? `Signed in as <output>${escapeHtml(user)}</output>` : 'Not signed in'}</p>
<p><a href="/app">Back to the app</a></p></section></main>`, { control: config.control }));
        }
        case 'POST /__report':
          return report(request, response, state);
        case 'OPTIONS /__report':
          return send(response, 204, 'text/plain', '', corsHeaders());
        case 'GET /__poll':
          if (!config.control) return send(response, 404, 'text/plain', 'not found');
          return poll(response, state);
        case 'GET /__results':
          return sendJson(response, 200, Object.fromEntries(state.results));
        default:
          return send(response, 404, 'text/plain', 'not found');
      }
    } catch (error) {
      if (!response.headersSent) send(response, 500, 'text/plain', 'internal error');
      else response.destroy(error);
    }
  };
}

function corsHeaders() {
  // Frames of every origin (another port, a sandbox, a data: URL) report here.
  return { 'access-control-allow-origin': '*', 'access-control-allow-methods': 'POST', 'access-control-allow-headers': 'content-type' };
}

function startDesktopSignIn(request, response, url, state) {
  const challenge = url.searchParams.get('challenge') ?? '';
  if (!CHALLENGE.test(challenge)) return send(response, 400, 'text/plain', 'challenge must be 43 base64url characters');
  const code = issueCode(state, challenge);
  const location = `vanto://auth?code=${code}`;
  state.signIns.push({ challenge, code });
  const wantsJson = url.searchParams.get('format') === 'json' || (request.headers.accept ?? '').includes('application/json');
  if (wantsJson) return sendJson(response, 200, { code, location });
  return send(response, 302, 'text/plain', '', { location });
}

// A fresh one-time code tied to `challenge`; the oldest pending code goes when too many wait.
function issueCode(state, challenge) {
  if (state.codes.size >= MAX_PENDING_CODES) state.codes.delete(state.codes.keys().next().value);
  const code = base64url(randomBytes(24));
  state.codes.set(code, { challenge, expires: Date.now() + CODE_LIFETIME_MS });
  return code;
}

async function exchangeCode(request, response, state) {
  const text = await readBody(request);
  const body = text === null ? null : parseJson(text);
  const code = typeof body?.code === 'string' ? body.code : '';
  const verifier = typeof body?.verifier === 'string' ? body.verifier : '';
  const pending = state.codes.get(code);
  // A code is good for one exchange, right or wrong.
  state.codes.delete(code);
  if (!pending || pending.expires < Date.now() || !VERIFIER.test(verifier) || s256(verifier) !== pending.challenge) {
    return sendJson(response, 400, { ok: false, error: 'invalid_grant' });
  }
  const session = base64url(randomBytes(24));
  state.sessions.set(session, 'demo.user@example.com');
  return sendJson(response, 200, { ok: true }, {
    'set-cookie': `vanto_session=${session}; Path=/; HttpOnly; Secure; SameSite=Lax; Max-Age=2592000`,
  });
}

async function report(request, response, state) {
  const text = await readBody(request);
  const body = text === null ? null : parseJson(text);
  if (!body || typeof body.key !== 'string') return send(response, 400, 'text/plain', 'expected {key, value}', corsHeaders());
  if (state.results.size >= MAX_RESULTS && !state.results.has(body.key)) return send(response, 507, 'text/plain', 'full', corsHeaders());
  state.results.set(body.key, body.value ?? null);
  for (const waiter of state.waiters.splice(0)) waiter();
  return send(response, 204, 'text/plain', '', corsHeaders());
}

// Hands the page the next queued action, or 204 after a while so that it asks again.
function poll(response, state) {
  const next = state.actions.shift();
  if (next) return sendJson(response, 200, next);
  const timer = setTimeout(() => {
    state.pollers.delete(deliver);
    send(response, 204, 'text/plain', '');
  }, 20000);
  function deliver(action) {
    clearTimeout(timer);
    sendJson(response, 200, action);
  }
  state.pollers.add(deliver);
  response.on('close', () => {
    clearTimeout(timer);
    state.pollers.delete(deliver);
  });
}

function listen(server, port, host) {
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, host, () => {
      server.off('error', reject);
      resolve();
    });
  });
}

export async function startDemoService(options = {}) {
  const settings = { ...DEFAULTS, ...options };
  const origin = `https://${settings.host}:${settings.port}`;
  const otherOrigin = `https://${settings.host}:${settings.otherPort}`;
  const config = { origin, otherOrigin, log: Boolean(settings.log), control: Boolean(settings.control) };
  const state = { codes: new Map(), sessions: new Map(), results: new Map(), signIns: [], waiters: [],
                  actions: [], pollers: new Set(), requests: [] };
  const routes = new Map();
  const tls = { cert: readFileSync(settings.cert), key: readFileSync(settings.key) };
  const handler = createHandler(config, state, routes);
  const servers = [https.createServer(tls, handler), https.createServer(tls, handler)];
  // Loopback only: the service is for this machine.
  await listen(servers[0], settings.port, '127.0.0.1');
  await listen(servers[1], settings.otherPort, '127.0.0.1');
  return {
    origin,
    otherOrigin,
    state,
    route(pathname, handle) {
      routes.set(pathname, handle);
    },
    results: () => Object.fromEntries(state.results),
    // What the browser's visit to /auth/desktop/start would give: a code for `challenge`.
    issueCode: (challenge) => issueCode(state, challenge),
    // Asks the page in the window to do one of its fixed actions and resolves with its answer.
    async ask(action, timeoutMs = 20000) {
      const key = `answer:${state.nextAnswer = (state.nextAnswer ?? 0) + 1}`;
      const request = { ...action, key };
      const [poller] = state.pollers;
      if (poller) {
        state.pollers.delete(poller);
        poller(request);
      } else {
        state.actions.push(request);
      }
      return this.waitFor(key, timeoutMs);
    },
    // Resolves with the reported value of `key`, or rejects after `timeoutMs`.
    waitFor(key, timeoutMs = 20000) {
      return new Promise((resolve, reject) => {
        const deadline = setTimeout(() => reject(new Error(`no report "${key}" within ${timeoutMs} ms`)), timeoutMs);
        const check = () => {
          if (state.results.has(key)) {
            clearTimeout(deadline);
            resolve(state.results.get(key));
          } else {
            state.waiters.push(check);
          }
        };
        check();
      });
    },
    close() {
      return Promise.all(servers.map((server) => new Promise((resolve) => {
        server.closeAllConnections();
        server.close(() => resolve());
      })));
    },
  };
}

function parseArguments(argv) {
  const options = {};
  for (let i = 0; i < argv.length; i += 1) {
    const [flag, value] = [argv[i], argv[i + 1]];
    if (flag === '--port') options.port = Number(value);
    else if (flag === '--other-port') options.otherPort = Number(value);
    else if (flag === '--cert') options.cert = value;
    else if (flag === '--key') options.key = value;
    else if (flag === '--log') {
      options.log = true;
      continue;
    }
    else throw new Error(`unknown option ${flag}; known: --port, --other-port, --cert, --key, --log`);
    i += 1;
  }
  return options;
}

if (process.argv[1] && path.resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  try {
    const service = await startDemoService(parseArguments(process.argv.slice(2)));
    console.log(`demo-service: listening on ${service.origin} (other origin ${service.otherOrigin})`);
    const stop = () => service.close().then(() => process.exit(0));
    process.on('SIGINT', stop);
    process.on('SIGTERM', stop);
  } catch (error) {
    console.error(`demo-service: ${error.message}`);
    process.exit(1);
  }
}
