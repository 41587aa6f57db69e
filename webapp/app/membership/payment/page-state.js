// The membership page's states and transitions, as a pure machine over plain events: the overview it shows,
// the chosen option of each card, the bank-transfer data on show, the voucher card's message, and what may be
// ordered. The view feeds it what the member did and what the service answered, draws the state and carries
// out the effects; no DOM, network or clock here. No state is changed in place: every step returns a new one.
import { membershipOptions, packageOptions, voucherCode } from './options.js';

export const CARDS = Object.freeze(['membership', 'packs']);

/** The state before the first overview: mode is the payment mode (payMode), offText the text without one. */
export function initialState({ mode = null, offText = 'pay.nativeOff' } = {}) {
  return Object.freeze({
    phase: 'loading', // loading | ready | failed
    error: null,
    overview: null,
    options: { membership: [], packs: [] },
    mode,
    offText,
    choice: { membership: 0, packs: 0 },
    transfer: null, // {card, item, data}
    voucher: { input: '', message: null }, // message: {ok, text} or {ok, key}
    open: { packs: false, voucher: false },
  });
}

const out = (state, ...effects) => ({ state, effects });

/** The chosen option of a card, or null. */
export const optionOf = (state, card) => state.options[card]?.[state.choice[card]] ?? null;

// What a new overview offers; a choice past the end goes back to the first option, and transfer data that the
// chosen option no longer offers no longer shows.
function take(state, overview) {
  const options = {
    membership: membershipOptions(overview),
    packs: [...packageOptions(overview, 'game'), ...packageOptions(overview, 'tournament')],
  };
  const choice = { ...state.choice };
  for (const card of CARDS) if (choice[card] >= options[card].length) choice[card] = 0;
  const next = { ...state, phase: 'ready', error: null, overview, options, choice };
  const t = state.transfer;
  if (t && !optionOf(next, t.card)?.methods.some((m) => m.method === 'transfer' && m.item === t.item)) next.transfer = null;
  return next;
}

// The method button index of a card's chosen option; an order of the transfer data already on show asks
// nothing again.
function method(state, { card, index }) {
  const m = optionOf(state, card)?.methods[index];
  if (!m) return out(state);
  const t = state.transfer;
  if (m.method === 'transfer' && t?.card === card && t.item === m.item) return out(state);
  return out(state, { type: 'order', card, option: optionOf(state, card), method: m });
}

function redeem(state, { input }) {
  const voucher = { ...state.voucher, input: String(input ?? '') };
  const code = voucherCode(voucher.input);
  if (code) return out({ ...state, voucher }, { type: 'redeem', code });
  return voucherMessage({ ...state, voucher }, { ok: false, key: 'pay.voucherEmpty' });
}

const voucherMessage = (state, message) =>
  out({ ...state, voucher: { ...state.voucher, message }, open: { ...state.open, voucher: true } }, { type: 'draw' }, { type: 'focus', what: 'voucher' });

/**
 * One transition. Events: load, loaded {overview}, loadFailed {error}, reloadFailed {error}, keep {open, input}
 * (what the member left open or typed, read before a redraw), choose {card, index}, method {card, index},
 * transferShown {card, item, data}, closeTransfer, copy {card, field}, redeem {input}, voucherDone {ok, text}.
 * Effects: draw (the whole page), drawStep {card}, focus {what, card}, order {card, option, method},
 * redeem {code}, copy {field, value}, toast {error}.
 */
export function step(state, ev) {
  switch (ev?.type) {
    case 'load':
      return out({ ...state, phase: 'loading', error: null }, { type: 'draw' });
    case 'loaded':
      return out(take(state, ev.overview), { type: 'draw' });
    case 'loadFailed':
      // With an overview on show a failed reload only says so; without one the page shows the error.
      if (state.overview) return out(state, { type: 'toast', error: ev.error });
      return out({ ...state, phase: 'failed', error: ev.error }, { type: 'draw' });
    case 'keep':
      return out({
        ...state,
        open: { packs: !!ev.open?.packs, voucher: !!ev.open?.voucher },
        voucher: { ...state.voucher, input: String(ev.input ?? state.voucher.input) },
      });
    case 'choose': {
      if (!CARDS.includes(ev.card) || !state.options[ev.card][ev.index]) return out(state);
      const transfer = state.transfer?.card === ev.card ? null : state.transfer;
      return out({ ...state, choice: { ...state.choice, [ev.card]: ev.index }, transfer }, { type: 'drawStep', card: ev.card });
    }
    case 'method':
      return method(state, ev);
    case 'transferShown': {
      const other = state.transfer && state.transfer.card !== ev.card ? state.transfer.card : null;
      const effects = other ? [{ type: 'drawStep', card: other }] : [];
      effects.push({ type: 'drawStep', card: ev.card }, { type: 'focus', what: 'transfer', card: ev.card });
      return out({ ...state, transfer: { card: ev.card, item: ev.item, data: ev.data } }, ...effects);
    }
    case 'closeTransfer': {
      const card = state.transfer?.card;
      if (!card) return out(state);
      return out({ ...state, transfer: null }, { type: 'drawStep', card }, { type: 'focus', what: 'choice', card });
    }
    case 'copy': {
      const data = state.transfer?.card === ev.card ? state.transfer.data : null;
      if (!data) return out(state);
      return out(state, { type: 'copy', field: ev.field, value: data[ev.field === 'amount' ? 'amountCents' : ev.field] });
    }
    case 'redeem':
      return redeem(state, ev);
    case 'voucherDone':
      return voucherMessage(state, { ok: !!ev.ok, text: ev.text });
    default:
      return out(state);
  }
}
