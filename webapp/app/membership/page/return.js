// "/konto/zahlung/erfolg": waits for the booking after a checkout and shows the outcome, with a way out of
// every state. In the desktop program the provider's page is open in the default browser meanwhile, so the
// wait is longer and slower, and coming back to the program asks at once. "/konto/zahlung/abbruch": nothing
// was charged.

import { replaceAddress } from '../../address.js';
import { formatDate, t } from '../../i18n.js';
import {
  BROWSER_PAY_TIMEOUT,
  PROVIDER_NAMES,
  browserPayment,
  browserPollInterval,
  dropBrowserPayment,
  forgetPayment,
  isUnlimited,
  outcomeOf,
  rememberPayment,
  rememberedPayment,
  returnParams,
  stopsWaiting,
  waitForBooking,
  wakeableSleep,
} from '../payment.js';
import { html } from '../../ui/dom.js';
import { errorText, reportedNote } from '../../ui/parts.js';
import { copyAddress, openOrShow, unopenedNote } from '../../ui/unopened.js';
import { draw, guestCard } from './shared.js';

const G = globalThis;
const RETURN = '/konto/zahlung/erfolg';
const CANCEL = '/konto/zahlung/abbruch';
const MEMBERSHIP = '/konto/mitgliedschaft';

const providerName = (p) => PROVIDER_NAMES[p] ?? null;

function noLoginCard(ctx) {
  const name = providerName(ctx.query.provider);
  return html`<section class="card" data-state="return-guest"><p><strong>${name ? t('pay.returnNoLogin', { provider: name }) : t('pay.returnNoLoginPlain')}</strong></p><p>${t(
    'pay.returnNoLoginHint',
  )}</p></section>${guestCard(ctx)}`;
}

function waitingCard(ref, record) {
  const name = providerName(ref.provider);
  const text = name ? t(record ? 'pay.browserWaiting' : 'pay.waiting', { provider: name }) : t('pay.returnTitle');
  return html`<section class="card" data-state="waiting" aria-busy="true"><div class="empty-state" role="status" aria-live="polite"><span class="spinner" aria-hidden="true"></span><p>${text}</p></div>${
    record
      ? html`${record.unopened ? unopenedNote(record.url) : ''}<p class="btn-row"><button type="button" class="btn btn-secondary" data-action="reopen">${t('pay.reopen')}</button> <button type="button" class="btn btn-secondary" data-action="abort">${t('common.cancel')}</button></p>`
      : ''
  }</section>`;
}

const ways = (extra = '') =>
  html`<p class="btn-row">${extra}<a class="btn btn-secondary" href="${MEMBERSHIP}">${t('pay.toMembership')}</a> <a class="btn btn-secondary" href="/">${t('login.err.home')}</a></p>`;

const checkAgain = () => html`<button type="button" class="btn" data-action="check-again">${t('pay.checkAgain')}</button> `;

function licencesText(l) {
  const v = (x) => (isUnlimited(x) ? t('pay.unlimited') : String(Number(x) || 0));
  return t('pay.bookedLicenses', { games: v(l.games), tournaments: v(l.tournaments) });
}

function outcomeCard(o, result, ref) {
  const data = result.data ?? {};
  const name = providerName(ref.provider);
  switch (o.state) {
    case 'booked': {
      const text =
        o.key === 'pay.bookedMember'
          ? t('pay.bookedMember', { date: formatDate(data.memberUntil) })
          : o.key === 'pay.bookedLicenses'
            ? licencesText(data.licenses)
            : t('pay.bookedPlain');
      return html`<section class="card" data-state="booked"><p class="pay-done"><span aria-hidden="true">✓</span> ${text}</p>${
        name ? html`<p class="muted">${t('pay.receipt', { provider: name })}</p>` : ''
      }<p><a class="btn" href="${MEMBERSHIP}">${t('pay.toMembership')}</a></p></section>`;
    }
    case 'scheduled':
      return html`<section class="card" data-state="scheduled"><p class="pay-done"><span aria-hidden="true">✓</span> ${
        o.key === 'pay.scheduled' ? t('pay.scheduled', { date: formatDate(data.startDate) }) : t('pay.scheduledPlain')
      }</p><p><a class="btn" href="${MEMBERSHIP}">${t('pay.toMembership')}</a></p></section>`;
    case 'declined':
      return html`<section class="card" data-state="declined"><p class="pay-alert" role="alert">${t('pay.declined')}</p>${ways()}</section>`;
    case 'timeout':
      return html`<section class="card" data-state="timeout"><p>${t('pay.slow')}</p>${ways(checkAgain())}</section>`;
    case 'error': {
      const text = o.key ? t(o.key) : errorText(o.error);
      const note = o.report ? reportedNote(o.report.error, o.report.force ? { force: true } : undefined) : '';
      return html`<section class="card" data-state="error"><div class="error-state" role="alert"><p>${text}</p>${note}</div>${ways(
        html`${o.relogin ? html`<button type="button" class="btn" data-relogin>${t('login.again')}</button> ` : ''}${checkAgain()}`,
      )}</section>`;
    }
    default:
      return '';
  }
}

// The return page's buttons: the provider's page again, its address copied, giving up, asking again.
function onReturnClick(ctx, { record, storage }) {
  return async (e) => {
    if (e.target.closest?.('[data-copy-address]') && record) {
      await copyAddress(record.url, ctx.platform);
      return;
    }
    const button = e.target.closest?.('button[data-action]');
    if (!button) return;
    switch (button.dataset.action) {
      case 'reopen':
        await openOrShow(record.url, ctx.platform);
        break;
      case 'abort':
        dropBrowserPayment();
        forgetPayment(storage);
        ctx.navigate(MEMBERSHIP, { replace: true });
        break;
      case 'check-again':
        ctx.navigate(RETURN, { replace: true });
        break;
      default:
    }
  };
}

// Asks for the booking until it is final and draws the outcome, unless the view has gone meanwhile.
function awaitBooking(ctx, { ref, record, storage, sleep, left }) {
  const query = Object.fromEntries(Object.entries({ provider: ref.provider, kind: ref.kind, ref: ref.ref, since: ref.since }).filter(([, v]) => v !== null && v !== '' && v !== 0));
  const timing = record ? { intervalMs: browserPollInterval, timeoutMs: BROWSER_PAY_TIMEOUT } : {};
  return waitForBooking(() => ctx.api.get('/api/payments/status', query, { ttl: 0, fresh: true }), {
    ...timing,
    sleep,
    stop: stopsWaiting,
    cancelled: () => left() || !ctx.isCurrent(),
  }).then((result) => {
    if (left() || !ctx.isCurrent() || result.status === 'cancelled') return;
    const o = outcomeOf(result, ref);
    if (o.dropRecord) dropBrowserPayment();
    if (o.forget) forgetPayment(storage);
    if (o.clearCache) ctx.api.clearCache();
    draw(ctx, outcomeCard(o, result, ref));
  });
}

export async function returnPage(ctx) {
  const { platform, clock } = ctx;
  ctx.setHeader(t('pay.returnTitle'), MEMBERSHIP);
  if (!ctx.store.get('user')) {
    draw(ctx, noLoginCard(ctx));
    return undefined;
  }

  const storage = platform.tabStorage();
  const record = platform.isNative ? browserPayment() : null;
  const ref = record ?? returnParams(ctx.query, rememberedPayment(storage), clock.now());
  rememberPayment(storage, ref, clock.now());
  replaceAddress(RETURN);
  draw(ctx, waitingCard(ref, record));

  const { sleep, wake } = wakeableSleep();
  let left = false;
  ctx.defer(() => {
    left = true;
    wake();
  });
  if (record) {
    // Coming back to the program window asks at once.
    ctx.listen(G, 'focus', wake);
    ctx.listen(G.document, 'visibilitychange', () => {
      if (G.document.visibilityState === 'visible') wake();
    });
  }
  ctx.el.onclick = onReturnClick(ctx, { record, storage });
  // Not awaited: the view is drawn; the outcome replaces it when it comes.
  awaitBooking(ctx, { ref, record, storage, sleep, left: () => left });
  return undefined;
}

export async function cancelPage(ctx) {
  ctx.setHeader(t('pay.returnTitle'), MEMBERSHIP);
  forgetPayment(ctx.platform.tabStorage());
  replaceAddress(CANCEL);
  draw(ctx, html`<section class="card" data-state="cancelled"><p>${t('pay.cancelled')}</p>${ways()}</section>`);
}
