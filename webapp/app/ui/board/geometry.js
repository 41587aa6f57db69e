// Where each square stands on the screen: display cells counted row by row from the top left, turned by the
// board's orientation, and the square under a point given as fractions of the grid. No DOM here.
import { rowColToSquare, squareToRowCol } from '../../chess.js';

const FILES = 'abcdefgh';

/** Black at the bottom only for "black"; anything else shows white at the bottom. */
export function isFlipped(orientation) {
  return orientation === 'black';
}

/** The square of display cell i (0 to 63, row-major from the top left). */
export function cellSquare(i, orientation) {
  const r = Math.floor(i / 8);
  const c = i % 8;
  return isFlipped(orientation) ? rowColToSquare(r, 7 - c) : rowColToSquare(7 - r, c);
}

/** The display row and column of a square, or null for anything that is not one. */
export function squareCell(sq, orientation) {
  const at = squareToRowCol(sq);
  if (!at) return null;
  return isFlipped(orientation) ? { r: at.row, c: 7 - at.col } : { r: 7 - at.row, c: at.col };
}

/** The square under a point at fractions fx, fy of the grid; null outside [0, 1) in either direction. */
export function squareAt(fx, fy, orientation) {
  if (!(fx >= 0 && fx < 1 && fy >= 0 && fy < 1)) return null;
  return cellSquare(Math.floor(fy * 8) * 8 + Math.floor(fx * 8), orientation);
}

/** a1 is dark: a square is dark when its row and column add up to an even number. */
export function isDark(sq) {
  const at = squareToRowCol(sq);
  return !!at && (at.row + at.col) % 2 === 0;
}

/** The coordinates a cell shows: the rank digit in the first display column, the file letter in the last row. */
export function cellCoords(i, orientation) {
  const sq = cellSquare(i, orientation);
  return { rank: i % 8 === 0 ? sq[1] : null, file: Math.floor(i / 8) === 7 ? sq[0] : null };
}

export { FILES };
