// The membership page's cards as markup: status, memberships, licence packs, the method step, the
// transfer data and the voucher form. Drawn from the page's state; no handlers here.

import { formatDate, getLang, parseApiDate, t } from '../../i18n.js';
import { PROVIDER_NAMES, isUnlimited, lowestPrice, money, samePrice } from '../payment.js';
import { html } from '../../ui/dom.js';

const DAY = 86400000;

/** The member's end of membership as a date, or null. */
export function memberEnd(overview) {
  const d = parseApiDate(overview?.membership?.memberUntil);
  return d && !Number.isNaN(d.getTime()) ? d : null;
}

/** Whether a membership counts as running: its end lies after now minus one day. */
export const stillMember = (end, now) => !!end && end.getTime() >= now - DAY;

const price = (m, fixed = false) => money(m.cents, getLang(), m.currency ?? 'EUR', fixed);
const monthsText = (n) => t('pay.months', { n });

/** The subscription that runs, if any (of any provider). */
export function runningSubscription(overview) {
  const s = overview?.membership?.subscription;
  return s && typeof s === 'object' && ['stripe', 'paypal', 'apple'].includes(s.provider) ? s : null;
}

function licenceValue(v) {
  if (isUnlimited(v)) return t('pay.unlimited');
  const n = Number(v);
  return Number.isFinite(n) ? String(n) : '0';
}

function alert(text) {
  return html`<p class="pay-alert" role="alert">${text}</p>`;
}

/** The lines of an App Store subscription; manageButton: the App Store's management can be opened here. */
export function appleLines(s, { manageButton = false } = {}) {
  const renews = s.autoRenew !== false && !s.cancelAtPeriodEnd;
  const next = typeof s.nextProductId === 'string' && s.nextProductId !== s.productId;
  return html`<p data-sub="apple">${t('pay.subApple', { months: monthsText(Number(s.months) || 0) })}${
    s.test ? html` <span class="chip">${t('pay.apple.test')}</span>` : ''
  }</p><p class="muted">${renews ? t('pay.subNext', { date: formatDate(s.currentPeriodEnd) }) : t('pay.subEnds', { date: formatDate(s.currentPeriodEnd) })}</p>${
    next && renews ? html`<p class="muted">${t('pay.apple.nextPlan')}</p>` : ''
  }${s.status === 'past_due' ? alert(t('pay.pastDueApple')) : ''}${
    manageButton && s.manage === 'apple'
      ? html`<p><button type="button" class="btn btn-secondary" data-action="apple-manage">${t('pay.apple.manage')}</button></p>`
      : html`<p class="muted" data-manage-elsewhere>${t('pay.apple.manageElsewhere')}</p>`
  }`;
}

function providerLines(s, mode) {
  const canPay = mode === 'page' || mode === 'browser';
  const name = PROVIDER_NAMES[s.provider];
  const when = s.cancelAtPeriodEnd
    ? t('pay.subEnds', { date: formatDate(s.currentPeriodEnd) })
    : s.status === 'trialing'
      ? t('pay.subStarts', { date: formatDate(s.startDate) })
      : t('pay.subNext', { date: formatDate(s.currentPeriodEnd) });
  return html`<p data-sub="${s.provider}">${t('pay.sub', {
    provider: name,
    months: monthsText(Number(s.months) || 0),
    price: money(s.priceCents, getLang(), s.currency ?? 'EUR'),
  })}</p><p class="muted">${when}</p>${
    s.status === 'past_due' ? alert(t(s.provider === 'paypal' ? 'pay.pastDuePaypal' : 'pay.pastDue')) : ''
  }${
    s.provider === 'stripe' && canPay
      ? html`<p class="muted">${t(mode === 'browser' ? 'pay.manageStripeHintBrowser' : 'pay.manageStripeHint')}</p><p><button type="button" class="btn btn-secondary" data-action="portal">${t('pay.manageStripe')}</button></p>`
      : ''
  }${
    s.provider === 'paypal' && !s.cancelAtPeriodEnd && canPay
      ? html`<p><button type="button" class="btn btn-secondary" data-action="paypal-cancel">${t('pay.cancelPaypal')}</button></p>`
      : ''
  }`;
}

/** The status card: membership, subscription and licences. */
export function statusCard(overview, { mode, now = Date.now() } = {}) {
  const end = memberEnd(overview);
  const line = stillMember(end, now)
    ? t('pay.memberUntil', { date: formatDate(end) })
    : end
      ? t('pay.memberExpired', { date: formatDate(end) })
      : overview?.membership?.isMember
        ? t('pay.memberActive')
        : t('pay.notMember');
  const sub = runningSubscription(overview);
  const lic = overview?.licenses ?? {};
  return html`<section class="card" data-card="status"><h2 class="card-title">${t('pay.status')}</h2><p data-member-line><strong>${line}</strong></p>${
    sub ? (sub.provider === 'apple' ? appleLines(sub, { manageButton: mode === 'apple' }) : providerLines(sub, mode)) : ''
  }<dl class="facts"><dt>${t('pay.gamesLabel')}</dt><dd data-licences="games">${licenceValue(lic.games)}</dd><dt>${t('pay.tournamentsLabel')}</dt><dd data-licences="tournaments">${licenceValue(lic.tournaments)}</dd></dl></section>`;
}

/** The text of a choice: the term or pack with its price, or "from" the lowest one. */
function choiceLabel(card, option) {
  const what =
    card === 'membership'
      ? monthsText(option.months)
      : t(option.type === 'game' ? 'pay.packGames' : 'pay.packTournaments', { n: option.count });
  const amount = samePrice(option.methods)
    ? price(option.methods[0])
    : t('pay.from', { price: money(lowestPrice(option.methods), getLang(), 'EUR') });
  return { what, amount };
}

export function choiceText(card, option) {
  const { what } = choiceLabel(card, option);
  return what;
}

function choiceList(card, options, chosen, legend) {
  return html`<fieldset class="pay-choice" data-choice="${card}"><legend>${legend}</legend>${options.map((o, i) => {
    const { what, amount } = choiceLabel(card, o);
    return html`<label class="option-row"><input type="radio" name="${`choice-${card}`}" value="${i}" ${i === chosen ? 'checked' : ''}> <span>${what}</span> <span class="muted">${amount}</span></label>`;
  })}</fieldset>`;
}

const ONLINE = ['stripe', 'paypal'];

/** The method step of a card: a button per method, the redirect note and the transfer data when shown. */
export function methodStep(card, option, { mode, transfer }) {
  if (!option) return '';
  const what = choiceText(card, option);
  const online = option.methods.some((m) => ONLINE.includes(m.method));
  const shown = transfer && transfer.card === card ? transfer : null;
  return html`<h3>${t('pay.chooseMethod')}</h3><div class="pay-methods">${option.methods.map((m, i) => {
    const kind = t(m.recurring ? 'pay.kindSub' : 'pay.kindOnce', { price: price(m) });
    const label = `${what}: ${t(`pay.method.${m.method}`)}, ${kind}`;
    const pressed = m.method === 'transfer' ? (shown && shown.item === m.item ? 'true' : 'false') : null;
    return html`<button type="button" class="btn btn-secondary pay-method" data-method="${m.method}" data-index="${i}" aria-label="${label}" ${
      pressed === null ? '' : html`aria-pressed="${pressed}"`
    }><strong>${t(`pay.method.${m.method}`)}</strong><small>${kind}</small></button>`;
  })}</div>${online ? html`<p class="muted">${t(mode === 'browser' ? 'pay.redirectNoteBrowser' : 'pay.redirectNote')}</p>` : ''}${
    shown?.data ? transferBox(shown.data) : ''
  }`;
}

const TRANSFER_ROWS = [
  ['amount', 'amountCents', 'pay.amount'],
  ['recipient', 'recipient', 'pay.recipient'],
  ['iban', 'iban', 'pay.iban'],
  ['bic', 'bic', 'pay.bic'],
  ['bank', 'bank', 'pay.bank'],
  ['reference', 'reference', 'pay.reference'],
];

/** The bank-transfer data with copy buttons (all rows but the bank's). */
export function transferBox(data) {
  const rows = TRANSFER_ROWS.filter(([, key]) => data[key] !== undefined && data[key] !== null && data[key] !== '');
  return html`<div class="pay-transfer" data-transfer tabindex="-1"><p>${t('pay.transferIntro')}</p><dl class="facts">${rows.map(
    ([field, key, label]) =>
      html`<dt>${t(label)}</dt><dd><span data-value="${field}">${field === 'amount' ? money(data[key], getLang(), 'EUR', true) : data[key]}</span>${
        field === 'bank' ? '' : html` <button type="button" class="btn btn-secondary pay-copy" data-copy="${field}">${t('pay.copy')}</button>`
      }</dd>`,
  )}</dl><p><strong>${t('pay.transferImportant')}</strong></p><p class="muted">${t('pay.transferDuration')}</p><p><button type="button" class="btn btn-secondary" data-action="change-choice">${t('pay.changeChoice')}</button></p></div>`;
}

/** The card of memberships (none while a subscription runs or without options). */
export function membershipCard(s) {
  if (runningSubscription(s.overview) || !s.options.membership.length) return '';
  const member = stillMember(memberEnd(s.overview), s.now());
  const title = t(member ? 'pay.extendTitle' : 'pay.buyTitle');
  if (!s.mode) return html`<section class="card" data-card="membership"><h2 class="card-title">${title}</h2><p>${t(s.offText)}</p></section>`;
  return html`<section class="card" data-card="membership"><h2 class="card-title">${title}</h2>${choiceList(
    'membership',
    s.options.membership,
    s.choice.membership,
    t('pay.chooseDuration'),
  )}<div data-step="membership">${methodStep('membership', s.options.membership[s.choice.membership], s)}</div></section>`;
}

/** The collapsible card of licence packs, with the kinds that are unlimited already. */
export function packsCard(s, { offText = null } = {}) {
  const unlimited = ['game', 'tournament'].filter((k) => s.overview?.buyable?.[k] === false);
  if (!s.options.packs.length && !unlimited.length) return '';
  const body = offText
    ? html`<p>${t(offText)}</p>`
    : s.options.packs.length
      ? !s.mode
        ? html`<p>${t(s.offText)}</p>`
        : html`${choiceList('packs', s.options.packs, s.choice.packs, t('pay.choosePack'))}<div data-step="packs">${methodStep('packs', s.options.packs[s.choice.packs], s)}</div>`
      : '';
  return html`<details class="card" data-card="packs" ${s.open.packs ? 'open' : ''}><summary class="card-title">${t('pay.packsTitle')}</summary>${unlimited.map(
    (k) => html`<p>${t(k === 'game' ? 'pay.unlimitedGames' : 'pay.unlimitedTournaments')}</p>`,
  )}${body}</details>`;
}

/** The voucher card, open while a message is shown. */
export function voucherCard(s) {
  const msg = s.voucher.message;
  return html`<details class="card" data-card="voucher" ${s.open.voucher || msg ? 'open' : ''}><summary class="card-title">${t('pay.voucherTitle')}</summary><form data-voucher novalidate><p class="field"><label for="pay-voucher">${t('pay.voucherLabel')}</label><br><input id="pay-voucher" name="code" maxlength="20" autocomplete="off" autocapitalize="characters" spellcheck="false" aria-describedby="pay-voucher-hint" value="${s.voucher.input}"><br><small id="pay-voucher-hint" class="muted">${t('pay.voucherHint')}</small></p><p><button type="submit" class="btn">${t('pay.voucherButton')}</button></p>${
    msg ? html`<p class="${msg.ok ? 'pay-ok' : 'pay-alert'}" role="${msg.ok ? 'status' : 'alert'}" data-voucher-message>${msg.text ?? t(msg.key)}</p>` : ''
  }</form></details>`;
}
