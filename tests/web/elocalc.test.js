// Rating calculator: the input check, the rows of the form, the signed change, and what answers and refusals put into the form.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import {
  LIMITS,
  addRow,
  calcFailureFields,
  checkCalc,
  filledRowIndex,
  fitNumberText,
  prefillFailureKey,
  prefillFromAnswer,
  removeRow,
  signed,
} from '../../webapp/app/tools/elocalc.js';
import { eachRow } from './fixtures/rows.mjs';

const row = (myElo, oppElo, points = '1') => ({ myElo, oppElo, points });
const form = (games, oldElo = '1500', ratedGames = '40') => ({ oldElo, ratedGames, games });

describe('checkCalc', () => {
  test('accepts valid input and sends numbers, blank rows left out', () => {
    assert.deepEqual(checkCalc(form([row(' 1500 ', '1600', '1'), row('', ''), row('1510', '1400', '0,5'), row('1490', '2000', 0)])), {
      ok: true,
      body: {
        oldElo: 1500,
        ratedGames: 40,
        games: [
          { myElo: 1500, oppElo: 1600, points: 1 },
          { myElo: 1510, oppElo: 1400, points: 0.5 },
          { myElo: 1490, oppElo: 2000, points: 0 },
        ],
      },
    });
  });

  const cases = [
    ['old rating above 4000', form([row('1500', '1500')], '4001'), { oldElo: 'invalid' }],
    ['old rating 4000 and 0 rated games are the limits', form([row('4000', '0')], '4000', '0'), null],
    ['old rating empty', form([row('1500', '1500')], ''), { oldElo: 'invalid' }],
    ['old rating with a sign', form([row('1500', '1500')], '-5'), { oldElo: 'invalid' }],
    ['old rating with a decimal point', form([row('1500', '1500')], '1500.0'), { oldElo: 'invalid' }],
    ['rated games above 100000', form([row('1500', '1500')], '1500', '100001'), { ratedGames: 'invalid' }],
    ['no rows', form([]), { games: 'empty' }],
    ['only rows with both ratings empty', form([row('', ''), row(' ', '')]), { games: 'empty' }],
    ['201 filled rows', form(Array.from({ length: 201 }, () => row('1500', '1500'))), { games: 'too_many' }],
    ['200 filled rows and blank ones', form([...Array.from({ length: 200 }, () => row('1500', '1500')), row('', '')]), null],
    ['"1,5" as points', form([row('1500', '1500', '1,5')]), { 'games.0.points': 'invalid' }],
    ['empty points', form([row('1500', '1500', '')]), { 'games.0.points': 'invalid' }],
    ['opponent 4001', form([row('1500', '4001')]), { 'games.0.oppElo': 'invalid' }],
    ['own rating missing beside an opponent', form([row('', '1600')]), { 'games.0.myElo': 'invalid' }],
    ['the index counts filled rows only', form([row('', ''), row('15o0', '1500')]), { 'games.0.myElo': 'invalid' }],
  ];
  for (const [name, input, errors] of cases) {
    test(name, () => {
      const got = checkCalc(input);
      if (errors === null) assert.equal(got.ok, true, JSON.stringify(got.errors));
      else assert.deepEqual(got, { ok: false, errors });
    });
  }
});

describe('form rows', () => {
  test('an error index leads back to the row that holds the bad value', () => {
    const games = [row('', ''), row('abc', '1500'), row('', ''), row('1500', '9999')];
    assert.equal(filledRowIndex(games, 0), 1);
    assert.equal(filledRowIndex(games, 1), 3);
    assert.equal(filledRowIndex(games, 2), -1);
  });

  test('a new row takes the own rating from the row above, else the old rating; at most 200 rows', () => {
    assert.deepEqual(addRow([], '1450'), [row('1450', '', '1')]);
    assert.deepEqual(addRow([row('1480', '1700', '0')], '1450').at(-1), row('1480', '', '1'));
    assert.deepEqual(addRow([row('', '')], '1500').at(-1), row('1500', '', '1'), 'row above without an own rating');
    assert.deepEqual(addRow([row('  ', '1700')], '1500').at(-1), row('1500', '', '1'), 'a blank own rating is none');
    const full = Array.from({ length: 200 }, () => row('1', '1'));
    assert.equal(addRow(full, '1').length, 200);
  });

  test('removing a row; removing the last leaves one empty row', () => {
    assert.deepEqual(removeRow([row('1', '2'), row('3', '4')], 0), [row('3', '4')]);
    assert.deepEqual(removeRow([row('1', '2')], 0), [row('', '', '1')]);
  });
});

test('a number field keeps its text trimmed before it is cut to its length', () => {
  eachRow(
    [
      ['pasted with blanks around', ' 1500 ', 4, '1500'],
      ['a tab and a line break', '\t2100\n', 4, '2100'],
      ['too long after trimming', ' 123456 ', 4, '1234'],
      ['only blanks', '   ', 4, ''],
      ['six places for the rated games', ' 100000', 6, '100000'],
    ],
    ([, text, max, want]) => assert.equal(fitNumberText(text, max), want),
  );
});

test('signed', () => {
  eachRow([[0, '0'], [5, '+5'], [-7, '-7'], [12, '+12'], [-0, '0'], [null, '0'], [undefined, ''], ['x', '']], ([n, want]) => {
    assert.equal(signed(n), want, `signed(${n})`);
  });
});

test('a prefill answer becomes form state and the line that says what was filled in', () => {
  const game = { myElo: 1500, oppElo: 1600, points: 0.5 };
  const rows = [
    ['nick with rating and games', 'nick', { oldElo: 1711, ratedGames: 42 }, 'anna', { oldElo: '1711', ratedGames: '42' }, ['elo.prefilledNick', { nick: 'anna', elo: 1711, n: 42 }]],
    ['nick without rating', 'nick', {}, 'bert', {}, ['elo.prefilledNick', { nick: 'bert', elo: '–', n: 0 }]],
    ['cache with a game', 'cache', { games: [game] }, undefined, { games: [{ myElo: '1500', oppElo: '1600', points: '0.5' }] }, ['elo.prefilledCache', { n: 1 }]],
    ['empty cache', 'cache', { games: [] }, undefined, {}, ['elo.cacheEmpty']],
    ['log, a game without points counts as a win', 'log', { games: [{ myElo: 1, oppElo: 2 }] }, undefined, { games: [{ myElo: '1', oppElo: '2', points: '1' }] }, ['elo.prefilledLog', { n: 1 }]],
    ['no answer at all', 'log', null, undefined, {}, ['elo.prefilledLog', { n: 0 }]],
  ];
  eachRow(rows, ([name, kind, answer, nick, state, message]) => {
    assert.deepEqual(prefillFromAnswer(kind, answer, nick), { state, message }, name);
  });
  const many = prefillFromAnswer('log', { games: Array.from({ length: LIMITS.games + 5 }, () => game) });
  assert.equal(many.state.games.length, LIMITS.games, 'no more rows than the form takes');
});

test('failures of the tool itself get its own texts; others fall back to the error text', () => {
  assert.equal(prefillFailureKey('nick', { code: 'player_not_found' }), 'elo.notFound');
  assert.equal(prefillFailureKey('log', { code: 'not_found' }), 'elo.logNotFound');
  assert.equal(prefillFailureKey('nick', { code: 'network' }), null);
  const refused = { code: 'invalid_request', details: { issues: [{ path: ['games', 0, 'myElo'] }, { path: ['oldElo'] }, { message: 'no path' }] } };
  assert.deepEqual(calcFailureFields(refused), { 'games.0.myElo': 'invalid', oldElo: 'invalid' });
  assert.equal(calcFailureFields({ code: 'invalid_request' }), null, 'without issues');
  assert.equal(calcFailureFields({ code: 'members_only', details: { issues: [] } }), null);
});
