// Runs first in every frame of the main window. In a frame whose document is
// not of the service (an advertisement, an embedded site) the page's modal
// dialogs (print, alert, confirm, prompt) open only on its user's click or key
// press; otherwise they answer at once as if dismissed, so that such a frame
// cannot hold the window with them. The service's own documents keep them as
// the engine offers them; where the window shell learns of the user's presses
// through this script (it puts a secret mark of its own below), a dialog the
// service opens for the user's press carries the mark at the end of its text,
// for the shell to take off and to know the dialog is the user's.
(() => {
  const mark = '__VANTO_ACTIVATION_MARK__';
  const service = location.origin === '__SERVICE_ORIGIN__';
  if (service && mark === '') return;
  // Taken now, before any page script could replace them.
  const apply = Reflect.apply;
  const activation = navigator.userActivation;
  const activeGetter = typeof UserActivation === 'function'
    ? Object.getOwnPropertyDescriptor(UserActivation.prototype, 'isActive')?.get : undefined;
  const active = () => Boolean(activation && activeGetter && apply(activeGetter, activation, []));
  // A press of the user's (the input events that give a page activation) not yet answered by a dialog.
  let pressed = false;
  const press = (event) => {
    if (event.isTrusted) pressed = true;
  };
  if (service) {
    addEventListener('keydown', (event) => {
      if (event.key !== 'Escape') press(event);
    }, true);
    addEventListener('mousedown', press, true);
    addEventListener('pointerup', (event) => {
      if (event.pointerType !== 'mouse') press(event);
    }, true);
    addEventListener('touchend', press, true);
  }
  for (const [name, dismissed] of [['alert', undefined], ['confirm', false], ['prompt', null], ['print', undefined]]) {
    const own = window[name];
    if (typeof own !== 'function') continue;
    const guarded = service
      ? function (...args) {
        if (name === 'print' || !pressed || !active()) return apply(own, this, args);
        pressed = false;
        const text = (args.length > 0 ? String(args[0]) : '') + mark;
        return apply(own, this, args.length > 1 ? [text, args[1]] : [text]);
      }
      : function (...args) {
        return active() ? apply(own, this, args) : dismissed;
      };
    // Fixed in place: the frame cannot put the engine's own back.
    Object.defineProperty(window, name, { value: guarded, writable: false, configurable: false, enumerable: true });
  }
})();
