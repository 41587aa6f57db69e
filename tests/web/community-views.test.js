// The community views in jsdom against a scripted network: the dashboard's refresh and device copy, the
// news opening in place, the guest's news, a failed next page, and every text key the pages make at run time.
import assert from 'node:assert/strict';
import { after, before, describe, mock, test } from 'node:test';
import { installDocument } from './fixtures/dom-env.mjs';
import { viewContext } from './fixtures/view-context.mjs';
import { eachRow } from './fixtures/rows.mjs';

const win = installDocument();

const home = (await import('../../webapp/app/community/home-page.js')).default;
const playerGames = (await import('../../webapp/app/community/player-games-page.js')).default;
const player = (await import('../../webapp/app/community/player-page.js')).default;
const { t } = await import('../../webapp/app/i18n.js');

const ANNA = { id: 101, nickname: 'anna' };

// A view's context over the scripted network of routes (a handler per path answers {status, body} or throws
// for a dropped connection); anna is signed in unless the options say otherwise.
const open = (opts = {}) => viewContext({ win, user: ANNA, ...opts });

async function settle() {
  for (let i = 0; i < 30; i++) await new Promise((r) => setImmediate(r));
}

const DASHBOARD = {
  success: true,
  toMove: [{ gameId: 7, white: { nick: 'anna' }, black: { nick: 'bert' }, myColor: 'white', status: 'running', sideToMove: 'white', restDays: 2 }],
  pendingDrawOffers: [],
  waitingCount: 0,
  challenges: [],
  unreadMessages: 0,
  news: [{ id: 1, title: 'Neu', teaser: 'kurz', html: '<p id="inside">Text<img src="x" onerror="alert(1)"></p>' }],
};

describe('member dashboard', () => {
  before(() => mock.timers.enable({ apis: ['setTimeout'] }));
  after(() => mock.timers.reset());

  test('five game events within a second reload once, 1,500 ms after the last; none after leaving', async () => {
    const { ctx, net, store, leave } = open({ routes: { '/api/dashboard': () => ({ body: DASHBOARD }) } });
    const cleanup = await home(ctx);
    await settle();
    assert.equal(net.hits('/api/dashboard'), 1);
    for (let i = 0; i < 5; i++) {
      store.emit('game-event', { gameId: 7 });
      mock.timers.tick(200);
    }
    await settle();
    assert.equal(net.hits('/api/dashboard'), 1, 'still waiting');
    mock.timers.tick(1299);
    await settle();
    assert.equal(net.hits('/api/dashboard'), 1, 'not before 1,500 ms after the last event');
    mock.timers.tick(1);
    await settle();
    assert.equal(net.hits('/api/dashboard'), 2, 'one reload');

    store.emit('game-event', {});
    leave();
    cleanup();
    mock.timers.tick(5000);
    store.emit('api-back');
    win.document.dispatchEvent(new win.Event('visibilitychange'));
    await settle();
    assert.equal(net.hits('/api/dashboard'), 2, 'a left view reloads nothing');
  });

  test('the device copy shows the offline banner; the API back brings fresh data', async () => {
    let reachable = true;
    const { ctx, net, store } = open({
      routes: {
        '/api/dashboard': () => {
          if (!reachable) throw new TypeError('offline');
          return { body: { ...DASHBOARD, unreadMessages: net.calls.length > 1 ? 3 : 0 } };
        },
      },
    });
    const cleanup = await home(ctx);
    await settle();
    reachable = false;
    store.emit('game-event', {});
    mock.timers.tick(1500);
    // The client's retry after the dropped connection waits on a (mocked) timer too.
    for (let i = 0; i < 10; i++) {
      await settle();
      mock.timers.tick(10);
    }
    assert.ok(ctx.el.querySelector('[data-offline]'), 'banner over the device copy');
    assert.ok(ctx.el.querySelector('[data-to-move] .game-row'), 'the copy is drawn');
    reachable = true;
    store.emit('api-back');
    for (let i = 0; i < 5; i++) {
      await settle();
      mock.timers.tick(10);
    }
    assert.equal(ctx.el.querySelector('[data-offline]'), null, 'fresh data without the banner');
    assert.match(ctx.el.querySelector('[data-messages]')?.textContent ?? '', /3/);
    cleanup();
  });

  test('news HTML enters the document only when first opened, cleaned, once', async () => {
    const { ctx } = open({ routes: { '/api/dashboard': () => ({ body: DASHBOARD }) } });
    const cleanup = await home(ctx);
    await settle();
    assert.equal(ctx.el.innerHTML.includes('Text'), false, 'nothing of the article before it opens');
    const head = ctx.el.querySelector('[data-news-toggle]');
    head.click();
    const body = ctx.el.querySelector('.news-body');
    assert.equal(body.querySelectorAll('p').length, 1);
    assert.equal(body.textContent, 'Text');
    assert.equal(body.querySelector('[onerror]'), null, 'cleaned');
    head.click();
    head.click();
    assert.equal(body.querySelectorAll('p').length, 1, 'inserted once');
    assert.equal(head.getAttribute('aria-expanded'), 'true');
    cleanup();
  });
});

describe('guest home', () => {
  test('a 404 of the latest news falls back to the archive', async () => {
    const { ctx, net } = open({ user: null, routes: { '/api/news': () => ({ body: { items: [{ id: 3, title: 'Archiv' }] } }) } });
    await home(ctx);
    await settle();
    assert.match(ctx.el.querySelector('[data-news-card]').textContent, /Archiv/);
    assert.ok(net.calls.some((c) => c.path.startsWith('/api/news?') && c.path.includes('pageSize=8')));
  });

  test('a 503 shows the error box under the welcome card; retry draws the news', async () => {
    let down = true;
    const latest = () => (down ? { status: 503, body: { success: false, code: 'http_503', message: 'down' } } : { body: { items: [{ id: 1, title: 'Da' }] } });
    const { ctx, net } = open({ user: null, routes: { '/api/news/latest': latest } });
    await home(ctx);
    await settle();
    const order = [...ctx.el.querySelectorAll('[data-welcome], .error-state')].map((e) => (e.matches('[data-welcome]') ? 'welcome' : 'error'));
    assert.deepEqual(order, ['welcome', 'error']);
    assert.equal(net.hits('/api/news?'), 0, 'no fallback for a 503');
    down = false;
    ctx.el.querySelector('[data-retry]').click();
    await settle();
    assert.match(ctx.el.querySelector('[data-news-card]').textContent, /Da/);
  });
});

test("a player's list: a failed next page keeps the rows, brings the more button back and retries that page", async () => {
  const item = (id) => ({ gameId: id, white: { nick: 'bert' }, black: { nick: 'nora' }, myColor: 'white', status: 'finished', result: '1-0' });
  let fail = false;
  const search = (u) => {
    const page = Number(u.searchParams.get('page'));
    if (page === 2 && fail) return { status: 500, body: { success: false, code: 'http_500', message: 'x' } };
    return { body: { items: page === 1 ? [item(1), item(2)] : [item(3)], total: 3 } };
  };
  const { ctx, net } = open({
    params: { nick: 'bert' },
    query: { art: 'beendet' },
    routes: { '/api/players/bert': () => ({ body: { player: { id: 102, nick: 'bert' } } }), '/api/games/search': search },
  });
  await playerGames(ctx);
  await settle();
  assert.equal(ctx.el.querySelectorAll('.game-row').length, 2);
  assert.equal(ctx.el.querySelector('.chip-won, .chip-lost'), null, "somebody else's games show no colours");
  fail = true;
  ctx.el.querySelector('[data-more]').click();
  await settle(); // the client asks once more after a 500, at once over this network
  assert.equal(ctx.el.querySelectorAll('.game-row').length, 2, 'the rows stay');
  assert.ok(ctx.el.querySelector('.error-state'));
  const more = ctx.el.querySelector('[data-more]');
  assert.ok(more && !more.disabled, 'the "more" button comes back, enabled');
  fail = false;
  ctx.el.querySelector('[data-retry]').click();
  await settle();
  assert.equal(ctx.el.querySelectorAll('.game-row').length, 3);
  assert.equal(ctx.el.querySelector('[data-more]'), null, 'all shown: no more button');
  const pages = net.calls.filter((c) => c.path.startsWith('/api/games/search')).map((c) => new URL(c.path, 'https://x').searchParams.get('page'));
  assert.deepEqual([...new Set(pages)], ['1', '2'], 'the failed page is asked for again, never the one after');
});

test("a player's list whose player could not be loaded: the retry keeps the address with its query", async () => {
  // [why, path, query, address the retry goes to]
  const rows = [
    ['the running games', '/spieler/clara/partien', { art: 'laufend' }, '/spieler/clara/partien?art=laufend'],
    ['the finished games', '/spieler/clara/partien', { art: 'beendet' }, '/spieler/clara/partien?art=beendet'],
    ['no query', '/spieler/clara/partien', {}, '/spieler/clara/partien'],
  ];
  const results = [];
  for (const [, path, query] of rows) {
    const routes = { '/api/players/clara': () => ({ status: 500, body: { success: false, code: 'http_500', message: 'x' } }) };
    const { ctx, navigations, leave } = open({ path, params: { nick: 'clara' }, query, routes });
    await playerGames(ctx);
    await settle();
    ctx.el.querySelector('[data-retry]')?.click();
    results.push(navigations.at(-1));
    leave();
  }
  eachRow(rows, ([, , , address], i) => {
    assert.deepEqual(results[i], [address, { replace: true }]);
  });
});

test("a player's rating chart: the filter buttons stand over a chart or another refusal, never over the members-only notice", async () => {
  const rows = [
    ['a reader without membership', { status: 403, body: { success: false, code: 'members_only', message: 'x' } }, 'player.eloMembers', false],
    ['a private history', { status: 403, body: { success: false, code: 'elo_log_private', message: 'x' } }, 'player.eloPrivate', true],
  ];
  const results = [];
  for (const [name, answer, key, filters] of rows) {
    const routes = {
      '/api/players/bert': () => ({ body: { player: { id: 102, nick: 'bert', ratings: { std: 1523, c960: 1400 }, chessTypes: ['std', 'c960'] } } }),
      '/api/players/bert/elo-history': () => answer,
      '/api/games/search': () => ({ body: { items: [], total: 0 } }),
    };
    const { ctx, leave } = open({ path: '/spieler/bert', params: { nick: 'bert' }, routes });
    await player(ctx);
    await settle();
    const box = ctx.el.querySelector('[data-chart]');
    results.push([name, box.querySelector('[data-chart-error]')?.textContent, !!box.querySelector('[data-chart-range], [data-chart-type]')]);
    leave();
  }
  eachRow(rows, ([name, , key, filters], i) => {
    assert.deepEqual(results[i], [name, t(key), filters]);
  });
});

test('every text key the community pages make at run time exists in all six catalogues', async () => {
  const langs = ['de', 'en', 'fr', 'es', 'it', 'ru'];
  const cats = Object.fromEntries(await Promise.all(langs.map(async (l) => [l, (await import(`../../webapp/app/lang/${l}.js`)).default])));
  const keys = [
    ...['turnierstart', 'ausschreibung'].map((k) => `news.tag.${k}`),
    ...['opponent_missing', 'time_missing', 'time_too_short', 'elo_range', 'message_required'].map((k) => `play.err.${k}`),
    ...['m', 'w'].map((g) => `reg.gender.${g}`),
    'reg.gender',
    'reg.email',
    'acc.cuOwn',
    'acc.cuOpp',
    ...['none', 'db', 'antipatzer', 'difficult', 'generell'].flatMap((v) => [`acc.cu.own.${v}`, `acc.cu.opp.${v}`]),
    ...['gold', 'silber', 'bronze', 'ex'].map((m) => `players.vn.${m}`),
    ...['year', '3years', 'all'].map((r) => `player.range.${r}`),
  ];
  const plurals = ['home.waiting', 'home.messages', 'news.startedGroups', 'players.games', 'player.allGames', 'player.rated', 'tour.players', 'play.durationDays', 'play.carryMax'];
  const missing = [];
  for (const l of langs) {
    for (const k of keys) if (!Object.hasOwn(cats[l], k)) missing.push(`${l} ${k}`);
    for (const b of plurals) if (!Object.hasOwn(cats[l], `${b}_other`)) missing.push(`${l} ${b}_other`);
  }
  assert.deepEqual(missing, []);
});

test("a player's age counts from the view's clock: the day before the birthday and the birthday itself", async () => {
  const rows = [
    ['the day before', Date.UTC(2026, 5, 14, 12), '25'],
    ['the birthday', Date.UTC(2026, 5, 15, 12), '26'],
  ];
  const seen = [];
  for (const [name, now] of rows) {
    const routes = {
      '/api/players/cora': () => ({ body: { player: { id: 102, nick: 'cora', birthDate: '2000-06-15', ratings: {}, eloHistoryVisible: false } } }),
      '/api/games/search': () => ({ body: { items: [], total: 0 } }),
    };
    const { ctx, leave } = open({ path: '/spieler/cora', params: { nick: 'cora' }, now, routes });
    await player(ctx);
    await settle();
    // The age is the only fact this player has.
    seen.push([name, ctx.el.querySelector('[data-about] dd')?.textContent]);
    leave();
  }
  eachRow(rows, ([name, , age], i) => assert.deepEqual(seen[i], [name, age]));
});
