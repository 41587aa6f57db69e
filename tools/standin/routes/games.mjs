// Demo games of the demo members: one game as the game page loads it, and the move request. The stand-in
// plays standard chess with chess.js; a move counts only at the game's next half-move number, by the player
// to move, in a running game, so that a move sent twice is refused the second time as the service does.

import { Chess } from 'chess.js';
import { readBody, sendError, sendJson } from '../http.mjs';
import { memberById, membersOf } from './demo-members.mjs';
import { bearer, requireMember } from './oauth.mjs';
import { signal } from '../signals.mjs';

const START = 'rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1';
const FILES = 'abcdefgh';
const CODE_TO_PROMO = { D: 'q', T: 'r', L: 'b', S: 'n' };
// SAN in German letters, as the service writes movePGN.
const GERMAN = { Q: 'D', R: 'T', B: 'L', N: 'S' };

// Demo data: anna (101) against bert (102). 4711: anna to move; 4712: bert to move; 4713: finished.
const GAMES = [
  { id: 4711, white: 101, black: 102, moves: ['14340', '64440'], finished: false, result: '*' },
  { id: 4712, white: 101, black: 102, moves: ['14340', '64440', '06250'], finished: false, result: '*' },
  { id: 4713, white: 102, black: 101, moves: ['14340', '64440'], finished: true, result: '1-0', endReason: 'resign', loser: 'black' },
];

function square(row, col) {
  return FILES[col] + (row + 1);
}

// The part of a move code that counts: before any ";", trimmed, in capitals.
function plainCode(code) {
  return String(code ?? '').split(';')[0].trim().toUpperCase();
}

/** A move code as a chess.js move; null when it is none. */
function codeToMove(code) {
  const m = /^([0-7])([0-7])([0-7])([0-7])([0DTLS])?$/.exec(plainCode(code));
  if (!m) return null;
  const move = { from: square(Number(m[1]), Number(m[2])), to: square(Number(m[3]), Number(m[4])) };
  if (CODE_TO_PROMO[m[5]]) move.promotion = CODE_TO_PROMO[m[5]];
  return move;
}

// The game's moves played out from the start: the board and the move list as the API shows it.
function replay(game) {
  const chess = new Chess(START);
  const moves = game.played.map(({ code, at }) => {
    const san = chess.move(codeToMove(code)).san;
    return { move: code, movePGN: san.replace(/^[QRBN]|=[QRBN]/g, (s) => s.replace(/[QRBN]/, (p) => GERMAN[p])), playedAt: at };
  });
  return { chess, moves };
}

function player(state, id) {
  const m = memberById(state, id);
  return { id: m.id, nick: m.nick, realName: `${m.firstName} ${m.lastName}`, elo: 1500 + (m.id % 100) * 7 };
}

function record(state, game, reader) {
  const { chess, moves } = replay(game);
  const myColor = reader?.id === game.white ? 'white' : reader?.id === game.black ? 'black' : null;
  return {
    id: game.id,
    white: player(state, game.white),
    black: player(state, game.black),
    myColor,
    chessType: 'std',
    startFen: START,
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
    isWatched: false,
    tournament: null,
    moveDelay: { halfmoves: 0, hiddenHalfmoves: 0 },
    timeLogAllowed: myColor !== null,
  };
}

function gamesOf(state) {
  if (!state.games) {
    const at = new Date(Date.UTC(2026, 0, 5, 9, 0)).getTime();
    state.games = GAMES.map(({ moves, ...g }) => ({
      ...structuredClone(g),
      played: moves.map((code, i) => ({ code, at: new Date(at + i * 86_400_000).toISOString() })),
    }));
    state.moveLog = [];
  }
  return state.games;
}

/** The member's opponent in a demo game, or null. */
export function opponentIn(state, gameId, memberId) {
  const g = gamesOf(state).find((x) => String(x.id) === String(gameId));
  if (!g || (g.white !== memberId && g.black !== memberId)) return null;
  return g.white === memberId ? g.black : g.white;
}

/** The running demo games in which the member is to move, as the dashboard lists them. */
export function gamesToMove(state, memberId) {
  return gamesOf(state)
    .filter((g) => !g.finished && (g.played.length % 2 === 0 ? g.white : g.black) === memberId)
    .map((g) => {
      const r = record(state, g, memberById(state, memberId));
      return {
        gameId: g.id,
        white: r.white,
        black: r.black,
        myColor: r.myColor,
        currentFen: r.currentFen,
        halfmoveCount: r.halfmoveCount,
        lastMovePGN: r.moves.at(-1)?.movePGN ?? null,
        lastMoveAt: r.lastMoveAt,
        tournament: null,
        private: false,
      };
    });
}

export function register(api, ctx) {
  membersOf(ctx.state);
  gamesOf(ctx.state);

  // Every move request that reached a game, accepted or not, for the tests.
  api.get('/__standin/moves', (req, res) => sendJson(res, 200, { moves: ctx.state.moveLog }));

  api.get('/api/games/:id', (req, res, { params }) => {
    const game = gamesOf(ctx.state).find((g) => String(g.id) === params.id);
    if (!game) return sendError(res, 404, 'game_not_found', 'Game not found');
    const who = bearer(req, ctx.state);
    sendJson(res, 200, { success: true, game: record(ctx.state, game, who.member ?? null) });
  });

  api.post('/api/games/:id/move', async (req, res, { params }) => {
    const m = requireMember(req, res, ctx.state);
    if (!m) return;
    const game = gamesOf(ctx.state).find((g) => String(g.id) === params.id);
    if (!game) return sendError(res, 404, 'game_not_found', 'Game not found');
    const body = await readBody(req);
    const log = { gameId: game.id, member: m.id, halfmoveNumber: body.halfmoveNumber, move: body.move, accepted: false };
    ctx.state.moveLog.push(log);
    if (m.id !== game.white && m.id !== game.black) return sendError(res, 403, 'not_a_player', 'You do not play in this game');
    if (game.finished) return sendError(res, 409, 'game_finished', 'The game is over');
    const { chess, moves } = replay(game);
    if (body.halfmoveNumber !== moves.length + 1) return sendError(res, 409, 'wrong_halfmove', 'The move number does not match the game');
    if ((chess.turn() === 'w' ? game.white : game.black) !== m.id) return sendError(res, 409, 'not_your_turn', 'It is not your turn');
    const move = codeToMove(body.move);
    try {
      if (!move) throw new Error('no move');
      chess.move(move);
    } catch {
      return sendError(res, 400, 'illegal_move', 'Illegal move');
    }
    game.played.push({ code: plainCode(body.move).slice(0, 5).padEnd(5, '0'), at: new Date().toISOString() });
    log.accepted = true;
    sendJson(res, 200, { success: true, halfmoveNumber: moves.length + 1 });
    signal(ctx.state, 'move', { gameId: game.id, by: m.id, to: m.id === game.white ? game.black : game.white });
  });
}
