// Runs in a script world of the shell's own, in the top-level document only:
// page scripts can neither see nor call it, nor make events it trusts. It tells
// the shell each time the user presses a key or a button in the document (the
// input events that give a page activation in HTML), before the page's own
// handlers run, so that a dialog the page opens for that press is known to be
// the user's.
(() => {
  const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.vantoUserActivation;
  if (!handler) return;
  const tell = () => {
    try {
      handler.postMessage('');
    } catch (ignored) {
      // Without the message the dialog is judged as one the page asked for.
    }
  };
  const options = { capture: true, passive: true };
  addEventListener('keydown', (event) => {
    if (event.isTrusted && event.key !== 'Escape') tell();
  }, options);
  addEventListener('mousedown', (event) => {
    if (event.isTrusted) tell();
  }, options);
  addEventListener('pointerup', (event) => {
    if (event.isTrusted && event.pointerType !== 'mouse') tell();
  }, options);
  addEventListener('touchend', (event) => {
    if (event.isTrusted) tell();
  }, options);
})();
