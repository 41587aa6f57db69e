// Rules of the guest language picker and of taking over the account's language after sign-in.

import { LANGS } from './config.js';
import { prefs as devicePrefs } from './platform.js';

export function chooseGuestLang(lang, prefs = devicePrefs) {
  if (!LANGS.includes(lang)) return false;
  prefs.set('lang', lang);
  prefs.set('langGuest', true);
  return true;
}

export function accountLang(user, prefs = devicePrefs) {
  const guestChoice = prefs.get('langGuest', null);
  // The guest mark always lapses at sign-in.
  if (guestChoice !== null) prefs.remove('langGuest');
  const lang = user && typeof user === 'object' ? user.language : undefined;
  if (!LANGS.includes(lang)) return null;
  const stored = prefs.get('lang', null);
  if (stored !== null && guestChoice !== true) return null;
  return stored === lang ? null : lang;
}

const SKIPPED_TYPES = new Set(['hidden', 'file', 'submit', 'button']);

function fire(el, kind) {
  const Ev = el.ownerDocument?.defaultView?.Event ?? Event;
  el.dispatchEvent(new Ev(kind, { bubbles: true }));
}

function namedFields(root) {
  return [...root.querySelectorAll('input[name], select[name], textarea[name]')].filter(
    (el) => !SKIPPED_TYPES.has(el.type) && el.name !== 'language',
  );
}

export function formSnapshot(root) {
  if (!root) return [];
  return namedFields(root).map((el) => ({ name: el.name, type: el.type, value: el.value, checked: !!el.checked }));
}

export function restoreForm(root, snapshot) {
  if (!root || !Array.isArray(snapshot)) return 0;
  let changed = 0;
  const fields = namedFields(root);
  for (const rec of snapshot) {
    for (const el of fields) {
      if (el.name !== rec.name || el.type !== rec.type) continue;
      if (el.type === 'checkbox' || (el.type === 'radio' && el.value === rec.value)) {
        if (el.checked !== rec.checked) {
          el.checked = rec.checked;
          fire(el, 'change');
          changed++;
        }
      } else if (el.type !== 'radio' && el.value !== rec.value) {
        el.value = rec.value;
        fire(el, el.tagName === 'SELECT' ? 'change' : 'input');
        changed++;
      }
    }
  }
  return changed;
}
