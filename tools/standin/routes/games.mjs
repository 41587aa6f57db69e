// Demo games of the demo world: the game as the game page loads it, the move request, and the game lists
// (own running games, search by player and status, the watch list, the most watched games). The stand-in
// plays standard chess with chess.js; a move counts only at the game's next half-move number, by the player
// to move, in a running game, so that a move sent twice is refused the second time as the service does.
//
// Switch (POST /__standin/games, JSON): {"bulk": n} gives anna n more running games (for the list benchmark),
// {"bulk": 0} removes them again.

import { readFileSync } from 'node:fs';
import { Chess } from 'chess.js';
import { readBody, readText, sendError, sendJson } from '../http.mjs';
import { DAY, dayOf, randomFrom, seedTournamentGames, seedTournaments } from '../seed.mjs';
import { memberById, memberByNick, membersOf, ratingOf, realNameOf, startOf } from './demo-members.mjs';
import { collectionGame } from './collection.mjs';
import { bearer, requireMember } from './oauth.mjs';
import * as play from './play.mjs';
import { signal } from '../signals.mjs';

const START = 'rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1';
const FILES = 'abcdefgh';
const PROMO_TO_CODE = { q: 'D', r: 'T', b: 'L', n: 'S' };
// SAN in German letters, as the service writes movePGN.
const GERMAN = { Q: 'D', R: 'T', B: 'L', N: 'S' };
const BULK_FROM = 9000;

// The games of the demo world. Players by nick; `moves` are move codes, or `plies` half-moves made up from
// the game's id; `due` = days left for the side to move on the day the stand-in starts; `ended` / `last` =
// day of the last move (negative: before the start). Add a game here with the state it should show.
const R = (id, white, black, plies, extra = {}) => ({ id, white, black, plies, ...extra });
const TABLE = [
  // anna (white) to move at half-move 3; bert to move; one finished. Tests of the move queue rely on these.
  { id: 4711, white: 'anna', black: 'bert', moves: ['14340', '64440'], due: 12 },
  { id: 4712, white: 'anna', black: 'bert', moves: ['14340', '64440', '06250'], due: 20 },
  { id: 4713, white: 'bert', black: 'anna', moves: ['14340', '64440'], result: '1-0', endReason: 'resign', loser: 'black', ended: -30 },
  // anna to move: overdue, due today, tomorrow, later; one with a draw offer of the opponent.
  R(4720, 'anna', 'clara', 24, { due: -1, tournament: 301, group: 'A' }),
  R(4721, 'hugo', 'anna', 17, { due: 0 }),
  R(4722, 'anna', 'felix', 30, { due: 1 }),
  R(4723, 'lucia', 'anna', 21, { due: 5, tournament: 301, group: 'A' }),
  R(4727, 'anna', 'oskar', 40, { due: 8, drawOfferFrom: 'oskar' }),
  // The opponent to move.
  R(4724, 'dmitri', 'anna', 14, { due: 9, tournament: 301, group: 'A' }),
  R(4725, 'anna', 'nora', 19, { due: 14 }),
  R(4726, 'paula', 'anna', 26, { due: 3 }),
  R(4728, 'anna', 'rafael', 9, { due: 25 }),
  // anna's finished games: won, lost and drawn.
  ...['clara', 'dmitri', 'elena', 'felix', 'greta', 'hugo', 'jonas', 'karl', 'lucia', 'mikko', 'nora', 'oskar', 'paula', 'rafael',
    'bert', 'clara', 'elena', 'hugo', 'lucia', 'oskar', 'paula', 'dmitri'].map((opp, i) => {
    const white = i % 2 === 0 ? 'anna' : opp;
    const black = white === 'anna' ? opp : 'anna';
    const result = ['1-0', '0-1', '1/2-1/2'][i % 3];
    const endReason = result === '1/2-1/2' ? 'agreed' : i % 4 === 1 ? 'timeout' : 'resign';
    return R(4730 + i, white, black, 30 + ((i * 7) % 40), { result, endReason, ended: -20 - i * 17, tournament: i % 5 === 0 ? 303 : null });
  }),
  // Games of others: anna watches some; the most watched ones, one of them closed to spectators.
  R(4760, 'clara', 'dmitri', 33, { due: 6, watchedBy: ['anna'], watchers: 14, tournament: 301, group: 'A' }),
  R(4761, 'rafael', 'hugo', 61, { result: '1/2-1/2', endReason: 'agreed', ended: -9, watchedBy: ['anna'], watchers: 7 }),
  R(4762, 'elena', 'lucia', 22, { due: 4, watchedBy: ['anna'] }),
  R(4763, 'rafael', 'dmitri', 44, { due: 11, watchers: 31, tournament: 301, group: 'A' }),
  R(4764, 'clara', 'rafael', 27, { due: 7, watchers: 5, private: true }),
  R(4765, 'hugo', 'elena', 18, { due: 2, watchers: 9 }),
  // bert's games besides those with anna.
  R(4766, 'bert', 'nora', 15, { due: 10 }),
  R(4767, 'mikko', 'bert', 38, { result: '0-1', endReason: 'resign', ended: -50 }),
  R(4768, 'bert', 'greta', 51, { result: '1/2-1/2', endReason: 'repetition', ended: -80 }),
  R(4769, 'greta', 'bert', 12, { due: 15 }),
  // Old games of a deceased player.
  R(4770, 'karl', 'oskar', 70, { result: '1-0', endReason: 'resign', ended: -400 }),
  R(4771, 'oskar', 'karl', 45, { result: '1/2-1/2', endReason: 'agreed', ended: -700 }),
  // Playing a game: claims, sequences, Chess960, spectator delay, rapid, the opponent answering at once (play.mjs).
  ...play.PLAY_GAMES,
];
// The tournaments' other games (their crosstables and tables link to each one).
const GAMES = [...TABLE, ...seedTournamentGames(TABLE.filter((g) => g.tournament).map((g) => [g.tournament, g.group ?? '', g.white, g.black]))];

// The part of a move code that counts: before any ";", trimmed, in capitals.
function plainCode(code) {
  return String(code ?? '').split(';')[0].trim().toUpperCase();
}

function moveToCode(move) {
  const rc = (sq) => `${Number(sq[1]) - 1}${FILES.indexOf(sq[0])}`;
  return rc(move.from) + rc(move.to) + (PROMO_TO_CODE[move.promotion] ?? '0');
}

// Made-up moves cost chess.js seconds at every start, so those of the table are kept in a file beside it
// ("id/plies" → the codes joined); a game added to the table is made up at start until the file is
// written again with `node tools/standin/routes/games.mjs --write-moves`.
const MOVES_FILE = new URL('./games-moves.json', import.meta.url);
const madeUp = new Map(
  (() => {
    try {
      return Object.entries(JSON.parse(readFileSync(MOVES_FILE, 'utf8'))).map(([key, joined]) => [key, joined.match(/.{5}/g) ?? []]);
    } catch {
      return [];
    }
  })(),
);

/** `plies` legal half-moves chosen from the game's id; it stops early rather than end the game. */
function madeUpMoves(id, plies) {
  const key = `${id}/${plies}`;
  if (!madeUp.has(key)) madeUp.set(key, makeUpMoves(id, plies));
  return [...madeUp.get(key)];
}

function makeUpMoves(id, plies) {
  const chess = new Chess(START);
  const next = randomFrom(`game-${id}`);
  const codes = [];
  while (codes.length < plies) {
    // Plain SAN: the verbose list costs a thousand times more.
    const options = chess.moves();
    let played = null;
    for (let tries = 0; tries < 8 && !played; tries++) {
      const move = chess.move(options[Math.floor(next() * options.length)]);
      // Mate, stalemate or bare kings would end the game; repetitions are left to chance.
      if (chess.isCheckmate() || chess.isStalemate() || chess.isInsufficientMaterial()) chess.undo();
      else played = move;
    }
    if (!played) break;
    codes.push(moveToCode(played));
  }
  return codes;
}

// The game's moves played out from the start: the board and the move list as the API shows it. Kept per
// game until a move changes it, since every list asks for it.
const replays = new WeakMap();

// A board of the game's kind: chess.js, or for Chess960 one that takes moves without rules.
const boardFor = (game, fen) => (game.chessType === 'c960' ? new play.Board960(fen) : new Chess(fen));

function replay(game) {
  const kept = replays.get(game);
  if (kept && kept.length === game.played.length) return { chess: boardFor(game, kept.fen), moves: kept.moves };
  const chess = boardFor(game, game.startFen ?? START);
  const moves = game.played.map(({ code, at }) => {
    const san = play.play(chess, game, code).san;
    return { move: code, movePGN: san.replace(/^[QRBN]|=[QRBN]/g, (s) => s.replace(/[QRBN]/, (p) => GERMAN[p])), playedAt: at };
  });
  replays.set(game, { length: game.played.length, fen: chess.fen(), moves });
  return { chess, moves };
}

function player(state, id, chessType) {
  const m = memberById(state, id);
  return { id: m.id, nick: m.nick, realName: realNameOf(m), elo: ratingOf(m, chessType)?.elo ?? null };
}

// Tournament names do not depend on the day of the start.
const TOURNAMENT_NAMES = new Map(seedTournaments(0).map((t) => [t.id, t.name]));

function tournamentOf(state, id) {
  return id && TOURNAMENT_NAMES.has(id) ? { id, name: TOURNAMENT_NAMES.get(id) } : null;
}

const colorOf = (game, reader) => (reader?.id === game.white ? 'white' : reader?.id === game.black ? 'black' : null);

/** Days left for the side to move, counted down from the seed's value day by day since the start. */
function restDays(state, game) {
  if (game.finished || typeof game.due !== 'number') return null;
  return game.due - Math.floor((Date.now() - dayOf(startOf(state))) / DAY);
}

function record(state, game, reader) {
  const { chess, moves } = replay(game);
  const myColor = colorOf(game, reader);
  return {
    id: game.id,
    white: player(state, game.white, game.chessType),
    black: player(state, game.black, game.chessType),
    myColor,
    chessType: game.chessType,
    startFen: game.startFen ?? START,
    currentFen: chess.fen(),
    halfmoveCount: moves.length,
    moves,
    finished: game.finished,
    result: game.result,
    endReason: game.endReason ?? null,
    loser: game.loser ?? null,
    endedAt: game.finished ? game.played.at(-1)?.at ?? null : null,
    lastMoveAt: game.played.at(-1)?.at ?? null,
    drawOfferFrom: game.drawOfferFrom ?? null,
    isWatched: !!reader && game.watchedBy.includes(reader.id),
    tournament: tournamentOf(state, game.tournament),
    private: game.private,
    moveDelay: { halfmoves: 0, hiddenHalfmoves: 0 },
    timeLogAllowed: myColor !== null,
  };
}

function fullRecord(state, game, reader) {
  const rec = record(state, game, reader);
  return { ...rec, ...play.recordExtras(state, game, rec, reader) };
}

/** Moves played in the demo games, and the sequences stored with them, outlive a restart. */
export const kept = ['games', 'moveLog', 'ezf'];

/** One game as the lists show it. */
export function listItem(state, game, reader) {
  const { chess, moves } = replay(game);
  return {
    gameId: game.id,
    id: game.id,
    white: player(state, game.white, game.chessType),
    black: player(state, game.black, game.chessType),
    myColor: colorOf(game, reader),
    status: game.finished ? 'finished' : 'running',
    result: game.result,
    sideToMove: chess.turn() === 'w' ? 'white' : 'black',
    currentFen: chess.fen(),
    halfmoveCount: moves.length,
    lastMovePGN: moves.at(-1)?.movePGN ?? null,
    lastMoveAt: game.played.at(-1)?.at ?? null,
    tournament: tournamentOf(state, game.tournament),
    private: game.private,
    chessType: game.chessType,
    restDays: restDays(state, game),
    ...play.listExtras(state, game, null, reader),
  };
}

// A seed row as the stand-in keeps it: players by id, moves with their times.
function fromSeed(state, row) {
  const id = (nick) => memberByNick(state, nick).id;
  const codes = row.moves ?? madeUpMoves(row.id, row.plies);
  const finished = !!row.result;
  const last = dayOf(startOf(state), finished ? row.ended ?? -1 : row.last ?? -1) + 9 * 3_600_000 + (row.id % 600) * 60_000;
  const step = finished ? 2 * DAY : Math.min(2 * DAY, Math.floor((30 * DAY) / Math.max(codes.length, 1)));
  const drawOffer = row.drawOfferFrom ? id(row.drawOfferFrom) : null;
  return {
    id: row.id,
    white: id(row.white),
    black: id(row.black),
    chessType: row.chessType ?? 'std',
    ...(row.startFen ? { startFen: row.startFen } : {}),
    ...(row.play ? { play: structuredClone(row.play) } : {}),
    finished,
    result: row.result ?? '*',
    endReason: row.endReason ?? null,
    loser: row.loser ?? (row.result === '1-0' ? 'black' : row.result === '0-1' ? 'white' : null),
    due: row.due,
    tournament: row.tournament ?? null,
    ...(row.tournament ? { group: row.group ?? '', round: row.round ?? null } : {}),
    private: !!row.private,
    watchers: row.watchers ?? 0,
    watchedBy: (row.watchedBy ?? []).map(id),
    drawOfferFrom: drawOffer ? memberById(state, drawOffer).nick : null,
    played: codes.map((code, i) => ({ code, at: new Date(last - (codes.length - 1 - i) * step).toISOString() })),
  };
}

export function reset(state) {
  membersOf(state);
  state.games = GAMES.map((row) => fromSeed(state, row));
  state.moveLog = [];
  state.ezf = {};
}

/** The per-server games, made on first use. */
export function gamesOf(state) {
  if (!state.games) reset(state);
  return state.games;
}

/** The member's opponent in a demo game, or null. */
export function opponentIn(state, gameId, memberId) {
  const g = gamesOf(state).find((x) => String(x.id) === String(gameId));
  if (!g || (g.white !== memberId && g.black !== memberId)) return null;
  return g.white === memberId ? g.black : g.white;
}

/** A new running game between two members (by id); answers its id. */
// The stand-in replays standard chess only, so every new game is one, whatever the challenge asked.
export function createGame(state, { white, black, due = 30 }) {
  const games = gamesOf(state);
  const id = Math.max(4800, ...games.filter((g) => g.id < BULK_FROM).map((g) => g.id + 1));
  const since = Math.floor((Date.now() - dayOf(startOf(state))) / DAY);
  games.push({
    id, white, black, chessType: 'std', finished: false, result: '*', endReason: null, loser: null,
    due: due + since, tournament: null, private: false, watchers: 0, watchedBy: [], drawOfferFrom: null, played: [],
  });
  return id;
}

const byLastMove = (a, b) => String(b.played.at(-1)?.at ?? '').localeCompare(String(a.played.at(-1)?.at ?? '')) || b.id - a.id;
const plays = (g, id) => g.white === id || g.black === id;

function pageOf(query, size, max = 100) {
  const page = Math.max(1, Number.parseInt(query.get('page') ?? '1', 10) || 1);
  const pageSize = Math.min(max, Math.max(1, Number.parseInt(query.get('pageSize') ?? String(size), 10) || size));
  return { page, pageSize };
}

function paged(items, { page, pageSize }) {
  return { items: items.slice((page - 1) * pageSize, page * pageSize), total: items.length, page, pageSize };
}

// The signed-in member of a request who holds a full membership, or null after the answer was sent.
function fullMember(req, res, state) {
  const m = requireMember(req, res, state);
  if (m && !m.member) {
    sendError(res, 403, 'members_only', 'Members only');
    return null;
  }
  return m;
}

function bulk(state, count) {
  const games = gamesOf(state).filter((g) => g.id < BULK_FROM);
  const anna = memberByNick(state, 'anna').id;
  const others = membersOf(state).filter((m) => m.id >= 1000).map((m) => m.id);
  const base = games.find((g) => g.id === 4720);
  for (let i = 0; i < count; i++) {
    const opp = others[i % others.length];
    games.push({ ...structuredClone(base), id: BULK_FROM + i, white: i % 2 ? opp : anna, black: i % 2 ? anna : opp, watchedBy: [], watchers: 0, drawOfferFrom: null, due: 1 + (i % 30) });
  }
  state.games = games;
}

export function register(api, ctx) {
  const { state } = ctx;
  gamesOf(state);
  const helpers = {
    find: (id) => gamesOf(state).find((g) => String(g.id) === String(id)) ?? collectionGame(state, id),
    push: (game, code) => game.played.push({ code: plainCode(code).slice(0, 5).padEnd(5, '0'), at: new Date().toISOString() }),
    reply: (game) => play.opponentMove(state, game, null, helpers),
  };
  play.register(api, ctx, helpers);

  // Every move request that reached a game, accepted or not, for the tests.
  api.get('/__standin/moves', (req, res) => sendJson(res, 200, { moves: state.moveLog }));
  api.post('/__standin/games', async (req, res) => {
    let wanted;
    try {
      wanted = JSON.parse((await readText(req)) || '{}') ?? {};
    } catch {
      return sendError(res, 400, 'invalid_request', 'settings must be JSON');
    }
    if (Number.isInteger(wanted.bulk) && wanted.bulk >= 0) bulk(state, Math.min(wanted.bulk, 2000));
    return sendJson(res, 200, { games: gamesOf(state).length });
  });

  api.get('/api/games/mine', (req, res) => {
    const m = requireMember(req, res, state);
    if (!m) return;
    const items = gamesOf(state)
      .filter((g) => !g.finished && plays(g, m.id))
      .map((g) => listItem(state, g, m))
      .sort((a, b) => {
        const mine = (x) => (x.sideToMove === x.myColor ? 0 : 1);
        return mine(a) - mine(b) || (a.restDays ?? 999) - (b.restDays ?? 999) || a.gameId - b.gameId;
      });
    sendJson(res, 200, { success: true, items, total: items.length });
  });

  // A player's games by status, or the latest public games of everybody (the guest's list).
  api.get('/api/games/search', (req, res, { query }) => {
    const who = bearer(req, state);
    const reader = who.member ?? null;
    const playerId = query.has('playerId') ? Number(query.get('playerId')) : null;
    const status = query.get('status');
    let games = gamesOf(state).filter((g) => g.id < BULK_FROM || playerId !== null);
    if (playerId !== null) games = games.filter((g) => plays(g, playerId));
    else games = games.filter((g) => !g.private);
    if (status === 'running') games = games.filter((g) => !g.finished);
    else if (status === 'finished') games = games.filter((g) => g.finished);
    const answer = paged([...games].sort(byLastMove), pageOf(query, 20));
    sendJson(res, 200, { success: true, ...answer, items: answer.items.map((g) => listItem(state, g, reader)) });
  });

  api.get('/api/games/most-watched', (req, res, { query }) => {
    const m = fullMember(req, res, state);
    if (!m) return;
    const games = gamesOf(state).filter((g) => g.watchers > 0).sort((a, b) => b.watchers - a.watchers);
    const { items, total, page, pageSize } = paged(games, pageOf(query, 25));
    sendJson(res, 200, {
      success: true,
      items: items.map((g) => ({ ...listItem(state, g, m), watchers: g.watchers })),
      page,
      hasMore: page * pageSize < total,
    });
  });

  api.get('/api/watchlist', (req, res, { query }) => {
    const m = requireMember(req, res, state);
    if (!m) return;
    const games = gamesOf(state).filter((g) => g.watchedBy.includes(m.id)).sort(byLastMove);
    const answer = paged(games, pageOf(query, 50));
    sendJson(res, 200, { success: true, ...answer, items: answer.items.map((g) => listItem(state, g, m)) });
  });

  api.get('/api/games/:id', (req, res, { params }) => {
    // The explorer's games open here as well.
    const game = gamesOf(state).find((g) => String(g.id) === params.id) ?? collectionGame(state, params.id);
    if (!game) return sendError(res, 404, 'game_not_found', 'Game not found');
    const reader = bearer(req, state).member ?? null;
    if (game.private && !colorOf(game, reader)) return sendError(res, 403, 'private_game', 'This game is private');
    sendJson(res, 200, { success: true, game: fullRecord(state, game, reader) });
  });

  api.post('/api/games/:id/move', async (req, res, { params }) => {
    const m = requireMember(req, res, state);
    if (!m) return;
    const game = gamesOf(state).find((g) => String(g.id) === params.id);
    if (!game) return sendError(res, 404, 'game_not_found', 'Game not found');
    const body = await readBody(req);
    const log = { gameId: game.id, member: m.id, halfmoveNumber: body.halfmoveNumber, move: body.move, accepted: false, body };
    state.moveLog.push(log);
    if (m.id !== game.white && m.id !== game.black) return sendError(res, 403, 'not_a_player', 'You do not play in this game');
    if (game.finished) return sendError(res, 409, 'game_finished', 'The game is over');
    // An accepted sequence of the opponent: its moves stand first, so that this move comes at its number.
    const before = game.played.length;
    const accepted = body.ezfAccept ? play.applyAccept(state, game, body, m, helpers) : null;
    const undoAccept = () => game.played.splice(before);
    if (accepted) return sendError(res, 409, 'ezf_invalid', accepted);
    const { chess, moves } = replay(game);
    if (body.halfmoveNumber !== moves.length + 1) {
      undoAccept();
      return sendError(res, 409, 'wrong_halfmove', 'The move number does not match the game');
    }
    if ((chess.turn() === 'w' ? game.white : game.black) !== m.id) {
      undoAccept();
      return sendError(res, 409, 'not_your_turn', 'It is not your turn');
    }
    try {
      play.play(chess, game, body.move);
    } catch {
      undoAccept();
      return sendError(res, 400, 'illegal_move', 'Illegal move');
    }
    game.played.push({ code: plainCode(body.move).slice(0, 5).padEnd(5, '0'), at: new Date().toISOString() });
    game.drawOfferFrom = body.offerDraw ? memberById(state, m.id).nick : null;
    log.accepted = true;
    const extra = play.afterMove(state, game, body, m, helpers);
    sendJson(res, 200, { success: true, halfmoveNumber: moves.length + 1, ...extra });
    signal(ctx.state, 'move', { gameId: game.id, by: m.id, to: m.id === game.white ? game.black : game.white });
  });
}

if (process.argv.includes('--write-moves') && import.meta.url === new URL(process.argv[1], 'file://').href) {
  const { writeFileSync } = await import('node:fs');
  const table = Object.fromEntries(GAMES.filter((g) => !g.moves).map((g) => [`${g.id}/${g.plies}`, makeUpMoves(g.id, g.plies).join('')]));
  writeFileSync(MOVES_FILE, JSON.stringify(table, null, 1) + '\n');
}
