// States the members-only rating tools share: loading, the guest's way to the sign-in, the members-only gate and
// the user text of an API error; the members-only notice and the segmented control are the shared view parts'.

import { t } from '../i18n.js';
import { isMember } from '../member.js';
import { store } from '../store.js';
import { html } from './dom.js';
import { isMissingEndpoint, membersNo, segment } from './parts.js';

export { isMissingEndpoint, membersNo, segment };

export function loading() {
  return html`<div class="spinner-wrap" role="status" aria-live="polite"><span class="spinner" aria-hidden="true"></span><p>${t('common.loading')}</p></div>`;
}

/** Signed out: the members' notice and a sign-in link that comes back to path. */
export function guest(path) {
  return html`<section class="card" data-state="guest"><p>${t('exp.membersGuest')}</p><p><a class="btn" href="${`/anmelden?next=${path}`}">${t('login.button')}</a></p></section>`;
}

/**
 * The members-only gate of a tool: draws the guest state, the loading state and the members-only notice as they
 * apply, and answers whether the member may use the tool (false also when the view was left meanwhile).
 */
export async function membersGate(ctx, path, draw) {
  if (!store.get('user')) {
    draw(ctx, guest(path));
    return false;
  }
  draw(ctx, loading());
  const member = await isMember();
  if (!ctx.isCurrent()) return false;
  if (!member) {
    draw(ctx, membersNo());
    return false;
  }
  return true;
}

/** The text key (and its values) of an error, first match wins; a message of the API's own is shown as is. */
export function errorKey(err) {
  if (!err) return ['error.generic'];
  if (err.code === 'network') return ['error.network'];
  if (err.code === 'session') return ['error.session'];
  if (err.code === 'rate_limited') return ['error.rateLimited'];
  if (isMissingEndpoint(err)) return ['error.notYet'];
  if (err.status === 501 || err.status === 503) return ['error.unavailable'];
  if (err.status >= 500) return ['error.server', { status: err.status }];
  if (typeof err.message === 'string' && err.message !== '' && err.message !== 'network') return [null, err.message];
  return ['error.generic'];
}

export function errorText(err) {
  const [key, value] = errorKey(err);
  return key === null ? value : t(key, value);
}
