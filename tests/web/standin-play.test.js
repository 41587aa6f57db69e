// Playing against the stand-in: claims, sequences, Chess960 without rules, the opponent's answer at once,
// the time log and the spectator delay.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { standinForTests } from './fixtures/standin-api.mjs';

const { call, idOf } = standinForTests(['anna', 'bert', 'clara']);
const game = async (id, as = 'anna') => (await call(`/api/games/${id}`, { as })).body.game;
const move = (id, halfmoveNumber, m, extra = {}) => call(`/api/games/${id}/move`, { as: 'anna', method: 'POST', body: { halfmoveNumber, move: m, offerDraw: false, claimDraw: false, ...extra } });

describe('playing against the stand-in', () => {
  test('the game that answers at once: each move of anna brings bert\'s reply', async () => {
    const r = await move(4791, 1, '14340');
    assert.equal(r.status, 200);
    const g = await game(4791);
    assert.equal(g.halfmoveCount, 2);
    assert.equal(g.moves[0].move, '14340');
    assert.equal(String(g.currentFen).split(' ')[1], 'w', 'anna to move again');
    assert.equal((await move(4791, 1, '14340')).body.code, 'wrong_halfmove', 'the same move twice is refused');
  });

  test('Chess960: the king onto its rook castles, without rule checks', async () => {
    const before = await game(4786);
    assert.equal(before.chessType, 'c960');
    const r = await move(4786, 3, '0506F');
    assert.equal(r.status, 200);
    const g = await game(4786);
    assert.match(g.currentFen, /^rbbqnkrn\/pppp1ppp\/8\/4p3\/4P3\/8\/PPPP1PPP\/RBBQNRKN b/);
    assert.equal(g.moves.at(-1).movePGN, 'O-O');
  });

  test('claims: draw claim with the move, time claim allowed and not exceeded', async () => {
    assert.deepEqual((await call('/api/games/4781/draw-claim', { as: 'anna' })).body.afterMove, [{ qmv: '55760' }]);
    const claimed = await move(4781, 8, '55760', { claimDraw: true });
    assert.deepEqual(claimed.body.drawClaim, { accepted: true });
    assert.equal((await call('/api/games/4784/time-claim', { as: 'anna' })).body.allowed, true);
    assert.equal((await call('/api/games/4784/timeclaim', { as: 'anna', method: 'POST', body: {} })).body.code, 'reklamiert');
    assert.equal((await call('/api/games/4784/time-claim', { as: 'anna' })).body.code, 'already_claimed');
    const refused = await call('/api/games/4785/timeclaim', { as: 'anna', method: 'POST', body: {} });
    assert.deepEqual([refused.status, refused.body.code, refused.body.details], [409, 'not_exceeded', { resttage: 3, grenze: 5 }]);
  });

  test('sequences: the opponent\'s offers, an acceptance, a proposal applied by the control', async () => {
    const offers = (await call('/api/games/4782/ezf', { as: 'anna' })).body.ezfList;
    assert.deepEqual(offers.map((s) => s.id), [71, 72]);
    assert.deepEqual(offers[0].pgnzugfolge, ['Sf3', 'Sc6', 'Lb5', 'a6', 'La4']);
    // Accepting four moves: anna's next move stands at 2 + 4 + 1.
    const r = await move(4782, 7, '04060', { ezfAccept: { id: 71, znr: 3 } });
    assert.equal(r.status, 200, JSON.stringify(r.body));
    assert.deepEqual((await game(4782)).moves.map((m) => m.movePGN), ['e4', 'e5', 'Sf3', 'Sc6', 'Lb5', 'a6', 'O-O']);

    const mine = (await call('/api/games/4783/ezf/mine', { as: 'anna' })).body.ezfList;
    assert.deepEqual(mine.map((s) => [s.id, s.geheim]), [[73, true], [74, false]]);
    const applied = await call('/__standin/games/4783/opponent-move', { method: 'POST', body: { move: '64440' } });
    assert.equal(applied.body.applied, '06250', 'the prepared reply followed at once');
    assert.deepEqual((await call('/api/games/4783/ezf/mine', { as: 'anna' })).body.ezfList.map((s) => s.id), []);
    const proposed = await move(4780, 3, '06250', { ezfProposals: [{ text: 'x', qmvzugfolge: ['06250', '76550', '14340'], pgnzugfolge: ['-', '-', '-'], geheim: false }] });
    assert.deepEqual(proposed.body.ezfProposal, { accepted: true, reason: '' });
    assert.equal((await call('/api/games/4780/ezf/mine', { as: 'anna' })).body.ezfList.length, 1);
    const gone = await call(`/api/games/4780/ezf/${(await call('/api/games/4780/ezf/mine', { as: 'anna' })).body.ezfList[0].id}`, { as: 'anna', method: 'DELETE' });
    assert.equal(gone.status, 200);
  });

  test('time log: rich, rapid, a spectator; spectator delay; private game', async () => {
    const log = (await call('/api/games/4711/time-log', { as: 'anna' })).body;
    assert.ok(log.rows.some((r) => r.type === 'cycle'));
    assert.ok(log.rows.some((r) => r.mismatch));
    assert.ok(log.claims.some((c) => c.status === 'new'));
    assert.equal((await call('/api/games/4789/time-log', { as: 'anna' })).body.code, 'time_log_rapid');
    assert.equal((await call('/api/games/4787/time-log', { as: 'anna' })).body.code, 'time_log_forbidden');
    const delayed = await game(4787);
    assert.deepEqual([delayed.moves.length, delayed.moveDelay], [3, { halfmoves: 2, hiddenHalfmoves: 2 }]);
    assert.equal((await game(4787, 'clara')).moves.length, 5, 'the players see every move');
    assert.equal((await call('/api/games/4788', { as: 'anna' })).body.code, 'private_game');
  });

  test('resign, draw offer accepted, watch list', async () => {
    assert.equal((await game(4780)).drawOfferFrom, idOf('paula'), 'the offer names the player by id');
    assert.equal((await call('/api/games/4780/draw/accept', { as: 'anna', method: 'POST', body: {} })).status, 200);
    assert.equal((await game(4780)).result, '1/2-1/2');
    assert.equal((await call('/api/games/4711/resign', { as: 'anna', method: 'POST', body: {} })).status, 200);
    assert.deepEqual([(await game(4711)).result, (await game(4711)).loser], ['0-1', 'white']);
    assert.equal((await call('/api/watchlist', { as: 'anna', method: 'POST', body: { gameId: 4787 } })).status, 200);
    assert.equal((await game(4787)).isWatched, true);
    await call('/api/watchlist/4787', { as: 'anna', method: 'DELETE' });
    assert.equal((await game(4787)).isWatched, false);
  });
});
