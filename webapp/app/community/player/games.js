// A game card of a player's page: the first running or finished games, with a link to all of them.

import { neutral } from '../../gamelists.js';
import { t } from '../../i18n.js';
import { playerGamesPath } from '../player.js';
import { html, render } from '../../ui/dom.js';
import { errorBox, gameRow } from '../../ui/parts.js';

export async function loadGames(ctx, p, self, status) {
  const card = ctx.el.querySelector(`[data-games="${status}"]`);
  if (!card) return;
  const key = status === 'running' ? 'player.runningGames' : 'player.finishedGames';
  const path = playerGamesPath(p.nick, status);
  try {
    const answer = await ctx.api.get('/api/games/search', { playerId: p.id, status, page: 1, pageSize: 10 });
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
