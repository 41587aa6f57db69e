// "My account" ("/konto" and "/konto/:section"): the overview and the sections profile, settings, password,
// the legacy client's password, e-mail and deletion; "/konto/email-bestaetigen" confirms a new address from
// the mail's link, also without sign-in. The sections live in sections/.

import { sectionRoute } from './accountpage.js';
import { t } from '../i18n.js';
import { html, render } from '../ui/dom.js';
import { errorBox, loading, loginRequired } from '../ui/parts.js';
import { deletionSection } from './sections/deletion.js';
import { emailConfirmPage, emailSection } from './sections/email.js';
import { profileSection, settingsSection } from './sections/forms.js';
import { overview } from './sections/overview.js';
import { clientPasswordSection, webPasswordSection } from './sections/passwords.js';

const SECTION_VIEWS = {
  profil: profileSection,
  einstellungen: settingsSection,
  passwort: webPasswordSection,
  'windows-client': clientPasswordSection,
  email: emailSection,
  loeschen: deletionSection,
};

function drawer(ctx, section) {
  return (tpl) => {
    if (ctx.isCurrent()) render(ctx.el, html`<div data-view="account" data-section="${section}">${tpl}</div>`);
  };
}

export default async function account(ctx) {
  const route = sectionRoute(ctx.params?.section, { mobile: ctx.platform.isMobileShell() });
  if (route.kind === 'redirect') {
    ctx.navigate(route.to, { replace: true });
    return undefined;
  }
  if (route.kind === 'confirm') {
    await emailConfirmPage(ctx, drawer(ctx, 'email-confirm'));
    return undefined;
  }
  const section = route.kind === 'section' ? route.section : 'overview';
  const draw = drawer(ctx, section);
  if (route.kind === 'section') ctx.setHeader(t(route.title), '/konto');
  else ctx.setHeader(t('menu.account'), '/menue');

  if (!ctx.store.get('user')) {
    draw(loginRequired(ctx.path));
    return undefined;
  }

  draw(loading());
  const state = { account: null };
  const reload = () => ctx.navigate(ctx.path, { replace: true });
  try {
    const answer = await ctx.api.get('/api/me/account', undefined, { ttl: 0, fresh: true });
    state.account = answer?.account && typeof answer.account === 'object' ? answer.account : (answer ?? {});
  } catch (err) {
    if (!ctx.isCurrent()) return undefined;
    draw(errorBox(err));
    ctx.el.onclick = (e) => {
      if (e.target.closest('[data-retry]')) reload();
    };
    return undefined;
  }
  if (!ctx.isCurrent()) return undefined;

  if (route.kind === 'overview') {
    render(ctx.el, overview(state.account, { mobile: ctx.platform.isMobileShell() }));
    return undefined;
  }
  await SECTION_VIEWS[section](ctx, state, draw, reload);
  return undefined;
}
