// The page-call burst: one shell, one page that starts `calls` calls to the
// shell in one loop (each with an argument of `bytes`), waits until every one
// is answered, then sits idle. The web content process's RSS and PSS (from
// /proc/<pid>/status and smaps_rollup) before the burst, once it is answered,
// and every two seconds after, for 20 s. Nothing here passes or fails on a figure.
//   node bench/burst.mjs [calls] [bytes]
import { spawn } from 'node:child_process';
import { readFileSync } from 'node:fs';

import { alive, endTree, homeEnvironment, makeHome, processTree, pssKiB, sleep, startService } from './common.mjs';

const CALLS = Number(process.argv[2] ?? 100000);
const BYTES = Number(process.argv[3] ?? 1024);
const IDLE_SAMPLES = 10;

const page = `<script>
addEventListener('load', async () => {
  // The page at rest first, so that the figure before the burst is the page's own.
  await new Promise((resolve) => setTimeout(resolve, 5000));
  await fetch('/__burst/before');
  const pad = 'x'.repeat(${BYTES});
  const calls = [];
  for (let i = 0; i < ${CALLS}; ++i) {
    calls.push(window.__VANTO_BRIDGE__.invoke('plugin:window|is_maximized', { pad, i }).then(() => 1, () => 0));
  }
  const answered = (await Promise.all(calls)).reduce((sum, ok) => sum + ok, 0);
  calls.length = 0;
  await fetch('/__burst/answered/' + answered);
  for (let i = 1; i <= ${IDLE_SAMPLES}; ++i) {
    await new Promise((resolve) => setTimeout(resolve, 2000));
    await fetch('/__burst/idle/' + i);
  }
});
</script>`;

const status = (pid, field) => Number(new RegExp(`${field}:\\s+(\\d+) kB`).exec(readFileSync(`/proc/${pid}/status`, 'utf8'))[1]);
let child = null;
const webProcesses = () => processTree(child.pid).filter((pid) => {
  try {
    return readFileSync(`/proc/${pid}/comm`, 'utf8').trim() === 'WebKitWebProces';
  } catch {
    return false;
  }
});
const mb = (kib) => (kib / 1024).toFixed(1);
const samples = [];
let finished = null;
const done = new Promise((resolve) => { finished = resolve; });
const started = Date.now();
const server = await startService({
  page,
  request(pathname) {
    const match = /^\/__burst\/(before|answered|idle)(?:\/(\d+))?$/.exec(pathname);
    if (!match || !child) return;
    const pids = webProcesses();
    const sample = { at: match[1], n: Number(match[2] ?? 0), rss: pids.reduce((sum, pid) => sum + status(pid, 'VmRSS'), 0),
      hwm: pids.reduce((sum, pid) => sum + status(pid, 'VmHWM'), 0), pss: pssKiB(pids), shell: status(child.pid, 'VmRSS') };
    samples.push(sample);
    const what = match[1] === 'answered' ? `answered (${sample.n} of ${CALLS} calls)` : match[1] === 'idle' ? `idle ${sample.n * 2} s` : 'before';
    console.log(`${what.padEnd(32)} web process RSS ${mb(sample.rss)} MB, PSS ${mb(sample.pss)} MB, peak RSS ${mb(sample.hwm)} MB; ` +
      `shell RSS ${mb(sample.shell)} MB  (${((Date.now() - started) / 1000).toFixed(0)} s)`);
    if (match[1] === 'idle' && sample.n >= IDLE_SAMPLES) finished();
  },
});

const home = makeHome('burst');
child = spawn(process.env.VANTO_BENCH_SHELL, [], { env: homeEnvironment(home), stdio: ['ignore', 'ignore', 'inherit'] });
await Promise.race([done, sleep(30 * 60 * 1000)]);
await endTree(child, processTree(child.pid).filter(alive));
server.close();

const before = samples.find((sample) => sample.at === 'before');
const last = samples.at(-1);
if (before && last && last !== before) {
  console.log(`page-call burst: ${CALLS} calls of ${BYTES} bytes; web process RSS ${mb(before.rss)} MB before, ` +
    `${mb(last.rss)} MB ${IDLE_SAMPLES * 2} s after the answers (${mb(last.rss - before.rss)} MB more; PSS ` +
    `${mb(last.pss - before.pss)} MB more), peak ${mb(last.hwm)} MB`);
}
