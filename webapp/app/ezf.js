// Conditional move sequences: a player proposes replies in advance with a move, or accepts moves of a sequence
// the opponent offered. The service decides what is stored and applied; this checks and builds with chess.js,
// standard chess only. No DOM.

import { Chess } from '../vendor/chess.js/chess.js';
import { fromQmv, toQmv } from './chess.js';

export const MAX_MOVES = 40;
export const MAX_NAME = 50;

function newGame(fen) {
  try {
    return new Chess(String(fen ?? ''));
  } catch {
    return null;
  }
}

// A move code or a move object as a move object; null when it is neither.
function asMove(m) {
  if (typeof m === 'string') return fromQmv(m);
  if (m && typeof m === 'object' && typeof m.from === 'string' && typeof m.to === 'string') return m;
  return null;
}

/** Plays the moves one after the other: {ok: true, fen, sans} or {ok: false, at} (the first that fails). */
export function playSequence(fen, moves) {
  const game = newGame(fen);
  if (!game) return { ok: false, at: 0 };
  const list = Array.isArray(moves) ? moves : [];
  const sans = [];
  for (let i = 0; i < list.length; i += 1) {
    const move = asMove(list[i]);
    if (!move || move.castle960) return { ok: false, at: i };
    try {
      const played = game.move(move.promo ? { from: move.from, to: move.to, promotion: move.promo } : { from: move.from, to: move.to });
      sans.push(played.san);
    } catch {
      return { ok: false, at: i };
    }
  }
  return { ok: true, fen: game.fen(), sans };
}

/** A proposal to send with the first of its moves: odd length of at least 3 (it ends with an own move), at most 40. */
export function buildProposal(fen, seq, { text = '', geheim = false } = {}) {
  const list = Array.isArray(seq) ? seq : [];
  if (list.length < 3 || list.length % 2 === 0) return { ok: false, error: 'length' };
  if (list.length > MAX_MOVES) return { ok: false, error: 'tooLong' };
  const played = playSequence(fen, list);
  if (!played.ok) return { ok: false, error: 'illegal', at: played.at };
  const codes = list.map((m) => (typeof m === 'string' ? m : toQmv(m)));
  return {
    ok: true,
    proposal: {
      text: String(text ?? '').trim().slice(0, MAX_NAME),
      qmvzugfolge: codes,
      pgnzugfolge: codes.map(() => '-'),
      geheim: geheim === true,
    },
    sans: played.sans,
  };
}

/** The numbers of moves one may accept of a sequence: 2, 4, … up to its length. */
export function acceptDepths(len) {
  const n = Number.isInteger(len) ? len : 0;
  const out = [];
  for (let d = 2; d <= n; d += 2) out.push(d);
  return out;
}

/** Accepting the first n moves of the opponent's sequence; the move chosen next gets halfmoveCount + n + 1. */
export function prepareAccept(fen, codes, n, halfmoveCount) {
  const list = Array.isArray(codes) ? codes : [];
  if (!Number.isInteger(n) || n < 2 || n % 2 !== 0 || n > list.length) return { ok: false };
  const played = playSequence(fen, list.slice(0, n));
  if (!played.ok) return { ok: false };
  const count = Number.isInteger(halfmoveCount) ? halfmoveCount : 0;
  return { ok: true, fen: played.fen, sans: played.sans, znr: n - 1, halfmoveNumber: count + n + 1 };
}

/** The opponent's sequences that fit the current position (at least their first two moves can be played). */
export function playableOffers(list, fen) {
  return (Array.isArray(list) ? list : []).filter(
    (s) => s && Array.isArray(s.qmvzugfolge) && prepareAccept(fen, s.qmvzugfolge, 2, 0).ok,
  );
}

/** The first refusal among the move answer's sequence results, or null when none was refused. */
export function proposalOutcome(answer) {
  const results = [answer?.ezfProposal, ...(Array.isArray(answer?.ezfProposals) ? answer.ezfProposals : [])].filter(
    (r) => r && typeof r === 'object',
  );
  if (results.length === 0) return null;
  const refused = results.find((r) => r.accepted === false);
  return refused ? { accepted: false, reason: typeof refused.reason === 'string' ? refused.reason : '' } : { accepted: true };
}
