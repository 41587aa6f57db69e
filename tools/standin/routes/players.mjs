// Players of the demo world: the rating ranking, the nick suggestions, the search, the player answer, the
// rating history and the players' photos (made here as small SVG images, served under /fotos/).
//
// What each account shows is listed in docs/standin-and-fakeshell.md. A reader without full membership gets
// members_only for the rating history of others; jonas keeps his history private (elo_log_private).

import { sendError, sendJson } from '../http.mjs';
import { dayOf, seedHistory } from '../seed.mjs';
import { memberByNick, membersOf, ratingOf, realNameOf, startOf } from './demo-members.mjs';
import { gamesOf } from './games.mjs';
import { bearer } from './oauth.mjs';

const TYPES = ['std', 'c960'];

const active = (m) => (m.status ?? 'active') === 'active';
const ranked = (m, chessType) => active(m) && !!ratingOf(m, chessType);
const photoPath = (m) => (m.photo ? `/fotos/${encodeURIComponent(m.nick)}.svg` : null);
const isoDay = (state, days) => (typeof days === 'number' ? new Date(dayOf(startOf(state), days)).toISOString().slice(0, 10) : null);

/** The ranking of a chess type: active players with a rating, best first. */
export function ranking(state, chessType) {
  return membersOf(state)
    .filter((m) => ranked(m, chessType))
    .sort((a, b) => ratingOf(b, chessType).elo - ratingOf(a, chessType).elo || a.nick.localeCompare(b.nick))
    .map((m, i) => ({ member: m, rank: i + 1 }));
}

function nameOf(m) {
  if (m.status === 'anonymized') return undefined;
  return { first: m.firstName ?? null, last: m.lastName ?? null, title: m.title ?? null };
}

function vnTitle(state, m) {
  if (!m.vnTitle) return null;
  const until = isoDay(state, m.vnTitle.until);
  const valid = m.vnTitle.valid ?? m.vnTitle.until > 0;
  return { title: m.vnTitle.title, valid, validUntil: until };
}

function rankingRow(state, { member: m, rank }, chessType) {
  const r = ratingOf(m, chessType);
  return {
    rank,
    id: m.id,
    nick: m.nick,
    title: m.iccfTitle ?? '--',
    vnTitle: vnTitle(state, m),
    name: m.hideName ? null : { first: m.firstName ?? null, last: m.lastName ?? null },
    nameHidden: !!m.hideName,
    realName: realNameOf(m),
    elo: r.elo,
    ratedGames: r.ratedGames,
  };
}

// Results over the world's games plus the player's earlier rated games, split into wins, draws and losses.
function stats(state, m) {
  const games = gamesOf(state).filter((g) => g.white === m.id || g.black === m.id);
  const of = (chessType) => {
    const mine = games.filter((g) => chessType === 'all' || g.chessType === chessType);
    const earlier = chessType === 'all' ? TYPES.reduce((s, t) => s + (ratingOf(m, t)?.ratedGames ?? 0), 0) : ratingOf(m, chessType)?.ratedGames ?? 0;
    const won = Math.round(earlier * 0.42) + mine.filter((g) => g.finished && g.loser === (g.white === m.id ? 'black' : 'white')).length;
    const drawn = Math.round(earlier * 0.31) + mine.filter((g) => g.finished && !g.loser).length;
    const finished = earlier + mine.filter((g) => g.finished).length;
    const lost = Math.max(0, finished - won - drawn);
    return {
      running: mine.filter((g) => !g.finished).length,
      finished,
      won: { total: won },
      drawn: { total: drawn },
      lost: { total: lost },
      timeoutRate: finished ? Math.round((m.id % 7) * 0.35 * 10) / 10 : null,
      winRate: finished ? Math.round((won / finished) * 1000) / 10 : null,
    };
  };
  return { all: of('all'), ...Object.fromEntries(TYPES.filter((t) => ratingOf(m, t)).map((t) => [t, of(t)])) };
}

/** The player answer as a reader sees it; what the reader may not see is left out. */
function playerAnswer(state, m, reader) {
  const self = reader?.id === m.id;
  const ratings = {};
  for (const t of TYPES) {
    const r = ratingOf(m, t);
    if (!r) continue;
    const place = ranking(state, t).find((x) => x.member === m);
    ratings[t] = { elo: r.elo, rank: place?.rank ?? null, ratedGames: r.ratedGames, performance: r.performance ?? null };
  }
  const status = m.status ?? 'active';
  const answer = {
    id: m.id,
    nick: m.nick,
    status,
    accountStatus: 'approved',
    canChallenge: !!reader && !self && status === 'active',
    canMessage: !!reader && !self && status === 'active',
    iccfTitle: m.iccfTitle ?? '--',
    vnTitle: vnTitle(state, m),
    ratings,
    chessTypes: m.chessTypes ?? TYPES.filter((t) => ratingOf(m, t)),
    stats: stats(state, m),
    eloHistoryVisible: !m.privateHistory || self,
    memberSince: isoDay(state, m.since),
    lastSeen: isoDay(state, m.lastSeen),
    visits: m.visits ?? null,
  };
  if (status === 'anonymized') return { ...answer, nameHidden: true, canMessage: false, canChallenge: false };
  return {
    ...answer,
    name: m.hideName && !self ? undefined : nameOf(m),
    nameHidden: !!m.hideName,
    photoPath: photoPath(m),
    photoHidden: false,
    tournamentSuccesses: m.wins ?? { first: 0, second: 0, third: 0 },
    birthDate: m.birthDate ?? null,
    gender: m.gender ?? '-',
    experienceLevel: m.experience ? { label: m.experience } : null,
    computerUse: m.computerUse ?? null,
    teams: m.teams?.map((name, i) => (i % 2 ? name : { name })) ?? [],
    iccf: m.iccf ?? null,
    email: self ? m.email : undefined,
    city: m.city ?? null,
    state: m.state ?? null,
    country: m.country ?? null,
    description: m.description ?? '',
    vacationUntil: typeof m.vacation === 'number' ? isoDay(state, m.vacation) : null,
  };
}

function photo(m) {
  const letter = (m.firstName ?? m.nick).slice(0, 1).toUpperCase();
  return `<svg xmlns="http://www.w3.org/2000/svg" width="112" height="112" viewBox="0 0 112 112"><rect width="112" height="112" fill="${m.photo}"/><circle cx="56" cy="44" r="22" fill="#f3e6d8"/><path d="M16 112c4-26 20-38 40-38s36 12 40 38z" fill="#f3e6d8"/><text x="56" y="52" font-family="sans-serif" font-size="20" text-anchor="middle" fill="${m.photo}">${letter}</text></svg>`;
}

const intOf = (v, fallback) => {
  const n = Number.parseInt(v ?? '', 10);
  return Number.isFinite(n) ? n : fallback;
};

function suggestions(state, q, limit) {
  const needle = String(q ?? '').trim().toLowerCase();
  if (needle.length < 1) return [];
  const found = membersOf(state).filter((m) => m.status !== 'anonymized' && !m.external && m.nick.includes(needle));
  found.sort((a, b) => Number(!a.nick.startsWith(needle)) - Number(!b.nick.startsWith(needle)) || a.nick.localeCompare(b.nick));
  return found.slice(0, limit);
}

export function register(api, ctx) {
  const { state } = ctx;

  api.get('/fotos/:file', (req, res, { params }) => {
    const m = /^(.+)\.svg$/.exec(params.file);
    const member = m ? memberByNick(state, m[1]) : null;
    if (!member?.photo) return sendError(res, 404, 'not_found', 'No such photo');
    const body = photo(member);
    res.writeHead(200, { 'Content-Type': 'image/svg+xml', 'Content-Length': Buffer.byteLength(body), 'Cache-Control': 'max-age=3600' });
    res.end(req.method === 'HEAD' ? undefined : body);
  });

  api.get('/api/players/ranking', (req, res, { query }) => {
    const chessType = query.get('chessType') === 'c960' ? 'c960' : 'std';
    const pageSize = Math.min(100, Math.max(1, intOf(query.get('pageSize'), 50)));
    const all = ranking(state, chessType);
    const reader = bearer(req, state).member ?? null;
    let page = Math.max(1, intOf(query.get('page'), 1));
    let me;
    if (query.get('me') === '1') {
      const mine = reader ? all.find((x) => x.member.id === reader.id) : null;
      me = mine ? { rank: mine.rank, page: Math.ceil(mine.rank / pageSize) } : { rank: null, page: null };
      if (mine) page = me.page;
    }
    const items = all.slice((page - 1) * pageSize, page * pageSize).map((x) => rankingRow(state, x, chessType));
    sendJson(res, 200, { success: true, items, page, pageSize, total: all.length, hasMore: page * pageSize < all.length, ...(me ? { me } : {}) });
  });

  api.get('/api/players/autocomplete', (req, res, { query }) => {
    const limit = Math.min(20, Math.max(1, intOf(query.get('limit'), 8)));
    const list = suggestions(state, query.get('q'), limit).map((m) => ({ id: m.id, nickname: m.nick, realName: realNameOf(m) }));
    sendJson(res, 200, { success: true, suggestions: list });
  });

  api.get('/api/players', (req, res, { query }) => {
    if (!bearer(req, state).member) return sendError(res, 401, 'unauthorized', 'Authentication required');
    const pageSize = Math.min(100, Math.max(1, intOf(query.get('pageSize'), 30)));
    const needle = String(query.get('q') ?? '').trim().toLowerCase();
    const found = needle.length < 2 ? [] : membersOf(state).filter((m) => {
      if (m.status === 'anonymized' || m.external) return false;
      return m.nick.includes(needle) || (!m.hideName && (realNameOf(m) ?? '').toLowerCase().includes(needle));
    });
    const players = found.slice(0, pageSize).map((m) => ({ id: m.id, nickname: m.nick, elo: ratingOf(m)?.elo ?? null, realName: realNameOf(m) }));
    sendJson(res, 200, { success: true, players, total: found.length });
  });

  api.get('/api/players/:nick', (req, res, { params }) => {
    const m = memberByNick(state, params.nick);
    if (!m || m.external) return sendError(res, 404, 'player_not_found', 'Player not found');
    sendJson(res, 200, { success: true, player: playerAnswer(state, m, bearer(req, state).member ?? null) });
  });

  api.get('/api/players/:nick/elo-history', (req, res, { params, query }) => {
    const m = memberByNick(state, params.nick);
    if (!m || m.external) return sendError(res, 404, 'player_not_found', 'Player not found');
    const reader = bearer(req, state).member ?? null;
    const self = reader?.id === m.id;
    if (!self && !reader?.member) return sendError(res, 403, 'members_only', 'Members only');
    if (!self && m.privateHistory) return sendError(res, 403, 'elo_log_private', 'The rating history is private');
    const chessType = query.get('chessType') === 'c960' ? 'c960' : 'std';
    sendJson(res, 200, { success: true, chessType, points: seedHistory(m, chessType, startOf(state)) });
  });
}
