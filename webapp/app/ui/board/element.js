// The board element <vk-board>: draws a position from either side with coordinates, last move, selection,
// targets, check and marks, and turns pointer and key events into events of the input machine, whose effects
// it carries out (the vk-move event, the promotion chooser). The 64 cells are made once and then only patched;
// the drag frame and the ghost move by transform alone, so nothing flickers while a piece is dragged.
import { DRAG_PX, IDLE, moveCursor, step } from '../../board-input.js';
import { position } from '../../chess.js';
import { t } from '../../i18n.js';
import { html, toString } from '../dom.js';
import { cellCoords, cellSquare, isDark, isFlipped, squareAt, squareCell } from './geometry.js';
import { ensureSprite, isPieceCode, joinBoards, leaveBoards, pieceRef } from './sprite.js';

const PROMOTION = ['q', 'r', 'b', 'n'];
const PIECE_WORDS = { k: 'piece.k', q: 'piece.q', r: 'piece.r', b: 'piece.b', n: 'piece.n', p: 'piece.p' };
const word = (letter) => t(PIECE_WORDS[letter]);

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
    }

    // ---------------------------------------------------------------------------------------- properties

    setPosition(fen, chessType = 'std') {
      this.pos = position(fen, chessType);
      this.preview = null;
      this.state = IDLE;
      this.closeChooser();
      this.draw();
    }

    get pieces() {
      return this.preview ?? this.pos.pieces;
    }

    set pieces(v) {
      this.preview = v && typeof v === 'object' ? v : null;
      this.draw();
    }

    get orientation() {
      return this._orientation;
    }

    set orientation(v) {
      this._orientation = v === 'black' ? 'black' : 'white';
      this.draw();
    }

    get interactive() {
      return this._interactive;
    }

    set interactive(v) {
      this._interactive = !!v;
      if (!this._interactive) {
        this.state = IDLE;
        this.closeChooser();
      }
      this.classList.toggle('is-interactive', this._interactive);
      this.draw();
    }

    get lastMove() {
      return this._lastMove;
    }

    set lastMove(v) {
      this._lastMove = v && typeof v === 'object' ? { from: v.from, to: v.to } : null;
      this.draw();
    }

    get coords() {
      return this._coords;
    }

    set coords(v) {
      this._coords = !!v;
      this.draw();
    }

    get marks() {
      return this._marks;
    }

    set marks(v) {
      this._marks = Array.isArray(v) ? [...v] : null;
      this.draw();
    }

    get label() {
      return this._label;
    }

    set label(v) {
      this._label = v ? String(v) : null;
      this.draw();
    }

    /** The input state, so that a page can carry a selection across a redraw of the same position. */
    get inputState() {
      return this.state;
    }

    set inputState(v) {
      this.state = { ...IDLE, selected: v?.selected ?? null, pending: v?.pending ?? null };
      this.closeChooser();
      if (this.state.pending) this.openChooser(this.state.pending.from, this.state.pending.to);
      this.draw();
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
      this.addEventListener('focus', () => this.draw());
      this.addEventListener('blur', () => this.draw());
    }

    redraw() {
      this.draw();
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
      const mover = this.pieces[from]?.[0] ?? this.pos.turn;
      const side = mover === 'b' ? 'b' : 'w';
      const doc = this.ownerDocument;
      const el = div(doc, 'promo');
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
        this.closeChooser();
        if (btn.hasAttribute('data-cancel')) this.send({ type: 'promoteCancel' });
        else this.send({ type: 'promote', piece: btn.getAttribute('data-p') });
        this.draw();
        this.focus({ preventScroll: true });
      });
      this.append(el);
      this.chooser = el;
      el.querySelector('button')?.focus({ preventScroll: true });
    }

    closeChooser() {
      this.chooser?.remove();
      this.chooser = null;
    }
  };
}
