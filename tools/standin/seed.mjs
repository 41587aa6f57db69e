// The stand-in's demo world, in one place so that the route modules speak of the same people and things:
// members (the sign-in accounts and the community around them), tournaments, announcements, challenges,
// messages and news. The games live in routes/games.mjs and name their players by nick.
//
// Everything here is data or a pure function of the day the stand-in started (`start`, ms): dates are given
// as days before (negative) or after that day, so that a fresh start always shows the same situation.
// Each route module copies what it needs in its `reset(state)`; add new demo data here and read it there.

export const DAY = 86_400_000;

/** UTC midnight of the day of `start`, plus `days` days, in ms. */
export function dayOf(start, days = 0) {
  const d = new Date(start);
  return Date.UTC(d.getUTCFullYear(), d.getUTCMonth(), d.getUTCDate()) + days * DAY;
}

/** "YYYY-MM-DD" of that day. */
export const dateOf = (start, days = 0) => new Date(dayOf(start, days)).toISOString().slice(0, 10);

/** An ISO date-time `days` days from `start` at `hour`:`minute` UTC. */
export const timeOf = (start, days = 0, hour = 12, minute = 0) => new Date(dayOf(start, days) + (hour * 60 + minute) * 60_000).toISOString();

/** A small deterministic random source, so that generated data is the same on every start. */
export function randomFrom(seedText) {
  let seed = 0;
  for (const ch of String(seedText)) seed = (seed * 31 + ch.codePointAt(0)) % 2147483647;
  seed = seed || 1;
  return () => (seed = (seed * 48271) % 2147483647) / 2147483647;
}

// ---- members

// Sign-in accounts first (password = nick + "-demo", printed in docs/standin-and-fakeshell.md), then the
// community with full profiles. `ratings` per chess type; `history` says how many rating steps over how
// many years lead to today's rating. Days (`since`, `lastSeen`, `vacation`, title `until`) count from start.
const ACCOUNTS = [
  {
    id: 101, nick: 'anna', password: 'anna-demo', firstName: 'Anna', lastName: 'Berger', email: 'anna@example.invalid',
    language: 'de', member: true, boardSettings: { pieceSet: null, notation: null },
    country: 'GER', state: { kind: 'bundesland', value: 'HH' }, city: 'Hamburg', gender: 'w', birthDate: '1986-02-28',
    ratings: { std: { elo: 1864, ratedGames: 57, performance: 1902 }, c960: { elo: 1702, ratedGames: 14, performance: 1690 } },
    history: { std: [64, 4], c960: [6, 1] }, since: -2400, lastSeen: 0, visits: 1843, experience: 'Vereinsspielerin',
    computerUse: { own: 'db', opponent: 'none' }, teams: ['SK Hamburg-Altona'], description: 'Spiele am liebsten Französisch und lange Partien.',
    wins: { first: 2, second: 1, third: 0 },
  },
  {
    id: 102, nick: 'bert', password: 'bert-demo', firstName: 'Bert', lastName: 'Lindqvist', email: 'bert@example.invalid',
    language: 'en', member: false, boardSettings: { pieceSet: null, notation: 'letters' },
    country: 'SWE', city: 'Uppsala', gender: 'm', birthDate: '1979-07-14',
    ratings: { std: { elo: 1523, ratedGames: 12 } }, history: { std: [12, 1] }, since: -420, lastSeen: -1, visits: 96,
  },
  {
    // Signed in through an outside identity provider, without a profile yet: the sign-in ends with
    // onboarding_required and an onboarding code.
    id: 103, nick: 'extern', password: 'extern-demo', firstName: 'Eva', lastName: 'Extern', email: 'extern@example.invalid',
    language: 'fr', member: false, external: true, boardSettings: { pieceSet: null, notation: null },
    country: 'FRA', ratings: {}, since: -2, lastSeen: -2, visits: 1,
  },
];

const COMMUNITY = [
  {
    id: 201, nick: 'clara', firstName: 'Clara', lastName: 'Hoffmann', title: 'Dr.', country: 'GER', state: { kind: 'bundesland', value: 'BY' },
    city: 'München', gender: 'w', birthDate: '1972-05-03', photo: '#8e5b3c',
    ratings: { std: { elo: 2105, ratedGames: 412, performance: 2130 }, c960: { elo: 1980, ratedGames: 48 } },
    history: { std: [90, 6], c960: [20, 2] }, vnTitle: { title: 'gold', until: 400 }, since: -4100, lastSeen: 0, visits: 9120,
    computerUse: { own: 'none', opponent: 'none' }, teams: ['Bayern-Auswahl', 'SF München 1880'], member: true,
    description: 'Fernschach seit 1995. Gern auch Thematurniere.', wins: { first: 7, second: 3, third: 4 }, experience: 'Meisterin',
  },
  {
    id: 202, nick: 'dmitri', firstName: 'Dmitri', lastName: 'Sokolov', country: 'RUS', city: 'Sankt Petersburg', gender: 'm',
    birthDate: '1968-11-21', iccfTitle: 'IM', iccf: { elo: 2412, number: 440512 },
    ratings: { std: { elo: 2290, ratedGames: 655, performance: 2301 } }, history: { std: [110, 8] }, since: -5200, lastSeen: -1,
    visits: 15022, member: true, wins: { first: 11, second: 6, third: 2 },
  },
  {
    id: 203, nick: 'elena', firstName: 'Elena', lastName: 'Márquez', country: 'ESP', city: 'Valencia', gender: 'w', birthDate: '1990-09-09',
    ratings: { std: { elo: 1950, ratedGames: 201 } }, history: { std: [50, 5] }, vnTitle: { title: 'silber', valid: false, until: -200 },
    since: -2900, lastSeen: -3, visits: 2210, photo: '#3c6e8e',
  },
  {
    id: 204, nick: 'felix', firstName: 'Felix', lastName: 'Wagner', country: 'GER', state: { kind: 'bundesland', value: 'NW' }, city: 'Köln',
    gender: 'm', birthDate: '1995-12-13', ratings: { std: { elo: 1780, ratedGames: 88 } }, history: { std: [40, 3] },
    vacation: 10, since: -1300, lastSeen: -4, visits: 640, member: true,
  },
  {
    id: 205, nick: 'greta', firstName: 'Greta', lastName: 'Nilsson', hideName: true, country: 'SWE', city: 'Malmö', gender: 'w',
    ratings: { std: { elo: 1690, ratedGames: 64 } }, history: { std: [30, 2] }, since: -800, lastSeen: -2, visits: 310,
  },
  {
    id: 206, nick: 'hugo', firstName: 'Hugo', lastName: 'Lefèvre', country: 'FRA', city: 'Lyon', gender: 'm', birthDate: '1983-04-17',
    photo: '#5b8e3c', ratings: { std: { elo: 2010, ratedGames: 302 }, c960: { elo: 2050, ratedGames: 77 } },
    history: { std: [70, 5], c960: [30, 3] }, since: -3600, lastSeen: 0, visits: 4480, member: true,
    vnTitle: { title: 'bronze', until: 120 },
  },
  {
    id: 207, nick: 'ines', firstName: 'Inès', lastName: 'Moreau', country: 'BEL', city: 'Liège', gender: 'w', birthDate: '2001-01-30',
    chessTypes: ['c960'], ratings: { c960: { elo: 1840, ratedGames: 53 } }, history: { c960: [25, 2] }, since: -900, lastSeen: -1, visits: 420,
    description: 'Nur Chess960 – Eröffnungstheorie langweilt mich.',
  },
  {
    id: 208, nick: 'jonas', firstName: 'Jonas', lastName: 'Becker', country: 'AUT', city: 'Graz', gender: 'm', birthDate: '1977-08-08',
    ratings: { std: { elo: 1720, ratedGames: 140 } }, history: { std: [45, 4] }, privateHistory: true, since: -2000, lastSeen: -6, visits: 850,
  },
  {
    id: 209, nick: 'karl', firstName: 'Karl', lastName: 'Stein', country: 'GER', state: { kind: 'bundesland', value: 'SN' }, city: 'Dresden',
    gender: 'm', birthDate: '1941-03-02', status: 'deceased', ratings: { std: { elo: 1915, ratedGames: 780 } }, history: { std: [60, 9] },
    since: -6500, lastSeen: -300, visits: 20440, wins: { first: 4, second: 9, third: 5 },
  },
  {
    id: 210, nick: 'spieler-4417', status: 'anonymized', country: 'GER', ratings: { std: { elo: 1610, ratedGames: 45 } },
    history: { std: [20, 2] }, since: -3000, lastSeen: -700,
  },
  {
    id: 211, nick: 'lucia', firstName: 'Lucia', lastName: 'Romano', country: 'ITA', city: 'Bologna', gender: 'w', birthDate: '1988-06-22',
    photo: '#8e3c6e', ratings: { std: { elo: 1835, ratedGames: 160 }, c960: { elo: 1760, ratedGames: 31 } },
    history: { std: [55, 4], c960: [15, 2] }, since: -1900, lastSeen: 0, visits: 1220, member: true, teams: ['Italia Fernschach'],
  },
  {
    id: 212, nick: 'mikko', firstName: 'Mikko', lastName: 'Virtanen', country: 'FIN', city: 'Tampere', gender: 'm',
    ratings: { std: { elo: 1655, ratedGames: 37 } }, history: { std: [18, 1] }, since: -500, lastSeen: -1, visits: 150,
  },
  {
    id: 213, nick: 'nora', firstName: 'Nora', lastName: 'Schulz', country: 'GER', state: { kind: 'bundesland', value: 'BE' }, city: 'Berlin',
    gender: 'w', birthDate: '1999-10-01', ratings: { std: { elo: 1598, ratedGames: 29 } }, history: { std: [16, 1] }, since: -380,
    lastSeen: 0, visits: 210, member: true, teams: ['Berliner SV'],
  },
  {
    id: 214, nick: 'oskar', firstName: 'Oskar', lastName: 'Brandt', country: 'SUI', state: { kind: 'region', value: 'Zürich' },
    city: 'Winterthur', gender: 'm', birthDate: '1960-02-29', ratings: { std: { elo: 1877, ratedGames: 233 } }, history: { std: [65, 6] },
    since: -4400, lastSeen: -1, visits: 3700, computerUse: { own: 'generell', opponent: 'generell' },
  },
  {
    id: 215, nick: 'paula', firstName: 'Paula', lastName: 'Jansen', country: 'NED', city: 'Utrecht', gender: 'w', birthDate: '1993-03-15',
    ratings: { std: { elo: 1745, ratedGames: 96 }, c960: { elo: 1690, ratedGames: 22 } }, history: { std: [35, 3], c960: [10, 1] },
    since: -1500, lastSeen: -1, visits: 700, member: true,
  },
  {
    id: 216, nick: 'rafael', firstName: 'Rafael', lastName: 'Costa', country: 'POR', city: 'Porto', gender: 'm', birthDate: '1974-12-24',
    iccfTitle: 'SIM', iccf: { elo: 2488, number: 910233 }, ratings: { std: { elo: 2190, ratedGames: 510 }, c960: { elo: 2140, ratedGames: 60 } },
    history: { std: [100, 7], c960: [25, 3] }, since: -5000, lastSeen: 0, visits: 12010, member: true, vnTitle: { title: 'gold', until: 30 },
  },
];

// The lower places of the rankings: plain accounts made up from word lists, with ratings spread so that the
// standard ranking runs to three pages and anna stands on the second.
const NICK_A = ['turm', 'springer', 'laeufer', 'rochade', 'gambit', 'zugzwang', 'fianchetto', 'tempo', 'patt', 'opfer', 'freibauer'];
const NICK_B = ['freund', 'fan', 'jaeger', 'meister', 'koenig', 'fuchs', 'wolf', 'eule'];
const FIRST = ['Lena', 'Jan', 'Mia', 'Tom', 'Sofia', 'Paul', 'Emma', 'Ben', 'Lea', 'Max', 'Ida', 'Olaf', 'Rita', 'Sven', 'Tara', 'Uwe'];
const LAST = ['Krause', 'Meyer', 'Vogel', 'Roth', 'Kaiser', 'Lange', 'Peters', 'Frank', 'Graf', 'Horn', 'Jung', 'Keller', 'Lorenz'];
const COUNTRIES = ['GER', 'GER', 'GER', 'AUT', 'SUI', 'NED', 'FRA', 'ITA', 'ESP', 'POL', 'CZE', 'DEN'];
const GENERATED = 110;

function generated() {
  const next = randomFrom('ranking');
  return Array.from({ length: GENERATED }, (_, i) => {
    const std = Math.round(2450 - (i / (GENERATED - 1)) * 1150 + (next() - 0.5) * 30);
    const plays960 = i % 2 === 0;
    return {
      id: 1000 + i,
      nick: generatedNick(i),
      firstName: FIRST[i % FIRST.length],
      lastName: LAST[(i * 7) % LAST.length],
      country: COUNTRIES[i % COUNTRIES.length],
      ratings: {
        std: { elo: std, ratedGames: 12 + Math.floor(next() * 300) },
        ...(plays960 ? { c960: { elo: Math.round(std - 80 + next() * 100), ratedGames: 12 + Math.floor(next() * 60) } } : {}),
      },
      history: { std: [8, 1], ...(plays960 ? { c960: [4, 1] } : {}) },
      since: -Math.round(200 + next() * 3000),
      lastSeen: -Math.floor(next() * 30),
      visits: Math.floor(next() * 2000),
    };
  });
}

const BASE = { language: 'de', member: false, boardSettings: { pieceSet: null, notation: null } };

/** Every member of the demo world, fresh; the sign-in accounts are the first three. */
export function seedMembers() {
  return structuredClone([...ACCOUNTS, ...COMMUNITY, ...generated()]).map((m) => ({
    ...BASE,
    email: `${m.nick}@example.invalid`,
    ...m,
  }));
}

/** The rating steps of a member in a chess type: `[count, years]` of steps leading to today's rating. */
export function seedHistory(member, chessType, start) {
  const spec = member.history?.[chessType];
  const rating = member.ratings?.[chessType];
  if (!spec || !rating) return [];
  const [count, years] = spec;
  const next = randomFrom(`${member.nick}/${chessType}`);
  const span = Math.round(years * 365);
  // Walk backwards from today's rating, one step per game result.
  const elos = [rating.elo];
  for (let i = 1; i < count; i++) elos.unshift(Math.round(elos[0] - (next() - 0.47) * 36));
  return elos.map((elo, i) => {
    const days = count === 1 ? -3 : -3 - Math.round(((count - 1 - i) / (count - 1)) * span);
    return { date: dateOf(start, days), elo, gameId: 3000 + i, logId: member.id * 100 + i };
  });
}

// ---- tournaments and announcements

/** The nick of the i-th generated member of the rankings. */
export function generatedNick(i) {
  return `${NICK_A[i % NICK_A.length]}${NICK_B[Math.floor(i / NICK_A.length) % NICK_B.length]}${i < NICK_A.length * NICK_B.length ? '' : i}`;
}

const GROUP_A = ['anna', 'bert', 'clara', 'dmitri', 'elena', 'felix', 'greta', 'hugo', 'jonas', 'lucia', 'mikko', 'nora', 'oskar', 'paula', 'rafael'];
const NORDSEE = ['anna', 'clara', 'hugo', 'nora', 'elena', 'paula'];
const MEISTER = ['anna', 'hugo', 'lucia', 'paula', 'nora', 'oskar', 'felix', 'jonas'];
const CUP_960 = ['anna', 'hugo', 'ines', 'lucia', 'paula', 'rafael'];
const KINDS = ['Klassik', 'Schnellfern', 'Thema', 'Aufsteiger', 'Senioren', 'Jugend', 'Damen'];

// Tournaments. `groups` name their players by nick; standings and points are worked out by the tournament
// module from the games (routes/games.mjs, rows with `tournament` and `group`). `standingsType` absent: the
// page lists the participants. `winners` are given only where no standings say who won.
export function seedTournaments(start) {
  const list = [
    {
      id: 301, name: 'Frühjahrs-Open 2026', chessType: 'std', status: 'running', startDate: dateOf(start, -40), leader: 'oskar',
      timeControl: { days: 30, moves: 10 }, standingsType: 'crosstable', announcementId: 401, vacationDays: 10,
      groups: [
        { name: 'A', players: GROUP_A },
        { name: 'Nord West', players: [10, 20, 30, 40].map(generatedNick) },
        { name: 'Süd & Ost', players: [15, 25, 35, 45].map(generatedNick) },
      ],
    },
    {
      id: 302, name: 'Chess960-Cup', chessType: 'c960', status: 'running', startDate: dateOf(start, -12), leader: 'hugo',
      timeControl: { days: 40, moves: 20 }, vacationDays: 0, groups: [{ name: '', players: CUP_960 }],
    },
    {
      id: 303, name: 'Nordsee-Pokal', chessType: 'std', status: 'finished', startDate: dateOf(start, -420), endDate: dateOf(start, -18),
      leader: 'clara', timeControl: { days: 30, moves: 10 }, standingsType: 'crosstable', groups: [{ name: '', players: NORDSEE }],
    },
    {
      id: 304, name: 'Offene Meisterschaft 2026', chessType: 'std', status: 'running', startDate: dateOf(start, -90), leader: 'rafael',
      timeControl: { days: 30, moves: 10 }, standingsType: 'championship', rounds: { current: 4, total: 7 }, vacationDays: 8,
      groups: [{ name: '', players: MEISTER }],
    },
  ];
  // More running tournaments than one page of the list holds, and finished ones with their winners.
  const next = randomFrom('tournaments');
  for (let i = 0; i < 28; i++) {
    const players = Array.from({ length: 5 + (i % 4) }, (_, k) => generatedNick((i * 3 + k * 11) % 110));
    list.push({
      id: 320 + i, name: `${KINDS[i % KINDS.length]}-Turnier 2026/${String(i + 1).padStart(2, '0')}`, chessType: i % 6 === 5 ? 'c960' : 'std',
      status: 'running', startDate: dateOf(start, -5 - Math.floor(next() * 150)), leader: 'oskar',
      timeControl: { days: [30, 20, 40][i % 3], moves: 10 }, groups: [{ name: '', players }],
    });
  }
  for (let i = 0; i < 8; i++) {
    const players = Array.from({ length: 6 }, (_, k) => generatedNick((i * 7 + k * 13) % 110));
    list.push({
      id: 360 + i, name: `${KINDS[(i + 2) % KINDS.length]}-Turnier 2025/${String(i + 1).padStart(2, '0')}`, chessType: 'std', status: 'finished',
      startDate: dateOf(start, -700 + i * 40), endDate: dateOf(start, -300 + i * 25), leader: 'clara', timeControl: { days: 30, moves: 10 },
      groups: [{ name: '', players }], winners: players.slice(0, 3).map((nick, k) => ({ place: k + 1, nick })),
    });
  }
  return list;
}

// The pairs of a round-robin of n players, round by round (the circle method): [[i, j], …] per round.
function circleRounds(n) {
  const seats = Array.from({ length: n }, (_, i) => i);
  const rounds = [];
  for (let r = 0; r < n - 1; r++) {
    rounds.push(Array.from({ length: n / 2 }, (_, k) => (r % 2 ? [seats[n - 1 - k], seats[k]] : [seats[k], seats[n - 1 - k]])));
    seats.splice(1, 0, seats.pop());
  }
  return rounds;
}

/**
 * The games of the tournaments, as rows of the games table (routes/games.mjs): finished ones with their result
 * and day, running ones with the days left. Pairs that already have a game in that table are left out.
 */
export function seedTournamentGames(taken = []) {
  const have = new Set(taken.map(([t, g, a, b]) => `${t}/${g}/${[a, b].sort().join('-')}`));
  const rows = [];
  let id = 5000;
  const outcome = (next) => (next() < 0.3 ? '1/2-1/2' : next() < 0.5 ? '1-0' : '0-1');
  const finished = (row, next, ended) => {
    const result = outcome(next);
    return { ...row, plies: 30 + Math.floor(next() * 40), result, endReason: result === '1/2-1/2' ? 'agreed' : 'resign', ended };
  };
  const roundRobin = (tournament, group, players, shape) => {
    const next = randomFrom(`${tournament}/${group}`);
    for (let i = 0; i < players.length; i++) {
      for (let j = i + 1; j < players.length; j++) {
        const [white, black] = (i + j) % 2 === 0 ? [players[i], players[j]] : [players[j], players[i]];
        if (have.has(`${tournament}/${group}/${[white, black].sort().join('-')}`)) continue;
        rows.push(shape({ id: id++, white, black, tournament, group }, next));
      }
    }
  };
  // Frühjahrs-Open: about a third finished, some of them in the last two days; the rest running.
  // bert's running games wait for his opponents: the tests of his dashboard count the games he is to move in.
  const waitsFor = (row, plies) => (row.white === 'bert' ? plies | 1 : row.black === 'bert' ? plies & ~1 : plies);
  const running = (row, next) =>
    next() < 0.38
      ? finished(row, next, next() < 0.2 ? -1 : -3 - Math.floor(next() * 34))
      : { ...row, plies: waitsFor(row, 8 + Math.floor(next() * 36)), due: 6 + Math.floor(next() * 24), last: -1 - Math.floor(next() * 5) };
  roundRobin(301, 'A', GROUP_A, running);
  roundRobin(301, 'Nord West', [10, 20, 30, 40].map(generatedNick), running);
  roundRobin(301, 'Süd & Ost', [15, 25, 35, 45].map(generatedNick), running);
  id = 5300;
  roundRobin(303, '', NORDSEE, (row, next) => finished(row, next, -30 - Math.floor(next() * 360)));
  // The championship: three rounds played, the fourth running.
  id = 5400;
  const next = randomFrom('meisterschaft');
  circleRounds(MEISTER.length).slice(0, 4).forEach((pairs, r) => {
    for (const [a, b] of pairs) {
      const row = { id: id++, white: MEISTER[a], black: MEISTER[b], tournament: 304, group: '', round: r + 1 };
      rows.push(r < 3 ? finished(row, next, -80 + r * 25) : { ...row, plies: 6 + Math.floor(next() * 20), due: 10 + Math.floor(next() * 15), last: -1 });
    }
  });
  // The Chess960 cup: first moves of three games.
  id = 5450;
  for (let k = 0; k < CUP_960.length; k += 2) {
    rows.push({ id: id++, white: CUP_960[k], black: CUP_960[k + 1], tournament: 302, group: '', chessType: 'c960', moves: ['14340', '64440'], due: 20 + k, last: -2 });
  }
  return rows;
}

// Announcements. `registrants` by nick with the day they registered (from start) and a comment; `places` null
// is open-ended. `webOnly`: handled only by the public web site. `tournament`: the id the tournament gets when
// the field is full.
export function seedAnnouncements(start) {
  const reg = (nick, days, comment = '') => ({ nick, registeredAt: timeOf(start, days, 19, 30), comment });
  return [
    {
      id: 401, title: 'Frühjahrs-Open 2026', shortName: 'Frühjahrs-Open', timeControl: { days: 30, moves: 10 }, places: 23,
      startDate: timeOf(start, -40, 0, 0), deadline: timeOf(start, -41, 23, 59), section: 'running', leader: 'oskar', elo: { min: null, max: null },
      chessType: 'std', rated: true, tournament: 301,
      descriptionHtml: '<p>Das offene Frühjahrsturnier in drei Gruppen. Jede Gruppe spielt ein <strong>Rundenturnier</strong>.</p>',
      registrants: [...GROUP_A.map((n, i) => reg(n, -70 + i)), ...[10, 20, 30, 40, 15, 25, 35, 45].map((i) => reg(generatedNick(i), -60))],
    },
    {
      id: 402, title: 'Sommer-Blitz im Fernschach', shortName: 'Sommer-Blitz', timeControl: { days: 10, moves: 10 }, places: 7,
      startDate: timeOf(start, 21, 0, 0), deadline: timeOf(start, 18, 23, 59), section: 'open', organizerName: 'Fernschachfreunde Nord',
      elo: { min: 0, max: null }, chessType: 'std',
      descriptionHtml: '<p>Kurze Bedenkzeit für den Sommer: <em>10 Tage für 10 Züge</em>.</p><ul><li>Rundenturnier zu siebt</li><li>Wertungspartien</li></ul>',
      registrants: [reg('clara', -5, 'Endlich wieder ein schnelles Turnier!'), reg('hugo', -4), reg('lucia', -3, 'Ci sono!'), reg('nora', -1)],
    },
    {
      id: 403, title: 'Chess960-Einladungsturnier', timeControl: { days: 40, moves: 20 }, places: null, startDate: timeOf(start, 35, 0, 0),
      deadline: null, section: 'open', leader: 'hugo', elo: { min: null, max: null }, chessType: 'c960', rated: false,
      descriptionHtml: '<p>Ein freundschaftliches Turnier ohne Wertung. Die Startstellung wird für jede Runde neu ausgelost.</p>',
      registrants: [
        reg('anna', -6, 'Gern dabei'),
        ...['hugo', 'ines', 'lucia', 'paula', 'rafael', 'clara'].map((n, i) => reg(n, -8 + (i % 3))),
        ...[2, 4, 6, 8, 12].map((i) => reg(generatedNick(i), -7)),
      ],
    },
    {
      id: 404, title: 'Meisterklasse 2026', timeControl: { days: 60, moves: 10 }, places: 9, startDate: timeOf(start, 50, 0, 0),
      deadline: timeOf(start, 45, 12, 0), section: 'open', leader: 'dmitri', elo: { min: 1900, max: null }, chessType: 'std',
      descriptionHtml: '<p>Für Spielerinnen und Spieler ab <strong>1900</strong> Elo.</p><script>alert(1)</script>',
      registrants: ['clara', 'dmitri', 'rafael', 'hugo', 'elena'].map((n, i) => reg(n, -10 + i)),
    },
    {
      id: 405, title: 'Mannschafts-Fernturnier der Länder', timeControl: { days: 50, moves: 10 }, places: 12, startDate: timeOf(start, 60, 0, 0),
      deadline: timeOf(start, 40, 23, 59), section: 'open', organizerName: 'Internationaler Fernschachbund', elo: { min: null, max: 2300 },
      chessType: 'std', webOnly: true, descriptionHtml: '<p>Die Anmeldung läuft über die Mannschaftsführer auf der Website.</p>',
      registrants: [],
    },
    {
      id: 406, title: 'Herbst-Rundturnier', shortName: 'Herbst-Rundturnier', timeControl: { days: 30, moves: 10 }, places: 7,
      startDate: null, deadline: null, section: 'open', leader: 'oskar', elo: { min: 1500, max: 2000 }, chessType: 'std', tournament: 310,
      descriptionHtml: '<p>Das Turnier beginnt, sobald sieben Teilnehmer angemeldet sind.</p>',
      registrants: ['felix', 'greta', 'jonas', 'mikko', 'oskar', 'paula'].map((n, i) => reg(n, -20 + i * 2)),
    },
  ];
}

// ---- challenges (by nick; `to` null is an open challenge)

export function seedChallenges(start) {
  const base = { daysPerBatch: 30, movesPerBatch: 10, maxCarryOverDays: 0, colorPreference: '?', chessType: 'std', rated: true, allowSpectators: true, doubleRound: false };
  return [
    { ...base, id: 501, from: 'clara', to: 'anna', colorPreference: 'W', message: 'Lust auf eine Partie Französisch?', createdAt: timeOf(start, -2), expiresAt: timeOf(start, 12) },
    { ...base, id: 502, from: 'hugo', to: 'anna', chessType: 'c960', daysPerBatch: 20, message: 'Une partie de Chess960 ?', createdAt: timeOf(start, -1), expiresAt: timeOf(start, 6) },
    { ...base, id: 503, from: 'paula', to: null, colorPreference: 'S', message: 'Offen für alle zwischen 1600 und 1900.', eloMin: 1600, eloMax: 1900, createdAt: timeOf(start, -3), expiresAt: timeOf(start, 11) },
    { ...base, id: 504, from: 'mikko', to: null, daysPerBatch: 10, rated: false, message: 'Quick friendly game, anyone?', createdAt: timeOf(start, -1), expiresAt: timeOf(start, 2) },
    { ...base, id: 505, from: 'anna', to: 'dmitri', daysPerBatch: 60, message: 'Revanche für das letzte Turnier?', createdAt: timeOf(start, -4), expiresAt: timeOf(start, 10) },
    { ...base, id: 506, from: 'nora', to: 'bert', message: 'Hello from Berlin – a friendly game?', createdAt: timeOf(start, -1), expiresAt: timeOf(start, 13) },
  ];
}

// ---- messages (by nick; `from` null is a message of the service itself)

const CHAT = [
  ['Glückwunsch', 'Glückwunsch zum Sieg, das Endspiel war sehr sauber gespielt.'],
  ['Urlaubspause', 'Ich mache ab nächster Woche zwei Wochen Pause, die Zeit ruht dann.'],
  ['Analyse unserer Partie', 'Nach 23… Td8 hätte ich wohl besser Lc5 gespielt. Was meinen Sie?'],
  ['Revanche?', 'Hätten Sie Lust auf eine Revanche mit vertauschten Farben?'],
  ['Eröffnungsfrage', 'Spielen Sie gegen Französisch lieber die Vorstoßvariante oder Tarrasch?'],
  ['Danke für die Partie', 'Danke für die spannende Partie, bis zum nächsten Turnier!'],
];

export function seedMessages(start) {
  const list = [
    { id: 601, from: 'clara', to: 'anna', subject: 'Turnier im Frühjahr', body: 'Hallo Anna, spielst du im Frühjahrs-Open mit?', sentAt: timeOf(start, -1, 18, 5), read: false },
    { id: 602, from: 'felix', to: 'anna', subject: 'Urlaub', body: 'Ich bin ab morgen zehn Tage im Urlaub.', sentAt: timeOf(start, -1, 22, 40), read: false },
    { id: 603, from: 'anna', to: 'clara', subject: 'Re: Turnier im Frühjahr', body: 'Ja, ich bin dabei!', sentAt: timeOf(start, -1, 20, 10), read: true },
    {
      id: 604, from: null, to: 'anna', subject: 'Ihre Gruppe im Frühjahrs-Open 2026', sentAt: timeOf(start, -40, 6, 0), read: true,
      body: 'Das Turnier hat begonnen.\nSie spielen in Gruppe A mit 15 Teilnehmern.\n\nViel Erfolg wünscht das veldaKorrin-Team.',
    },
    {
      id: 605, from: 'oskar', to: 'anna', subject: 'AW: Remisangebot', sentAt: timeOf(start, -2, 21, 15), read: true,
      body: 'Guten Abend,\n\nich habe Ihnen Remis angeboten.\nDie Stellung ist nach meiner Analyse ausgeglichen:\n  – Läuferpaar gegen besseren Bauern\n  – keine offenen Linien\n\nGruß aus Winterthur\nOskar',
    },
    { id: 606, from: 'anna', to: 'oskar', subject: 'Remisangebot', body: 'Ich überlege mir Ihr Angebot noch bis morgen.', sentAt: timeOf(start, -2, 19, 0), read: true },
    { id: 607, from: 'anna', to: 'hugo', subject: 'Chess960-Cup', body: 'Bonjour Hugo, merci pour l’invitation !', sentAt: timeOf(start, -13, 9, 30), read: false },
    { id: 608, from: 'nora', to: 'bert', subject: 'Hello', body: 'Welcome to the club, Bert!', sentAt: timeOf(start, -3, 10, 0), read: true },
  ];
  // Older, read messages, so that anna's inbox runs to a second page.
  const people = ['clara', 'dmitri', 'elena', 'hugo', 'lucia', 'nora', 'oskar', 'paula', 'rafael', 'jonas'];
  for (let i = 0; i < 52; i++) {
    const [subject, body] = CHAT[i % CHAT.length];
    list.push({ id: 620 + i, from: people[i % people.length], to: 'anna', subject, body, sentAt: timeOf(start, -4 - i * 3, 8 + (i % 12), (i * 7) % 60), read: true });
  }
  return list;
}

// ---- vacations (by nick): the year's quota with tournament allowances, and entries by day from start

export function seedVacations(start) {
  return {
    anna: {
      quota: { yearlyDays: 30, remainingDays: 21, tournaments: [{ tournamentId: 301, allowedDays: 10, remainingDays: 0 }, { tournamentId: 304, allowedDays: 8, remainingDays: 6 }] },
      vacations: [
        { id: 801, from: 20, to: 23, note: 'Familienbesuch' },
        { id: 802, from: -2, to: 2, tournamentId: 304, note: '' },
        { id: 803, from: -60, to: -55, specialLeave: true, note: 'Umzug' },
      ],
    },
    bert: { quota: { yearlyDays: 30, remainingDays: 30, tournaments: [{ tournamentId: 301, allowedDays: 10, remainingDays: 10 }] }, vacations: [] },
  };
}

// ---- news (the feed's three kinds)

export function seedNews(start) {
  return [
    {
      type: 'news', id: 701, date: dateOf(start, -1), isNew: true, title: 'Neue Bedenkzeit-Anzeige',
      teaser: 'Die Restzeit jeder Partie steht jetzt in der Partieliste.',
      html: '<p>Ab sofort zeigt die Partieliste die <strong>Restzeit</strong> jeder Partie. Mehr dazu in der <a href="https://www.veldakorrin.de/hilfe">Hilfe</a>.</p><ul><li>rot: weniger als zwei Tage</li><li>grau: genug Zeit</li></ul>',
    },
    { type: 'turnierstart', id: 702, date: dateOf(start, -12), tournamentId: 302, name: 'Chess960-Cup', groups: 1 },
    { type: 'ausschreibung', id: 703, date: dateOf(start, -5), announcementId: 402, name: 'Sommer-Blitz im Fernschach', deadline: timeOf(start, 18, 23, 59), isNew: true },
    { type: 'turnierstart', id: 704, date: dateOf(start, -40), tournamentId: 301, announcementId: 401, name: 'Frühjahrs-Open 2026', groups: 3 },
    { type: 'ausschreibung', id: 705, date: dateOf(start, -8), announcementId: 403, title: 'Chess960-Einladungsturnier', deadline: null },
    { id: 706, date: dateOf(start, -30), title: 'Wartungsarbeiten am Sonntag', teaser: 'Der Dienst ist am Sonntag von 6 bis 7 Uhr nicht erreichbar.', html: '<p>Wir spielen ein Update ein. Laufende Bedenkzeiten werden angehalten.</p>' },
    { type: 'news', id: 707, date: dateOf(start, -60), title: 'Willkommen im neuen Jahr', teaser: 'Rückblick auf die Turniere des Vorjahres.', html: '<p>Danke für ein schönes Schachjahr!</p>' },
    { type: 'news', id: 708, date: dateOf(start, -90), title: 'Neue Figurensätze', teaser: 'Drei neue Figurensätze stehen in den Einstellungen bereit.', html: '<p>Probieren Sie die neuen Sätze aus.</p>' },
    { type: 'news', id: 709, date: dateOf(start, -120), title: 'Chess960 für alle', teaser: 'Chess960-Partien sind jetzt auch ohne Mitgliedschaft möglich.', html: '<p>Viel Spaß!</p>' },
    { type: 'news', id: 710, date: dateOf(start, -150), title: 'Herbstturniere', teaser: 'Die Anmeldung für die Herbstturniere läuft.', html: '<p>Jetzt anmelden.</p>' },
  ];
}
