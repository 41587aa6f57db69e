// The community pages in Chromium against the stand-in's demo world, one road per page: home, players,
// a player page with its chart, game lists, a player's games, play and a new challenge.
import assert from 'node:assert/strict';
import { beforeEach, describe, test } from 'node:test';
import { installFakeShell } from '../../tools/fakeshell/fakeshell.mjs';
import { signInThroughShell, standinSet } from './app-harness.mjs';
import { standinAndChromium, watchPage } from './harness.mjs';

const world = standinAndChromium();

beforeEach(async () => {
  world.standin.faults.clear();
  world.standin.reset();
  await standinSet(world.standin, 'oauth', { autoLogin: null });
});

/** A page of a fresh context signed in as nick (or a guest), opened at path; with its API requests logged. */
async function open(nick, path, { locale = 'de-DE' } = {}) {
  const context = await world.browser.newContext({ locale });
  const page = await context.newPage();
  const problems = await watchPage(page);
  const api = [];
  page.on('request', (r) => {
    const u = new URL(r.url());
    if (u.pathname.startsWith('/api/')) api.push(u.pathname + u.search);
  });
  await page.goto(world.standin.url + '/');
  await page.waitForSelector('#view [data-view="home"]');
  if (nick) {
    await standinSet(world.standin, 'oauth', { autoLogin: nick });
    await page.evaluate(async () => (await import('/app/auth.js')).login('/')).catch(() => {});
    await page.waitForSelector('#header .bell');
  }
  if (path !== '/') await page.evaluate(async (p) => (await import('/app/main.js')).navigate(p), path);
  return { context, page, problems, api };
}

/**
 * Lifts the stand-in's faults and presses the error box's retry in one step of the page: any request that succeeds
 * after the lift brings the page back by itself ("api-back") and takes the box away, so a press that waits for the
 * box after the lift may wait for a box that is gone. Answers whether the box still stood.
 */
function liftFaultsAndRetry(page) {
  return page.evaluate(async () => {
    await fetch('/__standin/faults', { method: 'DELETE' });
    const retry = document.querySelector('#view .error-state [data-retry]');
    retry?.click();
    return retry !== null;
  });
}

const texts = (page, sel) => page.$$eval(sel, (els) => els.map((e) => e.textContent.trim()));

describe('home', () => {
  test('a guest gets the welcome card and news that open in place', async () => {
    const { context, page, problems } = await open(null, '/');
    await page.waitForSelector('[data-welcome]');
    await page.waitForSelector('[data-news-card]');
    assert.equal(await page.locator('.news-body p').count(), 0, 'the article is not in the page before it opens');
    await page.click('[data-news-toggle="n-701"]');
    await page.waitForSelector('[data-news="n-701"] .news-body:not([hidden]) strong');
    assert.ok((await texts(page, '.news-tag')).some((t) => /Ausschreibung/.test(t)));
    assert.deepEqual(problems, []);
    await context.close();
  });

  test('anna sees every card and the badges; a 503 gives the error box whose retry draws the dashboard', async () => {
    world.standin.faults.add({ path: '/api/dashboard', status: 503 });
    const { context, page, problems } = await open('anna', '/');
    await page.waitForSelector('#view .error-state [data-retry]');
    assert.equal(await liftFaultsAndRetry(page), true, 'the error box stood until the fault was lifted');
    await page.waitForSelector('[data-to-move] .game-row');
    for (const sel of ['[data-draw-offers]', '[data-challenges]', '[data-messages]', '[data-waiting]', '[data-ranking]', '[data-news-card]']) {
      assert.equal(await page.locator(sel).count(), 1, sel);
    }
    const due = await texts(page, '[data-to-move] .due');
    assert.deepEqual(due.slice(0, 3), ['überfällig', 'heute fällig', 'noch 1 Tag'], 'most urgent first');
    assert.ok(due.includes('noch 12 Tage'));
    assert.deepEqual(await texts(page, '[data-to-move] .due-soon'), ['überfällig', 'heute fällig', 'noch 1 Tag']);
    const badges = await page.$$eval('#tabbar .tab', (tabs) => Object.fromEntries(tabs.map((t) => [t.dataset.tab, t.querySelector('.badge')?.textContent ?? ''])));
    assert.deepEqual([badges.partien, badges.herausforderungen], [String(due.length), '2']);
    assert.deepEqual(problems.filter((p) => !/503/.test(p)), []);
    await context.close();
  });
});

test('players: chess types in place, more, "to me", search; a guest is asked to sign in for the search', async () => {
  const { context, page, problems } = await open('anna', '/spieler');
  await page.waitForSelector('[data-list] .player-row');
  const before = await page.evaluate(() => history.length);
  await page.click('[data-chess="c960"]');
  await page.waitForFunction(() => document.querySelector('[data-chess="c960"]')?.getAttribute('aria-pressed') === 'true' && document.querySelector('[data-list] [data-nick="hugo"]'));
  assert.equal(new URL(page.url()).search, '?art=c960');
  assert.equal(await page.evaluate(() => history.length), before, 'the address is replaced, not navigated');
  await page.click('[data-more]');
  await page.waitForFunction(() => document.querySelectorAll('[data-list] .player-row').length > 50);
  await page.click('[data-chess="std"]');
  await page.waitForSelector('[data-chess="std"][aria-pressed="true"]');
  await page.click('[data-to-me]');
  await page.waitForSelector('.player-row.me[data-nick="anna"]');
  assert.equal(await page.evaluate(() => document.activeElement?.dataset.nick), 'anna');
  // The own row's frame (2 px, drawn inside the row) leaves the rank, the nick, the rating and the games clear.
  const covered = await page.evaluate(() => {
    const row = document.querySelector('.player-row.me');
    const frame = row.getBoundingClientRect();
    const inner = { left: frame.left + 2, right: frame.right - 2 };
    return ['.rank', '.row-title strong', '.row-end strong', '.row-end small'].flatMap((sel) => {
      const r = row.querySelector(sel).getBoundingClientRect();
      return r.left < inner.left || r.right > inner.right ? [`${sel}: ${r.left}–${r.right} outside ${inner.left}–${inner.right}`] : [];
    });
  });
  assert.deepEqual(covered, []);
  await page.click('[data-segment="players"] [data-key="search"]');
  await page.fill('#player-q', 'Hoff');
  await page.waitForSelector('[data-results] [data-nick="clara"]');
  assert.deepEqual(problems, []);
  await context.close();

  // A guest's sign-in button signs in at once (no question first) and comes back to the search tab.
  const guest = await open(null, '/spieler?tab=suche');
  await guest.page.waitForSelector('[data-state="guest"] [data-login]');
  await standinSet(world.standin, 'oauth', { autoLogin: 'anna' });
  await guest.page.click('[data-state="guest"] [data-login]');
  await guest.page.waitForURL(world.standin.url + '/spieler?tab=suche');
  await guest.page.waitForSelector('#player-q');
  await guest.context.close();
});

describe('player page', () => {
  test('anna opens bert: the chart with its label; the range chips redraw without a request', async () => {
    const { context, page, problems, api } = await open('anna', '/spieler/bert');
    await page.waitForSelector('.elo-chart svg[aria-label]');
    assert.match(await page.getAttribute('.elo-chart svg', 'aria-label'), /1523/);
    const asked = api.filter((p) => p.includes('elo-history')).length;
    await page.click('[data-chart-range="365"]');
    await page.waitForSelector('[data-chart-range="365"][aria-pressed="true"]');
    await page.click('[data-chart-range="all"]');
    await page.waitForSelector('[data-chart-range="all"][aria-pressed="true"] ~ *, .elo-chart');
    assert.equal(api.filter((p) => p.includes('elo-history')).length, asked, 'the history was fetched once');
    assert.equal(await page.locator('[data-games="finished"] .game-row').count() > 0, true);
    assert.equal(await page.locator('[data-head] [data-action="challenge"]').getAttribute('href'), '/spielen/neu?gegner=bert');
    await page.evaluate(async () => (await import('/app/main.js')).navigate('/spieler/karl'));
    await page.waitForSelector('[data-head] [data-nick]:has-text("karl †")');
    assert.equal(await page.locator('[data-head] [data-action], [data-head] [data-guest-action]').count(), 0, 'no actions for a deceased player');
    assert.deepEqual(problems, []);
    await context.close();
  });

  test("a guest's challenge asks to sign in", async () => {
    const { context, page } = await open(null, '/spieler/clara');
    await page.click('[data-guest-action="challenge"]');
    await page.waitForSelector('.dialog');
    await context.close();
  });

  test('a photo shows in the shell with the stand-in as the web site', async () => {
    const context = await world.browser.newContext({ locale: 'de-DE' });
    const page = await context.newPage();
    await installFakeShell(page, { env: { apiBase: world.standin.url, website: world.standin.url } });
    await page.goto(world.standin.url + '/spieler/clara');
    await page.waitForSelector('img.avatar-photo');
    await page.waitForFunction(() => document.querySelector('img.avatar-photo')?.naturalWidth > 0);
    assert.equal(await page.getAttribute('img.avatar-photo', 'src'), `${world.standin.url}/fotos/clara.svg`);
    await context.close();
  });
});

test('games: filters switch and stay, more, a search for bert; bert has no most-watched list', async () => {
  const { context, page, problems } = await open('anna', '/partien');
  await page.waitForSelector('[data-list] .game-row');
  await page.click('[data-segment="games"] [data-key="finished"]');
  await page.waitForSelector('[data-segment="games"] [data-key="finished"][aria-selected="true"]');
  await page.waitForSelector('[data-more]');
  await page.click('[data-more]');
  await page.waitForFunction(() => document.querySelectorAll('[data-list] .game-row').length > 20);
  await page.evaluate(async () => (await import('/app/main.js')).navigate('/'));
  await page.evaluate(async () => (await import('/app/main.js')).navigate('/partien'));
  await page.waitForSelector('[data-segment="games"] [data-key="finished"][aria-selected="true"]');
  await page.click('[data-segment="games"] [data-key="search"]');
  await page.fill('#games-q', 'bert');
  await page.press('#games-q', 'Enter');
  await page.waitForFunction(() => new URL(location.href).searchParams.get('q') === 'bert' && document.querySelector('[data-list] .game-row'));
  await page.evaluate(async () => (await import('/app/main.js')).navigate('/partien'));
  await page.waitForSelector('[data-segment="games"] [data-key="finished"][aria-selected="true"]');
  assert.deepEqual(problems, []);
  await context.close();

  const bert = await open('bert', '/partien?f=mostWatched', { locale: 'en-GB' });
  await bert.page.waitForSelector('[data-segment="games"] [data-key="toMove"][aria-selected="true"]');
  assert.equal(await bert.page.locator('[data-key="mostWatched"]').count(), 0);
  await bert.context.close();
});

test("a player's games: bert's running and finished without colours; an unknown nick is not found", async () => {
  const { context, page } = await open('anna', '/spieler/bert/partien?art=laufend');
  await page.waitForSelector('[data-list] .game-row');
  await page.click('[data-segment="player-games"] [data-key="finished"]');
  await page.waitForFunction(() => new URL(location.href).searchParams.get('art') === 'beendet' && document.querySelector('[data-list] .game-row .chip-result'));
  assert.equal(await page.locator('[data-list] .chip-won, [data-list] .chip-lost, [data-list] .chip-drawn').count(), 0);
  await page.evaluate(async () => (await import('/app/main.js')).navigate('/spieler/niemand/partien'));
  await page.waitForSelector('#view .empty-state');
  await context.close();
});

describe('play', () => {
  test('anna accepts (and lands in the new game), declines and withdraws', async () => {
    const { context, page, problems } = await open('anna', '/spielen');
    await page.waitForSelector('[data-challenge="502"]');
    await page.click('[data-challenge="502"] [data-act="decline"]');
    await page.waitForFunction(() => !document.querySelector('[data-challenge="502"]') && document.querySelector('[data-group="in"]'));
    await page.click('[data-challenge="505"] [data-act="withdraw"]');
    await page.waitForFunction(() => !document.querySelector('[data-challenge="505"]') && document.querySelector('[data-group="mine"]'));
    await page.click('[data-challenge="501"] [data-act="accept"]');
    await page.waitForURL(/\/partien\/\d+$/);
    const id = Number(page.url().split('/').pop());
    const game = await (await fetch(`${world.standin.url}/api/games/${id}`)).json();
    assert.deepEqual([game.game.white.nick, game.game.black.nick], ['clara', 'anna']);
    assert.deepEqual(problems, []);
    await context.close();
  });

  test('a guest choosing the challenges is asked to sign in', async () => {
    const { context, page } = await open(null, '/spielen');
    await page.waitForSelector('[data-announcements] .announcement-row');
    await page.click('[data-segment="play"] [data-key="ch"]');
    await page.waitForSelector('.dialog');
    await context.close();
  });
});

test('new challenge: an invalid form marks and focuses the field; a challenge to bert is sent and reaches him', async () => {
  const { context, page, problems } = await open('anna', '/spielen/neu');
  await page.waitForSelector('[data-challenge-form]');
  await page.click('[data-send]');
  await page.waitForSelector('#ch-opponent[aria-invalid="true"]');
  assert.equal(await page.evaluate(() => document.activeElement.id), 'ch-opponent');
  await page.fill('#ch-opponent', 'bert');
  await page.click('[data-send]');
  await page.waitForSelector('#ch-message[aria-invalid="true"]');
  await page.fill('#ch-message', 'Eine Partie?');
  await page.click('[data-send]');
  await page.waitForURL(/\/spielen$/);
  await page.waitForSelector('[data-group="mine"] [data-challenge]');
  assert.ok((await texts(page, '[data-group="mine"] .row-title')).some((t) => t.startsWith('bert')));
  assert.deepEqual(problems, []);
  await context.close();

  const bert = await open('bert', '/spielen', { locale: 'en-GB' });
  await bert.page.waitForSelector('[data-group="in"] [data-challenge]');
  assert.ok((await texts(bert.page, '[data-group="in"] .row-title')).some((t) => t.startsWith('anna')));
  await bert.context.close();
});
