// The board element <vk-board>: draws a position from either side with coordinates, last move, selection,
// targets, check and marks, and turns pointer and key events into events of the input machine, whose effects
// it carries out (the vk-move event, the promotion chooser). The 64 cells are made once and then only patched;
// the drag frame and the ghost move by transform alone, so nothing flickers while a piece is dragged.
import { position } from '../../chess.js';
import { DRAG_PX, IDLE, moveCursor, step } from '../../game/board-input.js';
import { html, toString } from '../dom.js';
import { cellClass, describe, pieceSvg, squareText } from './cells.js';
import { openChooser } from './chooser.js';
import { cellCoords, cellSquare, isFlipped, squareAt, squareCell } from './geometry.js';
import { ensureSprite, isPieceCode, joinBoards, leaveBoards } from './sprite.js';

export { cellClass, describe, pieceSvg, squareText } from './cells.js';

function div(doc, cls) {
  const el = doc.createElement('div');
  el.className = cls;
  return el;
}

export function makeBoardClass(Base) {
  return class VkBoard extends Base {
    constructor() {
      super();
      this.pos = position('8/8/8/8/8/8/8/8 w - - 0 1');
      this.preview = null;
      this.state = IDLE;
      this.cursor = null;
      this.byKeys = false;
      this.pointer = null;
      this.chooser = null;
      this.written = null;
      this.ghostCode = null;
      this._orientation = 'white';
      this._interactive = false;
      this._lastMove = null;
      this._coords = true;
      this._marks = null;
      this._label = null;
      this.frameAsked = 0;
    }

    // ---------------------------------------------------------------------------------------- properties

    /**
     * Takes several properties at once and draws once, at the next animation frame: position {fen, chessType},
     * pieces, orientation, interactive, lastMove, coords, marks, label, inputState. Absent keys stay.
     */
    set(props = {}) {
      this.apply(props);
      this.schedule();
    }

    apply(p) {
      if (p.position) {
        this.pos = position(p.position.fen, p.position.chessType ?? 'std');
        this.preview = null;
        this.state = IDLE;
        this.closeChooser();
      }
      if ('pieces' in p) this.preview = p.pieces && typeof p.pieces === 'object' ? p.pieces : null;
      if ('orientation' in p) this._orientation = p.orientation === 'black' ? 'black' : 'white';
      if ('interactive' in p) {
        this._interactive = !!p.interactive;
        if (!this._interactive) {
          this.state = IDLE;
          this.closeChooser();
        }
        this.classList.toggle('is-interactive', this._interactive);
      }
      if ('lastMove' in p) {
        const v = p.lastMove;
        this._lastMove = v && typeof v === 'object' ? { from: v.from, to: v.to } : null;
      }
      if ('coords' in p) this._coords = !!p.coords;
      if ('marks' in p) this._marks = Array.isArray(p.marks) ? [...p.marks] : null;
      if ('label' in p) this._label = p.label ? String(p.label) : null;
      if ('inputState' in p) {
        const v = p.inputState;
        this.state = { ...IDLE, selected: v?.selected ?? null, pending: v?.pending ?? null };
        this.closeChooser();
        if (this.state.pending) this.openChooser(this.state.pending.from, this.state.pending.to);
      }
    }

    setPosition(fen, chessType = 'std') {
      this.set({ position: { fen, chessType } });
    }

    get pieces() {
      return this.preview ?? this.pos.pieces;
    }

    set pieces(v) {
      this.set({ pieces: v });
    }

    get orientation() {
      return this._orientation;
    }

    set orientation(v) {
      this.set({ orientation: v });
    }

    get interactive() {
      return this._interactive;
    }

    set interactive(v) {
      this.set({ interactive: v });
    }

    get lastMove() {
      return this._lastMove;
    }

    set lastMove(v) {
      this.set({ lastMove: v });
    }

    get coords() {
      return this._coords;
    }

    set coords(v) {
      this.set({ coords: v });
    }

    get marks() {
      return this._marks;
    }

    set marks(v) {
      this.set({ marks: v });
    }

    get label() {
      return this._label;
    }

    set label(v) {
      this.set({ label: v });
    }

    /** The input state, so that a page can carry a selection across a redraw of the same position. */
    get inputState() {
      return this.state;
    }

    set inputState(v) {
      this.set({ inputState: v });
    }

    // ---------------------------------------------------------------------------------------- lifecycle

    connectedCallback() {
      if (!this.grid) this.build();
      joinBoards(this);
      ensureSprite();
      this.classList.toggle('is-interactive', this._interactive);
      this.draw();
    }

    disconnectedCallback() {
      this.cancelFrame();
      leaveBoards(this);
    }

    build() {
      const doc = this.ownerDocument;
      this.classList.add('board');
      // A page may make a board a mere picture (role img): then it takes no focus.
      if (!this.hasAttribute('role')) this.setAttribute('role', 'application');
      if (this.getAttribute('role') !== 'img' && !this.hasAttribute('tabindex')) this.setAttribute('tabindex', '0');
      this.grid = div(doc, 'board-grid');
      const layer = div(doc, 'board-layer');
      this.frame = div(doc, 'board-over');
      this.frame.setAttribute('aria-hidden', 'true');
      layer.append(this.frame);
      this.ghost = div(doc, 'board-ghost');
      this.ghost.setAttribute('aria-hidden', 'true');
      this.live = div(doc, 'sr-only');
      this.live.setAttribute('aria-live', 'polite');
      this.append(this.grid, layer, this.ghost, this.live);

      this.addEventListener('pointerdown', (e) => this.onDown(e));
      this.addEventListener('pointermove', (e) => this.onMove(e));
      this.addEventListener('pointerup', (e) => this.onUp(e));
      this.addEventListener('pointercancel', (e) => this.onCancel(e));
      this.addEventListener('lostpointercapture', (e) => this.onLost(e));
      this.addEventListener('keydown', (e) => this.onKey(e));
      this.addEventListener('contextmenu', (e) => e.preventDefault());
      this.addEventListener('focus', () => this.schedule());
      this.addEventListener('blur', () => this.schedule());
    }

    /** Draws at once; the sprite module calls it when the pieces' symbols changed. */
    redraw() {
      this.draw();
    }

    // Property changes draw together at the next frame; the user's own input draws at once and takes any
    // waiting changes along. Without frames (a document that is not shown) the draw follows in a task.
    schedule() {
      if (this.frameAsked || !this.isConnected || !this.grid) return;
      const win = this.ownerDocument.defaultView;
      if (typeof win?.requestAnimationFrame === 'function') {
        this.frameAsked = win.requestAnimationFrame(() => {
          this.frameAsked = 0;
          this.draw();
        });
      } else {
        this.frameAsked = -1;
        queueMicrotask(() => {
          if (this.frameAsked !== -1) return;
          this.frameAsked = 0;
          this.draw();
        });
      }
    }

    cancelFrame() {
      if (this.frameAsked > 0) this.ownerDocument.defaultView?.cancelAnimationFrame?.(this.frameAsked);
      this.frameAsked = 0;
    }

    // ---------------------------------------------------------------------------------------- drawing

    focusVisible() {
      try {
        return this.matches(':focus-visible');
      } catch {
        return this.ownerDocument.activeElement === this;
      }
    }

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
    }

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
    }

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
    }

    announce(text) {
      if (this.live) this.live.textContent = text;
    }

    // ---------------------------------------------------------------------------------------- input

    send(ev) {
      const { state, effects } = step(this.state, ev, this.pos, this._interactive);
      this.state = state;
      for (const effect of effects) {
        if (effect.type === 'move') {
          const Event = this.ownerDocument.defaultView?.CustomEvent ?? globalThis.CustomEvent;
          this.dispatchEvent(new Event('vk-move', { detail: effect.move, bubbles: true }));
        } else if (effect.type === 'promote') {
          this.openChooser(effect.from, effect.to);
        }
      }
    }

    squareUnder(x, y) {
      const r = this.grid.getBoundingClientRect();
      if (!r.width || !r.height) return null;
      return squareAt((x - r.left) / r.width, (y - r.top) / r.height, this._orientation);
    }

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
    }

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
    }

    onUp(e) {
      const p = this.pointer;
      if (!p || e.pointerId !== p.id) return;
      this.pointer = null;
      this.hideGhost();
      this.send({ type: 'up', sq: this.squareUnder(e.clientX, e.clientY) });
      this.draw();
    }

    onCancel(e) {
      if (this.pointer && e.pointerId !== this.pointer.id) return;
      this.pointer = null;
      this.hideGhost();
      this.send({ type: 'cancel' });
      this.draw();
    }

    onLost(e) {
      if (!this.pointer || e.pointerId !== this.pointer.id) return;
      this.onCancel(e);
    }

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
    }

    hideGhost() {
      if (this.ghostCode === null) return;
      this.ghostCode = null;
      this.ghost.classList.remove('is-on');
    }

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
    }

    // ---------------------------------------------------------------------------------------- chooser

    openChooser(from, to) {
      this.closeChooser();
      this.chooser = openChooser(this, from, to, (answer) => {
        this.closeChooser();
        this.send(answer);
        this.draw();
        this.focus({ preventScroll: true });
      });
    }

    closeChooser() {
      this.chooser?.remove();
      this.chooser = null;
    }
  };
}
