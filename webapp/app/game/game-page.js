// The game page: one correspondence game between the player bars, with move entry and confirmation, the offline
// queue's waiting bar, conditional sequences, claims, replay and the time card. Its state and transitions are the
// machine of app/game/page-state; this view feeds it events, draws its state and carries out its effects.

import { login } from '../auth.js';
import { parseMoveInput } from '../chess.js';
import { t } from '../i18n.js';
import * as defaultQueue from '../movequeue.js';
import { plugins } from '../plugins.js';
import '../ui/board.js';
import { html, render, renderKeeping, toast } from '../ui/dom.js';
import { askLogin } from '../ui/guest.js';
import { errorBox, errorText, loading } from '../ui/parts.js';
import { messageDialog, pageActions } from './page-actions.js';
import { focusSend, restoreTyped, scrollMoveList, setBoard, typedMove } from './page-drawing.js';
import { fetchClaims, fetchGame, fetchSequences } from './page-loading.js';
import { gamePage } from './page-markup.js';
import * as G from './page-rules.js';
import { backEvent, buttonEvent, initialState, step } from './page-state.js';

const SLOW_MS = 1500;

export default async function game(ctx) {
  const { api, store, platform } = ctx;
  const queue = ctx.queue ?? defaultQueue;
  const id = G.validGameId(ctx.params.id);
  ctx.setHeader(t('game.title', { id: id ?? '' }), '/partien');
  // Loading and failures stand inside a root of their own; the page markup brings its root along.
  const frame = (tpl) => render(ctx.el, html`<div class="game" data-view="game">${tpl}</div>`);
  if (!id) {
    frame(html`<section class="card" data-state="refused"><p>${t('game.notFound')}</p></section>`);
    return undefined;
  }
  const path = `/partien/${id}`;
  let state = initialState({ id, startPly: G.startPlyOf(ctx.query), flipped: platform.prefs.get(`flip.${id}`, false) === true });
  let board = null;

  const env = () => ({
    signedIn: store.get('user') != null,
    canOpenWindow: platform.canOpenWindow,
    isSecondary: platform.isSecondary,
    offerDraw: state.offerDraw,
    claimDraw: state.claimDraw,
  });

  // ---------------------------------------------------------------------------------------- drawing

  // The board element lives on across redraws, so that answers arriving late (claims, sequences, a reload) never
  // cut off a drag, a selection or the keyboard cursor; its position is only set again when it changed. Text typed
  // into the move field stays while the position it was typed for stands.
  function redraw() {
    const typed = typedMove(ctx.el, board);
    renderKeeping(ctx.el, gamePage(state, env()), board, 'vk-board');
    board = ctx.el.querySelector('vk-board');
    setBoard(board, state, platform.prefs.get('coords', true) !== false);
    restoreTyped(ctx.el, board, typed);
    scrollMoveList(ctx.el);
  }

  // ---------------------------------------------------------------------------------------- the machine

  // One step at once; its effects run in their order, each waiting for the one before.
  function dispatch(ev) {
    const result = step(state, ev);
    state = result.state;
    return runEffects(result.effects);
  }

  async function runEffects(effects) {
    for (const effect of effects) {
      if (!ctx.isCurrent()) return;
      await EFFECTS[effect.type]?.(effect);
    }
  }

  const EFFECTS = {
    draw: redraw,
    focusSend: () => focusSend(ctx.el),
    focusNav: ({ which }) => ctx.el.querySelector(`[data-ply-nav="${which}"]:not([disabled])`)?.focus({ preventScroll: true }),
    vibrate: () => platform.vibrate(10),
    pref: ({ key, value }) => platform.prefs.set(key, value),
    toast: ({ key, params, failure, error = false, ms }) => toast(key ? t(key, params) : errorText(failure), { error, ...(ms ? { ms } : {}) }),
    disableSend: () => {
      const button = ctx.el.querySelector('[data-act="send"]');
      if (button) button.disabled = true;
    },
    title: () => {
      const g = state.game;
      if (platform.isSecondary) platform.setWindowTitle(t('win.game', { white: g.white?.nick ?? '?', black: g.black?.nick ?? '?' }));
    },
    showError: ({ error }) => {
      const e = error?.status === 404 ? Object.assign(error, { message: t('game.notFound') }) : error;
      frame(errorBox(e));
      board = null;
    },
    showLoading: () => {
      frame(loading());
      board = null;
    },
    load,
    askMessage,
    post: async ({ body, hadProposal }) => {
      let answer;
      try {
        answer = await api.post(G.gamePath(id, 'move'), body);
      } catch (error) {
        return dispatch({ type: 'postFailed', error, body });
      }
      return dispatch({ type: 'posted', answer, hadProposal });
    },
    enqueue: async ({ body, error }) => {
      try {
        await queue.enqueue(id, body);
      } catch {
        // Not kept on the device: reported like any failure.
        return dispatch({ type: 'enqueueFailed', error });
      }
      return dispatch({ type: 'enqueued', body });
    },
    drop: () => {
      // Not waited for: the entry goes while the page goes on.
      queue.drop(id).catch(() => {});
    },
    sendQueued: async () => {
      let outcome;
      try {
        outcome = await queue.sendQueued(id);
      } catch (err) {
        outcome = { status: 'kept', error: err };
      }
      if (ctx.isCurrent()) await dispatch({ type: 'sendQueuedDone', outcome });
    },
    lowerBadge: () => {
      const badges = store.get('badges') ?? {};
      const n = typeof badges.partien === 'number' ? badges.partien : 1;
      ctx.setBadges({ partien: Math.max(0, n - 1) });
      // The counts follow from the service: this window asks at once, the main window hears of it.
      store.emit('badges-refresh');
      if (platform.isSecondary) platform.broadcast({ type: 'move-sent' });
    },
    askPush: ({ trigger }) => plugins.push?.maybeAskPush?.(trigger, { navigate: ctx.navigate, isCurrent: ctx.isCurrent }),
    restoreQueued,
    checkQueue: queueChanged,
  };

  // ---------------------------------------------------------------------------------------- reading

  async function load({ force = false, keepPending = false } = {}) {
    let record;
    try {
      record = await fetchGame(api, id);
    } catch (error) {
      if (ctx.isCurrent()) await dispatch({ type: 'loadFailed', error });
      return false;
    }
    if (!ctx.isCurrent()) return false;
    await dispatch({ type: 'loaded', record, keepPending });
    const [sequences, claims] = await Promise.all([fetchSequences(api, id, record), fetchClaims(api, id, record)]);
    if (!ctx.isCurrent()) return false;
    await dispatch({ type: 'extras', ...sequences, ...claims, force });
    return true;
  }

  async function reloadSequences() {
    const sequences = await fetchSequences(api, id, state.game);
    if (ctx.isCurrent()) await dispatch({ type: 'sequences', ...sequences });
  }

  async function queuedEntry() {
    try {
      return { entry: await queue.queued(id) };
    } catch {
      return null;
    }
  }

  async function restoreQueued() {
    const read = await queuedEntry();
    if (ctx.isCurrent()) await dispatch({ type: 'restore', entry: read?.entry ?? null });
  }

  // Another window sent, dropped or queued this game's move: the waiting bar follows the queue.
  async function queueChanged() {
    if (!state.game) return;
    const read = await queuedEntry();
    if (read && ctx.isCurrent()) await dispatch({ type: 'queueChanged', entry: read.entry });
  }

  // ---------------------------------------------------------------------------------------- the user

  async function askMessage() {
    const answer = await messageDialog(state);
    if (ctx.isCurrent()) await dispatch({ type: 'messageAnswered', ...answer });
  }

  // The sequence's name and secrecy as typed, or null while the form does not show them.
  function seqFields() {
    const name = ctx.el.querySelector('[name="ezfName"]');
    const secret = ctx.el.querySelector('[name="ezfSecret"]');
    if (!name && !secret) return null;
    return { name: name ? name.value : state.seq?.name ?? '', geheim: secret ? secret.checked : state.seq?.geheim ?? false };
  }

  function choose(move) {
    const prefs = platform.prefs;
    dispatch({ type: 'choose', move, confirm: prefs.get('confirm', true) !== false, askMessage: prefs.get('askMessage', true) !== false, fields: seqFields() });
  }

  const actions = pageActions({
    id,
    path,
    api,
    platform,
    state: () => state,
    dispatch,
    load,
    reloadSequences,
    isCurrent: ctx.isCurrent,
    login,
    askLogin,
  });
  function onClick(e) {
    if (e.target.closest?.('[data-retry]')) return dispatch({ type: 'retry' });
    const ply = e.target.closest?.('[data-ply]');
    if (ply) return dispatch({ type: 'ply', n: Number(ply.dataset.ply) });
    const nav = e.target.closest?.('[data-ply-nav]');
    if (nav) return dispatch({ type: 'plyNav', which: nav.dataset.plyNav });
    const act = e.target.closest?.('[data-act]');
    const name = act?.dataset.act;
    if (!name) return undefined;
    const ev = buttonEvent(name, act.dataset, seqFields());
    if (ev) return dispatch(ev);
    if (Object.hasOwn(actions, name)) return actions[name](act);
    return undefined;
  }

  function onSubmit(e) {
    if (!e.target.matches?.('[data-form="type"]')) return;
    e.preventDefault();
    const field = e.target.elements.move;
    const fen = state.seq ? G.seqFen(state) : G.baseFen(state);
    const parsed = parseMoveInput(field.value, fen, G.isC960(state.game) ? 'c960' : 'std');
    if (!parsed.ok) {
      ctx.el.querySelector('#game-type-error').textContent = t(`game.input.${parsed.error}`);
      field.setAttribute('aria-invalid', 'true');
      return;
    }
    choose(parsed.move);
  }

  function onInput(e) {
    const { name } = e.target;
    if (name === 'message') {
      e.target.style.height = 'auto';
      e.target.style.height = `${Math.min(e.target.scrollHeight, 140)}px`;
      dispatch({ type: 'input', name, value: e.target.value });
    } else if (name === 'offerDraw' || name === 'claimDraw') dispatch({ type: 'input', name, value: e.target.checked });
  }

  // ---------------------------------------------------------------------------------------- wiring

  // Named handlers of this view, so that a later game view never runs a former one's.
  ctx.el.onclick = onClick;
  ctx.el.onsubmit = onSubmit;
  ctx.el.oninput = onInput;
  ctx.el.onchange = onInput;
  ctx.listen(ctx.el, 'vk-move', (e) => {
    if (e.target.closest?.('vk-board')) choose(e.detail);
  });
  ctx.listen(ctx.el.ownerDocument, 'visibilitychange', () => {
    if (ctx.el.ownerDocument.visibilityState === 'visible') dispatch({ type: 'visible' });
  });
  ctx.defer(store.on('game-event', (ev) => dispatch({ type: 'liveEvent', ev })));
  ctx.defer(store.on('queue-flushed', (results) => dispatch({ type: 'flushed', results })));
  ctx.defer(store.on('api-back', () => dispatch({ type: 'apiBack' })));
  ctx.defer(queue.onOtherWindowChange(queueChanged));

  // A back key (where a platform has one) first leaves sequence entry, then takes back a move not yet sent.
  ctx.onBack(() => {
    const ev = backEvent(state);
    if (!ev) return false;
    dispatch(ev);
    return true;
  });

  // What the page showed before (the list a game was opened from) stays until the game stands; only a slow
  // answer brings the loading state.
  ctx.timeout(() => {
    if (!ctx.el.querySelector('[data-view="game"]')) frame(loading());
  }, SLOW_MS);
  if (await load()) await restoreQueued();

  return () => {
    if (ctx.el.onclick === onClick) ctx.el.onclick = null;
    if (ctx.el.onsubmit === onSubmit) ctx.el.onsubmit = null;
    if (ctx.el.oninput === onInput) ctx.el.oninput = ctx.el.onchange = null;
  };
}
