// The opening library's rules (no DOM): names of the older answer form, the ECO group of the address and of a
// success-rate row, a theme as the pages show it, its position at a ply and its moves in pairs.

import { START_FEN } from '../chess.js';
import { fenAtPly } from '../game/analysis-tree.js';

export const ECO_GROUPS = Object.freeze(['A', 'B', 'C', 'D', 'E']);
export const SORTS = Object.freeze(['eco', 'name', 'games']);
export const PAGE_SIZE = 30;

const text = (v) => (typeof v === 'string' ? v : '');

/** "4/07 QGD" → {ref: "4/07", title: "QGD"}: the web site's number of an older theme name, else no ref. */
export function splitName(name) {
  const s = text(name).trim();
  const m = /^(\d+\/\d+)\s+(\S.*)$/.exec(s);
  return m ? { ref: m[1], title: m[2] } : { ref: null, title: s };
}

/** The address's ECO value: a group letter A to E with up to two digits, upper-cased; else the empty text. */
export function parseEcoParam(v) {
  const s = text(v).trim().toUpperCase();
  return /^[A-E]\d{0,2}$/.test(s) ? s : '';
}

/** The library filter of an ECO code: "B20" itself, a split code "A04/11" its group and first digit, else null. */
export function ecoFilter(code) {
  const s = text(code).trim().toUpperCase();
  if (/^[A-E]\d\d$/.test(s)) return s;
  const split = /^([A-E]\d)\d\/\d{1,2}$/.exec(s);
  return split ? split[1] : null;
}

const isOldForm = (theme) => theme?.halfmoves === undefined && theme?.title === undefined;

/** A theme as the pages show it: title, code, game count (current form only) and web-site number (older form only). */
export function themeView(theme) {
  const t = theme && typeof theme === 'object' ? theme : {};
  const old = isOldForm(t);
  const named = splitName(t.name);
  const title = text(t.title).trim() || named.title;
  const eco = text(t.eco).trim() || text(t.short).trim() || null;
  const games = !old && typeof t.games === 'number' && Number.isFinite(t.games) ? t.games : null;
  return { title, eco, games, ref: old ? named.ref : null };
}

export const themeMoves = (theme) => (Array.isArray(theme?.moves) ? theme.moves : []);
export const themeStart = (theme) => text(theme?.startFen).trim() || START_FEN;

/** The position after n of the theme's moves, or null when one of them does not fit. */
export function themeFen(theme, n) {
  return fenAtPly(themeStart(theme), themeMoves(theme), n);
}

/** The ply of the address's zug: digits up to the number of moves, else the last move. */
export function themePly(theme, zug) {
  const count = themeMoves(theme).length;
  const s = text(zug);
  return /^\d+$/.test(s) ? Math.min(Number(s), count) : count;
}

/**
 * The moves in numbered pairs, each half {ply (1 for the first move), pgn (the code when the SAN is missing)}.
 * With a start position where black moves first, the first pair has no white move and the numbers follow the
 * position's move number.
 */
export function movePairs(moves, startFen = null) {
  const list = Array.isArray(moves) ? moves : [];
  const fields = text(startFen).trim().split(/\s+/);
  const blackFirst = fields[1] === 'b';
  const first = /^\d+$/.test(fields[5] ?? '') && Number(fields[5]) > 0 ? Number(fields[5]) : 1;
  const half = (i) => (i >= 0 && i < list.length ? { ply: i + 1, pgn: text(list[i]?.pgn) || text(list[i]?.move) } : null);
  const pairs = [];
  let i = blackFirst ? -1 : 0;
  let no = startFen ? first : 1;
  for (; i < list.length; i += 2) {
    pairs.push({ no, white: half(i), black: half(i + 1) });
    no += 1;
  }
  return pairs;
}

/** The list's address: q, else the group or code (the sort stays out of it). */
export function libraryPath({ q = '', eco = '' } = {}) {
  if (text(q).trim()) return `/hilfsmittel/eroeffnungen?q=${encodeURIComponent(text(q).trim())}`;
  if (eco) return `/hilfsmittel/eroeffnungen?eco=${encodeURIComponent(eco)}`;
  return '/hilfsmittel/eroeffnungen';
}

/** The address of a theme, with the ply when one is given. */
export function themePath(id, ply = null) {
  const base = `/hilfsmittel/eroeffnungen/${encodeURIComponent(String(id ?? ''))}`;
  return Number.isInteger(ply) ? `${base}?zug=${ply}` : base;
}

/** The free analysis board at a position, with the way back to where it was opened. */
export function analysisPath(fen, back) {
  return `/testbrett?fen=${encodeURIComponent(fen)}&zurueck=${encodeURIComponent(back)}`;
}
