// The board's input machine: taps, drags, the keyboard cursor and the promotion choice turned into moves, as a
// pure state machine over plain events. The board element feeds it pointer and key events and carries out the
// effects it returns; no DOM here. The machine asks the position object (chess.js) what may move where, and never
// changes a state in place: every step returns a new record.
import { isSquare, rowColToSquare, squareToRowCol } from '../chess.js';

/** The resting state; `over` exists only while a drag is under way. */
export const IDLE = Object.freeze({ selected: null, press: null, dragging: false, pending: null });

/** CSS pixels the pointer must travel from where it went down before a press becomes a drag. */
export const DRAG_PX = 6;

const PROMOTION_PIECES = ['q', 'r', 'b', 'n'];

const result = (state, effect = null) => ({ state, effects: effect ? [effect] : [] });

// A move onto the back rank waits for the promotion chooser; every other move goes out at once.
function attempt(pos, from, to) {
  if (pos.needsPromotion(from, to)) return result({ ...IDLE, pending: { from, to } }, { type: 'promote', from, to });
  return result(IDLE, { type: 'move', move: pos.toMove(from, to) });
}

// A tap always ends in a fresh state, so a press or drag left over from before cannot linger.
function tap(state, sq, pos) {
  if (!isSquare(sq)) return result(IDLE);
  const { selected } = state;
  if (selected) {
    if (sq === selected) return result(IDLE);
    // The target test comes before re-selection: in Chess960 the king tapped onto its own rook castles.
    if (pos.isTarget(selected, sq)) return attempt(pos, selected, sq);
  }
  if (pos.canMoveFrom(sq)) return result({ ...IDLE, selected: sq });
  return result(IDLE);
}

/**
 * One transition: the state after the event and the effects to carry out (at most one):
 * {type: "move", move} or {type: "promote", from, to}.
 */
export function step(state, ev, pos, enabled = true) {
  if (!enabled) return result(IDLE);
  const s = state ?? IDLE;
  const pending = s.pending != null;
  const sq = ev?.sq ?? null;

  switch (ev?.type) {
    case 'down':
      // While the chooser is open the board rests.
      if (pending) return result({ ...s });
      return result({ ...s, press: sq });

    case 'drag':
      if (pending || s.press == null) return result({ ...s });
      if (!s.dragging) {
        // Nothing is dragged from an empty square or a piece of the side not to move.
        if (!pos.canMoveFrom(s.press)) return result({ ...s });
        return result({ ...s, dragging: true, selected: s.press, over: sq });
      }
      return result({ ...s, over: sq });

    case 'up': {
      if (pending) return result({ ...s });
      if (s.dragging) {
        const origin = s.selected;
        if (origin && isSquare(sq) && pos.isTarget(origin, sq)) return attempt(pos, origin, sq);
        // Snap back with the piece still selected, so that a tap can still finish the move.
        return result({ ...s, dragging: false, press: null, over: null });
      }
      if (s.press != null && s.press === sq) return tap(s, sq, pos);
      return result({ ...s, press: null });
    }

    case 'key':
      if (pending) return result({ ...s });
      return tap(s, sq, pos);

    case 'cancel':
      if (pending) return result(IDLE);
      return result({ ...s, press: null, dragging: false, over: null });

    case 'promote':
      if (!pending || !PROMOTION_PIECES.includes(ev.piece)) return result({ ...s });
      return result(IDLE, { type: 'move', move: pos.toMove(s.pending.from, s.pending.to, ev.piece) });

    case 'promoteCancel':
      return result(IDLE);

    default:
      return result({ ...s });
  }
}

const clamp = (v) => Math.min(7, Math.max(0, v));

/** The keyboard cursor after an arrow key; flipped when black is at the bottom. Other keys leave it where it is. */
export function moveCursor(sq, key, flipped) {
  const at = squareToRowCol(sq);
  if (!at) return sq;
  const d = flipped ? -1 : 1;
  let { row, col } = at;
  switch (key) {
    case 'ArrowUp':
      row += d;
      break;
    case 'ArrowDown':
      row -= d;
      break;
    case 'ArrowLeft':
      col -= d;
      break;
    case 'ArrowRight':
      col += d;
      break;
    default:
      return sq;
  }
  return rowColToSquare(clamp(row), clamp(col));
}
