// The cards of a player's page: the head with photo, name and actions, the ratings, the results, the facts
// and the frames of the game cards.

import { WEBSITE } from '../../config.js';
import { formatDate, getLang, t } from '../../i18n.js';
import { actionsFor, age, displayName, guestActionsFor, photoUrl, placeText, resultStats, vnTitleInfo } from '../player.js';
import { html } from '../../ui/dom.js';
import { loading, medal } from '../../ui/parts.js';

const CU_VALUES = new Set(['none', 'db', 'antipatzer', 'difficult', 'generell']);

function number(v, digits = 1) {
  try {
    return new Intl.NumberFormat(getLang(), { maximumFractionDigits: digits }).format(v);
  } catch {
    return String(v);
  }
}

export function head(p, self, signedIn) {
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

export function ratingsCard(p, types) {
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

export function resultsCard(p) {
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

function facts(p, options, today) {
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
  add('player.age', age(p.birthDate, today));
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

export function aboutCard(p, options, today) {
  const list = facts(p, options, today);
  const description = typeof p.description === 'string' ? p.description.trim() : '';
  if (!list.length && !description) return '';
  return html`<section class="card" data-about><h2 class="card-title">${t('player.about')}</h2>${
    list.length ? html`<dl class="facts">${list.map(([key, value]) => html`<dt>${t(key)}</dt><dd>${value}</dd>`)}</dl>` : ''
  }${description ? html`<p class="description">${description}</p>` : ''}</section>`;
}

export function gamesCard(status) {
  return html`<section class="card" data-games="${status}">${loading()}</section>`;
}
