// Pieces the account sections share: the error text of a field, showing a set of field errors at their
// fields, the card a finished form is replaced by, and the ids of dotted field names.

import { hasText, t } from '../../i18n.js';
import { html } from '../../ui/dom.js';
import { focusField, showFieldError, showFormError } from '../../ui/fields.js';

/** The id of a form field named by its dotted path in the account. */
export const fieldId = (name) => 'acc-' + String(name).replace(/[^A-Za-z0-9_-]/g, '-');

/** acc.err.<code>, else reg.err.<field>.<code>, else reg.err.<code> (nick = the error's argument), else reg.err.invalid. */
export function accErrorText(code, arg, field = '') {
  const values = { nick: arg ?? '' };
  if (hasText(`acc.err.${code}`)) return t(`acc.err.${code}`, values);
  if (field && hasText(`reg.err.${field}.${code}`)) return t(`reg.err.${field}.${code}`, values);
  if (hasText(`reg.err.${code}`)) return t(`reg.err.${code}`, values);
  return t('reg.err.invalid');
}

/**
 * Shows errors ({name: code} or {name: {code, arg}}) under their fields, clears the others of names, focuses
 * the first bad field in form order and shows reg.fix in the form's error line. Answers whether there was any.
 */
export function showErrors(form, errors, names, { field = (n) => n.split('.').at(-1), fix = true } = {}) {
  let first = null;
  for (const name of names) {
    const e = errors?.[name];
    const code = typeof e === 'string' ? e : e?.code;
    showFieldError(form, fieldId(name), code ? accErrorText(code, e?.arg, field(name)) : '');
    if (code && !first) first = form.querySelector('#' + fieldId(name));
  }
  showFormError(form, first && fix ? t('reg.fix') : '');
  focusField(first);
  return first !== null;
}

/** A card that replaces a finished form and takes the focus. */
export function doneCard(title, text, link = '/konto') {
  return html`<section class="card" tabindex="-1" data-done><h2 class="card-title">${title}</h2><p>${text}</p><p><a class="btn" href="${link}" data-link>${t(link === '/' ? 'common.ok' : 'common.back')}</a></p></section>`;
}

export function focusDone(el) {
  el.querySelector('[data-done]')?.focus();
}
