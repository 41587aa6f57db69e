// The board element's keyboard: arrows move a cursor (shown only under keyboard focus), Enter or Space press the
// square under it, Escape drops a selection or closes the promotion chooser. Methods of <vk-board>, mixed into
// its class.
import { IDLE, moveCursor } from '../../game/board-input.js';
import { squareText } from './cells.js';
import { isFlipped } from './geometry.js';

export const keys = {
  onKey(e) {
    if (this.chooser) {
      if (e.key === 'Escape') {
        e.preventDefault();
        this.closeChooser();
        this.send({ type: 'promoteCancel' });
        this.draw();
        this.focus({ preventScroll: true });
      }
      return;
    }
    const flipped = isFlipped(this._orientation);
    const arrow = ['ArrowUp', 'ArrowDown', 'ArrowLeft', 'ArrowRight'].includes(e.key);
    const press = e.key === 'Enter' || e.key === ' ';
    if (!arrow && !press && e.key !== 'Escape') return;
    this.byKeys = true;
    const fresh = this.cursor === null;
    if (fresh) this.cursor = flipped ? 'e7' : 'e2';
    if (arrow) {
      e.preventDefault();
      // The first key only shows where the cursor starts.
      if (!fresh) this.cursor = moveCursor(this.cursor, e.key, flipped);
      this.draw();
      this.announce(squareText(this.cursor, this.pieces, this.state.selected));
    } else if (press) {
      e.preventDefault();
      this.send({ type: 'key', sq: this.cursor });
      this.draw();
      const sel = this.state.selected;
      if (sel) this.announce(squareText(sel, this.pieces, sel));
    } else {
      this.state = IDLE;
      this.draw();
    }
  },
};
