// "/menue": the hub of the account, the other pages, help, legal notices and licences, the sign-out, and
// the version line at its foot.

import { packageText, serverBuild, versionLine } from './about.js';
import { API_FEATURES, WEB_BUILD, WEBSITE } from '../config.js';
import { login, logout } from '../auth.js';
import { t } from '../i18n.js';
import { menuCards } from './menu.js';
import { detach, detachApns } from '../push.js';
import { confirmDialog, html, render, toast } from '../ui/dom.js';

export * from './about.js';

function versionText(platform, server) {
  return versionLine({ build: WEB_BUILD, server, shell: platform.shellInfo(), pkg: packageText(platform.webPackage()) });
}

function head(user) {
  const nick = String(user?.nick ?? user?.nickname ?? '');
  const name = [user?.firstName, user?.lastName].filter((s) => typeof s === 'string' && s.trim() !== '').join(' ');
  return html`<div class="menu-head"><span class="avatar avatar-big" aria-hidden="true">${nick.slice(0, 1).toUpperCase()}</span><span class="row-main"><span class="row-title">${nick}</span>${
    name ? html`<span class="row-sub">${name}</span>` : ''
  }</span></div>`;
}

function row(r) {
  if (r.action === 'login') return html`<p><button type="button" class="btn" data-login>${t(r.key)}</button></p>`;
  if (r.action === 'logout') return html`<button type="button" class="btn btn-danger menu-logout" data-logout>${t(r.key)}</button>`;
  if (r.external) {
    return html`<a class="link-row" href="${r.href}" target="_blank" rel="noopener noreferrer" data-external>${t(r.key)} <span aria-hidden="true">↗</span><span class="sr-only"> (${t('common.opensBrowser')})</span></a>`;
  }
  return html`<a class="link-row" href="${r.href}" data-link>${t(r.key)}</a>`;
}

function page(user, version) {
  const cards = menuCards({ member: !!user, features: API_FEATURES, website: WEBSITE });
  return html`<div data-view="menu">${cards.map(
    (card, i) =>
      html`<section class="card menu-card" data-card="${card.id}">${i === 0 && user ? head(user) : ''}${card.rows.map(row)}</section>`,
  )}<p class="menu-version muted" data-version>${version}</p></div>`;
}

/** The secure store kept the sign-in: said over whatever page the sign-out led to, until the member closes it. */
function keptNotice() {
  toast(t('menu.logoutKept'), { error: true, ms: 0, action: { label: t('common.close') } });
}

/** The sign-out after the question; a second click while it runs does nothing. */
async function signOut(ctx, button, run) {
  if (run.busy) return;
  run.busy = true;
  let done = false;
  try {
    const yes = await confirmDialog(t('menu.logoutConfirm'), {
      ok: t('menu.logout'),
      cancel: t('common.cancel'),
      danger: true,
    });
    if (!yes) return;
    done = true;
    button.disabled = true;
    button.setAttribute('aria-busy', 'true');
    render(button, html`<span class="spinner spinner-small" aria-hidden="true"></span> ${t('menu.loggingOut')}`);
    const pushEndpoint = await detach();
    const device = detachApns();
    const left = await logout({ pushEndpoint, device, onKept: keptNotice });
    ctx.store.set('user', null);
    ctx.store.set('badges', {});
    if (!left && ctx.isCurrent()) ctx.navigate('/', { replace: true });
  } finally {
    if (!done) run.busy = false;
  }
}

function onClick(ctx, run, e) {
  const target = e.target instanceof Element ? e.target : null;
  if (target?.closest('[data-login]')) {
    login('/menue').catch((err) => console.error('login', err));
    return;
  }
  const out = target?.closest('[data-logout]');
  if (out) signOut(ctx, out, run).catch((err) => console.error('logout', err));
}

export default async function menu(ctx) {
  ctx.setHeader(t('tab.menu'));
  const user = ctx.store.get('user');
  render(ctx.el, page(user, versionText(ctx.platform, null)));
  const run = { busy: false };
  ctx.el.onclick = (e) => onClick(ctx, run, e);

  // The note of a newer build on the service comes when the version file answers.
  const server = await serverBuild();
  if (!ctx.isCurrent() || server === null) return undefined;
  const line = ctx.el.querySelector('[data-version]');
  if (line) line.textContent = versionText(ctx.platform, server);
  return undefined;
}
