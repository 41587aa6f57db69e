// "/info/:page": the imprint, the privacy notice and the terms as the service delivers them.

import { formatDate, getLang, t } from '../i18n.js';
import { legalPage } from './legal.js';
import { html, raw, render, sanitize } from '../ui/dom.js';
import { errorBox, loading } from '../ui/parts.js';

export { PAGES } from './legal.js';

const LEGAL_TTL = 3600000;

function contact(page) {
  return page.name === 'impressum'
    ? html`<section class="card" data-card="contact"><h2 class="card-title">${t('legal.contact')}</h2><a class="link-row" href="/feedback" data-link>${t('legal.contactLink')}</a></section>`
    : '';
}

function article(answer) {
  const lang = typeof answer?.lang === 'string' && answer.lang !== '' ? answer.lang : getLang();
  const updated = answer?.updatedAt ? formatDate(answer.updatedAt) : '';
  return html`<article class="card legal-text" lang="${lang}">${
    lang !== getLang() ? html`<p class="muted" data-other-lang>${t('legal.otherLang')}</p>` : ''
  }<div data-legal-html>${raw(sanitize(answer?.html ?? ''))}</div>${
    updated ? html`<p class="muted" data-updated>${t('legal.updated', { date: updated })}</p>` : ''
  }</article>`;
}

export default async function legal(ctx) {
  const page = legalPage(ctx.params.page);
  const draw = (tpl) => render(ctx.el, html`<div data-view="legal" data-page="${page?.name ?? ''}">${tpl}</div>`);
  if (!page) {
    // Not a legal page: the menu lists the ones there are.
    ctx.setHeader(t('tab.menu'));
    draw('');
    ctx.navigate('/menue', { replace: true });
    return undefined;
  }
  ctx.setHeader(t(page.title), '/menue');
  draw(loading());
  let answer;
  try {
    answer = await ctx.api.get(`/api/site/legal/${page.api}`, { lang: getLang() }, { auth: false, ttl: LEGAL_TTL, offline: true });
  } catch (err) {
    if (!ctx.isCurrent()) return undefined;
    draw(html`${errorBox(err)}${contact(page)}`);
    ctx.el.onclick = (e) => {
      if (e.target.closest('[data-retry]')) ctx.navigate(ctx.path, { replace: true });
    };
    return undefined;
  }
  if (!ctx.isCurrent()) return undefined;
  draw(html`${article(answer)}${contact(page)}`);
  return undefined;
}
