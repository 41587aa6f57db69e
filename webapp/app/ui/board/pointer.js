// The board element's pointer: a press, a drag past the threshold and a release become events of the input
// machine; a drag redraws only when it starts and on a new square under the pointer, and the ghost piece follows
// by transform alone. Methods of <vk-board>, mixed into its class.
import { DRAG_PX } from '../../game/board-input.js';
import { toString } from '../dom.js';
import { pieceSvg } from './cells.js';
import { squareAt } from './geometry.js';
import { isPieceCode } from './sprite.js';

export const pointer = {
  squareUnder(x, y) {
    const r = this.grid.getBoundingClientRect();
    if (!r.width || !r.height) return null;
    return squareAt((x - r.left) / r.width, (y - r.top) / r.height, this._orientation);
  },

  onDown(e) {
    if (!this._interactive || e.button !== 0 || this.chooser) return;
    this.pointer = { id: e.pointerId, x: e.clientX, y: e.clientY, moved: false };
    try {
      this.setPointerCapture(e.pointerId);
    } catch {
      // A pointer that cannot be captured still works while it stays over the board.
    }
    e.preventDefault();
    // The pointer is in charge now: the keyboard cursor hides until the next key, whatever the browser
    // thinks of a focus given by script.
    this.byKeys = false;
    this.focus({ preventScroll: true });
    this.send({ type: 'down', sq: this.squareUnder(e.clientX, e.clientY) });
    this.draw();
  },

  onMove(e) {
    const p = this.pointer;
    if (!p || e.pointerId !== p.id) return;
    if (!p.moved) {
      if (Math.hypot(e.clientX - p.x, e.clientY - p.y) < DRAG_PX) return;
      p.moved = true;
    }
    const was = this.state;
    this.send({ type: 'drag', sq: this.squareUnder(e.clientX, e.clientY) });
    const now = this.state;
    if (now.dragging && (!was.dragging || was.over !== now.over)) this.draw();
    this.moveGhost(e.clientX, e.clientY);
  },

  onUp(e) {
    const p = this.pointer;
    if (!p || e.pointerId !== p.id) return;
    this.pointer = null;
    this.hideGhost();
    this.send({ type: 'up', sq: this.squareUnder(e.clientX, e.clientY) });
    this.draw();
  },

  onCancel(e) {
    if (this.pointer && e.pointerId !== this.pointer.id) return;
    this.pointer = null;
    this.hideGhost();
    this.send({ type: 'cancel' });
    this.draw();
  },

  onLost(e) {
    if (!this.pointer || e.pointerId !== this.pointer.id) return;
    this.onCancel(e);
  },

  moveGhost(x, y) {
    const { state } = this;
    const code = state.dragging ? this.pieces[state.selected] : null;
    if (!isPieceCode(code)) {
      this.hideGhost();
      return;
    }
    const box = this.getBoundingClientRect();
    const square = this.grid.getBoundingClientRect().width / 8;
    if (this.ghostCode !== code) {
      this.ghost.innerHTML = toString(pieceSvg(code));
      this.ghost.style.width = `${1.25 * square}px`;
      this.ghost.style.height = `${1.25 * square}px`;
      this.ghostCode = code;
      this.ghost.classList.add('is-on');
    }
    this.ghost.style.transform = `translate(${x - box.left - 0.625 * square}px, ${y - box.top - 1.1 * square}px)`;
  },

  hideGhost() {
    if (this.ghostCode === null) return;
    this.ghostCode = null;
    this.ghost.classList.remove('is-on');
  },
};
