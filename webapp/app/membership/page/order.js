// The order confirmation shown before every order: what is bought, for which account, at what price, how
// it is paid, and for a membership how it fits the running one.

import { formatDate, getLang, parseApiDate, t } from '../../i18n.js';
import { PROVIDER_NAMES, money, subscriptionStart } from '../payment.js';
import { confirmDialog, html } from '../../ui/dom.js';
import { memberEnd, stillMember } from './cards.js';

/**
 * The dialog's content: rows [label, value], notes [{text, warn}] and the footer line. card is "membership"
 * or "packs"; option the chosen term or pack; method the chosen method.
 */
export function orderSummary({ card, option, method, nick, overview, mode, now = Date.now() }) {
  const months = card === 'membership' ? t('pay.months', { n: option.months }) : '';
  const item =
    card === 'membership'
      ? t('pay.order.memberItem', { months })
      : t(option.type === 'game' ? 'pay.order.games' : 'pay.order.tournaments', { n: option.count });
  const rows = [
    [t('pay.order.account'), nick ?? ''],
    [t('pay.order.item'), item],
    [t('pay.order.price'), money(method.cents, getLang(), method.currency ?? 'EUR', true)],
    [t('pay.order.kind'), method.recurring ? t('pay.order.sub', { months }) : t('pay.order.once')],
    [t('pay.order.method'), t(`pay.method.${method.method}`)],
  ];
  const notes = [];
  if (card === 'membership') {
    const end = memberEnd(overview);
    const active = stillMember(end, now);
    rows.push([t('pay.order.membership'), active ? t('pay.order.nowMember', { date: formatDate(end) }) : t('pay.order.noMember')]);
    if (method.validityNote === 'on_receipt') rows.push([t('pay.order.validity'), t('pay.order.validOnReceipt')]);
    else if (method.validFrom && method.validUntil) {
      rows.push([t('pay.order.validity'), t('pay.order.validRange', { from: formatDate(method.validFrom), until: formatDate(method.validUntil) })]);
    }
    const start = method.recurring ? subscriptionStart(overview) : null;
    if (start) {
      notes.push(
        start.tooFar
          ? { text: t('pay.order.tooFar', { date: formatDate(start.date) }), warn: true }
          : { text: t('pay.order.startsLater', { date: formatDate(start.date) }), warn: false },
      );
    } else if (method.validityNote === 'replaces_running_membership' && active && method.validUntil) {
      const until = parseApiDate(method.validUntil);
      const gain = until && until.getTime() > end.getTime();
      notes.push(
        gain
          ? { text: t('pay.order.replaces', { end: formatDate(end), until: formatDate(method.validUntil) }), warn: false }
          : { text: t('pay.order.replacesNoGain', { end: formatDate(end), until: formatDate(method.validUntil) }), warn: true },
      );
    }
  }
  const footer =
    method.method === 'transfer'
      ? t('pay.order.transferNext')
      : t(mode === 'browser' ? 'pay.order.redirectBrowser' : 'pay.order.redirect', { provider: PROVIDER_NAMES[method.method] });
  return { rows, notes, footer };
}

export function orderContent(summary) {
  return html`<dl class="facts" data-order-rows>${summary.rows.map(([label, value]) => html`<dt>${label}</dt><dd>${value}</dd>`)}</dl>${summary.notes.map(
    (n) => html`<p class="${n.warn ? 'pay-alert' : 'muted'}" ${n.warn ? html`role="alert"` : ''}>${n.text}</p>`,
  )}<p class="muted" data-order-footer>${summary.footer}</p>`;
}

/** Asks for the order; true when the member orders. */
export function confirmOrder(summary) {
  return confirmDialog('', {
    title: t('pay.order.title'),
    ok: t('pay.order.ok'),
    cancel: t('pay.order.back'),
    content: orderContent(summary),
    wide: true,
  });
}
