// Runs the desktop API cases in Debian's headless Chromium, driven over its DevTools protocol.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { readFileSync } from 'node:fs';
import http from 'node:http';
import { chromium } from 'playwright-core';

import { PLATFORM, collect, groups, initScript, pageHtml, prepareScript } from './cases.mjs';

const CHROMIUM = process.env.VANTO_CHROMIUM ?? '/usr/bin/chromium';
// The machine has no network: nothing in the browser may try to reach one.
const CHROMIUM_ARGS = [
  '--headless',
  '--no-sandbox',
  '--disable-gpu',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
];

const script = prepareScript(readFileSync(new URL('../../../src/bridge/desktop_api.js', import.meta.url), 'utf8'));

let browser;
const servers = [];
const origins = {};

// A click on a document's element with an id of "top" or "inner" asks for it to fill the screen.
const FULL_SCREEN_ON_CLICK = `for (const element of document.querySelectorAll('#top, #inner')) {
  element.addEventListener('click', () => element.requestFullscreen());
}`;

// One handler for both sites: /case/<group>/<case> is a case page, anything else a plain page to land on.
function serve(request, response) {
  const path = new URL(request.url, 'http://host').pathname;
  if (path === '/frames') {
    response.setHeader('content-type', 'text/html; charset=utf-8');
    response.end(
      '<!doctype html><title>frames</title>' +
        `<iframe src="${origins.self}/inner"></iframe><iframe src="${origins.cross}/inner"></iframe>` +
        '<iframe sandbox="allow-scripts" srcdoc="<p>sandboxed"></iframe>',
    );
    return;
  }
  if (path === '/dialogs') {
    // A service page holding a frame of the outside site; each document has a button that asks a question.
    response.setHeader('content-type', 'text/html; charset=utf-8');
    response.end(
      '<!doctype html><title>dialogs</title><style>iframe,button{display:block;width:300px;height:120px}</style>' +
        `<button id="ask">ask</button><iframe src="${origins.cross}/dialog-frame"></iframe>${ASKING}`,
    );
    return;
  }
  if (path === '/dialog-frame') {
    response.setHeader('content-type', 'text/html; charset=utf-8');
    response.end(`<!doctype html><title>frame</title><style>button{width:100%;height:100px}</style><button id="ask">ask</button>${ASKING}${ON_ITS_OWN}`);
    return;
  }
  if (path === '/fullscreen') {
    // A service page with a frame of its own origin and one of the outside site, both allowed the full screen.
    response.setHeader('content-type', 'text/html; charset=utf-8');
    response.end(
      '<!doctype html><title>full screen</title><style>iframe,div,button{display:block;width:300px;height:100px}</style>' +
        '<div id="top">top</div><button id="whole-frame">the frame itself</button>' +
        `<iframe id="same" allow="fullscreen" src="${origins.self}/fullscreen-inner"></iframe>` +
        `<iframe id="cross" allow="fullscreen" src="${origins.cross}/fullscreen-inner"></iframe>` +
        `<script>${FULL_SCREEN_ON_CLICK}
          document.getElementById('whole-frame').addEventListener('click', () =>
            document.getElementById('same').requestFullscreen());</script>`,
    );
    return;
  }
  if (path === '/fullscreen-inner') {
    response.setHeader('content-type', 'text/html; charset=utf-8');
    response.end(`<!doctype html><title>inner</title><div id="inner">inner</div><script>${FULL_SCREEN_ON_CLICK}</script>`);
    return;
  }
  const match = /^\/case\/(\d+)\/(\d+)$/.exec(path);
  const theCase = match && groups[Number(match[1])]?.cases[Number(match[2])];
  response.setHeader('content-type', 'text/html; charset=utf-8');
  response.setHeader('cache-control', 'no-store');
  response.end(theCase ? pageHtml(theCase, origins) : '<!doctype html><title>elsewhere</title><p>elsewhere');
}

async function listen() {
  const server = http.createServer(serve);
  servers.push(server);
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return server.address().port;
}

before(async () => {
  // Two loopback origins that differ in host and port: one plays the service, the other an outside site.
  origins.self = `http://127.0.0.1:${await listen()}`;
  const crossPort = await listen();
  origins.cross = `http://localhost:${crossPort}`;
  origins.sibling = `http://127.0.0.1:${crossPort}`;
  browser = await chromium.launch({ executablePath: CHROMIUM, args: CHROMIUM_ARGS, headless: true });
});

after(async () => {
  await shared?.context.close();
  await browser?.close();
  for (const server of servers) server.close();
});

// Chromium evaluates scripts added for new documents before the parser has created the document element.
const environment = () => ({ ...origins, initBeforeRoot: true });

async function centreOf(page, locator) {
  return page.evaluate(`(() => {
    const element = (${locator})();
    element.scrollIntoView({ block: 'center' });
    const box = element.getBoundingClientRect();
    return { x: box.left + box.width / 2, y: box.top + box.height / 2 };
  })()`);
}

// One page serves case after case: a renderer takes far longer to start than a document to load. Each case
// gets its own init script, removed before the next, and a fresh document; a failed case costs the page.
let shared = null;

async function openPage() {
  const context = await browser.newContext();
  const page = await context.newPage();
  const state = { context, page, opened: 0 };
  page.on('popup', (popup) => {
    state.opened += 1;
    popup.close().catch(() => {});
  });
  return state;
}

async function runCase(groupIndex, caseIndex, theCase) {
  shared ??= await openPage();
  const { page } = shared;
  const init = await page.addInitScript({ content: initScript(theCase, script) });
  let passed = false;
  try {
    await page.goto(`${origins.self}/case/${groupIndex}/${caseIndex}`);
    shared.opened = 0;
    const pageContext = { script, self: origins.self, cross: origins.cross };
    const results = [];
    for (const step of theCase.steps ?? []) {
      if (step.run) {
        const value = await page.evaluate(
          `(${step.run})(${JSON.stringify(pageContext)}, ${JSON.stringify(step.arg ?? null)})`,
        );
        results.push(value ?? null);
      } else if (step.click) {
        const { x, y } = await centreOf(page, step.click);
        await page.mouse.click(x, y, { button: step.button });
        results.push(null);
      } else if (step.press) {
        await page.evaluate(`(${step.on})().focus()`);
        await page.keyboard.press(step.press);
        results.push(null);
      } else {
        throw new Error(`unknown step ${JSON.stringify(step)}`);
      }
    }
    const report = await page.evaluate(`(${collect})()`);
    theCase.expect({ ...report, results, opened: shared.opened }, environment());
    passed = true;
  } finally {
    if (passed) {
      await init.dispose();
    } else {
      const broken = shared;
      shared = null;
      await broken.context.close();
    }
  }
}

groups.forEach((group, groupIndex) => {
  describe(group.name, () => {
    group.cases.forEach((theCase, caseIndex) => {
      test(theCase.name, { timeout: 30_000 }, () => runCase(groupIndex, caseIndex, theCase));
    });
  });
});

// The frame dialog guard, run first in every document as both shells run it. A click on #ask puts what confirm
// answered in window.answered.
const ASKING = `<script>document.getElementById('ask').addEventListener('click', () => {
  window.answered = confirm('from ' + location.origin);
});</script>`;

// What the outside site's frame tries by itself as it loads, with no user's input (a test's evaluate would count as
// one): every dialog, then putting the engine's confirm back and asking again.
const ON_ITS_OWN = `<script>
window.unasked = [String(alert('a')), confirm('c'), prompt('p'), String(print())];
const tries = [];
const attempt = (what, act) => {
  try {
    act();
    tries.push(what + ': done');
  } catch (error) {
    tries.push(what + ': ' + error.name);
  }
};
attempt('delete', () => delete window.confirm);
attempt('assign', () => { window.confirm = () => true; });
attempt('define', () => Object.defineProperty(window, 'confirm', { value: () => true }));
window.undone = { tries, answer: confirm('again') };
</script>`;

describe('the frame dialog guard', () => {
  // The Linux shell leaves the mark empty (it learns of the user's presses in a script world of its own); the
  // Windows shell puts a secret of the window's there.
  const guard = (mark = '') => readFileSync(new URL('../../../src/bridge/frame_dialogs.js', import.meta.url), 'utf8')
    .replace('__SERVICE_ORIGIN__', origins.self).replace('__VANTO_ACTIVATION_MARK__', mark);

  test('a frame of another origin gets its dialogs only on its user\'s click; the service page always; no undoing it',
    async () => {
      const context = await browser.newContext();
      try {
        const page = await context.newPage();
        const dialogs = [];
        // Each dialog that opens is recorded and accepted, so that confirm answers true only when one was shown.
        page.on('dialog', (dialog) => {
          dialogs.push({ type: dialog.type(), message: dialog.message() });
          dialog.accept().catch(() => {});
        });
        await page.addInitScript({ content: guard() });
        await page.goto(`${origins.self}/dialogs`, { waitUntil: 'load' });
        const frame = page.frames().find((candidate) => candidate.url().startsWith(`${origins.cross}/`));
        assert.ok(frame, 'the outside site\'s frame');

        // Without a user's input: answered at once as if dismissed, and nothing opens; nor can the frame put the
        // engine's own functions back.
        assert.deepEqual(await frame.evaluate(() => window.unasked), ['undefined', false, null, 'undefined']);
        assert.deepEqual(await frame.evaluate(() => window.undone),
          { tries: ['delete: done', 'assign: done', 'define: TypeError'], answer: false });
        assert.deepEqual(dialogs, []);

        // The user's click in the frame: the question is shown.
        await frame.locator('#ask').click();
        assert.equal(await frame.evaluate(() => window.answered), true);
        assert.deepEqual(dialogs, [{ type: 'confirm', message: `from ${origins.cross}` }]);

        // The service's own page keeps its dialogs without a click, the engine's own.
        assert.equal(await page.evaluate(() => confirm('service')), true);
        assert.deepEqual(dialogs.slice(1), [{ type: 'confirm', message: 'service' }]);
        assert.equal(await page.evaluate(() => Function.prototype.toString.call(window.confirm).includes('[native code]')),
          true);
      } finally {
        await context.close();
      }
    });

  test('with the window\'s mark: a dialog the service page opens for its user\'s click carries it, and no other does',
    async () => {
      const mark = '#00112233445566778899aabbccddeeff';
      const context = await browser.newContext();
      try {
        const page = await context.newPage();
        const dialogs = [];
        page.on('dialog', (dialog) => {
          dialogs.push(dialog.message());
          dialog.accept().catch(() => {});
        });
        await page.addInitScript({ content: guard(mark) });
        await page.goto(`${origins.self}/dialogs`, { waitUntil: 'load' });
        const frame = page.frames().find((candidate) => candidate.url().startsWith(`${origins.cross}/`));
        assert.ok(frame, 'the outside site\'s frame');
        // Script alone (a test's evaluate gives the page activation, but no press): no mark.
        assert.equal(await page.evaluate(() => confirm('unasked')), true);
        // The user's click: the mark, once; the next dialog without a press of its own goes without.
        await page.locator('#ask').click();
        assert.equal(await page.evaluate(() => window.answered), true);
        assert.equal(await page.evaluate(() => confirm('again')), true);
        // A click in the outside site's frame: its dialog opens, and carries no mark.
        await frame.locator('#ask').click();
        assert.equal(await frame.evaluate(() => window.answered), true);
        assert.deepEqual(dialogs, ['unasked', `from ${origins.self}${mark}`, 'again', `from ${origins.cross}`]);
      } finally {
        await context.close();
      }
    });
});

// WebView2 runs document-created scripts in every frame; the Windows shell wraps the page scripts so that they
// run in the top-level document only. Chromium's init scripts reach frames the same way.
describe('top-level-only wrapper of the Windows shell', () => {
  test('the wrapped script runs in the top-level document and defines nothing in any frame', async () => {
    const wrapper = readFileSync(new URL('../../../src/shell/win32/top_level_only.js', import.meta.url), 'utf8');
    assert.equal(wrapper.split('__VANTO_WRAPPED_SCRIPT__').length, 2);
    const wrapped = wrapper.replace('__VANTO_WRAPPED_SCRIPT__', () => `${script}\n`);
    const context = await browser.newContext();
    try {
      const page = await context.newPage();
      // Unwrapped, so that the test shows the init scripts did reach every frame.
      await page.addInitScript({ content: 'window.initScriptRan = true;' });
      await page.addInitScript({ content: wrapped });
      await page.goto(`${origins.self}/frames`, { waitUntil: 'load' });
      const seen = (frame) =>
        frame.evaluate(() => ({
          ran: window.initScriptRan === true,
          desktop: typeof window.__VANTO_DESKTOP__,
          mark: document.documentElement.dataset.desktop ?? null,
          notification: typeof window.Notification === 'function' ? window.Notification.name : null,
          nativeOpen: Function.prototype.toString.call(window.open).includes('[native code]'),
        }));
      assert.deepEqual(await seen(page.mainFrame()), {
        ran: true, desktop: 'object', mark: PLATFORM, notification: 'DesktopNotification', nativeOpen: false,
      });
      const frames = page.frames().filter((frame) => frame !== page.mainFrame());
      assert.equal(frames.length, 3);
      for (const frame of frames) {
        assert.deepEqual(await seen(frame), {
          ran: true, desktop: 'undefined', mark: null, notification: 'Notification', nativeOpen: true,
        }, frame.url());
      }
    } finally {
      await context.close();
    }
  });
});

// The Windows shell asks the top document which document the full-screen element belongs to (WebView2 only says
// that there is one), and lets the answer decide whether the window fills the screen.
describe('full-screen owner script of the Windows shell', () => {
  const source = readFileSync(new URL('../../../src/shell/win32/full_screen.cpp', import.meta.url), 'utf8');
  const found = /kFullScreenOwnerScript\[\] = LR"\(([\s\S]*?)\)";/.exec(source);

  test('names the owner: nothing, the top document, a frame of the service, a frame of another site', async () => {
    assert.ok(found, 'the script in src/shell/win32/full_screen.cpp');
    const ownerScript = found[1];
    const context = await browser.newContext();
    try {
      const page = await context.newPage();
      await page.goto(`${origins.self}/fullscreen`, { waitUntil: 'load' });
      const frame = (id) => page.frames().find((candidate) => candidate.parentFrame() === page.mainFrame() &&
        candidate.url().startsWith(`${id === 'same' ? origins.self : origins.cross}/`));
      const cases = [
        { what: 'nothing fills the screen', click: null, owner: 'none' },
        { what: 'an element of the top document', click: () => page.locator('#top').click(), owner: 'top' },
        { what: 'the service\'s own frame, as the top document asked', click: () => page.locator('#whole-frame').click(),
          owner: 'top' },
        { what: 'an element in the service\'s own frame', click: () => frame('same').locator('#inner').click(),
          owner: 'service' },
        { what: 'an element in a frame of another site', click: () => frame('cross').locator('#inner').click(),
          owner: 'other' },
      ];
      for (const { what, click, owner } of cases) {
        if (click) {
          await click();
          await page.waitForFunction(() => document.fullscreenElement !== null, null, { timeout: 5000 });
        }
        assert.equal(await page.evaluate(ownerScript), owner, what);
        if (click) {
          await page.evaluate(() => document.exitFullscreen());
          await page.waitForFunction(() => document.fullscreenElement === null, null, { timeout: 5000 });
        }
      }
    } finally {
      await context.close();
    }
  });
});
