// The static mini board of game rows: an SVG of the 64 squares and a `use` per piece that refers to the piece
// drawings in force. Once the set is inlined the pieces refer to its local symbols, so a set switch shows in
// every mini board already drawn, without drawing it again.
import { parseFen } from '../../chess.js';
import { esc } from '../dom.js';
import { cellSquare, isDark, squareCell } from './geometry.js';
import { ensureSprite, isPieceCode, pieceRef } from './sprite.js';

// The square of each display cell, made once per side: a list draws hundreds of boards.
function squaresOf(orientation) {
  return Array.from({ length: 64 }, (_, i) => {
    const cls = isDark(cellSquare(i, orientation)) ? 'mb-d' : 'mb-l';
    return `<rect x="${(i % 8) * 40}" y="${Math.floor(i / 8) * 40}" width="40" height="40" class="${cls}"/>`;
  });
}
const SQUARES = { white: squaresOf('white'), black: squaresOf('black') };

export function miniBoardSvg(fen, orientation = 'white') {
  ensureSprite();
  const side = orientation === 'black' ? 'black' : 'white';
  // The reference is escaped once; a piece adds only its code (one of the twelve) and numbers.
  const ref = esc(pieceRef());
  const at = new Array(64);
  const { pieces } = parseFen(fen);
  for (const sq in pieces) {
    const code = pieces[sq];
    const cell = isPieceCode(code) ? squareCell(sq, side) : null;
    if (cell) at[cell.r * 8 + cell.c] = code;
  }
  const squares = SQUARES[side];
  let body = '';
  for (let i = 0; i < 64; i++) {
    body += squares[i];
    if (at[i]) body += `<use href="${ref}${at[i]}" x="${(i % 8) * 40}" y="${Math.floor(i / 8) * 40}" width="40" height="40"/>`;
  }
  return `<svg class="mini-board" viewBox="0 0 320 320" aria-hidden="true">${body}</svg>`;
}
