// The rating tools in Chromium against the stand-in: a guest's way to the sign-in, the calculator as a
// full member (rows, the device check, the API's answer, prefill from a player, a history step from the
// address) and the distribution's address and chart.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { signInFrom, standinAndChromium, watchPage } from './harness.mjs';

const world = standinAndChromium();
const CALC = '/hilfsmittel/elo-rechner';
const DIST = '/hilfsmittel/elo-verteilung';

// Signs in through the stand-in's sign-in page and comes back to url.
const signIn = (page, url, nick) => signInFrom(world, page, url, nick, '#view [data-state="guest"]');

function apiLog(page) {
  const log = [];
  page.on('request', (r) => {
    const u = new URL(r.url());
    if (u.pathname.startsWith('/api/elo') || u.pathname.startsWith('/api/stats')) log.push(`${r.method()} ${u.pathname}${u.search}`);
  });
  return log;
}

const rowState = (page) =>
  page.evaluate(() =>
    [...document.querySelectorAll('#view [data-row]')].map((li) => ({
      my: li.querySelector('[name="myElo"]').value,
      opp: li.querySelector('[name="oppElo"]').value,
      points: li.querySelector('[name="points"]').value,
      invalid: [...li.querySelectorAll('[aria-invalid="true"]')].map((e) => e.name),
      error: li.querySelector('.field-error').hidden ? null : li.querySelector('.field-error').textContent,
    })),
  );

test('the calculator: a guest is sent to the sign-in; a member checks rows, calculates and fills the form from the API', async () => {
  const context = await world.browser.newContext({ locale: 'de-DE' });
  const page = await context.newPage();
  const problems = await watchPage(page);
  const requests = apiLog(page);

  await page.goto(world.standin.url + CALC);
  await page.waitForSelector('#view [data-state="guest"]');
  assert.deepEqual(
    await page.evaluate(() => ({
      title: document.querySelector('#header h1').textContent,
      link: document.querySelector('#view [data-state] a').getAttribute('href'),
    })),
    { title: 'Elo-Rechner', link: '/anmelden?next=%2Fhilfsmittel%2Felo-rechner' },
  );

  await signIn(page, CALC, 'anna');
  await page.waitForSelector('#view form[data-calc]');
  await page.fill('#elo-oldElo', '1500');
  await page.fill('#elo-ratedGames', '40');
  await page.fill('[data-row="0"] [name="myElo"]', '1500');
  await page.fill('[data-row="0"] [name="oppElo"]', '1600');
  await page.click('[data-action="add"]');
  await page.click('[data-action="add"]');
  assert.equal(await page.evaluate(() => document.activeElement.closest('[data-row]')?.dataset.row + ' ' + document.activeElement.name), '2 oppElo');
  // The middle row stays without ratings: it is skipped, and the error of the next one lands on that row.
  await page.fill('[data-row="1"] [name="myElo"]', '');
  await page.fill('[data-row="2"] [name="oppElo"]', '4001');
  await page.selectOption('[data-row="2"] [name="points"]', '0.5');
  await page.click('[data-calculate]');
  const rows = await rowState(page);
  assert.deepEqual(rows.map((r) => [r.my, r.opp, r.points, r.invalid, r.error !== null]), [
    ['1500', '1600', '1', [], false],
    ['', '', '1', [], false],
    ['1500', '4001', '0.5', ['oppElo'], true],
  ]);
  assert.equal(await page.textContent('[data-form-error]'), 'Bitte prüfen Sie die markierten Felder.');
  assert.equal(await page.isHidden('[data-result]'), true);
  assert.deepEqual(requests, [], 'nothing is sent while the form has errors');

  await page.fill('[data-row="2"] [name="oppElo"]', '1400');
  await page.click('[data-calculate]');
  await page.waitForSelector('[data-result]:not([hidden])');
  assert.deepEqual(
    await page.evaluate(() => ({
      newElo: document.querySelector('[data-new-elo]').textContent,
      change: document.querySelector('[data-change]').textContent,
      up: document.querySelector('[data-change]').classList.contains('up'),
      basis: document.querySelector('[data-basis]').textContent,
      focused: document.activeElement === document.querySelector('[data-result]'),
      errorLine: document.querySelector('[data-form-error]').hidden,
      marked: document.querySelectorAll('#view [aria-invalid="true"]').length,
    })),
    {
      newElo: '1510',
      change: '(+10)',
      up: true,
      basis: 'Die neue Elo-Zahl ergibt sich aus der bisherigen und der Änderung durch diese Partien.',
      focused: true,
      errorLine: true,
      marked: 0,
    },
  );
  assert.deepEqual(requests, ['POST /api/elo/calculate']);

  // Removing rows keeps what was typed in the others; the last removal leaves one empty row.
  await page.click('[data-row="1"] [data-action="remove"]');
  assert.deepEqual((await rowState(page)).map((r) => [r.my, r.opp, r.points]), [['1500', '1600', '1'], ['1500', '1400', '0.5']]);
  assert.equal(await page.inputValue('#elo-oldElo'), '1500');

  // Prefill from a player: a name without a player opens the card with its message; a known one fills the form.
  await page.click('[data-prefill] summary');
  await page.fill('#elo-nick', 'niemand');
  await page.click('[data-prefill-form] button[type="submit"]');
  await page.waitForFunction(() => document.querySelector('[data-prefill-msg]')?.textContent.startsWith('Es wurde kein Spieler'));
  await page.fill('#elo-nick', 'anna');
  await page.click('[data-prefill-form] button[type="submit"]');
  await page.waitForFunction(() => document.querySelector('[data-prefill-msg]')?.textContent.startsWith('Von anna'));
  assert.deepEqual(
    await page.evaluate(() => ({
      old: document.getElementById('elo-oldElo').value,
      rated: document.getElementById('elo-ratedGames').value,
      rows: document.querySelectorAll('[data-row]').length,
      open: document.querySelector('[data-prefill]').open,
      msg: document.querySelector('[data-prefill-msg]').textContent,
    })),
    { old: '1864', rated: '57', rows: 2, open: true, msg: 'Von anna übernommen: Elo 1864, gewertete Partien: 57.' },
  );

  // A history step named in the address is filled in at once.
  await page.goto(world.standin.url + CALC + '?log=4711');
  await page.waitForFunction(() => document.querySelector('[data-prefill-msg]')?.textContent.startsWith('Der Schritt'));
  assert.deepEqual(await rowState(page).then((r) => r.map((x) => [x.my, x.opp, x.points])), [['1841', '1990', '1']]);
  assert.equal(await page.inputValue('#elo-oldElo'), '1841');
  // The browser logs the 404 of the unknown player; nothing else went wrong.
  assert.deepEqual(problems, ['console: Failed to load resource: the server responded with a status of 404 (Not Found)']);
  await context.close();
});

test('the distribution: settings from the address, the address rewritten in place, a bar named on pointing', async () => {
  const context = await world.browser.newContext({ locale: 'de-DE' });
  const page = await context.newPage();
  const problems = await watchPage(page);
  const requests = apiLog(page);
  await signIn(page, DIST + '?art=960&schritt=50', 'anna');
  await page.waitForSelector('#view svg.dist-chart');
  assert.deepEqual(
    await page.evaluate(() => ({
      tab: document.querySelector('[data-segment="dist"] [aria-selected="true"]').dataset.key,
      step: document.getElementById('dist-step').value,
      filter: document.getElementById('dist-filter').value,
      bars: document.querySelectorAll('.dist-bar').length === document.querySelectorAll('.dist-table tbody tr').length,
      ranges: [...document.querySelectorAll('.dist-table tbody tr td:first-child')].map((td) => td.textContent),
    })).then((s) => ({ ...s, ranges: s.ranges.every((r) => /^(\d+)–(\d+)$/.test(r) && Number(r.split('–')[1]) - Number(r.split('–')[0]) === 48) })),
    { tab: 'c960', step: '50', filter: 'established', bars: true, ranges: true },
  );
  await page.selectOption('#dist-step', '100');
  await page.waitForFunction(() => location.search === '?art=960');
  await page.waitForFunction(() => /^\d+00–\d+98$/.test(document.querySelector('.dist-table tbody td')?.textContent));
  const second = await page.evaluate(() => [...document.querySelectorAll('.dist-table tbody tr')[1].cells].map((c) => c.textContent));
  await page.hover('.dist-bar[data-i="1"]');
  assert.equal(await page.textContent('[data-dist-info]'), `${second[0]}: fest ${second[1]}, vorläufig ${second[2]}`);
  assert.equal(await page.locator('.dist-bar.active').count(), 1);
  // The chosen variant stands out from the other one, and the mark moves with the choice.
  const look = () =>
    page.$$eval('[data-segment="dist"] [data-key]', (bs) =>
      Object.fromEntries(bs.map((b) => [b.dataset.key, `${b.getAttribute('aria-selected')} ${getComputedStyle(b).backgroundColor}`])),
    );
  const before = await look();
  assert.match(before.c960, /^true /);
  assert.match(before.std, /^false /);
  assert.notEqual(before.c960.slice(5), before.std.slice(6), 'the chosen variant has a background of its own');
  await page.click('[data-segment="dist"] [data-key="std"]');
  await page.waitForFunction(() => location.pathname + location.search === '/hilfsmittel/elo-verteilung');
  const after = await look();
  assert.deepEqual([after.std, after.c960], [`true ${before.c960.slice(5)}`, `false ${before.std.slice(6)}`]);
  await page.waitForFunction(() => document.querySelector('[data-summary] dd')?.textContent !== '');
  assert.deepEqual(
    requests.filter((r) => r.startsWith('GET /api/stats')),
    [
      'GET /api/stats/elo-distribution?chessType=c960&step=50&filter=established',
      'GET /api/stats/elo-distribution?chessType=c960&step=100&filter=established',
      'GET /api/stats/elo-distribution?chessType=std&step=100&filter=established',
    ],
  );
  assert.deepEqual(problems, []);
  await context.close();
});
