// Game rows stay under the pointer in Chromium: whatever of a long list is drawn only as it comes near the
// screen, a row's place does not change when it or the rows above it are drawn, at the wide and the narrow width
// and in German and Russian (the longest texts, which wrap most at 390 px).
import assert from 'node:assert/strict';
import { beforeEach, describe, test } from 'node:test';
import { standinSet } from './app-harness.mjs';
import { standinAndChromium } from './harness.mjs';

const world = standinAndChromium();

beforeEach(async () => {
  world.standin.faults.clear();
  world.standin.reset();
  await standinSet(world.standin, 'oauth', { autoLogin: null });
});

/** anna's page in lang at the given width, 450 px high, opened at path once rows stand there. */
async function open(lang, width, path) {
  const context = await world.browser.newContext({ locale: 'de-DE', viewport: { width, height: 450 } });
  const page = await context.newPage();
  await page.addInitScript((l) => localStorage.setItem('vk.lang', JSON.stringify(l)), lang);
  await page.goto(world.standin.url + '/');
  await page.waitForSelector('#view [data-view="home"]');
  await standinSet(world.standin, 'oauth', { autoLogin: 'anna' });
  await page.evaluate(async () => (await import('/app/auth.js')).login('/')).catch(() => {});
  await page.waitForSelector('#header .bell');
  if (path !== '/') await page.evaluate(async (p) => (await import('/app/main.js')).navigate(p), path);
  await page.waitForFunction((l) => document.documentElement.lang === l && document.querySelector('#view .game-row'), lang);
  return { context, page };
}

// Until no mini board that stands in the window waits for its drawing, and a frame after that was drawn.
async function drawnInView(page) {
  await page.waitForFunction(() =>
    [...document.querySelectorAll('#view vk-mini-board')].every((h) => {
      const r = h.getBoundingClientRect();
      return r.bottom < 0 || r.top > innerHeight;
    }),
  );
  await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
}

// The row at the middle of the window: its link and its place in the document and in the window.
const place = (page, at = null) =>
  page.evaluate((at) => {
    const rows = [...document.querySelectorAll('#view .game-row')];
    const row = at ? rows.find((r) => r.getAttribute('href') === at) : document.elementFromPoint(innerWidth / 2, innerHeight / 2)?.closest('.game-row');
    const box = row.getBoundingClientRect();
    return { href: row.getAttribute('href'), index: rows.indexOf(row), top: box.top + scrollY, inWindow: box.top, scrollY };
  }, at);

// Each list with the number of rows it holds at least: the finished games with their second page, and the home
// page with 60 more running games, half of them on anna's move.
const LISTS = [
  ['the finished games with a second page', '/partien?f=finished', 21],
  ['the games to move on the home page', '/', 30],
];

describe('the rows of a long list keep their place while the rows above them are drawn', () => {
  for (const [name, path, rows] of LISTS) {
    for (const width of [1100, 390]) {
      for (const lang of ['de', 'ru']) {
        test(`${name}, ${width} px, ${lang}`, async () => {
          if (path === '/') await fetch(`${world.standin.url}/__standin/games`, { method: 'POST', body: JSON.stringify({ bulk: 60 }) });
          const { context, page } = await open(lang, width, path);
          if (path !== '/') {
            await page.click('[data-more]');
          }
          await page.waitForFunction((n) => document.querySelectorAll('#view .game-row').length >= n, rows);

          // A jump to the last row, past rows never near the screen: the place is read at once, before any drawing.
          const jumped = await page.evaluate(() => {
            const rows = [...document.querySelectorAll('#view .game-row')];
            rows.at(-1).scrollIntoView({ block: 'end' });
            const row = document.elementFromPoint(innerWidth / 2, innerHeight / 2).closest('.game-row');
            return { href: row.getAttribute('href'), top: row.getBoundingClientRect().top + scrollY, index: rows.indexOf(row) };
          });
          assert.ok(jumped.index >= 20, `the row in view lies past the rows drawn first (row ${jumped.index})`);
          await drawnInView(page);
          const seen = await place(page, jumped.href);
          assert.equal(seen.top, jumped.top, 'the rows in view are drawn where they stood');

          // Every row above is drawn as the window passes it, then the window goes back.
          await page.evaluate(() => scrollTo(0, 0));
          for (;;) {
            await drawnInView(page);
            const y = await page.evaluate((end) => (scrollBy(0, innerHeight / 2), scrollY >= end ? -1 : scrollY), seen.scrollY);
            if (y < 0) break;
          }
          await page.evaluate((y) => scrollTo(0, y), seen.scrollY);
          await drawnInView(page);
          const undrawn = await page.evaluate(
            (i) => [...document.querySelectorAll('#view .game-row')].slice(0, i).filter((r) => r.querySelector('vk-mini-board')).length,
            seen.index,
          );
          assert.equal(undrawn, 0, 'every row above was drawn');

          const after = await place(page, jumped.href);
          assert.equal(after.top, seen.top, `${jumped.href} stays where it was in the list`);
          assert.equal(after.scrollY, seen.scrollY, 'the window is back where it was');
          assert.deepEqual(await place(page), after, 'the same row is under the pointer, in the same place');
          await context.close();
        });
      }
    }
  }
});
