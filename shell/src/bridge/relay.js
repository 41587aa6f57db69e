// The bridge's only way to the shell. This script runs in a script world of its own, in the top frame of the
// application's pages only; the shell's handler "vk" exists in that world alone, so neither the page's scripts
// nor any frame can post to it. The bridge script (bridge.js, in the page's world) hands over each command as
// text in a "vk-bridge-out" event on window and gets the answer in a "vk-bridge-in" event; the capturing
// listeners, registered before any page script runs, stop both events, so no script after them sees one.
(function () {
  'use strict';

  const vk = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.vk;
  if (!vk || typeof vk.postMessage !== 'function') return;
  const post = vk.postMessage.bind(vk);
  const Custom = window.CustomEvent;
  const answer = window.dispatchEvent.bind(window);

  // Text only, so nothing that reaches WebKit's serializer can be nested; and not without end.
  const MAX_TEXT = 16 * 1024 * 1024;

  function reply(id, result) {
    answer(new Custom('vk-bridge-in', { detail: JSON.stringify(Object.assign({ i: id }, result)) }));
  }

  window.addEventListener(
    'vk-bridge-out',
    (event) => {
      event.stopImmediatePropagation();
      // Taken: the bridge knows that its message reached a relay.
      event.preventDefault();
      let id = null;
      let text = null;
      try {
        const parcel = JSON.parse(String(event.detail));
        id = Number.isSafeInteger(parcel.i) ? parcel.i : null;
        text = typeof parcel.m === 'string' ? parcel.m : null;
      } catch (e) {
        id = null;
      }
      if (id === null) return;
      if (text === null || text.length > MAX_TEXT) {
        reply(id, { e: 'invalid message' });
        return;
      }
      let sent;
      try {
        sent = post(text);
      } catch (e) {
        reply(id, { e: e && typeof e.message === 'string' ? e.message : String(e) });
        return;
      }
      Promise.resolve(sent).then(
        (envelope) => reply(id, typeof envelope === 'string' ? { r: envelope } : {}),
        (e) => reply(id, { e: e && typeof e.message === 'string' ? e.message : String(e) }),
      );
    },
    true,
  );
})();
