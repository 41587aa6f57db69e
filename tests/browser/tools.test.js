// The tools in Chromium against the stand-in: the tools menu, and the opening library's road from a search to
// a theme, its replay, the analysis board and back to the theme at the same move.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { standinAndChromium, watchPage } from './harness.mjs';

const world = standinAndChromium();

const texts = (page, selector) => page.evaluate((s) => [...document.querySelectorAll(s)].map((e) => e.textContent.trim()), selector);

test('the tools menu offers the switched-on tools; the library searches, replays and opens the analysis board and comes back', async () => {
  const context = await world.browser.newContext({ locale: 'de-DE' });
  const page = await context.newPage();
  const problems = await watchPage(page);

  await page.goto(world.standin.url + '/hilfsmittel');
  await page.waitForSelector('#view .tool-row');
  assert.deepEqual(await page.evaluate(() => [...document.querySelectorAll('#view .tool-row')].map((a) => a.getAttribute('href'))), [
    '/hilfsmittel/eroeffnungen',
    '/hilfsmittel/elo-rechner',
    '/lernen',
    '/hilfsmittel/erfolgsquoten',
    '/hilfsmittel/elo-verteilung',
    '/hilfsmittel/paarungstabellen',
    '/hilfsmittel/umfragen',
  ]);
  await page.click('#view .tool-row[href="/hilfsmittel/eroeffnungen"]');
  await page.waitForSelector('#view .theme-row');
  assert.equal(await page.textContent('#header h1'), 'Eröffnungsbibliothek');

  await page.fill('#open-q', 'najdorf');
  await page.waitForURL(/\/hilfsmittel\/eroeffnungen\?q=najdorf$/);
  await page.waitForFunction(() => document.querySelectorAll('#view .theme-row').length === 2);
  assert.deepEqual(await texts(page, '#view .theme-row .row-title'), ['Sizilianische Verteidigung, Najdorf-Variante', 'Najdorf-Variante, Angriff mit 6.Lg5']);
  await page.click('#view .theme-row >> nth=0');
  await page.waitForSelector('#view vk-board');
  assert.match(await page.textContent('#view .theme-head'), /B90\s+Sizilianische Verteidigung, Najdorf-Variante/);
  const current = () => page.getAttribute('#view [data-move][aria-current="true"]', 'data-ply');
  assert.equal(await current(), '10', 'the last move at first');

  await page.click('#view [data-nav="first"]');
  assert.equal(await page.$('#view [data-move][aria-current="true"]'), null);
  assert.equal(await page.evaluate(() => location.search), '?zug=0');
  await page.click('#view [data-nav="next"]');
  await page.click('#view [data-nav="next"]');
  await page.click('#view [data-nav="next"]');
  assert.equal(await current(), '3');
  await page.click('#view [data-move][data-ply="5"]');
  assert.equal(await current(), '5');
  assert.equal(await page.evaluate(() => document.activeElement?.dataset.ply), '5');
  const path = await page.evaluate(() => location.pathname + location.search);
  assert.match(path, /^\/hilfsmittel\/eroeffnungen\/\d+\?zug=5$/);

  // After 1.e4 c5 2.Sf3 d6 3.d4 the analysis board starts at that position and leads back to move 5.
  await page.click('#view [data-analysis]');
  await page.waitForURL(/\/testbrett\?/);
  await page.waitForSelector('#view vk-board');
  assert.equal(
    await page.evaluate(() => new URLSearchParams(location.search).get('fen')),
    'rnbqkbnr/pp2pppp/3p4/2p5/3PP3/5N2/PPP2PPP/RNBQKB1R b KQkq - 0 3',
  );
  await page.click('#view a.btn[href^="/hilfsmittel/eroeffnungen/"]');
  await page.waitForURL(world.standin.url + path);
  await page.waitForSelector('#view [data-move][aria-current="true"]');
  assert.equal(await current(), '5');
  assert.deepEqual(problems, []);
  await context.close();
});
