// The play page: a member's challenges (received, open to all, sent) with accept, decline and withdraw, and
// the open tournament announcements.

import { del, get, post } from '../api.js';
import { login } from '../auth.js';
import { colorText } from './challenge.js';
import { formatDate, t } from '../i18n.js';
import { plugins } from '../plugins.js';
import { hasProfiles, playerPath } from '../routes.js';
import { store } from '../store.js';
import { html, render, toast } from '../ui/dom.js';
import { askLogin } from '../ui/guest.js';
import { errorBox, errorText, loading, realName, segment } from '../ui/parts.js';

export { colorText };

const draw = (ctx, tpl) => render(ctx.el, html`<div data-view="play">${tpl}</div>`);

function conditionsLine(c, kind) {
  const parts = [
    t('play.conditions', { days: c.daysPerBatch, moves: c.movesPerBatch }),
    c.rated === false ? t('play.unrated') : t('play.rated'),
    colorText(c.colorPreference, kind === 'mine'),
  ];
  if (c.chessType === 'c960') parts.push(t('play.c960'));
  return parts.join(' · ');
}

function challengeRow(c, kind) {
  const mine = kind === 'mine';
  const nick = mine ? c.opponentNickname : c.challengerNickname;
  const name = mine ? c.opponentRealName : c.challengerRealName;
  const who = nick
    ? hasProfiles()
      ? html`<a href="${playerPath(nick)}" data-link><strong>${nick}</strong></a>`
      : html`<strong>${nick}</strong>`
    : html`<strong>${t('play.open')}</strong>`;
  const buttons = mine
    ? html`<button type="button" class="btn btn-secondary" data-act="withdraw">${t('play.withdraw')}</button>`
    : kind === 'in'
      ? html`<button type="button" class="btn" data-act="accept">${t('play.accept')}</button><button type="button" class="btn btn-secondary" data-act="decline">${t('play.decline')}</button>`
      : html`<button type="button" class="btn" data-act="accept">${t('play.accept')}</button>`;
  return html`<div class="challenge-row" data-challenge="${c.id}" data-kind="${kind}"><p class="row-title">${who}${nick ? realName(name) : ''}</p><p class="muted">${conditionsLine(c, kind)}</p>${
    c.message ? html`<p><q class="challenge-message">${c.message}</q></p>` : ''
  }${c.expiresAt ? html`<p class="muted"><small>${t('play.expires', { date: formatDate(c.expiresAt) })}</small></p>` : ''}<p class="btn-row">${buttons}</p></div>`;
}

function group(title, list, kind) {
  return html`<section class="card" data-group="${kind}"><h2 class="card-title">${title} <span class="badge">${list.length}</span></h2>${
    list.length ? list.map((c) => challengeRow(c, kind)) : html`<p class="muted">${t('play.empty')}</p>`
  }</section>`;
}

function announcementRow(a) {
  const info = [
    a.timeControl ? t('play.conditions', { days: a.timeControl.days, moves: a.timeControl.moves }) : '',
    a.participants ? `${a.registered ?? 0}/${a.participants}` : t('tour.players', { n: Number(a.registered) || 0 }),
    a.startDate ? formatDate(a.startDate) : '',
  ].filter(Boolean);
  return html`<a class="link-row announcement-row" href="${`/spielen/ausschreibung/${encodeURIComponent(a.id)}`}" data-link><strong>${a.title ?? ''}</strong><small class="muted">${info.join(' · ')}</small></a>`;
}

export default async function play(ctx) {
  ctx.setHeader(t('tab.play'));
  const signedIn = !!store.get('user');
  const view = ctx.query.v === 'ann' || !signedIn ? 'ann' : 'ch';
  let run = 0;

  draw(ctx, html`${segment([{ key: 'ch', label: t('play.challenges') }, { key: 'ann', label: t('play.announcements') }], view, 'play')}<div data-body></div>`);
  const body = () => ctx.el.querySelector('[data-body]');

  async function loadChallenges() {
    const my = ++run;
    render(body(), loading());
    try {
      const [incoming, mine] = await Promise.all([get('/api/challenges/incoming', undefined, { ttl: 0 }), get('/api/challenges/mine', undefined, { ttl: 0 })]);
      if (!ctx.isCurrent() || my !== run) return;
      const direct = Array.isArray(incoming?.directChallenges) ? incoming.directChallenges : [];
      const open = Array.isArray(incoming?.publicChallenges) ? incoming.publicChallenges : [];
      const sent = mine?.challenges ?? mine?.items ?? [];
      ctx.setBadges({ herausforderungen: direct.length });
      render(
        body(),
        html`<p><a class="btn" href="/spielen/neu" data-link>+ ${t('play.new')}</a></p>${group(t('play.incoming'), direct, 'in')}${group(t('play.open'), open, 'open')}${group(t('play.sent'), Array.isArray(sent) ? sent : [], 'mine')}`,
      );
    } catch (err) {
      if (!ctx.isCurrent() || my !== run) return;
      render(body(), errorBox(err));
    }
  }

  async function loadAnnouncements() {
    const my = ++run;
    render(body(), loading());
    try {
      const answer = await get('/api/announcements', { section: 'open', pageSize: 50 }, { auth: signedIn ? undefined : false });
      if (!ctx.isCurrent() || my !== run) return;
      const items = Array.isArray(answer?.items) ? answer.items : [];
      render(
        body(),
        html`<section class="card" data-announcements>${items.length ? items.map(announcementRow) : html`<p class="muted">${t('tour.empty')}</p>`}</section>${
          signedIn ? '' : html`<p><button type="button" class="btn" data-login>${t('login.button')}</button></p>`
        }`,
      );
    } catch (err) {
      if (!ctx.isCurrent() || my !== run) return;
      render(body(), errorBox(err));
    }
  }

  const load = () => (view === 'ch' ? loadChallenges() : loadAnnouncements());

  async function act(button) {
    const row = button.closest('[data-challenge]');
    const id = encodeURIComponent(row.dataset.challenge);
    const what = button.dataset.act;
    button.disabled = true;
    try {
      if (what === 'accept') {
        const answer = await post(`/api/challenges/${id}/accept`, {});
        toast(t('play.accepted'));
        plugins.push?.maybeAskPush?.('challenge');
        const game = Array.isArray(answer?.games) ? answer.games[0] : null;
        if (!ctx.isCurrent()) return;
        if (game?.id !== undefined && game?.id !== null) ctx.navigate(`/partien/${encodeURIComponent(game.id)}`);
        else load();
        return;
      }
      if (what === 'decline') {
        await post(`/api/challenges/${id}/decline`, {});
        toast(t('play.declined'));
      } else {
        await del(`/api/challenges/${id}`);
        toast(t('play.withdrawn'));
      }
      if (ctx.isCurrent()) load();
    } catch (err) {
      button.disabled = false;
      toast(errorText(err), { error: true });
    }
  }

  ctx.el.onclick = (e) => {
    const tab = e.target.closest?.('[data-segment="play"] [data-key]');
    if (tab) {
      const key = tab.dataset.key;
      if (key === 'ch' && !signedIn) {
        askLogin('/spielen?v=ch');
        return;
      }
      if (key !== view) ctx.navigate(`/spielen?v=${key}`, { replace: true });
      return;
    }
    const button = e.target.closest?.('[data-act]');
    if (button) return act(button);
    if (e.target.closest?.('[data-login]')) {
      login('/spielen').catch((err) => console.error('login', err));
      return;
    }
    if (e.target.closest?.('[data-retry]')) load();
  };
  load();
  return () => {
    run++;
  };
}
