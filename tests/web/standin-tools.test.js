// The stand-in's tools: the library's search and tree, the explorer's gate, figures and searches over the game
// collection, the success rates and the switches, the lessons and the polls.
import assert from 'node:assert/strict';
import { after, before, beforeEach, test } from 'node:test';
import { start } from '../../tools/standin/server.mjs';
import { eachRow } from './fixtures/rows.mjs';

const START = 'rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1';
const AFTER_E4_C5 = 'rnbqkbnr/pp1ppppp/8/2p5/4P3/8/PPPP1PPP/RNBQKBNR w KQkq c6 0 2';

let standin;
before(async () => {
  standin = await start({ port: 0 });
  for (const [nick, memberId] of [['anna', 101], ['bert', 102]]) {
    standin.state.oauth.access.set(`token-${nick}`, { memberId, exp: Date.now() / 1000 + 3600, clientId: 'test', revoked: false });
  }
});
after(() => standin.close());
beforeEach(() => standin.reset());

async function call(path, { as, method = 'GET', body } = {}) {
  const headers = as ? { Authorization: `Bearer token-${as}` } : {};
  const res = await fetch(standin.url + path, { method, headers, body: body === undefined ? undefined : JSON.stringify(body) });
  return { status: res.status, body: await res.json() };
}
const q = (path, params) => `${path}?${new URLSearchParams(params)}`;

test('the library: search over title and code, group filter, pages of 30, the older form, the tree', async () => {
  const najdorf = await call(q('/api/themes', { q: 'najdorf' }));
  assert.deepEqual(najdorf.body.items.map((t) => t.eco), ['B90', 'B96']);
  assert.equal((await call(q('/api/themes', { q: 'b9' }))).body.total, 2, 'by code');
  const group = await call(q('/api/themes', { eco: 'C', page: 1 }));
  assert.ok(group.body.items.every((t) => t.eco.startsWith('C')));
  const all = await call(q('/api/themes', { page: 3 }));
  assert.equal(all.body.items.length, all.body.total - 60);
  const old = (await call(q('/api/themes', { q: 'Damengambit' }))).body.items.find((t) => t.name);
  assert.deepEqual([old.name, old.short, typeof old.games], ['4/07 Abgelehntes Damengambit', 'D30', 'number']);
  assert.equal((await call('/api/themes/999')).body.code, 'not_found');
  const tree = await call(q('/api/themes/tree', { moves: '14340' }));
  assert.equal(tree.body.next[0].pgn, 'e5');
});

test('the explorer and the rates are for full members only', async () => {
  const paths = [q('/api/explorer/position', { fen: START }), q('/api/explorer/sequence', { pgn: 'e4 c5 Sf3 d6' }), '/api/stats/eco', '/api/stats/first-moves'];
  await eachRow(paths, async (path) => {
    assert.equal((await call(path)).status, 401, `${path} signed out`);
    const bert = await call(path, { as: 'bert' });
    assert.deepEqual([bert.status, bert.body.code], [403, 'members_only'], `${path} without membership`);
    assert.equal((await call(path, { as: 'anna' })).status, 200, `${path} as a member`);
  });
});

test('explorer figures: limited at the start, counts that add up after 1.e4 c5, games with their ply', async () => {
  const startPos = await call(q('/api/explorer/position', { fen: START }), { as: 'anna' });
  assert.deepEqual(Object.keys(startPos.body).sort(), ['dataAsOf', 'limited', 'success']);
  const pos = (await call(q('/api/explorer/position', { fen: AFTER_E4_C5 }), { as: 'anna' })).body;
  const r = pos.results;
  assert.equal(r.white + r.draw + r.black + r.running, pos.total);
  assert.ok(pos.next.reduce((s, n) => s + n.games, 0) <= pos.total);
  assert.ok(pos.next.every((n) => /^[a-h][1-8][a-h][1-8]$/.test(n.uci) && n.pgn && n.san));
  const games = (await call(q('/api/explorer/position/games', { fen: AFTER_E4_C5, pageSize: 50 }), { as: 'anna' })).body;
  assert.equal(games.total, pos.total);
  assert.ok(games.items.every((g) => g.halfmove === 2));
  const game = await call(`/api/games/${games.items[0].gameId}`, { as: 'anna' });
  assert.deepEqual([game.body.game.moves[0].movePGN, game.body.game.moves[1].movePGN], ['e4', 'c5']);
  assert.equal((await call(q('/api/explorer/position', { fen: 'kaputt' }), { as: 'anna' })).body.code, 'invalid_fen');

  await call('/__standin/explorer', { method: 'POST', body: { limit: 1000, sanOnly: true } });
  const open = (await call(q('/api/explorer/position', { fen: START }), { as: 'anna' })).body;
  assert.equal(open.total, 340);
  assert.ok(open.next.every((n) => n.uci === undefined && n.pgn));
});

test('sequence search: modes, a limit, short and broken texts', async () => {
  const search = async (params) => (await call(q('/api/explorer/sequence', params), { as: 'anna' })).body;
  const start = await search({ pgn: '1.e4 c5 2.Sf3 d6', mode: 'start' });
  const contains = await search({ pgn: 'e4 c5 Nf3 d6', mode: 'contains' });
  assert.ok(start.total > 0 && contains.total >= start.total);
  assert.ok(start.items.every((g) => g.halfmove === 4));
  assert.equal((await search({ pgn: 'e4 c5 Sf3 d6', chessType: 'c960' })).total, 0);
  assert.equal((await search({ pgn: 'e4 c5 Sf' })).code, 'too_short');
  assert.equal((await search({ pgn: 'e4 c5 Sf3 hallo' })).code, 'invalid_moves');
  await call('/__standin/explorer', { method: 'POST', body: { seqMax: 3 } });
  const limited = await search({ pgn: 'e4 c5 Sf3 d6' });
  assert.deepEqual([limited.total, limited.limited], [3, { max: 3 }]);
});

test('success rates: ECO codes and first moves, one player with a colour, an unknown player', async () => {
  const eco = (await call('/api/stats/eco', { as: 'anna' })).body;
  assert.ok(eco.items.length > 20 && eco.items.length <= 100);
  assert.ok(eco.items.some((i) => i.eco === null));
  assert.deepEqual(eco.items.filter((i) => i.eco !== null && !(typeof i.name === 'string' && i.name)), [], 'a row with a code names its opening');
  const first = (await call(q('/api/stats/first-moves', { player: 'anna', color: 'black' }), { as: 'anna' })).body;
  const all = (await call('/api/stats/first-moves', { as: 'anna' })).body;
  const sum = (list) => list.reduce((s, i) => s + i.games, 0);
  assert.ok(sum(first.items) > 0 && sum(first.items) < sum(all.items));
  assert.ok(first.items.every((i) => i.white + i.draw + i.black === i.games));
  assert.equal((await call(q('/api/stats/eco', { player: 'niemand' }), { as: 'anna' })).body.code, 'player_not_found');
});

test('lessons by language, polls with a second page by the switch', async () => {
  const de = (await call(q('/api/site/lessons', { lang: 'de' }))).body.lessons;
  const fr = (await call(q('/api/site/lessons', { lang: 'fr' }))).body.lessons;
  assert.deepEqual([de[0].title, fr[0].title], ['Der Bauer', 'The pawn']);
  const list = (await call(q('/api/polls', { lang: 'en' }))).body;
  assert.equal(list.items.find((p) => p.id === 31).question, 'Which time control do you like best?');
  assert.equal(list.items.find((p) => p.id === 28).lang, 'fr');
  assert.equal((await call('/api/polls/99')).body.code, 'poll_not_found');
  await call('/__standin/polls', { method: 'POST', body: { many: true } });
  assert.equal((await call(q('/api/polls', { page: 2 }))).body.items.length, 15);
});

test('TV codes: the fresh demo codes stay fresh while the stand-in runs, the expired one stays expired', async () => {
  const long = new Date(Date.now() - 60 * 60000).toISOString();
  for (const code of ['BCDF-GHJK', 'LMNP-QRST']) Object.assign(standin.state.tv.codes[code], { requestedAt: long, expiresAt: long });
  for (const code of ['BCDF-GHJK', 'LMNP-QRST']) {
    const preview = await call(q('/api/tv/device', { user_code: code }), { as: 'anna' });
    assert.equal(preview.status, 200, code);
    assert.ok(Date.parse(preview.body.expiresAt) > Date.now(), `${code} answers a time still to come`);
  }
  assert.equal((await call(q('/api/tv/device', { user_code: 'VWXZ-BCDF' }), { as: 'anna' })).body.code, 'code_expired');
  assert.equal((await call('/api/tv/device', { as: 'anna', method: 'POST', body: { user_code: 'BCDF-GHJK', action: 'connect' } })).status, 200);
  assert.equal((await call(q('/api/tv/device', { user_code: 'BCDF-GHJK' }), { as: 'anna' })).body.code, 'code_used', 'a used code is not renewed');
});
