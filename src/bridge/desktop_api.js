// VANTO desktop API: desktop marker, outward links, OS notifications and the unread badge for every page of the main window.
;(function () {
  'use strict';

  // Web URLs, mail and telephone links: the only schemes the shell's URL opener accepts.
  const SCHEMES = /^(?:https?|mailto|tel):$/;

  // Enough for every notification still on screen; older ones are forgotten so a busy page cannot grow the map without end.
  const KEPT = 200;

  const desktop = Object.freeze({ platform: '__VANTO_PLATFORM__', version: '__VANTO_VERSION__' });

  // The bridge is looked up at every call, never kept: the shell owns it and may install it late or replace it.
  // A refusal, a failure or a missing bridge all mean the same to the page: nothing happens.
  function invokeQuietly(command, args) {
    let reply;
    try {
      reply = window.__VANTO_BRIDGE__.invoke(command, args);
    } catch {
      return;
    }
    Promise.resolve(reply).catch(function ignore() {});
  }

  function openExternal(url) {
    invokeQuietly('plugin:opener|open_url', { url: url.href });
  }

  function markDocument() {
    const root = document.documentElement;
    // A document whose root is no HTML or SVG element has no dataset to mark.
    if (root !== null && root.dataset !== undefined) root.dataset.desktop = desktop.platform;
  }

  // Answers the URL to send outward, or null when the anchor is left to the page and the shell's own handling.
  // A resolved href that is no valid URL throws here, before any default action is cancelled, so the click goes on untouched.
  function outward(anchor) {
    if (anchor.hasAttribute('download')) return null;
    const url = new URL(anchor.href, location.href);
    if (!SCHEMES.test(url.protocol)) return null;
    if (url.origin !== location.origin) return url;
    // Case-sensitive on purpose: other spellings are left to the shell's new-window handling.
    if (anchor.getAttribute('target') === '_blank') return url;
    return null;
  }

  // Area elements and SVG links are not HTML anchors and are never taken.
  function linkOf(event) {
    for (const node of event.composedPath()) {
      if (node instanceof HTMLAnchorElement && node.href !== '') return node;
    }
    return null;
  }

  // Runs in the capture phase on window, ahead of every listener the page adds, because the web view does not reliably
  // hand target=_blank links to the shell. Stopping propagation also keeps the URL opener's own click listener from
  // opening the same URL a second time.
  function onClick(event) {
    if (event.button > 1) return;
    const anchor = linkOf(event);
    if (anchor === null) return;
    const url = outward(anchor);
    if (url === null) return;
    event.preventDefault();
    event.stopImmediatePropagation();
    openExternal(url);
  }

  Object.defineProperty(window, '__VANTO_DESKTOP__', { value: desktop });

  if (document.documentElement !== null) {
    markDocument();
  } else {
    document.addEventListener('DOMContentLoaded', markDocument, { once: true });
  }

  window.addEventListener('click', onClick, true);
  window.addEventListener('auxclick', onClick, true);

  const nativeOpen = window.open.bind(window);
  window.open = function open(target, name, features) {
    if (target === undefined || target === '') return nativeOpen(target, name, features);
    const url = new URL(`${target}`, location.href);
    // Even a URL of the page's own origin leaves: the shell has one window and never opens a second.
    if (SCHEMES.test(url.protocol)) {
      openExternal(url);
      return null;
    }
    return nativeOpen(target, name, features);
  };

  const notes = new Map();

  // The operating system owns the permission, so the page always sees it granted.
  class DesktopNotification extends EventTarget {
    constructor(title, options) {
      super();
      const given = options ?? {};
      this.title = `${title}`;
      this.body = given.body ?? '';
      this.tag = given.tag ?? '';
      this.onclick = null;
      this.onclose = null;
      const id = Math.floor(Math.random() * 0x7fffffff);
      this.close = function close() {
        notes.delete(id);
      };
      notes.set(id, this);
      if (notes.size > KEPT) notes.delete(notes.keys().next().value);
      invokeQuietly('plugin:notification|notify', { options: { id, title: this.title, body: this.body } });
    }

    static get permission() {
      return 'granted';
    }

    static set permission(ignored) {}

    static requestPermission(callback) {
      if (callback !== undefined && callback !== null) callback('granted');
      return Promise.resolve('granted');
    }
  }
  Object.freeze(DesktopNotification);

  // A report for an id this document does not hold (never shown, evicted, closed, already clicked, from an earlier
  // document, or a detail that is not a number) finds no entry and does nothing.
  function onNoteClick(event) {
    const note = notes.get(event.detail);
    if (note === undefined) return;
    notes.delete(event.detail);
    const click = new Event('click');
    if (note.onclick !== undefined && note.onclick !== null) note.onclick(click);
    note.dispatchEvent(click);
  }
  window.addEventListener('vanto:note-click', onNoteClick);

  // The unread badge. Chromium has its own setAppBadge, but in an embedded view it reaches no dock or taskbar, so
  // the page gets this one in every engine.
  const MAX_BADGE = 0x7fffffff;

  // The Badging API's argument: an unsigned long long with [EnforceRange] (whole numbers past the point are cut
  // off; NaN, infinities and values out of range are refused), with the shell's own upper bound. Symbols and BigInts
  // throw their TypeError in the unary plus, as in the engine's own conversion.
  function badgeContents(contents) {
    if (contents === undefined) return null;
    const whole = Math.trunc(+contents);
    if (!Number.isFinite(whole) || whole < 0 || whole > MAX_BADGE) {
      throw new TypeError(`The badge must be a whole number from 0 to ${MAX_BADGE}.`);
    }
    return whole + 0;
  }

  function sendBadge(contents) {
    let reply;
    try {
      reply = window.__VANTO_BRIDGE__.invoke('plugin:badge|set', { contents });
    } catch {
      reply = Promise.reject();
    }
    return Promise.resolve(reply).then(
      function settled() {},
      function refused() {
        throw new DOMException('The badge cannot be set from this page.', 'NotAllowedError');
      },
    );
  }

  function setAppBadge(contents) {
    let checked;
    try {
      checked = badgeContents(contents);
    } catch (error) {
      return Promise.reject(error);
    }
    return sendBadge(checked);
  }

  function clearAppBadge() {
    return sendBadge(0);
  }

  for (const method of [setAppBadge, clearAppBadge]) {
    Object.defineProperty(navigator, method.name, { configurable: true, enumerable: true, writable: true, value: method });
  }

  // An accessor replaces whatever stood there, and its setter makes later plain assignments (the page's, or the
  // notification service's own substitute's) leave this class in place whichever script ran first.
  Object.defineProperty(window, 'Notification', {
    configurable: true,
    enumerable: false,
    get() {
      return DesktopNotification;
    },
    set(ignored) {},
  });
})();
