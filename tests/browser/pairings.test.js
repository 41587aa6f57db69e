// The pairing tables in Chromium against the stand-in: the guest and non-member states, a table drawn
// straight from a shared address, and the form's check and address replacement.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { signInFrom, standinAndChromium, watchPage } from './harness.mjs';

const world = standinAndChromium();
const PATH = '/hilfsmittel/paarungstabellen';

// Signs in through the stand-in's sign-in page and comes back to url.
const signIn = (page, url, nick) => signInFrom(world, page, url, nick, '#view [data-state], #view form');

// The drawn table's start stands in the window, below the sticky header.
const inSight = () => {
  const top = document.querySelector('#view .pt-output')?.getBoundingClientRect().top;
  const header = document.querySelector('.app-header')?.getBoundingClientRect().bottom ?? 0;
  return top !== undefined && top >= header - 1 && top < innerHeight / 2;
};

const visibleText = (page, selector) => page.evaluate((s) => [...document.querySelectorAll(s)].filter((e) => !e.hidden).map((e) => e.textContent.trim()), selector);

test('a guest is sent to the sign-in, a member without full membership sees the members-only state', async () => {
  const context = await world.browser.newContext({ locale: 'de-DE' });
  const page = await context.newPage();
  const problems = await watchPage(page);
  await page.goto(world.standin.url + PATH);
  await page.waitForSelector('#view [data-state="guest"]');
  assert.deepEqual(
    await page.evaluate(() => ({
      title: document.querySelector('#header h1').textContent,
      back: document.querySelector('#header [data-back]')?.getAttribute('data-back') ?? null,
      text: document.querySelector('#view [data-state] p').textContent,
      link: document.querySelector('#view [data-state] a').getAttribute('href'),
      form: !!document.querySelector('#view form'),
    })),
    {
      title: 'Paarungstabellen',
      back: '/hilfsmittel',
      text: 'Dieses Hilfsmittel steht Mitgliedern zur Verfügung. Bitte melden Sie sich an, um es zu nutzen.',
      link: '/anmelden?next=%2Fhilfsmittel%2Fpaarungstabellen',
      form: false,
    },
  );
  await signIn(page, PATH, 'bert');
  await page.waitForSelector('#view [data-state="members-no"]');
  assert.deepEqual(
    await page.evaluate(() => [...document.querySelectorAll('#view [data-state] a')].map((a) => a.getAttribute('href'))),
    ['/konto/mitgliedschaft'],
  );
  assert.equal(await page.$('#view form'), null);
  assert.deepEqual(problems, []);
  await context.close();
});

test('a member sees the table of a shared address at once and checks the form before replacing the address', async () => {
  // A short window: the form fills it, so the table starts out of sight.
  const context = await world.browser.newContext({ locale: 'de-DE', timezoneId: 'America/New_York', viewport: { width: 700, height: 420 } });
  const page = await context.newPage();
  const problems = await watchPage(page);
  const shared = `${PATH}?n=8&etappen=3&start=2027-01-31T10:00&abstand=1m&rueck=umgekehrt&markiert=3`;
  await signIn(page, shared, 'anna');
  await page.waitForSelector('#view .pt-output');
  await page.waitForFunction(inSight);
  assert.equal(await page.evaluate(() => location.pathname + location.search), shared, 'the address is not rewritten');
  assert.deepEqual(await page.evaluate(() => Object.fromEntries(new FormData(document.querySelector('#view form')))), {
    players: '8', stages: '3', start: '2027-01-31T10:00', intervalN: '1', intervalUnit: 'm', returnMode: 'umgekehrt', highlight: '3',
  });
  const stages = await visibleText(page, '#view .pt-output section[data-stage] h3');
  assert.equal(stages.length, 6);
  assert.match(stages[0], /^Etappe 1 · ab 31\.01\.2027, 10:00$/, 'the wall-clock start, whatever the zone');
  assert.match(stages[1], /^Etappe 2 · ab 03\.03\.2027, 10:00$/, '31 January and one month');
  assert.match(stages[3], /^Etappe 4 · ab .*Rückrunde$/, 'return stages carry the chip');
  assert.equal(await page.$$eval('#view .pt-output section.pt-return', (s) => s.length), 3);
  // Round 8 is round 7 with colours swapped; player 3's game is marked for every reader.
  const round8 = await page.evaluate(() => {
    const h = [...document.querySelectorAll('#view .pt-output h4')].find((e) => e.textContent === 'Runde 8');
    return [...h.nextElementSibling.querySelectorAll('li')].map((li) => [li.textContent, li.classList.contains('pt-hl')]);
  });
  assert.deepEqual(round8, [
    ['Brett 1: 8–4', false],
    ['Brett 2: 3–5 (hervorgehoben)', true],
    ['Brett 3: 2–6', false],
    ['Brett 4: 1–7', false],
  ]);
  assert.deepEqual(await visibleText(page, '#view .pt-output > .card:first-child p'), ['Die Partien von Spieler 3 sind hervorgehoben.']);

  // A bad form clears the table and marks the field; the address stays.
  await page.fill('#pt-players', '1.5');
  await page.click('#view form button[type="submit"]');
  await page.waitForFunction(() => !document.querySelector('#view .pt-output'));
  assert.deepEqual(await visibleText(page, '#view .field-error, #view [data-form-error]'), [
    'Bitte geben Sie eine ganze Zahl von 2 bis 100 ein.',
    'Bitte prüfen Sie die markierten Felder.',
  ]);
  assert.equal(await page.getAttribute('#pt-players', 'aria-invalid'), 'true');
  assert.equal(await page.evaluate(() => location.pathname + location.search), shared);

  // A valid form replaces the address without a new history entry; more stages than rounds: no plan.
  const depth = await page.evaluate(() => history.length);
  await page.evaluate(() => scrollTo(0, 0));
  await page.fill('#pt-players', '7');
  await page.fill('#pt-stages', '8');
  await page.fill('#pt-highlight', '');
  await page.selectOption('#pt-returnMode', 'sofort');
  await page.click('#view form button[type="submit"]');
  await page.waitForSelector('#view .pt-output');
  await page.waitForFunction(inSight);
  assert.equal(
    await page.evaluate(() => location.pathname + location.search),
    `${PATH}?n=7&etappen=8&start=2027-01-31T10%3A00&abstand=1m&rueck=sofort`,
  );
  assert.equal(await page.evaluate(() => history.length), depth);
  assert.equal(await page.getAttribute('#pt-players', 'aria-invalid'), null);
  assert.deepEqual(await visibleText(page, '#view .pt-output > .card:first-child > *'), [
    'Rundenplan für 7 Spieler · mit sofortiger Rückrunde',
    'Es gibt mehr Etappen als Runden; möglich sind höchstens 7. Die Runden werden daher ohne Etappen und Termine gezeigt.',
  ]);
  assert.deepEqual(await page.$$eval('#view .pt-output section[data-stage]', (s) => s.map((e) => [e.dataset.stage, e.querySelectorAll('h4').length])), [['', 7]]);
  assert.deepEqual(await visibleText(page, '#view .pt-output h4 + ul li:first-child'), [
    'Brett 1: Spieler 1 hat spielfrei',
    'Brett 1: Spieler 5 hat spielfrei',
    'Brett 1: Spieler 2 hat spielfrei',
    'Brett 1: Spieler 6 hat spielfrei',
    'Brett 1: Spieler 3 hat spielfrei',
    'Brett 1: Spieler 7 hat spielfrei',
    'Brett 1: Spieler 4 hat spielfrei',
  ]);
  assert.equal(await page.textContent('#view .pt-output h4 + ul li:nth-child(2)'), 'Brett 2: 2–7 · 7–2');
  assert.deepEqual(problems, []);
  await context.close();
});
