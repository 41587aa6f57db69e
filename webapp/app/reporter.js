// Sends error reports to the service, shows the note under an error once its report arrived, and catches
// the page's uncaught errors. Reporting never reports itself and never disturbs the page.

import { currentToken } from './auth.js';
import { API_BASE, API_FEATURES, APP_HEADERS, APP_VERSION } from './config.js';
import { buildReport, createThrottle, reportKey, shouldReport } from './errorreport.js';
import { isNative } from './platform.js';

const G = globalThis;

function browserPlatform() {
  try {
    if (G.navigator?.standalone === true || G.matchMedia?.('(display-mode: standalone)').matches) return 'pwa';
  } catch {
    // No media queries: a plain page.
  }
  return 'web';
}

// In a browser the version is the build's commit, read once.
let commit = null;
function browserVersion(fetchFn) {
  commit ??= (async () => {
    try {
      const res = await fetchFn('/version.json', { cache: 'no-cache' });
      const v = res.ok ? (await res.json())?.commit : '';
      return typeof v === 'string' ? v : '';
    } catch {
      return '';
    }
  })();
  return commit;
}

/**
 * A reporter over its surroundings, so that tests can give it a fake fetch and clock. The page's own one
 * is built below from the real ones.
 */
export function createReporter({
  fetchFn = (...a) => G.fetch(...a),
  now = () => Date.now(),
  enabled = () => API_FEATURES.clientErrors === true,
  token = () => currentToken(),
  route = () => G.location?.pathname ?? '',
  appVersion = () => (isNative ? APP_VERSION : browserVersion(fetchFn)),
  platform = () => (isNative ? 'desktop' : browserPlatform()),
  endpoint = API_BASE + '/api/client-errors',
  doc = () => G.document,
} = {}) {
  const throttle = createThrottle({ now });
  const running = new Map();
  let muted = false;
  let next = 0;

  async function send(body) {
    const headers = { 'Content-Type': 'application/json', ...APP_HEADERS };
    const bearer = token();
    if (bearer) headers.Authorization = 'Bearer ' + bearer;
    const res = await fetchFn(endpoint, { method: 'POST', headers, body: JSON.stringify(body), keepalive: true });
    return res.status >= 200 && res.status < 300;
  }

  async function report(err, { prefix = '', force = false } = {}) {
    try {
      if (muted || !enabled() || !(force || shouldReport(err))) return false;
      const body = buildReport(err, { route: route(), appVersion: await appVersion(), platform: platform(), prefix });
      if (muted) return false;
      const key = reportKey(body);
      if (throttle.was(key)) return true;
      if (running.has(key)) return running.get(key);
      if (!throttle.allow(key)) return false;
      const sending = send(body)
        .catch((e) => {
          // Only the name: the message of a failed request may carry its address.
          console.warn('error report not sent', e?.name ?? 'Error');
          return false;
        })
        .then((ok) => {
          throttle.done(key, ok);
          running.delete(key);
          return ok;
        });
      running.set(key, sending);
      return sending;
    } catch {
      return false;
    }
  }

  function reportInto(err, opt) {
    const id = `rep-${++next}`;
    report(err, opt).then((ok) => {
      if (!ok) return;
      const el = doc()?.getElementById(id);
      if (el) el.hidden = false;
    });
    return id;
  }

  return {
    report,
    reportInto,
    mute() {
      muted = true;
    },
    get muted() {
      return muted;
    },
  };
}

const page = createReporter();

export const report = page.report;
export const reportInto = page.reportInto;

export function muteReports() {
  page.mute();
}

let watching = false;

/** Reports uncaught errors (those with an error object) and unhandled rejections of the page. */
export function watchGlobalErrors(target = G, reporter = page) {
  if (target === G && watching) return;
  if (target === G) watching = true;
  target.addEventListener('error', (e) => {
    if (e?.error) reporter.report(e.error, { prefix: 'uncaught' });
  });
  target.addEventListener('unhandledrejection', (e) => {
    const r = e?.reason;
    const err =
      r instanceof Error || (r && typeof r === 'object' && (r.code != null || r.status != null))
        ? r
        : new Error(String(r));
    reporter.report(err, { prefix: 'unhandled' });
  });
}
