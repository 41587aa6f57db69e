// The explorer page's machine as tables of frozen states and events: the start, tabs, the line and the FEN,
// answers of older runs dropped, the library's moves where there are too many games, games and the sequence
// search page by page; without a DOM or a network.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { START_FEN } from '../../webapp/app/chess.js';
import { initialState, step } from '../../webapp/app/tools/explorer-state.js';
import { runSteps } from './fixtures/machine.mjs';
import { eachRow } from './fixtures/rows.mjs';

const run = (events, start = initialState()) => runSteps(step, events, start);

const types = (effects) => effects.map((e) => e.type);
const ROOK_END = '8/8/8/8/8/8/k7/R3K3 w - - 0 40';
const started = (query) => run([{ type: 'start' }], initialState(query)).state;
const E4C5 = { zuege: 'e2e4,c7c5' };

describe('explorer page machine', () => {
  test('the address gives the start: tab, root, line; a broken FEN falls back to the start position', () => {
    eachRow(
      [
        ['plain', {}, { tab: 'position', root: START_FEN, moves: 0 }, ['draw', 'loadStats']],
        ['a line', E4C5, { tab: 'position', root: START_FEN, moves: 2 }, ['draw', 'loadStats']],
        ['a FEN', { fen: ` ${ROOK_END} ` }, { tab: 'position', root: ROOK_END, moves: 0 }, ['draw', 'loadStats']],
        ['a broken FEN', { fen: 'nonsense' }, { tab: 'position', root: START_FEN, moves: 0 }, ['draw', 'loadStats']],
        ['the sequence tab loads nothing', { tab: 'zugfolge', pgn: 'e4 c5' }, { tab: 'sequence', root: START_FEN, moves: 0 }, ['draw']],
      ],
      ([name, query, want, effects]) => {
        const got = run([{ type: 'start' }], initialState(query));
        assert.deepEqual({ tab: got.state.tab, root: got.state.root, moves: got.state.line.moves.length }, want, name);
        assert.deepEqual(types(got.effects), effects, `${name}: effects`);
      },
    );
    assert.equal(initialState({ tab: 'zugfolge', pgn: 'e4 c5' }).seq.pgn, 'e4 c5');
  });

  test('moves, cuts, the move back and the FEN change the line, the address and the figures', () => {
    eachRow(
      [
        ['a move on the board', started(), { type: 'play', uci: 'e2e4' }, 1, ['address', 'draw', 'focus', 'loadStats'], '/hilfsmittel/suche?zuege=e2e4'],
        ['an impossible move puts the board back', started(), { type: 'play', uci: 'e2e5' }, 0, ['drawBoard'], null],
        ['a cut at the first move', started(E4C5), { type: 'cut', n: 1, focus: '[data-cut="1"]' }, 1, ['address', 'draw', 'focus', 'loadStats'], '/hilfsmittel/suche?zuege=e2e4'],
        ['one move back', started(E4C5), { type: 'backMove' }, 1, ['address', 'draw', 'focus', 'loadStats'], '/hilfsmittel/suche?zuege=e2e4'],
        ['no move back at the start', started(), { type: 'backMove' }, 0, [], null],
        ['a broken FEN only says so', started(E4C5), { type: 'fen', fen: 'x' }, 2, ['fenInvalid'], null],
      ],
      ([name, start, ev, moves, effects, path]) => {
        const got = run([ev], start);
        assert.equal(got.state.line.moves.length, moves, `${name}: moves`);
        assert.deepEqual(types(got.effects), effects, `${name}: effects`);
        if (path) assert.equal(got.effects.find((e) => e.type === 'address').path, path, `${name}: address`);
      },
    );
    const fen = run([{ type: 'fen', fen: ROOK_END }], started(E4C5));
    assert.deepEqual([fen.state.root, fen.state.line.moves.length, fen.state.fenOpen], [ROOK_END, 0, true]);
    assert.deepEqual(fen.effects.find((e) => e.type === 'focus'), { type: 'focus', what: 'fen' });
    assert.equal(fen.effects.find((e) => e.type === 'loadStats').fen, ROOK_END);
  });

  test('only the latest statistics are drawn; too many games from the start ask the library', () => {
    const first = started();
    const second = run([{ type: 'play', uci: 'e2e4' }], first).state;
    eachRow(
      [
        ['the latest answer is drawn', second, { type: 'statsAnswer', run: 2, answer: { total: 5 } }, ['drawStats']],
        ['an older answer is dropped', second, { type: 'statsAnswer', run: 1, answer: { total: 5 } }, []],
        ['an older failure is dropped', second, { type: 'statsFailed', run: 1, error: new Error('x') }, []],
        ['the latest failure shows', second, { type: 'statsFailed', run: 2, error: new Error('x') }, ['statsFailed']],
        ['the date of the data is noted', second, { type: 'statsAnswer', run: 2, answer: { total: 5, dataAsOf: '2026-12-13T04:00:00Z' } }, ['asOf', 'drawStats']],
        ['too many games from the start position', second, { type: 'statsAnswer', run: 2, answer: { limited: { moreThan: 100 } } }, ['loadTree']],
        ['too many games from a FEN: no library', started({ fen: ROOK_END }), { type: 'statsAnswer', run: 1, answer: { limited: { moreThan: 100 } } }, ['drawStats']],
        ['the library of an older run is dropped', second, { type: 'treeAnswer', run: 1, answer: {}, tree: [] }, []],
        ['a retry loads the figures again', second, { type: 'retryStats' }, ['loadStats']],
      ],
      ([name, start, ev, effects]) => assert.deepEqual(types(run([ev], start).effects), effects, name),
    );
    const tree = run([{ type: 'statsAnswer', run: 2, answer: { limited: {} } }], second).effects[0];
    assert.deepEqual([tree.moves, tree.answer], ['14340', { limited: {} }], 'the library is asked for the line in its codes');
    assert.equal(run([{ type: 'statsAnswer', run: 2, answer: { total: 1 } }, { type: 'statsAnswer', run: 2, answer: { total: 1 } }], second).state.asOf, null);
  });

  test('games page by page; a new position forgets them and drops their late answers', () => {
    const at = started();
    const one = run([{ type: 'moreGames' }, { type: 'gamesAnswer', run: 2, page: 1, answer: { items: [{ gameId: 1 }, null], total: 3, hasMore: true } }], at);
    assert.deepEqual(one.state.games, { items: [{ gameId: 1 }], page: 1, hasMore: true, total: 3 });
    assert.deepEqual(one.effects.map((e) => [e.type, e.page]), [['loadGames', 1], ['drawGames', undefined]]);
    const two = run([{ type: 'moreGames' }, { type: 'gamesAnswer', run: 3, page: 2, answer: { items: [{ gameId: 2 }], total: 3, hasMore: false } }], one.state);
    assert.deepEqual(two.state.games.items, [{ gameId: 1 }, { gameId: 2 }]);
    assert.equal(two.effects[0].page, 2);
    const moved = run([{ type: 'moreGames' }, { type: 'play', uci: 'e2e4' }, { type: 'gamesAnswer', run: 4, page: 3, answer: { items: [{ gameId: 9 }] } }], two.state);
    assert.deepEqual(moved.state.games.items, [], 'the answer for the old position is dropped');
    assert.deepEqual(types(run([{ type: 'gamesFailed', run: 1, error: new Error('x') }], moved.state).effects), []);
  });

  test('the sequence search: checked on the device, then page by page with the latest answer only', () => {
    const tab = run([{ type: 'tab', tab: 'sequence' }], started()).state;
    assert.equal(tab.tab, 'sequence');
    const bad = run([{ type: 'search', pgn: 'e4', mode: 'start', chessType: 'std' }], tab);
    assert.deepEqual(bad.effects.map((e) => e.type), ['seqProblem']);
    assert.ok(bad.effects[0].key, 'a short sequence names its problem');
    const good = run([{ type: 'search', pgn: 'e4 c5 Sf3', mode: 'contains', chessType: 'nonsense' }], tab);
    assert.deepEqual(good.effects, [
      { type: 'seqProblem', key: null },
      { type: 'search', run: 1, page: 1, query: { pgn: 'e4 c5 Sf3', mode: 'contains', chessType: 'std' } },
    ]);
    const page1 = run([{ type: 'seqAnswer', run: 1, page: 1, answer: { items: [{ gameId: 1 }], hasMore: true, total: 40 } }], good.state);
    assert.deepEqual(page1.effects, [{ type: 'drawSeq', total: 40, limited: null, hasMore: true }]);
    const more = run([{ type: 'moreSeq' }, { type: 'seqAnswer', run: 2, page: 2, answer: { items: [{ gameId: 2 }] } }], page1.state);
    assert.deepEqual(more.state.seq.items, [{ gameId: 1 }, { gameId: 2 }]);
    assert.deepEqual(more.effects.at(-1), { type: 'drawSeq', total: 2, limited: null, hasMore: false }, 'without a total the rows count');
    assert.deepEqual(types(run([{ type: 'seqAnswer', run: 1, page: 1, answer: {} }], more.state).effects), [], 'an older search is dropped');
    assert.deepEqual(types(run([{ type: 'moreSeq' }], tab).effects), [], 'no more before a search');
    const back = run([{ type: 'tab', tab: 'position' }], tab);
    assert.deepEqual(types(back.effects), ['address', 'draw', 'loadStats']);
    assert.deepEqual(types(run([{ type: 'tab', tab: 'position' }], started()).effects), [], 'the tab on show does nothing');
  });
});
