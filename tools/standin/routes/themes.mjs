// The opening library: GET /api/themes (search over title and code, group or code filter, three sorts,
// pages of 30), GET /api/themes/:id and GET /api/themes/tree (the library's next moves after a line of move
// codes). Public, no sign-in. The themes come from openings-data.mjs; their game counts from the demo game
// collection (collection.mjs). Turning the lines' SAN into move codes costs chess.js most of a second, so
// the result is kept beside this file (openings-lines.json) and made again only when the rows changed;
// after a change, `node tools/standin/routes/themes.mjs --write` writes it anew.

import { createHash } from 'node:crypto';
import { readFileSync } from 'node:fs';
import { Chess } from 'chess.js';
import { sendError, sendJson } from '../http.mjs';
import { gamesFollowing } from './collection.mjs';
import { THEME_ROWS } from './openings-data.mjs';

export const START = 'rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1';
const FILES = 'abcdefgh';
const PROMO_TO_CODE = { q: 'D', r: 'T', b: 'L', n: 'S' };
const GERMAN = { Q: 'D', R: 'T', B: 'L', N: 'S', K: 'K' };
const PAGE_SIZE = 30;

/** The service's move code of a chess.js move. */
export function codeOf(move) {
  const rc = (sq) => `${Number(sq[1]) - 1}${FILES.indexOf(sq[0])}`;
  return rc(move.from) + rc(move.to) + (PROMO_TO_CODE[move.promotion] ?? '0');
}

/** SAN with German piece letters, as the service writes it. */
export function germanSan(san) {
  return String(san).replace(/^[KQRBN]|=[QRBN]/g, (s) => s.replace(/[KQRBN]/, (p) => GERMAN[p]));
}

const CODE_TO_PROMO = { D: 'q', T: 'r', L: 'b', S: 'n' };

/** A move code as UCI ("14340" → "e2e4", "64740D" → "e7e8q"'s kind). */
export function uciOf(code) {
  const sq = (row, col) => FILES[Number(col)] + (Number(row) + 1);
  return sq(code[0], code[1]) + sq(code[2], code[3]) + (CODE_TO_PROMO[code[4]] ?? '');
}

/** A move from its code and English SAN, in every form the endpoints answer. */
export const moveOf = (code, san) => ({ move: code, pgn: germanSan(san), uci: uciOf(code), san });

/** Plays a line of SAN from fen with chess.js: the moves as [code, SAN] and the end FEN. */
export function playLine(line, fen = START) {
  const chess = new Chess(fen);
  const moves = line
    .split(/\s+/)
    .filter(Boolean)
    .map((san) => {
      const m = chess.move(san);
      return [codeOf(m), m.san];
    });
  return { moves, endFen: chess.fen() };
}

const LINES_FILE = new URL('./openings-lines.json', import.meta.url);
const VERSION = createHash('sha256').update(JSON.stringify(THEME_ROWS.map((r) => [r.from ?? '', r.line]))).digest('hex').slice(0, 16);

function makeLines() {
  return THEME_ROWS.map((row) => {
    const startFen = row.from ? playLine(row.from).endFen : START;
    return { startFen, moves: playLine(row.line, startFen).moves };
  });
}

function storedLines() {
  try {
    const kept = JSON.parse(readFileSync(LINES_FILE, 'utf8'));
    return kept.version === VERSION && kept.lines.length === THEME_ROWS.length ? kept.lines : null;
  } catch {
    return null;
  }
}

let made = null;

/** Every theme with its moves; the moves' codes also as a list, for prefix tests. */
export function themes() {
  if (made) return made;
  const lines = storedLines() ?? makeLines();
  made = THEME_ROWS.map((row, i) => {
    const moves = lines[i].moves.map(([code, san]) => moveOf(code, san));
    return { id: 101 + i, row, eco: row.eco, title: row.title, startFen: lines[i].startFen, moves, codes: moves.map((m) => m.move) };
  });
  return made;
}

/** The theme as the API answers it: the current form, or the older one for the rows that keep it. */
function answerOf(theme, countGames) {
  const moves = theme.moves.map(({ move, pgn }) => ({ move, pgn }));
  if (theme.row.old) {
    return { id: theme.id, name: `${theme.row.old.ref} ${theme.title}`, short: theme.eco, games: theme.row.old.games, startFen: theme.startFen, moves };
  }
  return {
    id: theme.id,
    title: theme.title,
    eco: theme.eco,
    ecoGroup: theme.eco[0],
    halfmoves: moves.length,
    games: countGames(theme),
    startFen: theme.startFen,
    moves,
  };
}

const SORTS = {
  eco: (a, b) => a.eco.localeCompare(b.eco) || a.title.localeCompare(b.title, 'de'),
  name: (a, b) => a.title.localeCompare(b.title, 'de') || a.eco.localeCompare(b.eco),
  games: (a, b, count) => count(b) - count(a) || a.eco.localeCompare(b.eco),
};

/** The library's next moves after the given codes, from the themes that start at the initial position. */
export function treeAfter(codes) {
  const next = new Map();
  for (const theme of themes()) {
    if (theme.startFen !== START || theme.codes.length <= codes.length) continue;
    if (!codes.every((c, i) => theme.codes[i] === c)) continue;
    const m = theme.moves[codes.length];
    const entry = next.get(m.move) ?? { qmv: m.move, pgn: m.pgn, themes: 0 };
    entry.themes++;
    next.set(m.move, entry);
  }
  return [...next.values()].sort((a, b) => b.themes - a.themes || a.pgn.localeCompare(b.pgn));
}

export function register(api) {
  const countGames = (theme) => gamesFollowing(theme);
  api.get('/api/themes', (req, res, { query }) => {
    const q = (query.get('q') ?? '').trim().toLowerCase();
    const eco = (query.get('eco') ?? '').trim().toUpperCase();
    const sort = Object.hasOwn(SORTS, query.get('sort') ?? '') ? query.get('sort') : 'eco';
    const page = Math.max(1, Number.parseInt(query.get('page') ?? '1', 10) || 1);
    const pageSize = Math.min(100, Math.max(1, Number.parseInt(query.get('pageSize') ?? String(PAGE_SIZE), 10) || PAGE_SIZE));
    const found = themes()
      .filter((t) => !q || t.title.toLowerCase().includes(q) || t.eco.toLowerCase().includes(q))
      .filter((t) => !eco || t.eco.startsWith(eco))
      .sort((a, b) => SORTS[sort](a, b, countGames));
    sendJson(res, 200, {
      success: true,
      items: found.slice((page - 1) * pageSize, page * pageSize).map((t) => answerOf(t, countGames)),
      total: found.length,
      page,
      pageSize,
    });
  });

  api.get('/api/themes/tree', (req, res, { query }) => {
    const codes = (query.get('moves') ?? '').split(',').map((c) => c.trim()).filter(Boolean);
    sendJson(res, 200, { success: true, next: treeAfter(codes) });
  });

  api.get('/api/themes/:id', (req, res, { params }) => {
    const theme = themes().find((t) => String(t.id) === params.id);
    if (!theme) return sendError(res, 404, 'not_found', 'Theme not found');
    sendJson(res, 200, { success: true, theme: answerOf(theme, countGames) });
  });
}

if (process.argv.includes('--write') && import.meta.url === new URL(process.argv[1], 'file://').href) {
  const { writeFileSync } = await import('node:fs');
  const rows = makeLines().map((l) => JSON.stringify(l));
  writeFileSync(LINES_FILE, `{"version": ${JSON.stringify(VERSION)}, "lines": [\n${rows.join(',\n')}\n]}\n`);
}
