// The membership page in the iOS shell: memberships are sold as App Store subscriptions. The shell buys
// and hands over each signed transaction; the page reports it to the service (app/iap) and shows what
// the service booked. Licence packs and vouchers are not sold here.

import { formatDate, hasText, t } from '../../i18n.js';
import { iapReporter } from '../iap.js';
import { html, toast } from '../../ui/dom.js';
import { errorBox, loading } from '../../ui/parts.js';
import { memberEnd, packsCard, runningSubscription, statusCard, stillMember } from './cards.js';
import { OVERVIEW, draw } from './shared.js';

const G = globalThis;
// The App Store's standard licence agreement for apps.
const EULA = 'https://www.apple.com/legal/internet-services/itunes/dev/stdeula/';

const applePlans = (overview) =>
  (Array.isArray(overview?.plans) ? overview.plans : []).filter(
    (p) => p && p.provider === 'apple' && typeof p.appleProductId === 'string' && Number.isInteger(p.months),
  );

function purchaseCard(s, now) {
  const ov = s.overview;
  const sub = runningSubscription(ov);
  const own = sub?.provider === 'apple';
  const title = own ? 'pay.apple.changeTitle' : stillMember(memberEnd(ov), now) ? 'pay.extendTitle' : 'pay.buyTitle';
  const card = (body) => html`<section class="card" data-card="apple"><h2 class="card-title">${t(title)}</h2>${body}</section>`;
  if (sub && !own) return card(html`<p>${t('pay.apple.otherSub', { provider: sub.provider === 'paypal' ? 'PayPal' : 'Stripe' })}</p>`);
  if (!ov?.apple?.configured || !ov.apple.canPurchase) return card(html`<p>${t('pay.apple.notConfigured')}</p>`);
  const plans = applePlans(ov)
    .map((p) => ({ plan: p, product: (s.products ?? []).find((x) => x.productId === p.appleProductId) }))
    .filter((x) => x.product);
  if (!plans.length) return card(html`<p>${t('pay.apple.noPrices')}</p>`);
  const busy = s.busy ? 'disabled' : '';
  return card(html`<ul class="pay-apple-plans">${plans.map(
    ({ plan, product }) =>
      html`<li data-product="${plan.appleProductId}"><strong>${product.displayName || t('pay.order.memberItem', { months: t('pay.months', { n: plan.months }) })}</strong><br><span>${t(
        'pay.apple.planPrice',
        { price: product.displayPrice },
      )}</span>${
        plan.validityNote === 'extends_running_membership' && plan.validUntil
          ? html`<br><small class="muted">${t('pay.apple.extends', { date: formatDate(plan.validUntil) })}</small>`
          : ''
      }<br>${
        plan.current
          ? html`<span class="chip">${t('pay.apple.current')}</span>`
          : html`<button type="button" class="btn" data-buy="${plan.appleProductId}" ${busy}>${t(own ? 'pay.apple.switch' : 'pay.apple.subscribe')}</button>`
      }</li>`,
  )}</ul><p class="muted">${t('pay.apple.renewInfo')}</p><p class="link-row"><a href="${EULA}">${t('pay.apple.eula')}</a> · <a href="/info/agb">${t('pay.apple.terms')}</a> · <a href="/info/datenschutz">${t(
    'pay.apple.privacy',
  )}</a></p><p><button type="button" class="btn btn-secondary" data-action="restore" ${busy}>${t('pay.apple.restore')}</button></p>`);
}

// The page's functions share one object: {ctx, s}, s being what is drawn.

function redraw({ ctx, s }) {
  const packs = ctx.el.querySelector('[data-card="packs"]');
  if (packs) s.open.packs = packs.open;
  const now = ctx.clock.now();
  draw(ctx, html`${statusCard(s.overview, { mode: 'apple', now })}${purchaseCard(s, now)}${packsCard(s, { offText: 'pay.iosPacksOff' })}`);
}

async function load(page) {
  const { ctx, s } = page;
  // What the App Store delivered while nobody was signed in goes first, so the overview shows it.
  await iapReporter.flush();
  const overview = await ctx.api.get(OVERVIEW, { os: 'ios' }, { ttl: 0, fresh: true });
  if (!ctx.isCurrent()) return;
  const ids = applePlans(overview).map((p) => p.appleProductId);
  const products = ids.length ? await ctx.platform.iapProducts(ids) : [];
  if (!ctx.isCurrent()) return;
  s.overview = overview;
  s.products = products;
  // Packs are shown (with the note that they are not sold here) only as a list of what exists.
  s.options.packs = Array.isArray(overview?.packages) ? overview.packages : [];
  redraw(page);
}

async function firstLoad(page) {
  const { ctx } = page;
  draw(ctx, loading());
  try {
    await load(page);
  } catch (err) {
    if (ctx.isCurrent()) draw(ctx, errorBox(err));
  }
}

async function reload(page) {
  if (page.s.busy) return;
  try {
    await load(page);
  } catch {
    // The page keeps what it shows; the next visit tries again.
  }
}

function bookedText(until, source) {
  if (source === 'restore') return until ? t('pay.apple.restored', { date: formatDate(until) }) : t('pay.apple.restoredPlain');
  return until ? t('pay.bookedMember', { date: formatDate(until) }) : t('pay.apple.restoredPlain');
}

function showOutcome({ s }, out, source) {
  if (!out?.ok) {
    toast(t('pay.apple.notYet'), { ms: 9000 });
    return;
  }
  const sum = out.summary;
  if (sum.membership && s.overview) s.overview.membership = { ...s.overview.membership, ...sum.membership };
  if (sum.booked) toast(bookedText(sum.membership?.memberUntil, source), { ms: 6000 });
  if (sum.double) toast(t('pay.apple.double'), { ms: 12000 });
  for (const code of sum.codes) toast(hasText(`pay.err.${code}`) ? t(`pay.err.${code}`) : t('pay.apple.failed'), { error: true, ms: 6000 });
  if (sum.retry) toast(t('pay.apple.notYet'), { ms: 9000 });
  if (source === 'restore' && !sum.booked && !sum.double && !sum.codes.length && !sum.retry) toast(t('pay.apple.nothingToRestore'));
}

async function busyWhile(page, fn) {
  page.s.busy = true;
  redraw(page);
  try {
    await fn();
  } finally {
    page.s.busy = false;
    if (page.ctx.isCurrent()) await reload(page);
  }
}

function buy(page, productId) {
  const { ctx, s } = page;
  const token = s.overview?.apple?.appAccountToken;
  if (typeof token !== 'string' || token === '') {
    toast(t('pay.apple.notConfigured'), { error: true });
    return;
  }
  busyWhile(page, async () => {
    const r = await ctx.platform.iapPurchase(productId, token);
    if (!ctx.isCurrent()) return;
    if (r.status === 'success') {
      showOutcome(page, await iapReporter.report([{ signedTransaction: r.signedTransaction, transactionId: r.transactionId }], 'purchase'), 'purchase');
    } else if (r.status === 'pending') toast(t('pay.apple.pending'), { ms: 10000 });
    else if (r.status === 'failed') toast(t('pay.apple.failed'), { error: true });
  });
}

function restore(page) {
  const { ctx } = page;
  busyWhile(page, async () => {
    const r = await ctx.platform.iapRestore();
    if (!ctx.isCurrent()) return;
    if (!r) toast(t('pay.apple.failed'), { error: true });
    else if (!r.signedTransactions.length) {
      if (!r.cancelled) toast(t('pay.apple.nothingToRestore'));
    } else showOutcome(page, await iapReporter.report(r.signedTransactions, 'restore'), 'restore');
  });
}

function onClick(page, e) {
  const button = e.target.closest?.('button');
  if (!button || button.disabled) return;
  if (button.dataset.buy) buy(page, button.dataset.buy);
  else if (button.dataset.action === 'restore') restore(page);
  else if (button.dataset.action === 'apple-manage') page.ctx.platform.iapManage();
  else if (button.hasAttribute('data-retry')) firstLoad(page);
}

export default async function applePage(ctx) {
  const s = { overview: null, products: null, busy: false, options: { packs: [] }, open: { packs: false }, mode: 'apple', choice: {} };
  const page = { ctx, s };
  ctx.el.onclick = (e) => onClick(page, e);
  ctx.listen(G.document, 'visibilitychange', () => {
    if (G.document.visibilityState === 'visible') reload(page);
  });
  ctx.defer(ctx.store.on('iap-update', () => reload(page)));

  await firstLoad(page);
  return undefined;
}
