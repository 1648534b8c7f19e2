// The page-call soak: one shell, one page that calls the shell 100,000 times
// with a 20 KB argument each (four at a time), and the shell process's
// resident set size every 10,000 calls. Flat is the aim; nothing here passes
// or fails on a figure.
//   node bench/soak.mjs [calls]
import { spawn } from 'node:child_process';
import { readFileSync } from 'node:fs';

import { alive, endTree, homeEnvironment, makeHome, processTree, sleep, startService } from './common.mjs';

const CALLS = Number(process.argv[2] ?? 100000);
const EVERY = 10000;
const ARGUMENT_BYTES = 20 << 10;

const page = `<script>
window.__bench = async () => {
  const pad = 'x'.repeat(${ARGUMENT_BYTES});
  const call = () => window.__VANTO_BRIDGE__.invoke('plugin:window|is_maximized', { pad }).catch(() => {});
  for (let done = 0; done < ${CALLS};) {
    await Promise.all([call(), call(), call(), call()]);
    done += 4;
    if (done % ${EVERY} === 0) await fetch('/__soak/' + done).catch(() => {});
  }
};
</script>`;

const rssKiB = (pid) => Number(/VmRSS:\s+(\d+) kB/.exec(readFileSync(`/proc/${pid}/status`, 'utf8'))[1]);

const samples = [];
let child = null;
let finished = null;
const done = new Promise((resolve) => { finished = resolve; });
const server = await startService({
  page,
  request(pathname) {
    const match = /^\/__soak\/(\d+)$/.exec(pathname);
    if (!match || !child) return;
    samples.push({ calls: Number(match[1]), rss: rssKiB(child.pid) });
    console.log(`${match[1].padStart(7)} calls: shell RSS ${(samples.at(-1).rss / 1024).toFixed(1)} MB`);
    if (Number(match[1]) >= CALLS) finished();
  },
});

const home = makeHome('soak');
child = spawn(process.env.VANTO_BENCH_SHELL, [], { env: homeEnvironment(home), stdio: ['ignore', 'ignore', 'inherit'] });
const started = Date.now();
await Promise.race([done, sleep(60 * 60 * 1000)]);
await endTree(child, processTree(child.pid).filter(alive));
server.close();

if (samples.length >= 2) {
  const first = samples[0];
  const last = samples.at(-1);
  console.log(`page-call soak: ${last.calls} calls of ${ARGUMENT_BYTES >> 10} KB in ${((Date.now() - started) / 1000).toFixed(0)} s; ` +
    `shell RSS ${(first.rss / 1024).toFixed(1)} MB after ${first.calls}, ${(last.rss / 1024).toFixed(1)} MB after ${last.calls} ` +
    `(${((last.rss - first.rss) / 1024).toFixed(1)} MB over the last ${last.calls - first.calls} calls; ` +
    `the arguments of those calls were ${(((last.calls - first.calls) * ARGUMENT_BYTES) / 1048576).toFixed(0)} MB)`);
}
