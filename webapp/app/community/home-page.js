// The home page: a member's dashboard (draw offers, games to move, challenges, messages, news), which
// refreshes itself after game events, when the API is back and when the page is shown again; a guest's
// welcome card with the news.

import { login } from '../auth.js';
import { conditions } from './challenge.js';
import { API_FEATURES } from '../config.js';
import { guestNewsAsk } from '../early.js';
import { itemId, isQueued } from '../gamelists.js';
import { formatDate, getLang, t } from '../i18n.js';
import { NEWS_COUNT, newsEntries } from './news.js';
import { html, raw, render, sanitize } from '../ui/dom.js';
import { errorBox, gameRow, loading, withName } from '../ui/parts.js';
import { iconSvg } from '../ui/tabicons.js';
import { TAB_ICON_SET } from '../config.js';

export { conditions };

/** Wait after a game event before the dashboard reloads; further events within it restart the wait. */
export const EVENT_WAIT = 1500;

const draw = (ctx, tpl) => render(ctx.el, html`<div data-view="home">${tpl}</div>`);
const count = (n) => html` <span class="badge">${n}</span>`;
const letter = (nick) => html`<span class="avatar" aria-hidden="true">${String(nick ?? '?').slice(0, 1).toUpperCase()}</span>`;

function rankingRow() {
  if (!API_FEATURES.playerRanking) return '';
  return html`<a class="card link-row" href="/spieler" data-link data-ranking>${t('players.homeLink')}</a>`;
}

// ---- news

function meta(entry) {
  return html`<span class="news-meta muted">${entry.date ? formatDate(entry.date) : ''}${entry.isNew ? html` · <span class="news-new">●</span>` : ''}</span>`;
}

function newsItem(entry) {
  if (entry.type === 'news') {
    return html`<article class="news-item" data-news="${entry.key}"><button type="button" class="news-head" aria-expanded="false" data-news-toggle="${entry.key}">${meta(entry)}<strong class="news-title">${entry.title}</strong><span class="news-teaser">${entry.teaser}</span></button><div class="news-body" hidden></div></article>`;
  }
  const start = entry.type === 'turnierstart';
  const teaser = start
    ? entry.groups > 1
      ? t('news.startedGroups', { n: entry.groups })
      : t('news.started')
    : entry.deadline
      ? t('news.deadline', { date: formatDate(entry.deadline) })
      : t('news.announcementOpen');
  return html`<a class="news-item news-link" href="${entry.href}" data-link><span class="news-tag">${raw(iconSvg(TAB_ICON_SET, start ? 'turniere' : 'herausforderungen'))} ${t(`news.tag.${entry.type}`)}</span>${meta(entry)}<strong class="news-title">${entry.name}</strong><span class="news-teaser">${teaser}</span></a>`;
}

/**
 * The news card and what opening an article needs: the HTML of each article stays a string here and enters
 * the document only cleaned, at its first opening (hidden markup would still load images and run handlers).
 */
function newsCard(items) {
  const entries = newsEntries(items);
  const bodies = new Map(entries.filter((e) => e.type === 'news').map((e) => [e.key, e.html]));
  const tpl = entries.length ? html`<section class="card news" data-news-card><h2 class="card-title">${t('home.news')}</h2>${entries.map(newsItem)}</section>` : '';
  return { tpl, bodies };
}

function toggleNews(root, button, bodies) {
  const item = button.closest('[data-news]');
  const body = item?.querySelector('.news-body');
  if (!body) return;
  const open = button.getAttribute('aria-expanded') !== 'true';
  if (open && bodies.has(button.dataset.newsToggle)) {
    body.innerHTML = sanitize(bodies.get(button.dataset.newsToggle));
    bodies.delete(button.dataset.newsToggle);
  }
  button.setAttribute('aria-expanded', String(open));
  body.hidden = !open;
  item.classList.toggle('open', open);
}

// ---- the member's dashboard

function drawOffers(offers) {
  if (!offers.length) return '';
  return html`<section class="card" data-draw-offers><h2 class="card-title">${t('home.drawOffers')}${count(offers.length)}</h2>${offers.map(
    (o) => html`<a class="link-row person-row" href="${`/partien/${encodeURIComponent(o.gameId)}`}" data-link>${letter(o.opponentNick)}<span>${t('game.drawOffered', { nick: withName(o.opponentNick, o.opponentRealName) })}</span></a>`,
  )}</section>`;
}

function toMoveCard(games, waiting, queued) {
  const list = games.length
    ? html`<div class="game-list">${games.map((g) => gameRow({ ...g, gameId: itemId(g) }, { restDays: g.restDays, queued: isQueued(g, queued) }))}</div>`
    : html`<p class="muted">${t('home.toMoveNone')}</p>`;
  return html`<section class="card" data-to-move><h2 class="card-title">${t('home.toMove')}${games.length ? html` <span class="badge badge-hot">${games.length}</span>` : ''}</h2>${list}${
    waiting ? html`<a class="link-row" href="/partien?f=running" data-link data-waiting>${t('home.waiting', { n: waiting })}</a>` : ''
  }</section>`;
}

function challengeCard(challenges) {
  if (!challenges.length) return '';
  return html`<section class="card" data-challenges><h2 class="card-title">${t('home.challenges')}${count(challenges.length)}</h2>${challenges.map(
    (c) => html`<a class="link-row person-row" href="/spielen" data-link>${letter(c.fromNick)}<span><strong>${c.fromNick ?? ''}</strong><br><small class="muted">${conditions(c.conditions)}</small></span></a>`,
  )}</section>`;
}

function dashboard(user, answer, queued, news) {
  const toMove = Array.isArray(answer.toMove) ? answer.toMove : [];
  const offers = Array.isArray(answer.pendingDrawOffers) ? answer.pendingDrawOffers : [];
  const challenges = Array.isArray(answer.challenges) ? answer.challenges : [];
  const unread = Number(answer.unreadMessages) || 0;
  const waiting = Number(answer.waitingCount) || 0;
  return html`<h1 class="hello">${t('home.hello', { nick: user?.nickname ?? user?.nick ?? '' })}</h1>${
    answer.offline ? html`<p class="banner banner-offline" role="status" data-offline>${t('app.offline')}</p>` : ''
  }${drawOffers(offers)}${toMoveCard(toMove, waiting, queued)}${challengeCard(challenges)}${
    unread ? html`<a class="card link-row" href="/nachrichten" data-link data-messages>${t('home.messages', { n: unread })}</a>` : ''
  }${rankingRow()}${news.tpl}`;
}

async function memberHome(ctx, user) {
  let bodies = new Map();
  let timer = null;
  let run = 0;
  let shown = false;

  async function load() {
    const mine = ++run;
    if (!shown) draw(ctx, loading());
    let answer;
    let queued;
    try {
      answer = await ctx.api.get('/api/dashboard', { lang: getLang() }, { offline: true, ttl: 0 });
      queued = await ctx.queue.queuedIds();
    } catch (err) {
      if (!ctx.isCurrent() || mine !== run) return;
      shown = false;
      draw(ctx, errorBox(err));
      return;
    }
    if (!ctx.isCurrent() || mine !== run) return;
    const toMove = Array.isArray(answer?.toMove) ? answer.toMove : [];
    ctx.setBadges({
      partien: toMove.length,
      herausforderungen: Array.isArray(answer?.challenges) ? answer.challenges.length : 0,
      notifications: Number(answer?.unreadMessages) || 0,
    });
    if (answer?.season && answer.season.theme !== undefined) ctx.store.set('season', answer.season.theme);
    const news = newsCard(answer?.news);
    bodies = news.bodies;
    shown = true;
    draw(ctx, dashboard(user, answer ?? {}, queued, news));
  }

  ctx.el.onclick = (e) => {
    const toggle = e.target.closest?.('[data-news-toggle]');
    if (toggle) return toggleNews(ctx.el, toggle, bodies);
    if (e.target.closest?.('[data-retry]')) load();
  };

  const onEvent = () => {
    clearTimeout(timer);
    timer = setTimeout(load, EVENT_WAIT);
  };
  const onVisible = () => {
    if (document.visibilityState === 'visible') load();
  };
  const offEvent = ctx.store.on('game-event', onEvent);
  const offBack = ctx.store.on('api-back', () => load());
  document.addEventListener('visibilitychange', onVisible);
  load();
  return () => {
    run++;
    clearTimeout(timer);
    offEvent();
    offBack();
    document.removeEventListener('visibilitychange', onVisible);
  };
}

// ---- the guest's page

async function guestNews({ api, platform }) {
  try {
    return (await api.get(...guestNewsAsk(getLang(), platform.osParam())))?.items;
  } catch (err) {
    if (err?.status !== 404) throw err;
    return (await api.get('/api/news', { lang: getLang(), pageSize: NEWS_COUNT, ...platform.osParam() }, { auth: false }))?.items;
  }
}

function welcome() {
  return html`<section class="card welcome" data-welcome><img src="/icons/icon.svg" width="72" height="72" alt=""><h1 class="card-title">${t('login.title')}</h1><p>${t('login.text')}</p><p class="btn-row"><button type="button" class="btn" data-login>${t('login.button')}</button><a class="btn btn-secondary" href="/registrieren" data-link>${t('login.register')}</a></p><p><a href="/passwort/vergessen" data-link>${t('pw.forgotLink')}</a></p><p class="muted">${t('login.guest')}</p></section>`;
}

async function guestHome(ctx) {
  let bodies = new Map();
  async function show() {
    draw(ctx, html`${welcome()}${rankingRow()}${loading()}`);
    let items;
    let failure = null;
    try {
      items = await guestNews(ctx);
    } catch (err) {
      failure = err;
    }
    if (!ctx.isCurrent()) return;
    const news = failure ? { tpl: errorBox(failure), bodies: new Map() } : newsCard(items);
    bodies = news.bodies;
    draw(ctx, html`${welcome()}${rankingRow()}${news.tpl}`);
  }
  ctx.el.onclick = (e) => {
    const toggle = e.target.closest?.('[data-news-toggle]');
    if (toggle) return toggleNews(ctx.el, toggle, bodies);
    if (e.target.closest?.('[data-login]')) {
      login('/').catch((err) => console.error('login', err));
      return;
    }
    if (e.target.closest?.('[data-retry]')) show();
  };
  await show();
}

export default async function home(ctx) {
  ctx.setHeader();
  const user = ctx.store.get('user');
  if (!user) {
    await guestHome(ctx);
    return undefined;
  }
  return memberHome(ctx, user);
}
