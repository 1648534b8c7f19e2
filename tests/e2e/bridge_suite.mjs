// The desktop API cases of tests/bridge/js, run inside the shell's own web engine. Each case gets a same-origin
// frame of a service page, in a runner document of its own: frames receive none of the shell's injected scripts, so the case page can install the
// cases' bridge double and the prepared desktop API script as its first script, ahead of its own. The top-level
// runner page asks the test (through the demo service) for real mouse clicks and key presses, and reports each
// case's result back to the service.
import { readFileSync } from 'node:fs';

import { collect, groups, initScript, pageHtml, prepareScript } from '../bridge/js/cases.mjs';

const script = prepareScript(readFileSync(new URL('../../src/bridge/desktop_api.js', import.meta.url), 'utf8'));

export const suiteCases = groups.flatMap((group, g) =>
  group.cases.map((theCase, c) => ({ id: `${g}/${c}`, group: group.name, name: theCase.name, theCase })));

// Inline scripts end at the first "</script"; nothing in the injected text may close the element early.
const inlineScript = (text) => `<script>${text.replace(/<\/script/gi, '<\\/script')}</script>`;

function casePage(theCase, origins) {
  const html = pageHtml(theCase, origins);
  return html.replace('<head>', `<head>${inlineScript(initScript(theCase, script))}`);
}

function runnerPage(origins) {
  const steps = (theCase) => (theCase.steps ?? []).map((step) => {
    if (step.run) return { run: String(step.run), arg: step.arg ?? null };
    if (step.click) return { click: String(step.click), button: step.button ?? 'left' };
    if (step.press) return { press: step.press, on: String(step.on) };
    return { unknown: JSON.stringify(step) };
  });
  const manifest = {
    context: { script, self: origins.self, cross: origins.cross, sibling: origins.sibling },
    collect: String(collect),
    cases: suiteCases.map(({ id, theCase }) => ({ id, steps: steps(theCase) })),
  };
  return `<!doctype html><html lang="en"><head><meta charset="utf-8"><title>desktop API cases</title>
<style>body{margin:0} iframe{position:fixed;left:0;top:0;width:1000px;height:640px;border:0;background:#fff}</style></head>
<body><script type="application/json" id="manifest">${JSON.stringify(manifest).replace(/</g, '\\u003c')}</script>
<script>
(async () => {
  const manifest = JSON.parse(document.getElementById('manifest').textContent);
  const input = async (request) => (await fetch('/__suite/input', { method: 'POST', body: JSON.stringify(request) })).json();
  const report = (key, value) => fetch('/__report', { method: 'POST', body: JSON.stringify({ key, value }) });
  const loaded = (frame) => new Promise((resolve) => frame.addEventListener('load', resolve, { once: true }));
  // The real input's event reaching the case frame, and then the end of the task that carried it (the click after
  // the release, the default actions): what the input did is done when this resolves. An input that misses the
  // frame fails the case. The release is awaited, not the click, which the bridge may stop before any listener of
  // the page; WebKitGTK hands the secondary button's press to a contextmenu event.
  const CLICK_EVENT = { left: 'mouseup', middle: 'mouseup', right: 'contextmenu' };
  const arrival = (win, type) => new Promise((resolve, reject) => {
    const missed = setTimeout(() => reject(new Error('no ' + type + ' event reached the case frame')), 10000);
    win.addEventListener(type, () => {
      clearTimeout(missed);
      setTimeout(resolve, 0);
    }, { capture: true, once: true });
  });
  function centre(frame, locator) {
    const element = frame.contentWindow.eval('(' + locator + ')()');
    element.scrollIntoView({ block: 'center' });
    const box = element.getBoundingClientRect();
    const at = frame.getBoundingClientRect();
    return { x: at.left + box.left + box.width / 2, y: at.top + box.top + box.height / 2 };
  }
  // One case per document, as a fresh page per case would have it; the page then moves on to the next one.
  const index = Number(new URLSearchParams(location.search).get('case') ?? 0);
  const entry = manifest.cases[index];
  if (entry === undefined) {
    location.href = '/app';
    return;
  }
  {
    let outcome;
    const frame = document.createElement('iframe');
    try {
      await input({ mark: 'start' });
      frame.src = '/__bridge-case/' + entry.id;
      const ready = loaded(frame);
      document.body.append(frame);
      await ready;
      const results = [];
      for (const step of entry.steps) {
        const win = frame.contentWindow;
        if (step.run) {
          const value = await win.eval('(' + step.run + ')(' + JSON.stringify(manifest.context) + ', ' + JSON.stringify(step.arg) + ')');
          results.push(value === undefined ? null : JSON.parse(JSON.stringify(value) ?? 'null'));
        } else if (step.click) {
          const done = arrival(win, CLICK_EVENT[step.button] ?? 'mouseup');
          await input({ click: centre(frame, step.click), button: step.button });
          await done;
          results.push(null);
        } else if (step.press) {
          win.eval('(' + step.on + ')().focus()');
          if (!win.document.hasFocus()) {
            // Keys go to the window that has the keyboard: the test gives it to the shell's window.
            const focused = arrival(win, 'focus');
            await input({ focus: true });
            await focused;
          }
          const done = arrival(win, 'keyup');
          await input({ press: step.press });
          await done;
          results.push(null);
        } else {
          throw new Error('unknown step ' + step.unknown);
        }
      }
      const collected = await frame.contentWindow.eval('(' + manifest.collect + ')()');
      const { opened } = await input({ mark: 'end' });
      outcome = { report: { ...JSON.parse(JSON.stringify(collected)), results, opened } };
    } catch (error) {
      outcome = { error: String(error) + (error && error.stack ? '\\n' + error.stack : '') };
    }
    frame.remove();
    await report('bridge-case:' + entry.id, outcome);
  }
  location.href = '/__bridge-suite?case=' + (index + 1);
})();
</script></body></html>`;
}

// Adds the suite's pages to `service`; `perform` carries out one input request of the runner page
// ({click: {x, y}, button} | {focus: true} | {press} | {mark: 'start' | 'end'}) and resolves with its answer.
// The service plays the page's own site; the cases' outside site is another host and port (its pages are never
// loaded, only linked), and its sibling is the service host on the demo service's second port.
export function suiteOrigins(service) {
  const otherPort = new URL(service.otherOrigin).port;
  return { self: service.origin, cross: `https://127.0.0.1:${otherPort}`, sibling: service.otherOrigin };
}

export function addBridgeSuite(service, perform) {
  const origins = suiteOrigins(service);
  const html = (response, text) => {
    response.writeHead(200, { 'content-type': 'text/html; charset=utf-8', 'cache-control': 'no-store' });
    response.end(text);
  };
  service.route('/__bridge-suite', (request, response) => html(response, runnerPage(origins)));
  for (const { id, theCase } of suiteCases) {
    service.route(`/__bridge-case/${id}`, (request, response) => html(response, casePage(theCase, origins)));
  }
  service.route('/__suite/input', async (request, response) => {
    const chunks = [];
    for await (const chunk of request) chunks.push(chunk);
    let answer;
    try {
      answer = await perform(JSON.parse(Buffer.concat(chunks).toString('utf8')));
    } catch (error) {
      answer = { error: String(error) };
    }
    response.writeHead(200, { 'content-type': 'application/json', 'cache-control': 'no-store' });
    response.end(JSON.stringify(answer ?? {}));
  });
}

export function environmentFor(service) {
  // Scripts in the case frame run as its first inline script, once the document element exists.
  return { ...suiteOrigins(service), initBeforeRoot: false };
}
