// The board element <vk-board>: draws a position from either side with coordinates, last move, selection,
// targets, check and marks, and turns pointer and key events into events of the input machine, whose effects
// it carries out (the vk-move event, the promotion chooser). Here its properties, its life and its drawing once a
// frame; the drawing itself, the pointer and the keyboard are parts of their own, mixed into the class.
import { position } from '../../chess.js';
import { IDLE, step } from '../../game/board-input.js';
import { openChooser } from './chooser.js';
import { drawing } from './drawing.js';
import { keys } from './keys.js';
import { pointer } from './pointer.js';
import { ensureSprite, joinBoards, leaveBoards } from './sprite.js';

export { cellClass, describe, pieceSvg, squareText } from './cells.js';

function div(doc, cls) {
  const el = doc.createElement('div');
  el.className = cls;
  return el;
}

export function makeBoardClass(Base) {
  class VkBoard extends Base {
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

    // ---------------------------------------------------------------------------------------- input machine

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
  }

  Object.assign(VkBoard.prototype, drawing, pointer, keys);
  return VkBoard;
}
