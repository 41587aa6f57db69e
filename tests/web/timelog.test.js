import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { describe, test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { getMoveStyle, setMoveStyle } from '../../webapp/app/chess.js';
import { setLang, t as pageT } from '../../webapp/app/i18n.js';
import {
  FLAGS,
  claimMove,
  daysCell,
  flagsOf,
  freeText,
  hasFreeDays,
  moveText,
  summaryText,
  tableDate,
} from '../../webapp/app/game/timelog.js';
import { eachRow } from './fixtures/rows.mjs';

const t = (key, vars = {}) => {
  const entries = Object.entries(vars ?? {});
  return entries.length ? `${key}(${entries.map(([k, v]) => `${k}=${v}`).join(',')})` : key;
};

describe('time log rows', () => {
  test('flagsOf keeps the known flags in their order', () => {
    assert.deepEqual(FLAGS, ['E', 'R', 'T']);
    const rows = [
      [{ flags: ['T', 'E'] }, ['E', 'T']],
      [{ flags: ['X', 'R', 'R'] }, ['R']],
      [{ flags: 'ERT' }, []],
      [{}, []],
      [null, []],
    ];
    eachRow(rows, ([row, expected]) => {
      assert.deepEqual(flagsOf(row), expected, JSON.stringify(row));
    });
  });

  test('moveText', () => {
    const figurine = (san, lang) => `${lang}:${san.replace(/^S/, '♘')}`;
    const rows = [
      [{ moveNumber: 12, color: 'white', san: 'Sf3' }, '12. de:♘f3'],
      [{ moveNumber: 12, color: 'black', san: 'Sf6' }, '12… de:♘f6'],
      [{ color: 'white', san: 'e4' }, '0. de:e4'],
      [{ moveNumber: 3, color: 'black' }, '3… de:'],
    ];
    eachRow(rows, ([row, expected]) => {
      assert.equal(moveText(row, figurine), expected, JSON.stringify(row));
    });
  });

  test('moveText shows the German SAN in the member\'s notation', () => {
    const rows = [
      [{ notation: 'figurine' }, { moveNumber: 12, color: 'white', san: 'Sf3' }, '12. ♘f3'],
      [{ notation: 'figurine' }, { moveNumber: 12, color: 'black', san: 'exd8=D+' }, '12… exd8=♕+'],
      [{ notation: 'letters', lang: 'en' }, { moveNumber: 12, color: 'white', san: 'Sf3' }, '12. Nf3'],
      [{ notation: 'letters', lang: 'ru' }, { moveNumber: 7, color: 'black', san: 'Lb5' }, '7… Сb5'],
      [{ notation: 'letters', lang: 'de' }, { moveNumber: 1, color: 'white', san: 'Sf3' }, '1. Sf3'],
      [{ notation: 'figurine' }, { moveNumber: 30, color: 'white', san: 'O-O' }, '30. O-O'],
    ];
    const before = getMoveStyle();
    try {
      eachRow(rows, ([style, row, expected]) => {
        setMoveStyle(style);
        assert.equal(moveText(row), expected, `${JSON.stringify(style)} ${row.san}`);
      });
    } finally {
      setMoveStyle(before);
    }
  });

  test('daysCell: stored days, recomputed days and their mismatch', () => {
    const rows = [
      ['a move shows its stored days', { type: 'move', days: 1.26, computedDays: 9 }, { text: 'clock.days(n=1.3)', mismatch: false }],
      [
        'a mismatch shows both',
        { type: 'move', days: 2, computedDays: 2.449, mismatch: true },
        { text: 'tlog.mismatch(stored=clock.days(n=2),computed=clock.days(n=2.4))', mismatch: true },
      ],
      ['a pending row shows the running days', { type: 'pending', days: 5, computedDays: 0.04 }, { text: 'clock.days(n=0)', mismatch: false }],
      ['an end row is never a mismatch', { type: 'end', computedDays: 31, mismatch: true }, { text: 'clock.days(n=31)', mismatch: false }],
      ['floating sums read with one decimal', { type: 'move', days: 0.1 + 0.2 }, { text: 'clock.days(n=0.3)', mismatch: false }],
      ['no days at all', { type: 'move' }, { text: '', mismatch: false }],
    ];
    eachRow(rows, ([why, row, expected]) => {
      assert.deepEqual(daysCell(row, t), expected, why);
    });
  });

  test('freeText and hasFreeDays', () => {
    const rows = [
      [{ freeDays: { own: 2, opponent: 1 } }, 'tlog.freeOwn(n=2), tlog.freeOpp(n=1)'],
      [{ freeDays: { own: 0, opponent: 3 } }, 'tlog.freeOpp(n=3)'],
      [{ freeDays: { own: 1 } }, 'tlog.freeOwn(n=1)'],
      [{ freeDays: { own: -1, opponent: 0 } }, ''],
      [{}, ''],
    ];
    eachRow(rows, ([row, expected]) => {
      assert.equal(freeText(row, t), expected, JSON.stringify(row));
    });
    assert.equal(hasFreeDays([{ freeDays: { own: 0 } }, { freeDays: { opponent: 1 } }]), true);
    assert.equal(hasFreeDays([{ freeDays: { own: 0, opponent: 0 } }, { type: 'cycle' }]), false);
    assert.equal(hasFreeDays(undefined), false);
  });

  test('summaryText', () => {
    const rows = [
      [{ cycle: 2, sumDays: 12.26, restDays: -1 }, 'tlog.cycleNo(n=2) · clock.usedDays(days=clock.days(n=12.3)) · tlog.rest(days=clock.days(n=-1))'],
      [{ cycle: 1, sumDays: 0, restDays: 0 }, 'tlog.cycleNo(n=1) · clock.usedDays(days=clock.days(n=0)) · tlog.rest(days=clock.days(n=0))'],
      [{ cycle: 1, sumDays: 4, restDays: null }, 'tlog.cycleNo(n=1) · clock.usedDays(days=clock.days(n=4))'],
      [{ sumDays: 4 }, 'clock.usedDays(days=clock.days(n=4))'],
      [null, ''],
      [undefined, ''],
    ];
    eachRow(rows, ([summary, expected]) => {
      assert.equal(summaryText(summary, t), expected, JSON.stringify(summary));
    });
  });

  test('claimMove: the move of a claim from its half-move', () => {
    const rows = [
      [1, 1],
      [2, 1],
      [3, 2],
      [40, 20],
      [41, 21],
      [undefined, 1],
      [0, 1],
      [-3, 1],
      ['7', 1],
    ];
    eachRow(rows, ([halfmove, move]) => {
      assert.equal(claimMove(halfmove), move, String(halfmove));
    });
  });

  test('a mismatched row in the catalogue words', () => {
    try {
      setLang('de');
      assert.equal(daysCell({ type: 'move', days: 1, computedDays: 2.5, mismatch: true }, pageT).text, '1 Tag (neu berechnet: 2.5 Tage)');
      assert.equal(summaryText({ cycle: 1, sumDays: 1, restDays: 29 }, pageT), 'Zyklus 1 · 1 Tag verbraucht · Rest 29 Tage');
    } finally {
      setLang('de');
    }
  });
});

const PROBE = fileURLToPath(new URL('./fixtures/timelog-dates-probe.mjs', import.meta.url));

// Berlin wall-clock times of the service as the table shows them on devices in three zones.
const EXPECTED = {
  UTC: {
    '2026-03-29 03:30:00': '29.03.26, 01:30',
    '2026-10-25 02:30:00': '25.10.26, 01:30',
    '2026-01-10 00:15': '09.01.26, 23:15',
    '2026-12-31 23:30:00': '31.12.26, 22:30',
    '2026-05-01T10:00:00Z': '01.05.26, 10:00',
  },
  'America/Los_Angeles': {
    '2026-03-29 03:30:00': '28.03.26, 18:30',
    '2026-10-25 02:30:00': '24.10.26, 18:30',
    '2026-01-10 00:15': '09.01.26, 15:15',
    '2026-12-31 23:30:00': '31.12.26, 14:30',
    '2026-05-01T10:00:00Z': '01.05.26, 03:00',
  },
  'Pacific/Kiritimati': {
    '2026-03-29 03:30:00': '29.03.26, 15:30',
    '2026-10-25 02:30:00': '25.10.26, 15:30',
    '2026-01-10 00:15': '10.01.26, 13:15',
    '2026-12-31 23:30:00': '01.01.27, 12:30',
    '2026-05-01T10:00:00Z': '02.05.26, 00:00',
  },
};

describe('table dates in three time zones', () => {
  for (const [tz, expected] of Object.entries(EXPECTED)) {
    test(tz, () => {
      const out = JSON.parse(execFileSync(process.execPath, [PROBE], { env: { ...process.env, TZ: tz }, encoding: 'utf8' }));
      assert.equal(out.tz, tz, 'the probe runs in the zone asked for');
      eachRow(Object.entries(expected), ([value, text]) => {
        assert.equal(out.de[value], text, `de ${value}`);
        assert.equal(out.ru[value], text, `ru ${value}`);
        assert.equal(out.it[value], text.replaceAll('.', '/'), `it ${value}`);
        assert.match(out.en[value], /^\d\d\/\d\d\/\d\d, \d\d:\d\d [AP]M$/, `en ${value}`);
      });
      assert.equal(out.de['2026-11-20'], '20.11.26, 00:00', 'a calendar day stays that day everywhere');
      eachRow(['de', 'it', 'en', 'ru'], (lang) => {
        eachRow(['gestern', '', 'null'], (bad) => {
          assert.equal(out[lang][bad], '', `${lang}: unreadable ${bad}`);
        });
      });
    });
  }

  // In the hour before each Berlin clock change the offset at the fields read as UTC is already the new one; the
  // table must still show the time that was meant.
  test('the hour before a Berlin clock change', () => {
    const out = JSON.parse(execFileSync(process.execPath, [PROBE], { env: { ...process.env, TZ: 'UTC' }, encoding: 'utf8' }));
    assert.deepEqual(
      [out.de['2026-03-29 01:59:00'], out.de['2026-10-25 01:30:00']],
      ['29.03.26, 00:59', '24.10.26, 23:30'],
    );
  });
});

test('tableDate in the current language', () => {
  try {
    setLang('it');
    assert.match(tableDate('2026-05-01T10:00:00Z'), /^\d\d\/\d\d\/26, \d\d:\d\d$/);
    assert.equal(tableDate(undefined), '');
  } finally {
    setLang('de');
  }
});
