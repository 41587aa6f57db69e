// The member's live event stream: one long-lived GET of text/event-stream, read with a streamed fetch
// (the request needs an Authorization header, which EventSource cannot send), parsed here, and handed
// to the store. In a shell with windows, the main window also relays each game event to the others.

import { accessToken as defaultAccessToken, isFatalTokenError } from './auth.js';
import { API_BASE, APP_HEADERS } from './config.js';
import * as platform from './platform.js';
import { store as defaultStore } from './store.js';

const G = globalThis;
const STREAM_PATH = '/api/notifications/stream';
const FIRST_DELAY = 2000;
const MAX_DELAY = 60000;

/** A parser that keeps its state between text chunks and calls onEvent(name, value) per complete event. */
export function createParser(onEvent) {
  let buffer = '';
  let name = 'message';
  let data = [];
  function line(text) {
    if (text === '') {
      if (data.length) {
        const joined = data.join('\n');
        let value;
        try {
          value = JSON.parse(joined);
        } catch {
          value = joined;
        }
        onEvent(name, value);
      }
      name = 'message';
      data = [];
    } else if (text.startsWith(':')) {
      // A comment: the server's keep-alive.
    } else if (text.startsWith('event:')) {
      name = text.slice(6).trim();
    } else if (text.startsWith('data:')) {
      const rest = text.slice(5);
      data.push(rest.startsWith(' ') ? rest.slice(1) : rest);
    }
  }
  return function feed(chunk) {
    buffer += chunk;
    for (let end; (end = buffer.indexOf('\n')) >= 0; ) {
      let text = buffer.slice(0, end);
      buffer = buffer.slice(end + 1);
      if (text.endsWith('\r')) text = text.slice(0, -1);
      line(text);
    }
  };
}

const isObject = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);

function defaultSleep(ms) {
  return new Promise((resolve) => setTimeout(resolve, ms));
}

function pageVisible() {
  return G.document?.visibilityState !== 'hidden';
}

function whenPageVisible() {
  return new Promise((resolve) => {
    const doc = G.document;
    const check = () => {
      if (doc.visibilityState === 'hidden') return;
      doc.removeEventListener('visibilitychange', check);
      resolve();
    };
    doc.addEventListener('visibilitychange', check);
  });
}

function onPageHidden(fn) {
  G.document?.addEventListener('visibilitychange', () => {
    if (G.document.visibilityState === 'hidden') fn();
  });
}

function dispatchTo({ store, relay, broadcast }, name, value) {
  if (!isObject(value)) return;
  if (name === 'board-settings') {
    store.emit('board-settings', value);
  } else if (name === 'game-event') {
    store.emit('game-event', value);
    if (relay) broadcast({ type: 'game-event', ev: value });
  }
}

async function readStream(body, onEvent) {
  const feed = createParser(onEvent);
  const decoder = new TextDecoder();
  const reader = body.getReader();
  try {
    for (;;) {
      const { done, value } = await reader.read();
      if (done) break;
      feed(decoder.decode(value, { stream: true }));
    }
    feed(decoder.decode());
  } finally {
    try {
      reader.releaseLock();
    } catch {
      // Already released by the abort.
    }
  }
}

// One loop per start: waits while the page is hidden, takes a token, opens the stream and reads it, and
// tries again after a pause that doubles up to MAX_DELAY. s is the service's state, shared with stop.
async function streamLoop(deps, s, mine) {
  const { fetch: fetchFn, sleep, accessToken, isFatal, visible, whenVisible, keepInBackground } = deps;
  const { store, apiBase, headers, read } = deps;
  const alive = () => s.running && mine === s.generation;
  const stopped = new Promise((resolve) => {
    s.wake = resolve;
  });
  const unlessStopped = (p) => Promise.race([p, stopped]);
  let renewed = false; // the attempt right after a forced renewal

  while (alive()) {
    if (!keepInBackground && !visible()) {
      await unlessStopped(whenVisible());
      continue;
    }
    const ctrl = new AbortController();
    s.controller = ctrl;
    let token;
    try {
      token = await unlessStopped(accessToken());
    } catch {
      token = undefined; // a renewal that failed for now: a failed attempt
    }
    if (!alive()) return;
    if (token === null) {
      s.running = false;
      s.controller = null;
      return;
    }
    if (token !== undefined) {
      let res = null;
      try {
        res = await fetchFn(apiBase + STREAM_PATH, {
          headers: { ...headers, Accept: 'text/event-stream', Authorization: 'Bearer ' + token },
          cache: 'no-store',
          signal: ctrl.signal,
        });
      } catch {
        res = null;
      }
      if (!alive()) return;
      if (res?.status === 401 && !renewed) {
        try {
          const fresh = await unlessStopped(accessToken(true));
          if (!alive()) return;
          if (fresh === null) {
            s.running = false;
            s.controller = null;
            return;
          }
          renewed = true;
          continue;
        } catch (err) {
          if (!alive()) return;
          if (isFatal(err)) {
            s.running = false;
            s.controller = null;
            store.emit('session-lost');
            return;
          }
        }
      } else if (res?.status === 429) {
        s.delay = MAX_DELAY;
      } else if (res && res.ok && res.body) {
        store.set('live', true);
        s.delay = FIRST_DELAY;
        try {
          await read(res.body);
        } catch {
          // A broken body ends the attempt like a closed one.
        }
        if (!alive()) return;
      }
    }
    renewed = false;
    store.set('live', false);
    s.controller = null;
    if (!alive()) return;
    await unlessStopped(sleep(s.delay));
    s.delay = Math.min(s.delay * 2, MAX_DELAY);
  }
}

/**
 * The stream as a service: fetch, sleep, the token, visibility, store and broadcast are parameters.
 * keepInBackground: the shell shows notifications itself, so the stream stays open while hidden.
 * relay: the main window of a shell with windows posts every game event to the others.
 */
export function createEvents(deps = {}) {
  const {
    fetch: fetchFn = (...a) => G.fetch(...a),
    sleep = defaultSleep,
    accessToken = defaultAccessToken,
    isFatal = isFatalTokenError,
    visible = pageVisible,
    whenVisible = whenPageVisible,
    onHidden = onPageHidden,
    keepInBackground = platform.canNotify,
    relay = platform.isNative && !platform.isSecondary && platform.canOpenWindow,
    store = defaultStore,
    broadcast = platform.broadcast,
    apiBase = API_BASE,
    headers = APP_HEADERS,
  } = deps;

  const s = {
    running: false,
    controller: null, // of the current request
    delay: FIRST_DELAY, // survives a stop and a later start
    generation: 0, // a stop ends the loop of its generation, whatever start follows
    wake: () => {}, // ends the current loop's pause or wait at once
  };

  const dispatch = (name, value) => dispatchTo({ store, relay, broadcast }, name, value);

  /** Decodes the body (one streaming decoder, so a character cut between chunks survives) into the parser. */
  const read = (body, onEvent = dispatch) => readStream(body, onEvent);

  const loopDeps = {
    fetch: fetchFn,
    sleep,
    accessToken,
    isFatal,
    visible,
    whenVisible,
    keepInBackground,
    store,
    apiBase,
    headers,
    read,
  };

  function startEvents() {
    if (s.running) return;
    s.running = true;
    s.generation += 1;
    streamLoop(loopDeps, s, s.generation);
  }

  function stopEvents() {
    s.running = false;
    s.generation += 1;
    s.wake();
    s.controller?.abort();
    s.controller = null;
    store.set('live', false);
  }

  // In a plain browser a hidden page gives up its connection; the loop waits until it is visible again.
  if (!keepInBackground) onHidden(() => s.controller?.abort());

  return {
    startEvents,
    stopEvents,
    read,
    dispatch,
    state: () => ({ running: s.running, delay: s.delay }),
  };
}

const events = createEvents();

export const startEvents = events.startEvents;
export const stopEvents = events.stopEvents;
export const read = events.read;
export const dispatch = events.dispatch;
