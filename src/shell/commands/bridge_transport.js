// VANTO bridge transport, page side: carries page calls to the shell and the shell's events back to the page.
;(function () {
  'use strict';

  // Kept at start, so that a page replacing its own globals later cannot reroute or break the calls.
  const post = window.fetch.bind(window);
  const stringify = JSON.stringify;
  const parse = JSON.parse;
  const encode = encodeURIComponent;
  const ENDPOINT = 'vanto-ipc://localhost/';
  const DRAG_REGION = 'data-vanto-drag-region';

  // Event handlers by the number the shell is given in "plugin:event|listen" and hands back to __emit.
  const handlers = new Map();
  let nextHandler = 1;

  // Resolves with the command's JSON result; rejects with the shell's message text (a refusal included).
  function invoke(command, args) {
    return post(ENDPOINT + encode(String(command)), { method: 'POST', body: stringify(args === undefined ? {} : args) })
      .then(function read(reply) {
        return reply.text().then(function settle(text) {
          if (!reply.ok) throw text;
          return text === '' ? null : parse(text);
        });
      });
  }

  function __emit(handler, event) {
    const callback = handlers.get(handler);
    if (callback !== undefined) callback(event);
  }

  function unlisten(event, eventId) {
    for (const [handler, entry] of handlers) {
      if (entry.eventId === eventId) handlers.delete(handler);
    }
    return invoke('plugin:event|unlisten', { event: event, eventId: eventId });
  }

  // Resolves with a function that ends the subscription.
  function listen(event, callback) {
    const handler = nextHandler++;
    const entry = function deliver(payload) {
      callback(payload);
    };
    handlers.set(handler, entry);
    return invoke('plugin:event|listen', { event: event, handler: handler }).then(
      function listening(eventId) {
        entry.eventId = eventId;
        return function stop() {
          return unlisten(event, eventId);
        };
      },
      function refused(reason) {
        handlers.delete(handler);
        throw reason;
      },
    );
  }

  // The element pressed must carry the attribute itself: buttons inside a title bar stay buttons.
  function onMouseDown(event) {
    if (event.button !== 0) return;
    const target = event.target;
    if (!(target instanceof Element) || !target.hasAttribute(DRAG_REGION)) return;
    event.preventDefault();
    const command = event.detail === 2 ? 'plugin:window|internal_toggle_maximize' : 'plugin:window|start_dragging';
    invoke(command, {}).catch(function ignore() {});
  }

  const bridge = Object.freeze({ invoke: invoke, listen: listen, unlisten: unlisten, __emit: __emit });
  // Neither writable nor configurable: no script of the page can put another object in its place.
  Object.defineProperty(window, '__VANTO_BRIDGE__', { value: bridge, writable: false, configurable: false, enumerable: false });
  window.addEventListener('mousedown', onMouseDown, true);
})();
