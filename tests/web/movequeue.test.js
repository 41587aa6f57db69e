import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { IDBFactory } from 'fake-indexeddb';
import { ApiError, createApi } from '../../webapp/app/api.js';
import { alreadyPlayed, createMoveQueue, sameMove } from '../../webapp/app/movequeue.js';
import { createStore } from '../../webapp/app/store.js';
import { eachRow } from './fixtures/rows.mjs';

const tick = () => new Promise((resolve) => setImmediate(resolve));

let copy = 0;
// A window's own platform layer: its own IndexedDB connection and in-memory map, over the device's database.
async function windowKv(factory) {
  const saved = globalThis.indexedDB;
  globalThis.indexedDB = factory;
  const platform = await import(`../../webapp/app/platform.js?window=${++copy}`);
  // The connection opens on first use; the factory must still be there then.
  await platform.kv.get('warm-up');
  globalThis.indexedDB = saved;
  return platform.kv;
}

// The named locks of the origin: exclusive, shared by every window that holds this object.
function fakeLocks() {
  const tails = new Map();
  const w = { held: 0, most: 0, taken: 0 };
  w.withLock = (name, fn) => {
    const before = tails.get(name) ?? Promise.resolve();
    const mine = before.then(async () => {
      w.held++;
      w.taken++;
      w.most = Math.max(w.most, w.held);
      try {
        return await fn({ waited: false });
      } finally {
        w.held--;
      }
    });
    tails.set(name, mine.catch(() => {}));
    return mine;
  };
  return w;
}

const apiError = (status, code) => new ApiError({ message: code, code, status });
const NETWORK = () => apiError(0, 'network');

/**
 * The service over games {id: [codes]}: a move counts when its number is the next one, else it is refused.
 * fail: {gameId: [outcome per POST]} where an outcome is an error to throw (or a function giving one); gameDown:
 * the GET of a game fails; gate: a promise every POST waits for.
 */
function service(games = {}, { fail = {}, gameDown = false, gate = null } = {}) {
  const w = { posts: [], gets: [], games: structuredClone(games) };
  const faults = Object.fromEntries(Object.entries(fail).map(([k, v]) => [k, [...v]]));
  w.post = async (path, body) => {
    const id = Number(/^\/api\/games\/(\d+)\/move$/.exec(path)[1]);
    w.posts.push({ id, move: body.move, n: body.halfmoveNumber });
    await tick();
    await gate;
    const fault = faults[id]?.shift();
    if (fault) throw typeof fault === 'function' ? fault() : fault;
    const moves = (w.games[id] ??= []);
    if (body.halfmoveNumber !== moves.length + 1) throw apiError(409, 'wrong_halfmove');
    moves.push(body.move);
    return { success: true };
  };
  w.get = async (path, query, opt) => {
    w.gets.push({ path, opt });
    await tick();
    if (gameDown) throw NETWORK();
    const id = Number(/^\/api\/games\/(\d+)$/.exec(path)[1]);
    return { success: true, game: { id, moves: (w.games[id] ?? []).map((move) => ({ move, movePGN: '?' })) } };
  };
  return w;
}

/** One window's queue over a device store, a service and the locks, with a clock and the store events. */
function windowQueue({ kv, api, locks = fakeLocks(), t0 = 1_000, member = 101 }) {
  const store = createStore({ user: member === null ? null : { id: member } });
  const flushed = [];
  store.on('queue-flushed', (r) => flushed.push(r));
  let t = t0;
  const q = createMoveQueue({ kv, get: api.get, post: api.post, withLock: locks.withLock, store, now: () => t++ });
  return { q, flushed, locks, store };
}

const body = (n, move) => ({ halfmoveNumber: n, move, offerDraw: false, claimDraw: false });
const ids = async (q) => [...(await q.queuedIds())];

describe('move comparison', () => {
  test('sameMove', () => {
    const rows = [
      ['6474D ', '6474d', true, 'trailing blank and case'],
      ['14340', '14340;12', true, 'only the first five characters count'],
      ['1434', '14340', false, 'a missing fifth character is another code'],
      ['', '', false, 'two empty codes'],
      [null, undefined, false, 'two absent codes'],
      ['14340', '14341', false, 'another fifth character'],
      ['  ', ' ', false, 'blanks only'],
      [14340, '14340', true, 'a number as text'],
    ];
    eachRow(rows, ([a, b, want, why]) => {
      assert.equal(sameMove(a, b), want, why);
    });
  });

  test('alreadyPlayed', () => {
    const game = { moves: ['1434D', { move: '6444 ' }, { move: null }] };
    const rows = [
      [game, body(1, '1434d'), true, 'a code given as text'],
      [game, body(2, '6444'), true, 'an entry with a move field'],
      [game, body(2, '6454'), false, 'another move at that number'],
      [game, body(3, ''), false, 'an empty code at that number'],
      [game, body(4, '1434D'), false, 'beyond the list'],
      [game, body(0, '1434D'), false, 'number 0'],
      [game, { halfmoveNumber: '1', move: '1434D' }, true, 'the number as text'],
      [{}, body(1, '1434D'), false, 'no moves list'],
      [null, body(1, '1434D'), false, 'no game'],
    ];
    eachRow(rows, ([g, b, want, why]) => {
      assert.equal(alreadyPlayed(g, b), want, why);
    });
  });
});

describe('the list on the device', () => {
  test('enqueue keeps one entry a game, the newest at the end; queued and drop find it by number', async () => {
    const { q } = windowQueue({ kv: await windowKv(new IDBFactory()), api: service() });
    assert.deepEqual(await ids(q), [], 'a missing key is an empty list');
    await q.enqueue(7, body(5, '1434D'));
    await q.enqueue('8', body(2, '6444D'));
    await q.enqueue(7, body(5, '1333D'));
    assert.deepEqual(await ids(q), [8, 7]);
    const entry = await q.queued('7');
    assert.deepEqual(entry.body, body(5, '1333D'));
    assert.equal(entry.gameId, 7);
    assert.equal(typeof entry.at, 'number');
    assert.equal(await q.queued(9), null);
    await q.drop(8);
    assert.deepEqual(await ids(q), [7]);
  });

  test('a queued body is a copy of the page\'s object', async () => {
    const { q } = windowQueue({ kv: await windowKv(new IDBFactory()), api: service() });
    const b = body(1, '1434D');
    await q.enqueue(3, b);
    b.move = '6444D';
    assert.equal((await q.queued(3)).body.move, '1434D');
  });

  test('calls in one window without waiting for each other lose nothing', async () => {
    const { q } = windowQueue({ kv: await windowKv(new IDBFactory()), api: service() });
    await Promise.all([q.enqueue(1, body(1, '1434D')), q.enqueue(2, body(1, '1434D')), q.enqueue(3, body(1, '1434D')), q.drop(2)]);
    assert.deepEqual(await ids(q), [1, 3]);
  });

  test('damaged entries are not read; a game number that is none is refused', async () => {
    const kv = await windowKv(new IDBFactory());
    await kv.set('moveQueue', [null, { gameId: '../x', body: {} }, { gameId: 4, body: 'x' }, { gameId: 5, body: body(1, '1434D'), at: 1, member: '101' }]);
    const { q } = windowQueue({ kv, api: service() });
    assert.deepEqual(await ids(q), [5]);
    await assert.rejects(q.enqueue('../../oauth', body(1, '1434D')), TypeError);
    await assert.rejects(q.enqueue(0, body(1, '1434D')), TypeError);
    await kv.set('moveQueue', { not: 'a list' });
    assert.deepEqual(await ids(q), []);
  });

  test('storage failures: queuedIds gives an empty set, the others pass them on', async () => {
    const broken = {
      get: async () => {
        throw new Error('refused');
      },
      set: async () => {
        throw new Error('refused');
      },
    };
    const { q } = windowQueue({ kv: broken, api: service() });
    assert.deepEqual(await ids(q), []);
    await assert.rejects(q.queued(1), /refused/);
    await assert.rejects(q.enqueue(1, body(1, '1434D')), /refused/);
    await assert.rejects(q.drop(1), /refused/);
    await assert.rejects(q.flush(), /refused/);
  });
});

describe('a run of the queue', () => {
  // Games 1, 2 and 3 each wait for their first move; fail gives the POST outcomes per game.
  const RUNS = [
    {
      name: 'every move accepted: sent in list order, the list empties',
      fail: {},
      results: [{ gameId: 1, ok: true }, { gameId: 2, ok: true }, { gameId: 3, ok: true }],
      left: [],
      posts: [1, 2, 3],
    },
    {
      name: 'the second meets no network: the first is sent, the run stops, the rest stays',
      fail: { 2: [NETWORK()] },
      results: [{ gameId: 1, ok: true }],
      left: [2, 3],
      posts: [1, 2],
    },
    {
      name: 'the first meets no network: nothing is sent and nothing is reported',
      fail: { 1: [NETWORK()] },
      results: [],
      left: [1, 2, 3],
      posts: [1],
    },
    {
      name: 'a refusal is dropped and reported; the run goes on',
      fail: { 2: [apiError(403, 'game_finished')] },
      results: [{ gameId: 1, ok: true }, { gameId: 2, ok: false, code: 'game_finished' }, { gameId: 3, ok: true }],
      left: [],
      posts: [1, 2, 3],
    },
    {
      name: 'a 503 answer counts as an answer: dropped, not sent again',
      fail: { 1: [apiError(503, 'http_503')] },
      results: [{ gameId: 1, ok: false, code: 'http_503' }, { gameId: 2, ok: true }, { gameId: 3, ok: true }],
      left: [],
      posts: [1, 2, 3],
    },
    {
      name: 'an ended session keeps the move and ends the run: the service never judged it',
      fail: { 2: [apiError(401, 'session')] },
      results: [{ gameId: 1, ok: true }],
      left: [2, 3],
      posts: [1, 2],
    },
    {
      name: 'a rate limit keeps the move and ends the run',
      fail: { 1: [apiError(429, 'rate_limited')] },
      results: [],
      left: [1, 2, 3],
      posts: [1],
    },
    {
      name: 'something that is no answer of the API keeps the move and ends the run',
      fail: { 2: [new TypeError('broken')] },
      results: [{ gameId: 1, ok: true }],
      left: [2, 3],
      posts: [1, 2],
    },
  ];

  for (const row of RUNS) {
    test(row.name, async () => {
      const api = service({}, { fail: row.fail });
      const { q, flushed } = windowQueue({ kv: await windowKv(new IDBFactory()), api });
      for (const id of [1, 2, 3]) await q.enqueue(id, body(1, '1434D'));
      const results = await q.flush();
      const plain = results.map((r) => (r.error ? { gameId: r.gameId, ok: r.ok, code: r.error.code } : r));
      assert.deepEqual(plain, row.results);
      eachRow(results.filter((x) => !x.ok), (r) => {
        assert.ok(r.error instanceof ApiError);
      });
      assert.deepEqual(await ids(q), row.left);
      assert.deepEqual(api.posts.map((p) => p.id), row.posts);
      assert.deepEqual(flushed, row.results.length ? [results] : [], 'queue-flushed once, only with results');
    });
  }

  test('a refused move that stands in the fresh game arrived; another move at that number did not', async () => {
    const rows = [
      ['the same move, other case and a blank', '1434d ', { gameId: 4, ok: true, already: true }],
      ['another move at that number', '1333D', { gameId: 4, ok: false, code: 'wrong_halfmove' }],
    ];
    await eachRow(rows, async ([why, inGame, want]) => {
      const api = service({ 4: [inGame] });
      const { q } = windowQueue({ kv: await windowKv(new IDBFactory()), api });
      await q.enqueue(4, body(1, '1434D'));
      const [r] = await q.flush();
      assert.deepEqual(r.error ? { gameId: r.gameId, ok: r.ok, code: r.error.code } : r, want, why);
      assert.deepEqual(api.gets, [{ path: '/api/games/4', opt: { ttl: 0, fresh: true } }], `${why}: asked fresh, without cache`);
      assert.deepEqual(await ids(q), [], why);
    });
  });

  test('a refused move whose game cannot be fetched counts as not played and is dropped', async () => {
    const api = service({ 4: ['1434D'] }, { gameDown: true });
    const { q } = windowQueue({ kv: await windowKv(new IDBFactory()), api });
    await q.enqueue(4, body(1, '1434D'));
    const [r] = await q.flush();
    assert.equal(r.ok, false);
    assert.equal(r.error.code, 'wrong_halfmove');
    assert.deepEqual(await ids(q), []);
  });

  test('the same move stored twice for one game arrives once', async () => {
    const kv = await windowKv(new IDBFactory());
    const twice = { gameId: 6, body: body(1, '1434D'), at: 5, member: '101' };
    await kv.set('moveQueue', [twice, { ...twice }, { ...twice, at: 9 }]);
    const api = service();
    const { q } = windowQueue({ kv, api });
    const results = await q.flush();
    assert.deepEqual(api.games[6], ['1434D']);
    assert.ok(results.every((r) => r.ok && r.gameId === 6), 'nothing reported as refused');
    assert.deepEqual(await ids(q), []);
  });
});

describe('runs at the same time', () => {
  test('two calls in one window share the run and send each move once; a later call runs again', async () => {
    const api = service();
    const { q, flushed, locks } = windowQueue({ kv: await windowKv(new IDBFactory()), api });
    await q.enqueue(1, body(1, '1434D'));
    await q.enqueue(2, body(1, '1434D'));
    const a = q.flush();
    const b = q.flush();
    assert.equal(a, b);
    assert.equal((await a).length, 2);
    assert.deepEqual(api.posts.map((p) => p.id), [1, 2]);
    assert.equal(flushed.length, 1);
    assert.equal(locks.taken, 1, 'one run under the lock');
    assert.deepEqual(await q.flush(), []);
    assert.equal(locks.taken, 2, 'the settled run left no marker behind');
  });

  test('two windows flushing at once send each move once; the one that waited finds nothing', async () => {
    const factory = new IDBFactory();
    const api = service();
    const locks = fakeLocks();
    const one = windowQueue({ kv: await windowKv(factory), api, locks });
    const two = windowQueue({ kv: await windowKv(factory), api, locks });
    for (const id of [1, 2, 3]) await one.q.enqueue(id, body(1, '1434D'));
    assert.deepEqual(await ids(two.q), [1, 2, 3], 'the second window sees the same list');
    const [a, b] = await Promise.all([one.q.flush(), two.q.flush()]);
    assert.equal(locks.most, 1, 'never two runs at once');
    assert.deepEqual(api.posts.map((p) => p.id), [1, 2, 3]);
    assert.deepEqual([a.length, b.length], [3, 0]);
    assert.deepEqual([one.flushed.length, two.flushed.length], [1, 0]);
    assert.deepEqual(await ids(two.q), []);
  });

  test('what the game page does while a run sends another game\'s move', async () => {
    let release;
    const api = service({}, { gate: new Promise((resolve) => (release = resolve)) });
    const { q } = windowQueue({ kv: await windowKv(new IDBFactory()), api });
    await q.enqueue(1, body(1, '1434D'));
    await q.enqueue(2, body(1, '1434D'));
    await q.enqueue(3, body(1, '1434D'));
    const running = q.flush();
    while (api.posts.length === 0) await tick();
    // While game 1 is on its way: game 2 is taken back, game 3 gets a new move after a take-back, game 9 is queued.
    await q.drop(2);
    await q.drop(3);
    await q.enqueue(3, body(1, '6444D'));
    await q.enqueue(9, body(1, '1434D'));
    // And game 1 itself is taken back and queued anew while its old move is on its way.
    await q.drop(1);
    await q.enqueue(1, body(1, '1333D'));
    release();
    const results = await running;
    assert.deepEqual(api.posts.map((p) => `${p.id}:${p.move}`), ['1:1434D'], 'a taken-back move is never sent');
    assert.deepEqual(results, [{ gameId: 1, ok: true }]);
    assert.deepEqual(await ids(q), [3, 9, 1], 'what was queued meanwhile stays');
    assert.equal((await q.queued(3)).body.move, '6444D');
  });
});

describe('with the real API client', () => {
  test('no network keeps the move; a 503 answer is not retried and ends it', async () => {
    const rows = [
      ['no network', () => Promise.reject(new TypeError('Failed to fetch')), null, [5]],
      ['503', async () => new Response('{"success":false,"code":"http_503","message":"x"}', { status: 503 }), 'http_503', []],
    ];
    await eachRow(rows, async ([why, answer, code, left]) => {
      const calls = [];
      const pageStore = createStore({ user: { id: 101 } });
      const client = createApi({
        fetch: async (url, init) => {
          calls.push(`${init.method} ${new URL(url).pathname}`);
          return init.method === 'POST' ? answer() : new Response('{"success":true,"game":{"moves":[]}}');
        },
        auth: { accessToken: async () => 'tok', isFatalTokenError: () => false, clear: async () => {} },
        store: pageStore,
        kv: new Map(),
        apiBase: 'https://api.test',
        sleep: async () => {},
        headers: {},
      });
      const kv = await windowKv(new IDBFactory());
      const q = createMoveQueue({ kv, get: client.get, post: client.post, withLock: fakeLocks().withLock, store: pageStore });
      await q.enqueue(5, body(1, '1434D'));
      const results = await q.flush();
      assert.deepEqual(results.map((r) => r.error?.code ?? null), code ? [code] : [], why);
      assert.deepEqual(await ids(q), left, why);
      assert.equal(calls.filter((c) => c.startsWith('POST')).length, 1, `${why}: one POST`);
    });
  });
});

describe('entries of more than one member on one device', () => {
  test('another member\'s entry is neither sent nor shown; it goes out once its member is back', async () => {
    const kv = await windowKv(new IDBFactory());
    const api = service();
    const anna = windowQueue({ kv, api, member: 101 });
    await anna.q.enqueue(7, body(1, '1434D'));
    const bert = windowQueue({ kv, api, member: 102 });
    assert.equal(await bert.q.queued(7), null, 'not shown to bert');
    assert.deepEqual(await ids(bert.q), []);
    assert.deepEqual(await bert.q.flush(), [], 'not sent with bert\'s token');
    await bert.q.drop(7);
    assert.equal(api.posts.length, 0);
    await bert.q.enqueue(7, body(1, '6444D'));
    assert.deepEqual(await ids(anna.q), [7], 'bert\'s own entry for the same game leaves anna\'s alone');
    assert.equal((await anna.q.queued(7)).body.move, '1434D');
    const results = await anna.q.flush();
    assert.deepEqual(results, [{ gameId: 7, ok: true }]);
    assert.deepEqual(api.posts, [{ id: 7, move: '1434D', n: 1 }]);
    const nobody = windowQueue({ kv, api, member: null });
    assert.deepEqual(await ids(nobody.q), [], 'signed out: nothing is anybody\'s');
    await assert.rejects(nobody.q.enqueue(8, body(1, '1434D')), TypeError);
  });
});

describe('send now from the game page', () => {
  test('while a queue run in another window sends the same entry: one request, reported as gone', async () => {
    const device = new IDBFactory();
    const kv = await windowKv(device);
    const locks = fakeLocks();
    let open;
    const gate = new Promise((r) => (open = r));
    const api = service({}, { gate });
    const a = windowQueue({ kv, api, locks });
    const b = windowQueue({ kv: await windowKv(device), api, locks });
    await a.q.enqueue(7, body(1, '1434D'));
    const run = b.q.flush();
    await tick();
    const now = a.q.sendQueued(7);
    open();
    const [results, outcome] = await Promise.all([run, now]);
    assert.deepEqual(results, [{ gameId: 7, ok: true }]);
    assert.deepEqual(outcome, { status: 'gone' });
    assert.equal(api.posts.length, 1, 'one request');
  });

  test('outcomes: sent, refused, already in the game, kept without network', async () => {
    const rows = [
      ['accepted', {}, {}, 'sent', []],
      ['refused', { 7: ['x'] }, { fail: { 7: [apiError(409, 'game_finished')] } }, 'refused', []],
      ['refused but standing', { 7: ['1434D'] }, { fail: { 7: [apiError(409, 'wrong_halfmove')] } }, 'already', []],
      ['no network', {}, { fail: { 7: [NETWORK()] } }, 'kept', [7]],
    ];
    await eachRow(rows, async ([why, games, opts, status, left]) => {
      const api = service(games, opts);
      const { q } = windowQueue({ kv: await windowKv(new IDBFactory()), api });
      await q.enqueue(7, body(1, '1434D'));
      const outcome = await q.sendQueued(7);
      assert.equal(outcome.status, status, why);
      if (status === 'refused') assert.equal(outcome.error.code, 'game_finished', why);
      assert.deepEqual(await ids(q), left, why);
      assert.equal(api.posts.length, 1, `${why}: one request`);
    });
  });
});
