// The tools in Chromium against the stand-in: the tools menu, the opening library's road from a search to a
// theme, its replay, the analysis board and back to the theme at the same move; the success rates, the
// explorer, a lesson's task and the polls.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { signInFrom, standinAndChromium, watchPage } from './harness.mjs';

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

test('the replay buttons, by keyboard: the chosen move\'s button takes the focus; at the start the bar keeps it', async () => {
  const context = await world.browser.newContext({ locale: 'de-DE' });
  const page = await context.newPage();
  const problems = await watchPage(page);
  await page.goto(world.standin.url + '/hilfsmittel/eroeffnungen/140?zug=2');
  await page.waitForSelector('#view [data-move][aria-current="true"]');
  const last = await page.$$eval('#view [data-move]', (b) => String(b.length));
  const focus = () =>
    page.evaluate(() => {
      const el = document.activeElement;
      return el?.dataset.move !== undefined ? `move ${el.dataset.ply}` : el?.dataset.nav ? `nav ${el.dataset.nav}` : el?.tagName;
    });
  const rows = [
    // [button pressed, ply shown after it, what has the focus]
    ['next', '3', 'move 3'],
    ['last', last, `move ${last}`],
    ['prev', String(last - 1), `move ${last - 1}`],
    ['first', '0', 'nav next'],
  ];
  const wrong = [];
  for (const [nav, ply, want] of rows) {
    await page.focus(`#view [data-nav="${nav}"]`);
    await page.keyboard.press('Enter');
    await page.waitForFunction((p) => new URLSearchParams(location.search).get('zug') === p, ply);
    const got = await focus();
    if (got !== want) wrong.push(`${nav}: focus on ${got}, not ${want}`);
  }
  assert.deepEqual(wrong, []);
  assert.deepEqual(problems, []);
  await context.close();
});

// The centre of a square of the board in the view, white at the bottom.
async function tapSquare(page, sq, board = '#view vk-board') {
  const r = await page.$eval(board, (el) => {
    el.scrollIntoView({ block: 'center' });
    const b = (el.querySelector('.board-grid') ?? el).getBoundingClientRect();
    return { x: b.x, y: b.y, w: b.width };
  });
  const s = r.w / 8;
  await page.mouse.click(r.x + (sq.charCodeAt(0) - 97 + 0.5) * s, r.y + (8 - Number(sq[1]) + 0.5) * s);
}

test('success rates: a member follows an ECO row into the library; a member without membership is kept out', async () => {
  const context = await world.browser.newContext({ locale: 'de-DE' });
  const page = await context.newPage();
  const problems = await watchPage(page);
  await signInFrom(world, page, '/hilfsmittel/erfolgsquoten', 'anna', '#view [data-state="guest"]');
  await page.waitForSelector('#view .rate-row');
  assert.match(await page.textContent('#view [data-dates]'), /^Stand: .* · Partien bis /);
  const link = await page.getAttribute('#view a.rate-row >> nth=0', 'href');
  assert.match(link, /^\/hilfsmittel\/eroeffnungen\?eco=[A-E]\d\d$/);
  await page.click('#view a.rate-row >> nth=0');
  await page.waitForSelector('#view .theme-row');
  assert.equal(await page.textContent('#view [data-eco][aria-pressed="true"]'), link.slice(-3));

  const other = await (await world.browser.newContext({ locale: 'de-DE' })).newPage();
  await signInFrom(world, other, '/hilfsmittel/erfolgsquoten', 'bert', '#view [data-state="guest"]');
  await other.waitForSelector('#view [data-state="members-no"]');
  assert.equal(await other.$('#view .rate-row'), null);
  assert.deepEqual(problems, []);
  await other.context().close();
  await context.close();
});

test('explorer: library moves where there are too many games, a board move, and a game that opens at its move', async () => {
  const context = await world.browser.newContext({ locale: 'de-DE' });
  const page = await context.newPage();
  const problems = await watchPage(page);
  await signInFrom(world, page, '/hilfsmittel/suche', 'anna', '#view [data-state="guest"]');
  await page.waitForSelector('#view [data-stats] [data-play]');
  assert.match(await page.textContent('#view [data-stats]'), /Mehr als 100 Partien/);
  await page.click('#view [data-stats] [data-play="e2e4"]');
  await page.waitForURL(/\/hilfsmittel\/suche\?zuege=e2e4$/);
  await page.waitForSelector('#view [data-stats] [data-play="c7c5"]');

  // c7 to c5 by two taps on the board.
  await tapSquare(page, 'c7');
  await tapSquare(page, 'c5');
  await page.waitForURL(/\/hilfsmittel\/suche\?zuege=e2e4%2Cc7c5$/);
  await page.waitForSelector('#view [data-stats] .wdl');
  assert.deepEqual(await texts(page, '#view .exp-line button'), ['Grundstellung', 'e4', 'c5']);
  await page.click('#view [data-show-games]');
  await page.waitForSelector('#view [data-games] .game-row');
  const href = await page.getAttribute('#view [data-games] .game-row >> nth=0', 'href');
  assert.match(href, /^\/partien\/\d+\?zug=2$/);
  await page.click('#view [data-games] .game-row >> nth=0');
  await page.waitForURL(world.standin.url + href);
  await page.waitForSelector('#view vk-board');
  assert.deepEqual(problems, []);
  await context.close();
});

test('a lesson task: a wrong move goes back, the solution by two taps is kept over a reload; a poll from the list', async () => {
  const context = await world.browser.newContext({ locale: 'de-DE' });
  const page = await context.newPage();
  const problems = await watchPage(page);
  await page.goto(world.standin.url + '/lernen');
  await page.waitForSelector('#view .lesson-list a');
  assert.deepEqual(await texts(page, '#view .lesson-list strong'), ['Der Bauer', 'Der Springer', 'Schach und Matt', 'Die Rochade']);
  await page.click('#view .lesson-list a[href="/lernen/schach-und-matt"]');
  await page.waitForSelector('#view [data-task] vk-board');
  assert.equal(await page.textContent('#header h1'), 'Schach und Matt');
  const board = '#view [data-task] vk-board';
  const feedback = '#view [data-task] [data-feedback]';

  await tapSquare(page, 'a1', board);
  await tapSquare(page, 'a7', board);
  await page.waitForSelector(`${feedback}.is-wrong`);
  assert.equal(await page.textContent(feedback), '♖a7 ist nicht die Lösung. Versuchen Sie es noch einmal.');
  assert.equal(await page.$eval(board, (el) => el.pieces.a1), 'wr', 'the rook is back on a1');

  await tapSquare(page, 'a1', board);
  await tapSquare(page, 'a8', board);
  await page.waitForSelector(`${feedback}.is-correct`);
  assert.equal(await page.textContent(feedback), 'Richtig: ♖a8#');
  assert.equal(await page.isVisible('#view [data-task] [data-again]'), true);
  assert.equal(await page.isVisible('#view [data-task] [data-solution]'), false);

  await page.reload();
  await page.waitForSelector('#view [data-task] vk-board');
  assert.equal(await page.textContent(feedback), 'Diese Aufgabe haben Sie schon gelöst.');
  await page.click('#header [data-back]');
  await page.waitForSelector('#view .lesson-list [data-progress]');
  assert.deepEqual(await texts(page, '#view .lesson-list [data-progress]'), ['0 von 2 Aufgaben gelöst', '0 von 1 Aufgaben gelöst', '1 von 1 Aufgaben gelöst ✓', '0 von 2 Aufgaben gelöst']);

  await page.goto(world.standin.url + '/hilfsmittel/umfragen');
  await page.waitForSelector('#view .poll-list a');
  assert.equal(await page.getAttribute('#view .poll-list a[href="/hilfsmittel/umfragen/28"] strong', 'lang'), 'fr');
  await page.click('#view .poll-list a[href="/hilfsmittel/umfragen/27"]');
  await page.waitForSelector('#view .poll-answer');
  assert.deepEqual(
    await page.$$eval('#view .poll-answer', (rows) => rows.map((r) => [r.querySelector('.poll-percent').textContent, r.querySelector('.poll-bar').style.width, r.classList.contains('is-top')])),
    [
      ['120 %', '100%', true],
      ['60 %', '60%', false],
      ['20 %', '20%', false],
    ],
  );
  assert.deepEqual(problems, []);
  await context.close();
});
