// Round-robin pairing tables: pairings, stage plans, dates, the input check and the form's address.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { defaultStart, fieldsFromQuery, queryOf } from '../../webapp/app/tools/pairingform.js';
import {
  MAX_PLAYERS,
  addInterval,
  boardsFor,
  buildPairs,
  buildStagePlan,
  checkInput,
  pairTable,
  roundsFor,
} from '../../webapp/app/tools/pairings.js';
import { eachRow } from './fixtures/rows.mjs';

const games = (row) => row.w.map((w, i) => `${w}–${row.b[i]}`);

describe('pairings', () => {
  test('8 players follow the published table; 4 players likewise', () => {
    assert.deepEqual(buildPairs(8).map(games), [
      ['1–8', '2–7', '3–6', '4–5'],
      ['8–5', '6–4', '7–3', '1–2'],
      ['2–8', '3–1', '4–7', '5–6'],
      ['8–6', '7–5', '1–4', '2–3'],
      ['3–8', '4–2', '5–1', '6–7'],
      ['8–7', '1–6', '2–5', '3–4'],
      ['4–8', '5–3', '6–2', '7–1'],
    ]);
    assert.deepEqual(buildPairs(7), buildPairs(8), '7 players: player 8 is the bye');
    assert.deepEqual(buildPairs(4).map(games), [['1–4', '2–3'], ['4–3', '1–2'], ['2–4', '3–1']]);
    assert.deepEqual(buildPairs(2).map(games), [['1–2']]);
  });

  test('for every count from 2 to 100 each pair meets exactly once, everyone plays once a round, colours balance', () => {
    for (let n = 2; n <= MAX_PLAYERS; n++) {
      const slots = 2 * boardsFor(n);
      const rows = buildPairs(n);
      assert.equal(rows.length, roundsFor(n), `n=${n}: every row index is filled once`);
      const met = new Set();
      const whites = new Array(slots + 1).fill(0);
      rows.forEach((row, r) => {
        assert.ok(row, `n=${n}: row ${r} is filled`);
        const seated = [...row.w, ...row.b].sort((a, b) => a - b);
        assert.deepEqual(seated, Array.from({ length: slots }, (_, i) => i + 1), `n=${n} round ${r + 1}: everyone once`);
        row.w.forEach((w, i) => {
          const key = [w, row.b[i]].sort((a, b) => a - b).join('-');
          assert.ok(!met.has(key), `n=${n}: ${key} meets twice`);
          met.add(key);
          whites[w]++;
        });
      });
      assert.equal(met.size, (slots * (slots - 1)) / 2, `n=${n}: every pair meets`);
      // A round-robin of an even field: every player has white ⌊(m-1)/2⌋ or ⌈(m-1)/2⌉ times.
      for (let p = 1; p <= slots; p++) {
        assert.ok(Math.abs(2 * whites[p] - (slots - 1)) <= 1, `n=${n}: player ${p} has white ${whites[p]} times`);
      }
    }
  });

  test('odd counts: player n + 1 is the bye and every player sits out exactly once', () => {
    const table = pairTable({ players: 5, start: { y: 2027, mo: 1, d: 1, h: 0, mi: 0 } });
    assert.equal(table.boards, 3);
    assert.equal(table.roundCount, 5);
    const byes = table.rows.map((row) => row.cells.filter((c) => 'bye' in c).map((c) => c.bye));
    assert.ok(byes.every((b) => b.length === 1), 'one bye a round');
    assert.deepEqual(byes.flat().sort(), [1, 2, 3, 4, 5]);
    assert.ok(table.rows.flatMap((r) => r.cells).every((c) => c.white !== 6 && c.black !== 6));
  });

  test('return rounds: colours swapped, in order or reversed', () => {
    const first = buildPairs(8);
    const normal = buildPairs(8, 'normal');
    const back = buildPairs(8, 'umgekehrt');
    assert.equal(normal.length, 14);
    assert.deepEqual(games(normal[7]), ['8–1', '7–2', '6–3', '5–4'], 'round 8 is round 1 swapped');
    assert.deepEqual(games(back[7]), ['8–4', '3–5', '2–6', '1–7'], 'round 8 is round 7 swapped');
    assert.deepEqual(games(back[13]), ['8–1', '7–2', '6–3', '5–4'], 'round 14 is round 1 swapped');
    assert.deepEqual(buildPairs(8, 'sofort'), first);
    assert.deepEqual(buildPairs(8, 'kein'), first);
  });
});

describe('dates and stages', () => {
  test('addInterval: wall-clock arithmetic with overflow into the next month', () => {
    const at = (y, mo, d, h = 10, mi = 0, s = 0) => ({ y, mo, d, h, mi, s });
    const rows = [
      [at(2027, 1, 31), 1, 'm', at(2027, 3, 3), '31 January + 1 month in a common year'],
      [at(2028, 1, 31), 1, 'm', at(2028, 3, 2), 'leap year'],
      [at(2027, 12, 15), 2, 'm', at(2028, 2, 15)],
      [at(2028, 2, 29), 1, 'y', at(2029, 3, 1)],
      [at(2027, 3, 27), 1, 'd', at(2027, 3, 28), 'across a clock change the hour stays'],
      [at(2027, 3, 28, 1), 1, 'h', at(2027, 3, 28, 3), 'Berlin skips 02:00 in spring: an hour after 01:00 is 03:00'],
      [at(2027, 3, 28, 1), 2, 'h', at(2027, 3, 28, 4), 'two elapsed hours over the spring change'],
      [at(2027, 3, 27, 10), 24, 'h', at(2027, 3, 28, 11), '24 hours over the spring change are not a day'],
      [at(2027, 10, 31, 1), 2, 'h', at(2027, 10, 31, 2), 'Berlin repeats 02:00 in autumn'],
      [at(2027, 10, 30, 10), 1, 'd', at(2027, 10, 31, 10), 'a day step over the autumn change keeps the hour'],
      [at(2027, 6, 30, 23), 3, 'h', at(2027, 7, 1, 2), 'hours roll over into the next month'],
      [at(2027, 12, 30), 1, 'w', at(2028, 1, 6)],
      [at(2027, 1, 1, 23, 59, 30), 45, 's', at(2027, 1, 2, 0, 0, 15)],
      [at(2027, 1, 1), 90, 'x', at(2027, 1, 1, 10, 1, 30), 'an unknown unit adds seconds'],
      [at(2027, 1, 1), 0, 'm', at(2027, 1, 1)],
    ];
    eachRow(rows, ([from, n, unit, want, why = `${n}${unit}`]) => {
      assert.deepEqual(addInterval(from, n, unit), want, why);
    });
    assert.deepEqual(addInterval({ y: 2027, mo: 5, d: 1, h: 8, mi: 30 }, 1, 'd'), at(2027, 5, 2, 8, 30), 'missing seconds are 0');
  });

  test('stage plans: front stages get the extra round; return stages in order or reversed', () => {
    const rounds = (plan) => plan.map((s) => `${s.returnRound ? 'R' : ''}${s.rounds[0] + 1}-${s.rounds.at(-1) + 1}`);
    const rows = [
      [7, 3, 'kein', ['1-3', '4-5', '6-7']],
      [7, 3, 'sofort', ['1-3', '4-5', '6-7']],
      [7, 3, 'normal', ['1-3', '4-5', '6-7', 'R8-10', 'R11-12', 'R13-14']],
      [7, 3, 'umgekehrt', ['1-3', '4-5', '6-7', 'R8-9', 'R10-11', 'R12-14']],
      [8, 0, 'kein', ['1-7'], '0 stages is one stage'],
      [8, 7, 'kein', ['1-1', '2-2', '3-3', '4-4', '5-5', '6-6', '7-7']],
      [7, 8, 'kein', [], 'more stages than rounds: no plan'],
      [2, 1, 'umgekehrt', ['1-1', 'R2-2']],
    ];
    eachRow(rows, ([n, stages, returnMode, want, why = `${n} players, ${stages} stages, ${returnMode}`]) => {
      assert.deepEqual(rounds(buildStagePlan(n, { stages, returnMode, start: { y: 2027, mo: 1, d: 1, h: 0, mi: 0 } })), want, why);
    });
  });

  test('stage dates step by the interval from the start', () => {
    const plan = buildStagePlan(7, { stages: 3, start: { y: 2027, mo: 1, d: 31, h: 10, mi: 0 }, intervalN: 1, intervalUnit: 'm' });
    assert.deepEqual(
      plan.map((s) => s.date),
      [
        { y: 2027, mo: 1, d: 31, h: 10, mi: 0, s: 0 },
        { y: 2027, mo: 3, d: 3, h: 10, mi: 0, s: 0 },
        { y: 2027, mo: 4, d: 3, h: 10, mi: 0, s: 0 },
      ],
    );
  });
});

describe('the table', () => {
  const start = { y: 2027, mo: 1, d: 31, h: 10, mi: 0 };

  test('8 players "umgekehrt" with 3 stages: return rounds marked, stages start where the plan says', () => {
    const table = pairTable({ players: 8, stages: 3, returnMode: 'umgekehrt', start, highlight: 3 });
    assert.equal(table.roundCount, 14);
    assert.equal(table.stageCount, 6);
    assert.equal(table.showStageColumn, true);
    assert.deepEqual(table.rows.map((r) => r.returnRound), [...new Array(7).fill(false), ...new Array(7).fill(true)]);
    assert.deepEqual(
      table.rows.filter((r) => r.stageStart).map((r) => [r.round, r.stage, r.stageRows]),
      [[1, 1, 3], [4, 2, 2], [6, 3, 2], [8, 4, 2], [10, 5, 2], [12, 6, 3]],
    );
    assert.deepEqual(table.rows[7].cells, [
      { board: 1, white: 8, black: 4, highlight: false },
      { board: 2, white: 3, black: 5, highlight: true },
      { board: 3, white: 2, black: 6, highlight: false },
      { board: 4, white: 1, black: 7, highlight: false },
    ]);
    assert.ok(table.rows.every((r) => r.cells.filter((c) => c.highlight).length === 1), 'player 3 plays every round');
  });

  test('stage column, missing plans and the immediate return', () => {
    const rows = [
      [{ players: 8, stages: 0 }, { stageCount: 1, showStageColumn: true, immediateReturn: false }],
      [{ players: 8, stages: 7 }, { stageCount: 7, showStageColumn: false, immediateReturn: false }],
      [{ players: 7, stages: 8 }, { stageCount: 0, showStageColumn: false, immediateReturn: false }],
      [{ players: 6, stages: 2, returnMode: 'sofort' }, { stageCount: 2, showStageColumn: true, immediateReturn: true }],
    ];
    eachRow(rows, ([input, want]) => {
      const t = pairTable({ ...input, start });
      assert.deepEqual({ stageCount: t.stageCount, showStageColumn: t.showStageColumn, immediateReturn: t.immediateReturn }, want, JSON.stringify(input));
    });
    const none = pairTable({ players: 7, stages: 8, start });
    assert.ok(none.rows.every((r) => r.stage === null && !r.stageStart), 'no plan, no stages');
    assert.deepEqual(none.stages, []);
  });

  test('2 players: one round on one board; the highlighted player marks the bye cell too', () => {
    assert.deepEqual(pairTable({ players: 2, start }).rows, [
      { round: 1, returnRound: false, stage: 1, stageStart: true, stageRows: 1, cells: [{ board: 1, white: 1, black: 2, highlight: false }] },
    ]);
    const table = pairTable({ players: 3, start, highlight: 2 });
    assert.deepEqual(table.rows.map((r) => r.cells), [
      [{ board: 1, bye: 1, highlight: false }, { board: 2, white: 2, black: 3, highlight: true }],
      [{ board: 1, bye: 3, highlight: false }, { board: 2, white: 1, black: 2, highlight: true }],
      [{ board: 1, bye: 2, highlight: true }, { board: 2, white: 3, black: 1, highlight: false }],
    ]);
  });
});

describe('input', () => {
  const good = { players: '8', stages: '3', start: '2027-01-31T10:00', intervalN: '1', intervalUnit: 'm', returnMode: 'kein', highlight: '' };

  test('a valid form gives its values', () => {
    assert.deepEqual(checkInput(good), {
      ok: true,
      value: { players: 8, stages: 3, returnMode: 'kein', highlight: null, intervalN: 1, intervalUnit: 'm', start: { y: 2027, mo: 1, d: 31, h: 10, mi: 0 } },
    });
    const other = checkInput({ ...good, stages: '', start: '2027-02-01', highlight: '100', intervalUnit: 's', intervalN: '999' });
    assert.deepEqual(other.value.start, { y: 2027, mo: 2, d: 1, h: 0, mi: 0 }, 'a date without time is midnight');
    assert.equal(other.value.stages, 0, 'empty stages mean 0');
    assert.equal(other.value.highlight, 100);
    assert.equal(other.value.intervalUnit, 's', 'the check accepts seconds');
    assert.equal(checkInput({ ...good, start: '2027-01-31 10:00' }).ok, true, 'a blank may separate date and time');
  });

  test('each bad field gives its code', () => {
    const rows = [
      ['players', '101', 'range'],
      ['players', '1.5', 'range'],
      ['players', 'abc', 'range'],
      ['players', '1', 'range'],
      ['players', '', 'range'],
      ['stages', '100', 'range'],
      ['stages', '-1', 'range'],
      ['start', '2027-13-01', 'invalid'],
      ['start', '2027-01-32', 'invalid'],
      ['start', '2027-01-31T24:00', 'invalid'],
      ['start', '2027-01-31T10:60', 'invalid'],
      ['start', '31.01.2027', 'invalid'],
      ['intervalN', '1000', 'range'],
      ['intervalN', '', 'range'],
      ['intervalUnit', 'q', 'invalid'],
      ['returnMode', 'zurueck', 'invalid'],
      ['highlight', '0', 'range'],
      ['highlight', '101', 'range'],
      ['highlight', 'x', 'range'],
    ];
    eachRow(rows, ([field, text, code]) => {
      assert.deepEqual(checkInput({ ...good, [field]: text }), { ok: false, errors: { [field]: code } }, `${field} "${text}"`);
    });
  });
});

describe('the address', () => {
  test('fields from the query, with defaults for what is missing or unusable', () => {
    const now = new Date(2026, 11, 12, 21, 0);
    assert.equal(defaultStart(now), '2027-01-01T00:00', 'December rolls over into January');
    assert.equal(defaultStart(new Date(2027, 0, 31)), '2027-02-01T00:00');
    assert.deepEqual(fieldsFromQuery({}, now), {
      players: '7', stages: '3', start: '2027-01-01T00:00', intervalN: '1', intervalUnit: 'm', returnMode: 'kein', highlight: '',
    });
    assert.deepEqual(
      fieldsFromQuery({ n: '12', etappen: '', start: '2027-05-01 08:30', abstand: '2w', rueck: 'umgekehrt', markiert: '4' }, now),
      { players: '12', stages: '', start: '2027-05-01T08:30', intervalN: '2', intervalUnit: 'w', returnMode: 'umgekehrt', highlight: '4' },
    );
    const odd = fieldsFromQuery({ start: '2027-05-01', abstand: '1000d', rueck: 'hin' }, now);
    assert.deepEqual([odd.start, odd.intervalN, odd.intervalUnit, odd.returnMode], ['2027-05-01T00:00', '1', 'm', 'kein']);
    assert.equal(fieldsFromQuery({ abstand: '5s' }, now).intervalUnit, 'm', 'seconds are not offered in the form');
  });

  test('the query of a form round-trips through the address', () => {
    const fields = { players: '9', stages: '4', start: '2027-01-31T10:00', intervalN: '10', intervalUnit: 'd', returnMode: 'normal', highlight: '' };
    const q = queryOf(fields);
    assert.equal(q, 'n=9&etappen=4&start=2027-01-31T10%3A00&abstand=10d&rueck=normal');
    const back = Object.fromEntries(new URLSearchParams(q));
    assert.deepEqual(fieldsFromQuery(back), fields);
    assert.match(queryOf({ ...fields, highlight: '3' }), /&markiert=3$/);
  });
});
