import assert from 'node:assert/strict';
import { afterEach, describe, test } from 'node:test';
import {
  START_FEN,
  applyMove,
  figurine,
  fromQmv,
  getMoveStyle,
  isSquare,
  lastMoveText,
  letters,
  pairMoves,
  parseFen,
  parseMoveInput,
  pickReplayStart,
  position,
  replayPieces,
  rowColToSquare,
  sanText,
  setMoveStyle,
  squareToRowCol,
  toQmv,
} from '../../webapp/app/chess.js';
import { eachRow } from './fixtures/rows.mjs';

const mv = (from, to, promo = null, castle960 = false) => ({ from, to, promo, castle960 });

// Small positions, each showing one thing.
const FEN = {
  // Knights on b1 and f3 can both reach d2.
  twoKnights: 'rnbqkb1r/ppp1pppp/5n2/3p4/3P4/5N2/PPP1PPPP/RNBQKB1R w KQkq - 2 3',
  // Pawn b2 and bishop d2 can both take the knight on c3.
  pawnOrBishop: '4k3/8/8/8/8/2n5/1P1B4/4K3 w - - 0 1',
  // Pawn d4 and queen e2 can both take on e5.
  pawnOrQueen: '4k3/8/8/4p3/3P4/8/4Q3/4K3 w - - 0 1',
  castling: 'r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1',
  castlingBlack: 'r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1',
  // White pawn on e7 with e8 free and a black rook on d8 to take.
  promotion: '3r4/4P3/8/8/8/8/k7/4K3 w - - 0 1',
  blackPromotion: '4k3/8/8/8/8/8/3p4/K7 b - - 0 1',
  blackInCheck: '4k3/8/8/8/8/8/4Q3/4K3 b - - 0 1',
  // Chess960: king b1 between rooks a1 and g1.
  c960: 'nrkbbqrn/pppppppp/8/8/8/8/PPPPPPPP/RKNBBQRN w GAga - 0 1',
  noKings: '8/8/8/8/8/8/8/R7 w - - 0 1',
};

describe('squares', () => {
  test('isSquare', () => {
    const rows = [
      ['a1', true], ['h8', true], ['e4', true],
      ['i1', false, 'file past h'], ['a9', false, 'rank past 8'], ['a0', false], ['A1', false, 'upper-case file'],
      ['a10', false, 'three characters'], ['', false], [null, false], [undefined, false], [14, false],
    ];
    eachRow(rows, ([sq, want, why]) => {
      assert.equal(isSquare(sq), want, `${String(sq)} ${why ?? ''}`);
    });
  });

  test('square and row/column turn into each other on all 64 squares', () => {
    assert.deepEqual(squareToRowCol('e2'), { row: 1, col: 4 });
    assert.deepEqual(squareToRowCol('a1'), { row: 0, col: 0 });
    assert.deepEqual(squareToRowCol('h8'), { row: 7, col: 7 });
    assert.equal(rowColToSquare(1, 4), 'e2');
    for (let row = 0; row < 8; row += 1) {
      for (let col = 0; col < 8; col += 1) assert.deepEqual(squareToRowCol(rowColToSquare(row, col)), { row, col });
    }
  });

  test('off the board gives null, never an error', () => {
    assert.equal(squareToRowCol('z9'), null);
    assert.equal(squareToRowCol(undefined), null);
    eachRow([[8, 0], [0, 8], [-1, 0], [1.5, 2], ['1', 4], [null, null]], ([r, c]) => {
      assert.equal(rowColToSquare(r, c), null, `${r},${c}`);
    });
  });
});

describe('move code', () => {
  test('toQmv: four digits row/column, then 0, a German promotion letter or F', () => {
    const rows = [
      [mv('e2', 'e4'), '14340'],
      [mv('g1', 'f3'), '06250'],
      [mv('a1', 'h8'), '00770'],
      [mv('e7', 'e8', 'q'), '6474D'],
      [mv('e7', 'e8', 'r'), '6474T'],
      [mv('e7', 'e8', 'b'), '6474L'],
      [mv('e7', 'e8', 'n'), '6474S'],
      [mv('d2', 'd1', 'n'), '1303S', 'black promotion'],
      [{ from: 'b1', to: 'c1', promo: null, castle960: true, rookSquare: 'a1' }, '0102F'],
      [{ from: 'b1', to: 'g1', promo: 'q', castle960: true }, '0106F', 'castling wins over a stray promo'],
      [mv('e2', 'e4', 'x'), '14340', 'an unknown promo is an ordinary move'],
    ];
    eachRow(rows, ([move, want, why]) => {
      assert.equal(toQmv(move), want, why ?? `${move.from}-${move.to}`);
    });
  });

  test('toQmv of a move without squares is the empty text', () => {
    eachRow([null, undefined, {}, mv('e9', 'e4'), mv('e2', ''), mv('E2', 'E4')], (move) => {
      assert.equal(toQmv(move), '', JSON.stringify(move));
    });
  });

  test('fromQmv reads the text before the first ";" and an optional fifth character', () => {
    const rows = [
      ['14340', mv('e2', 'e4')],
      ['1434', mv('e2', 'e4'), 'missing fifth character'],
      ['14340;x', mv('e2', 'e4'), 'text after ";" ignored'],
      ['14340xyz', mv('e2', 'e4'), 'further characters ignored'],
      ['1434;0102F', mv('e2', 'e4'), 'a second code after ";" is not read'],
      ['6474D', mv('e7', 'e8', 'q')],
      ['6474T', mv('e7', 'e8', 'r')],
      ['6474L', mv('e7', 'e8', 'b')],
      ['6474S', mv('e7', 'e8', 'n')],
      ['1303S', mv('d2', 'd1', 'n')],
      ['0102F', { from: 'b1', to: 'c1', promo: null, castle960: true }],
      ['6474d', mv('e7', 'e8'), 'a lower-case letter is not a promotion'],
      ['6474Q', mv('e7', 'e8'), 'English letters are not the code'],
      ['8434', null, 'from-row 8'],
      ['1484', null, 'to-row 8'],
      ['143', null, 'three digits'],
      ['14a40', null],
      [' 14340', null, 'leading blank'],
      [';14340', null, 'nothing before ";"'],
      ['', null], [null, null], [undefined, null], [14340, null, 'a number is no text'], [{}, null],
    ];
    eachRow(rows, ([code, want, why]) => {
      assert.deepEqual(fromQmv(code), want, `${JSON.stringify(code)} ${why ?? ''}`);
    });
  });

  test('codes compare on five characters: reading and writing again keeps exactly the first five', () => {
    const rows = [
      ['14340', '14340'], ['1434', '14340'], ['14340;abc', '14340'], ['6474Dxy', '6474D'], ['0102F;1', '0102F'],
    ];
    eachRow(rows, ([code, want]) => {
      assert.equal(toQmv(fromQmv(code)), want, code);
    });
  });
});

describe('parseFen', () => {
  test('placement and side to move', () => {
    const rows = [
      ['8/8/8/8/8/8/8/4K3 w - - 0 1', { e1: 'wk' }, 'w'],
      ['4k3/8/8/8/8/8/8/8 b - - 0 1', { e8: 'bk' }, 'b'],
      ['4k3/8/8/8/8/8/8/8', { e8: 'bk' }, 'w', 'no side to move reads as white'],
      ['4k3/8/8/8/8/8/8/8 B', { e8: 'bk' }, 'w', 'only exactly "b" is black'],
      ['  4k3/8/8/8/8/8/8/8   b  ', { e8: 'bk' }, 'b', 'surrounding and repeated blanks'],
      ['rnbqkbnrX/8/8/8/8/8/8/8 w', { a8: 'br', b8: 'bn', c8: 'bb', d8: 'bq', e8: 'bk', f8: 'bb', g8: 'bn', h8: 'br' }, 'w', 'ninth file ignored'],
      ['7pp/8/8/8/8/8/8/8 w', { h8: 'bp' }, 'w', 'a piece past h after a digit'],
      ['8/8/8/8/8/8/8/8/K7 w', {}, 'w', 'a ninth rank is ignored'],
      ['k7/P', { a8: 'bk', a7: 'wp' }, 'w', 'short placement'],
      ['', {}, 'w'], [null, {}, 'w'], [undefined, {}, 'w'], [42, {}, 'w'],
    ];
    eachRow(rows, ([fen, pieces, turn, why]) => {
      assert.deepEqual(parseFen(fen), { pieces, turn }, `${JSON.stringify(fen)} ${why ?? ''}`);
    });
  });

  test('the start position has 32 pieces in their places', () => {
    const { pieces, turn } = parseFen(START_FEN);
    assert.equal(turn, 'w');
    assert.equal(Object.keys(pieces).length, 32);
    assert.equal(pieces.e1, 'wk');
    assert.equal(pieces.d8, 'bq');
    assert.equal(pieces.h2, 'wp');
    assert.equal(pieces.e4, undefined);
  });
});

describe('position object', () => {
  test('canMoveFrom: a piece of the side to move', () => {
    const start = position(START_FEN);
    const rows = [['e2', true], ['g1', true], ['e7', false, 'opponent'], ['e4', false, 'empty'], ['zz', false]];
    eachRow(rows, ([sq, want, why]) => {
      assert.equal(start.canMoveFrom(sq), want, `${sq} ${why ?? ''}`);
    });
    assert.equal(position(FEN.castlingBlack).canMoveFrom('e8'), true);
    assert.equal(position(FEN.castlingBlack).canMoveFrom('e1'), false);
  });

  test('targets: chess.js legal targets for standard chess, null when unknown', () => {
    const start = position(START_FEN);
    assert.deepEqual([...start.targets('g1')].sort(), ['f3', 'h3']);
    assert.deepEqual([...start.targets('e2')].sort(), ['e3', 'e4']);
    assert.deepEqual(start.targets('e1'), [], 'a blocked king');
    assert.deepEqual(start.targets('e7'), [], "the opponent's piece");
    // A promotion lists each target once, not once per promotion piece.
    assert.deepEqual([...position(FEN.promotion).targets('e7')].sort(), ['d8', 'e8']);
    assert.equal(position(FEN.c960, 'c960').targets('c1'), null, 'Chess960 has no generator');
    assert.equal(position(FEN.noKings).targets('a1'), null, 'a FEN chess.js refuses');
    assert.equal(position('garbage').targets('a1'), null);
  });

  test('a changed targets list does not change the position', () => {
    const start = position(START_FEN);
    start.targets('g1').push('g5');
    assert.equal(start.isTarget('g1', 'g5'), false);
  });

  test('isTarget with a generator and with the loose rule', () => {
    const start = position(START_FEN);
    const c960 = position(FEN.c960, 'c960');
    const rows = [
      [start, 'e2', 'e4', true],
      [start, 'e2', 'e5', false, 'not legal'],
      [start, 'e2', 'e2', false, 'same square'],
      [start, 'g1', 'e2', false, 'own piece'],
      [c960, 'c1', 'd3', true, 'loose: an empty square'],
      [c960, 'c1', 'c5', true, 'loose: no rule check at all'],
      [c960, 'c2', 'c7', true, "loose: the opponent's piece"],
      [c960, 'c1', 'c2', false, 'loose: own piece'],
      [c960, 'b1', 'a1', true, 'loose: king onto its own rook'],
      [c960, 'b1', 'g1', true, 'loose: king onto its other rook'],
      [c960, 'c1', 'a1', false, 'loose: a knight onto its own rook'],
      [c960, 'b1', 'b1', false, 'loose: same square'],
      [c960, 'b1', 'b9', false, 'not a square'],
    ];
    eachRow(rows, ([pos, from, to, want, why]) => {
      assert.equal(pos.isTarget(from, to), want, `${pos.chessType} ${from}-${to} ${why ?? ''}`);
    });
  });

  test('needsPromotion: a pawn onto its last rank', () => {
    const white = position(FEN.promotion);
    const black = position(FEN.blackPromotion);
    assert.equal(white.needsPromotion('e7', 'e8'), true);
    assert.equal(white.needsPromotion('e7', 'd8'), true);
    assert.equal(black.needsPromotion('d2', 'd1'), true);
    assert.equal(position(START_FEN).needsPromotion('e2', 'e4'), false);
    assert.equal(white.needsPromotion('a2', 'a1'), false, 'the black king is no pawn');
    assert.equal(position('8/8/8/8/8/8/4P3/8 w').needsPromotion('e2', 'e1'), false, 'a white pawn onto rank 1');
  });

  test('toMove: ordinary moves, and the Chess960 king dropped on its own rook', () => {
    const start = position(START_FEN);
    assert.deepEqual(start.toMove('e2', 'e4'), mv('e2', 'e4'));
    assert.deepEqual(position(FEN.promotion).toMove('e7', 'e8', 'q'), mv('e7', 'e8', 'q'));
    assert.deepEqual(start.toMove('e1', 'h1'), mv('e1', 'h1'), 'standard chess never castles this way');

    const c960 = position(FEN.c960, 'c960');
    const long = c960.toMove('b1', 'a1');
    assert.deepEqual(long, { from: 'b1', to: 'c1', promo: null, castle960: true, rookSquare: 'a1' });
    assert.equal(toQmv(long), '0102F');
    const short = c960.toMove('b1', 'g1', 'q');
    assert.deepEqual(short, { from: 'b1', to: 'g1', promo: null, castle960: true, rookSquare: 'g1' });
    assert.equal(toQmv(short), '0106F');
    assert.deepEqual(c960.toMove('c1', 'd3'), mv('c1', 'd3'));
    const black = position('rk4r1/8/8/8/8/8/8/RK4R1 b - - 0 1', 'c960');
    assert.deepEqual(black.toMove('b8', 'g8'), { from: 'b8', to: 'g8', promo: null, castle960: true, rookSquare: 'g8' });
    assert.deepEqual(black.toMove('b1', 'a1'), mv('b1', 'a1'), 'not the side to move');
  });

  test('play: chess.js plays the move, null when it cannot', () => {
    const start = position(START_FEN);
    const played = start.play(mv('g1', 'f3'));
    assert.equal(played.san, 'Nf3');
    assert.equal(parseFen(played.fen).pieces.f3, 'wn');
    assert.equal(parseFen(played.fen).turn, 'b');
    assert.equal(start.play(mv('g1', 'f3')).san, 'Nf3', 'the position itself is not moved on');
    assert.equal(start.play(mv('e2', 'e5')), null, 'illegal');
    assert.equal(start.play(null), null);
    const promo = position(FEN.promotion);
    assert.equal(promo.play(mv('e7', 'e8')), null, 'a promotion without a piece');
    assert.match(promo.play(mv('e7', 'd8', 'n')).san, /^exd8=N/);
    assert.equal(position(FEN.c960, 'c960').play(mv('c2', 'c4')), null, 'Chess960');
    assert.equal(position(FEN.noKings).play(mv('a1', 'a2')), null, 'no generator');
  });

  test('inCheck and kingSquare', () => {
    assert.equal(position(FEN.blackInCheck).inCheck(), true);
    assert.equal(position(START_FEN).inCheck(), false);
    assert.equal(position('4k3/8/8/8/8/8/4Q3/4K3 b - - 0 1', 'c960').inCheck(), false, 'no generator, no check');
    const start = position(START_FEN);
    assert.equal(start.kingSquare(), 'e1');
    assert.equal(start.kingSquare('b'), 'e8');
    assert.equal(position(FEN.blackInCheck).kingSquare(), 'e8', 'the side to move by default');
    assert.equal(position('8/8/8/8/8/8/8/8 w').kingSquare(), null);
    assert.equal(position('8/8/8/8/8/8/K7/7K w').kingSquare(), 'a2', 'the first in reading order');
  });

  test('a FEN chess.js refuses still gives a usable position', () => {
    const pos = position('rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR');
    assert.equal(pos.pieces.e1, 'wk');
    assert.equal(pos.canMoveFrom('e2'), true);
    assert.equal(pos.targets('e2'), null);
    assert.equal(pos.isTarget('e2', 'e6'), true, 'the API decides');
    assert.equal(pos.play(mv('e2', 'e4')), null);
    eachRow([null, undefined, '', 7], (fen) => {
      const p = position(fen);
      assert.deepEqual(p.pieces, {}, String(fen));
      assert.equal(p.turn, 'w');
      assert.equal(p.inCheck(), false);
    });
  });
});

describe('applyMove', () => {
  const place = (fen) => parseFen(fen).pieces;
  const rows = [
    ['ordinary move', START_FEN, mv('e2', 'e4'), { e2: undefined, e4: 'wp' }],
    ['capture', FEN.pawnOrBishop, mv('b2', 'c3'), { b2: undefined, c3: 'wp' }],
    ['empty from-square changes nothing', START_FEN, mv('e4', 'e5'), { e4: undefined, e5: undefined }],
    ['white castles short', FEN.castling, mv('e1', 'g1'), { e1: undefined, h1: undefined, g1: 'wk', f1: 'wr' }],
    ['white castles long', FEN.castling, mv('e1', 'c1'), { e1: undefined, a1: undefined, c1: 'wk', d1: 'wr', b1: undefined }],
    ['black castles short', FEN.castlingBlack, mv('e8', 'g8'), { g8: 'bk', f8: 'br', h8: undefined }],
    ['no rook to take along', '4k3/8/8/8/8/8/8/4K3 w', mv('e1', 'g1'), { g1: 'wk', f1: undefined }],
    ["the opponent's rook stays", '4k3/8/8/8/8/8/8/4K2r w', mv('e1', 'g1'), { g1: 'wk', f1: undefined, h1: 'br' }],
    ['en passant clears the passed pawn', '4k3/8/8/3pP3/8/8/8/4K3 w', mv('e5', 'd6'), { d6: 'wp', d5: undefined, e5: undefined }],
    ['black en passant', '4k3/8/8/8/3Pp3/8/8/4K3 b', mv('e4', 'd3'), { d3: 'bp', d4: undefined }],
    ['a pawn moving straight clears nothing', '4k3/8/8/3pP3/8/8/8/4K3 w', mv('e5', 'e6'), { e6: 'wp', d5: 'bp' }],
    ['promotion to a queen', FEN.promotion, mv('e7', 'e8', 'q'), { e8: 'wq', e7: undefined }],
    ['promotion with capture to a knight', FEN.promotion, mv('e7', 'd8', 'n'), { d8: 'wn', e7: undefined }],
    ['black promotion', FEN.blackPromotion, mv('d2', 'd1', 'r'), { d1: 'br', d2: undefined }],
    ['Chess960 long with the rook square', FEN.c960, { ...mv('b1', 'c1', null, true), rookSquare: 'a1' },
      { a1: undefined, b1: undefined, c1: 'wk', d1: 'wr' }],
    ['Chess960 short, rook found on the king side', FEN.c960, mv('b1', 'g1', null, true),
      { b1: undefined, g1: 'wk', f1: 'wr', a1: 'wr' }],
    ['Chess960 long, the nearest rook on the queen side', 'k7/8/8/8/8/8/8/RR3K2 w', mv('f1', 'c1', null, true),
      { f1: undefined, b1: undefined, a1: 'wr', c1: 'wk', d1: 'wr' }],
    ['Chess960 king already on g1', 'k7/8/8/8/8/8/8/5RK1 w', mv('g1', 'g1', null, true), { g1: 'wk', f1: 'wr' }],
    ['Chess960 king side without a rook draws none', 'k7/8/8/8/8/8/8/RK6 w', mv('b1', 'g1', null, true),
      { b1: undefined, g1: 'wk', f1: undefined, a1: 'wr' }],
    ['Chess960 from a decoded code', FEN.c960, fromQmv('0102F'), { c1: 'wk', d1: 'wr', a1: undefined, b1: undefined }],
  ];
  test('placement after the move', () => {
    eachRow(rows, ([why, fen, move, expect]) => {
      const before = place(fen);
      const copy = structuredClone(before);
      const after = applyMove(before, move);
      assert.deepEqual(before, copy, `${why}: the input is not changed`);
      eachRow(Object.entries(expect), ([sq, piece]) => {
        assert.equal(after[sq], piece, `${why}: ${sq}`);
      });
      const count = (p) => Object.keys(p).length;
      assert.ok(count(after) <= count(before), `${why}: no piece appears from nowhere`);
    });
  });

  test('bad input gives an unchanged copy', () => {
    const pieces = place(START_FEN);
    eachRow([null, undefined, {}, mv('e9', 'e4'), mv('e2', 'x')], (move) => {
      const after = applyMove(pieces, move);
      assert.deepEqual(after, pieces, JSON.stringify(move));
      assert.notEqual(after, pieces);
    });
    assert.deepEqual(applyMove(null, mv('e2', 'e4')), {});
  });
});

describe('replay', () => {
  const e4e5 = ['14340', { move: '64440;x' }, '06250'];

  test('replayPieces plays codes and move objects, the first n or all', () => {
    const all = replayPieces(START_FEN, e4e5);
    assert.equal(all.e4, 'wp');
    assert.equal(all.e5, 'bp');
    assert.equal(all.f3, 'wn');
    const one = replayPieces(START_FEN, e4e5, 1);
    assert.equal(one.e4, 'wp');
    assert.equal(one.e7, 'bp');
    assert.deepEqual(replayPieces(START_FEN, e4e5, 0), parseFen(START_FEN).pieces);
    assert.deepEqual(replayPieces(START_FEN, e4e5, null), all, 'null means all');
    assert.deepEqual(replayPieces(START_FEN, e4e5, 99), all);
    assert.deepEqual(replayPieces(START_FEN, undefined), parseFen(START_FEN).pieces);
  });

  test('a bad move is skipped, or ends a strict replay with null', () => {
    const rows = [
      [['14340', 'zz', '64440'], 'undecodable code'],
      [['14340', '23330', '64440'], 'empty from-square'],
      [['14340', null, '64440'], 'no code'],
      [['14340', { move: 5 }, '64440'], 'object without a code'],
    ];
    eachRow(rows, ([moves, why]) => {
      const loose = replayPieces(START_FEN, moves);
      assert.equal(loose.e4, 'wp', why);
      assert.equal(loose.e5, 'bp', why);
      assert.equal(replayPieces(START_FEN, moves, undefined, true), null, why);
      assert.notEqual(replayPieces(START_FEN, moves, 1, true), null, `${why}: before the bad move`);
    });
  });

  test('pickReplayStart finds the start the moves lead from', () => {
    const moves = ['14340', '64440'];
    const now = 'rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq e6 0 2';
    const wrongStart = '4k3/8/8/8/8/8/4P3/4K3 w - - 0 1';
    const rows = [
      [[START_FEN], START_FEN, 'the given start'],
      [[wrongStart, START_FEN], START_FEN, 'a wrong startFen falls back to the standard position'],
      [[undefined, '', START_FEN], START_FEN, 'missing start'],
      [['4k3/8/8/8/8/8/8/4K3 w', '4k3/8/8/8/8/8/8/4K3 w'], null, 'from-squares empty in every candidate'],
      [[], null],
      [null, null],
    ];
    eachRow(rows, ([candidates, want, why]) => {
      assert.equal(pickReplayStart(candidates, moves, now), want, why);
    });
    // Side to move, castling rights and counters do not count, only the placement.
    assert.equal(pickReplayStart([START_FEN], moves, 'rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR b - - 9 9'), START_FEN);
    // The moves must replay strictly: a skipped move may not make a match.
    assert.equal(pickReplayStart([START_FEN], ['14340', '23330'], 'rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b'), null);
  });

  test('pickReplayStart tries each candidate once, in order', () => {
    const fenA = '4k3/8/8/8/8/8/8/4K2R w K - 0 1';
    const fenB = '4k3/8/8/8/8/8/8/4K2R w - - 5 10';
    assert.equal(pickReplayStart([fenA, fenB], [], fenB), fenA, 'the first with the same placement wins');
  });
});

describe('typed moves', () => {
  const ok = (from, to, promo = null) => ({ ok: true, move: mv(from, to, promo) });
  const err = (error) => ({ ok: false, error });
  const rows = [
    // text, fen, chessType, expected, why
    ['  e4+  ', START_FEN, 'std', ok('e2', 'e4'), 'blanks and check sign'],
    ['e4 +', START_FEN, 'std', ok('e2', 'e4'), 'blank before the check sign'],
    ['Nf3!?', START_FEN, 'std', ok('g1', 'f3'), 'annotation'],
    ['Sf3', START_FEN, 'std', ok('g1', 'f3'), 'German knight'],
    ['Nf3', START_FEN, 'std', ok('g1', 'f3')],
    ['nf3', START_FEN, 'std', ok('g1', 'f3'), 'lower-case knight'],
    ['sf3', START_FEN, 'std', ok('g1', 'f3')],
    ['Ng1f3', START_FEN, 'std', ok('g1', 'f3'), 'long SAN'],
    ['N f 3', START_FEN, 'std', ok('g1', 'f3'), 'inner blanks'],
    ['e2e4', START_FEN, 'std', ok('e2', 'e4')],
    ['e2-e4', START_FEN, 'std', ok('e2', 'e4')],
    ['E2E4', START_FEN, 'std', ok('e2', 'e4')],
    ['e2:e4', START_FEN, 'std', ok('e2', 'e4')],
    ['e2e4q', START_FEN, 'std', ok('e2', 'e4'), 'a letter on no promotion is ignored'],
    ['bxc3', FEN.pawnOrBishop, 'std', ok('b2', 'c3'), 'lower-case b is a file'],
    ['Bxc3', FEN.pawnOrBishop, 'std', ok('d2', 'c3'), 'upper-case B is a bishop'],
    ['Lxc3', FEN.pawnOrBishop, 'std', ok('d2', 'c3'), 'German bishop'],
    ['lxc3', FEN.pawnOrBishop, 'std', ok('d2', 'c3'), 'lower-case German bishop'],
    ['b:c3', FEN.pawnOrBishop, 'std', ok('b2', 'c3')],
    ['dxe5', FEN.pawnOrQueen, 'std', ok('d4', 'e5'), 'lower-case d is a file'],
    ['Dxe5', FEN.pawnOrQueen, 'std', ok('e2', 'e5'), 'upper-case D is a queen'],
    ['Qxe5', FEN.pawnOrQueen, 'std', ok('e2', 'e5')],
    ['Txe5', FEN.pawnOrQueen, 'std', err('illegal'), 'no rook'],
    ['0-0', FEN.castling, 'std', ok('e1', 'g1')],
    ['o-o', FEN.castling, 'std', ok('e1', 'g1')],
    ['O-o', FEN.castling, 'std', ok('e1', 'g1')],
    ['0-0-0', FEN.castling, 'std', ok('e1', 'c1')],
    ['O-O-O+', FEN.castling, 'std', ok('e1', 'c1')],
    ['0-0', FEN.castlingBlack, 'std', ok('e8', 'g8'), 'black castles'],
    ['0-0', START_FEN, 'std', err('illegal'), 'castling blocked'],
    ['e8', FEN.promotion, 'std', err('promotion')],
    ['e7e8', FEN.promotion, 'std', err('promotion'), 'coordinates without the piece'],
    ['exd8', FEN.promotion, 'std', err('promotion')],
    ['e8D', FEN.promotion, 'std', ok('e7', 'e8', 'q')],
    ['e8=q', FEN.promotion, 'std', ok('e7', 'e8', 'q')],
    ['e8=Q+', FEN.promotion, 'std', ok('e7', 'e8', 'q')],
    ['e8T', FEN.promotion, 'std', ok('e7', 'e8', 'r')],
    ['e8l', FEN.promotion, 'std', ok('e7', 'e8', 'b')],
    ['e8b', FEN.promotion, 'std', ok('e7', 'e8', 'b'), 'a trailing b is a bishop'],
    ['exd8s', FEN.promotion, 'std', ok('e7', 'd8', 'n')],
    ['e7e8D', FEN.promotion, 'std', ok('e7', 'e8', 'q')],
    ['e7e8=Q', FEN.promotion, 'std', ok('e7', 'e8', 'q')],
    ['e7:e8q', FEN.promotion, 'std', ok('e7', 'e8', 'q')],
    ['e7xd8N', FEN.promotion, 'std', ok('e7', 'd8', 'n')],
    ['d1=S', FEN.blackPromotion, 'std', ok('d2', 'd1', 'n'), 'black promotion'],
    ['Nd2', FEN.twoKnights, 'std', err('ambiguous')],
    ['Sd2', FEN.twoKnights, 'std', err('ambiguous')],
    ['Nbd2', FEN.twoKnights, 'std', ok('b1', 'd2')],
    ['Sbd2', FEN.twoKnights, 'std', ok('b1', 'd2')],
    ['Nfd2', FEN.twoKnights, 'std', ok('f3', 'd2')],
    ['N1d2', FEN.twoKnights, 'std', ok('b1', 'd2'), 'from-rank'],
    ['N3-d2', FEN.twoKnights, 'std', ok('f3', 'd2')],
    ['Nad2', FEN.twoKnights, 'std', err('illegal'), 'no knight on the a-file'],
    ['Nf4', START_FEN, 'std', err('illegal')],
    ['e5', START_FEN, 'std', err('illegal')],
    ['e2e5', START_FEN, 'std', err('illegal')],
    ['e7e5', START_FEN, 'std', err('illegal'), "the opponent's pawn"],
    ['e4e5', START_FEN, 'std', err('illegal'), 'empty from-square'],
    ['g1e2', START_FEN, 'std', err('illegal'), 'own piece on the target'],
    ['zz', START_FEN, 'std', err('format')],
    ['Xe4', START_FEN, 'std', err('format')],
    ['e9', START_FEN, 'std', err('format')],
    ['Nf3', 'not a fen', 'std', err('format'), 'chess.js refuses the FEN'],
    ['', START_FEN, 'std', err('empty')],
    ['   ', START_FEN, 'std', err('empty')],
    ['+!?', START_FEN, 'std', err('empty')],
    [undefined, START_FEN, 'std', err('empty')],
    [null, START_FEN, 'std', err('empty')],
    ['Nf3', FEN.c960, 'c960', err('format'), 'Chess960 has no SAN'],
    ['0-0', FEN.c960, 'c960', err('format')],
    ['g2g3', FEN.c960, 'c960', ok('g2', 'g3')],
    ['g2g6', FEN.c960, 'c960', ok('g2', 'g6'), 'loose rule: no rule check'],
    ['c1b3', FEN.c960, 'c960', ok('c1', 'b3')],
    ['c1d2', FEN.c960, 'c960', err('illegal'), 'loose rule: own piece'],
    ['c7c6', FEN.c960, 'c960', err('illegal'), "loose rule: the opponent's piece"],
  ];

  test('parseMoveInput', () => {
    eachRow(rows, ([input, fen, type, want, why]) => {
      assert.deepEqual(parseMoveInput(input, fen, type), want, `${JSON.stringify(input)} ${why ?? ''}`);
    });
  });

  test('the Chess960 king typed onto its own rook is castling', () => {
    assert.deepEqual(parseMoveInput('b1a1', FEN.c960, 'c960'), {
      ok: true,
      move: { from: 'b1', to: 'c1', promo: null, castle960: true, rookSquare: 'a1' },
    });
    assert.deepEqual(parseMoveInput('B1-G1', FEN.c960, 'c960').move.rookSquare, 'g1');
  });

  test('every error has a text in every language', async () => {
    const errors = new Set(rows.map((r) => r[3]).filter((r) => !r.ok).map((r) => r.error));
    assert.deepEqual([...errors].sort(), ['ambiguous', 'empty', 'format', 'illegal', 'promotion']);
    await eachRow(['de', 'en', 'fr', 'es', 'it', 'ru'], async (lang) => {
      const catalogue = (await import(`../../webapp/app/lang/${lang}.js`)).default;
      eachRow(errors, (e) => {
        assert.ok(catalogue[`game.input.${e}`], `${lang}: game.input.${e}`);
      });
    });
  });

  test('a parsed move is one the position can play and encode', () => {
    const { move } = parseMoveInput('exd8S', FEN.promotion);
    assert.equal(toQmv(move), '6473S');
    assert.match(position(FEN.promotion).play(move).san, /^exd8=N/);
  });
});

describe('display', () => {
  afterEach(() => setMoveStyle());

  test('figurine replaces piece letters at the start and after "="', () => {
    const rows = [
      ['Sf3', 'de', '♘f3'], ['Kxe2', 'de', '♔xe2'], ['Dd1', 'de', '♕d1'], ['Tae1', 'de', '♖ae1'], ['Lb5+', 'de', '♗b5+'],
      ['dxc8=D', 'de', 'dxc8=♕'], ['exd8=S#', 'de', 'exd8=♘#'],
      ['Nf3', 'en', '♘f3'], ['Qd1', 'en', '♕d1'], ['Rae1', 'en', '♖ae1'], ['Bb5', 'en', '♗b5'], ['e8=Q', 'en', 'e8=♕'],
      ['Nf3', 'de', 'Nf3', 'English letter in German SAN stays'],
      ['Bxc3', 'de', 'Bxc3', 'German SAN has no B'],
      ['Sf3', 'en', 'Sf3', 'German letter in English SAN stays'],
      ['bxc3', 'en', 'bxc3', 'a file stays'],
      ['O-O', 'de', 'O-O'], ['e4', 'de', 'e4'],
      ['Sf3', 'fr', '♘f3', 'any other language reads German letters'],
      ['', 'de', ''], [null, 'de', ''], [undefined, 'de', ''],
    ];
    eachRow(rows, ([san, lang, want, why]) => {
      assert.equal(figurine(san, lang), want, `${san}/${lang} ${why ?? ''}`);
    });
    assert.equal(figurine('Sf3'), '♘f3', 'German by default');
  });

  test('letters turns the piece letters into those of the target language', () => {
    const rows = [
      ['Sf3', 'de', 'ru', 'Кf3'], ['Kxe2', 'de', 'ru', 'Крxe2'], ['Dd1', 'de', 'ru', 'Фd1'], ['e8=T', 'de', 'ru', 'e8=Л'],
      ['Lb5', 'de', 'fr', 'Fb5'], ['Sf3', 'de', 'fr', 'Cf3'], ['Kg1', 'de', 'fr', 'Rg1'],
      ['Lb5', 'de', 'es', 'Ab5'], ['Lb5', 'de', 'it', 'Ab5'],
      ['Qd1', 'en', 'de', 'Dd1'], ['Nf3', 'en', 'de', 'Sf3'], ['e8=Q', 'en', 'de', 'e8=D'], ['Bxc3', 'en', 'de', 'Lxc3'],
      ['Dd1', 'de', 'en', 'Qd1'], ['Rae1', 'en', 'en', 'Rae1'],
      ['Nf3', 'en', 'xx', 'Sf3', 'an unknown target is German'],
      ['Sf3', 'de', 'toString', 'Sf3', 'not a key of the table'],
      ['bxc3', 'en', 'de', 'bxc3'],
    ];
    eachRow(rows, ([san, lang, target, want, why]) => {
      assert.equal(letters(san, lang, target), want, `${san} ${lang}->${target} ${why ?? ''}`);
    });
    assert.equal(letters('Sf3'), 'Sf3');
  });

  test('sanText follows the move style', () => {
    assert.deepEqual(getMoveStyle(), { notation: 'figurine', lang: 'de' });
    assert.equal(sanText('Sf3'), '♘f3');
    assert.equal(sanText('Nf3', 'en'), '♘f3');
    setMoveStyle({ notation: 'letters', lang: 'en' });
    assert.equal(sanText('Sf3'), 'Nf3');
    assert.equal(sanText('Nf3', 'en'), 'Nf3');
    setMoveStyle({ notation: 'letters', lang: 'ru' });
    assert.equal(sanText('Nf3', 'en'), 'Кf3');
    setMoveStyle({ notation: 'letters', lang: 'xx' });
    assert.deepEqual(getMoveStyle(), { notation: 'letters', lang: 'de' });
    assert.equal(sanText('Nf3', 'en'), 'Sf3', 'an unknown language is German');
    setMoveStyle({ notation: 'bold', lang: 'fr' });
    assert.deepEqual(getMoveStyle(), { notation: 'figurine', lang: 'fr' });
    assert.equal(sanText('Sf3'), '♘f3');
    setMoveStyle(null);
    assert.deepEqual(getMoveStyle(), { notation: 'figurine', lang: 'de' });
    setMoveStyle({ notation: 'letters', lang: 'hasOwnProperty' });
    assert.equal(getMoveStyle().lang, 'de');
    assert.equal(sanText(''), '');
    assert.equal(sanText(undefined), '');
  });

  test('getMoveStyle gives a copy', () => {
    const style = getMoveStyle();
    style.notation = 'letters';
    assert.equal(getMoveStyle().notation, 'figurine');
  });

  test('lastMoveText counts half-moves, never the FEN', () => {
    const rows = [
      ['Sd5', 45, '23. ♘d5'],
      ['Sd5', 46, '23… ♘d5'],
      ['e4', 1, '1. e4'],
      ['e5', 2, '1… e5'],
      ['Sd5', '45', '23. ♘d5', 'a count as text'],
      ['Sd5', 0, ''], ['Sd5', -3, ''], ['Sd5', 'abc', ''], ['Sd5', undefined, ''], ['Sd5', null, ''],
      ['', 45, ''], [null, 45, ''],
    ];
    eachRow(rows, ([san, h, want, why]) => {
      assert.equal(lastMoveText(san, h), want, `${san} ${h} ${why ?? ''}`);
    });
    setMoveStyle({ notation: 'letters', lang: 'en' });
    assert.equal(lastMoveText('Sd5', 45), '23. Nd5', 'the move style applies, German source letters');
  });

  test('pairMoves', () => {
    assert.deepEqual(pairMoves(['e4', 'e5', 'Sf3']), [
      { no: 1, white: 'e4', black: 'e5' },
      { no: 2, white: 'Sf3', black: null },
    ]);
    assert.deepEqual(pairMoves(['e4', 'e5']), [{ no: 1, white: 'e4', black: 'e5' }]);
    assert.deepEqual(pairMoves([]), []);
    assert.deepEqual(pairMoves(undefined), []);
  });
});
