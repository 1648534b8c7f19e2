// The Debian package's shell as the desktop sees it: /usr/bin/vanto opens its window on the demo service,
// the menus show one VANTO (the package's entry, even when an earlier run of a build left a per-user entry
// of the same name), and a vanto: link opened through GIO reaches the running shell and completes a
// sign-in there.
//
// Run by tests/packaging/deb.sh, under Xvfb and a private session bus, while the package built for
// https://localhost:48443 is installed.
import { execFile } from 'node:child_process';
import { existsSync, mkdirSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import https from 'node:https';
import path from 'node:path';
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';

import { startDemoService } from '../../tools/demo-service/server.mjs';
import {
  artifactsFolder, findWindow, geometry, makeRecordingHome, openedUrls, screenshot, shellEnvironment, skipUnlessProvided,
  startShell, until, x11,
} from '../e2e/harness.mjs';

const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const EXECUTABLE = '/usr/bin/vanto';
const CERT = readFileSync(path.join(ROOT, 'tests/certs/localhost.pem'));
// The identifier of the service host "localhost": its labels reversed, then "desktop".
const DESKTOP_ENTRY = 'localhost.desktop.desktop';
const SYSTEM_ENTRY = `/usr/share/applications/${DESKTOP_ENTRY}`;
const skip = skipUnlessProvided({
  'an X display': process.env.DISPLAY,
  'a session bus': process.env.DBUS_SESSION_BUS_ADDRESS,
  [`the installed package (${SYSTEM_ENTRY})`]: existsSync(SYSTEM_ENTRY),
});

// The desktop entries a menu lists: every applications folder, the user's first, the first file of each
// name winning, without the ones marked NoDisplay or Hidden.
function menuEntries(dirs) {
  const systemDirs = (process.env.XDG_DATA_DIRS || '/usr/local/share:/usr/share').split(':');
  const seen = new Map();
  for (const base of [dirs.data, ...systemDirs]) {
    const folder = path.join(base, 'applications');
    if (!existsSync(folder)) continue;
    for (const name of readdirSync(folder).filter((file) => file.endsWith('.desktop'))) {
      if (!seen.has(name)) seen.set(name, path.join(folder, name));
    }
  }
  const entries = [];
  for (const [id, file] of seen) {
    const text = readFileSync(file, 'utf8');
    const key = (name) => new RegExp(`^${name}=(.*)$`, 'm').exec(text)?.[1];
    if (key('NoDisplay') === 'true' || key('Hidden') === 'true') continue;
    entries.push({ id, file, name: key('Name') });
  }
  return entries;
}

function fetchJson(url) {
  return new Promise((resolve, reject) => {
    https.get(url, { ca: CERT }, (response) => {
      let text = '';
      response.on('data', (chunk) => { text += chunk; });
      response.on('end', () => resolve(JSON.parse(text)));
    }).on('error', reject);
  });
}

let service;
let dirs;
let shell;
const arrivals = [];  // the pages the window loaded: { path, signedIn }

before(async () => {
  if (skip) return;
  service = await startDemoService();
  const signedIn = (request) => (request.headers.cookie ?? '').split(';').map((part) => part.trim())
    .some((part) => part.startsWith('vanto_session=') && service.state.sessions.has(part.slice('vanto_session='.length)));
  // The first application page starts a sign-in as soon as it has loaded; the shell keeps it in place.
  service.route('/app', (request, response) => {
    arrivals.push({ path: '/app', signedIn: signedIn(request) });
    const start = arrivals.length === 1 ? "location.assign('/auth/google/start?next=/inbox');" : '';
    response.writeHead(200, { 'content-type': 'text/html; charset=utf-8', 'cache-control': 'no-store' });
    response.end(`<!doctype html><html lang="en"><head><meta charset="utf-8"><title>VANTO</title></head>
<body><p>installed</p><script>${start}</script></body></html>`);
  });
  service.route('/inbox', (request, response) => {
    arrivals.push({ path: '/inbox', signedIn: signedIn(request) });
    response.writeHead(200, { 'content-type': 'text/html; charset=utf-8' });
    response.end('<!doctype html><html lang="en"><head><meta charset="utf-8"><title>Inbox</title></head><body>inbox</body></html>');
  });
  dirs = makeRecordingHome('vanto-installed-');
});

after(async () => {
  if (shell?.exit === null) {
    shell.child.kill('SIGTERM');
    await shell.ended;
  }
  await service?.close();
  if (dirs) rmSync(dirs.home, { recursive: true, force: true });
});

test('the installed shell: one VANTO in the menus, its window, and a vanto: link through GIO',
  { skip }, async () => {
    // An earlier run of a build (not the package) left its per-user entry of the same name: hidden from the
    // menus, it hides the package's entry too.
    const userEntry = path.join(dirs.data, 'applications', DESKTOP_ENTRY);
    mkdirSync(path.dirname(userEntry), { recursive: true });
    writeFileSync(userEntry, '[Desktop Entry]\nType=Application\nName=VANTO\nExec=/tmp/build/src/vanto %u\n'
      + 'NoDisplay=true\nMimeType=x-scheme-handler/vanto;\nTerminal=false\n');
    assert.deepEqual(menuEntries(dirs).filter((entry) => entry.name === 'VANTO'), []);

    shell = startShell(EXECUTABLE, dirs);
    await until('the shell to load /app', () => arrivals.length > 0 || shell.exit, 60000);
    assert.equal(shell.exit, null, `the shell ended early:\n${shell.output}`);
    const windowId = await until('the window titled VANTO', () => findWindow('VANTO'), 30000);
    const area = await geometry(windowId);
    assert.deepEqual([area.width, area.height], [1280, 820]);
    const picture = path.join(artifactsFolder(), 'installed-package-window.png');
    await screenshot(picture, area);
    console.log(`the installed shell's window: ${picture}`);

    // The sign-in the page began went to the default browser.
    const start = await until('the sign-in start in the default browser',
      () => openedUrls(dirs).find((url) => url.includes('/auth/desktop/start?challenge=')));

    // The shell registered the package's entry instead of writing its own.
    assert.equal(existsSync(userEntry), false, 'the per-user entry is gone');
    assert.deepEqual(menuEntries(dirs).filter((entry) => entry.name === 'VANTO'),
      [{ id: DESKTOP_ENTRY, file: SYSTEM_ENTRY, name: 'VANTO' }]);
    assert.match(readFileSync(path.join(dirs.config, 'mimeapps.list'), 'utf8'),
      new RegExp(`^x-scheme-handler/vanto=${DESKTOP_ENTRY.replaceAll('.', '\\.')};?$`, 'm'));

    // The browser's part: the service answers the start with the completion link, which the desktop opens.
    const startUrl = new URL(start);
    startUrl.searchParams.set('format', 'json');
    const { location } = await fetchJson(startUrl);
    assert.match(location, /^vanto:\/\/auth\?code=/);
    await promisify(execFile)('gio', ['open', location], { env: shellEnvironment(dirs), timeout: 30000 });

    // The running shell took the link: its page exchanged the code and went on to the next page, signed in.
    const inbox = await until('the next page after the sign-in', () => arrivals.find((page) => page.path === '/inbox'));
    assert.equal(inbox.signedIn, true);
    assert.equal(shell.exit, null, 'the first instance still runs');
    const windows = (await x11('xdotool', 'search', '--onlyvisible', '--name', '^(VANTO|Inbox)$')).split('\n').filter(Boolean);
    assert.equal(windows.length, 1, 'one window');
  });
