// Fixed values of this page, settled once at load. Inside the shell they come from the bridge object's
// plain fields; in a browser everything falls back to the page's own origin or a built-in default.

const BRIDGE = typeof globalThis.VK_NATIVE === 'object' && globalThis.VK_NATIVE ? globalThis.VK_NATIVE : null;

// The build step writes the short commit id over this placeholder.
const BUILD = '__WEBAPP_COMMIT__';

// Public hosts of the service. The web application has a live and a beta host; every other host under
// SITE_DOMAIN belongs to the public web site.
export const SITE_DOMAIN = 'veldakorrin.de';
export const APP_HOSTS = Object.freeze(['app.veldakorrin.de', 'beta-app.veldakorrin.de']);
export const LIVE_WEBSITE = 'https://www.veldakorrin.de';
export const BETA_WEBSITE = 'https://beta.veldakorrin.de';
const BETA_APP_ORIGIN = 'https://beta-app.veldakorrin.de';

function pageOrigin() {
  try {
    const o = globalThis.location?.origin;
    return typeof o === 'string' && o !== 'null' ? o : '';
  } catch {
    return '';
  }
}

function field(bridge, name) {
  try {
    return bridge ? bridge[name] : undefined;
  } catch {
    return undefined;
  }
}

function nonEmpty(v) {
  return typeof v === 'string' && v !== '' ? v : null;
}

/** Origin and path of an http(s) address without trailing slashes, else null. */
export function baseUrl(v) {
  if (typeof v !== 'string' || !/^https?:\/\//i.test(v)) return null;
  let u;
  try {
    u = new URL(v);
  } catch {
    return null;
  }
  if (u.protocol !== 'http:' && u.protocol !== 'https:') return null;
  return (u.origin + u.pathname).replace(/\/+$/, '');
}

/** The version header's value: visible ASCII only, at most 16 characters, never empty. */
export function appVersionOf(bridge, build) {
  const fromBridge = nonEmpty(field(bridge, 'appVersion'));
  let v = fromBridge ?? (String(build ?? '').startsWith('__') ? 'dev' : String(build ?? ''));
  v = v.replace(/[^\x21-\x7e]/g, '').slice(0, 16);
  return v === '' ? 'dev' : v;
}

/** The public web site that belongs to an API base: beta for the beta and local origins, else live. */
export function websiteFor(apiBase) {
  const b = baseUrl(apiBase);
  if (b) {
    const u = new URL(b);
    if (u.origin === BETA_APP_ORIGIN) return BETA_WEBSITE;
    if (u.hostname === 'localhost' || u.hostname === '127.0.0.1') return BETA_WEBSITE;
  }
  return LIVE_WEBSITE;
}

export const API_BASE = baseUrl(field(BRIDGE, 'apiBase')) ?? pageOrigin();
export const CLIENT_ID = nonEmpty(field(BRIDGE, 'clientId')) ?? 'veldakorrin-webapp';
export const APP_VERSION = appVersionOf(BRIDGE, BUILD);
export const WEB_BUILD = BUILD.startsWith('__') ? 'dev' : BUILD;
export const APP_HEADERS = Object.freeze({ 'X-VN-App-Version': APP_VERSION });
export const REDIRECT_URI = nonEmpty(field(BRIDGE, 'redirectUri')) ?? API_BASE + '/oauth-callback';
export const SCOPES = 'openid profile email offline_access api';
export const WEBSITE = baseUrl(field(BRIDGE, 'website')) ?? websiteFor(API_BASE);
export const PUBLIC_URL = baseUrl(field(BRIDGE, 'appUrl')) ?? API_BASE;
export const LANGS = Object.freeze(['de', 'en', 'fr', 'es', 'it', 'ru']);
// The bot-check provider, whose widget a browser page loads directly (a shell frames it, see app/ui/turnstile).
export const CAPTCHA_ORIGIN = 'https://challenges.cloudflare.com';
export const TAB_ICON_SET = 'linie';

export const FEATURE_NAMES = Object.freeze([
  'markRead',
  'playerProfile',
  'playerRanking',
  'themeEco',
  'showTools',
  'explorer',
  'eloCalc',
  'rates',
  'lessons',
  'eloDist',
  'polls',
  'payments',
  'nativePayments',
  'desktopPayments',
  'clientErrors',
  'endSession',
  'appleTv',
  'applePayments',
  'boardSync',
]);

export const API_FEATURES = Object.fromEntries(FEATURE_NAMES.map((n) => [n, false]));

/** Takes the boolean switches of cfg.features; anything else is ignored. */
export function applyConfig(cfg) {
  const features = cfg && typeof cfg === 'object' ? cfg.features : null;
  if (!features || typeof features !== 'object') return API_FEATURES;
  for (const name of FEATURE_NAMES) {
    if (Object.hasOwn(features, name) && typeof features[name] === 'boolean') API_FEATURES[name] = features[name];
  }
  return API_FEATURES;
}

/** Reads "/config.json"; every failure leaves the switches as they are. */
export async function loadConfig(fetchFn = globalThis.fetch) {
  try {
    const res = await fetchFn('/config.json', { cache: 'no-cache' });
    if (res && res.ok) applyConfig(await res.json());
  } catch {
    // A missing or broken file means: no optional features.
  }
  return API_FEATURES;
}
