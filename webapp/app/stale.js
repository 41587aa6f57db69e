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
