// The observer that tools/bench/startup.mjs puts into the pages it measures: in the program after the bridge
// (VK_TEST_INIT_SCRIPT of a test build), in Chromium as the entry page's first script. It tells the benchmark
// when the first view stands drawn, with the page's own times (navigation start as wall-clock time, and from it
// DOMContentLoaded and the drawing), waits for the benchmark's word to open a game in a window of its own, the
// way the game page does, and tells it when that window's board stands.
(() => {
  const base = (window.__VK_SHELL__ && window.__VK_SHELL__.apiBase) || location.origin;
  const send = (what, body) => fetch(`${base}/__bench/${what}`, { method: 'POST', mode: 'no-cors', cache: 'no-store', body });
  const game = location.pathname.startsWith('/partien/');
  const bare = location.pathname === '/__bench/bare';

  const times = () => {
    const nav = performance.getEntriesByType('navigation')[0];
    return JSON.stringify({
      origin: performance.timeOrigin,
      dcl: nav ? nav.domContentLoadedEventStart : NaN,
      drawn: performance.now(),
    });
  };

  const drawn = () => {
    if (bare) return document.readyState !== 'loading';
    if (game) {
      const board = document.querySelector('#view vk-board');
      return !!board && Object.keys(board.pieces ?? {}).length >= 30 && !!board.querySelector('svg');
    }
    const view = document.querySelector('#view > [data-view]');
    return !!view && !view.querySelector('.spinner');
  };

  const openGame = () => {
    const path = '/partien/4711';
    if (window.VK_NATIVE) window.VK_NATIVE.openWindow(path, { key: 'partie-4711', title: 'Partie' });
    else window.open(path, 'partie-4711', 'popup,width=820,height=860');
  };

  let seen = false;
  const check = () => {
    if (seen || !drawn()) return;
    seen = true;
    observer.disconnect();
    send(game ? 'second' : 'first', times());
    if (!game && !bare) fetch(`${base}/__bench/go`, { mode: 'no-cors', cache: 'no-store' }).then(openGame);
  };
  const observer = new MutationObserver(check);
  observer.observe(document, { childList: true, subtree: true });
  if (bare) document.addEventListener('DOMContentLoaded', check);
})();
