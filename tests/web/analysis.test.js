import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import * as stored from '../../webapp/app/game/analysis-storage.js';
import * as a from '../../webapp/app/game/analysis-tree.js';
import { START_FEN, toQmv } from '../../webapp/app/chess.js';
import { Chess } from '../../webapp/vendor/chess.js/chess.js';
import { eachRow } from './fixtures/rows.mjs';

const m = (from, to, promo = null) => ({ from, to, promo, castle960: false });
const code = (from, to) => toQmv(m(from, to));
// Black to move at move 12.
const BLACK_FIRST = 'rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 12';

// 12... e5 (12... c5 13. Nc3) 13. Nf3 (13. Nc3 d6 (13... Nc6)) 13... Nc6
function branched() {
  const t = a.createTree(BLACK_FIRST);
  const id = {};
  id.e5 = a.addMove(t, 0, m('e7', 'e5'));
  id.c5 = a.addMove(t, 0, m('c7', 'c5'));
  id.nf3 = a.addMove(t, id.e5, m('g1', 'f3'));
  id.nc3 = a.addMove(t, id.e5, m('b1', 'c3'));
  id.nc6 = a.addMove(t, id.nf3, m('b8', 'c6'));
  id.d6 = a.addMove(t, id.nc3, m('d7', 'd6'));
  id.nc6b = a.addMove(t, id.nc3, m('b8', 'c6'));
  id.c5nc3 = a.addMove(t, id.c5, m('b1', 'c3'));
  return { t, id };
}

// A page storage with a room limit in characters, as full page storage refuses a write.
function roomStorage(room) {
  const map = new Map();
  const used = () => [...map.values()].reduce((n, v) => n + v.length, 0);
  return {
    map,
    keys: () => [...map.keys()],
    get: (k) => map.get(k) ?? null,
    set(k, v) {
      const before = map.get(k);
      map.delete(k);
      if (used() + v.length > room) {
        if (before !== undefined) map.set(k, before);
        return false;
      }
      map.set(k, v);
      return true;
    },
    remove: (k) => map.delete(k),
  };
}

describe('variation tree', () => {
  test('the same move twice reuses its node; another move adds a variation row', () => {
    const t = a.createTree(START_FEN);
    const e4 = a.addMove(t, 0, m('e2', 'e4'));
    assert.equal(a.addMove(t, 0, m('e2', 'e4')), e4);
    const d4 = a.addMove(t, 0, m('d2', 'd4'));
    assert.equal(a.addMove(t, 0, m('e2', 'e5')), null, 'an illegal move');
    assert.deepEqual(t.nodes[0].children, [e4, d4]);
    const rows = a.lines(t);
    assert.deepEqual(rows.map((r) => [r.depth, r.opens, r.closes, r.moves.map((x) => x.san)]), [
      [0, false, false, ['e4']],
      [1, true, true, ['d4']],
    ]);
  });

  test('move labels and rows of a black-first root', () => {
    const { t, id } = branched();
    assert.deepEqual(a.moveLabel(t, id.e5), { no: 12, white: false });
    assert.deepEqual(a.moveLabel(t, id.nf3), { no: 13, white: true });
    const rows = a.lines(t).map((r) => [r.depth, r.moves.map((x) => `${x.showNo ? x.no + (x.white ? '.' : '…') : ''}${x.san}`).join(' ')]);
    assert.deepEqual(rows, [
      [0, '12…e5'],
      [1, '12…c5 13.Nc3'],
      [0, '13.Nf3'],
      [1, '13.Nc3 d6'],
      [2, '13…Nc6'],
      [0, '13…Nc6'],
    ]);
  });

  test('side lines: promote, delete', () => {
    const { t, id } = branched();
    assert.equal(a.inSideLine(t, id.d6), true);
    assert.equal(a.inSideLine(t, id.nc6), false);
    assert.equal(a.promoteLine(t, id.d6), true);
    assert.equal(t.nodes[id.e5].children[0], id.nc3, 'the lowest side-line node on the path moved up');
    assert.equal(a.inSideLine(t, id.nc6), true, 'the former main line is a side line now');
    assert.equal(a.promoteLine(t, id.d6), false, 'nothing left to promote on that path');
    assert.equal(a.deleteNode(t, id.c5), 0);
    assert.equal(t.nodes[id.c5nc3], undefined, 'the subtree goes with it');
    assert.equal(a.deleteNode(t, 0), 0);
    assert.equal(a.deleteNode(t, 999), 0);
    assert.ok(t.nodes[0]);
  });

  test('the game merges as main line; a move that cannot be played ends it; own variations stay', () => {
    const moves = [code('e2', 'e4'), code('e7', 'e5'), code('e4', 'e6'), code('g8', 'f6')].map((move) => ({ move }));
    const { tree, ids } = a.gameTree(START_FEN, moves);
    assert.equal(ids.length, 3, 'root and two moves');
    assert.equal(a.hasOwnMoves(tree), false);
    const own = a.addMove(tree, ids[1], m('c7', 'c5'));
    assert.equal(a.hasOwnMoves(tree), true);
    a.promote(tree, own);
    a.clearGameMarks(tree);
    const again = a.mergeGame(tree, moves);
    assert.deepEqual(again, ids);
    assert.equal(tree.nodes[ids[1]].children[0], ids[2], 'the game move is the main line again');
    assert.ok(tree.nodes[own], 'the own move stays');
  });

  test('fenAtPly', () => {
    const moves = [code('e2', 'e4'), code('e7', 'e5')];
    assert.equal(a.fenAtPly(START_FEN, moves, 0), START_FEN);
    assert.match(a.fenAtPly(START_FEN, moves, 2), /^rnbqkbnr\/pppp1ppp\/8\/4p3\/4P3/);
    assert.equal(a.fenAtPly(START_FEN, [code('e2', 'e5')], 1), null);
  });
});

describe('PGN', () => {
  test('a black-first root with nested variations reads back to the same main line', () => {
    const { t } = branched();
    const pgn = a.toPgn(t, { Event: 'veldaKorrin', Site: 'veldaKorrin', White: 'anna', Black: 'bert', Result: '1/2-1/2' });
    assert.match(pgn, /\n\n12\.\.\. e5 \(12\.\.\. c5 13\. Nc3\) 13\. Nf3 \(13\. Nc3 d6 \(13\.\.\. Nc6\)\) 13\.\.\. Nc6 1\/2-1\/2\n$/);
    assert.match(pgn, /^\[Event "veldaKorrin"\]\n\[Site "veldaKorrin"\]\n\[Date "\?\?\?\?\.\?\?\.\?\?"\]\n\[Round "-"\]\n\[White "anna"\]\n\[Black "bert"\]\n\[Result "1\/2-1\/2"\]\n\[SetUp "1"\]\n\[FEN "[^"]+ b KQkq e3 0 12"\]\n\n/);
    const chess = new Chess();
    chess.loadPgn(pgn);
    assert.deepEqual(chess.history(), ['e5', 'Nf3', 'Nc6']);
  });

  test('tags: defaults, escaping, unknown results; no SetUp from the standard start', () => {
    const t = a.createTree(START_FEN);
    a.addMove(t, 0, m('e2', 'e4'));
    const pgn = a.toPgn(t, { White: 'a "b" \\ c\n\nd', Result: 'draw' });
    assert.match(pgn, /\[White "a \\"b\\" \\\\ c d"\]/);
    assert.match(pgn, /\[Result "\*"\]/);
    assert.match(pgn, /\[Event "\?"\]/);
    assert.doesNotMatch(pgn, /SetUp/);
    assert.match(pgn, /\n\n1\. e4 \*\n$/);
  });

  test('move text lines stay within 80 characters', () => {
    const moves = [];
    for (let i = 0; i < 40; i += 1) moves.push(i % 4 === 0 ? code('g1', 'f3') : i % 4 === 1 ? code('g8', 'f6') : i % 4 === 2 ? code('f3', 'g1') : code('f6', 'g8'));
    const { tree } = a.gameTree(START_FEN, moves);
    const text = a.toPgn(tree).split('\n\n')[1];
    const rows = text.trimEnd().split('\n');
    assert.ok(rows.length > 2);
    eachRow(rows, (row) => {
      assert.ok(row.length <= 80, row);
    });
    assert.equal(rows.join(' ').split(' ').length, text.split(/\s+/).filter(Boolean).length, 'no piece lost');
  });
});

describe('storage of trees', () => {
  test('a stored tree comes back only for its root and only when it is a tree', () => {
    const { t } = branched();
    const text = stored.serialize(t);
    assert.deepEqual(stored.deserialize(text, BLACK_FIRST).nodes, t.nodes);
    assert.equal(stored.deserialize(text, START_FEN), null, 'another root');
    const damaged = (change) => {
      const d = JSON.parse(text);
      change(d);
      return JSON.stringify(d);
    };
    const rows = [
      ['not JSON', '{'],
      ['empty text', ''],
      ['unknown child id', damaged((d) => d.nodes[0].children.push(99))],
      ['child listed twice', damaged((d) => d.nodes[0].children.push(d.nodes[0].children[0]))],
      ['parent differs', damaged((d) => (d.nodes[2].parent = 3))],
      ['a cycle', damaged((d) => d.nodes[3].children.push(1))],
      ['node out of reach', damaged((d) => (d.nodes[50] = { id: 50, parent: 0, fen: 'x', san: 'e4', uci: 'e2e4', children: [] }))],
      ['no children list', damaged((d) => delete d.nodes[1].children)],
    ];
    eachRow(rows, ([why, bad]) => {
      assert.equal(stored.deserialize(bad, BLACK_FIRST), null, why);
    });
  });

  test('a tree above the limit is stored as the empty text and starts anew', () => {
    const { t } = branched();
    const s = roomStorage(1e6);
    stored.storeTree(s, 'testbrett.101.1', t, { max: 100 });
    assert.equal(s.get('testbrett.101.1'), '');
    assert.equal(stored.deserialize(s.get('testbrett.101.1'), BLACK_FIRST), null);
  });

  test('full storage removes the least recently stored trees of other games, and nothing else', () => {
    const { t } = branched();
    const size = stored.serialize({ ...t, savedAt: 1 }).length;
    const s = roomStorage(size * 3 + 100);
    s.set('settings', 'x'.repeat(50));
    stored.storeTree(s, 'testbrett.101.1', t, { now: 30 });
    stored.storeTree(s, 'testbrett.101.2', t, { now: 10 });
    stored.storeTree(s, 'testbrett.101.3', t, { now: 20 });
    assert.equal(stored.storeTree(s, 'testbrett.101.4', t, { now: 40 }), true);
    assert.deepEqual(s.keys().sort(), ['settings', 'testbrett.101.1', 'testbrett.101.3', 'testbrett.101.4']);
    assert.equal(stored.storeTree(s, 'testbrett.101.4', t, { now: 50 }), true, 'storing the same key again evicts nothing');
    assert.equal(s.keys().length, 4);
  });
});

describe('free board', () => {
  test('start position and back target from the query', () => {
    const fens = [
      [BLACK_FIRST, BLACK_FIRST],
      ['8/8/8/8/8/8/8/8 w - - 0 1', START_FEN],
      ['rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -', START_FEN],
      ['<script>', START_FEN],
      [undefined, START_FEN],
    ];
    eachRow(fens, ([q, want]) => {
      assert.equal(a.freeStartFen(q), want, String(q));
    });
    const backs = [
      ['/hilfsmittel/eroeffnungen', '/hilfsmittel/eroeffnungen'],
      ['//evil.example', '/'],
      ['https://evil.example', '/'],
      ['/Gross', '/'],
      [undefined, '/'],
    ];
    eachRow(backs, ([q, want]) => {
      assert.equal(a.backTarget(q), want, String(q));
    });
  });
});
