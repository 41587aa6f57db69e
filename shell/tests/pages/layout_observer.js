// The layout test's observer, put into the program's pages after the bridge (VK_TEST_INIT_SCRIPT of a test build).
// On the home page it opens anna's game 4711 as a member does, by its row; on the game page it reports where the
// board and the side column stand: "wide" once the page is at least 1000 px wide with the side column beside the
// board, "narrow" once the test has dragged the window to 390 px and the side column stands below the board,
// and "wide" again once the window is wide again and the columns stand side by side. When a layout does not come,
// it reports what the page shows after 20 s. Reports go into the stand-in's request log.
(() => {
  if (window.top !== window || window.opener || location.pathname.startsWith('/__test/')) return;
  const base = window.__VK_SHELL__ && window.__VK_SHELL__.apiBase;
  if (!base) return;
  const report = (step, value) =>
    fetch(`${base}/__probe?${new URLSearchParams({ step, value: JSON.stringify(value) })}`, { mode: 'no-cors', cache: 'no-store' });
  const frame = () => new Promise((resolve) => requestAnimationFrame(() => resolve()));
  async function until(check, ms = 45000) {
    for (const end = Date.now() + ms; Date.now() < end; await frame()) {
      const value = check();
      if (value) return value;
    }
    return null;
  }
  // Resolves at the first resize event after which the window's width passes the test; reads nothing of the layout
  // while the window is being dragged.
  const resized = (fits) =>
    new Promise((resolve) =>
      addEventListener('resize', function heard() {
        if (!fits(innerWidth)) return;
        removeEventListener('resize', heard);
        resolve();
      }),
    );

  const box = (sel) => {
    const el = document.querySelector(sel);
    if (!el) return null;
    const r = el.getBoundingClientRect();
    return { left: Math.round(r.left), top: Math.round(r.top + scrollY), right: Math.round(r.right), bottom: Math.round(r.bottom + scrollY) };
  };
  const columns = () => ({
    width: innerWidth,
    scrollWidth: document.scrollingElement.scrollWidth,
    board: box('#view .game-layout > .board-col'),
    side: box('#view .game-layout > .side-col'),
    // For a failure's reader: the grid's columns as computed, and whether the window's width rules say narrow.
    grid: getComputedStyle(document.querySelector('#view .game-layout')).gridTemplateColumns,
    narrowRules: !matchMedia('(min-width: 600px)').matches,
  });
  const beside = (c) => c.board && c.side && c.side.left >= c.board.right && c.side.top < c.board.bottom;
  const below = (c) => c.board && c.side && c.side.top >= c.board.bottom;

  async function watch() {
    const row = await until(() => document.querySelector('#view [data-view="home"] a.game-row[href="/partien/4711"]'));
    if (!row) return report('failed', 'no row of game 4711 on the home page');
    row.click();
    const drawn = await until(() => location.pathname === '/partien/4711' && document.querySelector('#view .game-layout > .side-col') && document.querySelector('#view vk-board'));
    if (!drawn) return report('failed', 'no game page');
    await until(() => innerWidth >= 1000 && beside(columns()));
    await report('wide', columns());
    await resized((w) => w <= 390);
    await until(() => below(columns()), 20000);
    await report('narrow', columns());
    await resized((w) => w >= 1100);
    await until(() => beside(columns()), 20000);
    await report('wide', columns());
  }
  if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', watch);
  else watch();
})();
