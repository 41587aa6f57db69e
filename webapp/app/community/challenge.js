// The new-challenge form's rules: its choices, its defaults and the check that turns the form's values into
// the request body, and the texts of a challenge's conditions. No DOM here.

import { t } from '../i18n.js';

export const TIME_PRESETS = Object.freeze(['30/10', '20/10', '10/10', '60/10', '40/20', 'custom']);

/** Days that may be saved up: 999 means no limit and is sent as 365. */
export const CARRY_OPTIONS = Object.freeze([0, 30, 60, 90, 180, 360, 999]);

export const DURATIONS = Object.freeze([3, 7, 14, 30]);

export const MESSAGE_MAX = 500;

export const DEFAULTS = Object.freeze({
  open: false,
  opponent: '',
  time: '30/10',
  days: 30,
  moves: 10,
  carry: 0,
  color: '?',
  chessType: 'std',
  spectators: true,
  doubleRound: false,
  duration: 14,
  eloMin: '',
  eloMax: '',
  copies: 1,
  message: '',
});

const int = (v) => Number.parseInt(String(v ?? '').trim(), 10);
const flag = (v) => v === true || v === 'on';
const blank = (v) => v === undefined || v === null || String(v).trim() === '';

/** The first `max` UTF-16 units of a text, without leaving half of a surrogate pair at the end. */
export function cutText(s, max = MESSAGE_MAX) {
  if (s.length <= max) return s;
  const cut = s.slice(0, max);
  const last = cut.charCodeAt(max - 1);
  return last >= 0xd800 && last <= 0xdbff ? cut.slice(0, -1) : cut;
}

const fail = (error, field) => ({ ok: false, error, field });

/**
 * The request body of a challenge from the form's values (strings or numbers, over DEFAULTS), or the first
 * problem: {ok: false, error, field}.
 */
export function buildChallenge(values = {}) {
  const v = { ...DEFAULTS, ...values };
  const open = v.open === true || v.open === 'on' || v.open === '1';
  const opponent = String(v.opponent ?? '').trim();
  if (!open && !opponent) return fail('opponent_missing', 'opponent');

  const [days, moves] = v.time === 'custom' ? [int(v.days), int(v.moves)] : String(v.time ?? '').split('/').map(int);
  if (!(days > 0) || !(moves > 0)) return fail('time_missing', 'time');
  if (days < moves) return fail('time_too_short', 'time');

  const carry = int(v.carry);
  const duration = int(v.duration);
  const body = {};
  if (!open) body.opponentNickname = opponent;
  Object.assign(body, {
    daysPerBatch: days,
    movesPerBatch: moves,
    maxCarryOverDays: carry > 0 ? Math.min(carry, 365) : 0,
    colorPreference: ['W', 'S', '?'].includes(v.color) ? v.color : '?',
    chessType: v.chessType === 'c960' ? 'c960' : 'std',
    allowSpectators: flag(v.spectators),
    doubleRound: flag(v.doubleRound),
    durationDays: duration >= 1 && duration <= 30 ? duration : 14,
  });

  if (open) {
    const limits = {};
    for (const key of ['eloMin', 'eloMax']) {
      if (blank(v[key])) continue;
      const n = int(v[key]);
      if (!(n >= 0 && n <= 4000)) return fail('elo_range', 'elo');
      limits[key] = n;
    }
    if (limits.eloMin !== undefined && limits.eloMax !== undefined && limits.eloMax - limits.eloMin < 50) return fail('elo_range', 'elo');
    Object.assign(body, limits);
    const copies = int(v.copies);
    body.copies = copies >= 1 && copies <= 5 ? copies : 1;
  }

  const message = String(v.message ?? '').trim();
  if (!message) return fail('message_required', 'message');
  body.message = cutText(message);
  return { ok: true, body };
}

/** The colour from the reader's side: a challenger wishing White plays White, so the recipient reads Black. */
export function colorText(pref, iAmChallenger) {
  if (pref !== 'W' && pref !== 'S') return t('play.colorAny');
  return (pref === 'W') === !!iAmChallenger ? t('play.youWhite') : t('play.youBlack');
}

/** The one-line summary of a challenge's conditions as the challenged member reads it. */
export function conditions(c) {
  if (!c) return '';
  const parts = [t('play.conditions', { days: c.days, moves: c.moves }), c.rated ? t('play.rated') : t('play.unrated'), colorText(c.color, false)];
  if (c.chessType === 'c960') parts.push(t('play.c960'));
  return parts.join(' · ');
}
