import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { START_FEN, toQmv } from '../../webapp/app/chess.js';
import { acceptDepths, buildProposal, playSequence, playableOffers, prepareAccept, proposalOutcome } from '../../webapp/app/ezf.js';
import { eachRow } from './fixtures/rows.mjs';

const m = (from, to, promo = null) => ({ from, to, promo, castle960: false });
// 1. e4 e5 2. Nf3 Nc6 3. Bb5 a6 … as move objects and as codes.
const LINE = [m('e2', 'e4'), m('e7', 'e5'), m('g1', 'f3'), m('b8', 'c6'), m('f1', 'b5'), m('a7', 'a6')];
const CODES = LINE.map(toQmv);

describe('conditional sequences', () => {
  test('playSequence takes codes and move objects; at names the first move that fails', () => {
    assert.deepEqual(playSequence(START_FEN, CODES.slice(0, 3)).sans, ['e4', 'e5', 'Nf3']);
    assert.deepEqual(playSequence(START_FEN, LINE.slice(0, 2)).sans, ['e4', 'e5']);
    assert.deepEqual(playSequence(START_FEN, [CODES[0], CODES[0]]), { ok: false, at: 1 });
    assert.deepEqual(playSequence(START_FEN, [CODES[0], 'xx']), { ok: false, at: 1 });
    assert.deepEqual(playSequence('no fen', CODES), { ok: false, at: 0 });
  });

  test('buildProposal', () => {
    const many = [];
    for (let i = 0; i < 41; i += 1) many.push(i % 4 < 2 ? [m('g1', 'f3'), m('g8', 'f6')][i % 2] : [m('f3', 'g1'), m('f6', 'g8')][i % 2]);
    const rows = [
      ['one move', LINE.slice(0, 1), { ok: false, error: 'length' }],
      ['two moves', LINE.slice(0, 2), { ok: false, error: 'length' }],
      ['four moves', LINE.slice(0, 4), { ok: false, error: 'length' }],
      ['41 moves', many, { ok: false, error: 'tooLong' }],
      ['illegal third move', [LINE[0], LINE[1], m('e4', 'e6')], { ok: false, error: 'illegal', at: 2 }],
    ];
    eachRow(rows, ([why, seq, want]) => {
      assert.deepEqual(buildProposal(START_FEN, seq), want, why);
    });
    const ok = buildProposal(START_FEN, LINE.slice(0, 5), { text: `  ${'x'.repeat(60)}  `, geheim: true });
    assert.equal(ok.ok, true);
    assert.deepEqual(ok.proposal, { text: 'x'.repeat(50), qmvzugfolge: CODES.slice(0, 5), pgnzugfolge: ['-', '-', '-', '-', '-'], geheim: true });
    assert.deepEqual(ok.sans, ['e4', 'e5', 'Nf3', 'Nc6', 'Bb5']);
    assert.equal(buildProposal(START_FEN, LINE.slice(0, 3)).proposal.geheim, false);
  });

  test('acceptDepths and prepareAccept', () => {
    assert.deepEqual(acceptDepths(5), [2, 4]);
    assert.deepEqual(acceptDepths(1), []);
    const a = prepareAccept(START_FEN, CODES.slice(0, 5), 4, 20);
    assert.equal(a.ok, true);
    assert.equal(a.halfmoveNumber, 25);
    assert.equal(a.znr, 3);
    assert.deepEqual(a.sans, ['e4', 'e5', 'Nf3', 'Nc6']);
    eachRow([0, 1, 3, 6], (n) => {
      assert.deepEqual(prepareAccept(START_FEN, CODES.slice(0, 5), n, 20), { ok: false }, `n = ${n}`);
    });
  });

  test('only offers whose first two moves fit the position are listed', () => {
    const list = [
      { id: 1, qmvzugfolge: CODES.slice(0, 3) },
      { id: 2, qmvzugfolge: [CODES[0], toQmv(m('e4', 'e5')), CODES[2]] },
      { id: 3, qmvzugfolge: 'broken' },
      null,
    ];
    assert.deepEqual(playableOffers(list, START_FEN).map((s) => s.id), [1]);
  });

  test('the first refused result of the move answer is reported', () => {
    assert.equal(proposalOutcome({}), null);
    assert.deepEqual(proposalOutcome({ ezfProposal: { accepted: true } }), { accepted: true });
    assert.deepEqual(proposalOutcome({ ezfProposal: { accepted: true }, ezfProposals: [null, { accepted: false, reason: 'Zu lang' }] }), { accepted: false, reason: 'Zu lang' });
    assert.deepEqual(proposalOutcome({ ezfProposals: [{ accepted: false }] }), { accepted: false, reason: '' });
  });
});
