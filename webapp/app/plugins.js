// Plug-in points of later subsystems: the offline move queue, the board style, the live stream and the push prompt.

import * as boardStyle from './boardstyle.js';
import { hook } from './hooks.js';
import * as moveQueue from './movequeue.js';

const isObject = (v) => !!v && typeof v === 'object';

const points = {
  moveQueue: hook('moveQueue', moveQueue, isObject), // {flush() → [{gameId, ok}]}
  live: hook('live', null, isObject), // {start(), stop()}
  // The push prompt of the game page ({maybeAskPush(trigger, {navigate, isCurrent})}); asks nothing until push lands.
  push: hook('push', { maybeAskPush() {} }, isObject),
  boardStyle: hook('boardStyle', boardStyle, isObject), // {configure({sync, uid, lang}), applyBoardStyle(), rememberAccount(value, uid)}
};

/** What is plugged in at each point now. */
export const plugins = Object.freeze(
  Object.defineProperties(
    {},
    Object.fromEntries(Object.entries(points).map(([name, h]) => [name, { get: () => h.current, enumerable: true }])),
  ),
);

/** Plugs impl in at the point `name`; anything but an object puts the point's default back. */
export function plug(name, impl) {
  if (Object.hasOwn(points, name)) points[name].set(impl);
}
