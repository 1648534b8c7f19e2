// Second launches that hand a link over: starts the shell, then 200 times
// arms a sign-in in its page and launches `vanto vanto://auth?code=...`,
// measuring exec -> exit of that launch (a small C timer, so that this
// script's own process start stays out of it) and exec -> the moment the page
// in the running window acts on the link (its exchange request reaches the
// service). Also 20 launches without a link, and /bin/true between the
// launches as the floor of exec -> exit on this machine at that moment; and
// the engine's own floor for the last part of a delivery: the minimal WebKit
// program handed the same kind of fetch, from the handing to the request at
// the service.
//
//   node bench/handover.mjs [launches]      (see bench/run.sh)
import { execFile, spawn } from 'node:child_process';
import { promisify } from 'node:util';
import { CERT, ORIGIN, endTree, homeEnvironment, makeHome, median, nowMs, openedCount, processTree, sleep, spread, startService } from './common.mjs';

const SHELL = process.env.VANTO_BENCH_SHELL;
const TIMER = process.env.VANTO_BENCH_TIMER;
const DIRECT = process.env.VANTO_BENCH_DIRECT;
const MINIMAL = process.env.VANTO_BENCH_MINIMAL;
const LAUNCHES = Number(process.argv[2] ?? 200);
const WEBKIT = { WEBKIT_DISABLE_DMABUF_RENDERER: '1' };
const run = promisify(execFile);

const home = makeHome('handover');
const env = homeEnvironment(home, WEBKIT);

let onExchange = null;
let lastLoad = 0;
const server = await startService({
  loaded(report, arrived) { lastLoad = arrived; },
  // Every load of the page in the shell arms a sign-in at once: the shell
  // keeps the verifier and hands the browser's part to the recorder. In the
  // minimal program, which has no bridge, the page stays as it is.
  page: '<script>window.__bench = () => { if (window.__VANTO_DESKTOP__) location.assign("/auth/google/start?next=%2Fapp"); };</script>',
  exchange(body, arrived) { onExchange?.(body, arrived); },
});

async function until(what, check, ms = 30000) {
  const deadline = Date.now() + ms;
  while (!check()) {
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await sleep(1);
  }
}

async function timed(args, program = SHELL) {
  const { stdout } = await run(TIMER, [program, ...args], { env });
  const [startUs, elapsedUs, status] = stdout.trim().split(' ').map(Number);
  return { start: startUs / 1000, ms: elapsedUs / 1000, status };
}

const shell = spawn(SHELL, [], { env, stdio: ['ignore', 'ignore', 'inherit'] });
// The first sign-in is armed once the recorder has been handed the browser's part.
let armed = 0;
await until('the first armed sign-in', () => openedCount(home) > armed, 60000);
armed = openedCount(home);

const exits = [];
// The floor on this machine at the same moments: exec -> exit of /bin/true.
const floor = [];
const delivered = [];
let lost = 0;
for (let i = 0; i < LAUNCHES; i += 1) {
  const code = `bench${String(i).padStart(15, '0')}`;
  let arrived = null;
  onExchange = (body, at) => { if (body.includes(code)) arrived = at; };
  const launch = await timed([`vanto://auth?code=${code}`]);
  if (launch.status !== 0) throw new Error(`launch ${i} ended with status ${launch.status}`);
  exits.push(launch.ms);
  floor.push((await timed([], '/bin/true')).ms);
  try {
    await until(`the exchange of launch ${i}`, () => arrived !== null, 10000);
    delivered.push(arrived - launch.start);
  } catch {
    lost += 1;
  }
  // The page goes on to its next page, which arms the next sign-in.
  await until(`sign-in ${i + 2} armed`, () => openedCount(home) > armed, 30000);
  armed = openedCount(home);
}

// No arguments: `vanto`, and the shell as one executable (GTK and WebKit
// linked in, as before the launcher), in alternation.
const plain = [];
const oneExecutable = [];
for (let i = 0; i < 20; i += 1) {
  plain.push((await timed([])).ms);
  if (DIRECT) oneExecutable.push((await timed([], DIRECT)).ms);
}

await endTree(shell, processTree(shell.pid));

// The engine's floor: the minimal program, drawing as the shell does here
// (cairo on software GL), hands its page one fetch a line of input.
const engine = [];
if (MINIMAL) {
  const minimalHome = makeHome('handover-minimal');
  const spawned = nowMs();
  const minimal = spawn(MINIMAL, ['--fetch-per-line', `${ORIGIN}/app`, CERT, 'localhost'],
    { env: homeEnvironment(minimalHome, { ...WEBKIT, GSK_RENDERER: 'cairo' }), stdio: ['pipe', 'ignore', 'inherit'] });
  await until('the minimal program\'s page', () => lastLoad > spawned, 60000);
  await sleep(1000);
  for (let i = 0; i < LAUNCHES; i += 1) {
    const code = `floor${String(i).padStart(15, '0')}`;
    let arrived = null;
    onExchange = (body, at) => { if (body.includes(code)) arrived = at; };
    const handed = nowMs();
    minimal.stdin.write(`${code}\n`);
    await until(`fetch ${i} of the minimal program`, () => arrived !== null, 10000);
    engine.push(arrived - handed);
    await sleep(50);
  }
  await endTree(minimal, processTree(minimal.pid));
}
server.close();

const show = (label, values) => {
  const s = spread(values);
  console.log(`${label.padEnd(52)} median ${median(values).toFixed(1)} ms (min ${s.min.toFixed(1)}, p25 ${s.p25.toFixed(1)}, p75 ${s.p75.toFixed(1)}, max ${s.max.toFixed(1)}) over ${values.length}`);
};
console.log('\nhandover: second launches while the shell runs');
show('exec -> exit, with a link', exits);
show('exec -> the page acts on the link (exchange request)', delivered);
show('exec -> exit, no arguments', plain);
if (DIRECT) show('exec -> exit, no arguments, shell as one executable', oneExecutable);
show('exec -> exit of /bin/true, between the launches', floor);
if (engine.length) show('engine floor: a fetch handed to a page -> the request', engine);
if (lost) console.log(`links that never reached the page: ${lost}`);
