// Messages of the demo world between members (by id; `from` null for a message of the service itself): the
// inbox and the sent box with paging, sending (the recipient gets a live "nachricht" event), marking read one
// or all, and deleting, each side for itself. The dashboard counts the reader's unread ones.

import { readBody, sendError, sendJson } from '../http.mjs';
import { seedMessages } from '../seed.mjs';
import { signal } from '../signals.mjs';
import { memberById, memberByNick, membersOf, realNameOf, startOf } from './demo-members.mjs';
import { requireMember } from './oauth.mjs';

const PAGE = 50;
const SUBJECT_MAX = 100;
const BODY_MAX = 5000;

/** Sent and read messages outlive a restart. */
export const kept = ['messages'];

export function reset(state) {
  membersOf(state);
  state.messages = seedMessages(startOf(state)).map(({ from, to, ...m }) => ({
    ...m,
    from: from === null ? null : memberByNick(state, from).id,
    to: memberByNick(state, to).id,
    deletedBy: [],
  }));
}

/** The per-server messages, made on first use. */
export function messagesOf(state) {
  if (!state.messages) reset(state);
  return state.messages;
}

const inboxOf = (state, id) => messagesOf(state).filter((m) => m.to === id && !m.deletedBy.includes(id));
const sentOf = (state, id) => messagesOf(state).filter((m) => m.from === id && !m.deletedBy.includes(id));

export function unreadCount(state, memberId) {
  return inboxOf(state, memberId).filter((m) => !m.read).length;
}

function shown(state, m, box) {
  const sender = m.from === null ? null : memberById(state, m.from);
  const recipient = memberById(state, m.to);
  return {
    id: m.id,
    subject: m.subject,
    body: m.body,
    ...(box === 'inbox' ? { read: m.read } : {}),
    ...(sender ? { senderNickname: sender.nick, senderRealName: realNameOf(sender) } : {}),
    recipientNickname: recipient?.nick ?? null,
    recipientRealName: realNameOf(recipient),
    sentAtIso: m.sentAt,
  };
}

// The problems of a new message, as the API lists them.
function issuesOf(body) {
  const issues = [];
  for (const [field, max] of [['recipientNickname', 40], ['subject', SUBJECT_MAX], ['body', BODY_MAX]]) {
    const value = typeof body?.[field] === 'string' ? body[field].trim() : '';
    if (!value) issues.push({ path: [field], message: 'Required' });
    else if (value.length > max) issues.push({ path: [field], message: `At most ${max} characters` });
  }
  return issues;
}

export function register(api, ctx) {
  const { state } = ctx;
  messagesOf(state);

  for (const box of ['inbox', 'sent']) {
    api.get(`/api/messages/${box}`, (req, res, { query }) => {
      const me = requireMember(req, res, state);
      if (!me) return;
      const page = Math.max(1, Number.parseInt(query.get('page') ?? '1', 10) || 1);
      const pageSize = Math.min(100, Math.max(1, Number.parseInt(query.get('pageSize') ?? String(PAGE), 10) || PAGE));
      const all = (box === 'inbox' ? inboxOf(state, me.id) : sentOf(state, me.id)).sort((a, b) => b.sentAt.localeCompare(a.sentAt) || b.id - a.id);
      sendJson(res, 200, {
        success: true,
        messages: all.slice((page - 1) * pageSize, page * pageSize).map((m) => shown(state, m, box)),
        total: all.length,
        unreadCount: unreadCount(state, me.id),
        page,
        pageSize,
      });
    });
  }

  api.post('/api/messages', async (req, res) => {
    const me = requireMember(req, res, state);
    if (!me) return;
    const body = await readBody(req);
    const issues = issuesOf(body);
    if (issues.length) return sendError(res, 400, 'invalid_request', 'Invalid body', { issues });
    const to = memberByNick(state, body.recipientNickname.trim());
    if (!to || to.status === 'deceased' || to.status === 'anonymized') return sendError(res, 404, 'recipient_not_found', 'There is no member of that name.');
    if (to.id === me.id) return sendError(res, 400, 'own_nickname', 'You cannot write to yourself.');
    const list = messagesOf(state);
    const message = {
      id: Math.max(700, ...list.map((m) => m.id)) + 1,
      from: me.id,
      to: to.id,
      subject: body.subject.trim(),
      body: body.body.trim(),
      sentAt: new Date().toISOString(),
      read: false,
      deletedBy: [],
    };
    list.push(message);
    sendJson(res, 201, { success: true, message: shown(state, message, 'sent') });
    signal(state, 'message', { id: message.id, by: me.id, to: to.id });
  });

  api.post('/api/messages/read-all', (req, res) => {
    const me = requireMember(req, res, state);
    if (!me) return;
    const unread = inboxOf(state, me.id).filter((m) => !m.read);
    for (const m of unread) m.read = true;
    sendJson(res, 200, { success: true, updated: unread.length });
  });

  api.post('/api/messages/:id/read', (req, res, { params }) => {
    const me = requireMember(req, res, state);
    if (!me) return;
    const m = inboxOf(state, me.id).find((x) => String(x.id) === params.id);
    if (!m) return sendError(res, 404, 'message_not_found', 'Message not found');
    m.read = true;
    sendJson(res, 200, { success: true });
  });

  api.delete('/api/messages/:id', (req, res, { params }) => {
    const me = requireMember(req, res, state);
    if (!me) return;
    const m = messagesOf(state).find((x) => String(x.id) === params.id && (x.to === me.id || x.from === me.id) && !x.deletedBy.includes(me.id));
    if (!m) return sendError(res, 404, 'message_not_found', 'Message not found');
    m.deletedBy.push(me.id);
    sendJson(res, 200, { success: true });
  });
}
