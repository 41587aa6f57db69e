// What a live game event becomes: nothing, a redraw of the play page, a desktop notification of the shell
// or an in-page notice; with its text key and the page it leads to. No DOM here: the caller passes in
// what it knows about the window.

export const LIVE_TEXT = Object.freeze({
  zug: 'live.move',
  remis_angebot: 'live.draw',
  partieende: 'live.end',
  anfrage_neu: 'live.challenge',
  anfrage_angenommen: 'live.accepted',
  partie_neu: 'live.newGame',
  nachricht: 'live.message',
});

export const LIVE_TARGET = Object.freeze({ nachricht: '/nachrichten' });

export const NOTICE_MS = 6000;

/** The event's game id as text, or null when it names none (or names something that is no game id). */
export function gameIdOf(ev) {
  const id = ev?.gameId;
  if (typeof id === 'number' && Number.isSafeInteger(id) && id > 0) return String(id);
  if (typeof id === 'string' && /^[1-9]\d{0,15}$/.test(id)) return id;
  return null;
}

/** The page an event leads to, or null. */
export function liveTarget(ev) {
  const type = ev?.type;
  if (typeof type === 'string' && Object.hasOwn(LIVE_TARGET, type)) return LIVE_TARGET[type];
  const id = gameIdOf(ev);
  if (id) return '/partien/' + id;
  if (typeof type === 'string' && type.startsWith('anfrage')) return '/spielen';
  return null;
}

const sameMember = (a, b) => a != null && b != null && String(a).trim() !== '' && Number(a) === Number(b);

/**
 * The announcement of one event. `w` describes the window: secondary, userId (null signed out), path,
 * canNotify, canApns, nativeNotify, hidden, focused. Answers {action: "none" | "redraw" | "notify" |
 * "notice", key, vars, target}.
 */
export function decideAnnouncement(ev, w) {
  const none = { action: 'none' };
  if (w.secondary || !ev || typeof ev !== 'object') return none;
  if (w.userId == null || sameMember(ev.triggeredBy, w.userId)) return none;
  const type = typeof ev.type === 'string' ? ev.type : '';
  if (type.startsWith('anfrage') && w.path === '/spielen') return { action: 'redraw' };
  const key = Object.hasOwn(LIVE_TEXT, type) ? LIVE_TEXT[type] : null;
  const id = gameIdOf(ev);
  // A game id that is given but no game id names no game: announcing it would lead nowhere.
  const bad = ev.gameId !== undefined && ev.gameId !== null && id === null;
  if (!key || bad || (id && w.path === '/partien/' + id)) return none;
  const target = liveTarget(ev);
  const vars = { id: id ?? '' };
  if (w.canNotify && !w.canApns && w.nativeNotify !== false && (w.hidden || !w.focused)) {
    return { action: 'notify', key, vars, target: target ?? '/' };
  }
  return { action: 'notice', key, vars, target };
}
