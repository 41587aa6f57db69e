// The messages: inbox or sent box with paging; a message opens in place (and is marked read), with reply,
// player page and delete; everything can be marked read at once. Bodies are members' plain text.

import { del, get, post } from '../api.js';
import { API_FEATURES } from '../config.js';
import { relTime, t } from '../i18n.js';
import { reSubject } from './messages.js';
import { hasProfiles, playerPath } from '../routes.js';
import { store } from '../store.js';
import { confirmDialog, html, render, toast } from '../ui/dom.js';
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

export default async function messages(ctx) {
  ctx.setHeader(t('msg.title'), '/');
  if (!store.get('user')) {
    draw(ctx, loginRequired('/nachrichten'));
    return undefined;
  }
  const box = ctx.query.f === 'sent' ? 'sent' : 'inbox';
  let page = 1;
  let rows = [];
  let run = 0;

  draw(
    ctx,
    html`${segment(
      [
        { key: 'inbox', label: t('msg.inbox') },
        { key: 'sent', label: t('msg.sent') },
      ],
      box,
      'messages',
    )}<p class="btn-row"><a class="btn" href="/nachrichten/neu" data-link>+ ${t('msg.new')}</a><button type="button" class="btn btn-secondary" data-read-all hidden>${t('msg.readAll')}</button></p><section class="card list-card" data-list aria-live="polite">${loading()}</section><div data-more-box></div>`,
  );
  const listEl = () => ctx.el.querySelector('[data-list]');
  const moreEl = () => ctx.el.querySelector('[data-more-box]');

  async function load(n, fresh = false) {
    const my = ++run;
    if (n === 1) {
      rows = [];
      render(listEl(), loading());
      render(moreEl(), '');
    } else moreEl().querySelector('[data-more]')?.setAttribute('disabled', '');
    try {
      const answer = await get(`/api/messages/${box}`, { page: n, pageSize: PAGE }, { ttl: 0, fresh });
      if (!ctx.isCurrent() || my !== run) return;
      page = n;
      rows = [...rows, ...(Array.isArray(answer?.messages) ? answer.messages : [])];
      render(listEl(), rows.length ? html`<div class="msg-list">${rows.map((m) => messageRow(m, box))}</div>` : empty(t('msg.empty')));
      ctx.el.querySelector('[data-read-all]').hidden = !(API_FEATURES.markRead && box === 'inbox' && Number(answer?.unreadCount) > 0);
      render(moreEl(), n * PAGE < Number(answer?.total ?? 0) ? html`<p><button type="button" class="btn btn-secondary" data-more>${t('common.more')}</button></p>` : '');
    } catch (err) {
      if (!ctx.isCurrent() || my !== run) return;
      render(n === 1 ? listEl() : moreEl(), errorBox(err, { home: false }));
    }
  }

  function open(head) {
    const row = head.closest('[data-message]');
    const body = row.querySelector('.msg-body');
    const opening = head.getAttribute('aria-expanded') !== 'true';
    head.setAttribute('aria-expanded', String(opening));
    body.hidden = !opening;
    if (!opening || !row.classList.contains('msg-unread')) return;
    row.classList.remove('msg-unread');
    row.querySelector('.msg-dot')?.remove();
    const m = rows.find((x) => String(x.id) === row.dataset.message);
    if (m) m.read = true;
    // Without the switch the mark stays on this page until the next load.
    if (!API_FEATURES.markRead) return;
    post(`/api/messages/${encodeURIComponent(row.dataset.message)}/read`)
      .then(() => store.emit('badges-refresh'))
      .catch(() => {});
  }

  async function readAll(button) {
    button.disabled = true;
    try {
      await post('/api/messages/read-all');
      store.emit('badges-refresh');
      if (ctx.isCurrent()) load(1, true);
    } catch (err) {
      button.disabled = false;
      toast(errorText(err), { error: true });
    }
  }

  async function remove(button) {
    const row = button.closest('[data-message]');
    const yes = await confirmDialog(t('msg.deleteConfirm'), { ok: t('msg.delete'), cancel: t('common.cancel'), danger: true });
    if (!yes || !ctx.isCurrent()) return;
    button.disabled = true;
    try {
      await del(`/api/messages/${encodeURIComponent(row.dataset.message)}`);
      if (!ctx.isCurrent()) return;
      rows = rows.filter((m) => String(m.id) !== row.dataset.message);
      row.remove();
      toast(t('msg.deleted'));
      if (!rows.length) render(listEl(), empty(t('msg.empty')));
    } catch (err) {
      button.disabled = false;
      toast(errorText(err), { error: true });
    }
  }

  ctx.el.onclick = (e) => {
    const tab = e.target.closest?.('[data-segment="messages"] [data-key]');
    if (tab) {
      if (tab.dataset.key !== box) ctx.navigate(`/nachrichten?f=${tab.dataset.key}`, { replace: true });
      return;
    }
    const head = e.target.closest?.('[data-open]');
    if (head) return open(head);
    const readAllButton = e.target.closest?.('[data-read-all]');
    if (readAllButton) return readAll(readAllButton);
    const deleteButton = e.target.closest?.('[data-delete]');
    if (deleteButton) return remove(deleteButton);
    if (e.target.closest?.('[data-more]')) return load(page + 1);
    if (e.target.closest?.('[data-retry]')) return load(rows.length ? page + 1 : 1, true);
  };
  load(1);
  return () => {
    run++;
  };
}
