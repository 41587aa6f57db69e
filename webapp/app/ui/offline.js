// The state of a page that cannot load without a connection. Part of the shared view parts (parts.js passes
// it on); kept apart so that the router holds it from the start, when going offline leaves nothing to fetch.

import { t } from '../i18n.js';
import { html } from './dom.js';

/** error.network with a retry (data-retry, the caller handles it) and, unless home is false, the way home. */
export function offline({ home = true } = {}) {
  return html`<div class="error-state" role="alert" data-state="offline"><p>${t('error.network')}</p><div class="error-actions"><button type="button" class="btn" data-retry>${t('common.retry')}</button>${
    home ? html`<a class="btn btn-secondary" href="/">${t('login.err.home')}</a>` : ''
  }</div></div>`;
}
