// Link clicks that would open a new browsing context (target=_blank, or ctrl/shift held)
// are taken from the engine and handed on as a new-window request for the address. The
// window's new-window rule decides what happens: in the main window the address opens in
// the default browser. (The opener facility's own command is granted to no page, so asking
// it instead would open nothing.)
(function () {
  'use strict';
  const apply = Reflect.apply;
  const open = window.open;
  const protocols = ['http:', 'https:', 'mailto:', 'tel:'];
  window.addEventListener('click', (event) => {
    if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey) return;
    const anchor = event.composedPath().find((element) => element instanceof HTMLAnchorElement);
    if (!anchor || !anchor.href) return;
    if (anchor.target !== '_blank' && !event.ctrlKey && !event.shiftKey) return;
    let url;
    try {
      url = new URL(anchor.href);
    } catch (_) {
      return;
    }
    if (!protocols.includes(url.protocol)) return;
    event.preventDefault();
    apply(open, window, [url.href, '_blank', 'noopener']);
  });
})();
