// The rules of the game page, free of the page: what follows from the loaded game and the page state, what the
// board shows, which actions and banners appear, the move request and what each answer to it does. The view
// keeps the state, draws and wires; the service decides every rule of the game.

import { START_FEN, applyMove, fromQmv, parseFen, pickReplayStart, position, replayPieces, sanText, toQmv } from '../chess.js';
import { isRunning } from '../clock.js';
import { playSequence } from '../ezf.js';
import { alreadyPlayed } from '../movequeue.js';

export { gamePath, validGameId } from './address.js';

/** "?zug=n": digits only, else nothing. */
export function startPlyOf(query) {
  const v = query?.zug;
  return typeof v === 'string' && /^\d+$/.test(v) ? Number(v) : null;
}

const movesOf = (game) => (Array.isArray(game?.moves) ? game.moves : []);

export function derive(game, flipped = false) {
  const myColor = game?.myColor === 'white' || game?.myColor === 'black' ? game.myColor : null;
  const toMove = parseFen(game?.currentFen).turn === 'b' ? 'black' : 'white';
  const running = isRunning(game);
  const myTurn = running && myColor !== null && myColor === toMove;
  return {
    myColor,
    toMove,
    running,
    myTurn,
    opponent: myColor === 'white' ? 'black' : 'white',
    bottom: (myColor === 'black') !== (flipped === true) ? 'black' : 'white',
  };
}

// Replay starts, one per game and number of moves: the search replays every move.
const starts = new Map();

/** The position the visible moves replay from to the current one, or null when none fits. */
export function replayStart(game) {
  const key = `${game?.id}:${movesOf(game).length}:${game?.currentFen}`;
  if (!starts.has(key)) {
    if (starts.size > 50) starts.clear();
    starts.set(key, pickReplayStart([game?.startFen, START_FEN], movesOf(game), game?.currentFen));
  }
  return starts.get(key);
}

/** The ply shown after the first load with "?zug=n": replay only below the number of moves and where replay exists. */
export function plyAfterLoad(startPly, game) {
  if (startPly === null || startPly === undefined) return null;
  return startPly < movesOf(game).length && replayStart(game) !== null ? startPly : null;
}

export function currentPly(state) {
  return state.viewPly ?? movesOf(state.game).length;
}

/** Choosing ply n: null (the current position) from the number of moves on. */
export function choosePly(game, n) {
  const count = movesOf(game).length;
  const ply = Math.max(0, Math.min(Number(n) || 0, count));
  return ply >= count ? null : ply;
}

export const isDeviceCopy = (game) => game?.offline === true;
export const isC960 = (game) => game?.chessType === 'c960';

/** The base position: the end of an accepted sequence, else the current one. */
export function baseFen(state) {
  return state.accepted?.fen ?? state.game?.currentFen ?? '';
}

export function seqFen(state) {
  const played = playSequence(baseFen(state), state.seq?.moves ?? []);
  return played.ok ? played.fen : baseFen(state);
}

export function isInteractive(state) {
  if (state.seq) return true;
  const d = derive(state.game, state.flipped);
  return d.myTurn && !state.pending && !state.waiting && state.viewPly == null;
}

const mark = (move) => (move ? { from: move.from, to: move.to } : null);

/** What the board shows: the position, a placement in place of it (replay or a pending move) and the last-move mark. */
export function boardView(state) {
  const game = state.game;
  const chessType = isC960(game) ? 'c960' : 'std';
  const interactive = isInteractive(state);
  if (state.seq) {
    const moves = state.seq.moves;
    const last = moves.at(-1);
    return { fen: seqFen(state), chessType, pieces: null, lastMove: last ? { from: last.from, to: last.rookSquare ?? last.to } : null, interactive };
  }
  const moves = movesOf(game);
  if (state.viewPly != null) {
    const start = replayStart(game);
    if (start !== null) {
      const ply = state.viewPly;
      const before = ply > 0 ? fromQmv(moves[ply - 1]?.move) : null;
      return { fen: game.currentFen, chessType, pieces: replayPieces(start, moves, ply), lastMove: mark(before), interactive };
    }
  }
  const fen = baseFen(state);
  if (state.pending) {
    const p = state.pending;
    return {
      fen,
      chessType,
      pieces: applyMove(parseFen(fen).pieces, p),
      lastMove: { from: p.from, to: p.castle960 && p.rookSquare ? p.rookSquare : p.to },
      interactive,
    };
  }
  if (state.accepted) return { fen, chessType, pieces: null, lastMove: null, interactive };
  return { fen, chessType, pieces: null, lastMove: mark(fromQmv(moves.at(-1)?.move)), interactive };
}

/** The move may be sent with a draw claim: its code equals an afterMove entry on the first five characters. */
export function claimable(drawClaim, move) {
  const list = drawClaim?.afterMove;
  if (!Array.isArray(list) || !move) return false;
  const code = toQmv(move).slice(0, 5);
  return code !== '' && list.some((e) => String(e?.qmv ?? '').slice(0, 5) === code);
}

/**
 * The pending move in words: SAN where chess.js can play it, castling for Chess960, else the two squares. A
 * Chess960 castling is never handed to chess.js, which would read a king's step onto the g- or c-file as a king move.
 */
export function pendingText(move, fen) {
  if (!move) return '';
  if (move.castle960) return move.to[0] === 'g' ? 'O-O' : 'O-O-O';
  const played = position(fen).play(move);
  if (played) return sanText(played.san, 'en');
  return `${move.from}–${move.to}`;
}

/** The hint below the move field: Chess960 takes moves only as squares, so its hint shows no SAN. */
export function typeHintKey(game) {
  return isC960(game) ? 'game.typeHint960' : 'game.typeHint';
}

/** The move request of the pending move. */
export function moveBody(state, { offerDraw = false, claimDraw = false, message = '' } = {}) {
  const game = state.game;
  const body = {
    halfmoveNumber: state.accepted ? state.accepted.halfmoveNumber : (Number(game?.halfmoveCount) || 0) + 1,
    move: toQmv(state.pending),
    offerDraw: offerDraw === true,
    claimDraw: claimDraw === true && claimable(state.drawClaim, state.pending),
  };
  if (state.accepted) body.ezfAccept = { id: state.accepted.id, znr: state.accepted.znr };
  if (state.proposal) body.ezfProposals = [state.proposal.proposal];
  const text = String(message ?? '').trim();
  if (text !== '') body.opponentMessage = text;
  return body;
}

/** What a failed send does: only a network failure queues the move; any answer of the service counts. */
export function sendFailure(err) {
  return err?.code === 'network' ? 'queue' : 'refused';
}

/** Which claim the page asks the service about, if any. */
export function claimToLoad(game) {
  const d = derive(game);
  if (!d.myColor || !d.running || isDeviceCopy(game)) return null;
  return d.myTurn ? 'draw' : 'time';
}

/** Which sequence lists the page loads. */
export function sequencesToLoad(game) {
  const d = derive(game);
  const able = d.myColor !== null && d.running && !isDeviceCopy(game) && !isC960(game);
  return { opponent: able && d.myTurn, mine: able && !d.myTurn };
}

/** The actions shown, in order. env: {signedIn, canOpenWindow, isSecondary}. */
export function actions(state, env = {}) {
  const game = state.game;
  const d = derive(game, state.flipped);
  const offline = isDeviceCopy(game);
  const list = ['flip', 'share'];
  if (env.canOpenWindow && !env.isSecondary) list.push('window');
  if (!isC960(game)) list.push('analysis');
  if (d.running && !env.signedIn) list.push('watchGuest');
  if (d.running && env.signedIn && d.myColor === null) list.push(game.isWatched ? 'unwatch' : 'watch');
  if (d.myColor && d.running && !d.myTurn && !offline) {
    if (state.timeClaim?.allowed === true) list.push('timeClaim');
    if (state.timeClaim?.code === 'already_claimed') list.push('alreadyClaimed');
  }
  if (d.myColor && d.myTurn && !state.pending && !offline && state.drawClaim?.now === true) list.push('claimDrawNow');
  if (d.myColor && d.running) list.push('resign');
  return list;
}

/** The banners of the side column. */
export function banners(state, env = {}) {
  const game = state.game;
  const d = derive(game, state.flipped);
  const opponentId = game?.[d.opponent]?.id;
  return {
    offline: isDeviceCopy(game),
    drawOffer: d.running && d.myColor !== null && game.drawOfferFrom != null && String(game.drawOfferFrom) === String(opponentId),
    guestLogin: d.running && !env.signedIn,
    delay: Number(game?.moveDelay?.hiddenHalfmoves) > 0,
  };
}

/** The text of a refused time claim: {key, params, error} or {errorText: true} for the general error text. */
export function timeClaimFailure(err) {
  const details = err?.details ?? {};
  switch (err?.code) {
    case 'not_exceeded':
      return typeof details.grenze === 'number'
        ? { key: 'claim.notYetLimit', params: { n: details.resttage, limit: details.grenze }, error: false }
        : { key: 'claim.notYet', params: { n: details.resttage ?? '?' }, error: false };
    case 'already_claimed':
      return { key: 'claim.already', params: { date: details.datum ?? '' }, error: true };
    case 'own_turn':
      return { key: 'claim.ownTurn', params: {}, error: true };
    case 'rapid':
      return { key: 'claim.rapid', params: {}, error: true };
    case 'game_finished':
      return { key: 'claim.finished', params: {}, error: true };
    default:
      return { errorText: true, error: true };
  }
}

/** A queued move at opening: shown when it is the next move, dropped when it already stands, else left. */
export function restoreAction(entry, game) {
  if (!entry?.body) return 'none';
  const next = (Number(game?.halfmoveCount) || 0) + 1;
  if (Number(entry.body.halfmoveNumber) === next && fromQmv(entry.body.move)) return 'show';
  if (alreadyPlayed(game, entry.body)) return 'drop';
  return 'leave';
}

/**
 * What a change of the move queue in another window does here, given this game's entry as it stands now:
 * "clear" when the entry the waiting bar shows went out or was replaced, "restore" when nothing is entered
 * and an entry may have come in, else "none". A page busy sending waits for its own answer.
 */
export function queueChange(state, entry) {
  if (state.sending) return 'none';
  if (state.waiting) return entry?.body && JSON.stringify(entry.body) === JSON.stringify(state.waiting.body) ? 'none' : 'clear';
  return busy(state) ? 'none' : 'restore';
}

const busy = (state) => !!(state.pending || state.sending || state.seq || state.accepted);

/**
 * Whether a trigger reloads the game: "visible" and "event" {gameId} only when nothing is pending, being sent,
 * entered or accepted; "flushed" {results} when the queued move of this game was reported; "apiBack" on the
 * device copy while nothing is being sent (keeping the pending move).
 */
export function reloadFor(state, trigger, data) {
  const id = String(state.game?.id ?? state.id);
  switch (trigger) {
    case 'visible':
      return !busy(state);
    case 'event':
      return !busy(state) && data != null && String(Number(data.gameId)) === id;
    case 'flushed':
      return !!state.waiting && Array.isArray(data) && data.some((r) => String(r?.gameId) === id);
    case 'apiBack':
      return isDeviceCopy(state.game) && !state.sending;
    default:
      return false;
  }
}

/** The text that tells whether a reload changed anything worth a redraw. */
export function recordKey(game, drawClaim, timeClaim) {
  return JSON.stringify(game ?? null) + JSON.stringify([drawClaim ?? null, timeClaim ?? null]);
}

/** The status line: {key, params} with the names and results for the view to fill in. */
export function statusOf(state) {
  const game = state.game;
  const d = derive(game, state.flipped);
  if (!d.running) return { kind: 'finished' };
  if (d.myTurn) return { kind: 'myTurn' };
  return { kind: 'waiting', player: game?.[d.toMove] ?? null };
}

/** The share text and address of a game. */
export function shareData(game, base) {
  const nick = (p) => p?.nick ?? '?';
  return { title: 'veldaKorrin', text: `${nick(game?.white)} – ${nick(game?.black)}`, url: `${String(base ?? '').replace(/\/+$/, '')}/partien/${game?.id}` };
}

/** The link to the analysis board, at the shown ply while replay shows an earlier one. */
export function analysisHref(state) {
  const base = `/partien/${encodeURIComponent(String(state.game?.id))}/analyse`;
  return state.viewPly != null ? `${base}?ply=${state.viewPly}` : base;
}
