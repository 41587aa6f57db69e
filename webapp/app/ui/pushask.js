// The offer to switch notifications on, at a good moment (an own game opened, an own move arrived, a
// challenge sent or accepted). Only where the page subscribes itself (Web Push, device push); the desktop
// shells notify from the live stream and never offer.

import { t } from '../i18n.js';
import * as platform from '../platform.js';
import * as push from '../push.js';
import { store } from '../store.js';
import { isBusy } from './busy.js';
import { openDialog } from './dialog.js';
import { html, toast } from './dom.js';

export const ASK_MODES = Object.freeze(['apns', 'ok']);
export const LATER_DAYS = 7;
export const MAX_SHOWN = 3;
export const DELAY = 1500;
const DAY = 86400000;

/** The offer's memory on this device: {answer, shown, at} or null. */
export function askState(prefs = platform.prefs) {
  const s = prefs.get('pushAsk', null);
  return s && typeof s === 'object' ? s : null;
}

export function shouldAsk({ mode, loggedIn, pushOn, state, now }) {
  if (!ASK_MODES.includes(mode) || !loggedIn || pushOn) return false;
  if (!state) return true;
  if (state.answer === 'yes') return true; // it was on and is off again
  if (state.answer === 'never' || state.answer === 'off' || state.answer === 'denied') return false;
  if ((Number(state.shown) || 0) >= MAX_SHOWN) return false;
  const at = Number(state.at);
  return !Number.isFinite(at) || now - at >= LATER_DAYS * DAY;
}

export function nextState(state, answer, now) {
  if (answer === 'yes') return { answer: 'yes', shown: 0, at: now };
  return { answer, shown: (Number(state?.shown) || 0) + 1, at: now };
}

/** What the settings page's switch did, for the offer's memory. */
export function rememberPushChoice(result, { prefs = platform.prefs, now = Date.now() } = {}) {
  const state = askState(prefs);
  if (result === 'ok') prefs.set('pushAsk', nextState(state, 'yes', now));
  else if (result === 'denied') prefs.set('pushAsk', { answer: 'denied', shown: Number(state?.shown) || 0, at: now });
  else if (result === 'off') prefs.set('pushAsk', { answer: 'off', shown: Number(state?.shown) || 0, at: now });
}

export function pushDenied(mode = push.support()) {
  return mode === 'denied';
}

let shownThisRun = false;

function dialogOpen(doc) {
  return !!doc.querySelector('dialog[open]');
}

function askDialog() {
  const { dlg, end, ended } = openDialog({
    className: 'dialog push-ask',
    labelledBy: 'push-ask-t',
    describedBy: 'push-ask-d',
    markup: html`<h2 class="dialog-title" id="push-ask-t">${t('push.ask.title')}</h2><p id="push-ask-d">${t('push.ask.text')}</p><div class="dialog-buttons dialog-buttons-stack"><button type="button" class="btn" value="yes">${t('push.ask.yes')}</button><button type="button" class="btn btn-secondary" value="later">${t('app.later')}</button><button type="button" class="btn btn-secondary" value="never">${t('push.ask.no')}</button></div>`,
    dismissed: { answer: 'later', permission: undefined },
  });
  dlg.addEventListener('click', (e) => {
    const b = e.target instanceof Element ? e.target.closest('button[value]') : null;
    if (!b) return;
    // The browser's permission request must start inside the tap.
    const permission =
      b.value === 'yes' && push.support() === 'ok' ? globalThis.Notification?.requestPermission?.() : undefined;
    end({ answer: b.value, permission });
  });
  dlg.querySelector('button')?.focus();
  return ended;
}

async function showResult(result, mode, navigate) {
  const prefs = platform.prefs;
  const now = Date.now();
  if (result === 'ok') {
    prefs.set('pushAsk', nextState(askState(), 'yes', now));
    toast(t('push.ask.done'), {
      ms: 8000,
      action: { label: t('menu.settings'), run: () => navigate('/menue/einstellungen') },
    });
    if (mode === 'ok' && (await push.websiteDuplicate())) {
      toast(`${t('push.dupWebsite')} ${t('push.dupWebsiteHow')}`, { ms: 12000 });
    }
  } else if (result === 'denied') {
    rememberPushChoice('denied');
    toast(mode === 'apns' ? t(push.deviceTextKey('denied')) : t('push.denied'), { error: true, ms: 6000 });
  } else {
    prefs.set('pushAsk', nextState(askState(), 'later', now));
    toast(t(`push.result.${result === 'disabled' ? 'disabled' : 'failed'}`), { error: true, ms: 6000 });
  }
}

/** The offer after `trigger` ("game", "move" or "challenge"); `still` says whether the asking view is current. */
export async function maybeAskPush(trigger, { navigate, still = () => true, delay = DELAY } = {}) {
  const doc = globalThis.document;
  const mode = push.support();
  const ask = () =>
    shouldAsk({
      mode,
      loggedIn: !!store.get('user'),
      pushOn: platform.prefs.get('push', false) === true,
      state: askState(),
      now: Date.now(),
    });
  if (shownThisRun || !ask() || dialogOpen(doc)) return;
  await new Promise((r) => setTimeout(r, delay));
  if (mode === 'ok' && !(await push.serverKey())) return;
  if (shownThisRun || !ask() || !still() || doc.visibilityState !== 'visible' || isBusy(doc)) return;
  shownThisRun = true;
  const { answer, permission } = await askDialog();
  if (answer !== 'yes') {
    platform.prefs.set('pushAsk', nextState(askState(), answer, Date.now()));
    return;
  }
  let result;
  try {
    result = await push.enable({ permission });
  } catch (err) {
    platform.prefs.set('pushAsk', nextState(askState(), 'later', Date.now()));
    toast(String(err?.message ?? err), { error: true, ms: 6000 });
    return;
  }
  await showResult(result, mode, navigate ?? (() => {}));
}
