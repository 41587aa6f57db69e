// A new message: recipient (with nick suggestions), subject and text, prefilled from the address (a reply
// or the player page's "write a message").

import { t } from '../i18n.js';
import { html, render, toast } from '../ui/dom.js';
import { nickSuggestions } from '../ui/nicksuggest.js';
import { errorText, field, showFieldError, showFormError } from '../ui/parts.js';

const SUBJECT_MAX = 100;
const BODY_MAX = 5000;
const FIELDS = [
  ['msg-to', 'recipientNickname'],
  ['msg-subject', 'subject'],
  ['msg-body', 'body'],
];

const draw = (ctx, tpl) => render(ctx.el, html`<div data-view="messageNew">${tpl}</div>`);

function form(to, subject) {
  return html`<form class="card message-form" data-message-form novalidate>${field(
    'msg-to',
    t('msg.recipient'),
    html`<input id="msg-to" name="to" autocomplete="off" list="msg-to-list" value="${to}" aria-describedby="msg-to-error"><datalist id="msg-to-list"></datalist>`,
  )}${field('msg-subject', t('msg.subject'), html`<input id="msg-subject" name="subject" maxlength="${SUBJECT_MAX}" value="${subject}" aria-describedby="msg-subject-error">`)}${field(
    'msg-body',
    t('msg.body'),
    html`<textarea id="msg-body" name="body" rows="7" maxlength="${BODY_MAX}" aria-describedby="msg-body-error"></textarea>`,
  )}<p class="form-error" role="alert" data-form-error hidden></p><p><button type="submit" class="btn" data-send>${t('msg.send')}</button></p></form>`;
}

export default async function messageNew(ctx) {
  ctx.setHeader(t('msg.new'), '/nachrichten');
  if (!ctx.store.get('user')) {
    draw(ctx, '');
    ctx.navigate('/nachrichten', { replace: true });
    return undefined;
  }
  const to = String(ctx.query.an ?? '');
  draw(ctx, form(to, String(ctx.query.betreff ?? '')));
  const f = ctx.el.querySelector('[data-message-form]');
  (to.trim() ? f.elements.body : f.elements.to).focus();
  const nicks = nickSuggestions(ctx, '#msg-to-list');

  ctx.el.oninput = (e) => {
    if (e.target.id === 'msg-to') nicks.suggest(e.target.value);
  };
  ctx.el.onsubmit = async (e) => {
    e.preventDefault();
    const values = { recipientNickname: f.elements.to.value.trim(), subject: f.elements.subject.value.trim(), body: f.elements.body.value.trim() };
    for (const [id] of FIELDS) showFieldError(f, id, '');
    showFormError(f, '');
    const missing = FIELDS.find(([, key]) => !values[key]);
    if (missing) {
      showFieldError(f, missing[0], t('msg.required'));
      f.querySelector(`#${missing[0]}`).focus();
      return;
    }
    const button = f.querySelector('[data-send]');
    button.disabled = true;
    try {
      await ctx.api.post('/api/messages', values);
      if (!ctx.isCurrent()) return;
      toast(t('msg.sentOk'));
      ctx.navigate('/nachrichten?f=sent', { replace: true });
    } catch (err) {
      if (!ctx.isCurrent()) return;
      button.disabled = false;
      showFormError(f, errorText(err));
    }
  };
  return () => nicks.stop();
}
