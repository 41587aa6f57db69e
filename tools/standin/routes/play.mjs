// Playing a game against the stand-in, beside games.mjs: thinking-time data, claims, resigning and draws, the
// watch list, conditional sequences, the time log, a Chess960 game taken without rules, a game in which the
// opponent answers at once, and a control that plays the opponent's move in any game.
//
// Each demo game of this module is a seed row of the demo world plus `play`, the data only this module reads:
//   clock {white, black} days left (negative: overdue), drawClaim {now, afterMove}, timeClaim {allowed, code,
//   datum}, timeClaimAnswer ("ok" or "not_exceeded"), rapid, delay (spectator delay in half-moves), ezf
//   (sequences by player nick), autoReply (the opponent answers each move at once), timeLog ("rich").
//
// Control (stand-in only): POST /__standin/games/:id/opponent-move {move?} plays the move of the side to move
// that is not the caller's… in practice the opponent of anna: the given code, else the first legal move; when
// that move starts one of the other player's sequences, the prepared reply follows at once.

import { Chess } from 'chess.js';
import { readBody, sendError, sendJson } from '../http.mjs';
import { signal } from '../signals.mjs';
import { memberById, memberByNick } from './demo-members.mjs';
import { bearer, requireMember } from './oauth.mjs';

const START = 'rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1';
const FILES = 'abcdefgh';
const DAY = 86_400_000;
// A Chess960 start with the king on f1 beside its rook on g1: castling is open from the first move.
export const START_960 = 'rbbqnkrn/pppppppp/8/8/8/8/PPPPPPPP/RBBQNKRN w KQkq - 0 1';

const sq = (s) => `${Number(s[1]) - 1}${FILES.indexOf(s[0])}`;
const code = (from, to, last = '0') => sq(from) + sq(to) + last;

// The demo games of this module (seed rows of the demo world, see games.mjs).
export const PLAY_GAMES = [
  // The opponent offers a draw; anna to move.
  { id: 4780, white: 'anna', black: 'paula', moves: [code('d2', 'd4'), code('d7', 'd5')], due: 9, drawOfferFrom: 'paula', play: {} },
  // anna (black) may claim a draw with Ng8, the third repetition.
  {
    id: 4781,
    white: 'felix',
    black: 'anna',
    moves: [code('g1', 'f3'), code('g8', 'f6'), code('f3', 'g1'), code('f6', 'g8'), code('g1', 'f3'), code('g8', 'f6'), code('f3', 'g1')],
    due: 11,
    play: { drawClaim: { now: false, afterMove: [{ qmv: code('f6', 'g8') }] } },
  },
  // greta offers sequences to anna, who is to move; the second no longer fits the position.
  {
    id: 4782,
    white: 'anna',
    black: 'greta',
    moves: [code('e2', 'e4'), code('e7', 'e5')],
    due: 6,
    play: {
      ezf: {
        greta: [
          { id: 71, text: 'Spanisch', qmvzugfolge: [code('g1', 'f3'), code('b8', 'c6'), code('f1', 'b5'), code('a7', 'a6'), code('b5', 'a4')], geheim: false },
          { id: 72, text: '', qmvzugfolge: [code('d2', 'd4'), code('e5', 'e3'), code('d4', 'e5')], geheim: false },
        ],
      },
    },
  },
  // anna's own sequences while jonas is to move.
  {
    id: 4783,
    white: 'anna',
    black: 'jonas',
    moves: [code('e2', 'e4')],
    due: 15,
    play: {
      ezf: {
        anna: [
          { id: 73, text: 'Sizilianisch', qmvzugfolge: [code('c7', 'c5'), code('g1', 'f3'), code('d7', 'd6'), code('d2', 'd4')], geheim: true },
          { id: 74, text: '', qmvzugfolge: [code('e7', 'e5'), code('g1', 'f3')], geheim: false },
        ],
      },
    },
  },
  // mikko is overdue: anna may claim.
  {
    id: 4784,
    white: 'anna',
    black: 'mikko',
    moves: [code('c2', 'c4'), code('e7', 'e5'), code('b1', 'c3')],
    due: -3,
    play: { clock: { white: 12, black: -3 }, timeClaim: { allowed: true }, timeClaimAnswer: 'ok' },
  },
  // A claim the service answers with "not exceeded".
  {
    id: 4785,
    white: 'anna',
    black: 'rafael',
    moves: [code('g1', 'f3'), code('d7', 'd5'), code('g2', 'g3')],
    due: 3,
    play: { clock: { white: 20, black: 3 }, timeClaim: { allowed: true }, timeClaimAnswer: 'not_exceeded' },
  },
  // Chess960, anna to move with castling open (the king f1 onto the rook g1).
  {
    id: 4786,
    white: 'anna',
    black: 'lucia',
    chessType: 'c960',
    startFen: START_960,
    moves: [code('e2', 'e4'), code('e7', 'e5')],
    due: 10,
    play: {},
  },
  // Others' games: one with a spectator delay, one private.
  { id: 4787, white: 'clara', black: 'dmitri', moves: [code('e2', 'e4'), code('c7', 'c5'), code('g1', 'f3'), code('d7', 'd6'), code('d2', 'd4')], due: 8, play: { delay: 2 } },
  { id: 4788, white: 'elena', black: 'hugo', moves: [code('d2', 'd4')], due: 8, private: true, play: {} },
  // A rapid game: no time log.
  { id: 4789, white: 'anna', black: 'nora', moves: [code('e2', 'e4'), code('e7', 'e6')], due: 16, play: { rapid: true } },
  // bert answers each of anna's moves at once.
  { id: 4791, white: 'anna', black: 'bert', moves: [], due: 30, play: { autoReply: true } },
];

// Thinking-time data of seed games that are not this module's own.
const EXTRA = {
  4711: { clock: { white: 12, black: 25 }, timeLog: 'rich' },
};

export const playOf = (game) => game.play ?? EXTRA[game.id] ?? {};

// ---------------------------------------------------------------------------------------------------------------
// Chess960 without rules: the placement only.

function placement(fen) {
  const board = {};
  fen.split(' ')[0].split('/').forEach((row, i) => {
    let col = 0;
    for (const ch of row) {
      if (/\d/.test(ch)) col += Number(ch);
      else board[FILES[col++] + (8 - i)] = ch;
    }
  });
  return board;
}

function fenOf(board, turn, fullmove) {
  const rows = [];
  for (let r = 8; r >= 1; r -= 1) {
    let row = '';
    let empty = 0;
    for (const f of FILES) {
      const p = board[f + r];
      if (p) {
        row += (empty || '') + p;
        empty = 0;
      } else empty += 1;
    }
    rows.push(row + (empty || ''));
  }
  return `${rows.join('/')} ${turn} - - 0 ${fullmove}`;
}

/** A Chess960 game as chess.js would answer for it: the side to move moves its own pieces, nothing else is checked. */
export class Board960 {
  constructor(fen) {
    this.board = placement(fen);
    this.side = fen.split(' ')[1] === 'b' ? 'b' : 'w';
    this.full = Number(fen.split(' ')[5]) || 1;
  }

  turn() {
    return this.side;
  }

  fen() {
    return fenOf(this.board, this.side, this.full);
  }

  /** {from, to, promotion, castle}: castle = the king goes to g or c and takes the rook from the square it named. */
  move({ from, to, promotion, castle = false, rookSquare = null }) {
    const piece = this.board[from];
    const own = (p) => p && (p === p.toUpperCase() ? 'w' : 'b') === this.side;
    if (!own(piece)) throw new Error('not your piece');
    let san;
    if (castle) {
      const rank = from[1];
      const kingSide = to[0] === 'g';
      const rook = rookSquare ?? Object.keys(this.board).find((s) => s[1] === rank && own(this.board[s]) && this.board[s].toLowerCase() === 'r' && (kingSide ? s > from : s < from));
      const rookPiece = rook ? this.board[rook] : null;
      delete this.board[from];
      if (rook) delete this.board[rook];
      this.board[to] = piece;
      if (rookPiece) this.board[(kingSide ? 'f' : 'd') + rank] = rookPiece;
      san = kingSide ? 'O-O' : 'O-O-O';
    } else {
      if (own(this.board[to])) throw new Error('own piece on the target');
      const taken = !!this.board[to];
      delete this.board[from];
      this.board[to] = promotion ? (this.side === 'w' ? promotion.toUpperCase() : promotion) : piece;
      const letter = piece.toLowerCase() === 'p' ? (taken ? from[0] : '') : piece.toUpperCase();
      san = `${letter}${taken ? 'x' : ''}${to}${promotion ? `=${promotion.toUpperCase()}` : ''}`;
    }
    if (this.side === 'b') this.full += 1;
    this.side = this.side === 'w' ? 'b' : 'w';
    return { san };
  }
}

// ---------------------------------------------------------------------------------------------------------------
// Record fields

const colourOf = (game, reader) => (reader?.id === game.white ? 'white' : reader?.id === game.black ? 'black' : null);

function timeControl(game, p) {
  if (p.rapid) return { rapid: true, claimMode: null };
  return {
    rapid: false,
    cycle: { moves: 10, days: 40, saving: 'unlimited' },
    claimMode: 'manual',
    priorClaims: 0,
    reminders: { remind: 7, warn: 14, gameOver: 21, status: 'ok' },
    tournamentVacation: false,
    used: { white: 3.5 + (game.id % 7), black: 2.25 + (game.id % 5) },
  };
}

function clockOf(game, p, toMove) {
  const days = (c) => p.clock?.[c] ?? (toMove === c && typeof game.due === 'number' ? game.due : 30);
  return {
    white: { daysLeft: days('white'), movesLeftInCycle: 10 - (Math.floor(game.played.length / 2) % 10) },
    black: { daysLeft: days('black'), movesLeftInCycle: 10 - (Math.floor((game.played.length - 1) / 2) % 10) },
    toMove,
    currentThinkDays: 1.5,
  };
}

/**
 * The fields this module adds to a game record for a reader; the spectator delay shortens the moves that
 * others see (the position then is the one after the visible moves).
 */
export function recordExtras(state, game, rec, reader) {
  const p = playOf(game);
  const out = {};
  const toMove = String(rec.currentFen).split(' ')[1] === 'b' ? 'black' : 'white';
  if (game.play || EXTRA[game.id]) {
    out.timeControl = timeControl(game, p);
    if (!game.finished) out.clock = clockOf(game, p, toMove);
    if (p.rapid) out.playTime = { perPlayerSeconds: 30 * 86_400, bonusPerMoveSeconds: 3_600, white: { usedSeconds: 90_061, leftSeconds: 2_500_000, timeTrouble: false }, black: { usedSeconds: 200_000, leftSeconds: 3_600, timeTrouble: true } };
  }
  if (game.chessType === 'c960') {
    out.chessType = 'c960';
    out.startFen = game.startFen;
  }
  if (typeof rec.drawOfferFrom === 'string') out.drawOfferFrom = memberByNick(state, rec.drawOfferFrom)?.id ?? null;
  out.timeLogAllowed = colourOf(game, reader) !== null && !p.rapid;
  if (p.delay && !colourOf(game, reader)) {
    const hidden = Math.min(p.delay, rec.moves.length);
    out.moves = rec.moves.slice(0, rec.moves.length - hidden);
    out.halfmoveCount = out.moves.length;
    out.currentFen = fenAfter(game, out.moves.length);
    out.moveDelay = { halfmoves: p.delay, hiddenHalfmoves: hidden };
  } else if (p.delay) {
    out.moveDelay = { halfmoves: p.delay, hiddenHalfmoves: 0 };
  }
  return out;
}

/** What a spectator's list row shows of a game with a delay: the position after the visible moves. */
export function listExtras(state, game, item, reader) {
  const p = playOf(game);
  if (!p.delay || colourOf(game, reader)) return {};
  const n = Math.max(0, game.played.length - p.delay);
  const { board, sans } = boardOf(game, n);
  return { currentFen: board.fen(), halfmoveCount: n, lastMovePGN: n ? germanSan(sans[n - 1]) : null, sideToMove: board.turn() === 'w' ? 'white' : 'black' };
}

/** The board of a game after its first n moves. */
export function boardOf(game, n = game.played.length) {
  const board = game.chessType === 'c960' ? new Board960(game.startFen ?? START_960) : new Chess(game.startFen ?? START);
  const sans = [];
  for (const { code: c } of game.played.slice(0, n)) sans.push(play(board, game, c).san);
  return { board, sans };
}

function fenAfter(game, n) {
  return boardOf(game, n).board.fen();
}

const CODE_TO_PROMO = { D: 'q', T: 'r', L: 'b', S: 'n' };

/** A move code as a move of this game's board; null when it is none. */
export function codeMove(c) {
  const m = /^([0-7])([0-7])([0-7])([0-7])([0DTLSF])?/.exec(String(c ?? '').split(';')[0].trim().toUpperCase());
  if (!m) return null;
  const s = (r, f) => FILES[Number(f)] + (Number(r) + 1);
  const move = { from: s(m[1], m[2]), to: s(m[3], m[4]) };
  if (CODE_TO_PROMO[m[5]]) move.promotion = CODE_TO_PROMO[m[5]];
  if (m[5] === 'F') move.castle = true;
  return move;
}

/** Plays a code on a board (chess.js or Board960); throws when it cannot be played. */
export function play(board, game, c) {
  const move = codeMove(c);
  if (!move || (move.castle && game.chessType !== 'c960')) throw new Error('no move');
  if (game.chessType === 'c960' && move.castle) {
    // The code names the king's target; the rook is the one on that side of the king.
    return board.move({ ...move, rookSquare: null });
  }
  const { castle, ...plain } = move;
  return board.move(plain);
}

// ---------------------------------------------------------------------------------------------------------------
// After a move

function sequencesOf(state, game) {
  state.ezf ??= {};
  if (!state.ezf[game.id]) {
    const seeded = playOf(game).ezf ?? {};
    state.ezf[game.id] = Object.entries(seeded).flatMap(([nick, list]) =>
      list.map((s) => ({ ...structuredClone(s), owner: memberByNick(state, nick)?.id ?? null })),
    );
  }
  return state.ezf[game.id];
}

/**
 * Before a move with ezfAccept {id, znr}: the first znr + 1 moves of the opponent's sequence are played, so that
 * the move then stands at its number. Answers an error text, or null.
 */
export function applyAccept(state, game, body, member, helpers) {
  const a = body.ezfAccept;
  if (!a) return null;
  const seq = sequencesOf(state, game).find((s) => String(s.id) === String(a.id) && s.owner !== member.id);
  const n = Number(a.znr) + 1;
  if (!seq || !Number.isInteger(n) || n < 2 || n % 2 !== 0 || n > seq.qmvzugfolge.length) return 'unknown sequence';
  const { board } = boardOf(game);
  try {
    for (const c of seq.qmvzugfolge.slice(0, n)) play(board, game, c);
  } catch {
    return 'the sequence does not fit the position';
  }
  for (const c of seq.qmvzugfolge.slice(0, n)) helpers.push(game, c);
  return null;
}

/**
 * What happens once a move was accepted (the move is already in game.played): the draw claim's answer, the
 * proposals stored, and the opponent's answer at once where this game asks for it.
 */
export function afterMove(state, game, body, member, helpers) {
  const answer = {};
  if (body.claimDraw) answer.drawClaim = { accepted: !!playOf(game).drawClaim?.afterMove?.some((e) => String(e.qmv).slice(0, 5) === String(body.move).slice(0, 5)) };
  const proposals = Array.isArray(body.ezfProposals) ? body.ezfProposals : [];
  if (proposals.length) {
    const list = sequencesOf(state, game);
    answer.ezfProposals = proposals.map((p) => {
      const codes = Array.isArray(p?.qmvzugfolge) ? p.qmvzugfolge : [];
      if (codes.length < 3 || codes.length > 40) return { accepted: false, reason: 'Die Zugfolge hat nicht die passende Länge.' };
      // Stored from the opponent's expected move on, as the own list shows it.
      list.push({ id: 100 + list.length + game.id, text: String(p.text ?? '').slice(0, 50), qmvzugfolge: codes.slice(1), geheim: !!p.geheim, owner: member.id });
      return { accepted: true, reason: '' };
    });
    answer.ezfProposal = answer.ezfProposals[0];
  }
  // The opponent's sequences are offers for one position only.
  const list = sequencesOf(state, game);
  state.ezf[game.id] = list.filter((s) => s.owner === member.id);
  if (playOf(game).autoReply && !game.finished) helpers.reply(game);
  return answer;
}

/** The opponent's move in any game (the control): a given code, else the first legal one. */
export function opponentMove(state, game, wanted, helpers) {
  const { board } = boardOf(game);
  let c = wanted;
  if (!c) {
    if (game.chessType === 'c960') throw new Error('a Chess960 game needs the move');
    const first = board.moves({ verbose: true })[0];
    if (!first) throw new Error('no legal move');
    c = code(first.from, first.to, first.promotion ? { q: 'D', r: 'T', b: 'L', n: 'S' }[first.promotion] : '0');
  }
  play(board, game, c);
  helpers.push(game, c);
  const mover = board.turn() === 'w' ? game.black : game.white; // the side that just moved
  const other = mover === game.white ? game.black : game.white;
  // A sequence of the other player that expects this move: its reply follows at once.
  const list = sequencesOf(state, game);
  const seq = list.find((s) => s.owner === other && String(s.qmvzugfolge[0]).slice(0, 5) === String(c).slice(0, 5) && s.qmvzugfolge.length >= 2);
  let applied = null;
  if (seq) {
    const reply = seq.qmvzugfolge[1];
    try {
      play(board, game, reply);
      helpers.push(game, reply);
      applied = reply;
      seq.qmvzugfolge = seq.qmvzugfolge.slice(2);
    } catch {
      seq.qmvzugfolge = [];
    }
  }
  // The mover's own offers stay; of the other player's, only the one that expected this move, while it goes on.
  state.ezf[game.id] = list.filter((s) => s.owner === mover || (s === seq && s.qmvzugfolge.length >= 2));
  // The live stream hears of it as of any accepted move: the other player of the move, and of a sequence's reply.
  signal(state, 'move', { gameId: game.id, by: mover, to: other });
  if (applied) signal(state, 'move', { gameId: game.id, by: other, to: mover });
  return { move: c, applied };
}

// ---------------------------------------------------------------------------------------------------------------
// Time log

function timeLogOf(state, game) {
  const { sans } = boardOf(game);
  const p = playOf(game);
  const player = (id) => {
    const m = memberById(state, id);
    return { nick: m?.nick ?? '?', realName: [m?.firstName, m?.lastName].filter(Boolean).join(' ') || null };
  };
  const rows = [];
  game.played.forEach((mv, i) => {
    const color = i % 2 === 0 ? 'white' : 'black';
    const days = 0.5 + ((i * 7 + game.id) % 30) / 10;
    const row = { type: 'move', moveNumber: Math.floor(i / 2) + 1, color, san: germanSan(sans[i]), playedAt: mv.at, days, computedDays: days, restDays: 38 - i, flags: [] };
    if (p.timeLog === 'rich' && i === 1) {
      row.mismatch = true;
      row.computedDays = days + 1;
      row.flags = ['R'];
      row.freeDays = { own: 2, opponent: 0 };
    }
    rows.push(row);
    if (p.timeLog === 'rich' && i === 0) {
      rows.push({ type: 'cycle', white: { cycle: 1, sumDays: days, restDays: 40 - days }, black: { cycle: 1, sumDays: 0, restDays: 40 } });
    }
  });
  if (!game.finished) {
    const n = game.played.length;
    rows.push({ type: 'pending', moveNumber: Math.floor(n / 2) + 1, color: n % 2 === 0 ? 'white' : 'black', at: new Date().toISOString(), computedDays: 1.5, restDays: -2 });
  }
  const startedAt = game.played[0]?.at ?? new Date(Date.now() - 30 * DAY).toISOString();
  return {
    success: true,
    white: player(game.white),
    black: player(game.black),
    tournament: null,
    startedAt,
    mode: { days: 40, moves: 10 },
    saving: 'unlimited',
    hiddenHalfmoves: 0,
    totals: { white: { cycle: 1, sumDays: 4.5, restDays: 35.5 }, black: { cycle: 1, sumDays: 3, restDays: 37 } },
    ended: game.finished ? { at: game.played.at(-1)?.at ?? startedAt, result: game.result } : undefined,
    rows,
    claims:
      p.timeLog === 'rich'
        ? [
            { halfmove: 2, at: startedAt, restDays: -1, restMoves: 3, claimant: player(game.white), status: 'rejected' },
            { halfmove: 3, at: new Date().toISOString(), restDays: -2, restMoves: 2, claimant: player(game.white), status: 'new' },
          ]
        : [],
  };
}

const GERMAN = { Q: 'D', R: 'T', B: 'L', N: 'S' };
const germanSan = (san) => String(san ?? '').replace(/^[QRBN]|=[QRBN]/g, (s) => s.replace(/[QRBN]/, (x) => GERMAN[x]));

// ---------------------------------------------------------------------------------------------------------------
// Endpoints

/** games: {find(id), push(game, code)} from games.mjs. */
export function register(api, ctx, games) {
  const { state } = ctx;

  function playerGame(req, res, params) {
    const m = requireMember(req, res, state);
    if (!m) return null;
    const game = games.find(params.id);
    if (!game) {
      sendError(res, 404, 'game_not_found', 'Game not found');
      return null;
    }
    if (m.id !== game.white && m.id !== game.black) {
      sendError(res, 403, 'not_a_player', 'You do not play in this game');
      return null;
    }
    return { m, game };
  }

  const finish = (game, result, endReason, loser = null) => {
    game.finished = true;
    game.result = result;
    game.endReason = endReason;
    game.loser = loser;
    game.drawOfferFrom = null;
  };
  const opponentColour = (game, m) => (m.id === game.white ? 'black' : 'white');

  api.get('/api/games/:id/draw-claim', (req, res, { params }) => {
    const g = playerGame(req, res, params);
    if (!g) return;
    const dc = playOf(g.game).drawClaim ?? { now: false, afterMove: [] };
    sendJson(res, 200, { success: true, now: !!dc.now, afterMove: dc.afterMove ?? [] });
  });

  api.get('/api/games/:id/time-claim', (req, res, { params }) => {
    const g = playerGame(req, res, params);
    if (!g) return;
    const tc = g.game.finished ? { allowed: false } : playOf(g.game).timeClaim ?? { allowed: false };
    sendJson(res, 200, { success: true, allowed: !!tc.allowed, code: tc.code ?? null, datum: tc.datum ?? null });
  });

  api.post('/api/games/:id/resign', (req, res, { params }) => {
    const g = playerGame(req, res, params);
    if (!g) return;
    if (g.game.finished) return sendError(res, 409, 'game_finished', 'The game is over');
    const loser = g.m.id === g.game.white ? 'white' : 'black';
    finish(g.game, loser === 'white' ? '0-1' : '1-0', 'resign', loser);
    sendJson(res, 200, { success: true });
  });

  api.post('/api/games/:id/draw/accept', (req, res, { params }) => {
    const g = playerGame(req, res, params);
    if (!g) return;
    const offerBy = g.game.drawOfferFrom ? memberByNick(state, g.game.drawOfferFrom)?.id ?? g.game.drawOfferFrom : null;
    if (g.game.finished || offerBy !== g.game[opponentColour(g.game, g.m)]) return sendError(res, 409, 'no_draw_offer', 'There is no draw offer to accept');
    finish(g.game, '1/2-1/2', 'drawAgreed');
    sendJson(res, 200, { success: true });
  });

  api.post('/api/games/:id/draw/claim', (req, res, { params }) => {
    const g = playerGame(req, res, params);
    if (!g) return;
    if (g.game.finished || !playOf(g.game).drawClaim?.now) return sendError(res, 409, 'no_claim', 'A draw cannot be claimed now');
    finish(g.game, '1/2-1/2', 'repetition');
    sendJson(res, 200, { success: true });
  });

  api.post('/api/games/:id/timeclaim', (req, res, { params }) => {
    const g = playerGame(req, res, params);
    if (!g) return;
    const p = playOf(g.game);
    if (g.game.finished) return sendError(res, 409, 'game_finished', 'The game is over');
    if (p.timeClaimAnswer === 'ok') {
      p.timeClaim = { allowed: false, code: 'already_claimed', datum: new Date().toLocaleDateString('de-DE') };
      return sendJson(res, 200, { success: true, code: 'reklamiert', message: 'Die Zeitüberschreitung wurde reklamiert.' });
    }
    sendError(res, 409, 'not_exceeded', 'The time limit has not been exceeded', { resttage: 3, grenze: 5 });
  });

  api.post('/api/watchlist', async (req, res) => {
    const m = requireMember(req, res, state);
    if (!m) return;
    const body = await readBody(req);
    const game = games.find(String(body.gameId));
    if (!game) return sendError(res, 404, 'game_not_found', 'Game not found');
    game.watchedBy ??= [];
    if (!game.watchedBy.includes(m.id)) game.watchedBy.push(m.id);
    sendJson(res, 200, { success: true });
  });

  api.delete('/api/watchlist/:id', (req, res, { params }) => {
    const m = requireMember(req, res, state);
    if (!m) return;
    const game = games.find(params.id);
    if (!game) return sendError(res, 404, 'game_not_found', 'Game not found');
    game.watchedBy = (game.watchedBy ?? []).filter((x) => x !== m.id);
    sendJson(res, 200, { success: true });
  });

  // SAN from the current position, German letters as the service writes them.
  function listed(game, s) {
    const { board } = boardOf(game);
    const pgnzugfolge = s.qmvzugfolge.map((c) => {
      try {
        return germanSan(play(board, game, c).san);
      } catch {
        return '?';
      }
    });
    return { id: s.id, text: s.text, qmvzugfolge: s.qmvzugfolge, pgnzugfolge };
  }

  api.get('/api/games/:id/ezf', (req, res, { params }) => {
    const g = playerGame(req, res, params);
    if (!g) return;
    const list = sequencesOf(state, g.game).filter((s) => s.owner !== g.m.id && !s.geheim);
    sendJson(res, 200, { success: true, ezfList: list.map((s) => listed(g.game, s)) });
  });

  api.get('/api/games/:id/ezf/mine', (req, res, { params }) => {
    const g = playerGame(req, res, params);
    if (!g) return;
    const list = sequencesOf(state, g.game).filter((s) => s.owner === g.m.id);
    sendJson(res, 200, { success: true, ezfList: list.map((s) => ({ ...listed(g.game, s), geheim: !!s.geheim })) });
  });

  api.delete('/api/games/:id/ezf/:ezfId', (req, res, { params }) => {
    const g = playerGame(req, res, params);
    if (!g) return;
    const list = sequencesOf(state, g.game);
    const i = list.findIndex((s) => String(s.id) === params.ezfId && s.owner === g.m.id);
    if (i < 0) return sendError(res, 404, 'not_found', 'No such sequence');
    list.splice(i, 1);
    sendJson(res, 200, { success: true });
  });

  api.get('/api/games/:id/time-log', (req, res, { params }) => {
    const who = bearer(req, state);
    if (!who.member) return sendError(res, 401, 'unauthorized', 'Sign-in required');
    const game = games.find(params.id);
    if (!game) return sendError(res, 404, 'game_not_found', 'Game not found');
    if (!colourOf(game, who.member)) return sendError(res, 403, 'time_log_forbidden', 'Only the players may see the time log');
    if (playOf(game).rapid) return sendError(res, 409, 'time_log_rapid', 'Rapid games have no time log');
    sendJson(res, 200, timeLogOf(state, game));
  });

  api.post('/__standin/games/:id/opponent-move', async (req, res, { params }) => {
    const game = games.find(params.id);
    if (!game) return sendError(res, 404, 'game_not_found', 'Game not found');
    if (game.finished) return sendError(res, 409, 'game_finished', 'The game is over');
    const body = await readBody(req).catch(() => ({}));
    try {
      sendJson(res, 200, { success: true, ...opponentMove(state, game, body.move ?? null, games) });
    } catch (err) {
      sendError(res, 400, 'illegal_move', err.message);
    }
  });
}
