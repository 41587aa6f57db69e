// The offline move queue: a move whose request met no network waits on the device and goes out when the
// connection is back. The API stays the judge: a refused move is dropped and reported, a move that already
// stands in the game counts as arrived. A move must never reach the API twice, so one run at a time per
// window, and one at a time across windows under the lock "vk-move-queue".

import { ApiError, get as apiGet, post as apiPost } from './api.js';
import * as platform from './platform.js';
import { store as pageStore } from './store.js';

// Failures in which the service never judged the move.
const UNJUDGED = new Set(['network', 'session', 'rate_limited']);

const KEY = 'moveQueue';
const LOCK = 'vk-move-queue';
// The message other windows get when this window changed the queue.
const CHANGED = 'move-queue';

function codeText(v) {
  return v === undefined || v === null ? '' : String(v);
}

/** Two move codes name the same move: trimmed, in lower case, on their first five characters; never when empty. */
export function sameMove(a, b) {
  const x = codeText(a).trim().toLowerCase().slice(0, 5);
  const y = codeText(b).trim().toLowerCase().slice(0, 5);
  return x !== '' && x === y;
}

/** The game record holds the body's move at the body's half-move number. */
export function alreadyPlayed(game, body) {
  const moves = game?.moves;
  const n = Number(body?.halfmoveNumber);
  if (!Array.isArray(moves) || !Number.isInteger(n) || n < 1 || n > moves.length) return false;
  const entry = moves[n - 1];
  const code = typeof entry === 'string' ? entry : entry?.move;
  return sameMove(code, body?.move);
}

function gameNumber(id) {
  const n = typeof id === 'string' && /^\d+$/.test(id.trim()) ? Number(id.trim()) : id;
  return Number.isSafeInteger(n) && n > 0 ? n : null;
}

// Only well-formed entries are read; the id goes into a request path.
function readable(entry) {
  return (
    !!entry &&
    typeof entry === 'object' &&
    gameNumber(entry.gameId) !== null &&
    !!entry.body &&
    typeof entry.body === 'object' &&
    !Array.isArray(entry.body)
  );
}

// The same stored entry, not merely one of the same game: a move queued anew after a take-back is another.
function sameEntry(a, b) {
  return a.gameId === b.gameId && a.at === b.at && a.member === b.member && JSON.stringify(a.body) === JSON.stringify(b.body);
}

const memberKey = (id) => (id === undefined || id === null || id === '' ? null : String(id));

/** The stored list: this member's entries, edited one after the other and announced to other windows. */
function queueStorage({ kv, broadcast, store, now }) {
  // Each entry belongs to the member who queued it: another member's move goes out only with that member's
  // token, so it waits for that member (or for sign-out, which clears the store).
  const currentMember = () => memberKey(store.get('user')?.id);
  const isMine = (e) => {
    const me = currentMember();
    return me !== null && e.member === me;
  };
  async function readMine() {
    return (await readList()).filter(isMine);
  }

  async function readList() {
    const raw = await kv.get(KEY);
    return Array.isArray(raw) ? raw.filter(readable) : [];
  }

  // Changes of the list within this window one after the other, so that no read-modify-write loses another.
  let edits = Promise.resolve();
  function edit(change) {
    const step = edits.then(async () => {
      const next = change(await readList());
      await kv.set(KEY, next);
      // A page in another window may show an entry that just went out or came in.
      broadcast({ type: CHANGED });
      return next;
    });
    edits = step.catch(() => {});
    return step;
  }

  async function queued(gameId) {
    const id = gameNumber(gameId);
    if (id === null) return null;
    return (await readMine()).find((e) => e.gameId === id) ?? null;
  }

  async function queuedIds() {
    try {
      return new Set((await readMine()).map((e) => e.gameId));
    } catch {
      return new Set();
    }
  }

  async function enqueue(gameId, body) {
    const id = gameNumber(gameId);
    if (id === null) throw new TypeError(`not a game number: ${String(gameId).slice(0, 40)}`);
    if (!body || typeof body !== 'object' || Array.isArray(body)) throw new TypeError('a move body is an object');
    const member = currentMember();
    if (member === null) throw new TypeError('no member signed in');
    // A copy: later changes of the page's object must not change what is sent.
    const entry = { gameId: id, body: structuredClone(body), at: now(), member };
    await edit((list) => [...list.filter((e) => !(e.gameId === id && e.member === member)), entry]);
  }

  async function drop(gameId) {
    const id = gameNumber(gameId);
    const member = currentMember();
    await edit((list) => list.filter((e) => !(e.gameId === id && e.member === member)));
  }

  // Removes exactly this entry; one queued anew meanwhile for the same game stays.
  function remove(entry) {
    return edit((list) => list.filter((e) => !sameEntry(e, entry)));
  }

  async function stillQueued(entry) {
    return (await readList()).some((e) => sameEntry(e, entry));
  }

  return { readMine, queued, queuedIds, enqueue, drop, remove, stillQueued };
}

/** Sending the stored entries: a queue run, or the page's "send now", never both at once. */
function queueSender(storage, { get, post, withLock, store }) {
  async function sendOne(entry) {
    const path = `/api/games/${entry.gameId}`;
    let answer;
    try {
      answer = await post(`${path}/move`, entry.body);
    } catch (err) {
      // No judgement of the move: no answer at all, anything but an ApiError, an ended session or a rate limit. The
      // move stays for the next run; dropping it would lose a move the service never looked at.
      if (!(err instanceof ApiError) || UNJUDGED.has(err.code)) return { stop: true, error: err };
      let already = false;
      try {
        const answer = await get(path, undefined, { ttl: 0, fresh: true });
        already = alreadyPlayed(answer?.game, entry.body);
      } catch {
        already = false;
      }
      await storage.remove(entry);
      return { result: already ? { gameId: entry.gameId, ok: true, already: true } : { gameId: entry.gameId, ok: false, error: err } };
    }
    await storage.remove(entry);
    return { result: { gameId: entry.gameId, ok: true }, answer };
  }

  async function run() {
    const results = [];
    for (const entry of await storage.readMine()) {
      // Taken back or sent by hand since the list was read: nothing to send.
      if (!(await storage.stillQueued(entry))) continue;
      const { stop, result } = await sendOne(entry);
      if (stop) break;
      results.push(result);
    }
    return results;
  }

  let running = null;

  function flush() {
    if (running) return running;
    const current = (async () => {
      try {
        const results = await withLock(LOCK, run);
        if (results.length > 0) store.emit('queue-flushed', results);
        return results;
      } finally {
        if (running === current) running = null;
      }
    })();
    running = current;
    return current;
  }

  /**
   * "Send now" of the game page: under the same lock as a queue run, and with the entry read again there, so that
   * page and queue never post the same body at once. Answers {status: "gone"} when a run sent it meanwhile,
   * "sent" with the service's answer, "already" when a refused move stands in the fresh game, "refused" with
   * the error, or "kept" when the service did not judge it (no network, ended session, rate limit).
   */
  function sendQueued(gameId) {
    const id = gameNumber(gameId);
    return withLock(LOCK, async () => {
      const entry = id === null ? null : (await storage.readMine()).find((e) => e.gameId === id);
      if (!entry) return { status: 'gone' };
      let error = null;
      try {
        const { stop, error: stopError, result, answer } = await sendOne(entry);
        if (stop) return { status: 'kept', error: stopError };
        if (result.ok) return result.already ? { status: 'already' } : { status: 'sent', answer };
        error = result.error;
      } catch (err) {
        error = err;
      }
      return { status: 'refused', error };
    });
  }

  return { flush, sendQueued };
}

/**
 * A move queue over its surroundings. The page uses the instance below; tests build their own with a
 * fake API, device store, lock and clock.
 */
export function createMoveQueue(deps = {}) {
  const {
    kv = platform.kv,
    get = apiGet,
    post = apiPost,
    withLock = platform.withLock,
    broadcast = platform.broadcast,
    onBroadcast = platform.onBroadcast,
    store = pageStore,
    now = () => Date.now(),
  } = deps;

  const storage = queueStorage({ kv, broadcast, store, now });
  const { flush, sendQueued } = queueSender(storage, { get, post, withLock, store });

  /** handler() runs when another window changed the queue; answers the unsubscribe. */
  function onOtherWindowChange(handler) {
    return onBroadcast((msg) => {
      if (msg.type === CHANGED) handler();
    });
  }

  const { queued, queuedIds, enqueue, drop } = storage;
  return { queued, queuedIds, enqueue, drop, flush, sendQueued, onOtherWindowChange };
}

const queue = createMoveQueue();

export const queued = queue.queued;
export const queuedIds = queue.queuedIds;
export const enqueue = queue.enqueue;
export const drop = queue.drop;
export const flush = queue.flush;
export const sendQueued = queue.sendQueued;
export const onOtherWindowChange = queue.onOtherWindowChange;
