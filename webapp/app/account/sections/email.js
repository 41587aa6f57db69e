// The e-mail section (a new address is confirmed from a mail sent to it) and the confirmation page that the
// mail's link opens, also without sign-in.

import { replaceAddress } from '../../address.js';
import { emailConfirmParams, fieldErrors } from '../account.js';
import { checkNewEmail } from '../accountpage.js';
import { t } from '../../i18n.js';
import { html } from '../../ui/dom.js';
import { describedBy, field, showFieldError, showFormError } from '../../ui/fields.js';
import { errorText, loading } from '../../ui/parts.js';
import { accErrorText, doneCard, fieldId, focusDone } from './common.js';

const ID = fieldId('email');

export function emailSection(ctx, state, draw) {
  const account = state.account;
  draw(html`<form class="card acc-form" novalidate data-form="email">
    <p>${t('acc.emailNow')}: <strong>${account.email ?? ''}</strong></p>
    ${account.pendingEmail ? html`<p class="muted">${t('acc.pending')}: ${account.pendingEmail}</p>` : ''}
    ${field(ID, t('acc.emailNew'), html`<input id="${ID}" name="email" type="email" maxlength="50" autocomplete="email" aria-describedby="${describedBy(ID, true)}">`, t('acc.emailHint'))}
    <p class="form-error" role="alert" data-form-error hidden></p>
    <p><button class="btn" type="submit">${t('acc.emailSend')}</button></p>
  </form>`);
  ctx.el.onsubmit = async (e) => {
    e.preventDefault();
    const form = e.target;
    const input = form.querySelector('#' + ID);
    showFormError(form, '');
    const check = checkNewEmail(input.value, account.email);
    showFieldError(form, ID, check.ok ? '' : accErrorText(check.code, null, 'email'));
    if (!check.ok) {
      input.focus();
      return;
    }
    const button = form.querySelector('button[type=submit]');
    button.disabled = true;
    let answer;
    try {
      answer = await ctx.api.post('/api/me/email', { email: check.email });
    } catch (err) {
      if (!ctx.isCurrent()) return;
      button.disabled = false;
      const fe = fieldErrors(err)?.email;
      if (fe) {
        showFieldError(form, ID, accErrorText(fe.code, fe.arg, 'email'));
        input.focus();
      } else {
        showFormError(form, errorText(err));
      }
      return;
    }
    if (!ctx.isCurrent()) return;
    const pending = typeof answer?.pendingEmail === 'string' && answer.pendingEmail ? answer.pendingEmail : check.email;
    state.account = { ...account, pendingEmail: pending };
    draw(doneCard(t('acc.emailSentTitle'), t('acc.emailSent', { email: pending })));
    // The way back to the account takes the focus: there is nothing else to do here.
    ctx.el.querySelector('[data-done] a[href="/konto"]')?.focus();
  };
}

export async function emailConfirmPage(ctx, draw) {
  ctx.setHeader(t('acc.emailConfirmTitle'), '/');
  const params = emailConfirmParams(ctx.query);
  if (!params) {
    draw(html`<section class="card" role="alert" data-state="invalid-code"><p>${t('reg.err.code.invalid_code')}</p></section>`);
    return;
  }
  draw(loading());
  try {
    await ctx.api.post('/api/email-change/confirm', params, { auth: false });
  } catch (err) {
    if (!ctx.isCurrent()) return;
    draw(html`<section class="card" role="alert" data-state="invalid-code"><p>${err?.code === 'invalid_code' ? t('reg.err.code.invalid_code') : errorText(err)}</p></section>`);
    return;
  }
  if (!ctx.isCurrent()) return;
  // The code has done its work: it leaves the address and the history.
  replaceAddress('/konto/email-bestaetigen');
  draw(doneCard(t('acc.emailConfirmed'), t('acc.emailConfirmedText'), '/'));
  focusDone(ctx.el);
}
