// The game page's drawing beside its markup: the board element's properties from the page state, the move field's
// text kept across a drawing, the move list scrolled to the current move and the send button in view.

import * as G from './page-rules.js';

/** Hands the board everything at once; its position is set again only when it changed, so a selection lives on. */
export function setBoard(board, state, coords) {
  const view = G.boardView(state);
  const position = `${view.chessType} ${view.fen}`;
  const moved = board.dataset.position !== position;
  board.dataset.position = position;
  board.set({
    coords,
    orientation: G.derive(state.game, state.flipped).bottom,
    position: moved ? { fen: view.fen, chessType: view.chessType } : null,
    pieces: view.pieces ?? null,
    lastMove: view.lastMove,
    interactive: view.interactive,
  });
}

/** Text typed into the move field, with the position it was typed for, or null. */
export function typedMove(el, board) {
  const field = el.querySelector('#game-type');
  if (!field?.value) return null;
  const focused = field.ownerDocument.activeElement === field;
  return { position: board?.dataset.position, value: field.value, focused, start: field.selectionStart, end: field.selectionEnd };
}

/** The typed text comes back while the position it was typed for stands. */
export function restoreTyped(el, board, typed) {
  const field = el.querySelector('#game-type');
  if (!typed || !field || typed.position !== board.dataset.position) return;
  field.value = typed.value;
  if (!typed.focused) return;
  field.focus({ preventScroll: true });
  field.setSelectionRange?.(typed.start, typed.end);
}

export function scrollMoveList(el) {
  const center = () => {
    const box = el.querySelector('.move-scroll');
    const cur = box?.querySelector('.is-current');
    if (!box || !cur) return;
    box.scrollTop = cur.offsetTop - box.offsetTop - box.clientHeight / 2 + cur.offsetHeight / 2;
  };
  center();
  globalThis.requestAnimationFrame?.(center);
}

export function focusSend(el) {
  const bar = el.querySelector('.confirm');
  el.querySelector('[data-act="send"]')?.focus({ preventScroll: true });
  bar?.scrollIntoView?.({ block: 'nearest' });
}
