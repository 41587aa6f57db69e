// Small stores of the page: preferences on the device, the secure store of the token set, and the
// storage of this tab. None of them throws: a refused storage reads as empty.

import { member, pass } from './bridge.js';

const PREFIX = 'vk.';

function storageError(message) {
  const err = new Error(message);
  err.code = 'storage';
  return err;
}

/** A Storage-shaped view of whatever `source` answers (asked on every access) that never throws. */
export function safeStorage(source) {
  const target = () => {
    try {
      return source() ?? null;
    } catch {
      return null;
    }
  };
  return {
    getItem(key) {
      try {
        return target()?.getItem(key) ?? null;
      } catch {
        return null;
      }
    },
    setItem(key, v) {
      try {
        target()?.setItem(key, v);
      } catch {
        // Private window or full storage: the value is simply not kept.
      }
    },
    removeItem(key) {
      try {
        target()?.removeItem(key);
      } catch {
        // Nothing to remove.
      }
    },
  };
}

export function storageOf(native, G = globalThis) {
  const local = () => G.localStorage;

  const prefs = {
    get(key, fallback = null) {
      try {
        const raw = local().getItem(PREFIX + key);
        return raw === null ? fallback : JSON.parse(raw);
      } catch {
        return fallback;
      }
    },
    // Answers whether the value was stored: a full page storage refuses quietly otherwise.
    set(key, v) {
      try {
        local().setItem(PREFIX + key, JSON.stringify(v));
        return true;
      } catch {
        // Private window or full storage: the preference lives as long as nothing reads it.
        return false;
      }
    },
    remove(key) {
      try {
        local().removeItem(PREFIX + key);
      } catch {
        // Nothing to do.
      }
    },
    /** The keys of every stored preference, without the prefix; none where page storage is refused. */
    keys() {
      try {
        const ls = local();
        const out = [];
        for (let i = 0; i < ls.length; i += 1) {
          const k = ls.key(i);
          if (k?.startsWith(PREFIX)) out.push(k.slice(PREFIX.length));
        }
        return out;
      } catch {
        return [];
      }
    },
    /**
     * handler({key, value}) when another window of this origin stored (value) or removed (null) a preference;
     * a value that is no JSON is not reported. Answers the unsubscribe.
     */
    onOtherWindowChange(handler) {
      if (typeof G.addEventListener !== 'function') return () => {};
      const listener = (e) => {
        if (typeof e.key !== 'string' || !e.key.startsWith(PREFIX)) return;
        let value = null;
        try {
          value = e.newValue === null ? null : JSON.parse(e.newValue);
        } catch {
          return;
        }
        handler({ key: e.key.slice(PREFIX.length), value });
      };
      G.addEventListener('storage', listener);
      return () => G.removeEventListener('storage', listener);
    },
  };

  // Inside a shell the token set must never fall back to page storage: without the shell's members the
  // secure store refuses. Page storage serves a plain browser only.
  const secure = {
    get(key) {
      if (member(native, 'secureGet')) return pass(native, 'secureGet', key);
      if (native) return Promise.reject(storageError('secure store unavailable'));
      return Promise.resolve(prefs.get('secure.' + key, null));
    },
    set(key, v) {
      if (member(native, 'secureSet')) return pass(native, 'secureSet', key, v);
      if (native) return Promise.reject(storageError('secure store unavailable'));
      prefs.set('secure.' + key, v);
      return Promise.resolve();
    },
    remove(key) {
      if (member(native, 'secureRemove')) return pass(native, 'secureRemove', key);
      if (native) return Promise.reject(storageError('secure store unavailable'));
      prefs.remove('secure.' + key);
      return Promise.resolve();
    },
  };

  // The storage of this tab (a sign-in under way, the last automatic reload), or null where the page may
  // not use it. The one place that touches sessionStorage.
  function tabStorage() {
    try {
      return G.sessionStorage ?? null;
    } catch {
      return null;
    }
  }

  return { prefs, secure, tabStorage };
}
