// Which addresses belong to the sign-in's redirect URI.

import { REDIRECT_URI } from '../config.js';

/**
 * The query of a URL that belongs to the redirect URI ("?" and the query, "" without one), else null.
 * Trailing slashes and a fragment do not matter; the comparison is otherwise exact.
 */
export function redirectSearch(url, redirectUri = REDIRECT_URI) {
  if (typeof url !== 'string' || typeof redirectUri !== 'string') return null;
  const hash = url.indexOf('#');
  const main = hash >= 0 ? url.slice(0, hash) : url;
  const q = main.indexOf('?');
  const path = (q >= 0 ? main.slice(0, q) : main).replace(/\/+$/, '');
  const target = redirectUri.split('?')[0].split('#')[0].replace(/\/+$/, '');
  if (path !== target) return null;
  const query = q >= 0 ? main.slice(q + 1) : '';
  return query === '' ? '' : '?' + query;
}
