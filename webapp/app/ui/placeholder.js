// Stand-in for a view whose screens are not built yet: it names its route so that the frame, the router
// and the links around it can be used and tested.

import { t } from '../i18n.js';
import { html, render } from './dom.js';

export function placeholder(name) {
  return async function view(ctx) {
    ctx.setHeader();
    render(
      ctx.el,
      html`<section class="card placeholder" data-view="${name}"><h2 class="card-title">${ctx.path}</h2><p>${t('error.notYet')}</p></section>`,
    );
  };
}
