// Form fields of the guest forms (sign-up, activation, onboarding, password pages): a labelled field with
// its hint and error line, the texts of the field errors, and showing, clearing and focusing them.

import { hasText, t } from '../i18n.js';
import { tabStorage } from '../platform.js';
import { html } from './dom.js';

/** reg.err.{field}.{code}, then reg.err.{code}, then reg.err.invalid. */
export function fieldErrorText(field, code) {
  if (hasText(`reg.err.${field}.${code}`)) return t(`reg.err.${field}.${code}`);
  if (hasText(`reg.err.${code}`)) return t(`reg.err.${code}`);
  return t('reg.err.invalid');
}

/** A labelled control with an optional hint and its (hidden) error line; the control names both itself. */
export function field(id, label, control, hint = '', cls = 'field') {
  return html`<p class="${cls}"><label for="${id}">${label}</label><br>${control}${
    hint ? html`<br><small class="muted" id="${id}-hint">${hint}</small>` : ''
  }<br><small class="field-error" id="${id}-error" hidden></small></p>`;
}

/** aria-describedby of a control: its hint (when it has one) and its error line. */
export function describedBy(id, hint = false) {
  return hint ? `${id}-hint ${id}-error` : `${id}-error`;
}

export function showFieldError(root, id, text) {
  const input = root.querySelector('#' + id);
  const line = root.querySelector(`#${id}-error`);
  if (line) {
    line.textContent = text ?? '';
    line.hidden = !text;
  }
  if (input) {
    if (text) input.setAttribute('aria-invalid', 'true');
    else input.removeAttribute('aria-invalid');
  }
}

export function showFormError(root, text) {
  const line = root.querySelector('[data-form-error]');
  if (!line) return;
  line.textContent = text ?? '';
  line.hidden = !text;
}

/** Focuses el, opening the collapsed blocks around it, and scrolls it to the middle. */
export function focusField(el) {
  if (!el) return;
  for (let d = el.closest('details'); d; d = d.parentElement?.closest('details')) d.open = true;
  el.focus({ preventScroll: true });
  el.scrollIntoView?.({ block: 'center' });
}

/**
 * Splits a translated text at {name} placeholders and puts the given markup in their place; every piece of
 * the text itself is escaped.
 */
export function withLinks(text, links) {
  const parts = String(text).split(/(\{\w+\})/);
  return parts.map((p) => {
    const m = /^\{(\w+)\}$/.exec(p);
    return m && Object.hasOwn(links, m[1]) ? links[m[1]] : p;
  });
}

/**
 * The tab's own storage of a key; failures leave it out (the value then lives only in the view). `storage`
 * answers the tab's storage (the view's platform's `tabStorage`).
 */
export function tabValue(key, storage = tabStorage) {
  return {
    get() {
      try {
        return storage()?.getItem(key) ?? null;
      } catch {
        return null;
      }
    },
    set(v) {
      try {
        storage()?.setItem(key, v);
      } catch {
        // Without tab storage a reload starts over.
      }
    },
    remove() {
      try {
        storage()?.removeItem(key);
      } catch {
        // Nothing to remove.
      }
    },
  };
}
