// The pieces every transition of the game page's machine is built from: its answer {state, effects}, the
// effects it names most, and the drawing that remembers what it showed.

import * as G from './page-rules.js';

export const DRAW = Object.freeze({ type: 'draw' });
export const DROP = Object.freeze({ type: 'drop' });
export const FOCUS_SEND = Object.freeze({ type: 'focusSend' });
export const out = (state, ...effects) => ({ state, effects });
export const toast = (key, opts = {}) => ({ type: 'toast', key, ...opts });
export const load = (opts = {}) => ({ type: 'load', force: opts.force === true, keepPending: opts.keepPending === true });

/** The text that tells whether a drawing would show anything new. */
export function shownKey(s) {
  return G.recordKey(s.game, s.drawClaim, s.timeClaim) + JSON.stringify([s.oppSeqs, s.mySeqs]);
}

// Every drawing remembers what it showed, so that an unchanged reload draws nothing.
export const drawn = (s, ...more) => out({ ...s, shown: shownKey(s) }, DRAW, ...more);
