// The tools' rules: the opening library's names, codes, positions and move pairs; the explorer's percentages,
// lines, FENs and addresses; the success rates' links and errors; the tools menu's entries; lessons and polls.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { START_FEN } from '../../webapp/app/chess.js';
import { continuationUci, explorerErrorKey, explorerPath, extendLine, lineCodes, parseMoves, percents, sequenceProblem, validFen } from '../../webapp/app/tools/explorer.js';
import { EMPTY_FEN, describeDiagram, isSolution, neighbours, normalizeLessons, playTask, progress, sideToMove, solvedList, taskKey, uciMove, withSolved } from '../../webapp/app/tools/lessons.js';
import { ecoFilter, movePairs, parseEcoParam, splitName, themeFen, themePly, themeView } from '../../webapp/app/tools/openings.js';
import { barWidth, pollResult } from '../../webapp/app/tools/polls.js';
import { rateLink, ratesErrorKey, ratesParams, ratesPath } from '../../webapp/app/tools/rates.js';
import { matchRoute } from '../../webapp/app/routes.js';
import { toolEntries } from '../../webapp/app/tools/tools.js';
import { eachRow } from './fixtures/rows.mjs';

// 1.e4 e5 2.Nf3 Nc6 3.Bb5 a6 4.Ba4 Nf6 5.O-O Be7 as move codes with German SAN.
const RUY = [
  ['14340', 'e4'], ['64440', 'e5'], ['06250', 'Sf3'], ['71520', 'Sc6'], ['05410', 'Lb5'],
  ['60500', 'a6'], ['41300', 'La4'], ['76550', 'Sf6'], ['04060', 'O-O'], ['75640', 'Le7'],
].map(([move, pgn]) => ({ move, pgn }));
const AFTER_E4 = 'rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1';

describe('opening library', () => {
  test('names, address codes and filters', () => {
    eachRow(
      [
        ['splitName with a web-site number', splitName('4/07 QGD'), { ref: '4/07', title: 'QGD' }],
        ['splitName without one', splitName('  Sizilianisch  '), { ref: null, title: 'Sizilianisch' }],
        ['splitName of a number alone', splitName('4/07'), { ref: null, title: '4/07' }],
        ['parseEcoParam lower case with a digit', parseEcoParam('c4'), 'C4'],
        ['parseEcoParam outside A to E', parseEcoParam('F'), ''],
        ['parseEcoParam with three digits', parseEcoParam('B201'), ''],
        ['ecoFilter lower case', ecoFilter('b20'), 'B20'],
        ['ecoFilter of a split code', ecoFilter('A04/11'), 'A0'],
        ['ecoFilter outside A to E', ecoFilter('Z99'), null],
        ['ecoFilter of nothing', ecoFilter(null), null],
      ],
      ([, got, want]) => assert.deepEqual(got, want),
    );
  });

  test('themeView reads the current and the older form', () => {
    eachRow(
      [
        ['current form', { title: 'Spanisch', eco: 'C60', halfmoves: 6, games: 12, name: '1/01 x' }, { title: 'Spanisch', eco: 'C60', games: 12, ref: null }],
        ['current form, count missing', { title: 'Spanisch', eco: 'C60', games: 'viele' }, { title: 'Spanisch', eco: 'C60', games: null, ref: null }],
        ['older form: games is no count', { name: '4/07 Abgelehntes Damengambit', short: 'D30', games: 37 }, { title: 'Abgelehntes Damengambit', eco: 'D30', games: null, ref: '4/07' }],
        ['older form without number or code', { name: 'Pirc' }, { title: 'Pirc', eco: null, games: null, ref: null }],
      ],
      ([, theme, want]) => assert.deepEqual(themeView(theme), want),
    );
  });

  test('themeFen plays the moves from the theme start; a move that does not fit gives null', () => {
    const theme = { moves: RUY };
    assert.equal(themeFen(theme, 0), START_FEN);
    assert.equal(themeFen(theme, 1), AFTER_E4);
    assert.equal(themeFen({ startFen: AFTER_E4, moves: [RUY[1]] }, 1), 'rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq - 0 2');
    assert.equal(themeFen({ moves: [RUY[0], RUY[0]] }, 2), null, 'e2e4 twice');
    assert.equal(themeFen({ moves: [RUY[0], { move: 'xx' }] }, 2), null, 'an unreadable code');
  });

  test('the ply of the address: digits up to the number of moves, else the last move', () => {
    const theme = { moves: RUY };
    eachRow([['99', 10], ['4', 4], ['0', 0], ['', 10], ['-1', 10], ['3a', 10], [undefined, 10]], ([zug, want]) =>
      assert.equal(themePly(theme, zug), want, `zug=${zug}`),
    );
  });

  test('movePairs numbers the moves and falls back to the code', () => {
    assert.deepEqual(movePairs([{ move: '14340', pgn: 'e4' }, { move: '64440' }, { move: '06250', pgn: 'Sf3' }]), [
      { no: 1, white: { ply: 1, pgn: 'e4' }, black: { ply: 2, pgn: '64440' } },
      { no: 2, white: { ply: 3, pgn: 'Sf3' }, black: null },
    ]);
    // From a position with black to move at move 3 (the Berlin after 3.Lb5).
    const berlin = 'r1bqkbnr/pppp1ppp/2n5/1B2p3/4P3/5N2/PPPP1PPP/RNBQK2R b KQkq - 3 3';
    assert.deepEqual(movePairs([{ move: '76550', pgn: 'Sf6' }, { move: '04060', pgn: 'O-O' }], berlin), [
      { no: 3, white: null, black: { ply: 1, pgn: 'Sf6' } },
      { no: 4, white: { ply: 2, pgn: 'O-O' }, black: null },
    ]);
  });
});

describe('explorer', () => {
  test('percents in whole numbers add up to 100, ties go white, draw, black', () => {
    eachRow(
      [
        [[1, 1, 1], [34, 33, 33, 3]],
        [[0, 0, 0], [0, 0, 0, 0]],
        [[2, 1, 0], [67, 33, 0, 3]],
        [[1, 1, 4], [17, 17, 66, 6]],
        [[1, 4, 7], [9, 33, 58, 12]],
      ],
      ([[white, draw, black], want]) => {
        const p = percents({ white, draw, black });
        assert.deepEqual([p.white, p.draw, p.black, p.total], want);
      },
    );
  });

  test('percents: the sum is 100 for every count from 0 to 40 on each side', () => {
    const bad = [];
    for (let w = 0; w <= 40; w++) {
      for (let d = 0; d <= 40; d++) {
        for (let b = 0; b <= 40; b++) {
          const p = percents({ white: w, draw: d, black: b });
          const sum = p.white + p.draw + p.black;
          if (sum !== (w + d + b ? 100 : 0)) bad.push(`${w}/${d}/${b} → ${sum}`);
        }
      }
    }
    assert.deepEqual(bad.slice(0, 10), []);
  });

  test('parseMoves keeps the moves up to the first part that is no playable move', () => {
    eachRow(
      [
        ['e2e4,e7e5,xx,g1f3', ['e2e4', 'e7e5']],
        ['e2e5', []],
        [' e2e4 , , e7e5 ,', ['e2e4', 'e7e5']],
        ['', []],
        ['e2e4,e7e5,g1f3,b8c6,f1b5', ['e2e4', 'e7e5', 'g1f3', 'b8c6', 'f1b5']],
      ],
      ([param, want]) => assert.deepEqual(parseMoves(param).moves.map((m) => m.uci), want, param),
    );
    assert.deepEqual(parseMoves('e2e4').moves, [{ uci: 'e2e4', san: 'e4' }]);
    assert.equal(parseMoves('e2e4').fen, AFTER_E4);
  });

  test('a promotion needs its piece', () => {
    const fen = '8/4P3/8/8/8/8/k7/4K3 w - - 0 1';
    assert.deepEqual(parseMoves('e7e8q', fen).moves, [{ uci: 'e7e8q', san: 'e8=Q' }]);
    assert.deepEqual(parseMoves('e7e8', fen).moves, []);
    assert.deepEqual(parseMoves('e7e8n', fen).moves.map((m) => m.san), ['e8=N']);
  });

  test('validFen', () => {
    eachRow(
      [
        ['the start with blanks around it', `  ${START_FEN} `, true],
        ['after 1.e4', AFTER_E4, true],
        ['two white kings, which chess.js refuses', 'rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBKKBNR w KQkq - 0 1', false],
        ['five fields only', 'rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0', false],
        ['not a text', 42, false],
      ],
      ([, fen, want]) => assert.equal(validFen(fen), want),
    );
  });

  test('the address of a line finds the same line again, also from another root', () => {
    const root = 'r1bqkbnr/pppp1ppp/2n5/1B2p3/4P3/5N2/PPPP1PPP/RNBQK2R b KQkq - 3 3';
    eachRow(
      [
        [START_FEN, 'e2e4,e7e5', '/hilfsmittel/suche?zuege=e2e4%2Ce7e5'],
        [root, 'g8f6,e1g1', null],
        [START_FEN, '', '/hilfsmittel/suche'],
      ],
      ([fen, moves, want]) => {
        const line = parseMoves(moves, fen);
        const path = explorerPath({ fen, moves: line.moves });
        if (want) assert.equal(path, want);
        const m = matchRoute(path);
        assert.equal(m.route.view, 'explorer');
        const rootAgain = m.query.fen ?? START_FEN;
        assert.equal(rootAgain, fen);
        assert.deepEqual(parseMoves(m.query.zuege, rootAgain), line);
      },
    );
  });

  test('a move is added only when the longer list plays to exactly one more move', () => {
    const line = parseMoves('e2e4');
    assert.deepEqual(extendLine(line, 'e7e5').moves.map((m) => m.uci), ['e2e4', 'e7e5']);
    eachRow([['e2e4'], ['e7e6x'], ['e7e4'], [undefined]], ([uci]) => assert.equal(extendLine(line, uci), null, String(uci)));
  });

  test('continuations and library moves become UCI in the position', () => {
    eachRow(
      [
        ['uci', { uci: 'g1f3', pgn: 'Sf3' }, START_FEN, 'g1f3'],
        ['German SAN only', { pgn: 'Sf3' }, START_FEN, 'g1f3'],
        ['a library move code', { qmv: '64440', pgn: 'e5' }, AFTER_E4, 'e7e5'],
        ['SAN that does not fit', { pgn: 'Sf6' }, START_FEN, null],
        ['a Chess960 code', { qmv: '0406F' }, START_FEN, null],
      ],
      ([, item, fen, want]) => assert.equal(continuationUci(item, fen), want),
    );
    assert.equal(lineCodes(parseMoves('e2e4,e7e5,g1f3')), '14340,64440,06250');
  });

  test('sequence texts and error texts', () => {
    eachRow(
      [
        ['   ', 'exp.seqEmpty'],
        ['e4 c5 Sf', 'exp.seqTooShort'],
        ['e4  c5   Sf3', null],
      ],
      ([text, want]) => assert.equal(sequenceProblem(text), want, JSON.stringify(text)),
    );
    eachRow(
      [
        [{ code: 'members_only', status: 403 }, 'exp.membersOnly'],
        [{ code: 'search_timeout', status: 503 }, 'exp.timeout'],
        [{ code: 'http_504', status: 504 }, 'exp.timeout'],
        [{ code: 'invalid_moves', status: 400 }, 'exp.invalidFen'],
        [{ code: 'too_short', status: 400 }, 'exp.seqTooShort'],
        [{ code: 'search_unavailable', status: 503 }, 'exp.unavailable'],
        [{ code: 'http_500', status: 500 }, null],
      ],
      ([err, want]) => assert.equal(explorerErrorKey(err), want, err.code),
    );
  });
});

describe('success rates', () => {
  test('the address round-trips its settings', () => {
    eachRow(
      [
        [{}, { tab: 'eco', player: '', color: 'white' }, '/hilfsmittel/erfolgsquoten'],
        [{ tab: 'zug', spieler: 'anna', farbe: 'schwarz' }, { tab: 'first', player: 'anna', color: 'black' }, '/hilfsmittel/erfolgsquoten?tab=zug&spieler=anna&farbe=schwarz'],
        [{ farbe: 'schwarz' }, { tab: 'eco', player: '', color: 'white' }, '/hilfsmittel/erfolgsquoten'],
        [{ spieler: 'a&b=c' }, { tab: 'eco', player: 'a&b=c', color: 'white' }, '/hilfsmittel/erfolgsquoten?spieler=a%26b%3Dc'],
      ],
      ([query, params, path]) => {
        assert.deepEqual(ratesParams(query), params);
        assert.equal(ratesPath(params), path);
        assert.deepEqual(ratesParams(matchRoute(path).query), params);
      },
    );
  });

  test('rows link to the library and the explorer only while those are switched on', () => {
    eachRow(
      [
        ['ECO row', { eco: 'b20' }, 'eco', { themeEco: true }, '/hilfsmittel/eroeffnungen?eco=B20'],
        ['split code', { eco: 'A04/11' }, 'eco', { themeEco: true }, '/hilfsmittel/eroeffnungen?eco=A0'],
        ['no code', { eco: null }, 'eco', { themeEco: true }, null],
        ['library off', { eco: 'B20' }, 'eco', { themeEco: false }, null],
        ['first move', { uci: 'e2e4' }, 'first', { explorer: true }, '/hilfsmittel/suche?zuege=e2e4'],
        ['explorer off', { uci: 'e2e4' }, 'first', { explorer: false }, null],
        ['first move without uci', { pgn: 'e4' }, 'first', { explorer: true }, null],
      ],
      ([, item, tab, features, want]) => assert.equal(rateLink(item, tab, features), want),
    );
  });

  test('errors: search_unavailable before the shared texts', () => {
    eachRow(
      [
        [{ code: 'player_not_found', status: 404 }, 'player.notFound'],
        [{ code: 'not_found', status: 404 }, 'player.notFound'],
        [{ code: 'members_only', status: 403 }, 'exp.membersOnly'],
        [{ code: 'search_unavailable', status: 503 }, 'rates.searchUnavailable'],
        [{ code: 'search_timeout', status: 503 }, 'rates.timeout'],
        [{ code: 'http_504', status: 504 }, 'rates.timeout'],
        [{ code: 'http_503', status: 503 }, null],
      ],
      ([err, want]) => assert.equal(ratesErrorKey(err), want, err.code),
    );
  });
});

describe('tools menu', () => {
  test('the switches decide the entries, in the menu order', () => {
    const all = Object.fromEntries(['explorer', 'eloCalc', 'lessons', 'rates', 'eloDist', 'polls'].map((k) => [k, true]));
    eachRow(
      [
        ['all switches off', {}, ['/hilfsmittel/eroeffnungen', '/hilfsmittel/paarungstabellen']],
        [
          'all on',
          all,
          ['/hilfsmittel/eroeffnungen', '/hilfsmittel/suche', '/hilfsmittel/elo-rechner', '/lernen', '/hilfsmittel/erfolgsquoten', '/hilfsmittel/elo-verteilung', '/hilfsmittel/paarungstabellen', '/hilfsmittel/umfragen'],
        ],
        ['only polls', { polls: true, explorer: 'yes' }, ['/hilfsmittel/eroeffnungen', '/hilfsmittel/paarungstabellen', '/hilfsmittel/umfragen']],
      ],
      ([, features, want]) => assert.deepEqual(toolEntries(features).map((e) => e.href), want),
    );
    assert.deepEqual(toolEntries({})[0], { title: 'tools.openings', hint: 'tools.openingsHint', href: '/hilfsmittel/eroeffnungen' });
  });
});

describe('lessons', () => {
  test('normalising keeps what can be drawn', () => {
    const answer = {
      lessons: [
        { id: 'Grosse-Buchstaben', title: 'x', sections: [{ type: 'text', text: 'a' }] },
        { id: 'mit leerzeichen', title: 'x', sections: [{ type: 'text', text: 'a' }] },
        {
          id: 'gut-1',
          title: 'Gut',
          sections: [
            { type: 'text', text: 'Marken', squares: ['e4', 'z9'] },
            { type: 'text', text: 'Ohne alles', fen: 'kein fen', squares: ['z9'] },
            { type: 'text', text: '' },
            { type: 'task', text: 'Zug', fen: '8/4P3/8/8/8/k7/8/4K3 w - - 0 1', solutions: ['e7e8q', 'e7e8x', 7] },
            { type: 'video', text: 'x' },
          ],
        },
        { id: 'ohne-titel', sections: [{ type: 'text', text: 'a', fen: '8/8/8/8/8/8/8/8 w - - 0 1', squares: [] }] },
        { id: 'nur-kaputte-aufgabe', title: 'x', sections: [{ type: 'task', text: 'a', fen: '8/8/8/8/8/8/8/8 w - - 0 1', solutions: ['xx'] }] },
      ],
    };
    assert.deepEqual(normalizeLessons(answer), [
      {
        id: 'gut-1',
        title: 'Gut',
        sections: [
          { type: 'text', text: 'Marken', fen: EMPTY_FEN, squares: ['e4'] },
          { type: 'text', text: 'Ohne alles', fen: null, squares: [] },
          { type: 'task', text: 'Zug', fen: '8/4P3/8/8/8/k7/8/4K3 w - - 0 1', solutions: ['e7e8q'] },
        ],
      },
      { id: 'ohne-titel', title: 'ohne-titel', sections: [{ type: 'text', text: 'a', fen: EMPTY_FEN, squares: [] }] },
    ]);
    eachRow([[null], [{}], [{ lessons: 'x' }]], ([a]) => assert.deepEqual(normalizeLessons(a), []));
  });

  test('describeDiagram names white, black and the marked squares in this order', () => {
    const t = (key, v) => (v ? `${key}(${v.list})` : key);
    assert.equal(
      describeDiagram('8/8/8/3p4/3K4/8/8/8 w - - 0 1', ['c3', 'c4'], t),
      'learn.white(piece.k d4) learn.black(piece.p d5) learn.marked(c3, c4)',
    );
    assert.equal(describeDiagram('r3k3/8/8/8/8/8/8/R3K2Q w - - 0 1', [], t), 'learn.white(piece.k e1, piece.q h1, piece.r a1) learn.black(piece.k e8, piece.r a8)');
    assert.equal(describeDiagram(EMPTY_FEN, [], t), 'learn.emptyBoard');
  });

  test('tasks: the promotion counts only with the queen, and a solved task is stored once', () => {
    const task = { fen: '8/4P3/8/8/8/k7/8/4K3 w - - 0 1', solutions: ['e7e8q'] };
    eachRow(
      [
        ['q', true],
        ['n', false],
        [null, false],
      ],
      ([promo, want]) => assert.equal(isSolution(task, { from: 'e7', to: 'e8', promo }), want, `promotion to ${promo}`),
    );
    assert.deepEqual(playTask(task, uciMove('e7e8q')), { fen: '4Q3/8/8/8/8/k7/8/4K3 b - - 0 1', san: 'e8=Q' });
    assert.equal(playTask({ fen: EMPTY_FEN }, uciMove('e2e4')), null, 'a position chess.js refuses');
    const key = taskKey('der-bauer', 4);
    assert.deepEqual(withSolved(withSolved(solvedList('kaputt'), key), key), ['der-bauer:4']);
    assert.deepEqual(progress({ id: 'l', sections: [{ type: 'text' }, { type: 'task' }, { type: 'task' }] }, ['l:2', 'x:1']), { tasks: 2, solved: 1 });
    assert.equal(sideToMove('8/8/8/8/8/8/8/8 b - - 0 1'), 'b');
    assert.equal(sideToMove('kaputt'), 'w');
  });

  test('neighbours', () => {
    const list = [{ id: 'a' }, { id: 'b' }, { id: 'c' }];
    assert.deepEqual(neighbours(list, 'b'), { index: 1, prev: list[0], next: list[2] });
    assert.deepEqual(neighbours(list, 'a'), { index: 0, prev: null, next: list[1] });
    assert.deepEqual(neighbours(list, 'x'), { index: -1, prev: null, next: null });
  });
});

describe('polls', () => {
  test('pollResult: percentages of the valid votes and the top answers', () => {
    const shape = (r) => [r.total, ...r.answers.map((a) => `${a.votes}:${a.percent}${a.top ? '*' : ''}`)];
    eachRow(
      [
        ['3 and 1 without votesTotal', { answers: [{ text: 'a', votes: 3 }, { text: 'b', votes: 1 }] }, [4, '3:75*', '1:25']],
        ['votesTotal 0 and no votes', { votesTotal: 0, answers: [{ votes: 0 }, {}] }, [0, '0:0', '0:0']],
        ['two top answers', { answers: [{ votes: 2 }, { votes: 2 }, { votes: 1 }] }, [5, '2:40*', '2:40*', '1:20']],
        ['thirds to two decimals', { answers: [{ votes: 1 }, { votes: 2 }] }, [3, '1:33.33', '2:66.67*']],
        ['negative and missing votes count as 0', { answers: [{ votes: -4 }, { votes: 'x' }, { votes: 1 }] }, [1, '0:0', '0:0', '1:100*']],
        ['fewer valid votes than the answers hold', { votesTotal: 50, answers: [{ votes: 60 }, { votes: 30 }] }, [50, '60:120*', '30:60']],
      ],
      ([, poll, want]) => assert.deepEqual(shape(pollResult(poll)), want),
    );
  });

  test("a bar stays on its track: at most 100 % wide, at least 1 % with votes, the figure unchanged", () => {
    eachRow(
      [
        [{ votes: 60, percent: 120 }, 100],
        [{ votes: 1, percent: 0.2 }, 1],
        [{ votes: 0, percent: 0 }, 0],
        [{ votes: 3, percent: 0 }, 1],
        [{ votes: 30, percent: 60 }, 60],
      ],
      ([answer, want]) => assert.equal(barWidth(answer), want, JSON.stringify(answer)),
    );
  });
});
