// The static mini board of game rows: one element whose background layers are the pieces, each a view of the
// set's sprite (`--piece-<code>`, kept by the sprite module), over the squares drawn as one pattern. Two hundred
// rows of SVG with a reference per piece cost the list many frames; one element a row costs little more than
// the row, and a set switch only changes the twelve properties the layers refer to.
import { parseFen } from '../../chess.js';
import { toString, html, raw } from '../dom.js';
import { squareCell } from './geometry.js';
import { ensureSprite, isPieceCode } from './sprite.js';

// A piece a square wide at column or row n: with the image 1/8 of the board, n/7 of the free room.
const AT = Array.from({ length: 8 }, (_, n) => `${+((n * 100) / 7).toFixed(4)}%`);

/** The background layers of a position: the pieces first (on top), the squares (`--mb-squares`) last. */
export function miniBoardLayers(fen, orientation = 'white') {
  const { pieces } = parseFen(fen);
  let layers = '';
  for (const sq in pieces) {
    const code = pieces[sq];
    const at = isPieceCode(code) ? squareCell(sq, orientation) : null;
    // The code is one of the twelve and the rest numbers: nothing here needs escaping.
    if (at) layers += `var(--piece-${code}) ${AT[at.c]} ${AT[at.r]}/12.5% 12.5% no-repeat,`;
  }
  return layers + 'var(--mb-squares)';
}

export function miniBoardSvg(fen, orientation = 'white') {
  ensureSprite();
  return toString(html`<span class="mini-board" aria-hidden="true" style="background:${raw(miniBoardLayers(fen, orientation))}"></span>`);
}
