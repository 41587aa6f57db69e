// The games page in jsdom over a scripted service: the filter bar remembers the choice on this device, the
// "to move" list sets the games badge and marks the games whose move waits in the device queue, and a guest gets
// the latest public games.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { installDocument } from './fixtures/dom-env.mjs';
import { eachRow } from './fixtures/rows.mjs';
import { viewContext } from './fixtures/view-context.mjs';

const win = installDocument();
const games = (await import('../../webapp/app/game/games-page.js')).default;

const ANNA = { id: 101, nickname: 'anna' };
const item = (gameId, sideToMove) => ({ gameId, white: { nick: 'anna' }, black: { nick: 'bert' }, myColor: 'white', sideToMove, status: 'running' });
const MINE = { success: true, items: [item(7, 'white'), item(8, 'black'), item(9, 'white')] };

async function settle() {
  for (let i = 0; i < 30; i++) await new Promise((r) => setImmediate(r));
}

// The page with a queue whose waiting moves are `queued`; anna is signed in unless user says otherwise.
async function open({ user = ANNA, queued = [], query = {}, routes = {} } = {}) {
  win.document.body.replaceChildren();
  const v = viewContext({
    win,
    user,
    path: '/partien',
    query,
    queue: { queuedIds: async () => new Set(queued) },
    routes: { '/api/me/account': () => ({ body: { account: { member: false } } }), '/api/games/mine': () => ({ body: MINE }), ...routes },
  });
  v.cleanup = await games(v.ctx);
  await settle();
  return v;
}

const rowIds = (el) => [...el.querySelectorAll('[data-list] a[href^="/partien/"]')].map((a) => a.getAttribute('href'));

describe('games page', () => {
  test('to move: the badge counts the games to move, a queued move is marked on its row', async () => {
    const { ctx, badges, cleanup } = await open({ queued: [9] });
    assert.deepEqual(rowIds(ctx.el), ['/partien/7', '/partien/9']);
    assert.equal(badges.partien, 2);
    const marked = [...ctx.el.querySelectorAll('.chip-queued')].map((c) => c.closest('a').getAttribute('href'));
    assert.deepEqual(marked, ['/partien/9']);
    cleanup();
  });

  test('the filter comes from the address, else from this device; a tab remembers it and goes there', async () => {
    const rows = [
      // [why, query, stored filter, the list asked for]
      ['the device remembers "running"', {}, 'running', '/api/games/mine'],
      ['the device remembers "watched"', {}, 'watched', '/api/watchlist'],
      ['the address wins over the device', { f: 'finished' }, 'watched', '/api/games/search'],
    ];
    await eachRow(rows, async ([why, query, stored, asked]) => {
      win.document.body.replaceChildren();
      const v = viewContext({ win, user: ANNA, query, routes: { '/api/me/account': () => ({ body: { account: { member: false } } }) } });
      v.storage.local.setItem('vk.gamesFilter', JSON.stringify(stored));
      const cleanup = await games(v.ctx);
      await settle();
      cleanup();
      assert.equal(v.net.calls.filter((c) => c.path.startsWith('/api/games') || c.path.startsWith('/api/watchlist')).at(0)?.path.split('?')[0], asked, why);
    });

    const { ctx, storage, navigations, cleanup } = await open();
    ctx.el.querySelector('[data-segment="games"] [data-key="finished"]').click();
    assert.equal(storage.local.getItem('vk.gamesFilter'), '"finished"');
    assert.deepEqual(navigations, [['/partien?f=finished', { replace: true }]]);
    cleanup();
  });

  test('a guest gets the latest public games, asked without sign-in, and no queue is read', async () => {
    let read = false;
    win.document.body.replaceChildren();
    const v = viewContext({
      win,
      queue: { queuedIds: async () => ((read = true), new Set()) },
      routes: { '/api/games/search': () => ({ body: { success: true, items: [item(5, 'white')], total: 1 } }) },
    });
    const cleanup = await games(v.ctx);
    await settle();
    cleanup();
    assert.deepEqual(rowIds(v.ctx.el), ['/partien/5']);
    assert.equal(v.ctx.el.querySelector('[data-segment="games"]'), null, 'no filter bar');
    assert.equal(v.net.calls.find((c) => c.path.startsWith('/api/games/search')).headers.Authorization, undefined);
    assert.equal(read, false);
  });
});
