// The tools menu: the tools the feature switches offer, each a row with its title and a hint.

import { API_FEATURES } from '../config.js';
import { t } from '../i18n.js';
import { toolEntries } from './tools.js';
import { html, render } from '../ui/dom.js';

export default async function tools(ctx) {
  ctx.setHeader(t('menu.tools'), '/menue');
  render(
    ctx.el,
    html`<div data-view="tools">
      <p>${t('tools.intro')}</p>
      <nav class="card tool-list" aria-label="${t('menu.tools')}">${toolEntries(API_FEATURES).map(
        (e) => html`<a class="link-row tool-row" href="${e.href}" data-link><span class="row-main"><strong>${t(e.title)}</strong><small class="muted">${t(e.hint)}</small></span><span aria-hidden="true">›</span></a>`,
      )}</nav>
      <p class="muted">${t('tools.more')}</p>
    </div>`,
  );
}
