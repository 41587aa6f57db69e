// The static mini board of game rows: one SVG of 64 squares and the pieces as references to the inlined set.
import { parseFen } from '../../chess.js';
import { html, toString } from '../dom.js';
import { cellSquare, isDark } from './geometry.js';
import { ensureSprite, isPieceCode, pieceRef } from './sprite.js';

export function miniBoardSvg(fen, orientation = 'white') {
  ensureSprite();
  const { pieces } = parseFen(fen);
  const ref = pieceRef();
  const cells = [];
  for (let i = 0; i < 64; i++) {
    const sq = cellSquare(i, orientation);
    const x = (i % 8) * 40;
    const y = Math.floor(i / 8) * 40;
    cells.push(html`<rect x="${x}" y="${y}" width="40" height="40" class="${isDark(sq) ? 'mb-d' : 'mb-l'}"/>`);
    const code = pieces[sq];
    if (isPieceCode(code)) cells.push(html`<use href="${ref + code}" x="${x}" y="${y}" width="40" height="40"/>`);
  }
  return toString(html`<svg class="mini-board" viewBox="0 0 320 320" aria-hidden="true">${cells}</svg>`);
}
