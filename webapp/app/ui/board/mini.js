// The static mini board of game rows: one SVG of 64 squares and the pieces as references to the inlined set.
import { parseFen } from '../../chess.js';
import { html, toString } from '../dom.js';
import { cellSquare, isDark } from './geometry.js';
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
  const ref = pieceRef();
  const uses = [];
  for (let i = 0; i < 64; i++) {
    const code = pieces[cellSquare(i, orientation)];
    if (isPieceCode(code)) {
      uses.push(html`<use href="${ref + code}" x="${(i % 8) * 40}" y="${Math.floor(i / 8) * 40}" width="40" height="40"/>`);
    }
  }
  return toString(
    html`<svg class="mini-board" viewBox="0 0 320 320" aria-hidden="true"><rect width="320" height="320" class="mb-l"/><path class="mb-d" d="${DARK}"/>${uses}</svg>`,
  );
}
