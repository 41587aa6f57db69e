// Plug-in points of later subsystems: the offline move queue, the board style, the live stream and the push prompt.

import * as moveQueue from './movequeue.js';
import * as platform from './platform.js';

export const plugins = {
  moveQueue, // {flush() → [{gameId, ok}]}
  live: null, // {start(), stop()}
  // The push prompt of the game page ({maybeAskPush(trigger, {navigate, isCurrent})}); asks nothing until push lands.
  push: { maybeAskPush() {} },
  boardStyle: {
    configure() {},
    applyBoardStyle() {},
    // Until the board style lands: remembers the account's choice and says whether it changed.
    rememberAccount(value, uid) {
      if (uid == null) return false;
      const next = { uid, pieceSet: value.pieceSet ?? null, notation: value.notation ?? null };
      const prev = platform.prefs.get('boardAccount', null);
      platform.prefs.set('boardAccount', next);
      if (!prev || String(prev.uid) !== String(uid)) return true;
      return prev.pieceSet !== next.pieceSet || prev.notation !== next.notation;
    },
  },
};

export function plug(name, impl) {
  if (Object.hasOwn(plugins, name) && impl && typeof impl === 'object') plugins[name] = impl;
}
