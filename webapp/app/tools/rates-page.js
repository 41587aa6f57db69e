// The success rates: results per ECO code or per first move, for all games or one player with a colour,
// with the way into the opening library and the explorer. Members only; the address keeps the settings.

import { replaceAddress } from '../address.js';
import { sanText } from '../chess.js';
import { API_FEATURES } from '../config.js';
import { formatDate, getLang, t } from '../i18n.js';
import { html, render } from '../ui/dom.js';
import { empty, errorText, failure, loading, membersGate, segment, wdlBar } from '../ui/parts.js';
import { percents } from './explorer.js';
import { PATH, rateLink, ratesErrorKey, ratesParams, ratesPath, ratesRequest } from './rates.js';

const TTL = 600000;

const draw = (ctx, tpl) => render(ctx.el, html`<div data-view="rates">${tpl}</div>`);

function count(n) {
  if (Number(n) === 1) return t('open.games', { n: 1 });
  let text = String(n);
  try {
    text = new Intl.NumberFormat(getLang()).format(Number(n) || 0);
  } catch {
    // The plain figure then.
  }
  return t('rates.gamesFmt', { count: text });
}

// The opening's name where the answer gives one.
const rateName = (item) => (typeof item.name === 'string' && item.name.trim() ? html` <strong>${item.name.trim()}</strong>` : '');

function row(item, tab) {
  const p = percents(item);
  const label =
    tab === 'first'
      ? html`<strong>${sanText(item.pgn, 'de')}</strong>`
      : item.eco
        ? html`<span class="rate-label"><span class="theme-eco">${item.eco}</span>${rateName(item)}</span>`
        : html`<strong>${t('rates.noEco')}</strong>`;
  const body = html`<span class="row-main">${label}<small class="muted">${count(item.games)} · ${t('exp.wdl', { w: p.white, d: p.draw, b: p.black })}</small>${wdlBar(p)}</span>`;
  const href = rateLink(item, tab, API_FEATURES);
  return href ? html`<a class="link-row rate-row" href="${href}" data-link>${body}</a>` : html`<div class="link-row rate-row">${body}</div>`;
}

export default async function rates(ctx) {
  ctx.setHeader(t('rates.title'), '/hilfsmittel');
  if (!(await membersGate(ctx, PATH, draw))) return;

  const p = ratesParams(ctx.query);
  let run = 0;

  draw(
    ctx,
    html`${segment([{ key: 'eco', label: t('rates.eco') }, { key: 'first', label: t('rates.first') }], p.tab === 'first' ? 'first' : 'eco', 'rates')}
      <form class="card rates-form" data-form novalidate>
        <p class="field"><label for="rates-player">${t('rates.player')}</label><br><input id="rates-player" name="player" autocomplete="off" value="${p.player}" placeholder="${t('rates.allGames')}"></p>
        <p class="field"><label for="rates-color">${t('rates.color')}</label><br><select id="rates-color" name="color" ${p.player ? '' : 'disabled'}>
          <option value="white" ${p.color === 'white' ? 'selected' : ''}>${t('game.white')}</option>
          <option value="black" ${p.color === 'black' ? 'selected' : ''}>${t('game.black')}</option>
        </select></p>
        <p><button type="submit" class="btn">${t('rates.show')}</button></p>
      </form>
      <p class="muted" data-dates></p>
      <section class="card" aria-live="polite" data-list></section>`,
  );
  const $ = (sel) => ctx.el.querySelector(sel);

  async function load() {
    const mine = ++run;
    try {
      replaceAddress(ratesPath(p));
    } catch {
      // Without a usable history the list still loads.
    }
    render($('[data-list]'), loading());
    const { path, query } = ratesRequest(p);
    let answer;
    try {
      answer = await ctx.api.get(path, query, { ttl: TTL });
    } catch (err) {
      if (!ctx.isCurrent() || mine !== run) return;
      const key = ratesErrorKey(err);
      $('[data-dates]').textContent = '';
      render($('[data-list]'), failure(key ? t(key) : errorText(err), { retry: true }));
      return;
    }
    if (!ctx.isCurrent() || mine !== run) return;
    const dates = [
      answer?.computedAt ? t('rates.asOf', { date: formatDate(answer.computedAt, true) }) : null,
      answer?.dataAsOf ? t('rates.dataAsOf', { date: formatDate(answer.dataAsOf, true) }) : null,
    ].filter(Boolean);
    $('[data-dates]').textContent = dates.join(' · ');
    const items = Array.isArray(answer?.items) ? answer.items.filter((i) => i && typeof i === 'object') : [];
    render($('[data-list]'), items.length ? html`<div class="rate-list">${items.map((i) => row(i, p.tab))}</div>` : empty(t('exp.noGames')));
  }

  ctx.el.oninput = (e) => {
    if (e.target.name === 'player') $('#rates-color').disabled = e.target.value.trim() === '';
  };
  ctx.el.onsubmit = (e) => {
    e.preventDefault();
    const form = e.target;
    p.player = form.elements.player.value.trim();
    p.color = p.player && form.elements.color.value === 'black' ? 'black' : 'white';
    load();
  };
  ctx.el.onclick = (e) => {
    const tab = e.target.closest?.('[data-segment="rates"] [data-key]');
    if (tab) {
      if (tab.dataset.key === p.tab) return;
      p.tab = tab.dataset.key;
      for (const b of ctx.el.querySelectorAll('[data-segment="rates"] [data-key]')) b.setAttribute('aria-selected', String(b === tab));
      load();
      return;
    }
    if (e.target.closest?.('[data-retry]')) load();
  };

  await load();
}
