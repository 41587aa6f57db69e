// Route table of the web application (DOM-free). Entries are tried in order; ":name" is a parameter.

export const ROUTES = Object.freeze(
  [
    ['/', 'home', 'home'],
    ['/partien', 'games', 'partien'],
    ['/partien/:id', 'game', 'partien'],
    ['/partien/:id/analyse', 'analysis', 'partien'],
    ['/partien/:id/bedenkzeit', 'timeLog', 'partien'],
    ['/testbrett', 'analysis', null],
    ['/hilfsmittel', 'tools', 'menue'],
    ['/hilfsmittel/eroeffnungen', 'openings', 'menue'],
    ['/hilfsmittel/eroeffnungen/:id', 'openings', 'menue'],
    ['/hilfsmittel/suche', 'explorer', 'menue'],
    ['/hilfsmittel/elo-rechner', 'elocalc', 'menue'],
    ['/hilfsmittel/erfolgsquoten', 'rates', 'menue'],
    ['/hilfsmittel/paarungstabellen', 'pairings', 'menue'],
    ['/hilfsmittel/elo-verteilung', 'elodist', 'menue'],
    ['/hilfsmittel/umfragen', 'polls', 'menue'],
    ['/hilfsmittel/umfragen/:id', 'polls', 'menue'],
    ['/lernen', 'lessons', 'menue'],
    ['/lernen/:id', 'lessons', 'menue'],
    ['/turniere', 'tournaments', 'turniere'],
    ['/turniere/:id', 'tournament', 'turniere'],
    ['/spielen', 'play', 'herausforderungen'],
    ['/spielen/neu', 'challengeNew', 'herausforderungen'],
    ['/spielen/ausschreibung/:id', 'announcement', 'herausforderungen'],
    ['/nachrichten', 'messages', null],
    ['/nachrichten/neu', 'messageNew', null],
    ['/menue', 'menu', 'menue'],
    ['/menue/einstellungen', 'settings', 'menue'],
    ['/menue/lizenzen', 'licenses', 'menue'],
    ['/menue/urlaub', 'vacations', 'menue'],
    ['/anmelden', 'login', null],
    ['/registrieren', 'register', null],
    ['/registrierung/bestaetigen', 'register', null],
    ['/registrieren/extern', 'onboarding', null],
    ['/info/:page', 'legal', 'menue'],
    ['/feedback', 'feedback', 'menue'],
    ['/hilfe', 'help', 'menue'],
    ['/spieler', 'players', null],
    ['/spieler/:nick', 'player', null],
    ['/spieler/:nick/partien', 'playerGames', null],
    ['/konto', 'account', 'menue'],
    ['/konto/mitgliedschaft', 'membership', 'menue'],
    ['/konto/zahlung/erfolg', 'membership', 'menue'],
    ['/konto/zahlung/abbruch', 'membership', 'menue'],
    ['/konto/:section', 'account', 'menue'],
    ['/passwort/vergessen', 'password', null],
    ['/passwort/neu', 'password', null],
    ['/oauth-callback', 'callback', null],
    ['/tv', 'tv', null],
  ].map(([path, view, tab]) => Object.freeze({ path, view, tab })),
);

function segments(path) {
  return path === '/' ? [] : path.slice(1).split('/');
}

const PATTERNS = ROUTES.map((route) => ({ route, parts: segments(route.path) }));

export function matchRoute(url) {
  const s = String(url ?? '').split('#')[0];
  const qi = s.indexOf('?');
  const rawPath = qi < 0 ? s : s.slice(0, qi);
  const query = Object.fromEntries(new URLSearchParams(qi < 0 ? '' : s.slice(qi + 1)));
  const home = ROUTES[0];
  let path;
  try {
    path = decodeURIComponent(rawPath);
  } catch {
    // Undecodable escapes: an unknown path.
    return { route: home, params: {}, query, path: rawPath, notFound: true };
  }
  if (!path.startsWith('/')) path = '/' + path;
  if (path.length > 1 && path.endsWith('/')) path = path.slice(0, -1);
  const parts = segments(path);
  for (const { route, parts: pattern } of PATTERNS) {
    if (pattern.length !== parts.length) continue;
    const params = {};
    let ok = true;
    for (let i = 0; i < pattern.length && ok; i++) {
      if (pattern[i].startsWith(':')) {
        if (parts[i] === '') ok = false;
        else params[pattern[i].slice(1)] = parts[i];
      } else if (pattern[i] !== parts[i]) {
        ok = false;
      }
    }
    if (ok) return { route, params, query, path };
  }
  return { route: home, params: {}, query, path, notFound: true };
}
