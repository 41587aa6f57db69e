// Vacation rules: calendar days, the form check, entry states, and tomorrow on clock-change nights in two zones.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { describe, test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { NOTE_MAX, checkVacation, dayMs, days, isoDay, tomorrow, vacationState } from '../../webapp/app/community/vacation.js';
import { eachRow } from './fixtures/rows.mjs';

describe('dayMs', () => {
  test('only real calendar days in exactly YYYY-MM-DD have a value', () => {
    eachRow(
      [
        ['2026-03-28', Date.UTC(2026, 2, 28)],
        ['2024-02-29', Date.UTC(2024, 1, 29)],
        ['2026-12-31', Date.UTC(2026, 11, 31)],
        ['0099-01-01', -59042995200000],
        ['2026-02-30', NaN],
        ['2026-02-29', NaN],
        ['2026-13-01', NaN],
        ['2026-00-10', NaN],
        ['2026-04-31', NaN],
        ['2026-2-3', NaN],
        [' 2026-01-01', NaN],
        ['2026-01-01T00:00', NaN],
        ['', NaN],
        [null, NaN],
      ],
      ([text, want]) => assert.equal(dayMs(text), want),
    );
  });
});

describe('days', () => {
  test('counts both ends, across clock changes as whole days', () => {
    eachRow(
      [
        ['one day', '2026-03-29', '2026-03-29', 1],
        ['spring change', '2026-03-28', '2026-03-30', 3],
        ['autumn change', '2026-10-24', '2026-10-26', 3],
        ['across a leap day', '2024-02-28', '2024-03-01', 3],
        ['values instead of texts', Date.UTC(2026, 0, 1), Date.UTC(2026, 0, 31), 31],
      ],
      ([, from, to, want]) => assert.equal(days(from, to), want),
    );
  });
});

describe('checkVacation', () => {
  const today = '2026-06-10';
  const emoji = '😀';
  const cases = [
    ['general vacation', { from: '2026-06-11', to: '2026-06-13' }, { ok: true, days: 3, body: { fromDate: '2026-06-11', toDate: '2026-06-13' } }],
    ['start today', { from: '2026-06-10', to: '2026-06-13' }, { ok: false, error: 'tomorrow' }],
    ['start in the past', { from: '2026-06-01', to: '2026-06-13' }, { ok: false, error: 'tomorrow' }],
    ['no real day', { from: '2026-02-30', to: '2026-06-13' }, { ok: false, error: 'date' }],
    ['end not a day', { from: '2026-06-11', to: '2026-6-13' }, { ok: false, error: 'date' }],
    ['date before tomorrow', { from: '2026-02-30', to: '2026-06-01' }, { ok: false, error: 'date' }],
    ['end before start', { from: '2026-06-12', to: '2026-06-11' }, { ok: false, error: 'order' }],
    ['id 1 is general and sends no round', { from: '2026-06-11', to: '2026-06-11', tournamentId: '1', tournamentRound: '3' }, { ok: true, days: 1, body: { fromDate: '2026-06-11', toDate: '2026-06-11' } }],
    ['id 0 is general', { from: '2026-06-11', to: '2026-06-11', tournamentId: '0', tournamentRound: '0' }, { ok: true, days: 1, body: { fromDate: '2026-06-11', toDate: '2026-06-11' } }],
    ['empty id is general', { from: '2026-06-11', to: '2026-06-11', tournamentId: '', tournamentRound: '' }, { ok: true, days: 1, body: { fromDate: '2026-06-11', toDate: '2026-06-11' } }],
    ['id not a number is general', { from: '2026-06-11', to: '2026-06-11', tournamentId: 'x' }, { ok: true, days: 1, body: { fromDate: '2026-06-11', toDate: '2026-06-11' } }],
    ['tournament with round 0', { from: '2026-06-11', to: '2026-06-11', tournamentId: '2', tournamentRound: '0' }, { ok: false, error: 'round' }],
    ['tournament without round', { from: '2026-06-11', to: '2026-06-11', tournamentId: '2', tournamentRound: '' }, { ok: false, error: 'round' }],
    ['tournament vacation', { from: '2026-06-11', to: '2026-06-12', tournamentId: '4711', tournamentRound: '3' }, { ok: true, days: 2, body: { fromDate: '2026-06-11', toDate: '2026-06-12', tournamentId: 4711, tournamentRound: 3 } }],
    ['note trimmed', { from: '2026-06-11', to: '2026-06-11', note: '  away  ' }, { ok: true, days: 1, body: { fromDate: '2026-06-11', toDate: '2026-06-11', note: 'away' } }],
    ['blank note not sent', { from: '2026-06-11', to: '2026-06-11', note: '   ' }, { ok: true, days: 1, body: { fromDate: '2026-06-11', toDate: '2026-06-11' } }],
  ];
  for (const [name, values, want] of cases) test(name, () => assert.deepEqual(checkVacation(values, today), want));

  test('a long note is cut to 500 characters without splitting a surrogate pair', () => {
    eachRow(
      [
        ['600 letters', 'n'.repeat(600), 'n'.repeat(NOTE_MAX)],
        ['emoji across character 500', 'n'.repeat(499) + emoji + 'n'.repeat(50), 'n'.repeat(499)],
        ['emoji ending at character 500', 'n'.repeat(498) + emoji + 'n'.repeat(50), 'n'.repeat(498) + emoji],
        ['exactly 500', 'n'.repeat(500), 'n'.repeat(500)],
      ],
      ([, note, want]) => assert.equal(checkVacation({ from: '2026-06-11', to: '2026-06-11', note }, today).body.note, want),
    );
  });

  test('today may be given as a Date and is read as its local day', () => {
    const now = new Date(2026, 5, 10, 23, 59);
    assert.equal(checkVacation({ from: '2026-06-10', to: '2026-06-12' }, now).error, 'tomorrow');
    assert.equal(checkVacation({ from: '2026-06-11', to: '2026-06-12' }, now).ok, true);
  });
});

describe('vacationState', () => {
  test('past, running and upcoming against today', () => {
    eachRow(
      [
        ['ended yesterday', { fromDate: '2026-06-01', toDate: '2026-06-09' }, 'past'],
        ['ends today', { fromDate: '2026-06-01', toDate: '2026-06-10' }, 'running'],
        ['starts today', { fromDate: '2026-06-10', toDate: '2026-06-20' }, 'running'],
        ['starts tomorrow', { fromDate: '2026-06-11', toDate: '2026-06-20' }, 'upcoming'],
      ],
      ([, entry, want]) => assert.equal(vacationState(entry, '2026-06-10'), want),
    );
  });
});

describe('local calendar days', () => {
  test('isoDay and tomorrow follow the local date across month and year ends', () => {
    assert.equal(isoDay(new Date(2026, 0, 5, 0, 1)), '2026-01-05');
    assert.equal(tomorrow(new Date(2026, 1, 28, 23, 59)), '2026-03-01');
    assert.equal(tomorrow(new Date(2026, 11, 31, 12)), '2027-01-01');
  });

  const script = fileURLToPath(new URL('./fixtures/vacation-zones.mjs', import.meta.url));
  for (const zone of ['Europe/Berlin', 'America/Los_Angeles']) {
    test(`tomorrow is the next calendar day on the clock-change nights of ${zone}`, () => {
      const out = execFileSync(process.execPath, [script], { env: { ...process.env, TZ: zone }, encoding: 'utf8' });
      assert.deepEqual(JSON.parse(out), []);
    });
  }
});
