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
const { clearCache, timing } = await import('../../webapp/app/api.js');
const { API_FEATURES } = await import('../../webapp/app/config.js');
const openings = (await import('../../webapp/app/views/openings.js')).default;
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
    listen() {
      return () => {};
    },
    defer() {},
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
