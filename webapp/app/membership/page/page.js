// "/konto/mitgliedschaft": status, memberships and licence packs by Stripe, PayPal or bank transfer, the
// order confirmation, the customer portal, the PayPal cancellation and vouchers. Bookings happen on the
// server; the page leaves only for a checked provider address and then waits on the return page.
// The page's states and transitions live in payment/page-state.js; this view draws a state, reads what the
// member did and runs the effects (actions.js beside it talks to the service).

import { API_FEATURES } from '../../config.js';
import { t } from '../../i18n.js';
import { payMode } from '../payment.js';
import { initialState, optionOf, step } from '../payment/page-state.js';
import { html, render, toast } from '../../ui/dom.js';
import { errorBox, loading } from '../../ui/parts.js';
import { membershipActions } from './actions.js';
import { methodStep, membershipCard, packsCard, statusCard, voucherCard } from './cards.js';
import { OVERVIEW, draw, guestCard, payErrorText } from './shared.js';

export { OVERVIEW, draw, guestCard, payErrorText };

/** The mode of this page: how a payment is taken here, if at all. */
export function currentMode(platform) {
  const { isNative, nativeOs, canOpenExternal, canIap } = platform;
  return payMode({ native: isNative, os: nativeOs(), features: API_FEATURES, canOpenExternal, iap: canIap() });
}

function offTextFor(os) {
  if (os === 'ios') return 'pay.iosOff';
  if (os === 'android') return 'pay.androidOff';
  return 'pay.nativeOff';
}

// The state drawn: the page's cards, or its loading or error state.
function pageOf(s, { now, mobile }) {
  if (s.phase === 'loading') return loading();
  if (s.phase === 'failed') return errorBox(s.error);
  const d = { ...s, now };
  return html`${statusCard(s.overview, { mode: s.mode, now: now() })}${membershipCard(d)}${packsCard(d)}${mobile ? '' : voucherCard(d)}`;
}

// What the member does on the page, as the machine's events or the runners' calls.
function listen(ctx, { dispatch, actions, load }) {
  ctx.el.onchange = (e) => {
    const radio = e.target.closest?.('[data-choice] input[type="radio"]');
    if (!radio) return;
    dispatch({ type: 'choose', card: radio.closest('[data-choice]').dataset.choice, index: Number(radio.value) });
  };

  ctx.el.onclick = (e) => {
    const button = e.target.closest?.('button');
    if (!button || button.disabled) return;
    const card = button.closest('[data-step]')?.dataset.step;
    if (button.dataset.method && card) dispatch({ type: 'method', card, index: Number(button.dataset.index) }, button);
    else if (button.dataset.copy) dispatch({ type: 'copy', card, field: button.dataset.copy }, button);
    else if (button.dataset.action === 'change-choice') dispatch({ type: 'closeTransfer' });
    else if (button.dataset.action === 'portal') actions.portal(button);
    else if (button.dataset.action === 'paypal-cancel') actions.cancelPaypal(button);
    else if (button.hasAttribute('data-retry')) load();
  };

  ctx.el.onsubmit = (e) => {
    const form = e.target.closest?.('[data-voucher]');
    if (!form) return;
    e.preventDefault();
    dispatch({ type: 'redeem', input: form.elements.code.value }, form.querySelector('button[type="submit"]'));
  };
}

export default async function membershipPage(ctx) {
  const { api, store, platform, clock } = ctx;
  ctx.setHeader(t('pay.title'), '/konto');
  if (!API_FEATURES.payments) {
    draw(ctx, html`<section class="card"><p>${t('error.notYet')}</p></section>`);
    return undefined;
  }
  if (!store.get('user')) {
    draw(ctx, guestCard(ctx));
    return undefined;
  }
  const mode = currentMode(platform);
  if (mode === 'apple') {
    const { default: applePage } = await import('./apple.js');
    if (!ctx.isCurrent()) return undefined;
    return applePage(ctx);
  }

  const $ = (sel) => ctx.el.querySelector(sel);
  let state = initialState({ mode, offText: offTextFor(platform.nativeOs()) });
  const page = { ctx, state: () => state, dispatch, reload: (opts) => load({ fresh: true, ...opts }) };
  const actions = membershipActions(page);

  // What the member left open or typed survives a redraw of the whole page.
  function keepOpenState() {
    const input = $('#pay-voucher');
    const open = (card) => $(`[data-card="${card}"]`)?.open ?? state.open[card];
    state = step(state, { type: 'keep', open: { packs: open('packs'), voucher: open('voucher') }, input: input?.value }).state;
  }

  const FOCUS = {
    voucher: () => {
      const field = $('#pay-voucher');
      if (!field) return;
      field.value = state.voucher.input;
      field.focus();
    },
    transfer: (card) => $(`[data-step="${card}"] [data-transfer]`)?.focus(),
    choice: (card) => $(`[data-choice="${card}"] input:checked`)?.focus(),
  };

  function run(effect, button) {
    switch (effect.type) {
      case 'draw':
        if (state.phase === 'ready') keepOpenState();
        return draw(ctx, pageOf(state, { now: clock.now, mobile: platform.isMobileShell() }));
      case 'drawStep': {
        const el = $(`[data-step="${effect.card}"]`);
        if (el) render(el, methodStep(effect.card, optionOf(state, effect.card), state));
        return undefined;
      }
      case 'focus':
        return FOCUS[effect.what]?.(effect.card);
      case 'toast':
        return toast(payErrorText(effect.error), { error: true, ms: 6000 });
      case 'order':
        return actions.order(button, effect);
      case 'copy':
        return actions.copy(button, effect);
      case 'redeem':
        return actions.redeem(button, effect);
      default:
        return undefined;
    }
  }

  function dispatch(event, button = null) {
    const result = step(state, event);
    state = result.state;
    for (const effect of result.effects) run(effect, button);
  }

  async function load({ fresh = false, quiet = false } = {}) {
    if (fresh) api.clearCache();
    else dispatch({ type: 'load' });
    try {
      const overview = await api.get(OVERVIEW, undefined, { ttl: 0, fresh: true });
      if (ctx.isCurrent()) dispatch({ type: 'loaded', overview });
    } catch (error) {
      if (ctx.isCurrent() && !quiet) dispatch({ type: 'loadFailed', error });
    }
  }

  listen(ctx, { dispatch, actions, load });
  await load();
  return undefined;
}
