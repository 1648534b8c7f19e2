// VANTO bridge transport, page side: carries page calls to the shell and the shell's events back to the page.
;(function () {
  'use strict';

  // Kept at start, so that a page replacing its own globals later cannot reroute or break the calls.
  const post = window.fetch.bind(window);
  const stringify = JSON.stringify;
  const parse = JSON.parse;
  const encode = encodeURIComponent;
  const Waiting = Promise;
  const ENDPOINT = 'vanto-ipc://localhost/';
  const DRAG_REGION = 'data-vanto-drag-region';

  // Calls on their way to the shell at once; the others wait here, in order, holding no more than the page's own
  // arguments. Every call in flight costs the web process a request and its body, which it does not give back to
  // the system once a burst of them is answered: a page that starts thousands at once would leave it that large.
  // The shell serves a few dozen at a time anyway.
  const IN_FLIGHT = 16;
  // A queue by index, with no array method a page could replace: calls from `head` to `tail`.
  let waiting = new Map();
  let head = 0;
  let tail = 0;
  let inFlight = 0;

  // Event handlers by the number the shell is given in "plugin:event|listen" and hands back to __emit.
  const handlers = new Map();
  let nextHandler = 1;

  function send(command, args) {
    let body;
    try {
      body = stringify(args === undefined ? {} : args);
    } catch (error) {
      return Waiting.reject(error);
    }
    return post(ENDPOINT + encode(command), { method: 'POST', body: body }).then(function read(reply) {
      return reply.text().then(function settle(text) {
        if (!reply.ok) throw text;
        return text === '' ? null : parse(text);
      });
    });
  }

  function sendNext() {
    while (inFlight < IN_FLIGHT && head < tail) {
      const call = waiting.get(head);
      waiting.delete(head);
      head += 1;
      // A fresh map once drained, so that one burst's entries leave nothing behind.
      if (head === tail) waiting = new Map();
      inFlight += 1;
      send(call.command, call.args).then(call.resolve, call.reject).then(function sent() {
        inFlight -= 1;
        sendNext();
      });
    }
  }

  // Resolves with the command's JSON result; rejects with the shell's message text (a refusal included). The
  // arguments are read as the call goes to the shell: at once, unless many calls are already on their way, when
  // it waits its turn holding the page's own arguments rather than a copy of each.
  function invoke(command, args) {
    const name = String(command);
    return new Waiting(function queue(resolve, reject) {
      waiting.set(tail, { command: name, args: args, resolve: resolve, reject: reject });
      tail += 1;
      sendNext();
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
