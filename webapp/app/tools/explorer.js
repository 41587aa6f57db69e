// The explorer's rules (no DOM): whole percentages of results, the line of moves and its address, a FEN the
// explorer takes, what a continuation or a library move adds to the line, and the texts of its errors.

import { Chess } from '../../vendor/chess.js/chess.js';
import { START_FEN, fromQmv, parseMoveInput, position, toQmv } from '../chess.js';

export const PATH = '/hilfsmittel/suche';
export const SEQ_MODES = Object.freeze(['start', 'equals', 'end', 'contains']);
export const SEQ_MIN = 9;

const UCI = /^([a-h][1-8])([a-h][1-8])([qrbn])?$/;
const FULL_FEN = /^[1-8pnbrqkPNBRQK/]+ [wb] (?:-|[KQkq]{1,4}) (?:-|[a-h][36]) \d+ \d+$/;
const count = (v) => {
  const n = Number(v);
  return Number.isFinite(n) && n > 0 ? Math.floor(n) : 0;
};

/**
 * Whole percentages of white wins, draws and black wins that add up to 100: the floors of the exact shares,
 * then one more for the largest remainders (ties: white, draw, black). In whole numbers only, as shares in
 * floating point would make equal remainders unequal.
 */
export function percents({ white, draw, black } = {}) {
  const counts = [white, draw, black].map(count);
  const total = counts[0] + counts[1] + counts[2];
  if (total === 0) return { white: 0, draw: 0, black: 0, total: 0 };
  const shares = counts.map((c) => Math.floor((c * 100) / total));
  const rest = counts.map((c) => (c * 100) % total);
  const order = [0, 1, 2].sort((a, b) => rest[b] - rest[a] || a - b);
  const left = 100 - shares[0] - shares[1] - shares[2];
  for (let i = 0; i < left; i++) shares[order[i]] += 1;
  return { white: shares[0], draw: shares[1], black: shares[2], total };
}

/** A trimmed FEN of the full form that chess.js accepts. */
export function validFen(fen) {
  const s = typeof fen === 'string' ? fen.trim() : '';
  if (!FULL_FEN.test(s)) return false;
  try {
    new Chess(s);
    return true;
  } catch {
    return false;
  }
}

/** The line of the address's moves from startFen: {moves [{uci, san}], fen}; the first part that is no playable move ends it. */
export function parseMoves(param, startFen = START_FEN) {
  const parts = String(param ?? '')
    .split(',')
    .map((p) => p.trim())
    .filter(Boolean);
  const moves = [];
  let fen = startFen;
  for (const part of parts) {
    const m = UCI.exec(part);
    if (!m) break;
    const played = position(fen).play({ from: m[1], to: m[2], promo: m[3] ?? null });
    if (!played) break;
    moves.push({ uci: part, san: played.san });
    fen = played.fen;
  }
  return { moves, fen };
}

const uciOf = (m) => (typeof m === 'string' ? m : m?.uci);

/** The explorer's address of a line: fen only for another root than the start, zuege only with moves. */
export function explorerPath({ fen = START_FEN, moves = [] } = {}) {
  const query = [];
  if (fen && fen !== START_FEN) query.push(`fen=${encodeURIComponent(fen)}`);
  const list = (Array.isArray(moves) ? moves : []).map(uciOf).filter(Boolean);
  if (list.length) query.push(`zuege=${encodeURIComponent(list.join(','))}`);
  return query.length ? `${PATH}?${query.join('&')}` : PATH;
}

/** The line with one more move, or null unless the longer list plays to exactly one more move. */
export function extendLine(line, uci, rootFen = START_FEN) {
  if (typeof uci !== 'string' || !UCI.test(uci)) return null;
  const list = [...line.moves.map(uciOf), uci];
  const next = parseMoves(list.join(','), rootFen);
  return next.moves.length === line.moves.length + 1 ? next : null;
}

/** The line cut to its first n moves. */
export function cutLine(line, n, rootFen = START_FEN) {
  return parseMoves(line.moves.slice(0, Math.max(0, n)).map(uciOf).join(','), rootFen);
}

const moveUci = (move) => (move ? `${move.from}${move.to}${move.promo ?? ''}` : null);

/** The UCI of a continuation or a library move in the position: uci, else the move code, else German SAN. */
export function continuationUci(item, fen) {
  if (typeof item?.uci === 'string' && UCI.test(item.uci)) return item.uci;
  if (typeof item?.qmv === 'string') {
    const m = fromQmv(item.qmv);
    return m && !m.castle960 ? moveUci(m) : null;
  }
  const san = typeof item?.pgn === 'string' ? item.pgn : typeof item?.san === 'string' ? item.san : '';
  const parsed = parseMoveInput(san, fen);
  return parsed.ok ? moveUci(parsed.move) : null;
}

/** The move codes of a line, for the library's tree. */
export function lineCodes(line) {
  return line.moves
    .map((m) => {
      const x = UCI.exec(uciOf(m));
      return x ? toQmv({ from: x[1], to: x[2], promo: x[3] ?? null }) : '';
    })
    .join(',');
}

/** The sequence text as it is sent: trimmed, runs of blanks made one. */
export function cleanSequence(text) {
  return String(text ?? '').trim().replace(/\s+/g, ' ');
}

/** Why a sequence cannot be searched yet ("exp.seqEmpty", "exp.seqTooShort"), or null. */
export function sequenceProblem(text) {
  const s = cleanSequence(text);
  if (s === '') return 'exp.seqEmpty';
  return s.length < SEQ_MIN ? 'exp.seqTooShort' : null;
}

/** The text key of an explorer failure; null for the shared error texts (a missing endpoint among them). */
export function explorerErrorKey(err) {
  const code = err?.code;
  if (code === 'members_only') return 'exp.membersOnly';
  if (code === 'search_timeout' || Number(err?.status) === 504) return 'exp.timeout';
  if (code === 'invalid_fen' || code === 'invalid_moves') return 'exp.invalidFen';
  if (code === 'too_short') return 'exp.seqTooShort';
  if (code === 'search_unavailable') return 'exp.unavailable';
  return null;
}
