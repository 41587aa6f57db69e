// "/hilfe": the program's own help topics, the service's questions and answers, and the way to the feedback.

import { faqItems, paragraphs, TOPICS } from './help.js';
import { getLang, t } from '../i18n.js';
import { html, render } from '../ui/dom.js';

export { TOPICS } from './help.js';

const FAQ_TTL = 3600000;

const text = (lines) => lines.map((line) => html`<p>${line}</p>`);

function topic(name) {
  return html`<details class="help-item" data-topic="${name}"><summary>${t(`help.${name}.title`)}</summary>${text(paragraphs(t(`help.${name}.text`)))}</details>`;
}

function faq(answer) {
  const items = faqItems(answer);
  if (!items.length) return null;
  const other = typeof answer.lang === 'string' && answer.lang !== getLang();
  return html`<h2 class="card-title">${t('help.faqTitle')}</h2>${other ? html`<p class="muted" data-other-lang>${t('legal.otherLang')}</p>` : ''}${items.map(
    (item) =>
      html`<details class="help-item" lang="${answer.lang ?? getLang()}"><summary>${item.question}</summary>${text(item.paragraphs)}${
        item.link ? html`<p><a href="${item.link.path}" data-link>${item.link.text}</a></p>` : ''
      }</details>`,
  )}`;
}

export default async function help(ctx) {
  ctx.setHeader(t('menu.help'), '/menue');
  render(
    ctx.el,
    html`<div data-view="help">
      <section class="card" data-card="topics"><h2 class="card-title">${t('help.appTitle')}</h2>${TOPICS.map(topic)}</section>
      <section class="card" data-card="faq" hidden></section>
      <section class="card"><a class="link-row" href="/feedback" data-link data-contact><span class="row-main"><span>${t('help.contact')}</span><small class="row-sub">${t('help.contactHint')}</small></span></a></section>
    </div>`,
  );
  let answer;
  try {
    answer = await ctx.api.get('/api/site/faq', { lang: getLang(), client: 'app', ...ctx.platform.osParam() }, { auth: false, ttl: FAQ_TTL, offline: true });
  } catch {
    // Without the service's questions the page keeps its own topics.
    return undefined;
  }
  if (!ctx.isCurrent()) return undefined;
  const card = ctx.el.querySelector('[data-card="faq"]');
  const content = faq(answer);
  if (card && content) {
    render(card, content);
    card.hidden = false;
  }
  return undefined;
}
