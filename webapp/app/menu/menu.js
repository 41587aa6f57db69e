// The entries of the menu, from who is signed in and the feature switches alone. DOM-free.

/**
 * The menu's cards in order, each a list of rows {key, href} (a text key and an in-app path), the guest's
 * sign-in as {key, action: "login"}, the public web site as {key, href, external: true} and the sign-out
 * as {key, action: "logout"}.
 */
export function menuCards({ member = false, features = {}, website = '' } = {}) {
  const account = member
    ? [
        { key: 'menu.account', href: '/konto' },
        { key: 'msg.title', href: '/nachrichten' },
        { key: 'vac.title', href: '/menue/urlaub' },
      ]
    : [
        { key: 'menu.login', action: 'login' },
        { key: 'reg.title', href: '/registrieren' },
        { key: 'pw.forgotTitle', href: '/passwort/vergessen' },
      ];
  account.push({ key: 'menu.settings', href: '/menue/einstellungen' });

  const more = [];
  if (features.playerRanking === true || (member && features.playerProfile === true)) {
    more.push({ key: 'players.title', href: '/spieler' });
  }
  if (features.showTools === true) more.push({ key: 'menu.tools', href: '/hilfsmittel' });
  more.push({ key: 'menu.help', href: '/hilfe' }, { key: 'menu.feedback', href: '/feedback' });
  more.push({ key: 'menu.website', href: String(website ?? '').replace(/\/+$/, '') + '/', external: true });

  const legal = [
    { key: 'menu.imprint', href: '/info/impressum' },
    { key: 'menu.privacy', href: '/info/datenschutz' },
    { key: 'menu.terms', href: '/info/agb' },
    { key: 'menu.licenses', href: '/menue/lizenzen' },
  ];

  const cards = [
    { id: 'account', rows: account },
    { id: 'more', rows: more },
    { id: 'legal', rows: legal },
  ];
  if (member) cards.push({ id: 'logout', rows: [{ key: 'menu.logout', action: 'logout' }] });
  return cards;
}
