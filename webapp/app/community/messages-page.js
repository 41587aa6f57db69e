// The messages: inbox or sent box with paging; a message opens in place (and is marked read), with reply,
// player page and delete; everything can be marked read at once. Bodies are members' plain text.

import { API_FEATURES } from '../config.js';
import { relTime, t } from '../i18n.js';
import { reSubject } from './messages.js';
import { hasProfiles, playerPath } from '../routes.js';
import { confirmDialog, html, render, toast } from '../ui/dom.js';
import { pagedList } from '../ui/pagedlist.js';
import { empty, errorBox, errorText, loading, loginRequired, segment, withName } from '../ui/parts.js';

export { reSubject };

const PAGE = 50;

const draw = (ctx, tpl) => render(ctx.el, html`<div data-view="messages">${tpl}</div>`);
const present = (v) => typeof v === 'string' && v.trim() !== '';

function otherSide(m, box) {
  if (box === 'sent') return { nick: m.recipientNickname, text: t('msg.to', { name: withName(m.recipientNickname, m.recipientRealName) }) };
  if (present(m.senderNickname)) return { nick: m.senderNickname, text: withName(m.senderNickname, m.senderRealName) };
  return { nick: null, text: t('msg.system') };
}

function messageRow(m, box) {
  const other = otherSide(m, box);
  const unread = box === 'inbox' && m.read === false;
  const initial = (other.nick ?? t('msg.system')).slice(0, 1).toUpperCase();
  const when = relTime(m.sentAtIso ?? m.sentAt);
  const actions = [];
  if (box === 'inbox' && present(m.senderNickname)) {
    const href = `/nachrichten/neu?an=${encodeURIComponent(m.senderNickname)}&betreff=${encodeURIComponent(reSubject(m.subject))}`;
    actions.push(html`<a class="btn" href="${href}" data-link data-reply>${t('msg.reply')}</a>`);
  }
  if (other.nick && hasProfiles()) actions.push(html`<a class="btn btn-secondary" href="${playerPath(other.nick)}" data-link>${t('msg.profile')}</a>`);
  actions.push(html`<button type="button" class="btn btn-secondary" data-delete>${t('msg.delete')}</button>`);
  return html`<div class="${unread ? 'msg-row msg-unread' : 'msg-row'}" data-message="${m.id}"><button type="button" class="msg-head" aria-expanded="false" data-open><span class="avatar" aria-hidden="true">${initial}</span><span class="row-main"><strong class="row-title">${present(m.subject) ? m.subject : '–'}</strong><span class="row-sub muted">${[other.text, when].filter(Boolean).join(' · ')}</span></span>${
    unread ? html`<span class="msg-dot" role="img" aria-label="${t('msg.unread')}" title="${t('msg.unread')}"></span>` : ''
  }</button><div class="msg-body" hidden><p class="msg-text">${m.body ?? ''}</p><p class="btn-row">${actions}</p></div></div>`;
}

function frame(box) {
  return html`${segment(
    [
      { key: 'inbox', label: t('msg.inbox') },
      { key: 'sent', label: t('msg.sent') },
    ],
    box,
    'messages',
  )}<p class="btn-row"><a class="btn" href="/nachrichten/neu" data-link>+ ${t('msg.new')}</a><button type="button" class="btn btn-secondary" data-read-all hidden>${t('msg.readAll')}</button></p><section class="card list-card" data-list aria-live="polite">${loading()}</section><div data-more-box></div>`;
}

function listOf(ctx, box) {
  return pagedList(ctx, {
    listEl: () => ctx.el.querySelector('[data-list]'),
    moreEl: () => ctx.el.querySelector('[data-more-box]'),
    fetchPage: async (n, opt) => {
      const answer = await ctx.api.get(`/api/messages/${box}`, { page: n, pageSize: PAGE }, { ttl: 0, fresh: opt?.fresh === true });
      return { items: Array.isArray(answer?.messages) ? answer.messages : [], more: n * PAGE < Number(answer?.total ?? 0), unread: Number(answer?.unreadCount) };
    },
    drawRows: (rows, answer) => {
      ctx.el.querySelector('[data-read-all]').hidden = !(API_FEATURES.markRead && box === 'inbox' && answer.unread > 0);
      return rows.length ? html`<div class="msg-list">${rows.map((m) => messageRow(m, box))}</div>` : empty(t('msg.empty'));
    },
    nextFailure: 'beside',
  });
}

// Opening an unread message marks it read on the page at once, and with the service when the switch is on.
function open({ ctx, list }, head) {
  const row = head.closest('[data-message]');
  const body = row.querySelector('.msg-body');
  const opening = head.getAttribute('aria-expanded') !== 'true';
  head.setAttribute('aria-expanded', String(opening));
  body.hidden = !opening;
  if (!opening || !row.classList.contains('msg-unread')) return;
  row.classList.remove('msg-unread');
  row.querySelector('.msg-dot')?.remove();
  const m = list.rows().find((x) => String(x.id) === row.dataset.message);
  if (m) m.read = true;
  // Without the switch the mark stays on this page until the next load.
  if (!API_FEATURES.markRead) return;
  ctx.api
    .post(`/api/messages/${encodeURIComponent(row.dataset.message)}/read`)
    .then(() => ctx.store.emit('badges-refresh'))
    .catch(() => {});
}

async function readAll({ ctx, list }, button) {
  button.disabled = true;
  try {
    await ctx.api.post('/api/messages/read-all');
    ctx.store.emit('badges-refresh');
    if (ctx.isCurrent()) list.load(1, { fresh: true });
  } catch (err) {
    button.disabled = false;
    toast(errorText(err), { error: true });
  }
}

async function remove({ ctx, list }, button) {
  const row = button.closest('[data-message]');
  const yes = await confirmDialog(t('msg.deleteConfirm'), { ok: t('msg.delete'), cancel: t('common.cancel'), danger: true });
  if (!yes || !ctx.isCurrent()) return;
  button.disabled = true;
  try {
    await ctx.api.del(`/api/messages/${encodeURIComponent(row.dataset.message)}`);
    if (!ctx.isCurrent()) return;
    // The list's rows lose it too: they decide the empty text and the page a retry asks for.
    const rows = list.rows();
    const at = rows.findIndex((m) => String(m.id) === row.dataset.message);
    if (at >= 0) rows.splice(at, 1);
    row.remove();
    toast(t('msg.deleted'));
    if (!rows.length) render(ctx.el.querySelector('[data-list]'), empty(t('msg.empty')));
  } catch (err) {
    button.disabled = false;
    toast(errorText(err), { error: true });
  }
}

function onClick(page, e) {
  const { ctx, box, list } = page;
  const tab = e.target.closest?.('[data-segment="messages"] [data-key]');
  if (tab) {
    if (tab.dataset.key !== box) ctx.navigate(`/nachrichten?f=${tab.dataset.key}`, { replace: true });
    return;
  }
  const head = e.target.closest?.('[data-open]');
  if (head) return open(page, head);
  const readAllButton = e.target.closest?.('[data-read-all]');
  if (readAllButton) return readAll(page, readAllButton);
  const deleteButton = e.target.closest?.('[data-delete]');
  if (deleteButton) return remove(page, deleteButton);
  if (e.target.closest?.('[data-more]')) return list.next();
  if (e.target.closest?.('[data-retry]')) return list.retry({ fresh: true });
}

export default async function messages(ctx) {
  ctx.setHeader(t('msg.title'), '/');
  if (!ctx.store.get('user')) {
    draw(ctx, loginRequired('/nachrichten'));
    return undefined;
  }
  const box = ctx.query.f === 'sent' ? 'sent' : 'inbox';
  draw(ctx, frame(box));
  const page = { ctx, box, list: listOf(ctx, box) };
  ctx.el.onclick = (e) => onClick(page, e);
  page.list.load(1);
  return () => page.list.stop();
}
