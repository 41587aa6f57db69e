// The static mini board of game rows: one SVG of 64 squares and the pieces as references to the inlined set.
import { parseFen } from '../../chess.js';
import { esc, html, raw, toString } from '../dom.js';
import { cellSquare, isDark, squareCell } from './geometry.js';
import { ensureSprite, isPieceCode, pieceRef } from './sprite.js';

// The squares as two shapes: the light board and one path of the 32 dark squares. Fifty rows of 64 squares
// each cost a list more than its pieces do. The top left square is light from either side (a8 or h1).
const DARK = (() => {
  let d = '';
  for (let i = 0; i < 64; i++) if (isDark(cellSquare(i, 'white'))) d += `M${(i % 8) * 40} ${Math.floor(i / 8) * 40}h40v40h-40z`;
  return d;
})();

export function miniBoardSvg(fen, orientation = 'white') {
  ensureSprite();
  const { pieces } = parseFen(fen);
  // Two hundred rows hold thousands of pieces: the reference is escaped once, and a piece adds only its code
  // (one of the twelve) and numbers, none of which needs escaping.
  const ref = esc(pieceRef());
  let uses = '';
  for (const sq in pieces) {
    const code = pieces[sq];
    const at = isPieceCode(code) ? squareCell(sq, orientation) : null;
    if (at) uses += `<use href="${ref}${code}" x="${at.c * 40}" y="${at.r * 40}" width="40" height="40"/>`;
  }
  return toString(
    html`<svg class="mini-board" viewBox="0 0 320 320" aria-hidden="true"><rect width="320" height="320" class="mb-l"/><path class="mb-d" d="${DARK}"/>${raw(uses)}</svg>`,
  );
}
