// What the start-up and handover benchmarks share: the https service they
// load, homes for the contenders, the process tree of a contender and its
// proportional set size, and the figures they print.
import { execFile } from 'node:child_process';
import { mkdirSync, mkdtempSync, readdirSync, readFileSync, writeFileSync, chmodSync, existsSync } from 'node:fs';
import https from 'node:https';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { promisify } from 'node:util';
import { fileURLToPath } from 'node:url';

export const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
export const PORT = 48450;
export const ORIGIN = `https://localhost:${PORT}`;
export const CERT = path.join(ROOT, 'tests/certs/localhost.pem');
const KEY = path.join(ROOT, 'tests/certs/localhost-key.pem');
export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
export const nowMs = () => performance.timeOrigin + performance.now();

// A page of a few kilobytes with a style sheet and a script of its own, so that
// the load event waits for subresources as a real application page does. On
// its load event it reports the engine's timings, in the page's clock, which
// is the same wall clock as ours.
function appPage() {
  const rows = Array.from({ length: 60 }, (_, i) => `<li class="row"><b>Item ${i}</b> <span>${'lorem ipsum '.repeat(6)}</span></li>`);
  return `<!doctype html><html lang="en"><head><meta charset="utf-8"><title>VANTO</title>
<link rel="stylesheet" href="/app.css"><script src="/app.js" defer></script></head>
<body><header><h1>Inbox</h1></header><ul>${rows.join('')}</ul></body></html>`;
}

const APP_CSS = `body{font:14px sans-serif;margin:0}header{background:#234;color:#fff;padding:12px}
.row{padding:6px 12px;border-bottom:1px solid #ddd}.row b{color:#123}`;

const APP_JS = `addEventListener('load', () => {
  setTimeout(() => {
    const t = performance.timing;
    const paint = performance.getEntriesByType ? performance.getEntriesByType('paint') : [];
    const report = {
      timeOrigin: performance.timeOrigin,
      fetchStart: t.fetchStart, requestStart: t.requestStart, responseEnd: t.responseEnd,
      domInteractive: t.domInteractive, domContentLoaded: t.domContentLoadedEventStart,
      loadEvent: t.loadEventStart,
      firstPaint: (paint.find((p) => p.name === 'first-paint') || {}).startTime,
      firstContentfulPaint: (paint.find((p) => p.name === 'first-contentful-paint') || {}).startTime,
      desktop: Boolean(window.__VANTO_DESKTOP__),
    };
    navigator.sendBeacon('/__loaded', JSON.stringify(report));
  }, 0);
});
window.__bench && window.__bench();
`;

// The service: /app and its two subresources, a beacon for the load event,
// and the sign-in exchange. `hooks.loaded(report, arrivedMs)` and
// `hooks.exchange(body, arrivedMs)` see each arrival, `hooks.request(path, arrivedMs)` every request; `hooks.page` may add a
// script to /app.
export async function startService(hooks) {
  const server = https.createServer({ key: readFileSync(KEY), cert: readFileSync(CERT), keepAlive: true }, (request, response) => {
    const arrived = nowMs();
    const url = new URL(request.url, ORIGIN);
    hooks.request?.(url.pathname, arrived);
    let body = '';
    request.on('data', (chunk) => { body += chunk; });
    request.on('end', () => {
      const send = (status, type, text) => {
        response.writeHead(status, { 'content-type': type, 'cache-control': 'no-store' });
        response.end(text);
      };
      if (url.pathname === '/app') return send(200, 'text/html; charset=utf-8', appPage().replace('</head>', `${hooks.page ?? ''}</head>`));
      if (url.pathname === '/app.css') return send(200, 'text/css', APP_CSS);
      if (url.pathname === '/app.js') return send(200, 'text/javascript', APP_JS);
      if (url.pathname === '/__loaded') {
        hooks.loaded?.(JSON.parse(body || '{}'), arrived);
        return send(204, 'text/plain', '');
      }
      if (url.pathname === '/auth/desktop/exchange') {
        hooks.exchange?.(body, arrived);
        return send(200, 'application/json', '{}');
      }
      if (url.pathname === '/favicon.ico') return send(404, 'text/plain', '');
      return send(404, 'text/plain', 'not here');
    });
  });
  await new Promise((resolve) => server.listen(PORT, resolve));
  return server;
}

// A home of its own per contender, kept across its runs (a user's second
// start, not a first one); web, mail and telephone links go to a recorder.
export function makeHome(name) {
  const home = mkdtempSync(path.join(tmpdir(), `vanto-bench-${name}-`));
  const dirs = { home, data: `${home}/data`, config: `${home}/config`, cache: `${home}/cache`, runtime: `${home}/runtime`, opened: `${home}/opened.txt` };
  for (const dir of [dirs.data, dirs.config, dirs.cache, dirs.runtime]) mkdirSync(dir, { recursive: true, mode: 0o700 });
  const recorder = `${home}/record-opened`;
  writeFileSync(recorder, `#!/bin/sh\nprintf '%s\\n' "$1" >> "${dirs.opened}"\n`);
  chmodSync(recorder, 0o755);
  const types = ['x-scheme-handler/http', 'x-scheme-handler/https', 'x-scheme-handler/mailto'];
  mkdirSync(`${dirs.data}/applications`, { recursive: true });
  writeFileSync(`${dirs.data}/applications/vanto-bench-recorder.desktop`,
    `[Desktop Entry]\nType=Application\nName=Recorder\nExec=${recorder} %u\nNoDisplay=true\nMimeType=${types.join(';')};\n`);
  writeFileSync(`${dirs.config}/mimeapps.list`, `[Default Applications]\n${types.map((t) => `${t}=vanto-bench-recorder.desktop`).join('\n')}\n`);
  return dirs;
}

export function openedCount(dirs) {
  return existsSync(dirs.opened) ? readFileSync(dirs.opened, 'utf8').split('\n').filter(Boolean).length : 0;
}

// A user's locale with an installed dictionary, so that start-up pays for spelling as a user's does.
export function homeEnvironment(dirs, extra = {}) {
  return { ...process.env, LANG: 'en_US.UTF-8', LANGUAGE: '', LC_ALL: '', HOME: dirs.home, XDG_DATA_HOME: dirs.data, XDG_CONFIG_HOME: dirs.config,
    XDG_CACHE_HOME: dirs.cache, XDG_RUNTIME_DIR: dirs.runtime, GDK_BACKEND: 'x11', ...extra };
}

// Every process below `root` (root included), from /proc.
export function processTree(root) {
  const children = new Map();
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      if (!children.has(ppid)) children.set(ppid, []);
      children.get(ppid).push(Number(entry));
    } catch { /* gone meanwhile */ }
  }
  const tree = [];
  const queue = [root];
  while (queue.length) {
    const pid = queue.shift();
    tree.push(pid);
    queue.push(...(children.get(pid) ?? []));
  }
  return tree;
}

// Proportional set size of the processes, in KiB: shared pages counted once in all.
export function pssKiB(pids) {
  let total = 0;
  for (const pid of pids) {
    try {
      const rollup = readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
      total += Number(/^Pss:\s+(\d+)/m.exec(rollup)?.[1] ?? 0);
    } catch { /* gone meanwhile */ }
  }
  return total;
}

// The same, by process name (/proc/PID/comm), so that two trees can be set
// side by side process by process.
export function pssKiBByName(pids) {
  const byName = {};
  for (const pid of pids) {
    try {
      const name = readFileSync(`/proc/${pid}/comm`, 'utf8').trim();
      byName[name] = (byName[name] ?? 0) + pssKiB([pid]);
    } catch { /* gone meanwhile */ }
  }
  return byName;
}

export function alive(pid) {
  try {
    process.kill(pid, 0);
    return !readFileSync(`/proc/${pid}/stat`, 'utf8').includes(') Z ');
  } catch {
    return false;
  }
}

// Ends a contender: SIGTERM to its first process, then whatever of its tree is left.
export async function endTree(child, pids) {
  try { child.kill('SIGTERM'); } catch { /* gone */ }
  for (let i = 0; i < 100 && pids.some(alive); i += 1) await sleep(50);
  for (const pid of pids.filter(alive)) { try { process.kill(pid, 'SIGKILL'); } catch { /* gone */ } }
  for (let i = 0; i < 100 && pids.some(alive); i += 1) await sleep(20);
}

export const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = sorted.length >> 1;
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
};

export function spread(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const at = (q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
  return { min: sorted[0], p25: at(0.25), p75: at(0.75), max: sorted[sorted.length - 1] };
}

export const run = promisify(execFile);
