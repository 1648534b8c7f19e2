// Start-up and memory, side by side: starts each contender in turn, round
// after round, and measures from exec to the page's load event (reported by a
// beacon) and the proportional set size of the contender's whole process tree
// one second after that load. Figures are ratios to the minimal WebKitGTK
// program with the same renderer settings, all from this one run.
//
//   node bench/startup.mjs [rounds]      (see bench/run.sh)
//
// Needs VANTO_BENCH_SHELL (the shell built for https://localhost:48450 and
// trusting tests/certs/localhost.pem) and VANTO_BENCH_MINIMAL (bench/minimal_webkit.c);
// chromium is the one from Debian's package. Run under Xvfb and a session bus.
import { spawn } from 'node:child_process';
import { existsSync } from 'node:fs';
import { CERT, ORIGIN, alive, endTree, homeEnvironment, makeHome, median, nowMs, processTree, pssKiB, pssKiBByName, sleep, spread, startService } from './common.mjs';

const SHELL = process.env.VANTO_BENCH_SHELL;
const MINIMAL = process.env.VANTO_BENCH_MINIMAL;
const DIRECT = process.env.VANTO_BENCH_DIRECT;
const CHROMIUM = process.env.VANTO_BENCH_CHROMIUM ?? '/usr/bin/chromium';
const ROUNDS = Number(process.argv[2] ?? 7);
const URL_APP = `${ORIGIN}/app`;
// Xvfb has no GPU buffers to share; WebKit paints in software then.
const WEBKIT = { WEBKIT_DISABLE_DMABUF_RENDERER: '1' };
// GDK without OpenGL, as the shell starts itself where GL runs in software (GTK 4.16 renamed the switch).
const GDK_NO_GL = { GDK_DEBUG: 'gl-disable', GDK_DISABLE: 'gl' };

// Each shell figure is a ratio to the minimal program with the same renderer.
// The shell's own choice on a machine without a GPU is the cairo renderer;
// "shell, one executable" is the shell as it was before the launcher (the
// window shell linked straight into the program that starts it).
const contenders = [
  { name: 'minimal', label: 'minimal program (GTK default: gl)', argv: [MINIMAL, URL_APP, CERT, 'localhost'], env: WEBKIT },
  { name: 'shell-gl', label: 'the shell, GSK_RENDERER=gl', argv: [SHELL], env: { ...WEBKIT, GSK_RENDERER: 'gl' }, baseline: 'minimal' },
  { name: 'minimal-cairo', label: 'minimal program, GSK_RENDERER=cairo', argv: [MINIMAL, URL_APP, CERT, 'localhost'], env: { ...WEBKIT, GSK_RENDERER: 'cairo' } },
  { name: 'shell', label: 'the shell (its own choice)', argv: [SHELL], env: WEBKIT, baseline: 'minimal-cairo' },
  // The engine's floor for that choice: the minimal program told the same (cairo, GDK without GL).
  { name: 'minimal-nogl', label: 'minimal program, cairo, GDK without GL', argv: [MINIMAL, URL_APP, CERT, 'localhost'], env: { ...WEBKIT, GSK_RENDERER: 'cairo', ...GDK_NO_GL }, baseline: 'minimal-cairo' },
  // Without the launcher nothing makes the renderer choice: the same one is given here.
  { name: 'shell-direct', label: 'the shell, one executable, same choice', argv: [DIRECT], env: { ...WEBKIT, GSK_RENDERER: 'cairo', ...GDK_NO_GL }, baseline: 'minimal-cairo' },
  // What a user would start (default flags), and the same without the GPU process beside it.
  { name: 'chromium', label: 'chromium --app', argv: null, env: {}, baseline: 'minimal' },
  { name: 'chromium-nogpu', label: 'chromium --app --disable-gpu', argv: null, env: {}, flags: ['--disable-gpu'], baseline: 'minimal' },
];
// VANTO_BENCH_ONLY=name,name runs a subset (to try the benchmark itself out).
const only = process.env.VANTO_BENCH_ONLY?.split(',');
if (only) contenders.splice(0, contenders.length, ...contenders.filter((c) => only.includes(c.name)));
for (const c of contenders) {
  c.home = makeHome(c.name);
  if (c.name.startsWith('chromium')) {
    c.argv = [CHROMIUM, `--app=${URL_APP}`, `--user-data-dir=${c.home.home}/chromium`, '--no-first-run',
      '--no-default-browser-check', '--ignore-certificate-errors', '--password-store=basic', ...(c.flags ?? []),
      // Running as root, Chromium refuses to start with its sandbox.
      ...(process.getuid() === 0 ? ['--no-sandbox'] : [])];
  }
  c.samples = [];
}

let waiting = null;
const server = await startService({
  loaded(report, arrived) { if (waiting) waiting({ report, arrived }); },
});

async function once(contender) {
  const loaded = new Promise((resolve) => { waiting = resolve; });
  const exec = nowMs();
  const child = spawn(contender.argv[0], contender.argv.slice(1), { env: homeEnvironment(contender.home, contender.env), stdio: ['ignore', 'ignore', 'pipe'] });
  let errors = '';
  child.stderr.on('data', (chunk) => { errors += chunk; });
  const timeout = sleep(60000).then(() => null);
  const got = await Promise.race([loaded, timeout]);
  waiting = null;
  if (!got) {
    await endTree(child, processTree(child.pid));
    throw new Error(`${contender.name} never reported its load event\n${errors.slice(-2000)}`);
  }
  await sleep(1000);
  const tree = processTree(child.pid).filter(alive);
  const pss = pssKiB(tree);
  const pssByName = pssKiBByName(tree);
  await endTree(child, tree);
  const r = got.report;
  return {
    // performance.timing is in milliseconds of the wall clock, as `exec` is.
    load: r.loadEvent - exec,
    beacon: got.arrived - exec,
    navigationStart: r.timeOrigin - exec,
    responseEnd: r.responseEnd - exec,
    domContentLoaded: r.domContentLoaded - exec,
    firstPaint: r.firstPaint !== undefined ? r.timeOrigin + r.firstPaint - exec : undefined,
    pss, pssByName, processes: tree.length, desktop: r.desktop,
  };
}

for (const c of contenders) {
  if (!existsSync(c.argv[0])) throw new Error(`${c.name}: ${c.argv[0]} is missing`);
}
// One start each that is not counted: the homes, caches and the system's page cache warm up.
for (const c of contenders) await once(c);
for (let round = 0; round < ROUNDS; round += 1) {
  for (const c of contenders) c.samples.push(await once(c));
  process.stderr.write(`round ${round + 1}/${ROUNDS}\n`);
}
server.close();

const byName = Object.fromEntries(contenders.map((c) => [c.name, c]));
const fmt = (v) => (v === undefined || Number.isNaN(v) ? '-' : v.toFixed(0));
console.log(`\nstart-up: ${ROUNDS} rounds, contenders in alternation, exec -> load event and PSS of the process tree 1 s after load`);
console.log('contender                               | load median ms (min p25-p75 max)   | x base | PSS median MiB (min-max) | x base | procs');
for (const c of contenders) {
  const load = c.samples.map((s) => s.load);
  const pss = c.samples.map((s) => s.pss / 1024);
  const base = byName[c.baseline] ?? c;
  const loadRatio = median(load) / median(base.samples.map((s) => s.load));
  const pssRatio = median(pss) / median(base.samples.map((s) => s.pss / 1024));
  const l = spread(load);
  const p = spread(pss);
  console.log(`${c.label.padEnd(39)} | ${fmt(median(load)).padStart(5)} (${fmt(l.min)} ${fmt(l.p25)}-${fmt(l.p75)} ${fmt(l.max)})`.padEnd(78) +
    ` | ${loadRatio.toFixed(2)} | ${median(pss).toFixed(0).padStart(5)} (${p.min.toFixed(0)}-${p.max.toFixed(0)})`.padEnd(37) +
    ` | ${pssRatio.toFixed(2)} | ${median(c.samples.map((s) => s.processes))}`);
}
const m = (c, key) => median(c.samples.map((s) => s[key]));
console.log('');
for (const browser of ['chromium', 'chromium-nogpu'].filter((name) => byName[name])) {
  for (const variant of ['shell', 'shell-gl', 'shell-direct'].filter((name) => byName[name])) {
    const a = byName[variant];
    const b = byName[browser];
    console.log(`${a.label} against ${b.label}: load ${(m(a, 'load') / m(b, 'load')).toFixed(2)}x, PSS ${(m(a, 'pss') / m(b, 'pss')).toFixed(2)}x`);
  }
}
const shell = byName.shell;
console.log('\nmilestones from exec, medians in ms (navigation start = the engine begins the page; first paint where the engine reports it):');
console.log('contender                               | navigation start | response end | DOMContentLoaded | first paint | load event');
for (const c of contenders) {
  const fp = c.samples.map((s) => s.firstPaint).filter((v) => v !== undefined);
  console.log(`${c.label.padEnd(39)} | ${fmt(m(c, 'navigationStart')).padStart(16)} | ${fmt(m(c, 'responseEnd')).padStart(12)} | ${fmt(m(c, 'domContentLoaded')).padStart(16)} | ${(fp.length ? fmt(median(fp)) : '-').padStart(11)} | ${fmt(m(c, 'load')).padStart(10)}`);
}
console.log('\nPSS by process, medians in MiB (a name that runs twice in a tree is summed):');
const names = [...new Set(contenders.flatMap((c) => c.samples.flatMap((s) => Object.keys(s.pssByName))))].sort();
console.log(`${'contender'.padEnd(39)} | ${names.map((n) => n.slice(0, 15).padStart(15)).join(' | ')}`);
for (const c of contenders) {
  const cells = names.map((n) => {
    const values = c.samples.map((s) => s.pssByName[n]).filter((v) => v !== undefined);
    return (values.length ? (median(values) / 1024).toFixed(1) : '-').padStart(15);
  });
  console.log(`${c.label.padEnd(39)} | ${cells.join(' | ')}`);
}
if (shell && !shell.samples.every((s) => s.desktop)) console.log('warning: a shell run did not show its desktop API marker');
