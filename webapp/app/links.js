// Classification of links in the service's content, the public web site's page map, and the check for
// in-app paths that come from outside the page.

import { API_FEATURES, APP_HOSTS, SITE_DOMAIN, WEBSITE } from './config.js';
import { matchRoute } from './routes.js';

function normHost(host) {
  return String(host ?? '')
    .toLowerCase()
    .replace(/\.$/, '');
}

export function isAppHost(host) {
  return APP_HOSTS.includes(normHost(host));
}

// The registrable domain itself or a subdomain of it; a look-alike that merely contains it is not.
export function isWebsiteHost(host) {
  const h = normHost(host);
  if (h === '' || isAppHost(h)) return false;
  return h === SITE_DOMAIN || h.endsWith('.' + SITE_DOMAIN);
}

const NICK = /^[^\s/?#]{2,30}$/;
const GROUP = /^[\w -]{1,30}$/;

function mapWebsite(pathname, params, text) {
  let p = pathname.toLowerCase();
  if (p.endsWith('.php3')) p = p.slice(0, -1);
  switch (p) {
    case '/turniere/turnierstatus.php': {
      const tid = params.get('tid') ?? '';
      if (!/^\d+$/.test(tid)) return null;
      const group = (params.get('tgruppe') ?? '').trim();
      return `/turniere/${tid}` + (GROUP.test(group) ? `?g=${encodeURIComponent(group)}` : '');
    }
    case '/ausschreibung/ausschreibung.php': {
      const aid = params.get('aid') ?? '';
      return /^\d+$/.test(aid) ? `/spielen/ausschreibung/${aid}` : null;
    }
    case '/db/usermatches.php': {
      if (!/^\d+$/.test(params.get('user') ?? '') || !API_FEATURES.playerProfile) return null;
      const nick = String(text ?? '').trim();
      return NICK.test(nick) ? `/spieler/${encodeURIComponent(nick)}` : null;
    }
    case '/turniere/':
    case '/turniere':
    case '/turniere/index.php':
      return '/turniere';
    case '/spieler/':
    case '/spieler':
    case '/spieler/index.php':
    case '/db/elolist.php':
      return API_FEATURES.playerRanking ? '/spieler' : null;
    case '/main/anmelden.php':
      return '/registrieren';
    case '/sonst/pwvergessen.php':
      return '/passwort/vergessen';
    default:
      return null;
  }
}

export function websitePathToApp(path) {
  if (typeof path !== 'string' || !path.startsWith('/')) return null;
  try {
    const u = new URL(path, 'https://' + SITE_DOMAIN);
    return mapWebsite(u.pathname, u.searchParams, '');
  } catch {
    return null;
  }
}

// Old content wraps addresses in accents, backticks or quotes (also the acute accent mis-decoded as "Â´").
const WRAPPING = /^(?:\u00c2\u00b4|[\u00b4`'"])+|(?:\u00c2\u00b4|[\u00b4`'"])+$/g;

// What a mail program needs to start a message. Some programs also attach the local file that a field such as
// "attach" names, so every other field is dropped. Some split fields at ";" too, or decode escapes before they
// split: a field that names an attachment read either way goes.
const MAIL_FIELDS = new Set(['to', 'cc', 'bcc', 'subject', 'body']);
const ATTACHMENT_FIELDS = new Set(['attach', 'attachment']);
const ADDRESS_FIELDS = new Set(['to', 'cc', 'bcc']);
const FIELD_SEPARATOR = /[&;]/;

/** Percent escapes decoded once, byte by byte (a "%" that starts no escape stays). */
function decodedOnce(text) {
  return text.replace(/%([0-9a-f]{2})/gi, (_, hex) => String.fromCharCode(parseInt(hex, 16)));
}

function mailFieldName(field) {
  return decodedOnce(field.split('=')[0].replace(/\+/g, ' ')).toLowerCase();
}

function namesAttachment(field) {
  return decodedOnce(field)
    .split(FIELD_SEPARATOR)
    .some((piece) => ATTACHMENT_FIELDS.has(piece.split('=')[0].toLowerCase()));
}

// An address field whose address holds a "?", read like an attachment field: a program that reads that address as a
// mail link of its own would take what follows as fields, unseen here.
function hidesFields(field) {
  return decodedOnce(field)
    .split(FIELD_SEPARATOR)
    .some((piece) => {
      const equals = piece.indexOf('=');
      return equals >= 0 && ADDRESS_FIELDS.has(piece.slice(0, equals).toLowerCase()) && piece.includes('?', equals);
    });
}

/** The mail address with only the fields of a message; null when an address (its own or a field's) holds a "?". */
export function mailtoWithoutAttachments(href) {
  const withoutFragment = href.split('#')[0];
  const cut = withoutFragment.indexOf('?');
  const address = cut < 0 ? withoutFragment : withoutFragment.slice(0, cut);
  // A program that decodes the address first would start reading fields there, unseen here.
  if (decodedOnce(address).includes('?')) return null;
  if (cut < 0) return withoutFragment;
  const fields = withoutFragment.slice(cut + 1).split(FIELD_SEPARATOR);
  if (fields.some(hidesFields)) return null;
  const kept = fields.filter((field) => field !== '' && !namesAttachment(field) && MAIL_FIELDS.has(mailFieldName(field)));
  return address + (kept.length ? '?' + kept.join('&') : '');
}

export function classifyLink(href, text = '') {
  const TEXT = { kind: 'text' };
  const v = String(href ?? '')
    .trim()
    .replace(WRAPPING, '')
    .trim();
  if (/^mailto:/i.test(v)) {
    const mail = mailtoWithoutAttachments(v);
    return mail ? { kind: 'external', href: mail } : TEXT;
  }
  if (v === '' || v.startsWith('//')) return TEXT;
  let u;
  try {
    u = new URL(v, WEBSITE + '/');
  } catch {
    return TEXT;
  }
  if (u.protocol !== 'http:' && u.protocol !== 'https:') return TEXT;
  if (isAppHost(u.hostname)) {
    if (u.pathname === '/desktop' || u.pathname.startsWith('/desktop/')) return { kind: 'external', href: u.href };
    const m = matchRoute(u.pathname);
    if (m.notFound) return TEXT;
    const path = u.pathname.length > 1 ? u.pathname.replace(/\/$/, '') : u.pathname;
    return { kind: 'app', path: path + u.search };
  }
  if (isWebsiteHost(u.hostname)) {
    const path = mapWebsite(u.pathname, u.searchParams, text);
    return path ? { kind: 'app', path } : TEXT;
  }
  return { kind: 'external', href: u.href };
}

function pageLocation() {
  try {
    const l = globalThis.location;
    return l && typeof l.href === 'string' ? l.href : null;
  } catch {
    return null;
  }
}

/**
 * True for an in-app path that came from outside the page (a notification target, a navigation request,
 * a "next" parameter): no control characters, no backslash, exactly one leading "/", and resolving it
 * against the page's address keeps the page's scheme and host.
 */
export function isAppPath(path, base = pageLocation() ?? 'https://app.invalid/') {
  if (typeof path !== 'string') return false;
  if (/[\u0000-\u001f\u007f-\u009f\\]/.test(path)) return false;
  if (!path.startsWith('/') || path.startsWith('//')) return false;
  try {
    const b = new URL(base);
    const u = new URL(path, b);
    return u.protocol === b.protocol && u.host === b.host;
  } catch {
    return false;
  }
}
