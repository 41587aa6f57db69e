// The stand-in's live stream as the page reads it: a bearer token, events flushed at once, keep-alives
// that can be switched, events from the control endpoint, from accepted moves (also the opponent's of the control)
// and from board settings.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { start } from '../../tools/standin/server.mjs';
import { tokenThroughSignIn } from './fixtures/standin-token.mjs';

let standin;
before(async () => {
  standin = await start({ port: 0 });
});
after(() => standin.close());

const post = (path, body, headers = {}) =>
  fetch(standin.url + path, { method: 'POST', headers: { 'Content-Type': 'application/json', ...headers }, body: JSON.stringify(body) });

const tokenOf = (nick) => tokenThroughSignIn(standin.url, nick);

/** Opens a stream and collects its raw text; `next(text)` waits until the text so far contains it. */
async function openStream(token) {
  const ctrl = new AbortController();
  const res = await fetch(standin.url + '/api/notifications/stream', { headers: { Authorization: 'Bearer ' + token }, signal: ctrl.signal });
  let text = '';
  const waiters = [];
  (async () => {
    const dec = new TextDecoder();
    try {
      for await (const chunk of res.body) {
        text += dec.decode(chunk, { stream: true });
        for (const w of [...waiters]) w();
      }
    } catch {
      // aborted
    }
    for (const w of [...waiters]) w();
  })();
  const next = (part, ms = 3000) =>
    new Promise((resolve, reject) => {
      const timer = setTimeout(() => reject(new Error(`no "${part}" within ${ms} ms; got ${JSON.stringify(text)}`)), ms);
      const check = () => {
        if (!text.includes(part)) return;
        clearTimeout(timer);
        waiters.splice(waiters.indexOf(check), 1);
        resolve(text);
      };
      waiters.push(check);
      check();
    });
  return { res, next, close: () => ctrl.abort(), text: () => text };
}

const summary = async () => (await fetch(standin.url + '/__standin/live')).json();
async function streamsOpen(n) {
  for (let i = 0; i < 100; i++) {
    if ((await summary()).streams.length === n) return;
    await new Promise((r) => setTimeout(r, 20));
  }
  assert.fail(`never ${n} open streams`);
}

describe('the live stream of the stand-in', () => {
  test('without a bearer token: 401 in the service envelope', async () => {
    const res = await fetch(standin.url + '/api/notifications/stream');
    assert.equal(res.status, 401);
    assert.equal((await res.json()).code, 'unauthorized');
  });

  test('an event for the member arrives at once, with its sender; others do not see it', async () => {
    const anna = await openStream(await tokenOf('anna'));
    const bert = await openStream(await tokenOf('bert'));
    assert.equal(anna.res.headers.get('content-type'), 'text/event-stream; charset=utf-8');
    assert.equal(anna.res.headers.get('cache-control'), 'no-store');
    await streamsOpen(2);
    const sent = await (await post('/__standin/live', { to: 'anna', type: 'zug', gameId: 4711, triggeredBy: 'bert' })).json();
    assert.equal(sent.streams, 1);
    const text = await anna.next('\n\n');
    const [, data] = /event: game-event\ndata: (.*)\n\n/.exec(text);
    const ev = JSON.parse(data);
    assert.deepEqual([ev.type, ev.gameId, ev.triggeredBy], ['zug', 4711, 102]);
    assert.equal(bert.text(), '');
    anna.close();
    bert.close();
    await streamsOpen(0);
  });

  test('"opponent" as sender names the other player of the game', async () => {
    const anna = await openStream(await tokenOf('anna'));
    await streamsOpen(1);
    await post('/__standin/live', { to: 'anna', type: 'remis_angebot', gameId: 4712, triggeredBy: 'opponent' });
    const text = await anna.next('remis_angebot');
    assert.match(text, /"triggeredBy":102/);
    anna.close();
    await streamsOpen(0);
  });

  test('an accepted move reaches the opponent as "zug"; board settings reach their owner', async () => {
    const annaToken = await tokenOf('anna');
    const bert = await openStream(await tokenOf('bert'));
    const anna = await openStream(annaToken);
    await streamsOpen(2);
    const auth = { Authorization: 'Bearer ' + annaToken };
    const game = (await (await fetch(standin.url + '/api/games/4711', { headers: auth })).json()).game;
    const moved = await post('/api/games/4711/move', { halfmoveNumber: game.halfmoveCount + 1, move: '01220' }, auth);
    assert.equal(moved.status, 200, await moved.text());
    const text = await bert.next('"zug"');
    assert.match(text, /"gameId":4711/);
    assert.match(text, /"triggeredBy":101/);
    const patched = await fetch(standin.url + '/api/me/board-settings', {
      method: 'PATCH',
      headers: { ...auth, 'Content-Type': 'application/json' },
      body: JSON.stringify({ notation: 'letters' }),
    });
    assert.equal(patched.status, 200);
    assert.match(await anna.next('board-settings'), /event: board-settings\ndata: \{"pieceSet":null,"notation":"letters"\}/);
    anna.close();
    bert.close();
    await streamsOpen(0);
  });

  test('keep-alives come at the interval set and stop when switched off; close ends every stream', async () => {
    await post('/__standin/live', { keepAlive: 30 });
    const anna = await openStream(await tokenOf('anna'));
    await anna.next(':\n\n', 2000);
    await post('/__standin/live', { keepAlive: 0 });
    const before = anna.text().length;
    await new Promise((r) => setTimeout(r, 150));
    assert.equal(anna.text().length, before, 'nothing after the switch');
    await post('/__standin/live', { close: true });
    await streamsOpen(0);
    const log = await summary();
    assert.equal(log.keepAlive, 0);
    assert.ok(log.sent.some((e) => e.to === 'anna' && e.data.type === 'zug'));
    await post('/__standin/live', { keepAlive: 15000 });
  });

  test('the dashboard lists the demo games the member is to move in', async () => {
    const token = await tokenOf('bert');
    const d = await (await fetch(standin.url + '/api/dashboard', { headers: { Authorization: 'Bearer ' + token } })).json();
    assert.deepEqual(
      d.toMove.map((g) => g.gameId),
      [4711, 4712],
      'bert moves in 4712 and, after anna’s move above, in 4711',
    );
  });

  test("the opponent's move played through the control reaches the member as \"zug\", as the service's own would", async () => {
    const anna = await openStream(await tokenOf('anna'));
    await streamsOpen(1);
    const answered = await post('/__standin/games/4711/opponent-move', {});
    assert.equal(answered.status, 200, await answered.text());
    assert.match(await anna.next('"zug"'), /"type":"zug","gameId":4711,"triggeredBy":102/);
    anna.close();
    await streamsOpen(0);
  });
});
