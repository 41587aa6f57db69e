// The game page: one correspondence game between the player bars, with move entry and confirmation, the offline
// queue's waiting bar, conditional sequences, claims, replay and the time card. Its state and transitions are the
// machine of app/game/page-state; this view feeds it events, draws its state and carries out its effects.

import { login } from '../auth.js';
import { parseMoveInput } from '../chess.js';
import { t } from '../i18n.js';
import '../ui/board.js';
import { html } from '../ui/dom.js';
import { askLogin } from '../ui/guest.js';
import { loading } from '../ui/parts.js';
import { pageActions } from './page-actions.js';
import { dispatch, frame, load, queueChanged, reloadSequences, restoreQueued } from './page-effects.js';
import * as G from './page-rules.js';
import { backEvent, buttonEvent, initialState } from './page-state.js';

const SLOW_MS = 1500;

const $ = (v, sel) => v.ctx.el.querySelector(sel);

// ------------------------------------------------------------------------------------------------ the user

// The sequence's name and secrecy as typed, or null while the form does not show them.
function seqFields(v) {
  const name = $(v, '[name="ezfName"]');
  const secret = $(v, '[name="ezfSecret"]');
  if (!name && !secret) return null;
  return { name: name ? name.value : v.state.seq?.name ?? '', geheim: secret ? secret.checked : v.state.seq?.geheim ?? false };
}

function choose(v, move) {
  const prefs = v.platform.prefs;
  dispatch(v, { type: 'choose', move, confirm: prefs.get('confirm', true) !== false, askMessage: prefs.get('askMessage', true) !== false, fields: seqFields(v) });
}

function onClick(v, e) {
  if (e.target.closest?.('[data-retry]')) return dispatch(v, { type: 'retry' });
  const ply = e.target.closest?.('[data-ply]');
  if (ply) return dispatch(v, { type: 'ply', n: Number(ply.dataset.ply) });
  const nav = e.target.closest?.('[data-ply-nav]');
  if (nav) return dispatch(v, { type: 'plyNav', which: nav.dataset.plyNav });
  const act = e.target.closest?.('[data-act]');
  const name = act?.dataset.act;
  if (!name) return undefined;
  const ev = buttonEvent(name, act.dataset, seqFields(v));
  if (ev) return dispatch(v, ev);
  if (Object.hasOwn(v.actions, name)) return v.actions[name](act);
  return undefined;
}

function onSubmit(v, e) {
  if (!e.target.matches?.('[data-form="type"]')) return;
  e.preventDefault();
  const { state } = v;
  const field = e.target.elements.move;
  const fen = state.seq ? G.seqFen(state) : G.baseFen(state);
  const parsed = parseMoveInput(field.value, fen, G.isC960(state.game) ? 'c960' : 'std');
  if (!parsed.ok) {
    $(v, '#game-type-error').textContent = t(`game.input.${parsed.error}`);
    field.setAttribute('aria-invalid', 'true');
    return;
  }
  choose(v, parsed.move);
}

function onInput(v, e) {
  const { name } = e.target;
  if (name === 'message') {
    e.target.style.height = 'auto';
    e.target.style.height = `${Math.min(e.target.scrollHeight, 140)}px`;
    dispatch(v, { type: 'input', name, value: e.target.value });
  } else if (name === 'offerDraw' || name === 'claimDraw') dispatch(v, { type: 'input', name, value: e.target.checked });
}

// ------------------------------------------------------------------------------------------------ wiring

// The element's handlers, the board's moves, the page coming back into view, the store's events, the queue of
// other windows and the back key. Answers the clean-up of the element's handlers.
function wire(v) {
  const { ctx, store, queue } = v;
  // Handlers of this view only, so that a later game view never runs a former one's.
  const click = (e) => onClick(v, e);
  const submit = (e) => onSubmit(v, e);
  const input = (e) => onInput(v, e);
  ctx.el.onclick = click;
  ctx.el.onsubmit = submit;
  ctx.el.oninput = input;
  ctx.el.onchange = input;
  ctx.listen(ctx.el, 'vk-move', (e) => {
    if (e.target.closest?.('vk-board')) choose(v, e.detail);
  });
  ctx.listen(ctx.el.ownerDocument, 'visibilitychange', () => {
    if (ctx.el.ownerDocument.visibilityState === 'visible') dispatch(v, { type: 'visible' });
  });
  ctx.defer(store.on('game-event', (ev) => dispatch(v, { type: 'liveEvent', ev })));
  ctx.defer(store.on('queue-flushed', (results) => dispatch(v, { type: 'flushed', results })));
  ctx.defer(store.on('api-back', () => dispatch(v, { type: 'apiBack' })));
  ctx.defer(queue.onOtherWindowChange(() => queueChanged(v)));
  // A back key (where a platform has one) first leaves sequence entry, then takes back a move not yet sent.
  ctx.onBack(() => {
    const ev = backEvent(v.state);
    if (!ev) return false;
    dispatch(v, ev);
    return true;
  });
  return () => {
    if (ctx.el.onclick === click) ctx.el.onclick = null;
    if (ctx.el.onsubmit === submit) ctx.el.onsubmit = null;
    if (ctx.el.oninput === input) ctx.el.oninput = ctx.el.onchange = null;
  };
}

// The page handle every piece above works over: the context's services, the game, the machine's state and the
// board element that lives on across redraws.
function pageHandle(ctx, id) {
  const { api, store, platform } = ctx;
  const v = {
    ctx,
    api,
    store,
    platform,
    queue: ctx.queue,
    id,
    state: initialState({ id, startPly: G.startPlyOf(ctx.query), flipped: platform.prefs.get(`flip.${id}`, false) === true }),
    board: null,
  };
  v.actions = pageActions({
    id,
    path: `/partien/${id}`,
    api,
    platform,
    state: () => v.state,
    dispatch: (ev) => dispatch(v, ev),
    load: (opts) => load(v, opts),
    reloadSequences: () => reloadSequences(v),
    isCurrent: ctx.isCurrent,
    login,
    askLogin,
  });
  return v;
}

export default async function game(ctx) {
  const id = G.validGameId(ctx.params.id);
  ctx.setHeader(t('game.title', { id: id ?? '' }), '/partien');
  if (!id) {
    frame(ctx, html`<section class="card" data-state="refused"><p>${t('game.notFound')}</p></section>`);
    return undefined;
  }
  const v = pageHandle(ctx, id);
  const unwire = wire(v);
  // What the page showed before (the list a game was opened from) stays until the game stands; only a slow
  // answer brings the loading state.
  ctx.timeout(() => {
    if (!ctx.el.querySelector('[data-view="game"]')) frame(ctx, loading());
  }, SLOW_MS);
  if (await load(v)) await restoreQueued(v);
  return unwire;
}
