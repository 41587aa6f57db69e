// The token set: in memory, in the secure store, and kept in step with the other windows.

import { nonEmpty } from './encoding.js';
import { AuthError, textOf } from './errors.js';

const REPORT_MARGIN = 5000;
const SETTLE_LIMIT = 1000;

/** The key of the token set in the secure store (a browser keeps it in page storage under "vk.secure."). */
export const TOKENS_KEY = 'tokens';

function validSet(v) {
  if (!v || typeof v !== 'object') return null;
  const accessToken = typeof v.accessToken === 'string' && v.accessToken !== '' ? v.accessToken : null;
  const refreshToken = typeof v.refreshToken === 'string' && v.refreshToken !== '' ? v.refreshToken : null;
  if (!accessToken && !refreshToken) return null;
  return {
    accessToken,
    refreshToken,
    idToken: typeof v.idToken === 'string' && v.idToken !== '' ? v.idToken : null,
    expiresAt: Number.isFinite(v.expiresAt) ? v.expiresAt : 0,
  };
}

/**
 * Page storage's mark (a preference) that the set in the secure store is to go: set before a removal, taken
 * away once the store removed it or holds a new set. While it stands, no read uses the stored set.
 */
export const REMOVAL_MARK = 'signOutPending';

async function readStore(secure, prefs) {
  // A set that a sign-out could not remove is not used: the removal is tried again, and the page is a guest
  // whatever its outcome (the keyring may be locked still).
  if (prefs.get(REMOVAL_MARK, false)) {
    try {
      await secure.remove(TOKENS_KEY);
      prefs.remove(REMOVAL_MARK);
    } catch {
      // Stays marked: the next read tries again.
    }
    return null;
  }
  try {
    return validSet(await secure.get(TOKENS_KEY));
  } catch (e) {
    throw new AuthError('storage', { message: 'Anmeldung nicht lesbar', description: textOf(e).slice(0, 200) });
  }
}

async function readStoreOrUndefined(secure, prefs) {
  try {
    return await readStore(secure, prefs);
  } catch {
    return undefined;
  }
}

// Page storage shows another window's write a moment after that window announced it (or released
// the lock). When a change is to be expected and the store still shows the set this window used,
// wait at most SETTLE_LIMIT ms, reading again after every announcement, for it to show another.
async function settledStore({ secure, prefs, timer, noticeListeners }, used, expectChange) {
  const same = (s) => !!s && s.refreshToken === used.refreshToken && s.accessToken === used.accessToken;
  let stored = await readStoreOrUndefined(secure, prefs);
  if (!expectChange || !same(stored)) return stored;
  let noticed = false;
  let timedOut = false;
  let wake = () => {};
  const onNotice = () => {
    noticed = true;
    wake();
  };
  noticeListeners.add(onNotice);
  const cancel = timer(SETTLE_LIMIT, () => {
    timedOut = true;
    wake();
  });
  try {
    while (!timedOut) {
      if (!noticed) {
        await new Promise((resolve) => {
          wake = resolve;
        });
      }
      noticed = false;
      stored = await readStoreOrUndefined(secure, prefs);
      if (!same(stored)) break;
    }
  } finally {
    noticeListeners.delete(onNotice);
    cancel();
  }
  return stored;
}

/** The set a token answer gives; previous supplies the refresh and ID token the answer lacks. */
function answerSet(answer, previous, at) {
  return {
    accessToken: answer.access_token,
    refreshToken: nonEmpty(answer.refresh_token) ?? previous?.refreshToken ?? null,
    idToken: nonEmpty(answer.id_token) ?? previous?.idToken ?? null,
    expiresAt: at + (Number(answer.expires_in) || 0) * 1000,
  };
}

function accessTokenOf(set, at) {
  return set?.accessToken && set.expiresAt - at > REPORT_MARGIN ? set.accessToken : null;
}

function loggedInWith(set, at) {
  if (!set) return false;
  return !!(set.refreshToken || (set.accessToken && set.expiresAt > at));
}

export function tokenSet({ secure, prefs, broadcast, now, timer, log }) {
  let current = null; // the token set in memory
  let loaded = false; // whether current reflects the store
  let epoch = 0; // changes with every local change, so that a slower read never overwrites it
  let reading = null;
  let signedOut = 0; // counts clears; a renewal that outlives one must not store its answer
  let notices = 0; // counts changes announced by other windows
  const noticeListeners = new Set();

  function adopt(set) {
    current = set;
    loaded = true;
    epoch++;
    return set;
  }

  async function load() {
    while (!loaded) {
      if (!reading) {
        const at = epoch;
        reading = readStore(secure, prefs)
          .then((set) => {
            if (epoch === at) {
              current = set;
              loaded = true;
            }
          })
          .finally(() => {
            reading = null;
          });
      }
      await reading;
    }
    return current;
  }

  /** The next access reads the store again (another window changed it). */
  function invalidate() {
    loaded = false;
    epoch++;
    notices++;
    for (const fn of [...noticeListeners]) fn();
  }

  /** Stores the set an answer gives; previous supplies the refresh and ID token the answer lacks. */
  async function storeAnswer(answer, previous) {
    const set = adopt(answerSet(answer, previous, now()));
    try {
      await secure.set(TOKENS_KEY, set);
    } catch (e) {
      throw new AuthError('storage', { message: 'Anmeldung nicht gespeichert', description: textOf(e).slice(0, 200) });
    }
    // The store holds the new set now: nothing of it is to go.
    prefs.remove(REMOVAL_MARK);
    broadcast({ type: 'tokens' });
    return set;
  }

  /** Forgets the set and removes it from the store; rejects with the store's refusal, the set then stays marked. */
  async function clear() {
    adopt(null);
    signedOut++;
    // Marked first: should the removal fail, or the page go before it ends, no later read uses the set.
    prefs.set(REMOVAL_MARK, true);
    try {
      await secure.remove(TOKENS_KEY);
      prefs.remove(REMOVAL_MARK);
    } finally {
      broadcast({ type: 'tokens' });
    }
  }

  // Both read the last known set: a window that was told to read the store again keeps using it meanwhile.
  const currentToken = () => accessTokenOf(current, now());
  const isLoggedIn = () => loggedInWith(current, now());

  /** Reads the store once (later calls are free) and answers isLoggedIn(); a refused read counts as signed out. */
  async function loadTokens() {
    try {
      await load();
    } catch (err) {
      log('tokens', err);
      return false;
    }
    return isLoggedIn();
  }

  return {
    get current() {
      return current;
    },
    get signedOut() {
      return signedOut;
    },
    get notices() {
      return notices;
    },
    adopt,
    load,
    invalidate,
    settledStore: (used, expectChange) => settledStore({ secure, prefs, timer, noticeListeners }, used, expectChange),
    storeAnswer,
    clear,
    currentToken,
    isLoggedIn,
    loadTokens,
  };
}
