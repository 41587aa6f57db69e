// The demo members of the stand-in, taken from the demo world (../seed.mjs): the sign-in accounts and the
// community around them. The sign-in, the member endpoints and the community modules read them here.

import { seedMembers } from '../seed.mjs';

/** The day the stand-in started, in ms: demo dates count from it. */
export function startOf(state) {
  state.start ??= Date.now();
  return state.start;
}

/** The members as changed by the trial (board settings, passwords, new accounts) outlive a restart. */
export const kept = ['members'];

export function reset(state) {
  state.members = seedMembers();
}

/** The per-server copy of the demo members, made on first use. */
export function membersOf(state) {
  if (!state.members) reset(state);
  return state.members;
}

export function memberById(state, id) {
  return membersOf(state).find((m) => m.id === id) ?? null;
}

export function memberByNick(state, nick) {
  const n = String(nick ?? '').trim().toLowerCase();
  return membersOf(state).find((m) => m.nick.toLowerCase() === n) ?? null;
}

/** The name shown beside a nick: none for a hidden or anonymized name. */
export function realNameOf(m) {
  if (!m || m.hideName || m.status === 'anonymized') return null;
  const name = [m.firstName, m.lastName].filter(Boolean).join(' ');
  return name || null;
}

/** Today's rating of a member in a chess type, or null. */
export function ratingOf(m, chessType = 'std') {
  return m?.ratings?.[chessType] ?? null;
}
