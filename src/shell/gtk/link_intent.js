// Runs in a script world of the shell's own, in the top-level document only:
// page scripts can neither see nor call it. When a link of this document is
// followed in this document, it names the link's URL to the shell just before
// the engine asks whether to follow it, so that the shell knows that question
// is about the top-level document.
(() => {
  const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.vantoLinkIntent;
  if (!handler) return;
  const opensHere = (link) => {
    const base = document.querySelector('base[target]');
    const target = link.getAttribute('target') ?? (base ? base.getAttribute('target') : '') ?? '';
    const name = target.trim().toLowerCase();
    return name === '' || name === '_self' || name === '_top' || name === '_parent';
  };
  // Bubbling, registered before any page script: the page's own handlers on the
  // way have had their say, and a link they cancelled is not followed.
  addEventListener('click', (event) => {
    if (event.defaultPrevented || event.button !== 0) return;
    // With a modifier the engine opens a new window or saves the target instead.
    if (event.ctrlKey || event.shiftKey || event.metaKey || event.altKey) return;
    const link = event.composedPath().find((node) => node instanceof HTMLAnchorElement || node instanceof HTMLAreaElement);
    if (!link || !link.hasAttribute('href') || link.hasAttribute('download') || !opensHere(link)) return;
    try {
      handler.postMessage(link.href);
    } catch (ignored) {
      // Without the message the navigation is judged the way any other is.
    }
  });
})();
