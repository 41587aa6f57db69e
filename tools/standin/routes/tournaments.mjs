// Tournaments of the demo world: the lists (running and finished for everybody, a member's own), one
// tournament with its groups and standings, and its games. Standings are worked out from the games
// (routes/games.mjs), so a game that ends changes the table: crosstables with Sonneborn-Berger, the
// championship with Buchholz, else a plain participant list.

import { sendError, sendJson } from '../http.mjs';
import { DAY, seedTournaments } from '../seed.mjs';
import { memberByNick, ratingOf, realNameOf, startOf } from './demo-members.mjs';
import { gamesOf, listItem } from './games.mjs';
import { bearer, requireMember } from './oauth.mjs';

const LIST_PAGE = 25;
const GAMES_PAGE = 30;
// A result counts as fresh while its game ended no longer ago than this.
const FRESH_MS = 3 * DAY;

/** Tournaments started by a full registration outlive a restart. */
export const kept = ['tournaments'];

export function reset(state) {
  state.tournaments = seedTournaments(startOf(state));
}

/** The per-server tournaments, made on first use. */
export function tournamentsOf(state) {
  if (!state.tournaments) reset(state);
  return state.tournaments;
}

export function tournamentById(state, id) {
  return tournamentsOf(state).find((t) => String(t.id) === String(id)) ?? null;
}

/** Adds a tournament (an announcement whose field is full); answers it. */
export function addTournament(state, tournament) {
  tournamentsOf(state).push(tournament);
  return tournament;
}

const person = (state, nick) => {
  const m = memberByNick(state, nick);
  return { nick: m?.nick ?? nick, realName: realNameOf(m) };
};

const pointsOf = (result, white) => (result === '1/2-1/2' ? 0.5 : result === '1-0' ? (white ? 1 : 0) : result === '0-1' ? (white ? 0 : 1) : '*');

function groupGames(state, t, group) {
  return gamesOf(state).filter((g) => g.tournament === t.id && (g.group ?? '') === group.name);
}

// Per player of a group (by member id): the games with colour, opponent and points ('*' while running).
function gamesByPlayer(state, t, group) {
  const ids = group.players.map((nick) => memberByNick(state, nick)?.id);
  const table = new Map(ids.map((id) => [id, []]));
  for (const g of groupGames(state, t, group)) {
    const endedAt = g.finished ? Date.parse(g.played.at(-1)?.at ?? '') : NaN;
    const fresh = g.finished && Date.now() - endedAt <= FRESH_MS;
    for (const [me, other, white] of [[g.white, g.black, true], [g.black, g.white, false]]) {
      table.get(me)?.push({ game: g, opponent: other, white, result: g.finished ? pointsOf(g.result, white) : '*', fresh });
    }
  }
  return { ids, table };
}

const sum = (list) => list.reduce((a, b) => a + b, 0);
const finishedOf = (entries) => entries.filter((e) => e.result !== '*');

function crosstable(state, t, group) {
  const { ids, table } = gamesByPlayer(state, t, group);
  const points = new Map(ids.map((id) => [id, sum(finishedOf(table.get(id)).map((e) => e.result))]));
  const rows = ids.map((id, i) => {
    const entries = table.get(id);
    const byOpponent = new Map();
    for (const e of entries) {
      const nr = ids.indexOf(e.opponent) + 1;
      if (!byOpponent.has(nr)) byOpponent.set(nr, { opponentNr: nr });
      byOpponent.get(nr)[e.white ? 'white' : 'black'] = { gameId: e.game.id, result: e.result, fresh: e.fresh };
    }
    const m = memberByNick(state, group.players[i]);
    return {
      nr: i + 1,
      player: person(state, group.players[i]),
      elo: ratingOf(m, t.chessType)?.elo ?? null,
      points: points.get(id),
      finished: finishedOf(entries).length,
      sb: sum(finishedOf(entries).map((e) => e.result * points.get(e.opponent))),
      results: [...byOpponent.values()],
    };
  });
  rows.sort((a, b) => b.points - a.points || b.sb - a.sb || a.nr - b.nr);
  return rows.map((r, i) => ({ rank: i + 1, ...r }));
}

function championship(state, t, group) {
  const { ids, table } = gamesByPlayer(state, t, group);
  const points = new Map(ids.map((id) => [id, sum(finishedOf(table.get(id)).map((e) => e.result))]));
  const rows = ids.map((id, i) => {
    const m = memberByNick(state, group.players[i]);
    const entries = table.get(id);
    return {
      player: person(state, group.players[i]),
      elo: ratingOf(m, t.chessType)?.elo ?? null,
      points: points.get(id),
      buchholz: sum(entries.map((e) => points.get(e.opponent) ?? 0)),
      results: entries
        .sort((a, b) => (a.game.round ?? 0) - (b.game.round ?? 0))
        .map((e) => {
          const o = ids.includes(e.opponent) ? person(state, group.players[ids.indexOf(e.opponent)]) : { nick: null, realName: null };
          return { gameId: e.game.id, color: e.white ? 'W' : 'S', opponentNick: o.nick, opponentId: e.opponent, opponentRealName: o.realName, result: e.result };
        }),
    };
  });
  rows.sort((a, b) => b.points - a.points || b.buchholz - a.buchholz);
  return rows.map((r, i) => ({ place: i + 1, rank: i + 1, ...r }));
}

function participants(state, t, group) {
  return group.players.map((nick) => {
    const m = memberByNick(state, nick);
    const realName = realNameOf(m);
    return { nick: m?.nick ?? nick, name: realName ?? nick, realName, elo: ratingOf(m, t.chessType)?.elo ?? null };
  });
}

function standingsOf(state, t, group) {
  if (t.standingsType === 'crosstable') return crosstable(state, t, group);
  if (t.standingsType === 'championship') return championship(state, t, group);
  return null;
}

function statistics(state, t) {
  const games = gamesOf(state).filter((g) => g.tournament === t.id);
  return { games: games.length, finished: games.filter((g) => g.finished).length };
}

// The first three: from the standings of a finished tournament's only group, else as the demo data names them.
function winnersOf(state, t) {
  if (t.status !== 'finished') return [];
  if (t.winners) return t.winners.map((w) => ({ place: w.place, ...person(state, w.nick), name: person(state, w.nick).nick }));
  const rows = standingsOf(state, t, t.groups[0]) ?? [];
  return rows.slice(0, 3).map((r, i) => ({ place: i + 1, ...r.player, name: r.player.nick }));
}

const groupOfMember = (t, m) => (m ? t.groups.find((g) => g.players.some((n) => n.toLowerCase() === m.nick.toLowerCase())) ?? null : null);

/** One row of the tournament lists; with the member's group, place and progress when given a member. */
function entry(state, t, m = null) {
  const stats = statistics(state, t);
  const row = {
    id: t.id,
    name: t.name,
    chessType: t.chessType,
    status: t.status,
    startDate: t.startDate,
    winners: winnersOf(state, t),
  };
  if (stats.games) row.progress = { games: stats.games, finished: stats.finished, percent: Math.round((stats.finished / stats.games) * 100) };
  const group = groupOfMember(t, m);
  if (group) {
    if (t.groups.length > 1) row.myGroup = group.name;
    const standing = standingsOf(state, t, group)?.find((r) => r.player.nick === m.nick);
    if (standing) row.place = standing.place ?? standing.rank;
    const mine = groupGames(state, t, group).filter((g) => g.white === m.id || g.black === m.id);
    if (mine.length) {
      const done = mine.filter((g) => g.finished).length;
      row.progress = { games: mine.length, finished: done, percent: Math.round((done / mine.length) * 100) };
    }
  }
  return row;
}

function pageOf(query, size) {
  const page = Math.max(1, Number.parseInt(query.get('page') ?? '1', 10) || 1);
  const pageSize = Math.min(100, Math.max(1, Number.parseInt(query.get('pageSize') ?? String(size), 10) || size));
  return { page, pageSize };
}

export function register(api, ctx) {
  const { state } = ctx;
  tournamentsOf(state);

  api.get('/api/tournaments', (req, res, { query }) => {
    const status = query.get('status') === 'finished' ? 'finished' : 'running';
    const q = (query.get('q') ?? '').trim().toLowerCase();
    const { page, pageSize } = pageOf(query, LIST_PAGE);
    const found = tournamentsOf(state)
      .filter((t) => t.status === status && (!q || t.name.toLowerCase().includes(q)))
      .sort((a, b) => (status === 'finished' ? String(b.endDate).localeCompare(String(a.endDate)) : String(b.startDate).localeCompare(String(a.startDate))) || a.id - b.id);
    const who = bearer(req, state).member ?? null;
    sendJson(res, 200, {
      success: true,
      tournaments: found.slice((page - 1) * pageSize, page * pageSize).map((t) => entry(state, t, who)),
      total: found.length,
      page,
      pageSize,
    });
  });

  api.get('/api/tournaments/mine', (req, res, { query }) => {
    const m = requireMember(req, res, state);
    if (!m) return;
    const status = query.get('status') === 'finished' ? 'finished' : 'running';
    const mine = tournamentsOf(state).filter((t) => t.status === status && groupOfMember(t, m));
    sendJson(res, 200, { success: true, tournaments: mine.map((t) => entry(state, t, m)), total: mine.length });
  });

  api.get('/api/tournaments/:id', (req, res, { params, query }) => {
    const t = tournamentById(state, params.id);
    if (!t) return sendError(res, 404, 'tournament_not_found', 'Tournament not found');
    const m = bearer(req, state).member ?? null;
    const wanted = query.get('group');
    const group = wanted !== null && wanted !== '' ? t.groups.find((g) => g.name === wanted) : groupOfMember(t, m) ?? t.groups[0];
    if (!group) return sendError(res, 404, 'group_not_found', 'No such group in this tournament');
    const leader = memberByNick(state, t.leader);
    sendJson(res, 200, {
      success: true,
      tournament: {
        id: t.id,
        name: t.name,
        chessType: t.chessType,
        status: t.status,
        timeControl: t.timeControl,
        statistics: statistics(state, t),
        leader: leader ? { nick: leader.nick, realName: realNameOf(leader) } : null,
        startDate: t.startDate,
        endDate: t.endDate ?? null,
        winners: winnersOf(state, t).map(({ place, name }) => ({ place, name })),
        groups: t.groups.length > 1 ? t.groups.map((g) => g.name) : [],
        group: group.name || null,
        ...(t.standingsType ? { standingsType: t.standingsType, standings: standingsOf(state, t, group) } : {}),
        participants: participants(state, t, group),
        ...(t.rounds ? { rounds: t.rounds } : {}),
        tournamentVacationDays: t.vacationDays ?? 0,
      },
    });
  });

  api.get('/api/tournaments/:id/games', (req, res, { params, query }) => {
    const t = tournamentById(state, params.id);
    if (!t) return sendError(res, 404, 'tournament_not_found', 'Tournament not found');
    const wanted = query.get('group') ?? '';
    const reader = bearer(req, state).member ?? null;
    const games = gamesOf(state)
      .filter((g) => g.tournament === t.id && (wanted === '' || (g.group ?? '') === wanted))
      .sort((a, b) => Number(a.finished) - Number(b.finished) || String(b.played.at(-1)?.at ?? '').localeCompare(String(a.played.at(-1)?.at ?? '')) || a.id - b.id);
    const { page, pageSize } = pageOf(query, GAMES_PAGE);
    sendJson(res, 200, {
      success: true,
      items: games.slice((page - 1) * pageSize, page * pageSize).map((g) => listItem(state, g, reader)),
      total: games.length,
      page,
      pageSize,
    });
  });
}
