// Runs in every document, before the page's scripts. WebKitGTK's permission
// requests do not say which document made them, so each call that may bring
// one names its document to the shell first, over the bridge's transport,
// where the engine itself writes the calling document's origin on the request.
// The call goes on to the engine once the shell has the name; once the engine
// has answered it, the shell is told, so that a naming no request used (the
// engine answered by itself) is never taken for a later request's.
(() => {
  const post = window.fetch.bind(window);
  const apply = Reflect.apply;
  const Request = window.XMLHttpRequest;
  const { open, send } = Request.prototype;
  const ENDPOINT = 'vanto-ipc://localhost/' + encodeURIComponent('__VANTO_CAPABILITY__|intent');
  const topLevel = window.top === window;
  // This document's name for itself, and its calls' numbers: a naming belongs to one call of one document.
  const documentName = crypto.randomUUID();
  let lastCall = 0;

  // Where the engine cannot say, the engine's own rule stands: it asks for pointer lock and the clipboard only on
  // the user's activation.
  function activation() {
    const state = navigator.userActivation;
    return state === undefined || state.isActive === true;
  }

  // Resolves once the shell has the name, or has failed to take it, with the call's number and the shell's reply:
  // false where the shell refuses the call outright (full screen), else null. The call goes on unless refused.
  function name(kind) {
    const call = ++lastCall;
    const body = JSON.stringify({ kind, top: topLevel, activation: activation(), document: documentName, call });
    return post(ENDPOINT, { method: 'POST', body }).then(
      (reply) => (reply.ok ? reply.json() : null),
      () => null,
    ).then((verdict) => ({ call, verdict }), () => ({ call, verdict: null }));
  }

  function settled(call) {
    post(ENDPOINT, { method: 'POST', body: JSON.stringify({ settled: call, document: documentName }) })
      .catch(() => {});
  }

  // Tells the shell once the promise `result` has settled, and hands it on. A call that answers at once (pointer
  // lock) may still bring its request after it returns: its naming is left to go stale.
  function reportSettled(call, result) {
    if (result === null || (typeof result !== 'object' && typeof result !== 'function') ||
        typeof result.then !== 'function') {
      return result;
    }
    return result.then((value) => { settled(call); return value; }, (error) => { settled(call); throw error; });
  }

  // The engine gives the clipboard's contents and pointer lock only while it is still handling the user's press
  // (not on the activation the press leaves behind, which full screen and capture take), and no reply of the shell's
  // comes back within it. These are named with a synchronous request: the shell has the name before the call goes
  // on, and the call still runs inside the press.
  function nameAtOnce(kind) {
    const call = ++lastCall;
    const body = JSON.stringify({ kind, top: topLevel, activation: activation(), document: documentName, call });
    try {
      const request = new Request();
      apply(open, request, ['POST', ENDPOINT, false]);
      apply(send, request, [body]);
    } catch (ignored) {
      // Unnamed, the request is taken for an unknown frame's and refused.
    }
    return call;
  }

  function mediaKind(constraints) {
    const audio = Boolean(constraints && constraints.audio);
    const video = Boolean(constraints && constraints.video);
    if (audio && video) return 'camera_and_microphone';
    return audio ? 'microphone' : 'camera';
  }

  // A frozen owner (the desktop API's own Notification, which never reaches the engine) is left as it is.
  function wrap(owner, method, kindOf) {
    if (owner === undefined || Object.isFrozen(owner) || typeof owner[method] !== 'function') return;
    const original = owner[method];
    const named = {
      [method](...args) {
        return name(kindOf(args)).then(({ call, verdict }) => {
          // As the engine answers a request it refuses.
          if (verdict === false) {
            settled(call);
            throw new TypeError('Full screen is not allowed here.');
          }
          let result;
          try {
            result = original.apply(this, args);
          } catch (error) {
            settled(call);
            throw error;
          }
          return reportSettled(call, result);
        });
      },
    }[method];
    Object.defineProperty(owner, method, { configurable: true, enumerable: true, writable: true, value: named });
  }

  function wrapAtOnce(owner, method, kind) {
    if (owner === undefined || typeof owner[method] !== 'function') return;
    const original = owner[method];
    const named = {
      [method](...args) {
        const call = nameAtOnce(kind);
        let result;
        try {
          result = apply(original, this, args);
        } catch (error) {
          settled(call);
          throw error;
        }
        return reportSettled(call, result);
      },
    }[method];
    Object.defineProperty(owner, method, { configurable: true, enumerable: true, writable: true, value: named });
  }

  // The callback forms answer through their callbacks; a watch is known to the page by a number of the wrapper's
  // own until the engine's is there.
  function wrapGeolocation(owner) {
    if (owner === undefined) return;
    const { getCurrentPosition, watchPosition, clearWatch } = owner;
    const watches = new Map();
    let nextWatch = 1;
    // The engine answers through the callbacks: the first answer settles the call.
    function answered(call, callback) {
      let first = true;
      return function (...values) {
        if (first) settled(call);
        first = false;
        if (typeof callback === 'function') return callback.apply(this, values);
        return undefined;
      };
    }
    const methods = {
      getCurrentPosition(success, error, ...rest) {
        name('geolocation').then(({ call }) => {
          getCurrentPosition.call(this, answered(call, success), answered(call, error), ...rest);
        });
      },
      watchPosition(success, error, ...rest) {
        const id = nextWatch++;
        watches.set(id, null);
        name('geolocation').then(({ call }) => {
          if (!watches.has(id)) {
            settled(call);
            return;
          }
          watches.set(id, watchPosition.call(this, answered(call, success), answered(call, error), ...rest));
        });
        return id;
      },
      clearWatch(id) {
        const engineId = watches.get(id);
        watches.delete(id);
        if (engineId !== undefined && engineId !== null) clearWatch.call(this, engineId);
      },
    };
    if (typeof getCurrentPosition !== 'function' || typeof watchPosition !== 'function') return;
    for (const [method, value] of Object.entries(methods)) {
      Object.defineProperty(owner, method, { configurable: true, enumerable: true, writable: true, value });
    }
  }

  const media = globalThis.MediaDevices && MediaDevices.prototype;
  wrap(media, 'getUserMedia', (args) => mediaKind(args[0]));
  wrap(media, 'getDisplayMedia', () => 'display_capture');
  wrap(media, 'enumerateDevices', () => 'device_info');
  const clipboard = globalThis.Clipboard && Clipboard.prototype;
  wrapAtOnce(clipboard, 'read', 'clipboard_read');
  wrapAtOnce(clipboard, 'readText', 'clipboard_read');
  wrapAtOnce(globalThis.Element && Element.prototype, 'requestPointerLock', 'pointer_lock');
  wrap(globalThis.Element && Element.prototype, 'requestFullscreen', () => 'fullscreen');
  wrap(globalThis.Element && Element.prototype, 'webkitRequestFullscreen', () => 'fullscreen');
  wrap(globalThis.Element && Element.prototype, 'webkitRequestFullScreen', () => 'fullscreen');
  wrap(globalThis.Notification, 'requestPermission', () => 'notifications');
  const geolocation = globalThis.Geolocation && Geolocation.prototype;
  wrapGeolocation(geolocation);
})();
