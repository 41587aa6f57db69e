// A player's full list of running or finished games, page by page. Somebody else's games are shown without
// the reader's colours.

import { PLAYER_PAGE, neutral } from '../gamelists.js';
import { getLang, t } from '../i18n.js';
import { playerGamesPath, statusFromArt } from './player.js';
import { playerPath } from '../routes.js';
import { html, render } from '../ui/dom.js';
import { empty, errorBox, gameRow, loading, segment } from '../ui/parts.js';

const draw = (ctx, tpl) => render(ctx.el, html`<div data-view="playerGames">${tpl}</div>`);

export default async function playerGames(ctx) {
  const nick = ctx.params.nick ?? '';
  const status = statusFromArt(ctx.query.art);
  ctx.setHeader(nick, playerPath(nick));
  draw(ctx, loading());

  let p;
  try {
    const answer = await ctx.api.get(`/api/players/${encodeURIComponent(nick)}`, { lang: getLang() });
    p = answer?.player ?? answer;
  } catch (err) {
    if (!ctx.isCurrent()) return undefined;
    draw(ctx, err?.code === 'player_not_found' ? empty(t('player.notFound')) : errorBox(err));
    // The retry keeps the address with its query, so that it asks for the same list again.
    const query = new URLSearchParams(ctx.query).toString();
    ctx.el.onclick = (e) => {
      if (e.target.closest?.('[data-retry]')) ctx.navigate(query ? `${ctx.path}?${query}` : ctx.path, { replace: true });
    };
    return undefined;
  }
  if (!ctx.isCurrent()) return undefined;

  const user = ctx.store.get('user');
  const self = !!user && String(user.nickname ?? user.nick ?? '').toLowerCase() === String(p.nick ?? '').toLowerCase();
  const items = [];
  let page = 0;
  let total = null;
  let more = false;
  let run = 0;

  draw(
    ctx,
    html`${segment([{ key: 'running', label: t('player.runningGames') }, { key: 'finished', label: t('player.finishedGames') }], status, 'player-games')}<p class="muted" data-total aria-live="polite"></p><section class="card list-card" data-list></section><div data-more-box></div>`,
  );
  const $ = (sel) => ctx.el.querySelector(sel);

  function drawList(tail = '') {
    render($('[data-total]'), total !== null ? t('player.gamesShown', { n: items.length, total }) : '');
    render(
      $('[data-list]'),
      html`${items.length ? html`<div class="game-list">${items.map((g) => gameRow({ ...g, gameId: g.gameId ?? g.id }))}</div>` : tail ? '' : empty(t('player.noGames'))}${tail}`,
    );
    // After a failed next page the button comes back beside the error box: either asks for that page again.
    render($('[data-more-box]'), more ? html`<p><button type="button" class="btn btn-secondary" data-more>${t('common.more')}</button></p>` : '');
  }

  async function load() {
    const my = ++run;
    const next = page + 1;
    if (!items.length) render($('[data-list]'), loading());
    $('[data-more]')?.setAttribute('disabled', '');
    try {
      const answer = await ctx.api.get('/api/games/search', { playerId: p.id, status, page: next, pageSize: PLAYER_PAGE });
      if (!ctx.isCurrent() || my !== run) return;
      const got = Array.isArray(answer?.items) ? answer.items : [];
      items.push(...(self ? got : neutral(got)));
      page = next;
      total = typeof answer?.total === 'number' ? answer.total : null;
      more = total !== null ? total > items.length : answer?.hasMore === true;
      drawList();
    } catch (err) {
      if (!ctx.isCurrent() || my !== run) return;
      // The page number stays where it was, so that retrying asks for the failed page again.
      drawList(errorBox(err, { home: false }));
    }
  }

  ctx.el.onclick = (e) => {
    const tab = e.target.closest?.('[data-segment="player-games"] [data-key]');
    if (tab) {
      if (tab.dataset.key !== status) ctx.navigate(playerGamesPath(p.nick ?? nick, tab.dataset.key), { replace: true });
      return;
    }
    if (e.target.closest?.('[data-more]') || e.target.closest?.('[data-retry]')) load();
  };
  load();
  return () => {
    run++;
  };
}
