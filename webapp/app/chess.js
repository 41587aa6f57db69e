// The web application's chess vocabulary: the API's row-column move code, squares, a tolerant FEN reader, the
// position object the board asks, placement updates for previews and replay, typed-move parsing and move display.
// The API decides every rule; this serves display and early feedback. No DOM, and nothing here throws on bad input.
import { Chess } from '../vendor/chess.js/chess.js';

export const START_FEN = 'rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1';

const FILES = 'abcdefgh';

// Display letters in the order king, queen, rook, bishop, knight.
export const LETTERS = Object.freeze({
  de: Object.freeze(['K', 'D', 'T', 'L', 'S']),
  en: Object.freeze(['K', 'Q', 'R', 'B', 'N']),
  fr: Object.freeze(['R', 'D', 'T', 'F', 'C']),
  es: Object.freeze(['R', 'D', 'T', 'A', 'C']),
  it: Object.freeze(['R', 'D', 'T', 'A', 'C']),
  ru: Object.freeze(['Кр', 'Ф', 'Л', 'С', 'К']),
});

const FIGURINES = ['♔', '♕', '♖', '♗', '♘'];

// Promotion letters of the move code (German) and of the device (lower-case English).
const PROMO_TO_CODE = { q: 'D', r: 'T', b: 'L', n: 'S' };
const CODE_TO_PROMO = { D: 'q', T: 'r', L: 'b', S: 'n' };
// Any piece letter a member may type, German or English, to the English one.
const TYPED_PIECE = { k: 'K', d: 'Q', q: 'Q', t: 'R', r: 'R', l: 'B', b: 'B', s: 'N', n: 'N' };

const text = (v) => (typeof v === 'string' ? v : '');

// ---------------------------------------------------------------------------------------------------------------
// Squares

export function isSquare(sq) {
  return typeof sq === 'string' && /^[a-h][1-8]$/.test(sq);
}

/** "e2" -> {row: 1, col: 4}; null for anything that is not a square. */
export function squareToRowCol(sq) {
  if (!isSquare(sq)) return null;
  return { row: Number(sq[1]) - 1, col: FILES.indexOf(sq[0]) };
}

/** (1, 4) -> "e2"; null outside the board. */
export function rowColToSquare(row, col) {
  if (!Number.isInteger(row) || !Number.isInteger(col) || row < 0 || row > 7 || col < 0 || col > 7) return null;
  return FILES[col] + (row + 1);
}

// ---------------------------------------------------------------------------------------------------------------
// Move code

/** The five-character move code of a move object; the empty text when from or to is no square. */
export function toQmv(move) {
  const a = squareToRowCol(move?.from);
  const b = squareToRowCol(move?.to);
  if (!a || !b) return '';
  let last = '0';
  if (move.castle960 === true) last = 'F';
  else if (move.promo && Object.hasOwn(PROMO_TO_CODE, move.promo)) last = PROMO_TO_CODE[move.promo];
  return `${a.row}${a.col}${b.row}${b.col}${last}`;
}

/** Reads a move code (only the text before the first ";"); null when it does not start with four digits 0 to 7. */
export function fromQmv(code) {
  const m = /^([0-7])([0-7])([0-7])([0-7])([0DTLSF])?/.exec(text(code).split(';')[0]);
  if (!m) return null;
  return {
    from: rowColToSquare(Number(m[1]), Number(m[2])),
    to: rowColToSquare(Number(m[3]), Number(m[4])),
    promo: CODE_TO_PROMO[m[5]] ?? null,
    castle960: m[5] === 'F',
  };
}

// ---------------------------------------------------------------------------------------------------------------
// Positions

/** Placement and side to move of a FEN; damaged FEN gives what can be read, never an error. */
export function parseFen(fen) {
  const fields = text(fen).trim().split(/\s+/);
  const placement = fields[0] ?? '';
  const pieces = {};
  placement.split('/').forEach((part, i) => {
    let col = 0;
    for (const ch of part) {
      if (ch >= '0' && ch <= '9') {
        col += Number(ch);
        continue;
      }
      if (col < 8 && i < 8) {
        const colour = ch !== ch.toLowerCase() ? 'w' : 'b';
        pieces[FILES[col] + (8 - i)] = colour + ch.toLowerCase();
      }
      col += 1;
    }
  });
  return { pieces, turn: fields[1] === 'b' ? 'b' : 'w' };
}

function newGame(fen) {
  try {
    return new Chess(fen);
  } catch {
    return null;
  }
}

/** The board's questions about one position. Standard chess uses chess.js; Chess960 has no generator. */
export function position(fen, chessType = 'std') {
  const source = text(fen);
  const type = chessType === 'c960' ? 'c960' : 'std';
  const { pieces, turn } = parseFen(source);
  const game = type === 'c960' ? null : newGame(source);
  const targetCache = new Map();

  const own = (sq, kind) => pieces[sq] === turn + kind;
  const isOwnKingOnRook = (from, to) => own(from, 'k') && own(to, 'r');

  function targets(sq) {
    if (!game) return null;
    if (!isSquare(sq)) return [];
    if (!targetCache.has(sq)) {
      let list = [];
      try {
        list = [...new Set(game.moves({ square: sq, verbose: true }).map((m) => m.to))];
      } catch {
        list = [];
      }
      targetCache.set(sq, list);
    }
    return [...targetCache.get(sq)];
  }

  return {
    fen: source,
    chessType: type,
    turn,
    pieces,
    canMoveFrom: (sq) => isSquare(sq) && typeof pieces[sq] === 'string' && pieces[sq][0] === turn,
    targets,
    isTarget(from, to) {
      if (!isSquare(from) || !isSquare(to) || from === to) return false;
      const known = targets(from);
      if (known) return known.includes(to);
      // Unknown rules: any square not held by the mover, and the king dropped on its own rook (Chess960 castling).
      return !(pieces[to] && pieces[to][0] === turn) || isOwnKingOnRook(from, to);
    },
    needsPromotion(from, to) {
      if (!isSquare(to)) return false;
      return (pieces[from] === 'wp' && to[1] === '8') || (pieces[from] === 'bp' && to[1] === '1');
    },
    toMove(from, to, promo = null) {
      if (type === 'c960' && isOwnKingOnRook(from, to)) {
        const kingSide = to[0] > from[0];
        return { from, to: (kingSide ? 'g' : 'c') + from[1], promo: null, castle960: true, rookSquare: to };
      }
      return { from, to, promo: promo || null, castle960: false };
    },
    play(move) {
      if (!game || !move) return null;
      const g = newGame(source);
      if (!g) return null;
      try {
        const m = g.move(move.promo ? { from: move.from, to: move.to, promotion: move.promo } : { from: move.from, to: move.to });
        return { fen: g.fen(), san: m.san };
      } catch {
        return null;
      }
    },
    inCheck: () => (game ? game.inCheck() : false),
    kingSquare(colour = turn) {
      for (let rank = 8; rank >= 1; rank -= 1) {
        for (const file of FILES) {
          if (pieces[file + rank] === colour + 'k') return file + rank;
        }
      }
      return null;
    },
  };
}

// ---------------------------------------------------------------------------------------------------------------
// Placement updates for previews and replay (no rule checks)

/** The placement after a move, without any rule check; the input placement is not changed. */
export function applyMove(pieces, move) {
  const next = { ...(pieces ?? {}) };
  const piece = move && isSquare(move.from) ? next[move.from] : undefined;
  if (typeof piece !== 'string' || !isSquare(move.to)) return next;
  const colour = piece[0];
  const rank = move.from[1];
  const fromCol = FILES.indexOf(move.from[0]);

  if (move.castle960 === true) {
    const kingSide = move.to[0] === 'g';
    let rookSq = isSquare(move.rookSquare) ? move.rookSquare : null;
    if (!rookSq) {
      const cols = kingSide ? [...FILES].slice(fromCol + 1) : [...FILES].slice(0, fromCol).reverse();
      const file = cols.find((f) => next[f + rank] === colour + 'r');
      rookSq = file ? file + rank : null;
    }
    // Only a rook that is really there is moved; none found means none is drawn.
    const hasRook = rookSq !== null && next[rookSq] === colour + 'r';
    delete next[move.from];
    if (hasRook) delete next[rookSq];
    next[move.to] = piece;
    if (hasRook) next[(kingSide ? 'f' : 'd') + rank] = colour + 'r';
    return next;
  }

  const toCol = FILES.indexOf(move.to[0]);
  if (piece[1] === 'k' && Math.abs(toCol - fromCol) === 2) {
    const [rookFrom, rookTo] = toCol > fromCol ? ['h' + rank, 'f' + rank] : ['a' + rank, 'd' + rank];
    if (next[rookFrom] === colour + 'r') {
      delete next[rookFrom];
      next[rookTo] = colour + 'r';
    }
  }
  if (piece[1] === 'p' && toCol !== fromCol && !next[move.to]) delete next[move.to[0] + rank];
  delete next[move.from];
  next[move.to] = move.promo && Object.hasOwn(PROMO_TO_CODE, move.promo) ? colour + move.promo : piece;
  return next;
}

const codeOf = (m) => (typeof m === 'string' ? m : m && typeof m === 'object' ? m.move : undefined);

/** The placement after the first n moves (codes, or objects whose move field holds one); strict: null on a bad move. */
export function replayPieces(fen, moves, n = Infinity, strict = false) {
  const list = Array.isArray(moves) ? moves : [];
  const want = n == null ? Infinity : Number(n);
  const count = Number.isNaN(want) ? list.length : Math.min(list.length, Math.max(0, want));
  let pieces = parseFen(fen).pieces;
  for (let i = 0; i < count; i += 1) {
    const move = fromQmv(codeOf(list[i]));
    if (!move || !pieces[move.from]) {
      if (strict) return null;
      continue;
    }
    pieces = applyMove(pieces, move);
  }
  return pieces;
}

const placementKey = (pieces) =>
  Object.keys(pieces)
    .sort()
    .map((sq) => sq + pieces[sq])
    .join(',');

/** The first candidate start FEN from which the moves replay to the current placement, or null. */
export function pickReplayStart(candidates, moves, currentFen) {
  const wanted = placementKey(parseFen(currentFen).pieces);
  const tried = new Set();
  for (const fen of Array.isArray(candidates) ? candidates : []) {
    if (typeof fen !== 'string' || fen.trim() === '' || tried.has(fen)) continue;
    tried.add(fen);
    const end = replayPieces(fen, moves, Infinity, true);
    if (end && placementKey(end) === wanted) return fen;
  }
  return null;
}

// ---------------------------------------------------------------------------------------------------------------
// Typed moves

const fail = (error) => ({ ok: false, error });

/** A typed move (coordinates, or SAN with German or English letters) -> {ok: true, move} or {ok: false, error}. */
export function parseMoveInput(input, fen, chessType = 'std') {
  const s = text(input).trim().replace(/[+#!?]+$/, '').replace(/\s+/g, '');
  if (s === '') return fail('empty');

  const coord = /^([a-h][1-8])[-x:]?([a-h][1-8])=?([dtlsqrbn])?$/i.exec(s);
  if (coord) {
    const pos = position(fen, chessType);
    const from = coord[1].toLowerCase();
    const to = coord[2].toLowerCase();
    if (!pos.canMoveFrom(from) || !pos.isTarget(from, to)) return fail('illegal');
    let promo = null;
    if (pos.needsPromotion(from, to)) {
      if (!coord[3]) return fail('promotion');
      promo = TYPED_PIECE[coord[3].toLowerCase()].toLowerCase();
    }
    return { ok: true, move: pos.toMove(from, to, promo) };
  }
  if (chessType === 'c960') return fail('format');

  let san = s;
  if (/^[0oO]-[0oO]$/.test(san)) san = 'O-O';
  else if (/^[0oO]-[0oO]-[0oO]$/.test(san)) san = 'O-O-O';
  else {
    // Lower-case b and d at the start are files (bxc3, dxe5), every other piece letter is a piece.
    if (/^[KDTLSQRBN]/.test(san) || /^[ktlsqrn]/.test(san)) san = TYPED_PIECE[san[0].toLowerCase()] + san.slice(1);
    san = san.replace(/([1-8])=?([DTLSQRBN])$/i, (_, digit, p) => `${digit}=${TYPED_PIECE[p.toLowerCase()]}`);
  }

  const game = newGame(text(fen));
  if (!game) return fail('format');
  const legal = game.moves({ verbose: true });

  let candidates;
  if (san === 'O-O' || san === 'O-O-O') {
    candidates = legal.filter((m) => m.san.replace(/[+#]/g, '') === san);
  } else {
    const m = /^([KQRBN])?([a-h])?([1-8])?[x:-]?([a-h][1-8])(?:=?([QRBN]))?$/.exec(san);
    if (!m) return fail('format');
    const [, piece = 'P', file, rank, target, promoLetter] = m;
    candidates = legal.filter(
      (c) =>
        c.piece === piece.toLowerCase() &&
        c.to === target &&
        (!file || c.from[0] === file) &&
        (!rank || c.from[1] === rank),
    );
    if (candidates.some((c) => c.promotion)) {
      if (!promoLetter) return fail('promotion');
      candidates = candidates.filter((c) => c.promotion === promoLetter.toLowerCase());
    }
  }
  if (candidates.length === 0) return fail('illegal');
  if (candidates.length > 1) return fail('ambiguous');
  const [c] = candidates;
  return { ok: true, move: { from: c.from, to: c.to, promo: c.promotion ?? null, castle960: false } };
}

// ---------------------------------------------------------------------------------------------------------------
// Display

let moveStyle = { notation: 'figurine', lang: 'de' };

// The piece letters at the start of a SAN or right after "=" (German, or English for device SAN).
const pieceLetters = (san, lang, replace) => {
  const source = lang === 'en' ? LETTERS.en : LETTERS.de;
  return text(san).replace(/(^|=)([A-Z])/g, (whole, before, letter) => {
    const i = source.indexOf(letter);
    return i < 0 ? whole : before + replace(i);
  });
};

export function figurine(san, lang = 'de') {
  return pieceLetters(san, lang, (i) => FIGURINES[i]);
}

export function letters(san, lang = 'de', target = 'de') {
  const to = Object.hasOwn(LETTERS, target) ? LETTERS[target] : LETTERS.de;
  return pieceLetters(san, lang, (i) => to[i]);
}

export function sanText(san, lang = 'de') {
  if (!text(san)) return '';
  return moveStyle.notation === 'letters' ? letters(san, lang, moveStyle.lang) : figurine(san, lang);
}

export function setMoveStyle(style = {}) {
  const { notation, lang } = style ?? {};
  moveStyle = {
    notation: notation === 'letters' ? 'letters' : 'figurine',
    lang: typeof lang === 'string' && Object.hasOwn(LETTERS, lang) ? lang : 'de',
  };
}

export function getMoveStyle() {
  return { ...moveStyle };
}

/** "23. ♘d5" after an odd half-move count, "23… ♘d5" after an even one; the FEN's move number is never used. */
export function lastMoveText(san, halfmoveCount) {
  const n = Number(halfmoveCount);
  const h = Number.isFinite(n) ? Math.floor(n) : 0;
  if (!text(san) || h < 1) return '';
  return `${Math.ceil(h / 2)}${h % 2 === 1 ? '. ' : '… '}${sanText(san, 'de')}`;
}

export function pairMoves(moves) {
  const list = Array.isArray(moves) ? moves : [];
  const pairs = [];
  for (let i = 0; i < list.length; i += 2) {
    pairs.push({ no: i / 2 + 1, white: list[i], black: i + 1 < list.length ? list[i + 1] : null });
  }
  return pairs;
}
