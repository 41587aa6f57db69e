// The licences page's rows, read from the one list of shipped components ("/licenses.json"). DOM-free.

export const LICENSE_LIST = '/licenses.json';

const text = (v) => (typeof v === 'string' ? v.trim() : '');

/** An address as shown: without its scheme and without a lone trailing slash. */
export function sourceText(url) {
  return text(url)
    .replace(/^https?:\/\//i, '')
    .replace(/^([^/]+)\/$/, '$1');
}

/** A packed licence file: a path of the application's own origin, else none. */
function packedFile(v) {
  const f = text(v);
  return /^\/(?!\/)[\w./-]+$/.test(f) && !f.includes('..') ? f : null;
}

const KEY = /^licenses\.\w+$/;

/**
 * The credit as the page words it: a text key of the catalogues and its values, the names as published.
 * Null for anything else.
 */
export function creditOf(v) {
  if (!v || typeof v !== 'object' || !KEY.test(text(v.text))) return null;
  const values = {};
  for (const [k, x] of Object.entries(v)) if (k !== 'text' && text(x)) values[k] = text(x);
  return { key: text(v.text), values };
}

/** One row per entry of the list that names what it is, whom it credits and its licence; others are left out. */
export function licenseRows(list) {
  const entries = Array.isArray(list?.entries) ? list.entries : [];
  return entries
    .filter((e) => e && KEY.test(text(e.what)) && creditOf(e.credit) && text(e.license))
    .map((e) => {
      const source = /^https:\/\//i.test(text(e.source)) ? text(e.source) : null;
      return {
        id: text(e.id),
        what: text(e.what),
        credit: creditOf(e.credit),
        license: text(e.license),
        source,
        sourceText: source ? sourceText(source) : '',
        file: packedFile(e.file),
      };
    });
}

/** The list as the page reads it, past the cache; a failure throws an error with a code as the API's do. */
export async function loadLicenseList(fetchFn = (...a) => globalThis.fetch(...a)) {
  let res;
  try {
    res = await fetchFn(LICENSE_LIST, { cache: 'no-cache' });
  } catch {
    throw Object.assign(new Error('network'), { code: 'network' });
  }
  if (!res?.ok) throw Object.assign(new Error('licence list'), { code: `http_${res?.status}`, status: res?.status });
  return res.json();
}
