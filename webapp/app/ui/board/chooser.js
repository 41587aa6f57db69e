// The promotion chooser of a board: queen, rook, bishop and knight of the moving side and a cancel button,
// appended to the board; a pointer down inside it never reaches the board.
import { t } from '../../i18n.js';
import { html, toString } from '../dom.js';
import { pieceSvg, word } from './cells.js';

const PROMOTION = ['q', 'r', 'b', 'n'];

/** Opens the chooser on board for the move from → to; answer gets the input machine's event. Answers the element. */
export function openChooser(board, from, to, answer) {
  const mover = board.pieces[from]?.[0] ?? board.pos.turn;
  const side = mover === 'b' ? 'b' : 'w';
  const el = board.ownerDocument.createElement('div');
  el.className = 'promo';
  el.setAttribute('role', 'dialog');
  el.setAttribute('aria-label', t('game.promote'));
  el.innerHTML = toString(
    html`<div class="promo-box"><p>${t('game.promote')} (${to})</p><div class="promo-pieces">${PROMOTION.map(
      (p) =>
        html`<button type="button" class="promo-btn" data-p="${p}" aria-label="${word(p)}">${pieceSvg(
          side + p,
          'promo-pc',
        )}<span>${word(p)}</span></button>`,
    )}</div><button type="button" class="btn btn-secondary" data-cancel>${t('common.cancel')}</button></div>`,
  );
  el.addEventListener('pointerdown', (e) => e.stopPropagation());
  el.addEventListener('click', (e) => {
    const btn = e.target?.closest?.('button') ?? null;
    if (!btn) return;
    answer(btn.hasAttribute('data-cancel') ? { type: 'promoteCancel' } : { type: 'promote', piece: btn.getAttribute('data-p') });
  });
  board.append(el);
  el.querySelector('button')?.focus({ preventScroll: true });
  return el;
}
