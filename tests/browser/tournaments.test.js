// Tournaments, announcements, messages and vacations in Chromium against the stand-in's demo world, one road
// per page.
import assert from 'node:assert/strict';
import { beforeEach, test } from 'node:test';
import { standinSet } from './app-harness.mjs';
import { standinAndChromium, watchPage } from './harness.mjs';

const world = standinAndChromium();

beforeEach(async () => {
  world.standin.faults.clear();
  world.standin.reset();
  await standinSet(world.standin, 'oauth', { autoLogin: null });
});

/** A page of a fresh context signed in as nick (or a guest), opened at path; with its API requests logged. */
async function open(nick, path) {
  const context = await world.browser.newContext({ locale: 'de-DE' });
  const page = await context.newPage();
  const problems = await watchPage(page);
  const api = [];
  page.on('request', (r) => {
    const u = new URL(r.url());
    if (u.pathname.startsWith('/api/')) api.push(`${r.method()} ${u.pathname}${u.search}`);
  });
  await page.goto(world.standin.url + '/');
  await page.waitForSelector('#view [data-view="home"]');
  if (nick) {
    await standinSet(world.standin, 'oauth', { autoLogin: nick });
    await page.evaluate(async () => (await import('/app/auth.js')).login('/')).catch(() => {});
    await page.waitForSelector('#header .bell');
  }
  await go(page, path);
  return { context, page, problems, api };
}

const go = (page, path) => page.evaluate(async (p) => (await import('/app/main.js')).navigate(p), path);
const texts = (page, sel) => page.$$eval(sel, (els) => els.map((e) => e.textContent.trim()));
const count = (page, sel) => page.locator(sel).count();
// A refused request is an error in the console of its own; the page handles it.
const real = (problems) => problems.filter((p) => !/Failed to load resource/.test(p));

test('tournaments: filters persist, search and more; a guest has no "mine"', async () => {
  const { context, page, problems } = await open('anna', '/turniere');
  await page.waitForSelector('[data-segment="tournaments"] [data-key="mine"][aria-selected="true"]');
  await page.waitForSelector('[data-tournament="301"]');
  assert.match(await page.textContent('[data-tournament="301"]'), /Gruppe A · Platz \d+ · \d+\/14 Partien/);
  await page.click('[data-segment="tournaments"] [data-key="running"]');
  await page.waitForSelector('[data-more]');
  assert.equal(await count(page, '.tournament-row'), 25);
  await page.click('[data-more]');
  await page.waitForFunction(() => document.querySelectorAll('.tournament-row').length > 25 && !document.querySelector('[data-more]'));
  await page.fill('#tour-q', 'thema');
  await page.press('#tour-q', 'Enter');
  await page.waitForFunction(() => new URL(location.href).searchParams.get('q') === 'thema');
  await page.waitForFunction(() => document.querySelector('.tournament-row') && [...document.querySelectorAll('.tournament-row .row-title')].every((r) => /Thema/.test(r.textContent)));
  await go(page, '/');
  await go(page, '/turniere');
  await page.waitForSelector('[data-segment="tournaments"] [data-key="running"][aria-selected="true"]');
  await page.click('[data-segment="tournaments"] [data-key="finished"]');
  await page.waitForFunction(() => /1\. paula \(Paula Jansen\)/.test(document.querySelector('[data-tournament="303"]')?.textContent ?? ''));
  assert.deepEqual(problems, []);
  await context.close();

  const guest = await open(null, '/turniere?f=mine');
  await guest.page.waitForSelector('[data-segment="tournaments"] [data-key="running"][aria-selected="true"]');
  assert.equal(await count(guest.page, '[data-key="mine"]'), 0);
  await guest.page.waitForSelector('.tournament-row');
  assert.ok(guest.api.every((c) => !c.includes('/mine')));
  await guest.context.close();
});

test('tournament: a crosstable row opens its games; the group chip and back keep group and view; championship and participants', async () => {
  const { context, page, problems, api } = await open('anna', '/turniere/301');
  await page.waitForSelector('[data-table="crosstable"] [data-toggle]');
  assert.equal(await count(page, '[data-table="crosstable"] [data-toggle]'), 15);
  const toggle = page.locator('[data-table="crosstable"] [data-toggle]', { hasText: 'anna (Anna Berger)' });
  await toggle.click();
  const opponents = await toggle.locator('xpath=following-sibling::div[1]').locator('.tour-opponent').allTextContents();
  assert.equal(opponents.length, 14);
  assert.ok(opponents.includes('clara (Clara Hoffmann)'));
  await page.click('[data-segment="tournament"] [data-key="games"]');
  await page.waitForFunction(() => /v=games/.test(location.search) && document.querySelectorAll('[data-body] .game-row').length === 30);
  await page.click('[data-more]');
  await page.waitForFunction(() => document.querySelectorAll('[data-body] .game-row').length > 30);
  // The rows of the first group stand until the other group's answer arrives: wait for that answer.
  const otherGroup = page.waitForResponse((r) => r.url().includes('/api/tournaments/301/games?group=Nord+West'));
  await page.click('.tour-groups [data-group="Nord West"]');
  await otherGroup;
  await page.waitForFunction(() => new URL(location.href).searchParams.get('g') === 'Nord West' && document.querySelector('[data-body] .game-row'));
  assert.ok(api.some((c) => c.includes('/api/tournaments/301/games?group=Nord+West')));
  await page.click('[data-body] .game-row');
  await page.waitForURL(/\/partien\/\d+$/);
  await page.waitForSelector('#view [data-view="game"]');
  await page.goBack();
  await page.waitForSelector('.tour-groups [data-group="Nord West"][aria-current="true"]');
  await page.waitForSelector('[data-segment="tournament"] [data-key="games"][aria-selected="true"]');
  await page.waitForSelector('[data-body] .game-row');

  await go(page, '/turniere/304');
  await page.waitForSelector('[data-table="championship"] [data-toggle]');
  assert.deepEqual((await texts(page, '.tour-header .tour-cell')).at(-1), 'BH');
  await page.click('[data-table="championship"] [data-toggle]');
  assert.equal(await count(page, '.tour-detail:not([hidden]) .tour-game'), 4);
  await go(page, '/turniere/302');
  await page.waitForSelector('[data-table="participants"] .player-row');
  assert.equal(await page.textContent('[data-segment="tournament"] [data-key="table"]'), 'Teilnehmer');
  assert.deepEqual(problems, []);
  await context.close();
});

test('announcement: register with a comment, withdraw; the last place opens the tournament; reasons; a refused registration reloads', async () => {
  const { context, page, problems } = await open('anna', '/spielen/ausschreibung/402');
  await page.fill('#ann-comment', 'Ich bin dabei');
  await page.click('[data-register]');
  await page.click('dialog button[value="yes"]');
  await page.waitForSelector('[data-registered]');
  assert.ok((await texts(page, '[data-participants] .row-sub')).some((s) => s.endsWith('Ich bin dabei')));
  await page.click('[data-withdraw]');
  await page.waitForSelector('dialog .btn-danger');
  await page.click('dialog button[value="yes"]');
  await page.waitForSelector('[data-register]');

  world.standin.faults.add({ path: '/api/announcements/402/registration', method: 'POST', status: 409, code: 'full', message: 'Alle Plätze sind vergeben.' });
  const reload = page.waitForResponse((r) => r.request().method() === 'GET' && new URL(r.url()).pathname === '/api/announcements/402');
  await page.click('[data-register]');
  await page.click('dialog button[value="yes"]');
  // A notice goes after 3.5 s: its text is waited for, not read in a later step.
  await page.waitForSelector('.toast-error:has-text("Alle Plätze sind vergeben")');
  await reload;
  await page.waitForSelector('[data-register]:enabled');
  world.standin.faults.clear();

  await go(page, '/spielen/ausschreibung/404');
  await page.waitForSelector('[data-reasons] li');
  assert.match((await texts(page, '[data-reasons] li'))[0], /Untergrenze von 1900/);
  await go(page, '/spielen/ausschreibung/406');
  await page.click('[data-register]');
  await page.click('dialog button[value="yes"]');
  await page.waitForURL(/\/turniere\/310$/);
  await page.waitForSelector('[data-table="participants"] .player-row');
  assert.deepEqual(real(problems), []);
  await context.close();
});

test('messages: opening an unread one marks it read and the bell falls; reply is prefilled; read all; sent box', async () => {
  const { context, page, problems } = await open('anna', '/nachrichten');
  await page.waitForFunction(() => document.querySelector('[data-bell-count]')?.textContent === '2');
  await page.waitForSelector('[data-message="601"].msg-unread');
  await page.click('[data-message="601"] [data-open]');
  await page.waitForSelector('[data-message="601"]:not(.msg-unread) .msg-body:not([hidden])');
  await page.waitForFunction(() => document.querySelector('[data-bell-count]')?.textContent === '1');
  await page.click('[data-message="601"] [data-reply]');
  await page.waitForSelector('[data-view="messageNew"]');
  assert.equal(await page.inputValue('#msg-to'), 'clara');
  assert.equal(await page.inputValue('#msg-subject'), 'Re: Turnier im Frühjahr');
  assert.equal(await page.evaluate(() => document.activeElement?.id), 'msg-body');
  await page.goBack();
  await page.waitForSelector('[data-read-all]:not([hidden])');
  await page.click('[data-read-all]');
  await page.waitForSelector('[data-read-all][hidden]', { state: 'attached' });
  await page.waitForFunction(() => document.querySelector('[data-bell-count]')?.hidden === true);
  assert.equal(await count(page, '.msg-unread'), 0);
  await page.click('[data-segment="messages"] [data-key="sent"]');
  await page.waitForFunction(() => /f=sent/.test(location.search) && document.querySelector('[data-message="603"]'));
  assert.match(await page.textContent('[data-message="603"] .row-sub'), /^an clara \(Clara Hoffmann\)/);
  assert.deepEqual(problems, []);
  await context.close();
});

test('compose: sending lands in the sent box; bert sees it unread', async () => {
  const { context, page, problems } = await open('anna', '/nachrichten/neu');
  await page.fill('#msg-to', 'bert');
  await page.fill('#msg-subject', 'Revanche');
  await page.fill('#msg-body', 'Hallo Bert,\nnoch eine Partie?');
  await page.click('[data-send]');
  await page.waitForFunction(() => /f=sent/.test(location.search) && document.querySelector('.msg-row .row-title')?.textContent === 'Revanche');
  assert.deepEqual(problems, []);
  await context.close();

  const bert = await open('bert', '/nachrichten');
  await bert.page.waitForSelector('.msg-unread');
  assert.equal(await bert.page.textContent('.msg-unread .row-title'), 'Revanche');
  await bert.page.click('.msg-unread [data-open]');
  assert.equal(await bert.page.textContent('.msg-row .msg-text'), 'Hallo Bert,\nnoch eine Partie?');
  await bert.context.close();
});

test('vacations: from tomorrow for three days, then deleted; a tournament at 0 days; a start today', async () => {
  const { context, page, problems } = await open('anna', '/menue/urlaub');
  await page.waitForSelector('[data-quota]:not([hidden])');
  const first = await page.inputValue('#vac-from');
  const third = await page.evaluate((d) => {
    const [y, m, day] = d.split('-').map(Number);
    const x = new Date(y, m - 1, day + 2);
    return `${x.getFullYear()}-${String(x.getMonth() + 1).padStart(2, '0')}-${String(x.getDate()).padStart(2, '0')}`;
  }, first);
  await page.fill('#vac-to', third);
  await page.waitForFunction(() => document.querySelector('[data-days]')?.textContent === '3 Tage');
  await page.click('[data-save]');
  await page.click('dialog button[value="yes"]');
  await page.waitForFunction(() => /noch 18 von 30/.test(document.querySelector('[data-quota]')?.textContent));
  const rows = page.locator('.vacation-row[data-state="upcoming"]', { hasText: '3 Tage' });
  await rows.locator('[data-delete]').click();
  await page.click('dialog button[value="yes"]');
  await page.waitForFunction(() => /noch 21 von 30/.test(document.querySelector('[data-quota]')?.textContent));
  assert.equal(await rows.count(), 0);

  await page.waitForSelector('#vac-kind option[value="301"]', { state: 'attached' });
  await page.selectOption('#vac-kind', '301');
  await page.waitForSelector('[data-save]:disabled');
  assert.match(await page.textContent('[data-allowance]'), /noch 0 von 10/);
  await page.selectOption('#vac-kind', '');
  await page.waitForSelector('[data-save]:enabled');
  const today = await page.evaluate(() => {
    const x = new Date();
    return `${x.getFullYear()}-${String(x.getMonth() + 1).padStart(2, '0')}-${String(x.getDate()).padStart(2, '0')}`;
  });
  await page.fill('#vac-from', today);
  await page.click('[data-save]');
  await page.waitForSelector('[data-form-error]:not([hidden])');
  assert.equal(await page.textContent('[data-form-error]'), 'Ein Urlaub kann frühestens morgen beginnen.');
  assert.deepEqual(problems, []);
  await context.close();
});
