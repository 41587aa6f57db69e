// Plug-in points of later subsystems: the offline move queue, the board style, the live stream and the push prompt.

import * as boardStyle from './boardstyle.js';
import * as moveQueue from './movequeue.js';

export const plugins = {
  moveQueue, // {flush() → [{gameId, ok}]}
  live: null, // {start(), stop()}
  // The push prompt of the game page ({maybeAskPush(trigger, {navigate, isCurrent})}); asks nothing until push lands.
  push: { maybeAskPush() {} },
  boardStyle, // {configure({sync, uid, lang}), applyBoardStyle(), rememberAccount(value, uid)}
};

export function plug(name, impl) {
  if (Object.hasOwn(plugins, name) && impl && typeof impl === 'object') plugins[name] = impl;
}
