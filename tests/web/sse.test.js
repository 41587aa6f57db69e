// The live stream: the parser fed through `read` in byte chunks, the dispatch to the store and the relay,
// and the connection loop on a fake clock with scripted answers.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { AuthError } from '../../webapp/app/auth.js';
import { createEvents } from '../../webapp/app/sse.js';
import { createStore } from '../../webapp/app/store.js';

const enc = new TextEncoder();

function bodyOf(chunks, { end = true } = {}) {
  return new ReadableStream({
    start(c) {
      for (const chunk of chunks) c.enqueue(typeof chunk === 'string' ? enc.encode(chunk) : chunk);
      if (end) c.close();
    },
  });
}

// A few bytes of a text, cut at byte offsets (so that a cut may fall inside a character).
function cutBytes(text, ...offsets) {
  const bytes = enc.encode(text);
  const out = [];
  let at = 0;
  for (const o of [...offsets, bytes.length]) {
    out.push(bytes.slice(at, o));
    at = o;
  }
  return out;
}

const settle = () => new Promise((r) => setImmediate(r));
async function until(cond, what, rounds = 200) {
  for (let i = 0; i < rounds; i++) {
    if (cond()) return;
    await settle();
  }
  assert.fail(`never: ${what}`);
}

// A request that stays open until it is aborted.
function hanging(signal) {
  return new Promise((_, reject) => {
    signal.addEventListener('abort', () => reject(new DOMException('aborted', 'AbortError')));
  });
}

const answer = (status, body = null) => () => ({ status, ok: status >= 200 && status < 300, body });
const openStream = () => (init) => ({
  status: 200,
  ok: true,
  body: new ReadableStream({
    start(c) {
      init.signal.addEventListener('abort', () => c.error(new DOMException('aborted', 'AbortError')));
    },
  }),
});

/** A stream service over scripted answers; the script's last step repeats. Sleeps wait until released. */
function world({ script = [], token = async () => 'tok', relay = false, autoSleep = true } = {}) {
  const calls = [];
  const sleeps = [];
  const pending = [];
  const posted = [];
  const emitted = [];
  const renewals = [];
  const store = createStore({ live: false });
  for (const key of ['game-event', 'board-settings', 'session-lost', 'live']) {
    store.on(key, (v) => emitted.push([key, v]));
  }
  const events = createEvents({
    fetch: async (url, init) => {
      calls.push({ url, init });
      const step = script.length > 1 ? script.shift() : script[0];
      return step ? step(init) : hanging(init.signal);
    },
    sleep: (ms) => {
      sleeps.push(ms);
      if (autoSleep) return new Promise((r) => setImmediate(r));
      return new Promise((r) => pending.push(r));
    },
    accessToken: async (force) => {
      if (force) renewals.push(force);
      return token(force);
    },
    visible: () => true,
    whenVisible: () => new Promise(() => {}),
    onHidden: () => {},
    keepInBackground: true,
    relay,
    store,
    broadcast: (m) => posted.push(m),
    apiBase: 'https://api.test',
    headers: { 'X-VN-App-Version': 'test' },
  });
  return { events, calls, sleeps, pending, posted, emitted, renewals, store };
}

describe('parser through read, fed byte chunks', () => {
  const rows = [
    ['one game event', ['event: game-event\ndata: {"type":"zug","gameId":7}\n\n'], [['game-event', { type: 'zug', gameId: 7 }]]],
    ['two data lines are joined with a line feed', ['event: e\ndata: {"a":\ndata: 1}\n\n'], [['e', { a: 1 }]]],
    ['"data:x" reads as "data: x"', ['event: e\ndata:{"x":1}\n\nevent: e\ndata: {"x":1}\n\n'], [['e', { x: 1 }], ['e', { x: 1 }]]],
    ['a cut inside a line', ['event: game-ev', 'ent\nda', 'ta: {"ty', 'pe":"zug"}\n', '\n'], [['game-event', { type: 'zug' }]]],
    ['a cut between CR and LF', ['event: e\r', '\ndata: 1\r\n\r', '\n'], [['e', 1]]],
    ['a cut inside a multi-byte character', cutBytes('event: e\ndata: "Zug für Ä"\n\n', 21, 27), [['e', 'Zug für Ä']]],
    ['no "event:" line: the name is "message"', ['data: {"type":"zug"}\n\n'], [['message', { type: 'zug' }]]],
    ['comments and other fields are skipped', [':\n\n: keep-alive\nid: 4\nretry: 10\nevent: e\ndata: 2\n\n'], [['e', 2]]],
    ['a blank line without data emits nothing and resets the name', ['event: x\n\ndata: 3\n\n'], [['message', 3]]],
    ['an unfinished last event is dropped', ['event: e\ndata: 1\n\nevent: e\ndata: 2\n'], [['e', 1]]],
    ['an unfinished last line is dropped', ['event: e\ndata: 1\n\nevent: e\ndata: 2'], [['e', 1]]],
    ['data that is no JSON stays text', ['event: e\ndata: hello\n\n'], [['e', 'hello']]],
  ];
  for (const [name, chunks, expected] of rows) {
    test(name, async () => {
      const { events } = world();
      const got = [];
      await events.read(bodyOf(chunks), (n, v) => got.push([n, v]));
      assert.deepEqual(got, expected);
    });
  }
});

describe('dispatch', () => {
  const stream = [
    'event: board-settings\ndata: {"pieceSet":"alpha"}\n\n',
    'event: game-event\ndata: {"type":"zug","gameId":4711}\n\n',
    'event: message\ndata: {"type":"zug"}\n\n',
    'event: game-event\ndata: not json\n\n',
    'event: game-event\ndata: [1,2]\n\n',
  ];

  test('board settings go to the store only; a game event also goes to the other windows with relay', async () => {
    const w = world({ relay: true });
    await w.events.read(bodyOf(stream));
    assert.deepEqual(w.emitted, [
      ['board-settings', { pieceSet: 'alpha' }],
      ['game-event', { type: 'zug', gameId: 4711 }],
    ]);
    assert.deepEqual(w.posted, [{ type: 'game-event', ev: { type: 'zug', gameId: 4711 } }]);
  });

  test('without relay nothing is posted', async () => {
    const w = world({ relay: false });
    await w.events.read(bodyOf(stream));
    assert.equal(w.emitted.filter(([k]) => k === 'game-event').length, 1);
    assert.deepEqual(w.posted, []);
  });
});

describe('connection loop', () => {
  test('the request: the stream path with the bearer token, event-stream and the app headers', async () => {
    const w = world({ script: [] });
    w.events.startEvents();
    await until(() => w.calls.length === 1, 'a request');
    const { url, init } = w.calls[0];
    assert.equal(url, 'https://api.test/api/notifications/stream');
    assert.equal(init.headers.Authorization, 'Bearer tok');
    assert.equal(init.headers.Accept, 'text/event-stream');
    assert.equal(init.headers['X-VN-App-Version'], 'test');
    w.events.stopEvents();
  });

  test('failed attempts pause 2, 4, 8, 16, 32 s and then 60 s each time', async () => {
    const w = world({ script: [...Array(7).fill(answer(500)), answer(503, null)] });
    w.events.startEvents();
    await until(() => w.sleeps.length >= 8, 'eight pauses');
    w.events.stopEvents();
    assert.deepEqual(w.sleeps.slice(0, 8), [2000, 4000, 8000, 16000, 32000, 60000, 60000, 60000]);
  });

  test('a 429 pauses 60 s; the next open stream brings the pause back to 2 s', async () => {
    const w = world({ script: [answer(429), answer(429), () => ({ status: 200, ok: true, body: bodyOf([]) }), () => hanging(new AbortController().signal)] });
    w.events.startEvents();
    await until(() => w.sleeps.length === 3, 'three pauses');
    w.events.stopEvents();
    assert.deepEqual(w.sleeps, [60000, 60000, 2000], 'the stream that closed normally reopens after 2 s');
    assert.deepEqual(
      w.emitted.filter(([k]) => k === 'live').map(([, v]) => v),
      [true, false],
    );
  });

  test('a 401 renews the token once and tries again at once', async () => {
    const w = world({ script: [answer(401), openStream()] });
    w.events.startEvents();
    await until(() => w.calls.length === 2, 'the second request');
    await until(() => w.store.get('live') === true, 'the stream opens');
    assert.deepEqual(w.renewals, [true]);
    assert.deepEqual(w.sleeps, []);
    w.events.stopEvents();
  });

  test('a 401 right after a renewal counts as failed and pauses', async () => {
    const w = world({ script: [answer(401), answer(401), openStream()] });
    w.events.startEvents();
    await until(() => w.calls.length === 3, 'the third request');
    assert.deepEqual(w.renewals, [true], 'no second renewal before the pause');
    assert.deepEqual(w.sleeps, [2000]);
    w.events.stopEvents();
  });

  test('a fatal renewal ends the loop with session-lost', async () => {
    const w = world({
      script: [answer(401)],
      token: async (force) => {
        if (force) throw new AuthError('invalid_grant');
        return 'tok';
      },
    });
    w.events.startEvents();
    await until(() => w.emitted.some(([k]) => k === 'session-lost'), 'session-lost');
    await settle();
    assert.equal(w.calls.length, 1);
    assert.deepEqual(w.sleeps, []);
    assert.equal(w.events.state().running, false);
  });

  test('a renewal that fails for now is a failed attempt, not a lost session', async () => {
    const w = world({
      script: [answer(401), openStream()],
      token: async (force) => {
        if (force) throw new AuthError('network');
        return 'tok';
      },
    });
    w.events.startEvents();
    await until(() => w.calls.length === 2, 'the next request');
    assert.deepEqual(w.sleeps, [2000]);
    assert.ok(!w.emitted.some(([k]) => k === 'session-lost'));
    w.events.stopEvents();
  });

  test('without a token the loop ends quietly', async () => {
    const w = world({ token: async () => null });
    w.events.startEvents();
    await until(() => !w.events.state().running, 'the loop ends');
    await settle();
    assert.equal(w.calls.length, 0);
    assert.deepEqual(w.emitted, []);
  });

  test('stop and start while the old loop pauses leave exactly one loop', async () => {
    const w = world({ script: [answer(500), openStream()], autoSleep: false });
    w.events.startEvents();
    await until(() => w.pending.length === 1, 'the first pause');
    w.events.stopEvents();
    w.events.startEvents();
    w.events.startEvents(); // a second start while running does nothing
    await until(() => w.calls.length === 2, 'the new loop connects');
    for (const wake of w.pending) wake(); // the old loop's pause ends late
    for (let i = 0; i < 20; i++) await settle();
    assert.equal(w.calls.length, 2, 'the old loop made no request');
    w.events.stopEvents();
  });

  test('a stop aborts the open stream, sets live to false, and nothing reconnects', async () => {
    const w = world({ script: [openStream()] });
    w.events.startEvents();
    await until(() => w.store.get('live') === true, 'the stream opens');
    w.events.stopEvents();
    assert.equal(w.calls[0].init.signal.aborted, true);
    assert.equal(w.store.get('live'), false);
    for (let i = 0; i < 20; i++) await settle();
    assert.equal(w.calls.length, 1);
    assert.deepEqual(w.sleeps, []);
  });

  test('a stop while the token is awaited ends that loop', async () => {
    let release;
    const w = world({ token: () => new Promise((r) => (release = r)) });
    w.events.startEvents();
    await until(() => typeof release === 'function', 'the token is asked');
    w.events.stopEvents();
    release('tok');
    for (let i = 0; i < 20; i++) await settle();
    assert.equal(w.calls.length, 0);
  });
});
