// The overview of "My account": who is signed in, and one row per section.

import { API_FEATURES } from '../../config.js';
import { t } from '../../i18n.js';
import { html } from '../../ui/dom.js';

function row(href, title, hint, cls = 'link-row') {
  return html`<a class="${cls}" href="${href}" data-link><span><strong>${title}</strong>${hint ? html`<br><small class="muted">${hint}</small>` : ''}</span></a>`;
}

/** `mobile`: in a mobile shell, which has no legacy client and buys through its store. */
export function overview(account, { mobile = false } = {}) {
  const nick = String(account.nick ?? account.nickname ?? '');
  const name = [account.profile?.firstName, account.profile?.lastName].filter(Boolean).join(' ');
  const email = String(account.email ?? '') + (account.pendingEmail ? ' · ' + t('acc.pendingShort') : '');
  const legacy = Object.hasOwn(account, 'clientPasswordSet') && !mobile;
  return html`<div data-view="account" data-section="overview">
    <section class="card">
      <div class="link-row person-row"><span class="avatar avatar-big" aria-hidden="true">${nick.slice(0, 1).toUpperCase()}</span><span><strong>${nick}</strong>${name ? html`<br><small class="muted">${name}</small>` : ''}</span></div>
      ${row('/konto/profil', t('acc.profil'), t('acc.profilHint'))}
      ${row('/konto/einstellungen', t('acc.einstellungen'), t('acc.einstellungenHint'))}
      ${API_FEATURES.payments ? row('/konto/mitgliedschaft', t('pay.title'), account.member ? t('player.member') : t(mobile ? 'pay.hintIos' : 'pay.hint')) : ''}
    </section>
    <section class="card">
      ${row('/konto/email', t('acc.email'), email)}
      ${row('/konto/passwort', t('acc.passwort'), t('acc.passwortHint'))}
      ${legacy ? row('/konto/windows-client', t('acc.windowsclient'), t(account.clientPasswordSet ? 'client.stateSetShort' : 'client.stateUnsetShort')) : ''}
    </section>
    <section class="card">${row('/konto/loeschen', t('acc.loeschen'), '', 'link-row danger-row')}</section>
  </div>`;
}
