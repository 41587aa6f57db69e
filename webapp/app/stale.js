// A page whose code no longer matches what the server delivers (a new build under an open page) reloads
// itself, at most once a minute per window, so that a fault of the server cannot cause a reload loop.

export const RELOAD_KEY = 'vk.autoReload';
export const RELOAD_GAP_MS = 60000;

const STALE_MESSAGES = [
  'dynamically imported module',
  'importing a module script failed',
  'error loading dynamically imported',
  'does not provide an export named',
  'failed to fetch dynamically',
];

export function isStaleModule(err) {
  const message = String(err?.message ?? '').toLowerCase();
  return message !== '' && STALE_MESSAGES.some((m) => message.includes(m));
}

/** True (and now recorded) when the last automatic reload is a minute ago or never happened. */
export function mayReload(storage, now = Date.now()) {
  try {
    const last = Number(storage.getItem(RELOAD_KEY));
    if (Number.isFinite(last) && last > 0 && now - last < RELOAD_GAP_MS) return false;
    storage.setItem(RELOAD_KEY, String(now));
    return true;
  } catch {
    return false;
  }
}

const APP_DIRS = ['/app/', '/vendor/', '/styles/'];

/** The page's own application files among its resource-timing entries, each address once. */
export function appFiles(entries, origin) {
  const seen = new Set();
  for (const entry of entries ?? []) {
    let u;
    try {
      u = new URL(entry.name);
    } catch {
      continue;
    }
    if (u.origin === origin && APP_DIRS.some((d) => u.pathname.startsWith(d))) seen.add(u.href);
  }
  return [...seen];
}

export function createReloader({ storage, reload, mute, now = () => Date.now() }) {
  const r = {
    active: false,
    /** The caller loads the page itself. */
    start() {
      r.active = true;
      mute();
    },
    once() {
      if (r.active) return true;
      if (!storage || !mayReload(storage, now())) return false;
      r.active = true;
      mute();
      reload();
      return true;
    },
  };
  return r;
}

export const VERSION_FILE = '/version.json';

/**
 * Tells a view module that is missing because the page is offline from one that a new build replaced.
 * remember() reads the build this page started with (once); cause() asks the service again:
 * - "offline": the browser is offline, or the version file does not come (no network, no answer, an error
 *   status): the module may load later, so the page stays as it is and offers a retry;
 * - "changed": the service answered with another build than the one the page started with, or the start's
 *   build is unknown: a reload takes the new one;
 * - "same": the service still delivers the page's own build, so a reload would not help.
 */
export function createBuildCheck({ fetchFn, online = () => true }) {
  let started = null;

  async function commitNow(cache) {
    const res = await fetchFn(VERSION_FILE, { cache });
    if (!res.ok) throw new Error(`version file: ${res.status}`);
    const commit = (await res.json())?.commit;
    return typeof commit === 'string' ? commit : '';
  }

  return {
    remember() {
      started ??= commitNow('no-cache').catch(() => '');
      return started;
    },
    async cause() {
      if (!online()) return 'offline';
      let now;
      try {
        now = await commitNow('no-store');
      } catch {
        return 'offline';
      }
      const then = started ? await started : '';
      return then !== '' && then === now ? 'same' : 'changed';
    },
  };
}
