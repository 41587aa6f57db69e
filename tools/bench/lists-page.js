// The observer that tools/bench/lists-shell.mjs puts into the program's pages (VK_TEST_INIT_SCRIPT of a test
// build). Once the real application stands on "/" with a member signed in, it opens "/partien?f=running" by the
// router again and again, with the mini boards and without them in turn, and reports each run to the benchmark:
// from the end of the /api/games/mine answer to the 200th row in the list, to the frame after it, and (with the
// boards) to the frame in which every row in view holds its drawn board.
(() => {
  if (location.pathname.startsWith('/__test/') || window.opener) return;
  const base = (window.__VK_SHELL__ && window.__VK_SHELL__.apiBase) || location.origin;
  const send = (body) => fetch(`${base}/__bench/list`, { method: 'POST', mode: 'no-cors', cache: 'no-store', body: JSON.stringify(body) });
  const ROWS = 200;
  const RUNS = 200;
  const frame = () => new Promise((resolve) => requestAnimationFrame(() => resolve(performance.now())));
  const rows = () => document.querySelectorAll('[data-list] .game-row');
  const inView = () =>
    [...rows()].filter((row) => {
      const r = row.getBoundingClientRect();
      return r.bottom > 0 && r.top < innerHeight;
    });
  // A board with its pieces: an svg with its references, or (the one-element boards) a background that names them.
  // A user script has no base address for its imports: the page's own modules by their full address.
  const load = (file) => import(new URL(file, location.href).href);
  const drawn = (row) => !!row.querySelector('svg.mini-board use, .mini-board[style*="url("]');

  async function run(boards) {
    const main = await load('/app/main.js');
    const board = await load('/app/ui/board.js');
    const parts = await load('/app/ui/parts.js');
    await main.navigate('/');
    (await load('/app/api.js')).clearCache();
    const plug = board.miniBoardNear ?? board.miniBoardSvg;
    parts.setMiniBoard(boards ? (fen, { flipped } = {}) => plug(fen, flipped ? 'black' : 'white') : null);
    performance.clearResourceTimings();
    const times = {};
    const stood = new Promise((resolve) => {
      const watch = new MutationObserver(() => {
        if (rows().length < ROWS) return;
        watch.disconnect();
        times.stood = performance.now();
        frame().then((at) => resolve((times.frame = at)));
      });
      watch.observe(document, { childList: true, subtree: true });
    });
    await main.navigate('/partien?f=running');
    await stood;
    if (boards) {
      for (let i = 0; i < 3000 && times.inView === undefined; i++) {
        const shown = inView();
        if (shown.length > 0 && shown.every(drawn)) times.inView = performance.now();
        else await frame();
      }
    }
    const mine = performance.getEntriesByType('resource').filter((e) => e.name.includes('/api/games/mine')).at(-1);
    // Where the boards in view stand on the screen (the window fills the top left corner of Xvfb's screen).
    const places = inView().map((row) => row.querySelector('.mini-board')?.getBoundingClientRect()).filter(Boolean);
    const left = Math.min(...places.map((r) => r.left));
    const top = Math.max(0, Math.min(...places.map((r) => r.top)));
    const right = Math.max(...places.map((r) => r.right));
    const bottom = Math.min(innerHeight, Math.max(...places.map((r) => r.bottom)));
    const area = places.length ? [left, top, right - left, bottom - top].map(Math.round) : null;
    return { boards, origin: performance.timeOrigin, answer: mine ? mine.responseEnd : null, ...times, shown: places.length, area };
  }

  async function start() {
    for (let i = 0; i < 600 && !(document.querySelector('#view [data-view="home"]') && document.querySelector('#header .bell')); i++) await frame();
    for (let i = 0; i < RUNS; i++) {
      try {
        // The benchmark answers when it is ready for the next run.
        await fetch(`${base}/__bench/next`, { mode: 'no-cors', cache: 'no-store' });
        await send(await run(i % 2 === 0));
      } catch (error) {
        await send({ error: String(error && error.message ? error.message : error) });
      }
    }
  }

  if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', () => setTimeout(start, 0));
  else setTimeout(start, 0);
})();
