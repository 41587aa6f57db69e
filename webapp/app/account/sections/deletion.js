// The deletion of the account: two questions (the second one asks for the nickname), then the service mails
// a link that deletes the account once it is opened. A running App Store subscription is named first.

import { formatDate, t } from '../../i18n.js';
import { confirmDialog, html } from '../../ui/dom.js';
import { showFormError } from '../../ui/fields.js';
import { errorText } from '../../ui/parts.js';
import { doneCard, focusDone } from './common.js';

function appleDialog(err, platform) {
  const end = formatDate(err?.details?.currentPeriodEnd);
  const text = end ? t('acc.appleSubText', { date: end }) : t('acc.appleSubTextPlain');
  const manage = platform.canIap() ? html`<p><button type="button" class="btn btn-secondary" data-apple-manage>${t('acc.appleSubManage')}</button></p>` : '';
  const answer = confirmDialog('', {
    title: t('acc.appleSubTitle'),
    content: html`<p>${text}</p>${manage}`,
    ok: t('acc.appleSubDelete'),
    cancel: t('common.cancel'),
    danger: true,
  });
  // The dialog is in the document as soon as it is asked for.
  globalThis.document.querySelector('dialog [data-apple-manage]')?.addEventListener('click', () => platform.iapManage());
  return answer;
}

async function request(ctx, body) {
  try {
    await ctx.api.api('POST', '/api/me/deletion-request', { body });
    return { ok: true };
  } catch (err) {
    return { ok: false, err };
  }
}

export function deletionSection(ctx, state, draw) {
  const account = state.account;
  const nick = String(account.nickname ?? account.nick ?? '');
  draw(html`<section class="card acc-form" data-form="delete">
    <p>${t('acc.deleteText')}</p>
    <p>${t('acc.deleteMail', { email: account.email ?? '' })}</p>
    <p class="form-error" role="alert" data-form-error hidden></p>
    <p><button type="button" class="btn btn-danger" data-delete>${t('acc.deleteButton')}</button></p>
  </section>`);

  ctx.el.onclick = async (e) => {
    const button = e.target.closest('[data-delete]');
    if (!button || button.disabled) return;
    const card = ctx.el.querySelector('[data-form="delete"]');
    showFormError(card, '');
    // What deleting means first, then the question.
    const first = await confirmDialog('', {
      title: t('acc.deleteTitle1'),
      content: html`<p>${t('acc.deleteText')}</p><p>${t('acc.deleteAsk1')}</p>`,
      ok: t('common.next'),
      cancel: t('common.cancel'),
      danger: true,
      wide: true,
    });
    if (!first || !ctx.isCurrent()) return;
    const second = await confirmDialog(t('acc.deleteConfirm'), {
      title: t('acc.deleteTitle2'),
      ok: t('acc.deleteButton'),
      cancel: t('common.cancel'),
      danger: true,
      typeToConfirm: { label: t('acc.deleteTypeNick', { nick }), value: nick },
    });
    if (!second || !ctx.isCurrent()) return;
    button.disabled = true;
    let result = await request(ctx, {});
    if (!result.ok && result.err?.code === 'apple_subscription_active') {
      if (!ctx.isCurrent()) return;
      const go = await appleDialog(result.err, ctx.platform);
      if (!go || !ctx.isCurrent()) {
        button.disabled = false;
        return;
      }
      result = await request(ctx, { confirmAppleSubscription: true });
    }
    if (!ctx.isCurrent()) return;
    if (!result.ok) {
      button.disabled = false;
      const code = result.err?.code;
      if (code === 'active_subscription') showFormError(card, t('acc.err.active_subscription'));
      else if (code === 'no_email') showFormError(card, t('acc.err.no_email'));
      else showFormError(card, errorText(result.err));
      return;
    }
    draw(doneCard(t('acc.deleteSentTitle'), t('acc.deleteSent')));
    focusDone(ctx.el);
  };
}
