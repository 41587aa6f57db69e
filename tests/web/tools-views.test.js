// The tools' views in jsdom against a scripted network: the library's search, detail and pages, the
// explorer's latest answer, its library moves and its sequence check, the success rates' error order.
import assert from 'node:assert/strict';
import { after, before, beforeEach, describe, mock, test } from 'node:test';
import { installBoardWindow } from './fixtures/board-env.mjs';

const win = installBoardWindow();
globalThis.location = win.location;
globalThis.history = win.history;
globalThis.localStorage = win.localStorage;
globalThis.sessionStorage = win.sessionStorage;
win.localStorage.setItem('vk.secure.tokens', JSON.stringify({ accessToken: 'a', refreshToken: 'r', expiresAt: Date.now() + 36e5, idToken: null }));

const { store } = await import('../../webapp/app/store.js');
const api = await import('../../webapp/app/api.js');
const platform = await import('../../webapp/app/platform.js');
const { clearCache, timing } = api;
const { API_FEATURES } = await import('../../webapp/app/config.js');
const { t } = await import('../../webapp/app/i18n.js');
const openings = (await import('../../webapp/app/tools/openings-page.js')).default;
const explorer = (await import('../../webapp/app/tools/explorer-page.js')).default;
const rates = (await import('../../webapp/app/tools/rates-page.js')).default;
timing.retryWait = 0;

// The network: a handler per path answers {status, body}, or a promise of it; every call is logged.
let routes = {};
const calls = [];
globalThis.fetch = async (url) => {
  const u = new URL(url);
  calls.push(u.pathname + u.search);
  const handler = routes[u.pathname];
  if (!handler) return new Response(JSON.stringify({ success: false, message: `Route GET ${u.pathname} not found` }), { status: 404 });
  const { status = 200, body } = await handler(u);
  return new Response(JSON.stringify(body), { status, headers: { 'Content-Type': 'application/json' } });
};
const hits = (path) => calls.filter((c) => c.startsWith(path));

async function settle() {
  for (let i = 0; i < 30; i++) await new Promise((r) => setImmediate(r));
}

function view({ path = '/', params = {}, query = {} } = {}) {
  const el = win.document.createElement('main');
  win.document.body.replaceChildren(el);
  return {
    el,
    path,
    params,
    query,
    setHeader() {},
    setBadges() {},
    navigate() {},
    onBack() {},
    isCurrent: () => true,
    timeout(fn, ms) {
      const id = setTimeout(fn, ms);
      return () => clearTimeout(id);
    },
    listen(target, type, fn) {
      target.addEventListener(type, fn);
      return () => target.removeEventListener(type, fn);
    },
    defer() {},
    api,
    store,
    platform,
    clock: { now: () => Date.now() },
  };
}

const theme = (i) => ({ id: 500 + i, title: `Thema ${i}`, eco: `B${String(i).padStart(2, '0')}`, halfmoves: 2, games: i, moves: [{ move: '14340', pgn: 'e4' }, { move: '62420', pgn: 'c5' }] });

function type(ctx, value) {
  const input = ctx.el.querySelector('input[name="q"]');
  input.value = value;
  input.dispatchEvent(new win.Event('input', { bubbles: true }));
}

beforeEach(() => {
  routes = {};
  calls.length = 0;
  clearCache();
  API_FEATURES.themeEco = true;
  store.set('user', null);
});

describe('opening library', () => {
  before(() => mock.timers.enable({ apis: ['setTimeout'] }));
  after(() => mock.timers.reset());

  test('three keystrokes send one search 350 ms after the last and rewrite the address in place', async () => {
    routes['/api/themes'] = (u) => ({ body: { items: u.searchParams.get('q') ? [theme(1)] : [theme(1), theme(2)], total: 2 } });
    win.history.replaceState(null, '', '/hilfsmittel/eroeffnungen');
    const length = win.history.length;
    const ctx = view({ path: '/hilfsmittel/eroeffnungen' });
    await openings(ctx);
    assert.equal(hits('/api/themes').length, 1, 'the first page');
    for (const [value, wait] of [['S', 100], ['Si', 100], ['Siz', 349]]) {
      type(ctx, value);
      mock.timers.tick(wait);
      await settle();
    }
    assert.equal(hits('/api/themes').length, 1, 'nothing before 350 ms have passed since the last keystroke');
    mock.timers.tick(1);
    await settle();
    assert.deepEqual(hits('/api/themes'), ['/api/themes?sort=eco&page=1&pageSize=30', '/api/themes?q=Siz&sort=eco&page=1&pageSize=30']);
    assert.equal(win.location.pathname + win.location.search, '/hilfsmittel/eroeffnungen?q=Siz');
    assert.equal(win.history.length, length, 'replaced, not pushed');
    assert.equal(ctx.el.querySelectorAll('.theme-row').length, 1);
  });

  test('an older search answer that arrives last is not drawn', async () => {
    let release;
    routes['/api/themes'] = (u) =>
      u.searchParams.get('q') === 'Sp' ? new Promise((r) => (release = () => r({ body: { items: [theme(7)], total: 1 } }))) : { body: { items: [theme(3), theme(4)], total: 2 } };
    const ctx = view();
    await openings(ctx);
    type(ctx, 'Sp');
    mock.timers.tick(350);
    await settle();
    type(ctx, 'Spa');
    mock.timers.tick(350);
    await settle();
    assert.deepEqual([...ctx.el.querySelectorAll('.theme-row .row-title')].map((e) => e.textContent), ['Thema 3', 'Thema 4']);
    release();
    await settle();
    assert.deepEqual([...ctx.el.querySelectorAll('.theme-row .row-title')].map((e) => e.textContent), ['Thema 3', 'Thema 4']);
  });

  test('pages append; a theme opened from the list needs no request', async () => {
    routes['/api/themes'] = (u) => {
      const page = Number(u.searchParams.get('page'));
      const items = Array.from({ length: page === 1 ? 30 : 12 }, (_, i) => theme((page - 1) * 30 + i));
      return { body: { items, total: 42 } };
    };
    const ctx = view();
    await openings(ctx);
    assert.equal(ctx.el.querySelectorAll('.theme-row').length, 30);
    ctx.el.querySelector('[data-more]').click();
    await settle();
    assert.equal(ctx.el.querySelectorAll('.theme-row').length, 42);
    assert.equal(ctx.el.querySelector('[data-more]'), null, 'all 42 are shown');
    assert.equal(hits('/api/themes?sort=eco&page=2').length, 1);

    routes['/api/themes/535'] = () => ({ body: { theme: theme(35) } });
    const before = calls.length;
    const detail = view({ path: '/hilfsmittel/eroeffnungen/535', params: { id: '535' }, query: { zug: '1' } });
    await openings(detail);
    assert.equal(calls.length, before, 'no request');
    assert.match(detail.el.querySelector('.theme-head').textContent, /B35\s+Thema 35/);
    assert.equal(detail.el.querySelector('[data-move][aria-current="true"]').dataset.ply, '1');
    assert.equal(
      detail.el.querySelector('[data-analysis]').getAttribute('href'),
      `/testbrett?fen=${encodeURIComponent('rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1')}&zurueck=${encodeURIComponent('/hilfsmittel/eroeffnungen/535?zug=1')}`,
    );
  });
});

// A full member: the membership test answers from the account.
function member() {
  store.set('user', { id: 101, nickname: 'anna' });
  routes['/api/me/account'] = () => ({ body: { account: { member: true } } });
}

const AFTER_E4 = 'rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1';
const AFTER_E4_C5 = 'rnbqkbnr/pp1ppppp/8/2p5/4P3/8/PPPP1PPP/RNBQKBNR w KQkq - 0 2';

describe('explorer', () => {
  test('only the latest statistics are drawn, even when the first answer arrives last', async () => {
    member();
    const held = [];
    routes['/api/explorer/position'] = (u) =>
      u.searchParams.get('fen') === AFTER_E4
        ? new Promise((r) => held.push(() => r({ body: { total: 9, results: { white: 9, draw: 0, black: 0 }, next: [] } })))
        : { body: { total: 3, results: { white: 1, draw: 1, black: 1, running: 0 }, next: [{ uci: 'g1f3', pgn: 'Sf3', san: 'Nf3', games: 3, white: 1, draw: 1, black: 1 }] } };
    const ctx = view({ path: '/hilfsmittel/suche', query: { zuege: 'e2e4' } });
    const drawn = explorer(ctx);
    await settle();
    assert.equal(held.length, 1, 'the first request is on its way');
    ctx.el.querySelector('vk-board').dispatchEvent(new win.CustomEvent('vk-move', { bubbles: true, detail: { from: 'c7', to: 'c5', promo: null } }));
    await settle();
    assert.equal(win.location.search, '?zuege=e2e4%2Cc7c5', 'the line is in the address');
    assert.match(ctx.el.querySelector('[data-stats]').textContent, /3/);
    held[0]();
    await drawn;
    await settle();
    assert.match(ctx.el.querySelector('[data-stats] .card-title').textContent, /: 3$/, 'the answer for 1.e4 is dropped');
    assert.equal(ctx.el.querySelector('[data-play]').dataset.play, 'g1f3');
  });

  test('a limited position asks the library only at the standard root', async () => {
    member();
    routes['/api/explorer/position'] = () => ({ body: { limited: { moreThan: 100 } } });
    routes['/api/themes/tree'] = () => ({ body: { next: [{ qmv: '62420', pgn: 'c5', themes: 4 }, { pgn: 'Sf6', themes: 1 }] } });
    const ctx = view({ query: { zuege: 'e2e4' } });
    await explorer(ctx);
    assert.deepEqual(hits('/api/themes/tree'), ['/api/themes/tree?moves=14340']);
    assert.deepEqual([...ctx.el.querySelectorAll('[data-stats] [data-play]')].map((b) => b.dataset.play), ['c7c5', 'g8f6']);
    assert.match(ctx.el.querySelector('[data-stats]').textContent, /100/);
    assert.equal(ctx.el.querySelector('[data-games-card]').hidden, true, 'no games button');

    calls.length = 0;
    const other = view({ query: { fen: AFTER_E4_C5 } });
    await explorer(other);
    assert.equal(hits('/api/explorer/position').length, 1);
    assert.deepEqual(hits('/api/themes/tree'), [], 'another root: no tree request');
    assert.equal(other.el.querySelectorAll('[data-stats] [data-play]').length, 0);
  });

  test('a sequence of 8 characters sends nothing; a longer one searches', async () => {
    member();
    routes['/api/explorer/sequence'] = () => ({ body: { items: [], total: 0, hasMore: false, limited: { max: 20 } } });
    const ctx = view({ query: { tab: 'zugfolge' } });
    await explorer(ctx);
    const form = ctx.el.querySelector('[data-seq-form]');
    form.elements.pgn.value = ' e4  c5 Sf ';
    form.requestSubmit();
    await settle();
    assert.equal(ctx.el.querySelector('[data-seq-error]').textContent, 'Bitte geben Sie mehr als 8 Zeichen ein.');
    assert.deepEqual(hits('/api/explorer'), []);
    form.elements.pgn.value = 'e4  c5   Sf3';
    form.elements.mode.value = 'contains';
    form.requestSubmit();
    await settle();
    assert.deepEqual(hits('/api/explorer'), ['/api/explorer/sequence?pgn=e4+c5+Sf3&mode=contains&chessType=std&page=1&pageSize=50']);
    assert.match(ctx.el.querySelector('[data-seq-results]').textContent, /20/);
  });
});

describe('success rates', () => {
  test('a row with an ECO code shows the code and the opening name on one line; one without says so', async () => {
    member();
    clearCache();
    routes['/api/stats/eco'] = () => ({
      body: {
        items: [
          { eco: 'B20', name: 'Sizilianisch', games: 3, white: 1, draw: 1, black: 1 },
          { eco: 'C00', games: 2, white: 1, draw: 1, black: 0 },
          { eco: null, games: 1, white: 1, draw: 0, black: 0 },
        ],
      },
    });
    const ctx = view();
    await rates(ctx);
    const labels = [...ctx.el.querySelectorAll('.rate-row .row-main > :first-child')].map((l) => [l.className, l.textContent.trim()]);
    assert.deepEqual(labels, [
      ['rate-label', 'B20 Sizilianisch'],
      ['rate-label', 'C00'],
      ['', t('rates.noEco')],
    ]);
  });

  test('search_unavailable gets its own text before the shared ones; other failures the shared text', async () => {
    member();
    const rows = [
      [{ status: 503, body: { code: 'search_unavailable', message: 'x' } }, 'Die Statistik ist gerade nicht verfügbar. Bitte versuchen Sie es später noch einmal.'],
      [{ status: 404, body: { code: 'player_not_found', message: 'x' } }, 'Diesen Spieler gibt es nicht.'],
      [{ status: 504, body: { code: 'http_504', message: 'x' } }, 'Die Berechnung hat zu lange gedauert. Bitte versuchen Sie es noch einmal.'],
      [{ status: 500, body: { code: 'http_500', message: 'x' } }, 'Fehler auf dem Server (500). Bitte versuchen Sie es später noch einmal.'],
    ];
    for (const [answer, text] of rows) {
      clearCache();
      routes['/api/stats/eco'] = () => answer;
      const ctx = view({ query: { spieler: 'wer' } });
      await rates(ctx);
      assert.equal(ctx.el.querySelector('[data-list] [role="alert"] p').textContent, text, answer.body.code);
    }
  });
});
