// The Linux window as a desktop app: its context menu (in the page and in a frame of another origin, with the
// image's items), its keys (reload, zoom, find, print, close), spelling, no inspector in a release build, its size and
// zoom kept over a restart, and files dropped on it. Real input through xdotool under Xvfb; drops through a small XDND
// source (tests/e2e/tools/xdnd_drop.c).
//
// Run by tools/test.d/40-gtk-e2e.sh with VANTO_EXECUTABLE naming a shell built without the engine's inspector and
// VANTO_XDND_DROP naming the drop tool.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { existsSync, mkdirSync, readdirSync, readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { pathToFileURL } from 'node:url';
import { promisify } from 'node:util';

import { startDemoService } from '../../tools/demo-service/server.mjs';
import {
  click, endSuite, findWindow, geometry, makeRecordingHome, openedUrls, shellWindowsBesides, skipUnlessProvided, sleep,
  solidPng, startShell, until, x11,
} from './harness.mjs';

const EXECUTABLE = process.env.VANTO_EXECUTABLE;
// The user's language, for which the test machines have a dictionary (hunspell-en-us).
process.env.LANG = 'en_US.UTF-8';
const PORT = Number(process.env.VANTO_E2E_PORT ?? 48443);
const OTHER_ORIGIN = `https://localhost:${PORT + 1}`;
const DROP_TOOL = process.env.VANTO_XDND_DROP;
// Time for the engine to hand a key or click to the page and the page to report.
const SETTLE_MS = 800;
const PICTURE = solidPng(80, 60, [0, 128, 128]);

// What the desk page and its frame report: where each element is, and what was selected.
const REPORT_RECTS = `
  function rectsOf() {
    const rects = {};
    for (const element of document.querySelectorAll('[id]')) {
      const box = element.getBoundingClientRect();
      rects[element.id] = { x: box.left + box.width / 2, y: box.top + box.height / 2, left: box.left, top: box.top };
    }
    return rects;
  }`;

// A document of another origin in a frame, with the same kinds of things to right-click.
const FRAME_PAGE = `<!doctype html><html lang="en"><head><meta charset="utf-8"><title>Frame</title>
<style>body { margin: 0; font: 16px sans-serif; } p { margin: 8px; }</style></head><body>
<p><span id="text">Framed</span> words</p>
<p><a id="link" href="https://example.com/in-frame">A framed link</a></p>
<p><img id="image" alt="" src="/__desk/picture.png"></p>
<p><textarea id="field" rows="2" cols="20"></textarea></p>
<div id="empty" style="height:60px"></div>
<script>${REPORT_RECTS}
  const log = [];
  function send() {
    fetch('https://localhost:${PORT}/__report', { method: 'POST', mode: 'cors', body: JSON.stringify({ key: 'frame',
      value: { rects: rectsOf(), selection: String(getSelection()), log } }) });
  }
  document.addEventListener('contextmenu', (event) => {
    log.push('contextmenu ' + event.target.id);
    send();
  });
  addEventListener('keydown', (event) => {
    log.push((event.shiftKey ? 'shift+' : '') + event.key);
    send();
  });
  document.addEventListener('selectionchange', send);
  addEventListener('load', send);
</script></body></html>`;

// The page reports everything the cases look at under one key, after each change.
const DESK_PAGE = `<!doctype html><html lang="en"><head><meta charset="utf-8"><title>Desk</title>
<style>body { margin: 0; font: 16px sans-serif; } section { padding: 12px 24px; }
textarea, input { font: 16px monospace; }</style></head><body>
<section><p><span id="text">Plain</span> words to select and a needle to find.</p>
<p><a id="link" href="https://example.com/from-menu">A link</a></p>
<p><img id="image" alt="" src="/__desk/picture.png"></p>
<p><textarea id="field" spellcheck="true" rows="2" cols="30"></textarea></p>
<p><input id="keep" value="this field keeps Ctrl+R"></p>
<div id="own" style="width:300px;height:60px;background:#eee">a menu of the page's own</div>
<div id="dropzone" style="width:300px;height:60px;background:#cde">drop a file here</div></section>
<div id="empty" style="height:200px"></div>
<iframe id="frame" src="${OTHER_ORIGIN}/__desk-frame"
  style="position:absolute;top:12px;right:24px;width:400px;height:300px;border:0"></iframe>
<script>${REPORT_RECTS}
  const log = [];
  const drops = [];
  let sent = 0;
  function send() {
    const field = document.getElementById('field');
    const words = field.value;
    sent += 1;
    fetch('/__report', { method: 'POST', body: JSON.stringify({ key: 'desk', value: {
      loaded: performance.timeOrigin, inner: [innerWidth, innerHeight], log, field: words, rects: rectsOf(),
      selection: String(getSelection()), drops, sent } }) });
  }
  const zone = document.getElementById('dropzone');
  zone.addEventListener('dragover', (event) => event.preventDefault());
  zone.addEventListener('drop', (event) => {
    event.preventDefault();
    drops.push({ types: [...event.dataTransfer.types], files: [...event.dataTransfer.files].map((file) => file.name) });
    send();
  });
  addEventListener('keydown', (event) => {
    const keep = document.activeElement?.id === 'keep' && event.ctrlKey && event.key === 'r';
    if (keep) event.preventDefault();
    log.push((event.ctrlKey ? 'ctrl+' : '') + (event.shiftKey ? 'shift+' : '') + event.key + (keep ? ' kept' : ''));
    send();
  });
  document.getElementById('own').addEventListener('contextmenu', (event) => {
    event.preventDefault();
    log.push('own menu');
    send();
  });
  // Every right-click the page saw, before the window decides on a menu.
  document.addEventListener('contextmenu', (event) => {
    log.push('contextmenu ' + event.target.id);
    send();
  });
  document.getElementById('field').addEventListener('input', send);
  document.addEventListener('selectionchange', send);
  addEventListener('resize', send);
  addEventListener('load', send);
  // A zoom changes innerWidth without a resize event.
  setInterval(send, 200);
</script></body></html>`;

// A link of 2 MiB and a few hundred KB of text, more than the X server takes in one request: another program reads
// them from the clipboard in parts (the ICCCM's INCR transfer). The page reports each key it gets.
const BIG_LINK_BYTES = 2 * 1024 * 1024;
const BIG_TEXT_WORDS = 60000;
const BIG_PAGE = `<!doctype html><html lang="en"><head><meta charset="utf-8"><title>Big</title>
<style>body { margin: 0; font: 16px sans-serif; } #link { display: block; margin: 24px; }</style></head><body>
<a id="link" href="/">a long link</a><pre id="text"></pre>
<script>
  const link = document.getElementById('link');
  link.href = '/__big?q=' + 'a'.repeat(${BIG_LINK_BYTES} - '/__big?q='.length - location.origin.length);
  document.getElementById('text').textContent = 'word '.repeat(${BIG_TEXT_WORDS});
  const keys = [];
  const box = link.getBoundingClientRect();
  const report = () => fetch('/__report', { method: 'POST', body: JSON.stringify({ key: 'big', value: { keys,
    link: { x: box.left + 20, y: box.top + box.height / 2 }, href: link.href.length } }) });
  addEventListener('keydown', (event) => { keys.push(event.key); report(); });
  report();
</script></body></html>`;

const skip = skipUnlessProvided({
  'VANTO_EXECUTABLE naming the built shell': EXECUTABLE && existsSync(EXECUTABLE),
  'an X display': process.env.DISPLAY,
  'a session bus': process.env.DBUS_SESSION_BUS_ADDRESS,
  'VANTO_XDND_DROP naming the drop tool': DROP_TOOL && existsSync(DROP_TOOL),
});
const context = {};

const desk = () => context.service.state.results.get('desk');
const framed = () => context.service.state.results.get('frame');

// A command's output as bytes (pictures from the clipboard).
const x11Buffer = async (command, ...args) =>
  (await promisify(execFile)(command, args, { encoding: 'buffer', timeout: 5000 })).stdout;

async function load() {
  context.service.state.results.delete('desk');
  context.shell = startShell(EXECUTABLE, context.dirs);
  await context.service.waitFor('page:/app', 60000).catch((error) => {
    throw new Error(`${error.message}\n--- shell output ---\n${context.shell.output}`);
  });
  context.windowId = await until('the window titled VANTO', () => findWindow('VANTO'));
  context.window = await geometry(context.windowId);
  context.service.state.results.delete('page:/app');
  await context.service.ask({ do: 'go', path: '/__desk' });
  await until('the desk page', () => desk());
  await x11('xdotool', 'windowfocus', '--sync', context.windowId);
  await sleep(300);
}

async function quit() {
  await key('ctrl+q');
  const exit = await Promise.race([context.shell.ended, sleep(20000).then(() => null)]);
  assert.deepEqual(exit, { code: 0, signal: null }, context.shell.output);
}

async function key(...keys) {
  await x11('xdotool', 'key', '--clearmodifiers', ...keys);
  await sleep(SETTLE_MS);
}

function at(id) {
  const rect = desk().rects[id];
  assert.ok(rect, `the page has #${id}`);
  return [context.window.x + rect.x, context.window.y + rect.y];
}

const otherWindows = () => shellWindowsBesides(context.windowId);

// Right-clicks at (x, y) and answers the menu window that came up, or null. `reporter` is the document under the
// pointer (the desk page or its frame). No menu is known once that document has seen the right-click and then a
// Shift pressed after it: a menu, which the window opens before the next input, would have taken the key.
async function menuAt([x, y], reporter = desk) {
  const seen = reporter().log.length;
  await click(x, y, 'right');
  let shiftPressed = false;
  const menus = await until('a menu, or the page taking the next key', async () => {
    const windows = await otherWindows();
    if (windows.length > 0) return windows;
    const log = reporter().log.slice(seen);
    if (!shiftPressed && log.some((entry) => entry.startsWith('contextmenu'))) {
      shiftPressed = true;
      await x11('xdotool', 'key', 'shift');
    }
    // The engine may or may not count Shift's own press as shifted.
    return shiftPressed && log.some((entry) => entry.endsWith('Shift')) && [];
  }, 10000).catch((error) => {
    throw new Error(`${error.message}; the document logged ${JSON.stringify(reporter().log.slice(seen))}`);
  });
  assert.ok(menus.length <= 1, 'at most one menu');
  return menus[0] ?? null;
}

async function closeMenu() {
  await key('Escape');
  await until('the menu to close', async () => (await otherWindows()).length === 0, 5000);
}

const requestsFor = (line) => context.service.state.requests.filter((request) => request === line).length;

describe('the Linux window as a desktop app', { skip }, () => {
  before(async () => {
    context.dirs = makeRecordingHome('vanto-desk-');
    context.service = await startDemoService({ control: true, port: PORT, otherPort: PORT + 1 });
    context.service.route('/__desk', (request, response) => {
      response.writeHead(200, { 'content-type': 'text/html; charset=utf-8', 'cache-control': 'no-store' });
      response.end(DESK_PAGE);
    });
    context.service.route('/__desk-frame', (request, response) => {
      response.writeHead(200, { 'content-type': 'text/html; charset=utf-8', 'cache-control': 'no-store' });
      response.end(FRAME_PAGE);
    });
    context.service.route('/__desk/picture.png', (request, response) => {
      response.writeHead(200, { 'content-type': 'image/png' });
      response.end(PICTURE);
    });
    context.service.route('/__big', (request, response) => {
      response.writeHead(200, { 'content-type': 'text/html; charset=utf-8', 'cache-control': 'no-store' });
      response.end(BIG_PAGE);
    });
    context.downloads = path.join(context.dirs.home, 'Downloads');
    writeFileSync(path.join(context.dirs.config, 'user-dirs.dirs'), 'XDG_DOWNLOAD_DIR="$HOME/Downloads"\n');
    await load();
  });

  after(() => endSuite(context));

  test('the context menu offers what is under the pointer; none on the background or over the page\'s own', async () => {
    assert.equal(await menuAt(at('empty')), null, 'the page background');
    assert.equal(await menuAt(at('own')), null, 'an element with a menu of its own');
    assert.ok(desk().log.includes('own menu'), 'the page had its contextmenu event');

    const link = await menuAt(at('link'));
    assert.ok(link, 'a menu on a link');
    // Its first item hands the link to the default browser.
    const before = openedUrls(context.dirs).length;
    await click(link.x + link.width / 2, link.y + 18);
    await until('the link in the default browser', () => openedUrls(context.dirs).length > before, 10000);
    assert.deepEqual(openedUrls(context.dirs).slice(before), ['https://example.com/from-menu']);
    assert.equal((await otherWindows()).length, 0);

    const image = await menuAt(at('image'));
    assert.ok(image, 'a menu on an image');
    await closeMenu();

    const [x, y] = at('text');
    await x11('xdotool', 'mousemove', '--sync', String(x), String(y), 'click', '--repeat', '2', '1');
    await until('a selected word', () => desk().selection.trim().length > 0, 5000);
    const selection = await menuAt([x, y]);
    assert.ok(selection, 'a menu on selected text');
    await closeMenu();

    const field = await menuAt(at('field'));
    assert.ok(field, 'a menu in a text field');
    await closeMenu();
    // Copy alone; a link's two items; a field's six editing items.
    assert.ok(selection.height < link.height, `selection ${selection.height} < link ${link.height}`);
    assert.ok(link.height < field.height, `link ${link.height} < field ${field.height}`);
    assert.equal(image.height, link.height, 'an image has two items');
    context.menus = { link: link.height, image: image.height, selection: selection.height, field: field.height };
  });

  test('inside a frame of another origin the menu offers the same items for what was clicked', async () => {
    await until('the frame\'s report', () => framed(), 10000);
    const inFrame = (id) => {
      const frame = desk().rects.frame;
      const rect = framed().rects[id];
      assert.ok(rect, `the frame has #${id}`);
      return [context.window.x + frame.left + rect.x, context.window.y + frame.top + rect.y];
    };
    assert.equal(await menuAt(inFrame('empty'), framed), null, 'the frame\'s background');
    const heights = {};
    for (const id of ['link', 'image', 'field']) {
      const menu = await menuAt(inFrame(id), framed);
      assert.ok(menu, `a menu on the frame's #${id}`);
      heights[id] = menu.height;
      await closeMenu();
    }
    const [x, y] = inFrame('text');
    await x11('xdotool', 'mousemove', '--sync', String(x), String(y), 'click', '--repeat', '2', '1');
    await until('a selected word in the frame', () => framed().selection.trim().length > 0, 5000);
    const selection = await menuAt([x, y], framed);
    assert.ok(selection, 'a menu on selected text in the frame');
    heights.selection = selection.height;
    await closeMenu();
    assert.deepEqual(heights, context.menus);

    // The frame's link goes to the default browser as the page's does.
    const link = await menuAt(inFrame('link'), framed);
    const before = openedUrls(context.dirs).length;
    await click(link.x + link.width / 2, link.y + 18);
    await until('the framed link in the default browser', () => openedUrls(context.dirs).length > before, 10000);
    assert.deepEqual(openedUrls(context.dirs).slice(before), ['https://example.com/in-frame']);
  });

  test('"Copy image" puts the picture on the clipboard; "Save image as…" saves it in Downloads, never over a file',
    async () => {
      // Two items: "Copy image" in the upper half of the menu, "Save image as…" in the lower.
      const choose = async (upper) => {
        const menu = await menuAt(at('image'));
        assert.ok(menu, 'a menu on the image');
        await click(menu.x + menu.width / 2, menu.y + (upper ? menu.height / 4 : (3 * menu.height) / 4));
        await until('the menu to close', async () => (await otherWindows()).length === 0, 5000);
      };
      await choose(true);
      const clipboard = (type) => x11Buffer('xclip', '-selection', 'clipboard', '-t', type, '-o');
      const targets = await until('the clipboard to hold an image', async () => {
        const offered = (await clipboard('TARGETS').catch(() => Buffer.alloc(0))).toString().split('\n');
        return offered.includes('image/png') && offered;
      }, 5000);
      const png = await clipboard('image/png');
      // The picture itself, as PNG: its header names its size.
      assert.equal(png.subarray(1, 4).toString(), 'PNG', `the clipboard offers ${targets}`);
      assert.deepEqual([png.readUInt32BE(16), png.readUInt32BE(20)], [80, 60]);

      const saved = (name) => path.join(context.downloads, name);
      mkdirSync(context.downloads, { recursive: true });
      await choose(false);
      await until('picture.png in Downloads', () => existsSync(saved('picture.png')) &&
        readFileSync(saved('picture.png')).equals(PICTURE), 10000);
      await choose(false);
      await until('picture (1).png beside it', () => existsSync(saved('picture (1).png')) &&
        readFileSync(saved('picture (1).png')).equals(PICTURE), 10000);
      assert.ok(readFileSync(saved('picture.png')).equals(PICTURE), 'the first one untouched');
      assert.deepEqual(readdirSync(context.downloads).sort(), ['picture (1).png', 'picture.png']);
    });

  test('a misspelled word in a field is offered the dictionary\'s suggestions', async () => {
    await click(...at('field'));
    await x11('xdotool', 'type', '--delay', '50', 'wrold ');
    await until('the typed word', () => desk().field === 'wrold ', 5000);
    const { left, top } = desk().rects.field;
    const menu = await menuAt([context.window.x + left + 20, context.window.y + top + 12]);
    assert.ok(menu, 'a menu on the word');
    // The first item is the best suggestion.
    await click(menu.x + menu.width / 2, menu.y + 18);
    await until('the word corrected', () => desk().field.startsWith('world'), 5000);
  });

  test('keys zoom, reload, find and print; the page keeps the keys it takes', async () => {
    await click(...at('empty'));
    const width = () => desk().inner[0];
    assert.equal(width(), 1280);
    for (const [keys, expected] of [
      [['ctrl+plus'], Math.round(1280 / 1.1)],
      [['ctrl+equal'], Math.round(1280 / 1.25)],
      [['ctrl+0'], 1280],
      [['ctrl+minus'], Math.round(1280 / 0.9)],
      [['KP_Add'], Math.round(1280 / 0.9)],
      [['ctrl+KP_Add'], 1280],
    ]) {
      await key(...keys);
      await until(`${keys} to zoom to ${expected}`, () => Math.abs(width() - expected) <= 1, 5000);
    }
    // Ctrl and the mouse wheel, away from the user.
    await x11('xdotool', 'keydown', 'ctrl', 'click', '4', 'keyup', 'ctrl');
    await until('Ctrl+wheel to zoom in', () => Math.abs(width() - Math.round(1280 / 1.1)) <= 1, 5000);
    await key('ctrl+0');

    const line = 'GET /__desk';
    for (const keys of ['ctrl+r', 'F5', 'ctrl+shift+r', 'shift+F5']) {
      const loads = requestsFor(line);
      const loaded = desk().loaded;
      await key(keys);
      await until(`${keys} to reload`, () => requestsFor(line) === loads + 1 && desk()?.loaded !== loaded, 10000);
    }
    await click(...at('keep'));
    const loads = requestsFor(line);
    const kept = desk().loaded;
    await x11('xdotool', 'key', '--clearmodifiers', 'ctrl+r');
    await until('the page to keep Ctrl+R', () => desk().log.includes('ctrl+r kept'), 5000);
    // A reload the window started for the key would be under way before it hands the page the next one.
    await x11('xdotool', 'key', 'shift');
    await until('the page to take the next key', () => desk().loaded === kept && desk().log.at(-1).endsWith('Shift'),
      5000);
    assert.equal(requestsFor(line), loads, 'and kept it');

    const height = desk().inner[1];
    await click(...at('empty'));
    await key('ctrl+f');
    await until('the find bar to take room below the page', () => desk().inner[1] < height, 5000);
    await x11('xdotool', 'type', 'needle');
    await key('Return');
    await until('the match selected', () => desk().selection === 'needle', 5000);
    await key('Escape');
    await until('Escape to close the bar', () => desk().inner[1] === height, 5000);

    await key('ctrl+p');
    const print = await until('the print dialog', () => findWindow('Print'), 15000);
    await x11('xdotool', 'windowfocus', '--sync', print);
    await key('Escape');
    await until('the print dialog to close', async () => (await findWindow('Print')) === null, 10000);
  });

  // WebKitGTK's inspector opens attached inside the window, taking room from the page, or in a window of its own.
  // The stage also runs this case on a build with developer tools, where it must fail on the first key.
  test('no inspector opens from its keys in this build, though the keys reach the window', async () => {
    await click(...at('empty'));
    const inner = desk().inner;
    for (const [keys, logged] of [['ctrl+shift+i', 'ctrl+shift+I'], ['ctrl+shift+d', 'ctrl+shift+D'], ['F12', 'F12']]) {
      const seen = desk().log.length;
      const { sent } = desk();
      await x11('xdotool', 'key', '--clearmodifiers', keys);
      // The page's next twenty reports (at least four seconds of them), or fewer if its size changes first.
      await until(`the page's reports after ${keys}`,
        () => desk().inner.join() !== inner.join() || desk().sent >= sent + 20, 15000);
      assert.deepEqual(desk().inner, inner, `${keys}: the page's inner size changed: an inspector opened`);
      assert.deepEqual(await otherWindows(), [], `${keys} opened a window`);
      assert.ok(desk().log.slice(seen).includes(logged), `${keys} reached the page`);
    }
  });

  test('a dropped file goes to a page that takes it; elsewhere nothing happens', async () => {
    assert.ok(DROP_TOOL, 'VANTO_XDND_DROP names the drop tool that tools/test.d/40-gtk-e2e.sh builds');
    const file = path.join(context.dirs.home, 'note.txt');
    writeFileSync(file, 'dropped here');
    const drop = async (id) => {
      const [x, y] = at(id).map(Math.round);
      return (await x11(DROP_TOOL, context.windowId, String(x), String(y), pathToFileURL(file).href)).trim();
    };
    assert.equal(await drop('dropzone'), 'accepted\nfinished');
    await until('the page to have the drop', () => desk().drops.length > 0, 5000);
    // The engine hands the page the drop and its types; the files themselves it keeps from every page (WebKitGTK
    // 2.50 leaves dataTransfer.files empty on any drop), which no shell can change.
    assert.equal(desk().drops.length, 1);
    assert.ok(desk().drops[0].types.includes('text/uri-list'), JSON.stringify(desk().drops));

    const { loaded } = desk();
    const opened = openedUrls(context.dirs).length;
    const answer = await drop('empty');
    // The window deals with drops one after the other: once a later one on the zone has reached the same
    // document, the one on the background has had its answer.
    assert.equal(await drop('dropzone'), 'accepted\nfinished');
    await until('the later drop on the zone', () => desk().drops.length === 2, 5000);
    assert.equal(desk().loaded, loaded, `the page stayed (the window answered "${answer}")`);
    assert.deepEqual(openedUrls(context.dirs).slice(opened), [], 'nothing opened elsewhere');
    assert.deepEqual(await otherWindows(), []);
  });

  test('a large text copied ("Copy link", Ctrl+C) is read whole by another program, and the window keeps answering',
    async () => {
      await quit();
      context.shell = startShell(EXECUTABLE, context.dirs);
      await context.service.waitFor('page:/app', 60000);
      const results = context.service.state.results;
      results.delete('big');
      await context.service.ask({ do: 'go', path: '/__big' });
      const big = () => results.get('big');
      await until('the big page', () => big(), 30000);
      assert.equal(big().href, BIG_LINK_BYTES);
      context.window = await geometry(context.windowId);
      await x11('xdotool', 'windowfocus', '--sync', context.windowId);
      // Room for the whole text, and time for its parts, without waiting on a window that has stopped.
      const readClipboard = async () => (await promisify(execFile)('xclip', ['-selection', 'clipboard', '-o'],
        { encoding: 'buffer', timeout: 10000, maxBuffer: 4 * BIG_LINK_BYTES })).stdout.toString();
      // The window answers: a key reaches the page, and a second launch is handed over to it and ends.
      const answers = async (what) => {
        const before = big().keys.length;
        await x11('xdotool', 'key', '--clearmodifiers', 'x');
        await until(`a key after ${what}`, () => big().keys.length > before, 10000);
        const second = startShell(EXECUTABLE, context.dirs);
        const exit = await Promise.race([second.ended, sleep(15000).then(() => null)]);
        if (exit === null) second.child.kill('SIGKILL');
        assert.deepEqual(exit, { code: 0, signal: null }, `a second launch after ${what}\n${second.output}`);
      };

      const menu = await menuAt([context.window.x + big().link.x, context.window.y + big().link.y]);
      assert.ok(menu, 'a menu on the link');
      await click(menu.x + menu.width / 2, menu.y + (3 * menu.height) / 4);
      await until('the menu to close', async () => (await otherWindows()).length === 0, 5000);
      const link = await readClipboard();
      assert.equal(link.length, BIG_LINK_BYTES);
      assert.match(link, /^https:\/\/localhost:\d+\/__big\?q=a+$/);
      await answers('"Copy link"');

      await click(context.window.x + 200, context.window.y + 200);
      await key('ctrl+a', 'ctrl+c');
      const text = await readClipboard();
      assert.ok(text.includes('word '.repeat(BIG_TEXT_WORDS).trim()), `the page's text, ${text.length} characters read`);
      await answers('Ctrl+C');
      await quit();
      await load();
    });

  test('size and zoom are kept over a restart; a damaged file gives the defaults', async () => {
    await click(...at('empty'));
    await key('ctrl+0', 'ctrl+plus', 'ctrl+plus');
    await x11('xdotool', 'windowsize', '--sync', context.windowId, '1000', '700');
    await sleep(SETTLE_MS);
    await quit();
    await load();
    assert.equal(context.window.width, 1000);
    assert.equal(context.window.height, 700);
    assert.equal(desk().inner[0], Math.round(1000 / 1.25), 'the zoom came back');
    await quit();

    const folder = readdirSync(context.dirs.data).map((name) => path.join(context.dirs.data, name, 'state'))
      .find((file) => existsSync(file));
    assert.ok(folder, 'the state file in the data folder');
    writeFileSync(folder, 'vanto-state 1\nwindow.width=1000\nwindow.hei');
    await load();
    assert.equal(context.window.width, 1280);
    assert.equal(context.window.height, 820);
    assert.equal(desk().inner[0], 1280);
    await quit();
  });
});
