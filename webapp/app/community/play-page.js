// The play page: a member's challenges (received, open to all, sent) with accept, decline and withdraw, and
// the open tournament announcements.

import { login } from '../auth.js';
import { colorText } from './challenge.js';
import { formatDate, t } from '../i18n.js';
import { plugins } from '../plugins.js';
import { hasProfiles, playerPath } from '../routes.js';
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

// The page's own state: which list it shows and its load counter, so that an overtaken answer is dropped.
function pageOf(ctx) {
  const signedIn = !!ctx.store.get('user');
  return { ctx, signedIn, view: ctx.query.v === 'ann' || !signedIn ? 'ann' : 'ch', run: 0 };
}

const bodyOf = (page) => page.ctx.el.querySelector('[data-body]');
const overtaken = (page, my) => !page.ctx.isCurrent() || my !== page.run;

async function loadChallenges(page) {
  const { ctx } = page;
  const my = ++page.run;
  render(bodyOf(page), loading());
  try {
    const [incoming, mine] = await Promise.all([ctx.api.get('/api/challenges/incoming', undefined, { ttl: 0 }), ctx.api.get('/api/challenges/mine', undefined, { ttl: 0 })]);
    if (overtaken(page, my)) return;
    const direct = Array.isArray(incoming?.directChallenges) ? incoming.directChallenges : [];
    const open = Array.isArray(incoming?.publicChallenges) ? incoming.publicChallenges : [];
    const sent = mine?.challenges ?? mine?.items ?? [];
    ctx.setBadges({ herausforderungen: direct.length });
    render(
      bodyOf(page),
      html`<p><a class="btn" href="/spielen/neu" data-link>+ ${t('play.new')}</a></p>${group(t('play.incoming'), direct, 'in')}${group(t('play.open'), open, 'open')}${group(t('play.sent'), Array.isArray(sent) ? sent : [], 'mine')}`,
    );
  } catch (err) {
    if (overtaken(page, my)) return;
    render(bodyOf(page), errorBox(err));
  }
}

async function loadAnnouncements(page) {
  const { ctx, signedIn } = page;
  const my = ++page.run;
  render(bodyOf(page), loading());
  try {
    const answer = await ctx.api.get('/api/announcements', { section: 'open', pageSize: 50 }, { auth: signedIn ? undefined : false });
    if (overtaken(page, my)) return;
    const items = Array.isArray(answer?.items) ? answer.items : [];
    render(
      bodyOf(page),
      html`<section class="card" data-announcements>${items.length ? items.map(announcementRow) : html`<p class="muted">${t('tour.empty')}</p>`}</section>${
        signedIn ? '' : html`<p><button type="button" class="btn" data-login>${t('login.button')}</button></p>`
      }`,
    );
  } catch (err) {
    if (overtaken(page, my)) return;
    render(bodyOf(page), errorBox(err));
  }
}

const load = (page) => (page.view === 'ch' ? loadChallenges(page) : loadAnnouncements(page));

// Accept opens the new game when the service names one; decline and withdraw reload the list.
async function act(page, button) {
  const { ctx } = page;
  const row = button.closest('[data-challenge]');
  const id = encodeURIComponent(row.dataset.challenge);
  const what = button.dataset.act;
  button.disabled = true;
  try {
    if (what === 'accept') {
      const answer = await ctx.api.post(`/api/challenges/${id}/accept`, {});
      toast(t('play.accepted'));
      plugins.push?.maybeAskPush?.('challenge');
      const game = Array.isArray(answer?.games) ? answer.games[0] : null;
      if (!ctx.isCurrent()) return;
      if (game?.id !== undefined && game?.id !== null) ctx.navigate(`/partien/${encodeURIComponent(game.id)}`);
      else load(page);
      return;
    }
    if (what === 'decline') {
      await ctx.api.post(`/api/challenges/${id}/decline`, {});
      toast(t('play.declined'));
    } else {
      await ctx.api.del(`/api/challenges/${id}`);
      toast(t('play.withdrawn'));
    }
    if (ctx.isCurrent()) load(page);
  } catch (err) {
    button.disabled = false;
    toast(errorText(err), { error: true });
  }
}

function onClick(page, e) {
  const { ctx } = page;
  const tab = e.target.closest?.('[data-segment="play"] [data-key]');
  if (tab) {
    const key = tab.dataset.key;
    if (key === 'ch' && !page.signedIn) {
      askLogin('/spielen?v=ch');
      return;
    }
    if (key !== page.view) ctx.navigate(`/spielen?v=${key}`, { replace: true });
    return;
  }
  const button = e.target.closest?.('[data-act]');
  if (button) return act(page, button);
  if (e.target.closest?.('[data-login]')) {
    login('/spielen').catch((err) => console.error('login', err));
    return;
  }
  if (e.target.closest?.('[data-retry]')) load(page);
}

export default async function play(ctx) {
  ctx.setHeader(t('tab.play'));
  const page = pageOf(ctx);
  draw(ctx, html`${segment([{ key: 'ch', label: t('play.challenges') }, { key: 'ann', label: t('play.announcements') }], page.view, 'play')}<div data-body></div>`);
  ctx.el.onclick = (e) => onClick(page, e);
  load(page);
  return () => {
    page.run++;
  };
}
