// Runs first in every frame of the main window. In a frame whose document is
// not of the service (an advertisement, an embedded site) the page's modal
// dialogs (print, alert, confirm, prompt) open only on its user's click or key
// press; otherwise they answer at once as if dismissed, so that such a frame
// cannot hold the window with them. The service's own documents keep them as
// the engine offers them.
(() => {
  if (location.origin === '__SERVICE_ORIGIN__') return;
  const activation = navigator.userActivation;
  const active = () => Boolean(activation && activation.isActive);
  for (const [name, dismissed] of [['alert', undefined], ['confirm', false], ['prompt', null], ['print', undefined]]) {
    const own = window[name];
    if (typeof own !== 'function') continue;
    const guarded = function (...args) {
      return active() ? Reflect.apply(own, this, args) : dismissed;
    };
    // Fixed in place: the frame cannot put the engine's own back.
    Object.defineProperty(window, name, { value: guarded, writable: false, configurable: false, enumerable: true });
  }
})();
