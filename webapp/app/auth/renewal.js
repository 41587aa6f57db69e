// A valid access token: renewed before it expires, one renewal at a time across all windows, and a
// pause after a renewal failed for want of a network.

import { AuthError, isFatalTokenError } from './errors.js';

const LOCK = 'vk-token-refresh';
const RENEW_MARGIN = 30000;
const BLOCK = 15000;

export function renewal({ tokens, tokenRequest, withLock, now }) {
  let running = null;
  let blockedUntil = 0;

  async function renew(used) {
    const usedRefresh = used.refreshToken;
    const clearsBefore = tokens.signedOut;
    const noticesBefore = tokens.notices;
    try {
      const set = await withLock(LOCK, async ({ waited = false } = {}) => {
        // Another window may have renewed (or signed out) while this one waited for the lock.
        const stored = await tokens.settledStore(used, waited || tokens.notices !== noticesBefore);
        if (stored === null) return tokens.adopt(null);
        if (stored?.refreshToken && stored.refreshToken !== usedRefresh) return tokens.adopt(stored);
        let answer;
        try {
          answer = await tokenRequest({ grant_type: 'refresh_token', refresh_token: usedRefresh });
        } catch (err) {
          if (!isFatalTokenError(err)) throw err;
          // A set another window announced meanwhile is never cleared, even when it shows late.
          const again = await tokens.settledStore(used, tokens.notices !== noticesBefore);
          if (again?.refreshToken && again.refreshToken !== usedRefresh) return tokens.adopt(again);
          await tokens.clear().catch(() => {});
          throw err;
        }
        if (tokens.signedOut !== clearsBefore) return null;
        return tokens.storeAnswer(answer, used);
      });
      blockedUntil = 0;
      return set;
    } catch (err) {
      blockedUntil = isFatalTokenError(err) ? 0 : now() + BLOCK;
      throw err;
    }
  }

  async function accessToken(force = false) {
    await tokens.load();
    const set = tokens.current;
    if (!set) return null;
    if (!force && set.accessToken && set.expiresAt - now() > RENEW_MARGIN) return set.accessToken;
    if (!running) {
      if (!set.refreshToken) {
        await tokens.clear().catch(() => {});
        return null;
      }
      if (blockedUntil && now() < blockedUntil) throw new AuthError('network');
      running = renew(set).finally(() => {
        running = null;
      });
    }
    const renewed = await running;
    return renewed?.accessToken ?? null;
  }

  return {
    accessToken,
    unblock: () => {
      blockedUntil = 0;
    },
  };
}
