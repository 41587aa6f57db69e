// What the membership page asks of the service and the device: orders by provider or bank transfer, the
// customer portal, the PayPal cancellation, vouchers and copied transfer fields. Each runner reports what came
// back to the page's machine (page.dispatch) and touches only the button that started it.

import { formatDate, getLang, t } from '../../i18n.js';
import { referenceOf, rememberPayment, safeProviderUrl, setBrowserPayment, transferCopyText } from '../payment.js';
import { confirmDialog, toast } from '../../ui/dom.js';
import { openInBrowser, openOrShow } from '../../ui/unopened.js';
import { confirmOrder, orderSummary } from './order.js';
import { payErrorText } from './shared.js';

const G = globalThis;
const VOUCHER_TYPES = ['membership', 'gameLicenses', 'tournamentLicenses'];

const badRedirect = () => Object.assign(new Error('badRedirect'), { code: 'badRedirect' });
const failed = (err) => toast(payErrorText(err), { error: true, ms: 6000 });

function busy(button, on, aria = false) {
  button.disabled = on;
  if (!aria) return;
  if (on) button.setAttribute('aria-busy', 'true');
  else button.removeAttribute('aria-busy');
}

/** Runners over a page: {ctx, state(), dispatch(event), reload()}. */
export function membershipActions(page) {
  return Object.fromEntries(Object.entries(RUNNERS).map(([name, run]) => [name, (button, effect) => run(page, button, effect)]));
}

async function order(page, button, { card, option, method }) {
  const { ctx } = page;
  const { clock } = ctx;
  const s = page.state();
  const user = ctx.store.get('user');
  const nick = user?.nickname ?? user?.nick;
  const summary = orderSummary({ card, option, method, nick, overview: s.overview, mode: s.mode, now: clock.now() });
  if (!(await confirmOrder(summary)) || !ctx.isCurrent()) return;
  if (method.method === 'transfer') await showTransfer(page, button, card, method);
  else await checkout(page, button, card, method);
}

async function checkout(page, button, card, method) {
  const { ctx } = page;
  const { api, platform } = ctx;
  busy(button, true, true);
  try {
    const body =
      card === 'membership'
        ? { kind: 'subscription', planKey: method.planKey, provider: method.method }
        : { kind: 'license', packageKey: method.packageKey, provider: method.method };
    const answer = await api.post('/api/payments/checkout', { ...body, lang: getLang() });
    const url = safeProviderUrl(answer?.redirectUrl);
    if (!url) throw badRedirect();
    const reference = referenceOf({ provider: answer.provider ?? method.method, kind: answer.kind ?? body.kind, ref: answer.ref, since: answer.since });
    if (page.state().mode === 'browser') {
      // The record stays when the browser does not open: the wait page shows the address to open by hand,
      // and the booking is awaited as usual.
      const opened = await openInBrowser(url, platform);
      if (!ctx.isCurrent()) return;
      setBrowserPayment({ ...reference, url, unopened: !opened });
      ctx.navigate('/konto/zahlung/erfolg');
    } else {
      rememberPayment(platform.tabStorage(), reference, ctx.clock.now());
      G.location.assign(url);
    }
  } catch (err) {
    if (!ctx.isCurrent()) return;
    failed(err);
    busy(button, false, true);
  }
}

async function showTransfer(page, button, card, method) {
  const { ctx } = page;
  const { api } = ctx;
  button.disabled = true;
  try {
    const data = await api.post('/api/payments/bank-transfer', { item: method.item });
    if (!ctx.isCurrent()) return;
    page.dispatch({ type: 'transferShown', card, item: method.item, data });
  } catch (err) {
    if (!ctx.isCurrent()) return;
    failed(err);
    button.disabled = false;
  }
}

async function copy(page, button, { field, value }) {
  const { ctx } = page;
  const { platform } = ctx;
  const text = transferCopyText(field, value, getLang());
  let ok = false;
  try {
    ok = (await platform.copyText(text)) !== false;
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

async function portal(page, button) {
  const { ctx } = page;
  const { api, platform } = ctx;
  button.disabled = true;
  try {
    const answer = await api.post('/api/payments/portal', {});
    const url = safeProviderUrl(answer?.url);
    if (!url) throw badRedirect();
    if (page.state().mode !== 'browser') {
      G.location.assign(url);
      return;
    }
    if (!(await openOrShow(url, platform))) {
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
      page.reload();
    });
    button.disabled = false;
  } catch (err) {
    if (!ctx.isCurrent()) return;
    failed(err);
    button.disabled = false;
  }
}

async function cancelPaypal(page, button) {
  const { ctx } = page;
  const { api } = ctx;
  const sure = await confirmDialog(t('pay.cancelConfirm'), { ok: t('pay.cancelPaypal'), cancel: t('common.cancel'), danger: true });
  if (!sure || !ctx.isCurrent()) return;
  button.disabled = true;
  try {
    await api.post('/api/payments/subscription/cancel', {});
    if (!ctx.isCurrent()) return;
    toast(t('pay.cancelRequested'), { ms: 8000 });
    await page.reload();
  } catch (err) {
    if (!ctx.isCurrent()) return;
    failed(err);
    button.disabled = false;
  }
}

async function redeem(page, button, { code }) {
  const { ctx } = page;
  const { api } = ctx;
  if (button) button.disabled = true;
  try {
    const r = await api.post('/api/vouchers/redeem', { code });
    if (!ctx.isCurrent()) return;
    const type = VOUCHER_TYPES.includes(r?.type) ? r.type : null;
    const text = type ? t(`pay.voucherOk.${type}`, { date: formatDate(r.memberUntil), n: r.value }) : t('pay.voucherOk.plain');
    // A failed reload keeps the old overview; the voucher is redeemed all the same.
    await page.reload({ quiet: true });
    if (ctx.isCurrent()) page.dispatch({ type: 'voucherDone', ok: true, text });
  } catch (err) {
    if (ctx.isCurrent()) page.dispatch({ type: 'voucherDone', ok: false, text: payErrorText(err) });
  }
}

const RUNNERS = { order, copy, portal, cancelPaypal, redeem };
