// Rules of the community pages: news entries, challenge conditions and the challenge body, the player
// answer's helpers, the rating chart and the game lists.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { buildChallenge, colorText, conditions, cutText } from '../../webapp/app/community/challenge.js';
import { chartGeometry, cleanPoints, rangeFilter } from '../../webapp/app/tools/elochart.js';
import { chooseFilter, filterToStore, hasMorePages, isQueued, pickPlayer } from '../../webapp/app/gamelists.js';
import { t } from '../../webapp/app/i18n.js';
import { newsEntries } from '../../webapp/app/community/news.js';
import { actionsFor, age, photoUrl, placeText, resultStats, vnTitleInfo } from '../../webapp/app/community/player.js';
import { eachRow } from './fixtures/rows.mjs';

describe('newsEntries', () => {
  const rows = [
    ['no type is plain news', [{ id: 1, title: 'A' }], [['news', 'n-1']]],
    ['untitled news is dropped', [{ id: 1, title: '  ' }, { type: 'news', id: 2 }], []],
    ['ids "0", "-1", "1.5" are refused', [
      { type: 'turnierstart', tournamentId: '0', name: 'X' },
      { type: 'turnierstart', tournamentId: '-1', name: 'X' },
      { type: 'ausschreibung', announcementId: '1.5', name: 'X' },
    ], []],
    ['3 groups with an announcement link to the announcement', [{ type: 'turnierstart', tournamentId: 5, announcementId: 9, groups: 3, name: 'Open' }], [['turnierstart', 'ts-a9', '/spielen/ausschreibung/9']]],
    ['one group links to the tournament', [{ type: 'turnierstart', tournamentId: 5, announcementId: 9, groups: 1, name: 'Open' }], [['turnierstart', 'ts-a9', '/turniere/5']]],
    ['groups without an announcement link to the tournament', [{ type: 'turnierstart', tournamentId: 5, groups: '3', name: 'Open' }], [['turnierstart', 'ts-5', '/turniere/5']]],
    ['a repeated key: the first wins', [
      { type: 'turnierstart', tournamentId: 5, announcementId: 9, groups: 3, name: 'First' },
      { type: 'turnierstart', tournamentId: 6, announcementId: 9, groups: 3, name: 'Second' },
    ], [['turnierstart', 'ts-a9', '/spielen/ausschreibung/9']]],
    ['unknown kinds and non-objects are skipped', [null, 'x', { type: 'umfrage', id: 1, title: 'Q' }], []],
  ];
  for (const [name, items, want] of rows) {
    test(name, () => {
      assert.deepEqual(newsEntries(items).map((e) => [e.type, e.key, ...(e.href ? [e.href] : [])]), want);
    });
  }

  test('announcement deadlines: a date-time keeps its day, anything else none; the title wins over the name', () => {
    const [a, b] = newsEntries([
      { type: 'ausschreibung', announcementId: 3, name: 'N', title: ' T ', deadline: '2026-05-01T23:59:00Z' },
      { type: 'ausschreibung', announcementId: 4, name: 'N', deadline: 'bald' },
    ]);
    assert.deepEqual([a.deadline, a.name, 'deadline' in b], ['2026-05-01', 'T', false]);
    assert.equal(newsEntries('nope').length, 0);
    assert.deepEqual(newsEntries([{ id: 1, title: 'A', isNew: 'yes' }])[0].isNew, false);
  });
});

describe('challenge texts', () => {
  test('the colour from each side', () => {
    const rows = [
      ['W', false, 'play.youBlack'],
      ['W', true, 'play.youWhite'],
      ['S', false, 'play.youWhite'],
      ['S', true, 'play.youBlack'],
      ['?', false, 'play.colorAny'],
      ['w', true, 'play.colorAny'],
      [undefined, false, 'play.colorAny'],
    ];
    const problems = rows.filter(([pref, mine, key]) => colorText(pref, mine) !== t(key)).map((r) => r.join(' '));
    assert.deepEqual(problems, []);
  });

  test('conditions read from the recipient; Chess960 is named', () => {
    const c = { days: 30, moves: 10, rated: true, color: 'W', chessType: 'c960' };
    assert.equal(conditions(c), [t('play.conditions', { days: 30, moves: 10 }), t('play.rated'), t('play.youBlack'), t('play.c960')].join(' · '));
    assert.equal(conditions({ ...c, rated: false, color: 'junk', chessType: 'std' }).split(' · ').slice(1).join('|'), `${t('play.unrated')}|${t('play.colorAny')}`);
    assert.equal(conditions(null), '');
  });
});

describe('buildChallenge', () => {
  const direct = { opponent: ' bert ', message: 'Hallo' };
  const open = { open: 'on', message: 'Hallo' };
  const rows = [
    ['no opponent', { message: 'x' }, { error: 'opponent_missing', field: 'opponent' }],
    ['opponent checked before the time', { opponent: '', time: 'custom', days: 'x', message: 'x' }, { error: 'opponent_missing', field: 'opponent' }],
    ['custom 5 days for 10 moves', { ...direct, time: 'custom', days: 5, moves: 10 }, { error: 'time_too_short', field: 'time' }],
    ['custom without days', { ...direct, time: 'custom', days: '', moves: 10 }, { error: 'time_missing', field: 'time' }],
    ['custom 0 moves', { ...direct, time: 'custom', days: 10, moves: '0' }, { error: 'time_missing', field: 'time' }],
    ['limits 1500 and 1540', { ...open, eloMin: '1500', eloMax: '1540' }, { error: 'elo_range', field: 'elo' }],
    ['a limit above 4000', { ...open, eloMax: '4001' }, { error: 'elo_range', field: 'elo' }],
    ['a limit that is no number', { ...open, eloMin: 'abc' }, { error: 'elo_range', field: 'elo' }],
    ['an empty message', { ...direct, message: '   ' }, { error: 'message_required', field: 'message' }],
  ];
  for (const [name, values, want] of rows) {
    test(`refuses: ${name}`, () => assert.deepEqual(buildChallenge(values), { ok: false, ...want }));
  }

  const bodies = [
    ['custom 10 for 10, days "12abc" read as 12', { ...direct, time: 'custom', days: '12abc', moves: '10' }, { daysPerBatch: 12, movesPerBatch: 10 }],
    ['preset', { ...direct, time: '40/20' }, { daysPerBatch: 40, movesPerBatch: 20 }],
    ['carry-over 999 sent as 365', { ...direct, carry: '999' }, { maxCarryOverDays: 365 }],
    ['carry-over 0', { ...direct, carry: 0 }, { maxCarryOverDays: 0 }],
    ['validity 45 sent as 14', { ...direct, duration: '45' }, { durationDays: 14 }],
    ['validity 3', { ...direct, duration: '3' }, { durationDays: 3 }],
    ['colour and type from junk', { ...direct, color: 'X', chessType: 'x' }, { colorPreference: '?', chessType: 'std' }],
    ['switches "on"', { ...direct, spectators: 'on', doubleRound: 'on' }, { allowSpectators: true, doubleRound: true }],
    ['switches off', { ...direct, spectators: false, doubleRound: '' }, { allowSpectators: false, doubleRound: false }],
    ['open 1500 and 1550', { ...open, eloMin: '1500', eloMax: '1550' }, { eloMin: 1500, eloMax: 1550, copies: 1 }],
    ['open with one limit and 9 copies', { ...open, eloMax: '1800', copies: '9' }, { eloMax: 1800, copies: 1 }],
  ];
  for (const [name, values, part] of bodies) {
    test(`sends: ${name}`, () => {
      const r = buildChallenge(values);
      assert.equal(r.ok, true, JSON.stringify(r));
      eachRow(Object.entries(part), ([k, v]) => {
        assert.deepEqual(r.body[k], v, k);
      });
    });
  }

  test('a direct challenge never sends limits or copies; an open one never an opponent', () => {
    const d = buildChallenge({ ...direct, eloMin: '1500', eloMax: '1900', copies: '3' }).body;
    assert.deepEqual([d.opponentNickname, 'eloMin' in d, 'eloMax' in d, 'copies' in d], ['bert', false, false, false]);
    const o = buildChallenge({ ...open, opponent: 'bert' }).body;
    assert.equal('opponentNickname' in o, false);
    assert.equal('eloMin' in o, false, 'an empty limit is none');
  });

  test('the message is trimmed and cut to 500 characters, never through an emoji', () => {
    assert.equal(buildChallenge({ ...direct, message: 'x'.repeat(600) }).body.message.length, 500);
    const emoji = 'x'.repeat(499) + '😀' + 'y';
    const cut = buildChallenge({ ...direct, message: emoji }).body.message;
    assert.equal(cut, 'x'.repeat(499), 'the pair across character 500 goes as a whole');
    assert.equal(cutText('x'.repeat(498) + '😀'), 'x'.repeat(498) + '😀');
    assert.equal(buildChallenge({ ...direct, message: '  Hallo  ' }).body.message, 'Hallo');
  });
});

describe('player', () => {
  test('actions: never on the own page or for an inactive account; only exactly true opens one', () => {
    const p = { status: 'active', canChallenge: true, canMessage: true };
    const rows = [
      [p, false, { challenge: true, message: true }],
      [p, true, { challenge: false, message: false }],
      [{ ...p, status: 'deceased' }, false, { challenge: false, message: false }],
      [{ ...p, status: undefined, canMessage: 'true' }, false, { challenge: true, message: false }],
    ];
    eachRow(rows, ([player, self, want]) => {
      assert.deepEqual(actionsFor(player, self), want, JSON.stringify([player, self]));
    });
  });

  test('results: the chess type, else all, else std; objects count by total', () => {
    const stats = { all: { won: { total: 7 }, drawn: 2, running: 1, finished: 9, winRate: 77.8 }, std: { won: 3 } };
    assert.deepEqual(resultStats({ stats }, 'c960'), { running: 1, finished: 9, won: 7, drawn: 2, lost: 0, timeoutRate: null, winRate: 77.8 });
    assert.equal(resultStats({ stats }, 'std').won, 3);
    assert.equal(resultStats({ stats: { std: { lost: 4 } } }).lost, 4);
    assert.equal(resultStats({}), null);
  });

  test('place: a federal state by its name, a free region as written, an unknown country by its code', () => {
    const options = { countries: [{ code: 'GER', name: 'Deutschland' }], states: { GER: [{ code: 'BY', name: 'Bayern' }] } };
    const rows = [
      [{ city: 'München', country: 'GER', state: { kind: 'bundesland', value: 'BY' } }, 'München, Bayern, Deutschland'],
      [{ city: 'Winterthur', country: 'SUI', state: { kind: 'region', value: 'Zürich' } }, 'Winterthur, Zürich, SUI'],
      [{ country: 'GER', state: { kind: 'bundesland', value: 'XX' } }, 'XX, Deutschland'],
      [{ city: ' ' }, null],
    ];
    eachRow(rows, ([player, want]) => {
      assert.equal(placeText(player, options), want);
    });
    assert.equal(placeText({ country: 'GER' }, null), 'GER', 'without options');
  });

  test('age: birthdays, 29 February and limits', () => {
    const on = (y, m, d) => new Date(y, m - 1, d);
    const rows = [
      ['2000-02-29', on(2025, 2, 28), 24],
      ['2000-02-29', on(2025, 3, 1), 25],
      ['2000-02-29', on(2024, 2, 29), 24],
      ['1990-06-15', on(2026, 6, 14), 35],
      ['1990-06-15', on(2026, 6, 15), 36],
      ['1896-01-01', on(2026, 6, 1), null],
      ['2030-01-01', on(2026, 6, 1), null],
      ['15.06.1990', on(2026, 6, 1), null],
      [undefined, on(2026, 6, 1), null],
    ];
    const problems = rows.filter(([b, today, want]) => age(b, today) !== want).map(([b, , want]) => `${b}: ${age(b)} not ${want}`);
    assert.deepEqual(problems, []);
  });

  test('titles: an expired one is not valid; unknown titles are none', () => {
    assert.deepEqual(vnTitleInfo({ title: 'gold', valid: false, validUntil: '2025-01-01' }), { medal: 'gold', valid: false, validUntil: '2025-01-01' });
    assert.deepEqual(vnTitleInfo({ title: 'silber' }), { medal: 'silber', valid: true, validUntil: null });
    assert.equal(vnTitleInfo({ title: 'platin' }), null);
  });

  test('photos only from the web site', () => {
    const site = 'https://www.example.org';
    const rows = [
      ['/fotos/a.jpg', 'https://www.example.org/fotos/a.jpg'],
      ['//evil.example/a.jpg', null],
      ['/\\evil.example/a.jpg', null],
      ['@evil.example/a.jpg', null],
      ['https://evil.example/a.jpg', null],
      ['', null],
    ];
    eachRow(rows, ([path, want]) => {
      assert.equal(photoUrl(path, site), want, path);
    });
  });
});

describe('rating chart', () => {
  const pt = (date, elo) => ({ date, elo });
  const clean = (...pts) => cleanPoints(pts);

  test('cleanPoints drops unreadable points and sorts by day', () => {
    const got = cleanPoints([pt('2024-03-02', 1510), pt('x', 1500), pt('2024-01-01', 'abc'), pt('2024-01-05T10:00:00Z', '1490'), { elo: 1 }]);
    assert.deepEqual(got.map((p) => [p.date, p.elo]), [['2024-01-05', 1490], ['2024-03-02', 1510]]);
    assert.equal(got[0].t, Date.UTC(2024, 0, 5));
    assert.deepEqual([got[0].gameId, got[0].logId], [null, null]);
  });

  test('a single point stands at the right edge, one step below and above', () => {
    const g = chartGeometry(clean(pt('2024-01-01', 1500)));
    assert.equal(g.path, `M${320 - 8} ${8 + (160 - 28) / 2}`);
    assert.deepEqual(g.yTicks.map((k) => k.label), ['1480', '1500', '1520']);
  });

  test('x labels: none for 30 days, months for 90, years for three years', () => {
    const span = (days) => clean(pt('2024-01-10', 1500), { date: new Date(Date.UTC(2024, 0, 10) + days * 86400000).toISOString(), elo: 1600 });
    assert.deepEqual(chartGeometry(span(30)).xTicks, []);
    assert.deepEqual(chartGeometry(span(90)).xTicks.map((k) => k.label), ['02/24', '03/24', '04/24']);
    assert.deepEqual(chartGeometry(span(3 * 365)).xTicks.map((k) => k.label), ['2025', '2026', '2027']);
  });

  test('dots up to 60 points, none above', () => {
    const many = (n) => clean(...Array.from({ length: n }, (_, i) => pt(new Date(Date.UTC(2024, 0, 1 + i)).toISOString(), 1500 + i)));
    assert.equal(chartGeometry(many(60)).dots.length, 60);
    assert.equal(chartGeometry(many(61)).dots.length, 0);
    assert.equal(chartGeometry([]), null);
  });

  test('a year without a point inside starts with the last earlier point moved to the start day', () => {
    const points = clean(pt('2020-01-01', 1500), pt('2021-06-01', 1550), pt('2024-01-01', 1600));
    const got = rangeFilter(points, 365);
    assert.deepEqual(got.map((p) => [p.elo, new Date(p.t).toISOString().slice(0, 10)]), [[1550, '2023-01-01'], [1600, '2024-01-01']]);
    assert.equal(points[1].t, Date.UTC(2021, 5, 1), 'the fetched point is not moved');
    assert.equal(rangeFilter(points, 'all'), points);
  });

  test('365 → all → 365 draws the same chart', () => {
    const points = clean(...Array.from({ length: 70 }, (_, i) => pt(new Date(Date.UTC(2021, 0, 1) + i * 20 * 86400000).toISOString(), 1500 + ((i * 37) % 90))));
    const first = chartGeometry(rangeFilter(points, 365));
    chartGeometry(rangeFilter(points, 'all'));
    assert.deepEqual(chartGeometry(rangeFilter(points, 365)), first);
  });

  test('x ticks do not depend on the time zone', async () => {
    const { execFileSync } = await import('node:child_process');
    const script = `import('${new URL('../../webapp/app/tools/elochart.js', import.meta.url).href}').then((m) => {
      const p = m.cleanPoints([{ date: '2023-11-15', elo: 1500 }, { date: '2024-04-20', elo: 1600 }, { date: '2026-03-01', elo: 1550 }]);
      console.log(JSON.stringify([m.chartGeometry(p).xTicks, m.chartGeometry(p.slice(0, 2)).xTicks]));
    })`;
    const run = (tz) => execFileSync(process.execPath, ['-e', script], { env: { ...process.env, TZ: tz } }).toString();
    const berlin = run('Europe/Berlin');
    assert.equal(berlin, run('America/Los_Angeles'));
    assert.match(berlin, /"12\/23"/);
  });
});

describe('game lists', () => {
  test('the page rule', () => {
    const rows = [
      [{ hasMore: false, total: 500 }, 1, 20, false],
      [{ hasMore: true }, 9, 20, true],
      [{ total: 60 }, 1, 50, true],
      [{ total: 50 }, 1, 50, false],
      [{ total: 60, pageSize: 60 }, 1, 50, false],
      [{ total: 60, pageSize: 30 }, 1, 50, true],
      [{}, 1, 20, false],
    ];
    eachRow(rows, ([answer, page, size, want]) => {
      assert.equal(hasMorePages(answer, page, size), want, JSON.stringify(answer));
    });
  });

  test('the filter of a visit', () => {
    const rows = [
      [{ f: 'mostWatched', stored: 'toMove', member: false, signedIn: true }, 'toMove'],
      [{ f: 'mostWatched', member: true, signedIn: true }, 'mostWatched'],
      [{ f: 'nonsense', stored: 'finished', member: true, signedIn: true }, 'finished'],
      [{ stored: 'mostWatched', member: false, signedIn: true }, 'toMove'],
      [{ f: 'finished', signedIn: false }, 'recent'],
      [{ signedIn: true }, 'toMove'],
    ];
    eachRow(rows, ([input, want]) => {
      assert.equal(chooseFilter(input), want, JSON.stringify(input));
    });
    assert.equal(filterToStore('search', 'watched'), 'watched', 'a search is never stored');
    assert.equal(filterToStore('finished', 'watched'), 'finished');
  });

  test('the player of a search and queued rows', () => {
    const s = [{ nickname: 'abcd' }, { nickname: 'ABC' }];
    assert.equal(pickPlayer(s, 'abc').nickname, 'ABC');
    assert.equal(pickPlayer(s, 'ab').nickname, 'abcd');
    assert.equal(pickPlayer([], 'ab'), null);
    assert.equal(isQueued({ gameId: '4711' }, new Set([4711])), true);
    assert.equal(isQueued({ id: 4711 }, new Set([4711])), true);
    assert.equal(isQueued({ gameId: 4712 }, new Set([4711])), false);
  });
});
