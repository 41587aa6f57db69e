// "/feedback": a message to the service's team, from a member or from a guest who passed the captcha.

import { apiErrors } from '../account/registration.js';
import { checkFeedback, mergeLimits, offeredValues, TOPICS, TYPES } from './feedback.js';
import { getLang, hasText, t } from '../i18n.js';
import { html, render } from '../ui/dom.js';
import { errorText, field, loading, showFieldError, showFormError } from '../ui/parts.js';
import { mountTurnstile } from '../ui/turnstile.js';

const OPTIONS_TTL = 600000;
// The fields that can take the focus after a failed check, in this order.
const FOCUS_ORDER = ['topic', 'type', 'title', 'text', 'email'];
const ID = { topic: 'fb-topic', type: 'fb-type', title: 'fb-title', text: 'fb-text', priority: 'fb-priority', email: 'fb-email' };

/** fb.err.{field}.{code}, then reg.err.{field}.{code}, then reg.err.{code}, else reg.err.invalid. */
function errText(fieldName, code) {
  for (const key of [`fb.err.${fieldName}.${code}`, `reg.err.${fieldName}.${code}`, `reg.err.${code}`]) {
    if (hasText(key)) return t(key);
  }
  return t('reg.err.invalid');
}

function draw(ctx, tpl) {
  render(ctx.el, html`<div data-view="feedback">${tpl}</div>`);
}

async function loadOptions(ctx) {
  try {
    const answer = await ctx.api.get('/api/feedback/options', { lang: getLang() }, { auth: false, ttl: OPTIONS_TTL });
    return answer && typeof answer === 'object' ? answer : {};
  } catch {
    // The built-in lists and limits do.
    return {};
  }
}

function choices(list, current = '') {
  return html`<option value="">${t('reg.choose')}</option>${list.map(
    (o) => html`<option value="${o.value}"${String(o.value) === current ? html` selected` : ''}>${o.label}</option>`,
  )}`;
}

function form({ types, topics, priorities, limits, guest }) {
  const errorOnly = (id) => `${id}-error`;
  return html`<form class="card fb-form" novalidate data-form="feedback">
    <p>${t('fb.intro')}</p>
    ${field(ID.topic, t('fb.topic'), html`<select id="${ID.topic}" name="topic" aria-describedby="${errorOnly(ID.topic)}">${choices(topics)}</select>`)}
    ${field(ID.type, t('fb.type'), html`<select id="${ID.type}" name="type" aria-describedby="${errorOnly(ID.type)}">${choices(types)}</select>`)}
    ${field(ID.title, t('fb.subject'), html`<input id="${ID.title}" name="title" maxlength="${limits.title.max}" aria-describedby="${errorOnly(ID.title)}">`)}
    ${field(ID.text, t('fb.text'), html`<textarea id="${ID.text}" name="text" rows="7" maxlength="${limits.text.max}" aria-describedby="${errorOnly(ID.text)}"></textarea>`)}
    ${
      priorities
        ? field(ID.priority, t('fb.priority'), html`<select id="${ID.priority}" name="priority" aria-describedby="${errorOnly(ID.priority)}">${choices(priorities)}</select>`)
        : ''
    }
    ${field(
      ID.email,
      t('fb.email'),
      html`<input id="${ID.email}" name="email" type="email" maxlength="${limits.email.max}" autocomplete="email" aria-describedby="${`${ID.email}-hint ${ID.email}-error`}">`,
      guest ? t('fb.emailGuest') : t('fb.emailUser'),
    )}
    ${guest ? html`<div class="captcha" data-captcha></div>` : ''}
    <p class="form-error" role="alert" data-form-error hidden></p>
    <p><button class="btn" type="submit">${t('fb.send')}</button></p>
  </form>`;
}

function guestUnavailable(ctx) {
  draw(
    ctx,
    html`<section class="card" data-state="guest-unavailable"><p>${t('fb.guestUnavailable')}</p><p><button type="button" class="btn" data-login>${t('login.button')}</button></p></section>`,
  );
  ctx.el.onclick = (e) => {
    if (e.target.closest('[data-login]')) ctx.navigate('/anmelden?next=/feedback');
  };
}

/** Errors ({field: code}) at their fields; the form's line says what is left, and the first bad field takes the focus. */
function showErrors(formEl, errors) {
  for (const [name, id] of Object.entries(ID)) showFieldError(formEl, id, errors[name] ? errText(name, errors[name]) : '');
  if (Object.keys(errors).length === 0) {
    showFormError(formEl, '');
    return;
  }
  const fields = Object.keys(errors).filter((f) => f !== 'turnstile');
  if (fields.length === 0 && errors.turnstile) {
    showFormError(formEl, errText('turnstile', errors.turnstile));
    return;
  }
  showFormError(formEl, t('reg.fix'));
  const first = FOCUS_ORDER.find((f) => errors[f]) ?? fields[0];
  formEl.querySelector('#' + ID[first])?.focus();
}

function thanks(ctx) {
  draw(
    ctx,
    html`<section class="card" data-done><h2 class="card-title">${t('fb.thanks')}</h2><p>${t('fb.thanksText')}</p><p><a class="btn btn-secondary" href="/menue" data-link data-back-menu>${t('common.back')}</a></p></section>`,
  );
  ctx.el.querySelector('[data-back-menu]')?.focus();
}

/** One sending of the form `f` ({formEl, guest, limits, types, topics, captcha, sending}); a second waits for the first. */
async function send(ctx, f) {
  if (f.sending) return;
  const { formEl } = f;
  const values = Object.fromEntries(Object.entries(ID).map(([name, id]) => [name, formEl.querySelector('#' + id)?.value ?? '']));
  values.turnstileToken = f.captcha?.token() ?? '';
  const checked = checkFeedback(values, {
    guest: f.guest,
    limits: f.limits,
    lang: getLang(),
    types: f.types.map((o) => o.value),
    topics: f.topics.map((o) => o.value),
  });
  if (!checked.ok) {
    showErrors(formEl, checked.errors);
    return;
  }
  showErrors(formEl, {});
  const button = formEl.querySelector('button[type=submit]');
  f.sending = true;
  button.disabled = true;
  try {
    await ctx.api.post('/api/feedback', checked.body, { auth: !f.guest });
  } catch (err) {
    if (!ctx.isCurrent()) return;
    f.sending = false;
    button.disabled = false;
    f.captcha?.reset();
    const fields = apiErrors(err);
    if (fields && Object.keys(fields).length) showErrors(formEl, fields);
    else showFormError(formEl, err?.code === 'spam_suspected' ? t('fb.err.spam') : errorText(err));
    return;
  }
  if (!ctx.isCurrent()) return;
  f.captcha?.remove();
  f.captcha = null;
  thanks(ctx);
}

export default async function feedback(ctx) {
  ctx.setHeader(t('fb.title'), '/menue');
  draw(ctx, loading());
  const options = await loadOptions(ctx);
  if (!ctx.isCurrent()) return undefined;
  const guest = !ctx.store.get('user');
  const siteKey = typeof options.turnstileSiteKey === 'string' ? options.turnstileSiteKey : '';
  if (guest && !siteKey) {
    guestUnavailable(ctx);
    return undefined;
  }

  const limits = mergeLimits(options.limits);
  const types = offeredValues(options.types) ?? TYPES.map((n) => ({ value: n, label: t(`fb.type.${n}`) }));
  const topics = offeredValues(options.topics) ?? TOPICS.map((n) => ({ value: n, label: t(`fb.topic.${n}`) }));
  const priorities = offeredValues(options.priorities);
  draw(ctx, form({ types, topics, priorities, limits, guest }));
  const formEl = ctx.el.querySelector('form');
  const f = { formEl, guest, limits, types, topics, captcha: null, sending: false };
  if (guest) {
    f.captcha = mountTurnstile(formEl.querySelector('[data-captcha]'), siteKey, {
      isCurrent: ctx.isCurrent,
      onToken: () => showFormError(formEl, ''),
    });
  }
  ctx.el.onsubmit = (e) => {
    e.preventDefault();
    send(ctx, f);
  };

  return () => {
    f.captcha?.remove();
    f.captcha = null;
  };
}
