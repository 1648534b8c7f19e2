// The roads from outside into the running Linux shell: sign-in through the
// default browser and the link scheme, notification clicks, second launches,
// the scheme registration, many handovers in a row, the bounds a page meets
// through the real scheme handler, and a page call that outlives its window.
//
// Run by tools/test.d/50-gtk-roads.sh under Xvfb and a private session bus.
// It needs VANTO_EXECUTABLE (the shell, built for https://localhost:48443 and
// trusting tests/certs/localhost.pem), VANTO_NOTIFY_SERVER (the test
// notification server of tests/e2e/tools) and gdb.
import { spawn, execFile } from 'node:child_process';
import { once } from 'node:events';
import { chmodSync, copyFileSync, existsSync, mkdirSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import https from 'node:https';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';

import { startDemoService } from '../../tools/demo-service/server.mjs';
import {
  findWindow, keepShellOutput, makeRecordingHome, openedUrls, shellEnvironment, skipUnlessProvided, sleep, until,
} from './harness.mjs';

const run = promisify(execFile);
const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const EXECUTABLE = process.env.VANTO_EXECUTABLE;
const NOTIFY_SERVER = process.env.VANTO_NOTIFY_SERVER;
const CERT = readFileSync(path.join(ROOT, 'tests/certs/localhost.pem'));
// The identifier of the service host "localhost": its labels reversed, then "desktop".
const DESKTOP_ENTRY = 'localhost.desktop.desktop';
const PORT = Number(process.env.VANTO_E2E_PORT ?? 48443);
const WAIT_MS = 30000;
const SLOW_FIRST_PART = 'a'.repeat(256 << 10);

const skip = skipUnlessProvided({
  'VANTO_EXECUTABLE naming the built shell': EXECUTABLE && existsSync(EXECUTABLE),
  'VANTO_NOTIFY_SERVER naming the test notification server': NOTIFY_SERVER && existsSync(NOTIFY_SERVER),
  'gdb on the PATH': process.env.PATH?.split(path.delimiter).some((folder) => existsSync(path.join(folder, 'gdb'))),
  'an X display': process.env.DISPLAY,
  'a session bus': process.env.DBUS_SESSION_BUS_ADDRESS,
});

function readLines(file) {
  return existsSync(file) ? readFileSync(file, 'utf8').split('\n').filter(Boolean) : [];
}

// The page every test route serves: it reports each load, asks the test for
// work by long polling, and reports what its notifications' handlers did.
function driverPage(pageId) {
  return `<!doctype html><html lang="en"><head><meta charset="utf-8"><title>VANTO roads</title></head>
<body><p id="path"></p><script>
(() => {
  const pageId = ${JSON.stringify(pageId)};
  const report = (key, value) => fetch('/__report', { method: 'POST', body: JSON.stringify({ key, value }) });
  const notes = new Map();
  // Every click the shell routes to this document, by the id the page gave its notification.
  const noteClicks = [];
  window.addEventListener('vanto:note-click', (event) => {
    noteClicks.push(event.detail);
    report('note-clicks:' + pageId, noteClicks.slice());
  });
  report('load:' + pageId, { path: location.pathname + location.search, desktop: Boolean(window.__VANTO_DESKTOP__) });
  // Every open event this document receives, in order, with whether a listener of the page had cancelled it; sent
  // as a beacon, which outlives the document when the window leaves it right after.
  const opens = [];
  window.addEventListener('vanto:open', (event) => {
    queueMicrotask(() => {
      opens.push({ detail: event.detail, cancelled: event.defaultPrevented });
      navigator.sendBeacon('/__report', JSON.stringify({ key: 'opens:' + pageId, value: opens.slice() }));
    });
  });
  async function work() {
    for (;;) {
      let command = null;
      try {
        const reply = await fetch('/__drive?page=' + pageId);
        if (reply.status === 200) command = await reply.json();
      } catch { await new Promise((r) => setTimeout(r, 200)); }
      if (!command) continue;
      // The loop goes on: a navigation the shell denies leaves this page in place.
      if (command.op === 'navigate') location.assign(command.url);
      if (command.op === 'reload') location.reload();
      if (command.op === 'notify') {
        const fired = [];
        const note = new Notification(command.title, { body: command.body });
        note.onclick = () => fired.push('onclick');
        note.addEventListener('click', () => { fired.push('click'); report('click:' + command.key, fired); });
        notes.set(command.key, note);
        report('shown:' + command.key, true);
      }
      if (command.op === 'ping') report('pong:' + command.key, true);
      if (command.op === 'cancel-open') {
        // The next open event only, after busyMs of work (a page that answers late).
        window.addEventListener('vanto:open', (event) => {
          const until = Date.now() + (command.busyMs ?? 0);
          while (Date.now() < until) { /* busy */ }
          event.preventDefault();
        }, { once: true });
        report('cancelling:' + command.key, true);
      }
      if (command.op === 'fire') window.__VANTO_BRIDGE__.invoke(command.command, {}).catch(() => {});
      if (command.op === 'notify-ids') {
        // Straight to the shell, one after another, past the page's own Notification objects.
        (async () => {
          for (const id of command.ids) {
            await window.__VANTO_BRIDGE__.invoke('plugin:notification|notify', { options: { id, title: 'n' + id, body: '' } });
          }
          report('notified:' + command.key, command.ids.length);
        })();
      }
      if (command.op === 'notify-flood') {
        // "count" calls in one go, straight to the shell's endpoint as a page past the bridge would send them
        // (the bridge itself keeps all but a few of a page's calls on the page's side); each outcome is tallied,
        // "answered" or the shell's refusal, and the first refusal is reported as soon as it comes.
        const tally = {};
        let refused = false;
        const direct = (args) => fetch('vanto-ipc://localhost/' + encodeURIComponent('plugin:notification|notify'),
          { method: 'POST', body: JSON.stringify(args) })
          .then((reply) => reply.text().then((text) => { if (!reply.ok) throw text; }));
        Promise.all(Array.from({ length: command.count }, (_, i) =>
          direct({ options: { id: command.firstId + i, title: 't', body: '' } })
          .then(() => 'answered', String)
          .then((outcome) => {
            if (outcome === command.refusal && !refused) {
              refused = true;
              report('first-refusal:' + command.key, true);
            }
            tally[outcome] = (tally[outcome] ?? 0) + 1;
          })))
          .then(() => report('flooded:' + command.key, tally));
      }
      if (command.op === 'close') window.__VANTO_BRIDGE__.invoke('plugin:window|close', {}).catch(() => {});
    }
  }
  work();
})();
</script></body></html>`;
}

class Roads {
  constructor() {
    this.pages = [];          // every driver page load: { id, path, signedIn, query }
    this.queues = new Map();  // page id -> queued commands
    this.waiting = new Map(); // page id -> a long poll waiting for a command
    this.shells = [];
    this.nextPage = 1;
  }

  async start() {
    this.dirs = makeRecordingHome('vanto-roads-');
    // The downloads folder as XDG names it.
    this.downloads = path.join(this.dirs.home, 'Saved');
    writeFileSync(path.join(this.dirs.config, 'user-dirs.dirs'), 'XDG_DOWNLOAD_DIR="$HOME/Saved"\n');
    this.record = path.join(this.dirs.home, 'notify.jsonl');
    this.notifyServer = spawn(NOTIFY_SERVER, [this.record], { stdio: ['ignore', 'pipe', 'inherit'] });
    const [line] = await Promise.race([once(this.notifyServer.stdout, 'data'), sleep(WAIT_MS).then(() => ['timeout'])]);
    assert.equal(String(line).trim(), 'ready', 'the notification server owns its name');

    this.service = await startDemoService({ port: PORT, otherPort: PORT + 1 });
    for (const pathname of ['/app', '/inbox', '/inbox/42', '/login']) {
      this.service.route(pathname, (request, response, url) => this.servePage(request, response, url));
    }
    this.service.route('/__save', (request, response, url) => {
      response.writeHead(200, { 'content-type': 'text/plain', 'content-disposition': `attachment; filename="${url.searchParams.get('name')}"` });
      response.end('the report');
    });
    // An attachment whose connection breaks off half way, and one that takes a few seconds to arrive.
    this.service.route('/__broken-save', (request, response, url) => {
      response.writeHead(200, { 'content-type': 'text/plain', 'content-length': '100000',
        'content-disposition': `attachment; filename="${url.searchParams.get('name')}"` });
      response.write('the first part');
      setTimeout(() => response.destroy(), 300);
    });
    // Its first part at once, the rest when the test lets it go (finishSlowSave).
    this.service.route('/__slow-save', (request, response, url) => {
      response.writeHead(200, { 'content-type': 'text/plain',
        'content-disposition': `attachment; filename="${url.searchParams.get('name')}"` });
      // Enough for the engine to start writing the file.
      response.write(SLOW_FIRST_PART);
      this.finishSlowSave = () => response.end('the end');
    });
    this.service.route('/__drive', (request, response, url) => this.drive(response, url.searchParams.get('page')));
  }

  signedIn(request) {
    const cookies = request.headers.cookie ?? '';
    const session = cookies.split(';').map((part) => part.trim()).find((part) => part.startsWith('vanto_session='));
    return Boolean(session && this.service.state.sessions.has(session.slice('vanto_session='.length)));
  }

  servePage(request, response, url) {
    const id = `p${this.nextPage++}`;
    this.pages.push({ id, path: url.pathname, search: url.search, signedIn: this.signedIn(request) });
    response.writeHead(200, { 'content-type': 'text/html; charset=utf-8', 'cache-control': 'no-store' });
    response.end(driverPage(id));
  }

  drive(response, pageId) {
    const queue = this.queues.get(pageId) ?? [];
    if (queue.length) {
      response.writeHead(200, { 'content-type': 'application/json' });
      return response.end(JSON.stringify(queue.shift()));
    }
    const timer = setTimeout(() => {
      this.waiting.delete(pageId);
      response.writeHead(204).end();
    }, 10000);
    const waiter = (command) => {
      clearTimeout(timer);
      response.writeHead(200, { 'content-type': 'application/json' });
      response.end(JSON.stringify(command));
    };
    this.waiting.set(pageId, waiter);
    // A poll the page has given up (a navigation it began cancels it) must not take a command with it.
    response.on('close', () => {
      clearTimeout(timer);
      if (this.waiting.get(pageId) === waiter) this.waiting.delete(pageId);
    });
  }

  // The page the window shows now: the last one that reported its load.
  currentPage() {
    const results = this.service.results();
    return [...this.pages].reverse().find((page) => results[`load:${page.id}`]);
  }

  // Asks the current page to go to `url` and waits for the page that arrives.
  async navigate(url, expectedPath = url) {
    const from = this.currentPage();
    this.send({ op: 'navigate', url }, from);
    return this.pageLoaded((p) => p.id !== from.id && p.path === expectedPath, `the page ${expectedPath}`);
  }

  async pageLoaded(predicate, what) {
    return until(what, () => {
      const page = this.currentPage();
      return page && predicate(page) ? page : null;
    });
  }

  send(command, page = this.currentPage()) {
    const waiter = this.waiting.get(page.id);
    if (waiter) {
      this.waiting.delete(page.id);
      waiter(command);
    } else {
      this.queues.set(page.id, [...(this.queues.get(page.id) ?? []), command]);
    }
  }

  env() {
    return shellEnvironment(this.dirs);
  }

  // The first instance: it lives until the test ends it.
  async launchInstance(executable = EXECUTABLE, args = []) {
    const before = this.pages.length;
    const shell = spawn(executable, args, { env: this.env(), stdio: ['ignore', 'pipe', 'pipe'] });
    for (const [stream, echo] of [[shell.stdout, process.stdout], [shell.stderr, process.stderr]]) {
      stream.on('data', (chunk) => {
        echo.write(chunk);
        keepShellOutput(shell, chunk);
      });
    }
    this.shells.push(shell);
    // Loaded, not only asked for: the page of an instance that is ending may still be the last one loaded.
    await until('the first page of the new instance', () => this.pages.indexOf(this.currentPage()) >= before);
    return shell;
  }

  async endInstance(shell) {
    if (shell.exitCode === null && shell.signalCode === null) {
      shell.kill('SIGTERM');
      await once(shell, 'exit');
    }
  }

  // A second launch: resolves with its exit status and the time from exec to exit.
  secondLaunch(args, executable = EXECUTABLE) {
    return new Promise((resolve) => {
      const started = process.hrtime.bigint();
      execFile(executable, args, { env: this.env(), timeout: WAIT_MS }, (error) => {
        const ms = Number(process.hrtime.bigint() - started) / 1e6;
        resolve({ status: error ? (error.code ?? -1) : 0, ms });
      });
    });
  }

  opened() {
    return openedUrls(this.dirs);
  }

  notifications() {
    return readLines(this.record).map((line) => JSON.parse(line));
  }

  async control(method, ...args) {
    await new Promise((resolve, reject) => execFile('gdbus', ['call', '--session', '--dest', 'org.freedesktop.Notifications',
      '--object-path', '/org/freedesktop/Notifications', '--method', `org.vanto.test.NotificationControl.${method}`, '--', ...args],
    (error) => (error ? reject(error) : resolve())));
  }

  // The sign-in start the shell handed to the default browser, `count` starts in.
  async startUrl(count) {
    return until(`sign-in start #${count} in the default browser`, () => {
      const starts = this.opened().filter((url) => url.includes('/auth/desktop/start?challenge='));
      return starts.length >= count ? starts[count - 1] : null;
    });
  }

  // What the browser would do with the start URL: the service answers with the completion link.
  async playBrowser(startUrl) {
    const url = new URL(startUrl);
    url.searchParams.set('format', 'json');
    const body = await new Promise((resolve, reject) => {
      https.get(url, { ca: CERT }, (response) => {
        let text = '';
        response.on('data', (chunk) => { text += chunk; });
        response.on('end', () => resolve(text));
      }).on('error', reject);
    });
    return JSON.parse(body);
  }

  async stop() {
    for (const shell of this.shells) await this.endInstance(shell);
    if (this.notifyServer) {
      this.notifyServer.kill('SIGTERM');
      await once(this.notifyServer, 'exit');
    }
    await this.service?.close();
    if (this.dirs) rmSync(this.dirs.home, { recursive: true, force: true });
  }
}

describe('roads into the running Linux shell', { skip }, () => {
  const roads = new Roads();
  let shell;

  before(async () => {
    await roads.start();
    shell = await roads.launchInstance();
  });
  after(() => roads.stop());

  async function startSignIn(next = '/inbox') {
    const startsBefore = roads.opened().filter((url) => url.includes('/auth/desktop/start')).length;
    const page = roads.currentPage();
    roads.send({ op: 'navigate', url: `/auth/google/start?next=${encodeURIComponent(next)}` });
    const start = await roads.startUrl(startsBefore + 1);
    return { start, page };
  }

  const link = (code, host = 'auth') => `vanto://${host}?code=${code}`;

  describe('sign-in', () => {
    test('a completion link ends on the next page, signed in, and the second launch exits 0', async () => {
      const { start, page } = await startSignIn('/inbox');
      assert.match(start, new RegExp(`^https://localhost:${PORT}/auth/desktop/start\\?challenge=[A-Za-z0-9_-]{43}$`));
      // The navigation was denied: the window still shows the page it was on.
      assert.equal(roads.currentPage().id, page.id);
      const { location } = await roads.playBrowser(start);
      assert.equal((await roads.secondLaunch([location])).status, 0);
      const inbox = await roads.pageLoaded((p) => p.path === '/inbox', 'the inbox');
      assert.equal(inbox.signedIn, true);
    });

    test('an exchange the service refuses ends on /login?error=desktop', async () => {
      await startSignIn('/inbox');
      // A well-formed code the service never issued.
      assert.equal((await roads.secondLaunch([link('A'.repeat(32))])).status, 0);
      const login = await roads.pageLoaded((p) => p.path === '/login', 'the login page');
      assert.equal(login.search, '?error=desktop');
    });

    test('a 19-character code, the host AUTH and a link with nothing pending change nothing', async () => {
      // Nothing pending: the service's code stays unexchanged and the page stays.
      const page = await roads.navigate('/app');
      const unused = await roads.playBrowser(`${roads.service.origin}/auth/desktop/start?challenge=${'a'.repeat(43)}`);
      assert.equal((await roads.secondLaunch([unused.location])).status, 0);

      // The host written in capitals is not the completion link; the sign-in stays pending.
      const { start } = await startSignIn('/inbox?after=capitals');
      const { code } = await roads.playBrowser(start);
      assert.equal((await roads.secondLaunch([link(code, 'AUTH')])).status, 0);
      // A code one byte short is refused, and the pending sign-in goes with it.
      assert.equal((await roads.secondLaunch([link('B'.repeat(19))])).status, 0);
      // So the real code now finds nothing pending either.
      assert.equal((await roads.secondLaunch([link(code)])).status, 0);

      // A ping answered by the same page proves no navigation happened meanwhile.
      roads.send({ op: 'ping', key: 'after-refusals' });
      await roads.service.waitFor('pong:after-refusals');
      assert.equal(roads.currentPage().id, page.id);
      assert.ok(roads.service.state.codes.has(unused.code), 'no exchange of the code sent while nothing was pending');
      assert.ok(roads.service.state.codes.has(code), 'no exchange after the refused code dropped the sign-in');
    });

    test('of two sign-in starts in a row, the second verifier completes', async () => {
      const first = await startSignIn('/inbox?start=first');
      const second = await startSignIn('/inbox?start=second');
      assert.notEqual(first.start, second.start);
      const { location } = await roads.playBrowser(second.start);
      assert.equal((await roads.secondLaunch([location])).status, 0);
      const inbox = await roads.pageLoaded((p) => p.path === '/inbox' && p.search === '?start=second', 'the second next page');
      assert.equal(inbox.signedIn, true);
    });
  });

  describe('open links', () => {
    const openLink = 'vanto://open/inbox/42?tab=files';
    // The open events `page` has reported, once there are `count`.
    const opensOf = (page, count) => until(`${count} open events in ${page.id}`, () => {
      const opens = roads.service.results()[`opens:${page.id}`];
      return opens && opens.length >= count ? opens : null;
    });
    // Served, whether or not its document ever loaded.
    const served = (pathname) => roads.pages.filter((p) => p.path === pathname).length;

    test('a second launch with an open link shows its page, after the page let it', async () => {
      const from = await roads.navigate('/app');
      assert.equal((await roads.secondLaunch([openLink])).status, 0);
      const page = await roads.pageLoaded((p) => p.id !== from.id && p.path === '/inbox/42', 'the linked page');
      assert.equal(page.search, '?tab=files');
      assert.deepEqual(await opensOf(from, 1),
        [{ detail: { path: '/inbox/42', query: 'tab=files', fragment: '' }, cancelled: false }]);
    });

    test('a page that cancels the event keeps its document and sees the detail', async () => {
      const page = await roads.navigate('/app');
      const before = served('/inbox/42');
      roads.send({ op: 'cancel-open', key: 'cancel' }, page);
      await roads.service.waitFor('cancelling:cancel');
      assert.equal((await roads.secondLaunch([`${openLink}#m3`])).status, 0);
      assert.deepEqual(await opensOf(page, 1),
        [{ detail: { path: '/inbox/42', query: 'tab=files', fragment: 'm3' }, cancelled: true }]);
      roads.send({ op: 'ping', key: 'after-cancel' }, page);
      await roads.service.waitFor('pong:after-cancel');
      // The next link, which the page lets go, is the first to leave it: the cancelled one asked the service for nothing.
      assert.equal((await roads.secondLaunch(['vanto://open/inbox?after=cancel'])).status, 0);
      const next = await roads.pageLoaded((p) => p.path === '/inbox' && p.search === '?after=cancel', 'the next linked page');
      assert.equal(roads.pages[roads.pages.indexOf(next) - 1].id, page.id);
      assert.equal(served('/inbox/42'), before);
    });

    test('a page that answers too late is navigated all the same', async () => {
      const page = await roads.navigate('/app');
      roads.send({ op: 'cancel-open', key: 'late', busyMs: 3000 }, page);
      await roads.service.waitFor('cancelling:late');
      assert.equal((await roads.secondLaunch(['vanto://open/inbox?late=1'])).status, 0);
      await roads.pageLoaded((p) => p.path === '/inbox' && p.search === '?late=1', 'the page of the late answer');
    });

    test('links that would leave the service end on its /app', async () => {
      for (const link of ['vanto://open//evil.example/', 'vanto://open/%2F%2Fevil.example', 'vanto://open/..%5C..']) {
        const from = await roads.navigate('/inbox');
        const before = roads.service.state.requests.length;
        assert.equal((await roads.secondLaunch([link])).status, 0, link);
        const page = await roads.pageLoaded((p) => p.id !== from.id && p.path === '/app', `/app after ${link}`);
        assert.equal(page.search, '', link);
        assert.deepEqual(await opensOf(from, 1), [{ detail: { path: '/app', query: '', fragment: '' }, cancelled: false }], link);
        // The service was asked for its /app, and for nothing the link held.
        const asked = roads.service.state.requests.slice(before);
        assert.ok(asked.includes('GET /app'), link);
        assert.deepEqual(asked.filter((request) => /evil|%5C|\.\./i.test(request)), [], link);
      }
    });

    test('a first launch with an open link starts on its page', async () => {
      await roads.endInstance(shell);
      shell = await roads.launchInstance(EXECUTABLE, [openLink]);
      const first = roads.currentPage();
      assert.deepEqual([first.path, first.search], ['/inbox/42', '?tab=files']);
      // It was opened there, not asked: the page saw no event.
      roads.send({ op: 'ping', key: 'first-launch' }, first);
      await roads.service.waitFor('pong:first-launch');
      assert.equal(roads.service.results()[`opens:${first.id}`], undefined);
    });
  });

  describe('notifications', () => {
    test('an activation runs onclick then click listeners of that notification only', async () => {
      await roads.navigate('/app');
      const before = roads.notifications().length;
      for (const [index, key] of ['a', 'b', 'c'].entries()) {
        roads.send({ op: 'notify', key, title: `Title ${key}`, body: `Body ${key}` });
        await roads.service.waitFor(`shown:${key}`);
        // The page's calls are answered on a pool of threads: one at a time, so that their order is known.
        await until(`Notify call ${key}`, () => roads.notifications().length > before + index);
      }
      const shown = await until('three Notify calls', () => {
        const all = roads.notifications().slice(before);
        return all.length >= 3 ? all : null;
      });
      assert.deepEqual(shown.map((n) => [n.app_name, n.summary, n.body]),
        [['VANTO', 'Title a', 'Body a'], ['VANTO', 'Title b', 'Body b'], ['VANTO', 'Title c', 'Body c']]);

      await roads.control('Activate', `${shown[1].id}`, 'default');
      assert.deepEqual(await roads.service.waitFor('click:b'), ['onclick', 'click']);
      await roads.control('Activate', `${shown[2].id}`, 'default');
      assert.deepEqual(await roads.service.waitFor('click:c'), ['onclick', 'click']);
      assert.equal(roads.service.results()['click:a'], undefined);
    });

    test('a click on a notification brings the window forward, above a window that covered it', async () => {
      await roads.navigate('/app');
      const shellWindow = await until('the window titled VANTO', () => findWindow('VANTO'));
      // The X server's stacking order from the top down (as xwininfo lists it), with no window manager here.
      const stacking = async () => {
        const { stdout } = await run('xwininfo', ['-root', '-children']);
        return [...stdout.matchAll(/^\s+(0x[0-9a-f]+) /gm)].map(([, id]) => Number(id));
      };
      const above = async (upper, lower) => {
        const order = await stacking();
        const [high, low] = [order.indexOf(Number(upper)), order.indexOf(Number(lower))];
        return high >= 0 && low >= 0 && high < low;
      };
      const cover = spawn('xclock', ['-geometry', '1600x1000+0+0'], { stdio: 'ignore' });
      try {
        const coverWindow = await until('the covering window', async () => {
          const { stdout } = await run('xdotool', ['search', '--onlyvisible', '--class', 'xclock']).catch(() => ({ stdout: '' }));
          return stdout.split('\n').filter(Boolean)[0];
        });
        await until('the cover above the shell\'s window', () => above(coverWindow, shellWindow));
        const before = roads.notifications().length;
        roads.send({ op: 'notify', key: 'forward', title: 'Forward', body: 'Bring it forward' });
        const [shown] = await until('the Notify call', () => roads.notifications().slice(before).length && roads.notifications().slice(before));
        await roads.control('Activate', `${shown.id}`, 'default');
        assert.deepEqual(await roads.service.waitFor('click:forward'), ['onclick', 'click']);
        await until('the shell\'s window above the cover', () => above(shellWindow, coverWindow), 10000);
      } finally {
        cover.kill('SIGTERM');
        await once(cover, 'exit');
      }
    });

    test('an activation of a notification shown before a reload changes nothing', async () => {
      const before = roads.notifications().length;
      roads.send({ op: 'notify', key: 'old', title: 'Before the reload', body: '' });
      await roads.service.waitFor('shown:old');
      const old = await until('the Notify call', () => roads.notifications()[before]);
      const page = roads.currentPage();
      roads.send({ op: 'reload' }, page);
      const reloaded = await roads.pageLoaded((p) => p.id !== page.id, 'the reloaded page');

      await roads.control('Activate', `${old.id}`, 'default');
      roads.send({ op: 'notify', key: 'new', title: 'After the reload', body: '' });
      await roads.service.waitFor('shown:new');
      const fresh = await until('the second Notify call', () => roads.notifications()[before + 1]);
      await roads.control('Activate', `${fresh.id}`, 'default');
      assert.deepEqual(await roads.service.waitFor('click:new'), ['onclick', 'click']);
      assert.equal(roads.service.results()['click:old'], undefined);
      assert.equal(roads.currentPage().id, reloaded.id);
    });
  });

  describe('the bounds a page meets', () => {
    test('a click is routed for the last 200 notifications shown, not for the one before them', async () => {
      const page = await roads.navigate('/app');
      const before = roads.notifications().length;
      const ids = Array.from({ length: 201 }, (_, i) => 5000 + i);
      roads.send({ op: 'notify-ids', key: 'bound', ids });
      assert.equal(await roads.service.waitFor('notified:bound', 120000), 201);
      const shown = roads.notifications().slice(before);
      assert.deepEqual(shown.map((note) => note.summary), ids.map((id) => `n${id}`));
      // Clicks on the oldest and then on the next: both are handled in order, so the page's first report names
      // the oldest if its click was routed.
      await roads.control('Activate', `${shown[0].id}`, 'default');
      await roads.control('Activate', `${shown[1].id}`, 'default');
      const clicks = await until('the routed click', () => roads.service.results()[`note-clicks:${page.id}`]);
      assert.deepEqual(clicks, [5001]);
    });

    test('with 64 calls at work and 10,000 waiting, a further call is refused with the reason', async () => {
      const page = await roads.navigate('/app');
      // Every answer of the notification server is held past the 10 s the shell waits: the first 64 calls keep
      // their workers, the next 10,000 wait, and the rest are refused as they come.
      await roads.control('Delay', '12000');
      const TOO_MANY = 'too many calls to the shell at once';
      const TIMED_OUT = 'the notification server refused: Timeout was reached';
      const count = 12000;
      roads.send({ op: 'notify-flood', key: 'queue', count, firstId: 100000, refusal: TOO_MANY }, page);
      try {
        await roads.service.waitFor('first-refusal:queue', 120000);
      } finally {
        // The calls that waited need not wait for the held answers.
        await roads.control('Delay', '0');
      }
      const tally = await roads.service.waitFor('flooded:queue', 300000);
      console.log(`flood of ${count} notification calls: ${JSON.stringify(tally)}`);
      const { answered = 0, [TOO_MANY]: refused = 0, [TIMED_OUT]: timedOut = 0 } = tally;
      assert.equal(answered + refused + timedOut, count, `nothing but answers, time-outs and the refusal: ${JSON.stringify(tally)}`);
      // None is refused before 64 are at work and 10,000 wait; calls answered meanwhile only leave more room.
      assert.ok(refused >= 1 && refused <= count - 64 - 10000, JSON.stringify(tally));
      // The shell goes on answering.
      roads.send({ op: 'notify-ids', key: 'after-flood', ids: [6000] }, page);
      assert.equal(await roads.service.waitFor('notified:after-flood', 60000), 1);
    });
  });

  describe('downloads', () => {
    test('the service\'s own attachment lands in the downloads folder, and a notice says where', async () => {
      await roads.navigate('/app');
      const before = roads.notifications().length;
      roads.send({ op: 'navigate', url: '/__save?name=report.txt' });
      const notice = await until('the download notice',
        () => roads.notifications().slice(before).find((note) => note.summary === 'Download saved'));
      assert.equal(readFileSync(path.join(roads.downloads, 'report.txt'), 'utf8'), 'the report');
      assert.deepEqual([notice.app_name, notice.body], ['VANTO', `report.txt was saved in ${roads.downloads}`]);
    });
  });

  describe('download failures and a window closed during a download', () => {
    const noticeAfter = (before, summary) => until(`the notice ${summary}`,
      () => roads.notifications().slice(before).find((note) => note.summary === summary));

    test('a download that cannot be saved is announced as failed', async () => {
      const cases = [
        // A file where the downloads folder belongs: the folder cannot be made, nothing can be written.
        { name: 'blocked.txt', url: '/__save?name=blocked.txt', block: true },
        { name: 'cut.txt', url: '/__broken-save?name=cut.txt', block: false },
      ];
      for (const { name, url, block } of cases) {
        await roads.navigate('/app');
        rmSync(roads.downloads, { recursive: true, force: true });
        if (block) writeFileSync(roads.downloads, 'not a folder');
        try {
          const before = roads.notifications().length;
          roads.send({ op: 'navigate', url });
          const notice = await noticeAfter(before, 'Download failed');
          assert.deepEqual([notice.app_name, notice.body], ['VANTO', `${name} could not be saved in ${roads.downloads}`], name);
          assert.ok(!roads.notifications().slice(before).some((note) => note.summary === 'Download saved'), name);
        } finally {
          rmSync(roads.downloads, { recursive: true, force: true });
        }
      }
    });

    test('closing the window during a download: the download completes and is announced, a launch meanwhile opens a window', async () => {
      await roads.navigate('/app');
      const before = roads.notifications().length;
      const ending = shell;
      const ended = once(ending, 'exit');
      roads.send({ op: 'navigate', url: '/__slow-save?name=slow.txt' });
      await until('the download to begin', () => existsSync(roads.downloads)
        && readdirSync(roads.downloads).some((file) => file.startsWith('slow.txt')));
      roads.send({ op: 'close' });
      await until('the window to close', async () => (await findWindow('VANTO')) === null);
      // The first instance is ending (its download still runs): a launch now is a window of its own, not lost.
      assert.equal(ending.exitCode, null, 'the first instance still runs');
      shell = await roads.launchInstance();
      assert.equal(ending.exitCode, null, 'the first instance waits for its download');
      roads.finishSlowSave();
      const notice = await noticeAfter(before, 'Download saved');
      assert.equal(notice.body, `slow.txt was saved in ${roads.downloads}`);
      assert.equal(readFileSync(path.join(roads.downloads, 'slow.txt'), 'utf8'), `${SLOW_FIRST_PART}the end`);
      const [code, signal] = await Promise.race([ended, sleep(WAIT_MS).then(() => ['still running'])]);
      assert.deepEqual({ code, signal }, { code: 0, signal: null });
    });
  });

  describe('second launch', () => {
    test('without arguments, with two extra arguments, with a link of another host: exit 0, no second window', async () => {
      const pagesBefore = roads.pages.length;
      for (const args of [[], ['one', link('C'.repeat(24))], [link('D'.repeat(24), 'elsewhere')]]) {
        assert.equal((await roads.secondLaunch(args)).status, 0, JSON.stringify(args));
      }
      roads.send({ op: 'ping', key: 'after-second-launches' });
      await roads.service.waitFor('pong:after-second-launches');
      // A second window would have loaded the application page.
      assert.equal(roads.pages.length, pagesBefore);
    });
  });

  describe('many handovers', () => {
    test('200 second launches exit 0, each link is delivered once, and the window still answers', async () => {
      const times = [];
      let links = 0;
      for (let i = 0; i < 200; i += 1) {
        let args = i % 2 ? [] : ['extra', 'arguments'];
        let expectedNext = null;
        if (i % 20 === 0) {
          const { start } = await startSignIn(`/inbox?n=${i}`);
          args = [(await roads.playBrowser(start)).location];
          expectedNext = `?n=${i}`;
          links += 1;
        }
        const { status, ms } = await roads.secondLaunch(args);
        assert.equal(status, 0, `launch ${i}`);
        times.push(ms);
        if (expectedNext) await roads.pageLoaded((p) => p.path === '/inbox' && p.search === expectedNext, `inbox ${expectedNext}`);
      }
      const arrivals = roads.pages.filter((p) => p.path === '/inbox' && /^\?n=\d+$/.test(p.search));
      assert.equal(arrivals.length, links);
      assert.ok(arrivals.every((p) => p.signedIn));
      roads.send({ op: 'ping', key: 'after-200' });
      await roads.service.waitFor('pong:after-200');
      times.sort((a, b) => a - b);
      console.log(`second launch, exec to exit: median ${times[100].toFixed(1)} ms over 200 (min ${times[0].toFixed(1)}, max ${times[199].toFixed(1)})`);
    });
  });

  describe('registration', () => {
    function handler(dirs) {
      const entry = readFileSync(path.join(dirs.data, 'applications', DESKTOP_ENTRY), 'utf8');
      const defaults = readFileSync(path.join(dirs.config, 'mimeapps.list'), 'utf8');
      return { exec: /^Exec=(.*)$/m.exec(entry)?.[1], isDefault: defaults.includes(`x-scheme-handler/vanto=${DESKTOP_ENTRY}`) };
    }

    test('the desktop entry and the default handler point at the executable started last', async () => {
      assert.deepEqual(handler(roads.dirs), { exec: `${EXECUTABLE} %u`, isDefault: true });

      await roads.endInstance(shell);
      const folder = path.join(roads.dirs.home, 'another folder');
      mkdirSync(folder);
      const copy = path.join(folder, 'vanto');
      copyFileSync(EXECUTABLE, copy);
      chmodSync(copy, 0o755);
      // The window shell the executable loads moves with it.
      copyFileSync(path.join(path.dirname(EXECUTABLE), 'vanto-window.so'), path.join(folder, 'vanto-window.so'));
      shell = await roads.launchInstance(copy);
      assert.deepEqual(handler(roads.dirs), { exec: `"${copy}" %u`, isDefault: true });
    });
  });
  describe('the end of the process', () => {
    // Under a debugger in non-stop mode: only the worker that serves the page's call stops, with the window in hand,
    // while the window closes on the user-interface thread; then the worker lets go of the last reference.
    test('a page call that holds the window as it closes lets go of it without GTK or WebKit on its thread', async () => {
      const page = await roads.navigate('/app');
      const line = readFileSync(path.join(ROOT, 'src/shell/commands/commands.cpp'), 'utf8').split('\n')
        .findIndex((text) => text.includes('window->is_maximized()')) + 1;
      assert.ok(line > 0, 'the line where a page call holds the window');
      const gdb = spawn('gdb', ['-nx', '-q', '-iex', 'set non-stop on', '-iex', 'set pagination off', '-iex', 'set confirm off',
        '-p', String(shell.pid)], { stdio: ['pipe', 'pipe', 'pipe'] });
      let debug = '';
      for (const stream of [gdb.stdout, gdb.stderr]) stream.on('data', (chunk) => { debug += chunk; });
      const send = (command) => gdb.stdin.write(`${command}\n`);
      const exited = once(shell, 'exit');
      // Each answer of the debugger up to a mark of the test's: the answer to `command`.
      let marks = 0;
      const ask = async (command) => {
        const mark = `answered-${marks += 1}`;
        const from = debug.length;
        send(command);
        send(`echo ${mark}\\n`);
        await until(`the debugger's answer to ${command}`, () => debug.indexOf(mark, from) >= 0, 60000);
        return debug.slice(from, debug.indexOf(mark, from));
      };
      try {
        await ask(`break commands.cpp:${line}`);
        // Attached, each thread reports its stop in its own time; one still taken as running would stay stopped.
        await until('every thread of the shell to stop under the debugger',
          async () => !/\(running\)/.test(await ask('info threads')), 60000);
        await ask('continue -a &');
        roads.send({ op: 'fire', command: 'plugin:window|is_maximized' }, page);
        await until('the call to stop with the window in hand', () => /hit Breakpoint 1/.test(debug), 30000)
          .catch((error) => { throw new Error(`${error.message}\n${debug}`); });
        roads.send({ op: 'close' }, page);
        await until('the window to close', async () => (await findWindow('VANTO')) === null);
        send('continue -a &');
        send('detach');
        send('quit');
        await Promise.race([once(gdb, 'exit'), sleep(30000)]);
      } finally {
        gdb.kill('SIGKILL');
      }
      const [code, signal] = await exited;
      assert.deepEqual({ code, signal }, { code: 0, signal: null }, debug);
    });
  });
});
