// The tools' views in jsdom against a scripted network: the library's search, detail and pages, the
// explorer's latest answer, its library moves and its sequence check, the success rates' error order.
import assert from 'node:assert/strict';
import { after, before, beforeEach, describe, mock, test } from 'node:test';
import { installBoardWindow } from './fixtures/board-env.mjs';
import { viewContext } from './fixtures/view-context.mjs';

const win = installBoardWindow();
// The views rewrite their address in place through the page's history; its address is the window's.
globalThis.history = win.history;

const { API_FEATURES } = await import('../../webapp/app/config.js');
const { t } = await import('../../webapp/app/i18n.js');
const openings = (await import('../../webapp/app/tools/openings-page.js')).default;
const explorer = (await import('../../webapp/app/tools/explorer-page.js')).default;
const rates = (await import('../../webapp/app/tools/rates-page.js')).default;
const pairings = (await import('../../webapp/app/tools/pairings-page.js')).default;

// The network: a handler per path answers {status, body}, or a promise of it; a member is signed in and
// the membership test answers from the account.
const MEMBER = { id: 101, nickname: 'anna' };
const memberRoutes = (routes = {}) => ({ '/api/me/account': () => ({ body: { account: { member: true } } }), ...routes });

async function settle() {
  for (let i = 0; i < 30; i++) await new Promise((r) => setImmediate(r));
}

function view({ routes = {}, user = null, ...opts } = {}) {
  win.document.body.replaceChildren();
  const v = viewContext({ win, routes, user, ...opts });
  v.paths = (prefix) => v.net.calls.map((c) => c.path).filter((p) => p.startsWith(prefix));
  return v;
}
const member = (opts = {}) => view({ ...opts, user: MEMBER, routes: memberRoutes(opts.routes) });

const theme = (i) => ({ id: 500 + i, title: `Thema ${i}`, eco: `B${String(i).padStart(2, '0')}`, halfmoves: 2, games: i, moves: [{ move: '14340', pgn: 'e4' }, { move: '62420', pgn: 'c5' }] });

function type(ctx, value) {
  const input = ctx.el.querySelector('input[name="q"]');
  input.value = value;
  input.dispatchEvent(new win.Event('input', { bubbles: true }));
}

beforeEach(() => {
  API_FEATURES.themeEco = true;
});

describe('opening library', () => {
  before(() => mock.timers.enable({ apis: ['setTimeout'] }));
  after(() => mock.timers.reset());

  test('three keystrokes send one search 350 ms after the last and rewrite the address in place', async () => {
    win.history.replaceState(null, '', '/hilfsmittel/eroeffnungen');
    const length = win.history.length;
    const { ctx, paths } = view({
      path: '/hilfsmittel/eroeffnungen',
      routes: { '/api/themes': (u) => ({ body: { items: u.searchParams.get('q') ? [theme(1)] : [theme(1), theme(2)], total: 2 } }) },
    });
    await openings(ctx);
    assert.equal(paths('/api/themes').length, 1, 'the first page');
    for (const [value, wait] of [['S', 100], ['Si', 100], ['Siz', 349]]) {
      type(ctx, value);
      mock.timers.tick(wait);
      await settle();
    }
    assert.equal(paths('/api/themes').length, 1, 'nothing before 350 ms have passed since the last keystroke');
    mock.timers.tick(1);
    await settle();
    assert.deepEqual(paths('/api/themes'), ['/api/themes?sort=eco&page=1&pageSize=30', '/api/themes?q=Siz&sort=eco&page=1&pageSize=30']);
    assert.equal(win.location.pathname + win.location.search, '/hilfsmittel/eroeffnungen?q=Siz');
    assert.equal(win.history.length, length, 'replaced, not pushed');
    assert.equal(ctx.el.querySelectorAll('.theme-row').length, 1);
  });

  test('an older search answer that arrives last is not drawn', async () => {
    let release;
    const { ctx } = view({
      routes: {
        '/api/themes': (u) =>
          u.searchParams.get('q') === 'Sp' ? new Promise((r) => (release = () => r({ body: { items: [theme(7)], total: 1 } }))) : { body: { items: [theme(3), theme(4)], total: 2 } },
      },
    });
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
    const { ctx, paths } = view({
      routes: {
        '/api/themes': (u) => {
          const page = Number(u.searchParams.get('page'));
          const items = Array.from({ length: page === 1 ? 30 : 12 }, (_, i) => theme((page - 1) * 30 + i));
          return { body: { items, total: 42 } };
        },
      },
    });
    await openings(ctx);
    assert.equal(ctx.el.querySelectorAll('.theme-row').length, 30);
    ctx.el.querySelector('[data-more]').click();
    await settle();
    assert.equal(ctx.el.querySelectorAll('.theme-row').length, 42);
    assert.equal(ctx.el.querySelector('[data-more]'), null, 'all 42 are shown');
    assert.equal(paths('/api/themes?sort=eco&page=2').length, 1);

    const detail = view({
      path: '/hilfsmittel/eroeffnungen/535',
      params: { id: '535' },
      query: { zug: '1' },
      routes: { '/api/themes/535': () => ({ body: { theme: theme(35) } }) },
    });
    await openings(detail.ctx);
    assert.deepEqual(detail.net.calls, [], 'no request');
    const el = detail.ctx.el;
    assert.match(el.querySelector('.theme-head').textContent, /B35\s+Thema 35/);
    assert.equal(el.querySelector('[data-move][aria-current="true"]').dataset.ply, '1');
    assert.equal(
      el.querySelector('[data-analysis]').getAttribute('href'),
      `/testbrett?fen=${encodeURIComponent('rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1')}&zurueck=${encodeURIComponent('/hilfsmittel/eroeffnungen/535?zug=1')}`,
    );
  });
});

const AFTER_E4 = 'rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1';
const AFTER_E4_C5 = 'rnbqkbnr/pp1ppppp/8/2p5/4P3/8/PPPP1PPP/RNBQKBNR w KQkq - 0 2';

describe('explorer', () => {
  test('only the latest statistics are drawn, even when the first answer arrives last', async () => {
    const held = [];
    const { ctx } = member({
      path: '/hilfsmittel/suche',
      query: { zuege: 'e2e4' },
      routes: {
        '/api/explorer/position': (u) =>
          u.searchParams.get('fen') === AFTER_E4
            ? new Promise((r) => held.push(() => r({ body: { total: 9, results: { white: 9, draw: 0, black: 0 }, next: [] } })))
            : { body: { total: 3, results: { white: 1, draw: 1, black: 1, running: 0 }, next: [{ uci: 'g1f3', pgn: 'Sf3', san: 'Nf3', games: 3, white: 1, draw: 1, black: 1 }] } },
      },
    });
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
    const routes = {
      '/api/explorer/position': () => ({ body: { limited: { moreThan: 100 } } }),
      '/api/themes/tree': () => ({ body: { next: [{ qmv: '62420', pgn: 'c5', themes: 4 }, { pgn: 'Sf6', themes: 1 }] } }),
    };
    const { ctx, paths } = member({ query: { zuege: 'e2e4' }, routes });
    await explorer(ctx);
    assert.deepEqual(paths('/api/themes/tree'), ['/api/themes/tree?moves=14340']);
    assert.deepEqual([...ctx.el.querySelectorAll('[data-stats] [data-play]')].map((b) => b.dataset.play), ['c7c5', 'g8f6']);
    assert.match(ctx.el.querySelector('[data-stats]').textContent, /100/);
    assert.equal(ctx.el.querySelector('[data-games-card]').hidden, true, 'no games button');

    const other = member({ query: { fen: AFTER_E4_C5 }, routes });
    await explorer(other.ctx);
    assert.equal(other.paths('/api/explorer/position').length, 1);
    assert.deepEqual(other.paths('/api/themes/tree'), [], 'another root: no tree request');
    assert.equal(other.ctx.el.querySelectorAll('[data-stats] [data-play]').length, 0);
  });

  test('a sequence of 8 characters sends nothing; a longer one searches', async () => {
    const { ctx, paths } = member({
      query: { tab: 'zugfolge' },
      routes: { '/api/explorer/sequence': () => ({ body: { items: [], total: 0, hasMore: false, limited: { max: 20 } } }) },
    });
    await explorer(ctx);
    const form = ctx.el.querySelector('[data-seq-form]');
    form.elements.pgn.value = ' e4  c5 Sf ';
    form.requestSubmit();
    await settle();
    assert.equal(ctx.el.querySelector('[data-seq-error]').textContent, 'Bitte geben Sie mehr als 8 Zeichen ein.');
    assert.deepEqual(paths('/api/explorer'), []);
    form.elements.pgn.value = 'e4  c5   Sf3';
    form.elements.mode.value = 'contains';
    form.requestSubmit();
    await settle();
    assert.deepEqual(paths('/api/explorer'), ['/api/explorer/sequence?pgn=e4+c5+Sf3&mode=contains&chessType=std&page=1&pageSize=50']);
    assert.match(ctx.el.querySelector('[data-seq-results]').textContent, /20/);
  });
});

describe('success rates', () => {
  test('a row with an ECO code shows the code and the opening name on one line; one without says so', async () => {
    const { ctx } = member({
      routes: {
        '/api/stats/eco': () => ({
          body: {
            items: [
              { eco: 'B20', name: 'Sizilianisch', games: 3, white: 1, draw: 1, black: 1 },
              { eco: 'C00', games: 2, white: 1, draw: 1, black: 0 },
              { eco: null, games: 1, white: 1, draw: 0, black: 0 },
            ],
          },
        }),
      },
    });
    await rates(ctx);
    const labels = [...ctx.el.querySelectorAll('.rate-row .row-main > :first-child')].map((l) => [l.className, l.textContent.trim()]);
    assert.deepEqual(labels, [
      ['rate-label', 'B20 Sizilianisch'],
      ['rate-label', 'C00'],
      ['', t('rates.noEco')],
    ]);
  });

  const failures = [
    [{ status: 503, body: { code: 'search_unavailable', message: 'x' } }, 'Die Statistik ist gerade nicht verfügbar. Bitte versuchen Sie es später noch einmal.'],
    [{ status: 404, body: { code: 'player_not_found', message: 'x' } }, 'Diesen Spieler gibt es nicht.'],
    [{ status: 504, body: { code: 'http_504', message: 'x' } }, 'Die Berechnung hat zu lange gedauert. Bitte versuchen Sie es noch einmal.'],
    [{ status: 500, body: { code: 'http_500', message: 'x' } }, 'Fehler auf dem Server (500). Bitte versuchen Sie es später noch einmal.'],
  ];
  // search_unavailable gets its own text before the shared ones; other failures the shared text.
  for (const [answer, text] of failures) {
    test(`a failure ${answer.body.code} shows its text`, async () => {
      const { ctx } = member({ query: { spieler: 'wer' }, routes: { '/api/stats/eco': () => answer } });
      await rates(ctx);
      assert.equal(ctx.el.querySelector('[data-list] [role="alert"] p').textContent, text);
    });
  }
});

describe('pairing tables', () => {
  // Without a start in the address the form offers the first of the next month by the page's clock.
  const rows = [
    ['in the middle of a year', Date.UTC(2027, 4, 15, 12), '2027-06-01T00:00'],
    ['in December', Date.UTC(2027, 11, 15, 12), '2028-01-01T00:00'],
  ];
  for (const [name, now, start] of rows) {
    test(`a member's form ${name} starts on ${start}`, async () => {
      const { ctx } = member({ now });
      await pairings(ctx);
      assert.equal(ctx.el.querySelector('[name="start"]').value, start);
    });
  }
});
