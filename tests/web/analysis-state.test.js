// The analysis board's machine without a DOM: setting up from a game and from a free position, moving through
// the tree, adding, promoting and deleting moves, starting afresh and taking over another window's tree, as
// tables of frozen states and events.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import * as A from '../../webapp/app/game/analysis-tree.js';
import { initialState, nodeOf, step } from '../../webapp/app/game/analysis-state.js';
import { serialize } from '../../webapp/app/game/analysis-storage.js';
import { START_FEN, toQmv } from '../../webapp/app/chess.js';
import { Chess } from '../../webapp/vendor/chess.js/chess.js';
import { runSteps } from './fixtures/machine.mjs';
import { eachRow } from './fixtures/rows.mjs';

const m = (from, to, promo = null) => ({ from, to, promo, castle960: false });
// A game of 1.e4 e5 2.Nf3 as the service sends it.
const GAME = (() => {
  const chess = new Chess();
  const moves = [m('e2', 'e4'), m('e7', 'e5'), m('g1', 'f3')].map((mv) => (chess.move({ from: mv.from, to: mv.to }), { move: toQmv(mv) }));
  return { id: 4711, chessType: 'std', myColor: 'white', startFen: START_FEN, currentFen: chess.fen(), moves, white: { nick: 'anna' }, black: { nick: 'bert' } };
})();
const none = () => '';
const loaded = (over = {}) => ({ type: 'loaded', game: GAME, read: none, uid: '101', ply: undefined, ...over });
const gameStart = () => initialState({ id: '4711', isGame: true });
const types = (effects) => effects.map((e) => e.type);
const sans = (s) => A.pathTo(s.tree, s.current).map((id) => s.tree.nodes[id].san);

// A tree with the game and one own side line 2.Nc3 instead of 2.Nf3, standing on that move.
function withSideLine() {
  return runSteps(step, [loaded(), { type: 'nav', act: 'back' }, { type: 'play', move: m('b1', 'c3') }], gameStart()).state;
}

describe('setting up', () => {
  test('from a game, at its last move or the asked move', () => {
    eachRow(
      [
        ['no ply: the last game move', undefined, ['e4', 'e5', 'Nf3']],
        ['ply 1', '1', ['e4']],
        ['ply 0: the start', '0', []],
        ['a ply beyond the game: the last move', '9', ['e4', 'e5', 'Nf3']],
        ['a ply that is no number: the last move', '2x', ['e4', 'e5', 'Nf3']],
      ],
      ([, ply, want]) => {
        const { state, effects } = runSteps(step, [loaded({ ply })], gameStart());
        assert.deepEqual(sans(state), want);
        assert.equal(state.key, 'testbrett.101.4711');
        assert.deepEqual(types(effects), ['forget', 'title', 'draw']);
        assert.equal(effects[0].key, 'analyse.4711');
      },
    );
  });

  test('a stored tree of the same root keeps its own moves; the game is merged as the main line', () => {
    const stored = withSideLine();
    const text = serialize(stored.tree);
    const { state } = runSteps(step, [loaded({ read: (k) => (k === 'testbrett.101.4711' ? text : '') })], gameStart());
    assert.equal(A.hasOwnMoves(state.tree), true);
    assert.deepEqual(sans(state), ['e4', 'e5', 'Nf3']);
  });

  test('Chess960 draws its notice and builds no tree', () => {
    const { state, effects } = runSteps(step, [loaded({ game: { ...GAME, chessType: 'c960' } })], gameStart());
    assert.deepEqual(types(effects), ['no960']);
    assert.equal(state.tree, null);
  });

  test('the free board starts at a valid FEN of the query, else at the start', () => {
    const fen = '4k3/8/8/8/8/8/4P3/4K3 w - - 0 1';
    eachRow(
      [
        ['a full FEN', fen, fen],
        ['no FEN', undefined, START_FEN],
        ['rubbish', 'xx', START_FEN],
      ],
      ([, query, want]) => {
        const { state, effects } = runSteps(step, [{ type: 'free', fen: query, read: none }], initialState());
        assert.equal(nodeOf(state).fen, want);
        assert.equal(state.key, 'analyse.frei');
        assert.deepEqual(types(effects), ['title', 'draw']);
      },
    );
  });
});

describe('moving through the tree and changing it', () => {
  test('navigation', () => {
    eachRow(
      [
        ['first', 'first', []],
        ['back', 'back', ['e4', 'e5']],
        ['next at the end stays', 'next', ['e4', 'e5', 'Nf3']],
        ['last', 'last', ['e4', 'e5', 'Nf3']],
      ],
      ([, act, want]) => {
        const { state, effects } = runSteps(step, [loaded(), { type: 'nav', act }], gameStart());
        assert.deepEqual(sans(state), want);
        assert.deepEqual(effects.slice(-2), [{ type: 'draw', focus: null }, { type: 'focusNav', act }]);
      },
    );
  });

  test('a move is added, saved and drawn with its focus; a refused move only redraws and says so', () => {
    const ok = runSteps(step, [loaded(), { type: 'play', move: m('b8', 'c6'), focus: '#ana-type' }], gameStart());
    assert.deepEqual(sans(ok.state), ['e4', 'e5', 'Nf3', 'Nc6']);
    assert.deepEqual(ok.effects.slice(-2), [{ type: 'save' }, { type: 'draw', focus: '#ana-type' }]);
    const bad = runSteps(step, [loaded(), { type: 'play', move: m('e2', 'e5') }], gameStart());
    assert.deepEqual(sans(bad.state), ['e4', 'e5', 'Nf3']);
    assert.deepEqual(types(bad.effects).slice(-2), ['draw', 'refused']);
  });

  test('a side line is promoted; an own move is deleted, a game move is not', () => {
    const side = withSideLine();
    assert.equal(A.inSideLine(side.tree, side.current), true);
    const promoted = runSteps(step, [{ type: 'promote' }], side);
    assert.equal(A.inSideLine(promoted.state.tree, promoted.state.current), false);
    assert.deepEqual(types(promoted.effects), ['save', 'draw']);
    const deleted = runSteps(step, [{ type: 'delete' }], side);
    assert.deepEqual(sans(deleted.state), ['e4', 'e5']);
    assert.equal(A.hasOwnMoves(deleted.state.tree), false);
    const gameMove = runSteps(step, [loaded(), { type: 'delete' }], gameStart());
    assert.deepEqual(sans(gameMove.state), ['e4', 'e5', 'Nf3']);
  });

  test('starting afresh asks first only when own moves would go', () => {
    const plain = runSteps(step, [loaded(), { type: 'nav', act: 'first' }, { type: 'reset' }], gameStart());
    assert.deepEqual(sans(plain.state), ['e4', 'e5', 'Nf3']);
    assert.deepEqual(types(plain.effects).slice(-2), ['save', 'draw']);
    const asked = runSteps(step, [{ type: 'reset' }], withSideLine());
    assert.deepEqual(asked.effects, [{ type: 'confirm', what: 'reset' }]);
    assert.equal(A.hasOwnMoves(asked.state.tree), true, 'nothing goes before the answer');
    const done = runSteps(step, [{ type: 'confirmed' }], asked.state);
    assert.equal(A.hasOwnMoves(done.state.tree), false);
    assert.deepEqual(sans(done.state), ['e4', 'e5', 'Nf3']);
  });

  test('the free board is cleared after the question', () => {
    const free = runSteps(step, [{ type: 'free', read: none }, { type: 'play', move: m('e2', 'e4') }, { type: 'clear' }], initialState());
    assert.deepEqual(free.effects.at(-1), { type: 'confirm', what: 'clear' });
    const done = runSteps(step, [{ type: 'confirmed' }], free.state);
    assert.equal(done.state.current, 0);
    assert.deepEqual(done.state.tree.nodes[0].children, []);
  });
});

describe("another window's tree", () => {
  test('taken over when its root matches; kept at the same node or moved to the last game move', () => {
    const side = withSideLine();
    const other = serialize(side.tree);
    eachRow(
      [
        ['the same node exists', side, other, ['e4', 'e5', 'Nc3'], true],
        ['the node went: the last game move', side, serialize(runSteps(step, [{ type: 'delete' }], side).state.tree), ['e4', 'e5', 'Nf3'], true],
        ['another root: ignored', side, serialize(A.createTree('8/8/8/8/8/8/8/K6k w - - 0 1')), ['e4', 'e5', 'Nc3'], false],
        ['unreadable: ignored', side, 'nonsense', ['e4', 'e5', 'Nc3'], false],
        ['before a tree stands: ignored', gameStart(), other, null, false],
      ],
      ([, start, text, want, drawn]) => {
        const { state, effects } = runSteps(step, [{ type: 'stored', text }], structuredClone(start));
        if (want) assert.deepEqual(sans(state), want);
        assert.deepEqual(types(effects), drawn ? ['draw'] : []);
      },
    );
  });
});
