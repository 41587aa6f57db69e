// Contrast in both themes, walked as anna over the pages that show chips, badges, colour dots, stones and result
// bars: every shown text and every mark that carries meaning against what it stands on.
import assert from 'node:assert/strict';
import { beforeEach, test } from 'node:test';
import { signInAt, standinSet, visit } from './app-harness.mjs';
import { measureContrast } from './contrast.mjs';
import { standinAndChromium } from './harness.mjs';

const world = standinAndChromium();

beforeEach(async () => {
  world.standin.reset();
  await standinSet(world.standin, 'oauth', { autoLogin: null });
});

const MARKS = ['.dot-white', '.dot-black', '.stone-white', '.stone-black', '.wdl-w', '.wdl-d', '.wdl-b', '.tour-fresh .tour-result', '.chip-queued'];

// [address, what shows once it is drawn, what the visit does then]
const PAGES = [
  ['/', '#view [data-view="home"] .game-row .chip-turn'],
  ['/partien?f=toMove', '#view .game-row .chip-queued'],
  ['/partien?f=running', '#view .game-row .dot-black'],
  ['/partien?f=finished', '#view .game-row .chip-won'],
  ['/partien?f=watched', null],
  ['/partien?f=mostWatched', null],
  ['/partien?f=search', null],
  ['/partien/4711', '#view vk-board .co', checkCoordinates],
  ['/turniere/301', '[data-table="crosstable"] [data-toggle]', openLucia],
  ['/spieler', '#view .player-row .title'],
  ['/spieler/anna', '#view [data-view="player"] .card'],
  ['/hilfsmittel/erfolgsquoten', '#view .wdl-b'],
  ['/hilfsmittel/suche', '#view [data-stats] [data-play="e2e4"]', playToResultBars],
  ['/hilfsmittel/elo-verteilung', '#view .dist-chart path[data-part="est"]', checkLegend],
  ['/menue/einstellungen', '#view [data-view="settings"] input'],
  ['/menue', '#view [data-view="menu"] .btn-danger'],
];

async function openLucia(page) {
  await page.locator('[data-table="crosstable"] [data-toggle]', { hasText: 'lucia' }).click();
  await page.waitForSelector('.tour-fresh .tour-result');
  return [];
}

// The explorer counts the results only after 1. e4 e5: then the position and each continuation show a result bar.
async function playToResultBars(page) {
  await page.click('#view [data-stats] [data-play="e2e4"]');
  await page.click('#view [data-stats] [data-play="e7e5"]');
  await page.waitForSelector('#view [data-stats] .wdl');
  return [];
}

// The coordinates take the colour of the other square, whatever the theme.
async function checkCoordinates(page) {
  const co = await page.evaluate(() => {
    const bg = (sel) => getComputedStyle(document.querySelector(`#view vk-board ${sel}`)).backgroundColor;
    const ink = (sel) => getComputedStyle(document.querySelector(`#view vk-board ${sel} .co`)).color;
    return { onDark: ink('.sq-d'), light: bg('.sq-l'), onLight: ink('.sq-l'), dark: bg('.sq-d') };
  });
  const problems = [];
  if (co.onDark !== co.light) problems.push(`coordinate on a dark square: ${co.onDark}, light square ${co.light}`);
  if (co.onLight !== co.dark) problems.push(`coordinate on a light square: ${co.onLight}, dark square ${co.dark}`);
  return problems;
}

// The legend's swatch of the established ratings has the colour of those bars.
async function checkLegend(page) {
  const [swatch, bar] = await page.evaluate(() => [
    getComputedStyle(document.querySelector('.dist-legend rect')).fill,
    getComputedStyle(document.querySelector('.dist-chart path[data-part="est"]')).fill,
  ]);
  return swatch === bar ? [] : [`legend swatch ${swatch}, bars ${bar}`];
}

// Signs anna in and puts a move into the queue for one of her games on move, which the list then marks.
async function signedInWithQueuedMove(context) {
  const page = await context.newPage();
  await signInAt(world.standin, page, 'anna');
  await visit(page, '/partien?f=running', '#view .game-row');
  const id = await page.evaluate(() => {
    const row = [...document.querySelectorAll('#view a.game-row')].find((r) => r.querySelector('.chip-turn') && !r.href.endsWith('/4711'));
    return Number(new URL(row.href).pathname.split('/').pop());
  });
  await page.evaluate(
    async (gameId) => (await import('/app/movequeue.js')).enqueue(gameId, { halfmoveNumber: 99, move: '06250', offerDraw: false, claimDraw: false }),
    id,
  );
  return page;
}

for (const theme of ['light', 'dark']) {
  test(`${theme} theme: texts, chips, badges and marks keep their contrast on every page`, async () => {
    const context = await world.browser.newContext({ colorScheme: theme, viewport: { width: 1100, height: 900 }, locale: 'de-DE' });
    const page = await signedInWithQueuedMove(context);
    const problems = [];
    const found = Object.fromEntries(MARKS.map((m) => [m, 0]));
    for (const [path, shows, then] of PAGES) {
      await visit(page, path, shows);
      if (then) problems.push(...(await then(page)).map((p) => `${path}: ${p}`));
      const m = await page.evaluate(measureContrast, MARKS);
      for (const p of [...m.texts, ...m.marks]) problems.push(`${path}: ${p.what} ${p.ratio}:1 (needs ${p.need}:1)`);
      for (const [mark, n] of Object.entries(m.found)) found[mark] += n;
    }
    // The same fault on many rows is one line.
    assert.deepEqual([...new Set(problems)], []);
    for (const [mark, n] of Object.entries(found)) assert.ok(n > 0, `no ${mark} on the walked pages`);
    await context.close();
  });
}
