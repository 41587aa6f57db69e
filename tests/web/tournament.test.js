// Tournament rules: how points read, the list filters and paging, and the cells of a crosstable row.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { UNKNOWN_OPPONENT, chooseFilter, crosstableCells, formatPoints, hasMore, listFilters, resultText, rowsByNr } from '../../webapp/app/community/tournament.js';
import { eachRow } from './fixtures/rows.mjs';

describe('points', () => {
  test('a half reads ½ after its whole part; other values as given', () => {
    eachRow(
      [
        [10.5, '10½'],
        [2.5, '2½'],
        [0.5, '½'],
        ['0.5', '½'],
        ['10.5', '10½'],
        [-0.5, '-½'],
        [0, '0'],
        [3, '3'],
        ['3', '3'],
        [3.55, '3.55'],
        [0.25, '0.25'],
        [null, ''],
        [undefined, ''],
        ['', ''],
      ],
      ([value, want]) => assert.equal(formatPoints(value), want),
    );
  });

  test('a running game reads … and a result as points', () => {
    eachRow(
      [
        ['*', '…'],
        ['0.5', '½'],
        [1, '1'],
        [0, '0'],
      ],
      ([value, want]) => assert.equal(resultText(value), want),
    );
  });
});

describe('list filters', () => {
  test('a guest never gets mine', () => {
    assert.deepEqual(listFilters(true), ['mine', 'running', 'finished']);
    assert.deepEqual(listFilters(false), ['running', 'finished']);
  });

  test('the address before the stored filter before the first offered', () => {
    eachRow(
      [
        ['member, address', { query: 'finished', stored: 'mine', member: true }, 'finished'],
        ['member, stored', { query: undefined, stored: 'running', member: true }, 'running'],
        ['member, nothing', { query: '', stored: null, member: true }, 'mine'],
        ['member, unknown address', { query: 'all', stored: 'finished', member: true }, 'finished'],
        ['guest, stored mine', { query: undefined, stored: 'mine', member: false }, 'running'],
        ['guest, mine in the address', { query: 'mine', stored: 'finished', member: false }, 'finished'],
        ['guest, nothing', { member: false }, 'running'],
      ],
      ([, args, want]) => assert.equal(chooseFilter(args), want),
    );
  });

  test('more while the pages shown hold fewer than the total', () => {
    eachRow(
      [
        ['default size, one more', 1, { total: 26 }, true],
        ['default size, exactly full', 1, { total: 25 }, false],
        ['default size, page 2', 2, { total: 51 }, true],
        ["answer's size", 2, { total: 25, pageSize: 10 }, true],
        ["answer's size, last page", 3, { total: 25, pageSize: 10 }, false],
        ["answer's size larger", 1, { total: 40, pageSize: 50 }, false],
        ['no total', 1, {}, false],
      ],
      ([, page, answer, want]) => assert.equal(hasMore(page, answer), want),
    );
  });
});

describe('crosstableCells', () => {
  const anna = { nick: 'anna', realName: 'Anna A.' };
  const bert = { nick: 'bert', realName: 'Bert B.' };
  const rows = [
    { nr: 1, player: anna, results: [] },
    { nr: 2, player: bert, results: [] },
  ];

  test('only black gives one cell', () => {
    const row = { nr: 1, results: [{ opponentNr: 2, black: { gameId: 7, result: 1 } }] };
    assert.deepEqual(crosstableCells(row, rows), [
      { color: 'black', gameId: 7, result: '1', running: false, fresh: false, opponent: bert },
    ]);
  });

  test('with both colours White comes first, whatever the order of the entry', () => {
    const row = { nr: 1, results: [{ opponentNr: 2, black: { gameId: 8, result: '*' }, white: { gameId: 9, result: 0.5, fresh: true } }] };
    assert.deepEqual(crosstableCells(row, rows), [
      { color: 'white', gameId: 9, result: '½', running: false, fresh: true, opponent: bert },
      { color: 'black', gameId: 8, result: '…', running: true, fresh: false, opponent: bert },
    ]);
  });

  test('opponents are found by nr, also given as text or through the map; an unknown one is ?', () => {
    const row = {
      nr: 2,
      results: [
        { opponentNr: '1', white: { gameId: 1, result: 0 } },
        { opponentNr: 99, white: { gameId: 2, result: 1 } },
        { white: { gameId: 3, result: 1 } },
      ],
    };
    for (const table of [rows, rowsByNr(rows)]) {
      const cells = crosstableCells(row, table);
      assert.deepEqual(cells.map((c) => c.opponent), [anna, UNKNOWN_OPPONENT, UNKNOWN_OPPONENT]);
      assert.equal(UNKNOWN_OPPONENT.nick, '?');
    }
  });

  test('a row without results has no cells', () => {
    assert.deepEqual(crosstableCells({ nr: 1 }, rows), []);
    assert.deepEqual(crosstableCells({ nr: 1, results: null }, null), []);
  });
});
