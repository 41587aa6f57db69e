// A player's page: head with photo, name and actions, ratings with the rating chart, results, facts and
// the first running and finished games. The cards are drawn in community/player/cards.js, the chart in
// community/player/chart.js, the game cards in community/player/games.js.

import { getLang, t } from '../i18n.js';
import { html, render } from '../ui/dom.js';
import { askLogin } from '../ui/guest.js';
import { empty, errorBox, loading } from '../ui/parts.js';
import { aboutCard, gamesCard, head, ratingsCard, resultsCard } from './player/cards.js';
import { createChart } from './player/chart.js';
import { loadGames } from './player/games.js';

const TTL = 600000;

const draw = (ctx, tpl) => render(ctx.el, html`<div data-view="player">${tpl}</div>`);

export default async function player(ctx) {
  const { api, store, clock } = ctx;
  const nick = ctx.params.nick ?? '';
  ctx.setHeader(nick, '/spieler');
  draw(ctx, loading());
  let p;
  try {
    const answer = await api.get(`/api/players/${encodeURIComponent(nick)}`, { lang: getLang() });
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
    options = await api.get('/api/registration/options', { lang: getLang() }, { auth: false, ttl: TTL });
  } catch {
    // Without the options, codes stand for their names.
  }
  if (!ctx.isCurrent()) return;

  const user = store.get('user');
  const signedIn = !!user;
  const self = signedIn && String(user.nickname ?? user.nick ?? '').toLowerCase() === String(p.nick ?? '').toLowerCase();
  const listed = Array.isArray(p.chessTypes) && p.chessTypes.length ? p.chessTypes : ['std', 'c960'];
  const types = listed.filter((k) => p.ratings && Object.hasOwn(p.ratings, k));
  draw(ctx, html`${head(p, self, signedIn)}${ratingsCard(p, types)}${resultsCard(p)}${aboutCard(p, options, new Date(clock.now()))}${gamesCard('running')}${gamesCard('finished')}`);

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
  // The chart is drawn for its box's width: a resized window draws it again.
  const sizes = globalThis.ResizeObserver ? new ResizeObserver(() => chart.resized()) : null;
  const chartBox = ctx.el.querySelector('[data-chart]');
  if (sizes && chartBox) sizes.observe(chartBox);
  loadGames(ctx, p, self, 'running');
  loadGames(ctx, p, self, 'finished');
  return () => {
    sizes?.disconnect();
    ctx.el.removeEventListener('error', onImageError, true);
  };
}
