// The program's own way back. In the program the window keeps one entry of the application, which every navigation
// replaces, so that a frame finds no entry of the page to step the window to; the addresses the member left stand
// here instead, the last one first. They are kept in the tab's storage as well, so that a reload keeps them; any
// other new document of the window starts without.

import { isAppPath } from './links.js';

const KEY = 'vk.wayBack';
export const WAY_BACK_LIMIT = 100;

/**
 * storage: the tab's storage or null; reloaded: this document is a reload of the one that stored the way; base: the
 * page's address, against which an address must stay on the page's own scheme and host (the window refuses any
 * other, and the tab's storage is open to every script of the origin).
 */
export function createWayBack({ storage = null, reloaded = false, limit = WAY_BACK_LIMIT, base = undefined } = {}) {
  const isAddress = (a) => typeof a === 'string' && a.length <= 2048 && isAppPath(a, base);
  let left = [];
  if (reloaded) {
    try {
      const stored = JSON.parse(storage?.getItem(KEY) ?? '[]');
      if (Array.isArray(stored)) left = stored.filter(isAddress).slice(-limit);
    } catch {
      left = [];
    }
  }

  function save() {
    try {
      storage?.setItem(KEY, JSON.stringify(left));
    } catch {
      // A full or missing storage costs only the way back after a reload.
    }
  }
  save();

  return {
    /** How many steps back there are. */
    get depth() {
      return left.length;
    },
    /** The member leaves `address` for another page. */
    leave(address) {
      if (!isAddress(address)) return;
      left.push(address);
      if (left.length > limit) left.splice(0, left.length - limit);
      save();
    },
    /** The address one step back, taken off the way; null when there is none. */
    back() {
      const address = left.pop() ?? null;
      save();
      return address;
    },
  };
}
