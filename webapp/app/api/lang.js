// The language fallback: a language the API rejects is asked again in English, and from then on in English.

import { isLangRejected } from './errors.js';

function requestLang(opt) {
  if (typeof opt.query?.lang === 'string') return opt.query.lang;
  const body = opt.body;
  if (body && typeof body === 'object' && typeof body.lang === 'string') return body.lang;
  return null;
}

// The same request with lang replaced wherever it stood as a string.
function withLang(opt, lang) {
  const next = { ...opt };
  if (typeof opt.query?.lang === 'string') next.query = { ...opt.query, lang };
  if (opt.body && typeof opt.body === 'object' && !Array.isArray(opt.body) && typeof opt.body.lang === 'string') {
    next.body = { ...opt.body, lang };
  }
  return next;
}

/** `one(method, path, opt)` with the fallback around it. */
export function withLangFallback(one) {
  const rejectedLangs = new Set();
  return async function request(method, path, opt) {
    const lang = requestLang(opt);
    if (lang !== null && lang !== 'en' && rejectedLangs.has(lang)) return one(method, path, withLang(opt, 'en'));
    try {
      return await one(method, path, opt);
    } catch (err) {
      if (lang === null || lang === 'en' || !isLangRejected(err)) throw err;
      const value = await one(method, path, withLang(opt, 'en'));
      rejectedLangs.add(lang);
      return value;
    }
  };
}
