// What one cell of the board shows and what a screen reader hears of the board: classes, the piece drawing, the
// square announcement and the generated description. Plain text and markup, no element.
import { t } from '../../i18n.js';
import { html } from '../dom.js';
import { isDark } from './geometry.js';
import { isPieceCode, pieceRef } from './sprite.js';

const PIECE_WORDS = { k: 'piece.k', q: 'piece.q', r: 'piece.r', b: 'piece.b', n: 'piece.n', p: 'piece.p' };
export const word = (letter) => t(PIECE_WORDS[letter]);

/** The classes of one cell, in a fixed order. */
export function cellClass(sq, { last, marks, selected, targets, pieces, check, cursor }) {
  const cls = ['sq', isDark(sq) ? 'sq-d' : 'sq-l'];
  if (last.has(sq)) cls.push('sq-last');
  if (marks.has(sq)) cls.push('sq-mark');
  if (sq === selected) cls.push('sq-sel');
  if (targets.has(sq)) cls.push(isPieceCode(pieces[sq]) ? 'sq-cap' : 'sq-dot');
  if (sq === check) cls.push('sq-check');
  if (sq === cursor) cls.push('sq-cursor');
  return cls.join(' ');
}

/** One piece as an inline SVG that refers to the inlined set. */
export function pieceSvg(code, cls = 'pc') {
  return html`<svg class="${cls}" viewBox="0 0 45 45" aria-hidden="true"><use href="${pieceRef() + code}"></use></svg>`;
}

function pieceName(code) {
  return `${word(code[1])} (${t(code[0] === 'w' ? 'game.white' : 'game.black')})`;
}

/** What a screen reader hears for a square: "e2: Bauer (Weiß)", or that it is empty; a selected square says so. */
export function squareText(sq, pieces, selected = null) {
  const code = pieces?.[sq];
  const text = `${sq}: ${isPieceCode(code) ? pieceName(code) : t('board.empty')}`;
  return sq === selected ? `${text}, ${t('board.selected', { sq })}` : text;
}

/** The generated description: the side at the bottom and, once there is a cursor, its square and piece code. */
export function describe(orientation, cursor, pieces) {
  const side = t(orientation === 'black' ? 'game.black' : 'game.white');
  if (!cursor) return side;
  const code = pieces?.[cursor];
  return `${side}, ${cursor}${isPieceCode(code) ? ` ${code}` : ''}`;
}

