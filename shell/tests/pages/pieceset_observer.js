// The piece-set test's observer, put into the program's pages after the bridge (VK_TEST_INIT_SCRIPT of a test
// build). On the real application's settings page it chooses the set "edel" as a member would; on the home page it
// waits until the mini boards show the pieces of the inlined set and reports what they show. Reports go into the
// stand-in's request log.
(() => {
  if (window.top !== window || window.opener || location.pathname.startsWith('/__test/')) return;
  const base = window.__VK_SHELL__ && window.__VK_SHELL__.apiBase;
  if (!base) return;
  const report = (step, value) =>
    fetch(`${base}/__probe?${new URLSearchParams({ step, value: JSON.stringify(value) })}`, { mode: 'no-cors', cache: 'no-store' });
  const tick = () => new Promise((resolve) => setTimeout(resolve, 100));
  async function until(check, ms = 45000) {
    for (const end = Date.now() + ms; Date.now() < end; await tick()) {
      const value = check();
      if (value) return value;
    }
    return null;
  }

  // What the first mini board referred to when it was drawn, and the symbols in the holder then.
  let first = null;
  new MutationObserver((records, observer) => {
    const mini = document.querySelector('svg.mini-board');
    if (!mini) return;
    observer.disconnect();
    const king = document.querySelector('#vk-pieces #vkp-wk');
    first = {
      refs: [...new Set([...mini.querySelectorAll('use')].map((u) => u.getAttribute('href').replace(/#.*/, '#')))],
      symbols: king ? king.getAttribute('viewBox') : null,
    };
  }).observe(document, { childList: true, subtree: true });

  function shown() {
    const uses = [...document.querySelectorAll('#view svg.mini-board use')];
    const king = document.querySelector('#vk-pieces #vkp-wk');
    const refs = uses.map((u) => u.getAttribute('href'));
    return {
      figuren: document.documentElement.getAttribute('data-figuren'),
      symbols: king ? king.getAttribute('viewBox') : null,
      pieces: uses.length,
      astray: [...new Set(refs.filter((h) => !/^#vkp-[wb][kqrbnp]$/.test(h) || !document.getElementById(h.slice(1))))],
      empty: uses.filter((u) => u.getBoundingClientRect().width === 0).length,
    };
  }

  async function choose() {
    const input = await until(() => {
      const el = document.getElementById('board-set-edel');
      return el && !el.disabled ? el : null;
    });
    if (!input) return report('chosen', { error: 'the settings offer no set "edel"' });
    input.click();
    await until(() => document.querySelector('#board-set-edel:checked:not([disabled])') && document.documentElement.getAttribute('data-figuren') === 'edel');
    return report('chosen', { figuren: document.documentElement.getAttribute('data-figuren') });
  }

  async function look() {
    const done = (s) => s.pieces > 0 && s.symbols === '0 0 128 128' && s.astray.length === 0 && s.empty === 0;
    await until(() => document.querySelector('#view [data-view="home"] svg.mini-board') && done(shown()));
    return report('home', { ...shown(), first });
  }

  function start() {
    if (location.pathname === '/menue/einstellungen') choose();
    // The program's start address "/" arrives as the entry page's own address.
    else if (location.pathname === '/' || location.pathname === '/index.html') look();
  }
  if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', start);
  else start();
})();
