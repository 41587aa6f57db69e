// "/konto/mitgliedschaft": status, memberships and licence packs by Stripe, PayPal or bank transfer, the
// order confirmation, the customer portal, the PayPal cancellation and vouchers. Bookings happen on the
// server; the page leaves only for a checked provider address and then waits on the return page.

import { clearCache, get, post } from '../../api.js';
import { API_FEATURES } from '../../config.js';
import { formatDate, getLang, hasText, t } from '../../i18n.js';
import {
  membershipOptions,
  packageOptions,
  payMode,
  referenceOf,
  rememberPayment,
  safeProviderUrl,
  setBrowserPayment,
  transferCopyText,
  voucherCode,
} from '../payment.js';
import { canIap, canOpenExternal, copyText, isMobileShell, isNative, nativeOs, tabStorage } from '../../platform.js';
import { store } from '../../store.js';
import { confirmDialog, html, render, toast } from '../../ui/dom.js';
import { errorBox, errorText, loading, loginRequired } from '../../ui/parts.js';
import { openInBrowser, openOrShow } from '../../ui/unopened.js';
import { methodStep, membershipCard, packsCard, statusCard, voucherCard } from './cards.js';
import { confirmOrder, orderSummary } from './order.js';

const G = globalThis;
export const OVERVIEW = '/api/payments/overview';

/** The mode of this page: how a payment is taken here, if at all. */
export function currentMode() {
  return payMode({ native: isNative, os: nativeOs(), features: API_FEATURES, canOpenExternal, iap: canIap() });
}

/** The text of a payment failure: the payment's own text for its code, else the general one. */
export function payErrorText(err) {
  const code = err?.code;
  return typeof code === 'string' && code !== '' && hasText(`pay.err.${code}`) ? t(`pay.err.${code}`) : errorText(err);
}

export const draw = (ctx, tpl) => render(ctx.el, html`<div data-view="membership">${tpl}</div>`);

/** Signed out: the note and a sign-in that comes back to this address with its query. */
export function guestCard() {
  return loginRequired((G.location?.pathname ?? '/') + (G.location?.search ?? ''));
}

function offTextFor() {
  const os = nativeOs();
  if (os === 'ios') return 'pay.iosOff';
  if (os === 'android') return 'pay.androidOff';
  return 'pay.nativeOff';
}

export default async function membershipPage(ctx) {
  ctx.setHeader(t('pay.title'), '/konto');
  if (!API_FEATURES.payments) {
    draw(ctx, html`<section class="card"><p>${t('error.notYet')}</p></section>`);
    return undefined;
  }
  if (!store.get('user')) {
    draw(ctx, guestCard());
    return undefined;
  }
  const mode = currentMode();
  if (mode === 'apple') {
    const { default: applePage } = await import('./apple.js');
    if (!ctx.isCurrent()) return undefined;
    return applePage(ctx);
  }

  const s = {
    overview: null,
    options: { membership: [], packs: [] },
    mode,
    offText: offTextFor(),
    choice: { membership: 0, packs: 0 },
    transfer: null, // {card, item, data}
    voucher: { input: '', message: null },
    open: { packs: false, voucher: false },
    now: () => Date.now(),
  };
  const $ = (sel) => ctx.el.querySelector(sel);

  function take(overview) {
    s.overview = overview;
    s.options.membership = membershipOptions(overview);
    s.options.packs = [...packageOptions(overview, 'game'), ...packageOptions(overview, 'tournament')];
    for (const card of ['membership', 'packs']) {
      if (s.choice[card] >= s.options[card].length) s.choice[card] = 0;
    }
    if (s.transfer && !optionOf(s.transfer.card)) s.transfer = null;
  }

  const optionOf = (card) => s.options[card][s.choice[card]] ?? null;

  function keepOpenState() {
    for (const card of ['packs', 'voucher']) {
      const el = $(`[data-card="${card}"]`);
      if (el) s.open[card] = el.open;
    }
    const input = $('#pay-voucher');
    if (input) s.voucher.input = input.value;
  }

  function redraw() {
    keepOpenState();
    draw(
      ctx,
      html`${statusCard(s.overview, { mode: s.mode, now: s.now() })}${membershipCard(s)}${packsCard(s)}${isMobileShell() ? '' : voucherCard(s)}`,
    );
  }

  function redrawStep(card) {
    const step = $(`[data-step="${card}"]`);
    if (step) render(step, methodStep(card, optionOf(card), s));
  }

  async function load({ fresh = false } = {}) {
    if (fresh) clearCache();
    const overview = await get(OVERVIEW, undefined, { ttl: 0, fresh: true });
    if (!ctx.isCurrent()) return false;
    take(overview);
    redraw();
    return true;
  }

  async function firstLoad() {
    draw(ctx, loading());
    try {
      await load();
    } catch (err) {
      if (ctx.isCurrent()) draw(ctx, errorBox(err));
    }
  }

  async function reload() {
    try {
      await load({ fresh: true });
    } catch (err) {
      if (ctx.isCurrent()) toast(payErrorText(err), { error: true, ms: 6000 });
    }
  }

  // ---- orders

  async function order(button, card, method) {
    const option = optionOf(card);
    const summary = orderSummary({ card, option, method, nick: store.get('user')?.nickname ?? store.get('user')?.nick, overview: s.overview, mode: s.mode, now: s.now() });
    if (!(await confirmOrder(summary)) || !ctx.isCurrent()) return;
    if (method.method === 'transfer') await showTransfer(button, card, method);
    else await checkout(button, card, method);
  }

  async function checkout(button, card, method) {
    button.disabled = true;
    button.setAttribute('aria-busy', 'true');
    try {
      const body =
        card === 'membership'
          ? { kind: 'subscription', planKey: method.planKey, provider: method.method }
          : { kind: 'license', packageKey: method.packageKey, provider: method.method };
      const answer = await post('/api/payments/checkout', { ...body, lang: getLang() });
      const url = safeProviderUrl(answer?.redirectUrl);
      if (!url) throw Object.assign(new Error('badRedirect'), { code: 'badRedirect' });
      const reference = referenceOf({ provider: answer.provider ?? method.method, kind: answer.kind ?? body.kind, ref: answer.ref, since: answer.since });
      if (s.mode === 'browser') {
        // The record stays when the browser does not open: the wait page shows the address to open by hand,
        // and the booking is awaited as usual.
        const opened = await openInBrowser(url);
        if (!ctx.isCurrent()) return;
        setBrowserPayment({ ...reference, url, unopened: !opened });
        ctx.navigate('/konto/zahlung/erfolg');
      } else {
        rememberPayment(tabStorage(), reference);
        G.location.assign(url);
      }
    } catch (err) {
      if (!ctx.isCurrent()) return;
      toast(payErrorText(err), { error: true, ms: 6000 });
      button.disabled = false;
      button.removeAttribute('aria-busy');
    }
  }

  async function showTransfer(button, card, method) {
    button.disabled = true;
    try {
      const data = await post('/api/payments/bank-transfer', { item: method.item });
      if (!ctx.isCurrent()) return;
      const other = s.transfer && s.transfer.card !== card ? s.transfer.card : null;
      s.transfer = { card, item: method.item, data };
      if (other) redrawStep(other);
      redrawStep(card);
      $(`[data-step="${card}"] [data-transfer]`)?.focus();
    } catch (err) {
      if (!ctx.isCurrent()) return;
      toast(payErrorText(err), { error: true, ms: 6000 });
      button.disabled = false;
    }
  }

  async function copy(button, field) {
    const card = button.closest('[data-step]')?.dataset.step;
    const data = s.transfer?.card === card ? s.transfer.data : null;
    if (!data) return;
    const keys = { amount: 'amountCents' };
    const text = transferCopyText(field, data[keys[field] ?? field], getLang());
    let ok = false;
    try {
      ok = (await copyText(text)) !== false;
    } catch {
      ok = false;
    }
    const label = t(ok ? 'pay.copied' : 'pay.copyFailed');
    button.textContent = label;
    toast(label, { error: !ok, ms: 2000 });
    ctx.timeout(() => {
      button.textContent = t('pay.copy');
    }, 2000);
  }

  function closeTransfer() {
    const card = s.transfer?.card;
    s.transfer = null;
    if (!card) return;
    redrawStep(card);
    $(`[data-choice="${card}"] input:checked`)?.focus();
  }

  // ---- the subscription

  async function portal(button) {
    button.disabled = true;
    try {
      const answer = await post('/api/payments/portal', {});
      const url = safeProviderUrl(answer?.url);
      if (!url) throw Object.assign(new Error('badRedirect'), { code: 'badRedirect' });
      if (s.mode === 'browser') {
        if (!(await openOrShow(url))) {
          if (ctx.isCurrent()) button.disabled = false;
          return;
        }
        if (!ctx.isCurrent()) return;
        toast(t('pay.portalOpened'), { ms: 6000 });
        // What the member changed in the portal shows once the program is in front again.
        let done = false;
        ctx.listen(G, 'focus', () => {
          if (done) return;
          done = true;
          reload();
        });
        button.disabled = false;
      } else G.location.assign(url);
    } catch (err) {
      if (!ctx.isCurrent()) return;
      toast(payErrorText(err), { error: true, ms: 6000 });
      button.disabled = false;
    }
  }

  async function cancelPaypal(button) {
    const sure = await confirmDialog(t('pay.cancelConfirm'), { ok: t('pay.cancelPaypal'), cancel: t('common.cancel'), danger: true });
    if (!sure || !ctx.isCurrent()) return;
    button.disabled = true;
    try {
      await post('/api/payments/subscription/cancel', {});
      if (!ctx.isCurrent()) return;
      toast(t('pay.cancelRequested'), { ms: 8000 });
      await reload();
    } catch (err) {
      if (!ctx.isCurrent()) return;
      toast(payErrorText(err), { error: true, ms: 6000 });
      button.disabled = false;
    }
  }

  // ---- vouchers

  async function redeem(form) {
    const input = form.elements.code.value;
    s.voucher.input = input;
    const code = voucherCode(input);
    const button = form.querySelector('button[type="submit"]');
    if (!code) return showVoucher({ ok: false, text: t('pay.voucherEmpty') });
    button.disabled = true;
    try {
      const r = await post('/api/vouchers/redeem', { code });
      if (!ctx.isCurrent()) return;
      const type = ['membership', 'gameLicenses', 'tournamentLicenses'].includes(r?.type) ? r.type : null;
      const text = type ? t(`pay.voucherOk.${type}`, { date: formatDate(r.memberUntil), n: r.value }) : t('pay.voucherOk.plain');
      try {
        await load({ fresh: true });
      } catch {
        // The old overview stays; the voucher is redeemed all the same.
      }
      if (ctx.isCurrent()) showVoucher({ ok: true, text });
    } catch (err) {
      if (ctx.isCurrent()) showVoucher({ ok: false, text: payErrorText(err) });
    }
  }

  function showVoucher(message) {
    s.voucher.message = message;
    s.open.voucher = true;
    const input = s.voucher.input;
    redraw();
    const field = $('#pay-voucher');
    if (field) {
      field.value = input;
      field.focus();
    }
  }

  // ---- events

  ctx.el.onchange = (e) => {
    const radio = e.target.closest?.('[data-choice] input[type="radio"]');
    if (!radio) return;
    const card = radio.closest('[data-choice]').dataset.choice;
    s.choice[card] = Number(radio.value);
    if (s.transfer?.card === card) s.transfer = null;
    redrawStep(card);
  };

  ctx.el.onclick = (e) => {
    const button = e.target.closest?.('button');
    if (!button || button.disabled) return;
    const step = button.closest('[data-step]');
    if (button.dataset.method && step) {
      const card = step.dataset.step;
      const method = optionOf(card)?.methods[Number(button.dataset.index)];
      if (!method) return;
      if (method.method === 'transfer' && s.transfer?.card === card && s.transfer.item === method.item) return;
      order(button, card, method);
      return;
    }
    if (button.dataset.copy) return copy(button, button.dataset.copy);
    switch (button.dataset.action) {
      case 'change-choice':
        return closeTransfer();
      case 'portal':
        return portal(button);
      case 'paypal-cancel':
        return cancelPaypal(button);
      case undefined:
        if (button.hasAttribute('data-retry')) firstLoad();
        return undefined;
      default:
        return undefined;
    }
  };

  ctx.el.onsubmit = (e) => {
    const form = e.target.closest?.('[data-voucher]');
    if (!form) return;
    e.preventDefault();
    redeem(form);
  };

  await firstLoad();
  return undefined;
}
