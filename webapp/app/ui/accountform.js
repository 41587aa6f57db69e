// Pieces the sign-up and the account creation after an outside sign-in share: the profile selects, the
// terms line with its in-app links, the live nickname check, and showing a set of field errors.

import { get } from '../api.js';
import { t } from '../i18n.js';
import { genderChoices, languageChoices } from '../account/registration.js';
import { html } from './dom.js';
import { describedBy, field, fieldErrorText, focusField, showFieldError, withLinks } from './fields.js';

const option = (value, label, selected) => html`<option value="${value}" ${selected ? 'selected' : ''}>${label}</option>`;

export function countrySelect(id, countries, chosen) {
  const list = Array.isArray(countries) ? countries : [];
  const known = list.some((c) => c?.code === chosen);
  return field(
    id,
    t('reg.country'),
    html`<select id="${id}" name="country" aria-describedby="${describedBy(id)}">${known ? '' : option(chosen, chosen, true)}${list.map((c) => option(c.code, c.name ?? c.code, c.code === chosen))}</select>`,
  );
}

export function languageSelect(id, languages, chosen) {
  return field(
    id,
    t('reg.language'),
    html`<select id="${id}" name="language" aria-describedby="${describedBy(id)}">${languageChoices(languages).map((l) => option(l.code, l.name, l.code === chosen))}</select>`,
  );
}

export function strengthSelect(id, strengths, chosen) {
  const list = Array.isArray(strengths) ? strengths : [];
  return field(
    id,
    t('reg.strength'),
    html`<select id="${id}" name="strength" aria-describedby="${describedBy(id)}">${list.map((s) => option(s.value, s.label ?? s.value, String(s.value) === String(chosen)))}</select>`,
  );
}

export function genderSelect(id, genders) {
  return field(
    id,
    t('reg.gender'),
    html`<select id="${id}" name="gender" aria-describedby="${describedBy(id)}">${genderChoices(genders).map((g) =>
      option(g, t(`reg.gender.${g === '-' ? 'none' : g}`), g === '-'),
    )}</select>`,
  );
}

/** The first strength with the value wanted, else the first one. */
export function pickStrength(strengths, wanted) {
  const list = Array.isArray(strengths) ? strengths : [];
  return (list.find((s) => String(s.value) === String(wanted)) ?? list[0])?.value ?? '';
}

/** A check box of a form with its label and its (hidden) error line, which the box names. */
export function checkField(id, name, label) {
  return html`<p class="check"><input type="checkbox" id="${id}" name="${name}" aria-describedby="${describedBy(id)}"> <label for="${id}">${label}</label><br><small class="field-error" id="${id}-error" hidden></small></p>`;
}

/** The terms check box; the text's placeholders become in-app links. */
export function termsBox(id, text, links) {
  return checkField(id, 'acceptTerms', withLinks(text, links));
}

export const termsLink = () => html`<a href="/info/agb">${t('reg.termsLink')}</a>`;

/**
 * The nickname's availability, asked 500 ms after the last input once it has the minimum length; an answer
 * for a value the field no longer holds is dropped, failures show nothing. `ask` is the API's get (the view's).
 */
export function watchNickname(input, line, { min = 2, isCurrent = () => true, ask = get } = {}) {
  let timer = null;
  let asked = 0;

  function clear() {
    line.textContent = '';
    line.removeAttribute('data-state');
  }

  function check() {
    clearTimeout(timer);
    const seq = ++asked;
    clear();
    const nick = input.value.trim();
    if (nick.length < min) return;
    timer = setTimeout(async () => {
      let answer;
      try {
        answer = await ask('/api/registration/nickname-available', { nickname: nick }, { auth: false, ttl: 60000 });
      } catch {
        return;
      }
      if (seq !== asked || !isCurrent() || input.value.trim() !== nick) return;
      if (answer?.available === true) {
        line.textContent = t('reg.nickFree');
        line.dataset.state = 'free';
      } else {
        const reason = typeof answer?.reason === 'string' && answer.reason !== '' ? answer.reason : 'taken';
        line.textContent = fieldErrorText('nickname', reason);
        line.dataset.state = 'taken';
      }
    }, 500);
  }

  input.addEventListener('input', check);
  return {
    run: check,
    clear,
    stop() {
      clearTimeout(timer);
      asked++;
      input.removeEventListener('input', check);
    },
  };
}

/**
 * Shows errors ({field: code}) at the fields named prefix + field, clears the others of order, and focuses
 * the first bad field in order (the captcha box for turnstile). Answers whether there was any.
 */
export function showErrors(root, prefix, errors, order, { onNickname } = {}) {
  let first = null;
  for (const f of order) {
    const code = errors?.[f];
    showFieldError(root, prefix + f, code ? fieldErrorText(f, code) : '');
    if (code && f === 'nickname') onNickname?.();
    if (code && !first) first = root.querySelector('#' + prefix + f);
  }
  focusField(first);
  return first !== null;
}
