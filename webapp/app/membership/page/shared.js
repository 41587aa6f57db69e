// What the membership pages share: the page frame, the overview's address, the text of a payment failure and
// the signed-out card.

import { hasText, t } from '../../i18n.js';
import { html, render } from '../../ui/dom.js';
import { errorText, loginRequired } from '../../ui/parts.js';

export const OVERVIEW = '/api/payments/overview';

/** The text of a payment failure: the payment's own text for its code, else the general one. */
export function payErrorText(err) {
  const code = err?.code;
  return typeof code === 'string' && code !== '' && hasText(`pay.err.${code}`) ? t(`pay.err.${code}`) : errorText(err);
}

export const draw = (ctx, tpl) => render(ctx.el, html`<div data-view="membership">${tpl}</div>`);

/** Signed out: the note and a sign-in that comes back to this address with its query. */
export function guestCard(ctx) {
  const search = new URLSearchParams(ctx.query ?? {}).toString();
  return loginRequired((ctx.path ?? '/') + (search ? `?${search}` : ''));
}
