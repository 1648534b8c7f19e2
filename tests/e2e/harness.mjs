// What the Linux end-to-end tests share: a throw-away home whose default handler for web, mail and telephone
// links records what it is given, the shell's process, X11 helpers (xdotool, xwininfo, xprop, xwd) and screenshots.
import assert from 'node:assert/strict';
import { execFile, spawn } from 'node:child_process';
import { appendFileSync, chmodSync, existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { test } from 'node:test';
import { promisify } from 'node:util';
import { deflateSync } from 'node:zlib';

const run = promisify(execFile);

export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

export async function until(what, check, timeoutMs = 30000, everyMs = 100) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await sleep(everyMs);
  }
}

// What a suite needs from the machine, as { 'what is needed': present }. By hand, a suite whose needs are missing is
// skipped with the reason; from a test stage (VANTO_E2E_STAGE names it) the same gap is a failing case, since a
// stage that ran nothing must not pass. Answers the value for the suite's `skip` option.
export function skipUnlessProvided(needs) {
  const missing = Object.entries(needs).filter(([, present]) => !present).map(([what]) => what);
  if (missing.length === 0) return false;
  const reason = `needs ${missing.join(', ')}`;
  const stage = process.env.VANTO_E2E_STAGE;
  if (stage) test(`${stage}: the environment this suite needs`, () => assert.fail(`missing: ${missing.join(', ')}`));
  return reason;
}

// The folder for screenshots and other things a run leaves to look at: the stage's (VANTO_ARTIFACTS), or a fresh
// temporary one, never the checkout.
export function artifactsFolder() {
  const folder = process.env.VANTO_ARTIFACTS || mkdtempSync(path.join(tmpdir(), 'vanto-artifacts-'));
  mkdirSync(folder, { recursive: true });
  return folder;
}

export function makeRecordingHome(prefix = 'vanto-e2e-') {
  const home = mkdtempSync(path.join(tmpdir(), prefix));
  const dirs = {
    home,
    data: path.join(home, 'data'),
    config: path.join(home, 'config'),
    cache: path.join(home, 'cache'),
    runtime: path.join(home, 'runtime'),
    opened: path.join(home, 'opened.txt'),
  };
  for (const dir of [dirs.data, dirs.config, dirs.cache, dirs.runtime]) mkdirSync(dir, { recursive: true, mode: 0o700 });
  const recorder = path.join(home, 'record-opened');
  writeFileSync(recorder, `#!/bin/sh\nprintf '%s\\n' "$1" >> "${dirs.opened}"\n`);
  chmodSync(recorder, 0o755);
  const types = ['x-scheme-handler/http', 'x-scheme-handler/https', 'x-scheme-handler/mailto', 'x-scheme-handler/tel'];
  mkdirSync(path.join(dirs.data, 'applications'), { recursive: true });
  writeFileSync(path.join(dirs.data, 'applications', 'vanto-e2e-recorder.desktop'),
    `[Desktop Entry]\nType=Application\nName=Recorder\nExec=${recorder} %u\nNoDisplay=true\nMimeType=${types.join(';')};\n`);
  writeFileSync(path.join(dirs.config, 'mimeapps.list'),
    `[Default Applications]\n${types.map((type) => `${type}=vanto-e2e-recorder.desktop`).join('\n')}\n`);
  return dirs;
}

export function openedUrls(dirs) {
  return existsSync(dirs.opened) ? readFileSync(dirs.opened, 'utf8').split('\n').filter(Boolean) : [];
}

export function shellEnvironment(dirs, extra = {}) {
  // What decides how GTK draws comes from the test alone, never from the machine's environment.
  const { GSK_RENDERER, GDK_DEBUG, GDK_DISABLE, ...inherited } = process.env;
  return {
    ...inherited,
    HOME: dirs.home,
    XDG_DATA_HOME: dirs.data,
    XDG_CONFIG_HOME: dirs.config,
    XDG_CACHE_HOME: dirs.cache,
    XDG_RUNTIME_DIR: dirs.runtime,
    GDK_BACKEND: 'x11',
    LIBGL_ALWAYS_SOFTWARE: '1',
    // Xvfb has no GPU buffers to share; WebKit then paints in software.
    WEBKIT_DISABLE_DMABUF_RENDERER: '1',
    ...extra,
  };
}

// A copy of each shell's output, as it comes, in the stage's folder (VANTO_SHELL_OUTPUT): the stage reads them all
// once the suites have run, so that a GLib CRITICAL fails it whichever case's shell printed it.
export function keepShellOutput(child, chunk) {
  const folder = process.env.VANTO_SHELL_OUTPUT;
  if (!folder) return;
  appendFileSync(path.join(folder, `${path.basename(process.argv[1] ?? 'suite')}-${child.pid}.log`), chunk);
}

// The shell's process: its output is kept for the failure messages, its end is awaited.
export function startShell(executable, dirs, args = [], env = {}) {
  const child = spawn(executable, args, { env: shellEnvironment(dirs, env), stdio: ['ignore', 'pipe', 'pipe'] });
  const shell = { child, output: '', exit: null };
  for (const stream of [child.stdout, child.stderr]) {
    stream.on('data', (chunk) => {
      shell.output += chunk;
      keepShellOutput(child, chunk);
    });
  }
  shell.ended = new Promise((resolve) => {
    child.on('exit', (code, signal) => {
      shell.exit = { code, signal };
      resolve(shell.exit);
    });
  });
  return shell;
}

// Ends what a suite started: the shell if it still runs, the demo service, the throw-away home.
export async function endSuite({ shell, service, dirs }) {
  if (shell && shell.exit === null) {
    shell.child.kill('SIGKILL');
    await shell.ended;
  }
  await service?.close();
  if (dirs) rmSync(dirs.home, { recursive: true, force: true });
}

export async function x11(command, ...args) {
  const { stdout } = await run(command, args);
  return stdout;
}

// The visible top-level window titled exactly `title`, or null.
export async function findWindow(title) {
  try {
    const ids = (await x11('xdotool', 'search', '--onlyvisible', '--name', `^${title}$`)).split('\n').filter(Boolean);
    return ids.length ? ids[0] : null;
  } catch {
    return null;  // xdotool answers 1 when nothing matches
  }
}

export async function geometry(windowId) {
  const info = await x11('xwininfo', '-id', windowId);
  const number = (label) => Number(new RegExp(`${label}:\\s+(-?\\d+)`).exec(info)[1]);
  return { x: number('Absolute upper-left X'), y: number('Absolute upper-left Y'), width: number('Width'), height: number('Height') };
}

export async function property(windowId, name) {
  return (await x11('xprop', '-id', windowId, name)).trim();
}

const BUTTONS = { left: 1, middle: 2, right: 3 };

export async function click(x, y, button = 'left') {
  // The pointer comes from a pixel beside the target, as a hand's would: where it already rests, over a document
  // that has just replaced the one it clicked, the engine saw no motion and the click's release went missing.
  await x11('xdotool', 'mousemove', '--sync', String(Math.round(x) + 1), String(Math.round(y) + 1));
  await x11('xdotool', 'mousemove', '--sync', String(Math.round(x)), String(Math.round(y)));
  await x11('xdotool', 'click', String(BUTTONS[button] ?? 1));
}

// xdotool's key names for the keys the page cases press.
const KEYS = { Enter: 'Return', ' ': 'space', Space: 'space', Escape: 'Escape', Tab: 'Tab' };

export async function press(key, windowId) {
  if (windowId) {
    // Without a window manager nothing hands out the keyboard focus; GTK learns of it a moment later.
    await x11('xdotool', 'windowfocus', '--sync', windowId);
    await sleep(200);
  }
  await x11('xdotool', 'key', '--clearmodifiers', KEYS[key] ?? key);
}

// The shell's visible windows other than `windowId` (its menus and dialogs), each with its geometry.
export async function shellWindowsBesides(windowId) {
  const ids = await x11('xdotool', 'search', '--onlyvisible', '--class', '^vanto$').catch(() => '');
  const others = [];
  for (const id of ids.split('\n').filter(Boolean)) {
    if (Number(id) !== Number(windowId)) others.push({ id, ...(await geometry(id)) });
  }
  return others;
}

// A PNG of the screen's `area` (x, y, width, height), taken with xwd and encoded here.
export async function screenshot(file, area) {
  const { stdout } = await promisify(execFile)('xwd', ['-root', '-silent'], { encoding: 'buffer', maxBuffer: 64 << 20 });
  writeFileSync(file, xwdToPng(stdout, area));
}

// The colour of the screen's pixel at (x, y) as "#rrggbb".
export async function pixel(x, y) {
  const { stdout: xwd } = await promisify(execFile)('xwd', ['-root', '-silent'], { encoding: 'buffer', maxBuffer: 64 << 20 });
  const header = (offset) => xwd.readUInt32BE(offset);
  const [headerSize, bitsPerPixel, bytesPerLine, colours] = [header(0), header(44), header(48), header(76)];
  const at = headerSize + colours * 12 + Math.round(y) * bytesPerLine + Math.round(x) * (bitsPerPixel / 8);
  return `#${[xwd[at + 2], xwd[at + 1], xwd[at]].map((byte) => byte.toString(16).padStart(2, '0')).join('')}`;
}

// The colours of the screen's column x from y = top to bottom (exclusive), each as "#rrggbb".
export async function column(x, top, bottom) {
  const { stdout: xwd } = await promisify(execFile)('xwd', ['-root', '-silent'], { encoding: 'buffer', maxBuffer: 64 << 20 });
  const header = (offset) => xwd.readUInt32BE(offset);
  const [headerSize, bitsPerPixel, bytesPerLine, colours] = [header(0), header(44), header(48), header(76)];
  const colors = [];
  for (let y = Math.round(top); y < Math.round(bottom); y += 1) {
    const at = headerSize + colours * 12 + y * bytesPerLine + Math.round(x) * (bitsPerPixel / 8);
    colors.push(`#${[xwd[at + 2], xwd[at + 1], xwd[at]].map((byte) => byte.toString(16).padStart(2, '0')).join('')}`);
  }
  return colors;
}

// A PNG of `width` × `height` pixels of one colour [r, g, b]: a picture for a page to show.
export function solidPng(width, height, [r, g, b]) {
  const row = width * 3 + 1;
  const raw = Buffer.alloc(row * height);
  for (let line = 0; line < height; line += 1) {
    for (let column = 0; column < width; column += 1) raw.set([r, g, b], line * row + 1 + column * 3);
  }
  return encodePng(width, height, raw);
}

function xwdToPng(xwd, area) {
  const header = (offset) => xwd.readUInt32BE(offset);
  const [headerSize, screenWidth, screenHeight] = [header(0), header(16), header(20)];
  const [bitsPerPixel, bytesPerLine, colours] = [header(44), header(48), header(76)];
  const { x = 0, y = 0, width = screenWidth, height = screenHeight } = area ?? {};
  const start = headerSize + colours * 12;
  const row = width * 3 + 1;
  const raw = Buffer.alloc(row * height);
  for (let line = 0; line < height; line += 1) {
    for (let column = 0; column < width; column += 1) {
      const from = start + (y + line) * bytesPerLine + (x + column) * (bitsPerPixel / 8);
      const to = line * row + 1 + column * 3;
      raw[to] = xwd[from + 2];
      raw[to + 1] = xwd[from + 1];
      raw[to + 2] = xwd[from];
    }
  }
  return encodePng(width, height, raw);
}

// Rows of RGB pixels, each after its filter byte (0), as a PNG file.
function encodePng(width, height, raw) {
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(width, 0);
  ihdr.writeUInt32BE(height, 4);
  ihdr[8] = 8;  // bit depth
  ihdr[9] = 2;  // truecolour
  return Buffer.concat([Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]), pngChunk('IHDR', ihdr),
    pngChunk('IDAT', deflateSync(raw)), pngChunk('IEND', Buffer.alloc(0))]);
}

const CRC_TABLE = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k += 1) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});

function pngChunk(type, data) {
  const body = Buffer.concat([Buffer.from(type, 'ascii'), data]);
  let crc = 0xffffffff;
  for (const byte of body) crc = CRC_TABLE[(crc ^ byte) & 0xff] ^ (crc >>> 8);
  const length = Buffer.alloc(4);
  length.writeUInt32BE(data.length);
  const sum = Buffer.alloc(4);
  sum.writeUInt32BE((crc ^ 0xffffffff) >>> 0);
  return Buffer.concat([length, body, sum]);
}

// Starts the shell on `context.dirs` and waits for its first page and window: fills in context.shell,
// context.firstLoad, context.windowId and context.window.
export async function openShell(context, executable) {
  context.shell = startShell(executable, context.dirs);
  context.firstLoad = await context.service.waitFor('page:/app', 60000).catch((error) => {
    throw new Error(`${error.message}\n--- shell output ---\n${context.shell.output}`);
  });
  context.windowId = await until('the window titled VANTO', () => findWindow('VANTO'), 30000);
  context.window = await geometry(context.windowId);
}

// Ends what openShell and the suite started: the shell, the demo service, the recording home.
export async function closeShell(context) {
  if (context.shell && context.shell.exit === null) {
    context.shell.child.kill('SIGKILL');
    await context.shell.ended;
  }
  await context.service?.close();
  if (context.dirs) rmSync(context.dirs.home, { recursive: true, force: true });
}
