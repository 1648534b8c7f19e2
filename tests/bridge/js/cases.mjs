// Scenarios for the desktop API script, written once for every engine that hosts it.
//
// What a runner does for each case of each group:
//  1. Serves pageHtml(theCase, origins) at a fresh top-level page on origins.self, with origins.cross a second
//     site (another host and port) that serves any path, and origins.sibling the self host on cross's port.
//  2. Injects initScript(theCase, preparedScript) as ONE script into the top-level document, the way the shell
//     injects its page script: before the page's own scripts. (One script, because engines do not promise an
//     order between several.)
//  3. Performs theCase.steps in order:
//       { run: fn, arg }            evaluates `(${fn})(context, arg)` (fn a function or its source) in the page, awaits it, keeps its result;
//                                   context is { script: preparedScript, self, cross };
//       { click: fn, button }       a real mouse click ('left', 'middle' or 'right') at the centre of the element
//                                   that `(${fn})()` returns in the page;
//       { press: key, on: fn }      focuses the element that `(${fn})()` returns, then a real key press.
//  4. Evaluates `(${collect})()` in the page, adds `results` (one entry per step: a run step's result, null for others) and `opened`
//     (how many new top-level windows the engine opened during the case), and calls
//     theCase.expect(report, environment), environment being { self, cross, sibling, initBeforeRoot } where
//     initBeforeRoot says whether the engine runs injected scripts before the document element exists.
// Nothing in the page may rely on the driver; in-page code is plain DOM and must be self-contained, since it
// travels as source text.

import assert from 'node:assert/strict';

export const PLATFORM = 'linux';
export const VERSION = '0.1.3';

// The shell's preparation: plain text substitution, every occurrence, the platform first.
export function prepareScript(text, platform = PLATFORM, version = VERSION) {
  return text.split('__VANTO_PLATFORM__').join(platform).split('__VANTO_VERSION__').join(version);
}

// Stands in for the page-to-shell bridge. It records each call as the real bridge would carry it (JSON, with
// undefined members made visible so that a stray field cannot hide) and rejects when told to.
// It deliberately ends without a semicolon: the bridge script, joined right after it, must still parse.
export const bridgeDouble = `(function installBridgeDouble() {
  const calls = [];
  const visible = (key, value) => (value === undefined ? '(undefined)' : value);
  const double = {
    calls,
    rejectWith: null,
    invoke(command, args) {
      calls.push({ command, args: JSON.parse(JSON.stringify(args, visible)) });
      return double.rejectWith === null ? Promise.resolve(null) : Promise.reject(new Error(double.rejectWith));
    },
  };
  window.__VANTO_BRIDGE__ = double;
})()`;

export function initScript(theCase, preparedScript) {
  // The double comes right before the bridge script, so the script's leading separator is what keeps them apart.
  return [theCase.before ?? '', bridgeDouble, theCase.bridge === false ? '' : preparedScript, theCase.after ?? ''].join(
    '\n',
  );
}

// The page's own first script: listeners that record what the page gets to see, added after the bridge script's.
// The last click listener keeps the test page in place unless the clicked element asks to go (data-go).
const pageHarness = `
window.page = { log: [], errors: [], rejections: [] };
(function () {
  function record(where, event) {
    const inner = event.composedPath()[0];
    page.log.push({ where, type: event.type, button: event.button, prevented: event.defaultPrevented,
                    id: (inner && inner.id) || null });
  }
  for (const type of ['click', 'auxclick']) {
    window.addEventListener(type, (event) => record('window-capture', event), true);
    document.addEventListener(type, (event) => record('document', event));
    window.addEventListener(type, (event) => {
      record('window-bubble', event);
      if (!event.composedPath().some((node) => node.hasAttribute && node.hasAttribute('data-go'))) event.preventDefault();
    });
  }
  window.addEventListener('error', (event) => page.errors.push(String(event.message)));
  window.addEventListener('unhandledrejection', (event) =>
    page.rejections.push(event.reason instanceof Error ? event.reason.message : String(event.reason)));
  // The exact text the shell evaluates when a notification is clicked; the literal is pasted in as it is.
  page.relay = (literal) =>
    (0, eval)("window.dispatchEvent(new CustomEvent('vanto:note-click', { detail: " + literal + " }))");
})();
`;

export function pageHtml(theCase, origins) {
  const fill = (text) =>
    text.replaceAll('{{self}}', origins.self).replaceAll('{{cross}}', origins.cross).replaceAll('{{sibling}}', origins.sibling);
  return (
    '<!doctype html><html><head><meta charset="utf-8"><title>case</title>' +
    `<script>${pageHarness}</script>${fill(theCase.head ?? '')}</head><body>${fill(theCase.body ?? '')}</body></html>`
  );
}

// Runs in the page after the last step.
export async function collect() {
  // Unhandled rejections and reported errors of the last step arrive in later tasks.
  await new Promise((resolve) => setTimeout(resolve, 50));
  await new Promise((resolve) => setTimeout(resolve, 0));
  const bridge = window.__VANTO_BRIDGE__;
  return {
    calls: bridge && bridge.calls ? bridge.calls : null,
    log: page.log,
    errors: page.errors,
    rejections: page.rejections,
    href: location.href,
  };
}

// Watches what the bridge script registers and adds to the global object while it runs as an injected script.
const probeBefore = `(function () {
  const probe = { rootAtStart: document.documentElement === null, listeners: [],
                  names: new Set(Object.getOwnPropertyNames(window)) };
  const add = EventTarget.prototype.addEventListener;
  probe.restore = () => { EventTarget.prototype.addEventListener = add; };
  EventTarget.prototype.addEventListener = function (type, listener, options) {
    probe.listeners.push({ on: this === window ? 'window' : this === document ? 'document' : 'other', type,
      capture: options === true || !!(options && options.capture), once: !!(options && options.once) });
    return add.call(this, type, listener, options);
  };
  window.__probe = probe;
})();`;
const probeAfter = `__probe.restore();
__probe.added = Object.getOwnPropertyNames(window).filter(
  (name) => !__probe.names.has(name) && name !== '__probe' && name !== '__VANTO_BRIDGE__');`;

const BRIDGE_LISTENERS = [
  { on: 'window', type: 'click', capture: true, once: false },
  { on: 'window', type: 'auxclick', capture: true, once: false },
  { on: 'window', type: 'vanto:note-click', capture: false, once: false },
];

const desktopGroup = {
  name: '__VANTO_DESKTOP__ and data-desktop',
  cases: [
    {
      name: 'the global holds platform and version and cannot be changed, redefined, deleted or enumerated',
      steps: [
        {
          run: () => {
            'use strict';
            const desktop = window.__VANTO_DESKTOP__;
            const descriptor = Object.getOwnPropertyDescriptor(window, '__VANTO_DESKTOP__');
            const strictly = (write) => {
              try {
                write();
                return 'no error';
              } catch (error) {
                return error.name;
              }
            };
            let enumerated = Object.keys(window).includes('__VANTO_DESKTOP__');
            for (const key in window) if (key === '__VANTO_DESKTOP__') enumerated = true;
            return {
              platform: desktop.platform,
              version: desktop.version,
              fields: Object.keys(desktop),
              frozen: Object.isFrozen(desktop),
              descriptor: { writable: descriptor.writable, enumerable: descriptor.enumerable,
                            configurable: descriptor.configurable, accessor: 'get' in descriptor },
              enumerated,
              assigned: Reflect.set(window, '__VANTO_DESKTOP__', { platform: 'windows' }),
              strictAssign: strictly(() => { window.__VANTO_DESKTOP__ = {}; }),
              strictField: strictly(() => { desktop.platform = 'windows'; }),
              redefined: Reflect.defineProperty(window, '__VANTO_DESKTOP__', { value: {} }),
              deleted: Reflect.deleteProperty(window, '__VANTO_DESKTOP__'),
              still: window.__VANTO_DESKTOP__ === desktop && desktop.platform === 'linux',
            };
          },
        },
      ],
      expect(report) {
        assert.deepEqual(report.results[0], {
          platform: 'linux',
          version: '0.1.3',
          fields: ['platform', 'version'],
          frozen: true,
          descriptor: { writable: false, enumerable: false, configurable: false, accessor: false },
          enumerated: false,
          assigned: false,
          strictAssign: 'TypeError',
          strictField: 'TypeError',
          redefined: false,
          deleted: false,
          still: true,
        });
      },
    },
    {
      name: 'injected at document start: data-desktop is set by DOMContentLoaded, only the listed names are added',
      before: probeBefore,
      after: probeAfter,
      head: `<script>
        document.addEventListener('DOMContentLoaded', () => { page.atReady = document.documentElement.dataset.desktop; });
      </script>`,
      steps: [
        {
          run: () => ({
            rootAtStart: __probe.rootAtStart,
            listeners: __probe.listeners,
            added: __probe.added,
            atReady: page.atReady,
          }),
        },
      ],
      expect(report, environment) {
        const seen = report.results[0];
        if (environment.initBeforeRoot) assert.equal(seen.rootAtStart, true, 'the engine ran the script late');
        const marking = seen.rootAtStart
          ? [{ on: 'document', type: 'DOMContentLoaded', capture: false, once: true }]
          : [];
        assert.deepEqual(seen.listeners, [...marking, ...BRIDGE_LISTENERS]);
        assert.equal(seen.atReady, 'linux');
        assert.deepEqual(seen.added, ['__VANTO_DESKTOP__']);
      },
    },
    {
      name: 'run directly while the document element exists: marked at once, no DOMContentLoaded listener',
      bridge: false,
      steps: [
        {
          run: (context) => {
            const names = new Set(Object.getOwnPropertyNames(window));
            const listeners = [];
            const add = EventTarget.prototype.addEventListener;
            EventTarget.prototype.addEventListener = function (type, listener, options) {
              listeners.push({ on: this === window ? 'window' : this === document ? 'document' : 'other', type,
                capture: options === true || !!(options && options.capture), once: !!(options && options.once) });
              return add.call(this, type, listener, options);
            };
            try {
              (0, eval)(context.script);
            } finally {
              EventTarget.prototype.addEventListener = add;
            }
            return {
              marked: document.documentElement.getAttribute('data-desktop'),
              listeners,
              added: Object.getOwnPropertyNames(window).filter((name) => !names.has(name)),
              notification: window.Notification.name,
            };
          },
        },
      ],
      expect(report) {
        assert.deepEqual(report.results[0], {
          marked: 'linux',
          listeners: BRIDGE_LISTENERS,
          added: ['__VANTO_DESKTOP__'],
          notification: 'DesktopNotification',
        });
      },
    },
    {
      name: 'a document element without a dataset is left unmarked and the rest still starts',
      bridge: false,
      steps: [
        {
          run: (context) => {
            const root = document.createElementNS('urn:example:feed', 'feed');
            document.replaceChild(root, document.documentElement);
            let threw = null;
            try {
              (0, eval)(context.script);
            } catch (error) {
              threw = error.name;
            }
            return { threw, marked: root.getAttribute('data-desktop'), notification: window.Notification.name,
                     platform: window.__VANTO_DESKTOP__.platform };
          },
        },
      ],
      expect(report) {
        assert.deepEqual(report.results[0], { threw: null, marked: null, notification: 'DesktopNotification', platform: 'linux' });
      },
    },
  ],
};

// One page holds every kind of link; each case clicks one of them.
const LINKS = `
<style>a, svg, img, span.host { display: block; margin: 3px; width: 220px; }</style>
<a id="cross" href="{{cross}}/far?q=1#f">cross-site</a>
<a id="same" href="#same-fragment" data-go>same site</a>
<a id="same-blank" href="/next" target="_blank">same site, _blank</a>
<a id="same-BLANK" href="/next" target="_BLANK">same site, _BLANK</a>
<a id="mailto" href="mailto:someone@example.com?subject=Hi">mail</a>
<a id="tel" href="tel:+15551234">telephone</a>
<a id="ftp" href="ftp://example.com/file">ftp</a>
<a id="javascript" href="javascript:page.ran = true">javascript</a>
<a id="custom" href="vanto://auth?code=x">custom scheme</a>
<a id="hotel" href="hotel:room-12">scheme ending in tel:</a>
<a id="sibling" href="{{sibling}}/port">same host, other port</a>
<a id="download" href="{{cross}}/file.zip" download>download</a>
<a id="nohref">no href</a>
<a id="empty" href="">empty href</a>
<a id="invalid" href="http://[">invalid</a>
<a id="outer" href="{{cross}}/outer"></a>
<span id="open-host" class="host"></span>
<span id="closed-host" class="host"></span>
<map name="m"><area id="area" href="{{cross}}/area" shape="rect" coords="0,0,40,40"></map>
<img usemap="#m" width="40" height="40" alt="map"
     src="data:image/gif;base64,R0lGODlhAQABAIAAAP///wAAACH5BAEAAAAALAAAAAABAAEAAAICRAEAOw==">
<svg width="220" height="20"><a id="svg" href="{{cross}}/svg" target="_blank"><text x="0" y="15">svg link</text></a></svg>
<script>
  // An anchor without href nested in one with href, which the parser would not build.
  const inner = document.createElement('a');
  inner.id = 'inner';
  inner.innerHTML = '<span id="deep">nested</span>';
  document.getElementById('outer').append(inner);
  document.getElementById('open-host').attachShadow({ mode: 'open' }).innerHTML =
    '<a id="shadow" href="{{cross}}/shadow">open shadow</a>';
  const closed = document.getElementById('closed-host').attachShadow({ mode: 'closed' });
  closed.innerHTML = '<a id="closed" href="{{cross}}/closed">closed shadow</a>';
  page.closedAnchor = closed.firstChild;
  page.closedAnchor.addEventListener('click', () => { page.closedAnchorClicked = true; });
</script>`;

const byId = (id) => `() => document.getElementById('${id}')`;
const inShadow = `() => document.getElementById('open-host').shadowRoot.getElementById('shadow')`;

// The click was sent outward: exactly one open_url call, no listener of the page saw it, the page stayed.
function sentOutward(report, url, environment) {
  assert.deepEqual(report.calls, [{ command: 'plugin:opener|open_url', args: { url } }]);
  assert.deepEqual(report.log.filter((entry) => entry.type === 'click' || entry.type === 'auxclick'), []);
  assert.equal(new URL(report.href).origin, environment.self);
  assert.equal(report.opened, 0);
  assert.deepEqual(report.errors, []);
  assert.deepEqual(report.rejections, []);
}

// The click went on as if the script were not there: the page's first listener saw it, not cancelled.
function leftAlone(report, type, button) {
  assert.deepEqual(report.calls, []);
  const first = report.log.find((entry) => entry.where === 'window-capture' && entry.type === type);
  assert.ok(first, `the page saw no ${type}`);
  assert.equal(first.button, button);
  assert.equal(first.prevented, false);
}

const fillUrl = (url, environment) =>
  url.replace('{{self}}', environment.self).replace('{{cross}}', environment.cross).replace('{{sibling}}', environment.sibling);

const mouse = (locator, button) => [{ click: locator, button }];
const synthetic = (source) => [{ run: source }];

// [name, steps, outward URL (with {{self}}, {{cross}} or {{sibling}}) or null, event type, button]
const linkRows = [
  ['cross-site link, left button', mouse(byId('cross'), 'left'), '{{cross}}/far?q=1#f'],
  ['cross-site link, middle button', mouse(byId('cross'), 'middle'), '{{cross}}/far?q=1#f'],
  ['cross-site link, right button', mouse(byId('cross'), 'right'), null, 'auxclick', 2],
  ['cross-site link, Enter key', [{ press: 'Enter', on: byId('cross') }], '{{cross}}/far?q=1#f'],
  ['cross-site link, element.click()', synthetic(`() => document.getElementById('cross').click()`), '{{cross}}/far?q=1#f'],
  [
    'cross-site link, auxclick with the back button',
    synthetic(`() => document.getElementById('cross').dispatchEvent(
      new MouseEvent('auxclick', { button: 3, bubbles: true, cancelable: true, composed: true }))`),
    null, 'auxclick', 3,
  ],
  ['same-site link without target, middle button', mouse(byId('same'), 'middle'), null, 'auxclick', 1],
  ['same-site link, target _blank, left button', mouse(byId('same-blank'), 'left'), '{{self}}/next'],
  ['same-site link, target _blank, middle button', mouse(byId('same-blank'), 'middle'), '{{self}}/next'],
  ['same-site link, target _BLANK', mouse(byId('same-BLANK'), 'left'), null, 'click', 0],
  ['mailto: link', mouse(byId('mailto'), 'left'), 'mailto:someone@example.com?subject=Hi'],
  ['tel: link', mouse(byId('tel'), 'left'), 'tel:+15551234'],
  ['ftp: link', mouse(byId('ftp'), 'left'), null, 'click', 0],
  ['javascript: link', mouse(byId('javascript'), 'left'), null, 'click', 0],
  ['custom-scheme link', mouse(byId('custom'), 'left'), null, 'click', 0],
  ['link of a scheme that ends in "tel:"', mouse(byId('hotel'), 'left'), null, 'click', 0],
  ['same host on another port', mouse(byId('sibling'), 'left'), '{{sibling}}/port'],
  ['cross-site link with download', mouse(byId('download'), 'left'), null, 'click', 0],
  ['anchor without href', mouse(byId('nohref'), 'left'), null, 'click', 0],
  ['anchor with an empty href', mouse(byId('empty'), 'left'), null, 'click', 0],
  ['anchor without href inside a cross-site anchor', mouse(byId('deep'), 'left'), '{{cross}}/outer'],
  ['anchor in an open shadow root', mouse(inShadow, 'left'), '{{cross}}/shadow'],
  ['area of an image map', synthetic(`() => document.getElementById('area').click()`), null, 'click', 0],
  ['SVG link', mouse(byId('svg'), 'left'), null, 'click', 0],
];

const linkGroup = {
  name: 'the link rule',
  cases: [
    ...linkRows.map(([name, steps, url, type, button]) => ({
      name,
      body: LINKS,
      steps,
      expect(report, environment) {
        if (url !== null) {
          sentOutward(report, fillUrl(url, environment), environment);
        } else {
          leftAlone(report, type, button);
        }
      },
    })),
    {
      name: 'anchor in a closed shadow root',
      body: LINKS,
      steps: [...mouse('() => page.closedAnchor', 'left'), { run: () => page.closedAnchorClicked === true }],
      expect(report) {
        assert.equal(report.results[1], true, 'the click missed the anchor');
        leftAlone(report, 'click', 0);
      },
    },
    {
      name: 'same-site link without target, left button: the window navigates as usual',
      body: LINKS,
      steps: mouse(byId('same'), 'left'),
      expect(report, environment) {
        leftAlone(report, 'click', 0);
        assert.equal(report.href, `${environment.self}${new URL(report.href).pathname}#same-fragment`);
      },
    },
    {
      name: 'an href that is no valid URL: the error reaches the page, the click goes on',
      body: LINKS,
      steps: mouse(byId('invalid'), 'left'),
      expect(report) {
        leftAlone(report, 'click', 0);
        assert.equal(report.errors.length, 1);
        assert.match(report.errors[0], /URL/);
      },
    },
    {
      name: 'a rejected open_url is swallowed; an unswallowed one would have been seen',
      body: LINKS,
      steps: [
        { run: () => { window.__VANTO_BRIDGE__.rejectWith = 'Command plugin:opener|open_url not allowed by ACL'; } },
        ...mouse(byId('cross'), 'left'),
        ...mouse(byId('cross'), 'middle'),
        { run: () => new Promise((resolve) => setTimeout(resolve, 50)) },
        {
          run: () => {
            window.__VANTO_BRIDGE__.rejectWith = 'control';
            window.__VANTO_BRIDGE__.invoke('control', {});
          },
        },
      ],
      expect(report, environment) {
        assert.equal(report.calls.filter((call) => call.command === 'plugin:opener|open_url').length, 2);
        assert.deepEqual(report.rejections, ['control']);
        assert.deepEqual(report.errors, []);
        assert.equal(new URL(report.href).origin, environment.self);
      },
    },
    {
      name: 'the bridge is looked up at each call: a replacement receives the call',
      body: LINKS,
      steps: [
        {
          run: () => {
            window.__VANTO_BRIDGE__ = {
              calls: [],
              invoke(command, args) {
                this.calls.push({ command, args });
                return Promise.resolve();
              },
            };
          },
        },
        ...mouse(byId('cross'), 'left'),
      ],
      expect(report, environment) {
        assert.deepEqual(report.calls, [
          { command: 'plugin:opener|open_url', args: { url: `${environment.cross}/far?q=1#f` } },
        ]);
      },
    },
    {
      name: 'without a bridge a handled click is still cancelled and nothing reaches the page',
      body: LINKS,
      steps: [
        { run: () => { delete window.__VANTO_BRIDGE__; } },
        ...mouse(byId('cross'), 'left'),
        ...mouse(byId('mailto'), 'middle'),
        { run: () => new Notification('nobody listens').title },
      ],
      expect(report, environment) {
        assert.equal(report.calls, null);
        assert.deepEqual(report.log, []);
        assert.equal(report.results[3], 'nobody listens');
        assert.deepEqual(report.errors, []);
        assert.deepEqual(report.rejections, []);
        assert.equal(new URL(report.href).origin, environment.self);
        assert.equal(report.opened, 0);
      },
    },
  ],
};

// Keeps the page's own window.open in view: the bridge script binds whatever stood there when it ran.
const openSpy = `(function () {
  const own = window.open;
  window.__openCalls = [];
  window.open = function (...args) {
    window.__openCalls.push(args.map((value) => (value === undefined ? '(undefined)' : String(value))));
    return own.apply(this, args);
  };
})();`;

const callOpen = (context, arg) => {
  let result;
  let error = null;
  try {
    result = eval(arg.call);
  } catch (caught) {
    error = caught.name;
  }
  const kind = result === null ? 'null' : result === undefined ? 'undefined' : result.window === result ? 'window' : typeof result;
  if (kind === 'window') result.close();
  return { kind, error, native: window.__openCalls };
};

// [call expression, outward URL or null, native arguments or null, returned kind, error]
const openRows = [
  ['window.open()', null, ['(undefined)', '(undefined)', '(undefined)'], 'window'],
  ["window.open('')", null, ['', '(undefined)', '(undefined)'], 'window'],
  ["window.open('about:blank', 'pane', 'popup')", null, ['about:blank', 'pane', 'popup'], 'window'],
  ["window.open(URL.createObjectURL(new Blob(['<p>blob'], { type: 'text/html' })))", null, 'blob', 'window'],
  ["window.open('/app')", '{{self}}/app', null, 'null'],
  ["window.open('/app/inbox?x=1', '_self', 'noopener')", '{{self}}/app/inbox?x=1', null, 'null'],
  ["window.open(new URL('/app', location.href))", '{{self}}/app', null, 'null'],
  ["window.open(context.cross + '/far')", '{{cross}}/far', null, 'null'],
  ["window.open('MAILTO:someone@example.com')", 'mailto:someone@example.com', null, 'null'],
  ["window.open('http://[')", null, null, 'undefined', 'TypeError'],
];

const openGroup = {
  name: 'window.open',
  cases: [
    ...openRows.map(([call, url, native, kind, error = null]) => ({
      name: call,
      before: openSpy,
      steps: [{ run: callOpen, arg: { call } }],
      expect(report, environment) {
        const seen = report.results[0];
        assert.equal(seen.error, error);
        assert.equal(seen.kind, kind);
        if (url === null) {
          assert.deepEqual(report.calls, []);
        } else {
          const expected = fillUrl(url, environment);
          assert.deepEqual(report.calls, [{ command: 'plugin:opener|open_url', args: { url: expected } }]);
          assert.equal(report.opened, 0);
        }
        if (native === null) {
          assert.deepEqual(seen.native, []);
          return;
        }
        assert.equal(report.opened, 1, 'the engine opened no window');
        if (native === 'blob') {
          assert.equal(seen.native.length, 1);
          assert.match(seen.native[0][0], /^blob:/);
          assert.deepEqual(seen.native[0].slice(1), ['(undefined)', '(undefined)']);
        } else {
          assert.deepEqual(seen.native, [native]);
        }
      },
    })),
    {
      name: 'a rejected open_url from window.open is swallowed',
      steps: [
        {
          run: () => {
            window.__VANTO_BRIDGE__.rejectWith = 'Not allowed to open url';
            return window.open('/app');
          },
        },
      ],
      expect(report) {
        assert.equal(report.results[0], null);
        assert.equal(report.calls.length, 1);
        assert.deepEqual(report.rejections, []);
      },
    },
  ],
};

// Returns what the page sees of one new notification and what was sent for it.
const construct = (context, arg) => {
  const sentBefore = window.__VANTO_BRIDGE__.calls.length;
  const note = eval(arg.make);
  const sent = window.__VANTO_BRIDGE__.calls.slice(sentBefore);
  const describe = (value) => ({ type: typeof value, json: JSON.stringify(value) });
  return {
    fields: Object.keys(note),
    title: describe(note.title),
    body: describe(note.body),
    bodyKept: arg.keep ? note.body === window.__kept : null,
    tag: describe(note.tag),
    onclick: note.onclick,
    onclose: note.onclose,
    close: typeof note.close,
    eventTarget: note instanceof EventTarget,
    sent,
  };
};

// [constructor call, title, body, tag]; body and tag as JSON.
const fieldRows = [
  ["new Notification('Hi')", 'Hi', '""', '""'],
  [
    "new Notification('Hi', { body: 'World', tag: 'inbox', icon: '/i.png', silent: true, data: { a: 1 } })",
    'Hi', '"World"', '"inbox"',
  ],
  ['new Notification(42, { body: 7, tag: 0 })', '42', '7', '0'],
  ['new Notification(-0.5, { body: 0, tag: false })', '-0.5', '0', 'false'],
  ["new Notification('x', { body: null, tag: null })", 'x', '""', '""'],
  ["new Notification('x', null)", 'x', '""', '""'],
  ["new Notification({ toString: () => 'T' }, { body: window.__kept = { text: 'b' } })", 'T', '{"text":"b"}', '""'],
];

const ID_LIMIT = 2147483646;

function assertNotify(call, title, body) {
  assert.equal(call.command, 'plugin:notification|notify');
  assert.deepEqual(Object.keys(call.args), ['options']);
  assert.deepEqual(Object.keys(call.args.options).sort(), ['body', 'id', 'title']);
  const { id } = call.args.options;
  assert.ok(Number.isInteger(id) && id >= 0 && id <= ID_LIMIT, `id ${id}`);
  assert.deepEqual(call.args.options, { id, title, body });
}

const notificationGroup = {
  name: 'DesktopNotification',
  cases: [
    ...fieldRows.map(([make, title, body, tag]) => ({
      name: `fields and notify arguments: ${make}`,
      steps: [{ run: construct, arg: { make, keep: make.includes('__kept') } }],
      expect(report) {
        const seen = report.results[0];
        assert.deepEqual(seen.fields, ['title', 'body', 'tag', 'onclick', 'onclose', 'close']);
        assert.deepEqual(seen.title, { type: 'string', json: JSON.stringify(title) });
        assert.equal(seen.body.json, body);
        assert.equal(seen.body.type, typeof JSON.parse(body));
        if (seen.bodyKept !== null) assert.equal(seen.bodyKept, true);
        assert.equal(seen.tag.json, tag);
        assert.equal(seen.tag.type, typeof JSON.parse(tag));
        assert.equal(seen.onclick, null);
        assert.equal(seen.onclose, null);
        assert.equal(seen.close, 'function');
        assert.equal(seen.eventTarget, true);
        assert.equal(seen.sent.length, 1, 'notify must be sent during construction');
        assertNotify(seen.sent[0], title, JSON.parse(body));
      },
    })),
    {
      name: 'ids span 0 to 2147483646 and are whole numbers',
      steps: [
        {
          run: () => {
            const real = Math.random;
            const ids = [];
            for (const fraction of [0, 0.5, 1 - 2 ** -53]) {
              Math.random = () => fraction;
              new Notification('edge');
              ids.push(window.__VANTO_BRIDGE__.calls.at(-1).args.options.id);
            }
            Math.random = real;
            for (let i = 0; i < 50; ++i) new Notification('random');
            return { edges: ids, random: window.__VANTO_BRIDGE__.calls.slice(3).map((call) => call.args.options.id) };
          },
        },
      ],
      expect(report) {
        const { edges, random } = report.results[0];
        assert.deepEqual(edges, [0, 1073741823, ID_LIMIT]);
        assert.equal(random.length, 50);
        for (const id of random) assert.ok(Number.isInteger(id) && id >= 0 && id <= ID_LIMIT, `id ${id}`);
        assert.ok(new Set(random).size > 45, 'ids are not drawn at random');
      },
    },
    {
      name: 'the 201st notification evicts the first; closing one makes room',
      steps: [
        {
          run: () => {
            // Distinct ids in a known order; a chance collision would hide an eviction.
            let next = 0;
            Math.random = () => (next += 1000) / 2147483647;
            const clicked = [];
            const ids = [];
            const show = (label) => {
              const note = new Notification(label);
              note.onclick = () => clicked.push(label);
              ids.push(window.__VANTO_BRIDGE__.calls.at(-1).args.options.id);
              return note;
            };
            for (let i = 0; i < 201; ++i) show(i);
            page.relay(ids[0]);
            const afterFirst = clicked.length;
            for (const id of ids.slice(1)) page.relay(id);
            const rest = clicked.splice(0);

            const kept = [];
            for (let i = 0; i < 200; ++i) kept.push(show(`kept ${i}`));
            kept[100].close();
            show('one more');
            page.relay(ids[201]);
            page.relay(ids.at(-1));
            return { afterFirst, rest: rest.length, inOrder: rest.every((label, index) => label === index + 1), late: clicked };
          },
        },
      ],
      expect(report) {
        assert.deepEqual(report.results[0], { afterFirst: 0, rest: 200, inOrder: true, late: ['kept 0', 'one more'] });
      },
    },
    {
      name: 'a refused notify is swallowed and the notification stays clickable',
      steps: [
        {
          run: () => {
            window.__VANTO_BRIDGE__.rejectWith = 'Command plugin:notification|notify not allowed by ACL';
            const note = new Notification('refused');
            const seen = [];
            note.onclick = () => seen.push('onclick');
            page.relay(window.__VANTO_BRIDGE__.calls.at(-1).args.options.id);
            return seen;
          },
        },
      ],
      expect(report) {
        assert.deepEqual(report.results[0], ['onclick']);
        assert.deepEqual(report.rejections, []);
        assert.deepEqual(report.errors, []);
      },
    },
    {
      name: 'close forgets the notification without an event and sends nothing',
      steps: [
        {
          run: () => {
            const note = new Notification('bye');
            const id = window.__VANTO_BRIDGE__.calls.at(-1).args.options.id;
            const seen = [];
            note.onclick = () => seen.push('onclick');
            note.onclose = () => seen.push('onclose');
            note.addEventListener('click', () => seen.push('click'));
            note.addEventListener('close', () => seen.push('close'));
            const returned = note.close();
            page.relay(id);
            return { returned: returned === undefined, seen, sent: window.__VANTO_BRIDGE__.calls.length };
          },
        },
      ],
      expect(report) {
        assert.deepEqual(report.results[0], { returned: true, seen: [], sent: 1 });
      },
    },
    {
      name: 'requestPermission calls back before its promise settles, always "granted", and sends nothing',
      steps: [
        {
          run: async () => {
            const order = [];
            const promise = Notification.requestPermission((value) => order.push(`callback ${value}`));
            order.push('returned');
            order.push(`then ${await promise}`);
            const withNull = await Notification.requestPermission(null);
            const without = await Notification.requestPermission();
            return { order, withNull, without, sent: window.__VANTO_BRIDGE__.calls.length };
          },
        },
      ],
      expect(report) {
        assert.deepEqual(report.results[0], {
          order: ['callback granted', 'returned', 'then granted'],
          withNull: 'granted',
          without: 'granted',
          sent: 0,
        });
      },
    },
    {
      name: 'the class is frozen, permission stays "granted", window.Notification keeps pointing at it',
      steps: [
        {
          run: () => {
            'use strict';
            const original = window.Notification;
            const strictly = (write) => {
              try {
                write();
                return 'no error';
              } catch (error) {
                return error.name;
              }
            };
            const descriptor = Object.getOwnPropertyDescriptor(window, 'Notification');
            const results = {
              name: original.name,
              frozen: Object.isFrozen(original),
              prototypeExtensible: Object.isExtensible(original.prototype),
              instanceExtensible: Object.isExtensible(new original('x')),
              descriptor: { get: typeof descriptor.get, set: typeof descriptor.set,
                            configurable: descriptor.configurable, enumerable: descriptor.enumerable },
              permissionSloppy: Reflect.set(Notification, 'permission', 'denied') && Notification.permission,
              permissionStrict: strictly(() => { Notification.permission = 'denied'; }),
              requestPermissionStrict: strictly(() => { Notification.requestPermission = () => 'denied'; }),
              requestPermissionSloppy: Reflect.set(Notification, 'requestPermission', () => 'denied'),
              added: Reflect.set(Notification, 'extra', 1) || 'extra' in Notification,
              deleted: Reflect.deleteProperty(Notification, 'permission'),
              windowAssign: strictly(() => { window.Notification = function Fake() {}; }),
              globalAssign: ((0, eval)('Notification = 5'), 'done'),
            };
            results.afterwards = {
              same: window.Notification === original && Notification === original,
              permission: Notification.permission,
              requestPermission: Notification.requestPermission.name,
            };
            return results;
          },
        },
      ],
      expect(report) {
        assert.deepEqual(report.results[0], {
          name: 'DesktopNotification',
          frozen: true,
          prototypeExtensible: true,
          instanceExtensible: true,
          descriptor: { get: 'function', set: 'function', configurable: true, enumerable: false },
          permissionSloppy: 'granted',
          permissionStrict: 'no error',
          requestPermissionStrict: 'TypeError',
          requestPermissionSloppy: false,
          added: false,
          deleted: false,
          windowAssign: 'no error',
          globalAssign: 'done',
          afterwards: { same: true, permission: 'granted', requestPermission: 'requestPermission' },
        });
      },
    },
    ...[
      ['a substitute that ran first', 'before'],
      ['a substitute that runs later', 'head'],
    ].map(([when, where]) => {
      // The notification service's own page substitute: plain assignment, then the permission it found, once at
      // once and once after asking the shell.
      const substitute = `(function () {
        class SubstituteNotification { constructor(title) { this.title = title; } }
        SubstituteNotification.permission = 'default';
        window.Notification = SubstituteNotification;
        Notification.permission = 'default';
        Promise.resolve().then(() => { window.Notification = SubstituteNotification; Notification.permission = 'denied'; });
        setTimeout(() => { window.Notification = SubstituteNotification; Notification.permission = 'denied'; }, 0);
      })();`;
      return {
        name: `window.Notification stays DesktopNotification after ${when}`,
        [where]: where === 'head' ? `<script>${substitute}</script>` : substitute,
        steps: [
          {
            run: async () => {
              await new Promise((resolve) => setTimeout(resolve, 20));
              new Notification('after');
              return { name: Notification.name, permission: Notification.permission, sent: window.__VANTO_BRIDGE__.calls.length };
            },
          },
        ],
        expect(report) {
          assert.deepEqual(report.results[0], { name: 'DesktopNotification', permission: 'granted', sent: 1 });
        },
      };
    }),
  ],
};

const clickGroup = {
  name: 'click delivery through vanto:note-click',
  cases: [
    {
      name: 'onclick, then click listeners in order, once per id and only for a numeric detail',
      steps: [
        {
          run: () => {
            const seen = [];
            const events = [];
            const show = (label) => {
              const note = new Notification(label);
              note.onclick = function (event) {
                events.push(event);
                seen.push({ by: `${label} onclick`, self: this === note, type: event.type, bubbles: event.bubbles,
                            cancelable: event.cancelable });
              };
              note.addEventListener('click', (event) => seen.push({ by: `${label} first`, same: event === events.at(-1), target: event.target === note }));
              note.addEventListener('click', () => seen.push({ by: `${label} second` }));
              return window.__VANTO_BRIDGE__.calls.at(-1).args.options.id;
            };
            const a = show('a');
            const b = show('b');
            page.relay(`'${b}'`);
            seen.push('after string');
            page.relay(b);
            seen.push('after b');
            page.relay(b);
            seen.push('after b again');
            page.relay(2147483647);
            seen.push('after unknown');
            page.relay(a);
            return seen;
          },
        },
      ],
      expect(report) {
        const fired = (label) => [
          { by: `${label} onclick`, self: true, type: 'click', bubbles: false, cancelable: false },
          { by: `${label} first`, same: true, target: true },
          { by: `${label} second` },
        ];
        assert.deepEqual(report.results[0], [
          'after string', ...fired('b'), 'after b', 'after b again', 'after unknown', ...fired('a'),
        ]);
        assert.deepEqual(report.errors, []);
      },
    },
    {
      name: 'without onclick the click listeners still run',
      steps: [
        {
          run: () => {
            const seen = [];
            for (const onclick of [null, undefined]) {
              const note = new Notification('quiet');
              note.onclick = onclick;
              note.addEventListener('click', () => seen.push(String(onclick)));
              page.relay(window.__VANTO_BRIDGE__.calls.at(-1).args.options.id);
            }
            return seen;
          },
        },
      ],
      expect(report) {
        assert.deepEqual(report.results[0], ['null', 'undefined']);
        assert.deepEqual(report.errors, []);
      },
    },
    {
      name: 'a throwing onclick: the entry is gone, listeners do not run, the error is reported to the page',
      steps: [
        {
          run: () => {
            const note = new Notification('faulty');
            const id = window.__VANTO_BRIDGE__.calls.at(-1).args.options.id;
            const seen = [];
            note.onclick = () => {
              seen.push('onclick');
              throw new Error('page fault');
            };
            note.addEventListener('click', () => seen.push('listener'));
            const dispatched = page.relay(id);
            page.relay(id);
            return { seen, dispatched };
          },
        },
      ],
      expect(report) {
        assert.deepEqual(report.results[0], { seen: ['onclick'], dispatched: true });
        assert.equal(report.errors.length, 1);
        assert.match(report.errors[0], /page fault/);
      },
    },
  ],
};

const badgeGroup = {
  name: 'navigator.setAppBadge and clearAppBadge',
  cases: [
    {
      name: 'whole numbers, a flag and clearing reach the shell; anything else is a TypeError and sends nothing',
      steps: [
        {
          run: async () => {
            const outcome = async (call) => {
              try {
                const value = await call();
                return value === undefined ? 'resolved' : `resolved ${value}`;
              } catch (error) {
                return `${error.constructor.name}`;
              }
            };
            const given = [7, 1, 0, 7.9, -0.5, '12', 2147483647, undefined, null, false];
            const refused = [-1, 2147483648, NaN, Infinity, -Infinity, 'seven', {}, Symbol('x'), 10n];
            const results = [];
            for (const value of given) results.push(await outcome(() => navigator.setAppBadge(value)));
            results.push(await outcome(() => navigator.setAppBadge()));
            results.push(await outcome(() => navigator.clearAppBadge()));
            const sentBefore = window.__VANTO_BRIDGE__.calls.length;
            for (const value of refused) results.push(await outcome(() => navigator.setAppBadge(value)));
            return {
              results,
              sent: window.__VANTO_BRIDGE__.calls.map((call) => [call.command, call.args.contents]),
              sentByRefused: window.__VANTO_BRIDGE__.calls.length - sentBefore,
            };
          },
        },
      ],
      expect(report) {
        const seen = report.results[0];
        assert.deepEqual(seen.results, [...Array(12).fill('resolved'), ...Array(9).fill('TypeError')]);
        const badge = 'plugin:badge|set';
        assert.deepEqual(seen.sent, [
          [badge, 7], [badge, 1], [badge, 0], [badge, 7], [badge, 0], [badge, 12], [badge, 2147483647],
          [badge, null], [badge, 0], [badge, 0], [badge, null], [badge, 0],
        ]);
        assert.equal(seen.sentByRefused, 0);
      },
    },
    {
      name: 'a refusal by the shell is a NotAllowedError; without the bridge as well',
      steps: [
        {
          run: async () => {
            const names = [];
            window.__VANTO_BRIDGE__.rejectWith = 'Command plugin:badge|set not allowed by ACL';
            await navigator.setAppBadge(3).catch((error) => names.push(error.name));
            const bridge = window.__VANTO_BRIDGE__;
            delete window.__VANTO_BRIDGE__;
            await navigator.clearAppBadge().catch((error) => names.push(error.name));
            window.__VANTO_BRIDGE__ = bridge;
            return { names, sent: bridge.calls.length };
          },
        },
      ],
      expect(report) {
        assert.deepEqual(report.results[0], { names: ['NotAllowedError', 'NotAllowedError'], sent: 1 });
      },
    },
  ],
};

export const groups = [desktopGroup, linkGroup, openGroup, notificationGroup, clickGroup, badgeGroup];
