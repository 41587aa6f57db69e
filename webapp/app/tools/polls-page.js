// Past polls: the list, and a poll's result with a bar per answer. Open to everyone and read-only: voting
// happens on the service's web site.

import { formatDate, getLang, t } from '../i18n.js';
import { barWidth, pollResult } from './polls.js';
import { html, render } from '../ui/dom.js';
import { empty, errorBox, errorText, isMissingEndpoint, loading } from '../ui/parts.js';

const LIST = '/hilfsmittel/umfragen';
const PAGE = 30;
const TTL = 600000;

const draw = (ctx, tpl) => render(ctx.el, html`<div data-view="polls">${tpl}</div>`);
// A question's language as the service names it, for the lang attribute; anything else is left out.
const langOf = (v) => (typeof v === 'string' && /^[a-z]{2,3}(?:-[A-Za-z0-9]{1,8})*$/.test(v) ? v : '');
const dateLine = (closedAt, openKey) => (closedAt ? t('poll.closedOn', { date: formatDate(closedAt) }) : t(openKey));

function percentText(p) {
  try {
    return `${new Intl.NumberFormat(getLang(), { maximumFractionDigits: 2 }).format(p)} %`;
  } catch {
    return `${p} %`;
  }
}

async function list(ctx) {
  ctx.setHeader(t('poll.title'), '/hilfsmittel');
  draw(ctx, html`<p>${t('poll.intro')}</p><section class="card" aria-live="polite" data-list></section>`);
  const card = ctx.el.querySelector('[data-list]');
  const s = { items: [], page: 0, total: 0 };

  async function load(page) {
    if (page === 1) render(card, loading());
    const button = card.querySelector('[data-more]');
    if (button) button.disabled = true;
    let answer;
    try {
      answer = await ctx.api.get('/api/polls', { page, pageSize: PAGE, lang: getLang() }, { auth: false, ttl: TTL });
    } catch (err) {
      if (!ctx.isCurrent()) return;
      render(card, empty(errorText(err)));
      return;
    }
    if (!ctx.isCurrent()) return;
    const items = Array.isArray(answer?.items) ? answer.items.filter((p) => p && typeof p === 'object') : [];
    s.items = page === 1 ? items : [...s.items, ...items];
    s.page = page;
    s.total = Number(answer?.total) || 0;
    render(
      card,
      s.items.length
        ? html`<div class="poll-list">${s.items.map(
            (p) => html`<a class="link-row" href="${`${LIST}/${encodeURIComponent(p.id)}`}" data-link><span class="row-main"><strong lang="${langOf(p.lang)}">${p.question ?? ''}</strong><small class="muted">${t('poll.votes', { n: Number(p.votes) || 0 })} · ${dateLine(p.closedAt, 'poll.open')}</small></span></a>`,
          )}</div>${s.total > s.page * PAGE ? html`<p><button type="button" class="btn btn-secondary" data-more>${t('common.more')}</button></p>` : ''}`
        : empty(t('poll.none')),
    );
  }

  ctx.el.onclick = (e) => {
    if (e.target.closest?.('[data-more]')) load(s.page + 1);
  };
  await load(1);
}

function resultCard(poll) {
  const r = pollResult(poll);
  const lang = langOf(poll.lang);
  return html`<section class="card poll">
      <h2 class="card-title" lang="${lang}">${poll.question ?? ''}</h2>
      <ul class="poll-answers">${r.answers.map(
        (a) => html`<li class="${a.top ? 'poll-answer is-top' : 'poll-answer'}"><span class="poll-text"><span lang="${lang}">${a.text}</span>${
          a.top ? html` <span class="poll-top" title="${t('poll.top')}"><span aria-hidden="true">★</span><span class="sr-only">${t('poll.top')}</span></span>` : ''
        }</span><span class="poll-track" aria-hidden="true"><span class="poll-bar" style="${`width:${barWidth(a)}%`}"></span></span><span class="poll-percent">${percentText(a.percent)}</span></li>`,
      )}</ul>
      <p class="muted">${t('poll.total', { n: r.total })} · ${dateLine(poll.closedAt, 'poll.openNote')}</p>
    </section>
    <p><a class="btn btn-secondary" href="${LIST}" data-link>${t('poll.all')}</a></p>`;
}

async function detail(ctx) {
  ctx.setHeader(t('poll.title'), LIST);
  async function load() {
    draw(ctx, loading());
    let poll;
    try {
      poll = await ctx.api.get(`/api/polls/${encodeURIComponent(ctx.params.id)}`, { lang: getLang() }, { auth: false, ttl: TTL });
    } catch (err) {
      if (!ctx.isCurrent()) return;
      if (err?.code === 'poll_not_found') {
        draw(ctx, html`<section class="card" data-state="not-found"><p>${t('poll.notFound')}</p><p><a class="btn btn-secondary" href="${LIST}" data-link>${t('poll.all')}</a></p></section>`);
      } else draw(ctx, isMissingEndpoint(err) ? empty(t('error.notYet')) : errorBox(err));
      return;
    }
    if (!ctx.isCurrent()) return;
    draw(ctx, resultCard(poll?.poll && typeof poll.poll === 'object' ? poll.poll : poll ?? {}));
  }
  ctx.el.onclick = (e) => {
    if (e.target.closest?.('[data-retry]')) load();
  };
  await load();
}

export default async function polls(ctx) {
  return ctx.params.id === undefined ? list(ctx) : detail(ctx);
}
