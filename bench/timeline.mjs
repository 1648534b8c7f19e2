// A timeline of one start of the shell: the system calls that mark its own
// milestones and the engine's (libraries loaded, D-Bus, the engine's processes,
// files written), traced with strace (--seccomp-bpf, so untraced calls run at
// full speed), and the page's own timings, all in ms from exec.
//
//   node bench/timeline.mjs [shell|minimal]      (see bench/run.sh)
// The minimal WebKitGTK program draws with cairo, as the shell chooses on a
// machine without a GPU, so that the two timelines line up.
import { spawn } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { CERT, ORIGIN, endTree, homeEnvironment, makeHome, nowMs, processTree, sleep, startService } from './common.mjs';

const who = process.argv[2] ?? 'shell';
const command = who === 'minimal'
  ? { argv: [process.env.VANTO_BENCH_MINIMAL, `${ORIGIN}/app`, CERT, 'localhost'], env: { GSK_RENDERER: 'cairo' } }
  : { argv: [process.env.VANTO_BENCH_SHELL], env: {} };
const home = makeHome('timeline');
const trace = `${home.home}/strace.txt`;
const requests = [];
let loaded = null;
const server = await startService({
  loaded(report, arrived) { loaded = { report, arrived }; },
  request(path, arrived) { requests.push({ path, arrived }); },
});

async function startOnce() {
  loaded = null;
  requests.length = 0;
  const exec = nowMs();
  const child = spawn('strace', ['-f', '--seccomp-bpf', '-ttt', '-qq', '-e', 'trace=execve,openat,connect,rename,renameat2,mkdir,unlinkat,clone3,clone',
    '-e', 'signal=none', '-o', trace, ...command.argv],
    { env: homeEnvironment(home, { WEBKIT_DISABLE_DMABUF_RENDERER: '1', ...command.env }), stdio: 'ignore' });
  const deadline = Date.now() + 120000;
  while (!loaded && Date.now() < deadline) await sleep(20);
  await sleep(300);
  await endTree(child, processTree(child.pid));
  return exec;
}

await startOnce();  // the home's first start: caches, the desktop entry, compiled rules
const exec = await startOnce();
server.close();

const events = [];
const first = new Map();
const mark = (key, at, what) => { if (!first.has(key)) { first.set(key, true); events.push({ at, what }); } };
for (const line of readFileSync(trace, 'utf8').split('\n')) {
  const m = /^(\d+)\s+(\d+\.\d+) (.*)$/.exec(line);
  if (!m) continue;
  const [pid, at, call] = [m[1], Number(m[2]) * 1000 - exec, m[3]];
  if (call.startsWith('execve(')) mark(`exec ${call.slice(8, 80)}`, at, `exec ${/execve\("([^"]+)"/.exec(call)?.[1]} (pid ${pid})`);
  const opened = /^openat\([^,]+, "([^"]+)"/.exec(call);
  if (opened && !call.includes('ENOENT')) {
    const file = opened[1];
    for (const [pattern, what] of [[/vanto-window\.so$/, 'window shell module opened'], [/libgtk-4/, 'libgtk-4 opened'],
      [/libwebkitgtk-6/, 'libwebkitgtk-6.0 opened'], [/libEGL|libGL/, 'GL library opened'], [/dri\/.*\.so|swrast|llvmpipe|libgallium/, 'Mesa driver opened'],
      [/\.ttf$|\.otf$|\.pcf/, 'first font file opened'], [/content-rules/, 'content rule store touched'], [/hunspell\/.*\.dic$/, 'spelling dictionary opened'],
      [/mimeapps\.list/, 'mimeapps.list opened'], [/applications\/.*\.desktop/, 'desktop entry opened'],
      [/icons\/hicolor/, 'icon theme touched'], [/WebKitCache|CacheStorage|\/cache\//, 'web cache touched'],
      [/localstorage|cookies/i, 'cookie or storage file opened']]) {
      if (pattern.test(file)) mark(what, at, `${what}: ${file} (pid ${pid})`);
    }
  }
  if (/^connect\(.*bus/.test(call)) mark(`bus ${pid}`, at, `connects to D-Bus (pid ${pid})`);
  if (/^(rename|renameat2)\(/.test(call)) mark(`rename ${call.slice(0, 60)}`, at, `file written: ${call.slice(0, 140)} (pid ${pid})`);
}
for (const r of requests) events.push({ at: r.arrived - exec, what: `service receives ${r.path}` });
if (loaded) {
  const t = loaded.report;
  events.push({ at: t.fetchStart - exec, what: 'page: fetch start' });
  events.push({ at: t.responseEnd - exec, what: 'page: response end' });
  events.push({ at: t.domContentLoaded - exec, what: 'page: DOMContentLoaded' });
  events.push({ at: t.loadEvent - exec, what: 'page: load event' });
}
events.sort((a, b) => a.at - b.at);
console.log(`\nstart-up timeline of the ${who === 'minimal' ? 'minimal program' : 'shell'} (second start of its home, under strace --seccomp-bpf), ms from exec:`);
for (const e of events) console.log(`${e.at.toFixed(1).padStart(9)}  ${e.what}`);
