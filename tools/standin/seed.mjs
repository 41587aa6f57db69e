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
      nick: `${NICK_A[i % NICK_A.length]}${NICK_B[Math.floor(i / NICK_A.length) % NICK_B.length]}${i < NICK_A.length * NICK_B.length ? '' : i}`,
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

export function seedTournaments(start) {
  return [
    { id: 301, name: 'Frühjahrs-Open 2026', groups: 3, announcementId: 401, startDate: dateOf(start, -40), status: 'running' },
    { id: 302, name: 'Chess960-Cup', groups: 1, announcementId: null, startDate: dateOf(start, -12), status: 'running' },
    { id: 303, name: 'Nordsee-Pokal', groups: 1, announcementId: null, startDate: dateOf(start, -400), status: 'finished' },
  ];
}

export function seedAnnouncements(start) {
  return [
    { id: 401, title: 'Frühjahrs-Open 2026', timeControl: { days: 30, moves: 10 }, participants: 21, registered: 21, startDate: dateOf(start, -40), section: 'running' },
    { id: 402, title: 'Sommer-Blitz im Fernschach', timeControl: { days: 10, moves: 10 }, participants: 7, registered: 4, startDate: dateOf(start, 21), deadline: timeOf(start, 18, 23, 59), section: 'open' },
    { id: 403, title: 'Chess960-Einladungsturnier', timeControl: { days: 40, moves: 20 }, participants: null, registered: 12, startDate: dateOf(start, 35), deadline: null, section: 'open' },
    { id: 404, title: 'Senioren-Meisterschaft', timeControl: { days: 60, moves: 10 }, participants: 9, registered: 8, startDate: dateOf(start, 50), deadline: dateOf(start, 45), section: 'open' },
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

// ---- messages

export function seedMessages(start) {
  return [
    { id: 601, from: 'clara', to: 'anna', subject: 'Turnier im Frühjahr', body: 'Hallo Anna, spielst du im Frühjahrs-Open mit?', sentAt: timeOf(start, -1, 18, 5), read: false },
    { id: 602, from: 'felix', to: 'anna', subject: 'Urlaub', body: 'Ich bin ab morgen zehn Tage im Urlaub.', sentAt: timeOf(start, 0, 7, 40), read: false },
    { id: 603, from: 'anna', to: 'clara', subject: 'Re: Turnier im Frühjahr', body: 'Ja, ich bin dabei!', sentAt: timeOf(start, -1, 20, 10), read: true },
  ];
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
