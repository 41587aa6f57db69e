// A player's page: head with photo, name and actions, ratings with the rating chart, results, facts and
// the first running and finished games. The chart's history is fetched once per chess type; the range
// chips redraw from it.

import { get } from '../api.js';
import { API_FEATURES, WEBSITE } from '../config.js';
import { chartGeometry, cleanPoints, rangeFilter } from '../elochart.js';
import { neutral } from '../gamelists.js';
import { formatDate, getLang, t } from '../i18n.js';
import {
  actionsFor,
  age,
  displayName,
  guestActionsFor,
  photoUrl,
  placeText,
  playerGamesPath,
  resultStats,
  vnTitleInfo,
} from '../player.js';
import { store } from '../store.js';
import { html, render } from '../ui/dom.js';
import { askLogin } from '../ui/guest.js';
import { empty, errorBox, gameRow, loading, medal } from '../ui/parts.js';

const TTL = 600000;
const RANGES = [
  ['365', 'player.range.year'],
  ['1095', 'player.range.3years'],
  ['all', 'player.range.all'],
];
const CU_VALUES = new Set(['none', 'db', 'antipatzer', 'difficult', 'generell']);

const draw = (ctx, tpl) => render(ctx.el, html`<div data-view="player">${tpl}</div>`);

function number(v, digits = 1) {
  try {
    return new Intl.NumberFormat(getLang(), { maximumFractionDigits: digits }).format(v);
  } catch {
    return String(v);
  }
}

function head(p, self, signedIn) {
  const nick = p.nick ?? '';
  const title = vnTitleInfo(p.vnTitle);
  const src = p.photoHidden ? null : photoUrl(p.photoPath, WEBSITE);
  const photo = src
    ? html`<img class="avatar avatar-photo" src="${src}" width="56" height="56" alt="">`
    : html`<span class="avatar avatar-big" aria-hidden="true">${String(nick).slice(0, 1).toUpperCase()}</span>`;
  const badges = [
    p.status === 'deceased' ? t('player.deceased') : '',
    p.status === 'anonymized' ? t('player.anonymized') : '',
    p.accountStatus === 'approved' ? t('player.confirmed') : '',
  ].filter(Boolean);
  const acts = signedIn ? actionsFor(p, self) : guestActionsFor(p);
  const enc = encodeURIComponent(nick);
  const buttons = signedIn
    ? html`${acts.challenge ? html`<a class="btn" href="${`/spielen/neu?gegner=${enc}`}" data-link data-action="challenge">${t('player.challenge')}</a>` : ''}${
        acts.message ? html`<a class="btn btn-secondary" href="${`/nachrichten/neu?an=${enc}`}" data-link data-action="message">${t('player.message')}</a>` : ''
      }`
    : html`${acts.challenge ? html`<button type="button" class="btn" data-guest-action="challenge">${t('player.challenge')}</button>` : ''}${
        acts.message ? html`<button type="button" class="btn btn-secondary" data-guest-action="message">${t('player.message')}</button>` : ''
      }`;
  const name = displayName(p);
  return html`<section class="card player-head" data-head>${photo}<div class="player-id"><h1 class="card-title">${title?.valid ? medal(title.medal) : ''}${
    p.iccfTitle && p.iccfTitle !== '--' ? html`<span class="title">${p.iccfTitle}</span> ` : ''
  }<span data-nick>${nick}${p.status === 'deceased' ? ' †' : ''}</span></h1>${name ? html`<p class="muted">${name}</p>` : ''}${
    badges.length ? html`<p class="muted" data-badges>${badges.join(' · ')}</p>` : ''
  }${p.vacationUntil ? html`<p><span class="chip chip-vacation">${t('player.vacation', { date: formatDate(p.vacationUntil) })}</span></p>` : ''}<p class="btn-row">${buttons}${
    self ? html`<a class="btn btn-secondary" href="/konto/profil" data-link>${t('player.editOwn')}</a>` : ''
  }</p></div></section>`;
}

function ratingsCard(p, types) {
  const rows = types.map((type) => {
    const r = p.ratings?.[type] ?? {};
    const line = [
      r.rank !== undefined && r.rank !== null ? t('player.rank', { n: r.rank }) : '',
      typeof r.ratedGames === 'number' ? t('player.rated', { n: r.ratedGames }) : '',
      r.performance !== undefined && r.performance !== null ? t('player.performance', { n: r.performance }) : '',
    ].filter(Boolean);
    return html`<div class="rating-row"><span>${t(type === 'c960' ? 'play.c960' : 'play.classic')}</span><strong>${r.elo ?? '–'}</strong>${
      line.length ? html`<small class="muted">${line.join(' · ')}</small>` : ''
    }</div>`;
  });
  return html`<section class="card" data-ratings><h2 class="card-title">${t('player.ratings')}</h2>${rows}<div class="chart-box" data-chart></div></section>`;
}

function resultsCard(p) {
  const s = resultStats(p);
  if (!s) return '';
  const rates = [
    s.winRate !== null ? t('player.winRate', { n: number(s.winRate) }) : '',
    s.timeoutRate !== null ? t('player.timeoutRate', { n: number(s.timeoutRate) }) : '',
  ].filter(Boolean);
  const wins = p.tournamentSuccesses ?? {};
  const anyWin = ['first', 'second', 'third'].some((k) => Number(wins[k]) > 0);
  const cell = (key, v) => html`<div class="stat"><strong>${v}</strong><small class="muted">${t(key)}</small></div>`;
  return html`<section class="card" data-results><h2 class="card-title">${t('player.results')}</h2><div class="stats">${cell('player.won', s.won)}${cell('player.drawn', s.drawn)}${cell('player.lost', s.lost)}${cell('player.running', s.running)}</div>${
    rates.length ? html`<p class="muted">${rates.join(' · ')}</p>` : ''
  }${anyWin ? html`<p>${t('player.tournamentWins', { a: Number(wins.first) || 0, b: Number(wins.second) || 0, c: Number(wins.third) || 0 })}</p>` : ''}</section>`;
}

function facts(p, options) {
  const out = [];
  const add = (key, value) => {
    if (value !== null && value !== undefined && value !== '') out.push([key, value]);
  };
  const title = vnTitleInfo(p.vnTitle);
  if (title) {
    const until = title.valid && title.validUntil ? ` (${t('player.validUntil', { date: formatDate(title.validUntil) })})` : '';
    add('player.titleRow', `veldaKorrin: ${title.valid ? '' : `${t('players.vn.ex')} `}${t(`players.vn.${title.medal}`)}${until}`);
  }
  add('player.place', placeText(p, options));
  add('player.age', age(p.birthDate));
  if (p.gender === 'm' || p.gender === 'w') add('reg.gender', t(`reg.gender.${p.gender}`));
  add('player.level', p.experienceLevel?.label);
  if (p.memberSince) add('player.since', formatDate(p.memberSince));
  if (p.lastSeen) add('player.lastSeen', formatDate(p.lastSeen));
  if (typeof p.visits === 'number') add('player.visits', number(p.visits, 0));
  if (CU_VALUES.has(p.computerUse?.own)) add('acc.cuOwn', t(`acc.cu.own.${p.computerUse.own}`));
  if (CU_VALUES.has(p.computerUse?.opponent)) add('acc.cuOpp', t(`acc.cu.opp.${p.computerUse.opponent}`));
  const teams = (Array.isArray(p.teams) ? p.teams : []).map((x) => (typeof x === 'string' ? x : x?.name)).filter(Boolean);
  if (teams.length) add('player.team', teams.join(', '));
  const iccf = [p.iccf?.elo, p.iccf?.number ? `#${p.iccf.number}` : null].filter((v) => v !== null && v !== undefined && v !== '');
  if (iccf.length) add('player.iccf', iccf.join(' · '));
  add('reg.email', p.email);
  return out;
}

function aboutCard(p, options) {
  const list = facts(p, options);
  const description = typeof p.description === 'string' ? p.description.trim() : '';
  if (!list.length && !description) return '';
  return html`<section class="card" data-about><h2 class="card-title">${t('player.about')}</h2>${
    list.length ? html`<dl class="facts">${list.map(([key, value]) => html`<dt>${t(key)}</dt><dd>${value}</dd>`)}</dl>` : ''
  }${description ? html`<p class="description">${description}</p>` : ''}</section>`;
}

function gamesCard(status) {
  return html`<section class="card" data-games="${status}">${loading()}</section>`;
}

// ---- the chart

function chartSvg(g) {
  const { l, r } = g.pad;
  const summary = t('player.eloSummary', {
    from: formatDate(g.first.date),
    a: g.first.elo,
    to: formatDate(g.last.date),
    b: g.last.elo,
    min: g.min,
    max: g.max,
  });
  return html`<figure class="elo-chart"><svg viewBox="0 0 ${g.width} ${g.height}" width="100%" role="img" aria-label="${summary}" font-size="10">${g.yTicks.map(
    (k) => html`<line x1="${l}" x2="${g.width - r}" y1="${k.y}" y2="${k.y}" stroke="currentColor" stroke-opacity="0.15"></line><text x="${l - 4}" y="${k.y + 4}" text-anchor="end" fill="currentColor">${k.label}</text>`,
  )}${g.xTicks.map((k) => html`<text x="${k.x}" y="${g.height - 4}" text-anchor="middle" fill="currentColor">${k.label}</text>`)}<path d="${g.path}" fill="none" stroke="currentColor" stroke-width="1.5" class="elo-line"></path>${g.dots.map(
    (d) => html`<circle cx="${d.cx}" cy="${d.cy}" r="2.5" fill="currentColor"><title>${`${formatDate(d.point.date)}: ${d.point.elo}`}</title></circle>`,
  )}</svg><figcaption class="muted">${summary}</figcaption></figure>`;
}

function createChart(ctx, p, types, self) {
  const histories = new Map();
  const state = { type: types[0] ?? 'std', range: '1095' };
  const box = () => ctx.el.querySelector('[data-chart]');
  const enc = encodeURIComponent(p.nick ?? '');

  function controls() {
    const chip = (attr, key, label, on) => html`<button type="button" class="chip" ${attr}="${key}" aria-pressed="${String(on)}">${label}</button>`;
    return html`<div class="chips">${types.length > 1 ? types.map((k) => chip('data-chart-type', k, t(k === 'c960' ? 'play.c960' : 'play.classic'), k === state.type)) : ''}${RANGES.map(([k, label]) =>
      chip('data-chart-range', k, t(label), k === state.range),
    )}</div>`;
  }

  function recalc(points) {
    if (!self || !API_FEATURES.eloCalc) return '';
    const steps = points.filter((q) => q.logId !== null && q.logId !== undefined).slice(-5).reverse();
    if (!steps.length) return '';
    return html`<details class="recalc"><summary>${t('player.recalc')}</summary><ul>${steps.map(
      (q) => html`<li><a href="${`/hilfsmittel/elo-rechner?log=${encodeURIComponent(q.logId)}`}" data-link>${formatDate(q.date)} · ${q.elo}</a></li>`,
    )}</ul></details>`;
  }

  function redraw() {
    const el = box();
    if (!el) return;
    const history = histories.get(state.type);
    if (!history || history.pending) {
      render(el, html`${controls()}${loading()}`);
      return;
    }
    if (history.error) {
      // The members-only notice stands alone: no filter would change it.
      render(el, html`${history.membersOnly ? '' : controls()}<p class="muted" data-chart-error>${history.error}</p>`);
      return;
    }
    const width = Math.min(600, Math.max(260, el.clientWidth || 320));
    const g = chartGeometry(rangeFilter(history.points, state.range === 'all' ? 'all' : Number(state.range)), { width, height: 170 });
    render(el, html`${controls()}${g ? chartSvg(g) : html`<p class="muted">${t('player.eloNone')}</p>`}${recalc(history.points)}`);
  }

  async function fetchHistory(type) {
    if (histories.has(type)) return redraw();
    histories.set(type, { pending: true });
    redraw();
    try {
      const answer = await get(`/api/players/${enc}/elo-history`, { chessType: type }, { ttl: TTL });
      histories.set(type, { points: cleanPoints(answer?.points) });
    } catch (err) {
      const key = err?.code === 'members_only' ? 'player.eloMembers' : err?.code === 'elo_log_private' ? 'player.eloPrivate' : 'player.eloUnavailable';
      histories.set(type, { error: t(key), membersOnly: err?.code === 'members_only' });
    }
    if (ctx.isCurrent() && state.type === type) redraw();
  }

  return {
    start() {
      if (p.eloHistoryVisible === false) {
        render(box(), html`<p class="muted">${t('player.eloMembers')}</p>`);
        return;
      }
      fetchHistory(state.type);
    },
    click(target) {
      const type = target.closest?.('[data-chart-type]');
      const range = target.closest?.('[data-chart-range]');
      if (type) {
        state.type = type.dataset.chartType;
        fetchHistory(state.type);
        return true;
      }
      if (range) {
        state.range = range.dataset.chartRange;
        redraw();
        return true;
      }
      return false;
    },
  };
}

// ---- the game cards

async function loadGames(ctx, p, self, status) {
  const card = ctx.el.querySelector(`[data-games="${status}"]`);
  if (!card) return;
  const key = status === 'running' ? 'player.runningGames' : 'player.finishedGames';
  const path = playerGamesPath(p.nick, status);
  try {
    const answer = await get('/api/games/search', { playerId: p.id, status, page: 1, pageSize: 10 });
    if (!ctx.isCurrent()) return;
    const raw = Array.isArray(answer?.items) ? answer.items : [];
    const items = self ? raw : neutral(raw);
    const total = typeof answer?.total === 'number' ? answer.total : items.length;
    render(
      card,
      html`<h2 class="card-title"><a href="${path}" data-link>${t(key)} <span class="badge">${total}</span></a></h2>${
        items.length ? html`<div class="game-list">${items.map((g) => gameRow({ ...g, gameId: g.gameId ?? g.id }))}</div>` : html`<p class="muted">${t('player.noGames')}</p>`
      }${total > items.length ? html`<a class="link-row" href="${path}" data-link data-all-games>${t('player.allGames', { n: total })}</a>` : ''}`,
    );
  } catch (err) {
    if (!ctx.isCurrent()) return;
    render(card, html`<h2 class="card-title">${t(key)}</h2>${errorBox(err, { home: false })}`);
  }
}

export default async function player(ctx) {
  const nick = ctx.params.nick ?? '';
  ctx.setHeader(nick, '/spieler');
  draw(ctx, loading());
  let p;
  try {
    const answer = await get(`/api/players/${encodeURIComponent(nick)}`, { lang: getLang() });
    p = answer?.player ?? answer;
  } catch (err) {
    if (!ctx.isCurrent()) return;
    if (err?.code === 'player_not_found') draw(ctx, empty(t('player.notFound')));
    else draw(ctx, errorBox(err));
    ctx.el.onclick = (e) => {
      if (e.target.closest?.('[data-retry]')) ctx.navigate(ctx.path, { replace: true });
    };
    return;
  }
  let options = null;
  try {
    options = await get('/api/registration/options', { lang: getLang() }, { auth: false, ttl: TTL });
  } catch {
    // Without the options, codes stand for their names.
  }
  if (!ctx.isCurrent()) return;

  const user = store.get('user');
  const signedIn = !!user;
  const self = signedIn && String(user.nickname ?? user.nick ?? '').toLowerCase() === String(p.nick ?? '').toLowerCase();
  const listed = Array.isArray(p.chessTypes) && p.chessTypes.length ? p.chessTypes : ['std', 'c960'];
  const types = listed.filter((k) => p.ratings && Object.hasOwn(p.ratings, k));
  draw(ctx, html`${head(p, self, signedIn)}${ratingsCard(p, types)}${resultsCard(p)}${aboutCard(p, options)}${gamesCard('running')}${gamesCard('finished')}`);

  // A photo that does not load gives way to the initial.
  const onImageError = (e) => {
    if (!e.target?.matches?.('img.avatar-photo')) return;
    const initial = document.createElement('span');
    initial.className = 'avatar avatar-big';
    initial.setAttribute('aria-hidden', 'true');
    initial.textContent = String(p.nick ?? '').slice(0, 1).toUpperCase();
    e.target.replaceWith(initial);
  };
  ctx.el.addEventListener('error', onImageError, true);

  const chart = createChart(ctx, p, types, self);
  ctx.el.onclick = (e) => {
    if (chart.click(e.target)) return;
    if (e.target.closest?.('[data-guest-action]')) {
      askLogin(ctx.path);
      return;
    }
    const card = e.target.closest?.('[data-retry]')?.closest('[data-games]');
    if (card) loadGames(ctx, p, self, card.dataset.games);
  };
  chart.start();
  loadGames(ctx, p, self, 'running');
  loadGames(ctx, p, self, 'finished');
  return () => ctx.el.removeEventListener('error', onImageError, true);
}
