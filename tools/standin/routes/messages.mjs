// Messages of the demo world between members (by id). The dashboard counts the reader's unread ones.

import { seedMessages } from '../seed.mjs';
import { memberByNick, membersOf, startOf } from './demo-members.mjs';

export function reset(state) {
  membersOf(state);
  state.messages = seedMessages(startOf(state)).map(({ from, to, ...m }) => ({
    ...m,
    from: memberByNick(state, from).id,
    to: memberByNick(state, to).id,
  }));
}

/** The per-server messages, made on first use. */
export function messagesOf(state) {
  if (!state.messages) reset(state);
  return state.messages;
}

export function unreadCount(state, memberId) {
  return messagesOf(state).filter((m) => m.to === memberId && !m.read).length;
}

export function register(api, ctx) {
  messagesOf(ctx.state);
}
