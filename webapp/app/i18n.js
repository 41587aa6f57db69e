// Texts of the user interface and the API's dates. All six catalogues load with the module.

import { LANGS } from './config.js';
import de from './lang/de.js';
import en from './lang/en.js';
import fr from './lang/fr.js';
import es from './lang/es.js';
import it from './lang/it.js';
import ru from './lang/ru.js';
import { wallClockToMs } from './servicezone.js';

const CATALOGUES = { de, en, fr, es, it, ru };

export const LANG_NAMES = Object.freeze({
  de: 'Deutsch',
  en: 'English',
  fr: 'Français',
  es: 'Español',
  it: 'Italiano',
  ru: 'Русский',
});

export function detectLang(languages) {
  for (const entry of Array.isArray(languages) ? languages : []) {
    const code = typeof entry === 'string' ? entry.slice(0, 2).toLowerCase() : '';
    if (LANGS.includes(code)) return code;
  }
  return 'en';
}

/**
 * Text lookup over a set of catalogues (one object per language code). The page uses one instance over the
 * six catalogues; tests build their own over small ones.
 */
export function createTranslator(catalogues) {
  let current = 'de';
  let plural = new Intl.PluralRules('de');

  // Current language, then English, then German; an empty text counts as present.
  function lookup(key) {
    for (const cat of [catalogues[current], catalogues.en, catalogues.de]) {
      if (cat && Object.hasOwn(cat, key)) return cat[key];
    }
    return undefined;
  }

  return {
    setLang(lang) {
      current = LANGS.includes(lang) ? lang : 'en';
      plural = new Intl.PluralRules(current);
      return current;
    },
    getLang: () => current,
    t(key, vars = {}) {
      try {
        const v = vars && typeof vars === 'object' ? vars : {};
        let text;
        if (typeof v.n === 'number') text = lookup(`${key}_${plural.select(v.n)}`) ?? lookup(`${key}_other`);
        text ??= lookup(key) ?? String(key);
        return String(text).replace(/\{(\w+)\}/g, (whole, name) =>
          Object.hasOwn(v, name) && v[name] !== undefined ? String(v[name]) : whole,
        );
      } catch {
        return String(key);
      }
    },
    hasText: (key) => lookup(key) !== undefined,
    keysOf: (lang) => Object.keys(catalogues[lang] ?? {}),
  };
}

const texts = createTranslator(CATALOGUES);

export function setLang(lang) {
  const now = texts.setLang(lang);
  try {
    globalThis.document?.documentElement?.setAttribute('lang', now);
  } catch {
    // No document (tests in Node).
  }
  return now;
}

export const getLang = texts.getLang;
export const t = texts.t;
export const hasText = texts.hasText;
export const keysOf = texts.keysOf;

// ---------------------------------------------------------------------------------------------------
// Dates. Values without a zone are wall-clock time of the service's zone.

export function parseApiDate(value) {
  if (value == null || value === '') return null;
  if (value instanceof Date) return value;
  const s = String(value);
  let m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(s);
  if (m) {
    const d = new Date(2000, 0, 1);
    d.setFullYear(Number(m[1]), Number(m[2]) - 1, Number(m[3]));
    d.setHours(0, 0, 0, 0);
    return d;
  }
  if (/z/i.test(s) || /[+-]\d{2}:?\d{2}$/.test(s)) return new Date(s);
  m = /^(\d{4})-(\d{2})-(\d{2})[ T](\d{2}):(\d{2})(?::(\d{2}))?/.exec(s);
  if (m) {
    const [y, mo, d, h, mi, se] = m.slice(1).map((x) => Number(x ?? 0));
    return new Date(wallClockToMs(y, mo, d, h, mi, se));
  }
  return new Date(s);
}

function validDate(value) {
  const d = parseApiDate(value);
  return d && !Number.isNaN(d.getTime()) ? d : null;
}

export function dateOptions(lang, withTime = false) {
  if (lang === 'it') {
    return withTime
      ? { day: '2-digit', month: '2-digit', year: 'numeric', hour: '2-digit', minute: '2-digit', hourCycle: 'h23' }
      : { day: '2-digit', month: '2-digit', year: 'numeric' };
  }
  return withTime ? { dateStyle: 'medium', timeStyle: 'short' } : { dateStyle: 'medium' };
}

// Formatters are costly to build and lists format a date per row: one per language and kind is kept.
const formatters = new Map();

function formatter(kind, lang, make) {
  const key = `${kind}|${lang}`;
  if (!formatters.has(key)) formatters.set(key, make());
  return formatters.get(key);
}

export function formatDate(value, withTime = false) {
  const d = validDate(value);
  if (!d) return '';
  try {
    const lang = getLang();
    return formatter(withTime ? 'dt' : 'd', lang, () => new Intl.DateTimeFormat(lang, dateOptions(lang, withTime))).format(d);
  } catch {
    return '';
  }
}

export function relTime(value, now = Date.now()) {
  const d = validDate(value);
  if (!d) return '';
  const diff = Math.round((d.getTime() - Number(now)) / 1000);
  const abs = Math.abs(diff);
  const lang = getLang();
  const rtf = formatter('rel', lang, () => new Intl.RelativeTimeFormat(lang, { numeric: 'auto', style: 'short' }));
  if (abs < 60) return rtf.format(0, 'second');
  if (abs < 3600) return rtf.format(Math.round(diff / 60), 'minute');
  if (abs < 86400) return rtf.format(Math.round(diff / 3600), 'hour');
  if (abs < 7 * 86400) return rtf.format(Math.round(diff / 86400), 'day');
  return formatDate(d);
}
