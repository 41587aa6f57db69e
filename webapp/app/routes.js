// Route table of the web application and the rules around paths (DOM-free). Entries are tried in order;
// a segment ":name" is a parameter; each names its view by key, and only the router knows how a view loads
// (loaders.js), so that whatever needs a path never reaches the views.

import { API_FEATURES } from './config.js';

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
const HOME = ROUTES[0];

/** The path part of a URL without query and fragment. */
function pathPart(url) {
  const s = String(url ?? '');
  const end = s.search(/[?#]/);
  return end < 0 ? s : s.slice(0, end);
}

/**
 * Matches a path with an optional query. The path is split into segments before each one is decoded, so
 * an encoded "/" inside a parameter stays part of that parameter. The answer's path is the normalised
 * path as written (still encoded), fit to be navigated to again.
 */
export function matchRoute(url) {
  const s = String(url ?? '').split('#')[0];
  const qi = s.indexOf('?');
  let path = qi < 0 ? s : s.slice(0, qi);
  const query = Object.fromEntries(new URLSearchParams(qi < 0 ? '' : s.slice(qi + 1)));
  if (!path.startsWith('/')) path = '/' + path;
  if (path.length > 1 && path.endsWith('/')) path = path.slice(0, -1);
  let parts;
  try {
    parts = segments(path).map(decodeURIComponent);
  } catch {
    // Escapes that cannot be decoded: an unknown path.
    return { route: HOME, params: {}, query, path, notFound: true };
  }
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
  return { route: HOME, params: {}, query, path, notFound: true };
}

/** The pattern with each parameter segment replaced by its URI-component-encoded value. */
export function buildPath(pattern, params = {}) {
  return String(pattern)
    .split('/')
    .map((seg) => (seg.startsWith(':') ? encodeURIComponent(String(params[seg.slice(1)] ?? '')) : seg))
    .join('/');
}

function bare(path) {
  const p = pathPart(path).replace(/\/+$/, '');
  return p === '' ? '/' : p;
}

/** The key of a page that may stand in a shell window of its own ("partie-12", "testbrett-12", "testbrett"). */
export function windowKey(path) {
  const p = bare(path);
  let m = /^\/partien\/(\d+)$/.exec(p);
  if (m) return 'partie-' + m[1];
  m = /^\/partien\/(\d+)\/analyse$/.exec(p);
  if (m) return 'testbrett-' + m[1];
  return p === '/testbrett' ? 'testbrett' : null;
}

/** True when a secondary window may show the path itself. */
export function inWindow(path) {
  return windowKey(path) !== null || /^\/partien\/\d+\/bedenkzeit$/.test(bare(path));
}

export function playerPath(nick) {
  return '/spieler/' + encodeURIComponent(String(nick ?? ''));
}

/** Player names are links to the player page. */
export function hasProfiles() {
  return API_FEATURES.playerProfile === true;
}

/** The TV pairing page of the service, with its query when there is one. */
export function deviceUrl(search) {
  return typeof search === 'string' && search.startsWith('?') && search.length > 1 ? '/oauth/device' + search : '/oauth/device';
}
