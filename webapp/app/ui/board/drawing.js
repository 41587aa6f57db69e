// The board element's drawing: the 64 cells made once and then only patched, the drag frame placed by transform,
// the label and the spoken square. Methods of <vk-board>, mixed into its class.
import { html, toString } from '../dom.js';
import { cellClass, describe, pieceSvg } from './cells.js';
import { cellCoords, cellSquare, squareCell } from './geometry.js';
import { isPieceCode } from './sprite.js';

export const drawing = {
  focusVisible() {
    try {
      return this.matches(':focus-visible');
    } catch {
      return this.ownerDocument.activeElement === this;
    }
  },

  draw() {
    this.cancelFrame();
    if (!this.isConnected || !this.grid) return;
    const { pos, state } = this;
    const pieces = this.pieces;
    const known = state.selected && this._interactive ? pos.targets(state.selected) : null;
    const lm = this._lastMove;
    const ctx = {
      last: new Set(lm ? [lm.from, lm.to] : []),
      marks: new Set(this._marks ?? []),
      selected: state.selected,
      targets: new Set(known ?? []),
      pieces,
      check: !this.preview && pos.inCheck() ? pos.kingSquare(pos.turn) : null,
      cursor: this.cursor && this.byKeys && this.focusVisible() ? this.cursor : null,
    };
    const hidden = state.dragging ? state.selected : null;
    const cells = [];
    for (let i = 0; i < 64; i++) {
      const sq = cellSquare(i, this._orientation);
      const co = this._coords ? cellCoords(i, this._orientation) : { rank: null, file: null };
      const code = pieces[sq];
      const content = toString(
        html`${co.rank ? html`<span class="co co-r">${co.rank}</span>` : ''}${
          co.file ? html`<span class="co co-f">${co.file}</span>` : ''
        }${isPieceCode(code) && sq !== hidden ? pieceSvg(code) : ''}`,
      );
      cells.push({ cls: cellClass(sq, ctx), sq, content });
    }
    this.patch(cells);
    this.placeFrame();
    const aria = this._label || describe(this._orientation, this.cursor, pieces);
    if (this.getAttribute('aria-label') !== aria) this.setAttribute('aria-label', aria);
  },

  patch(cells) {
    const nodes = this.grid.children;
    if (nodes.length !== 64 || !this.written) {
      this.grid.innerHTML = cells
        .map((c) => `<div class="${c.cls}" data-sq="${c.sq}">${c.content}</div>`)
        .join('');
      this.written = cells;
      return;
    }
    for (let i = 0; i < 64; i++) {
      const was = this.written[i];
      const now = cells[i];
      const el = nodes[i];
      if (was.cls !== now.cls) el.className = now.cls;
      if (was.sq !== now.sq) el.setAttribute('data-sq', now.sq);
      if (was.content !== now.content) el.innerHTML = now.content;
    }
    this.written = cells;
  },

  placeFrame() {
    const over = this.state.dragging ? this.state.over : null;
    const at = over ? squareCell(over, this._orientation) : null;
    if (!at) {
      if (this.frame.classList.contains('is-on')) this.frame.classList.remove('is-on');
      return;
    }
    const corner = (at.r === 0 ? 't' : at.r === 7 ? 'b' : '') + (at.c === 0 ? 'l' : at.c === 7 ? 'r' : '');
    this.frame.style.transform = `translate(${at.c * 100}%, ${at.r * 100}%)`;
    this.frame.setAttribute('data-corner', corner);
    this.frame.classList.add('is-on');
  },

  announce(text) {
    if (this.live) this.live.textContent = text;
  },
};
