// The requests a view makes first, named once: the view makes them through these, and the start-up asks for them
// ahead (`startEarly`) while the page still waits for the member and the season, so that the view finds its answer
// under way instead of asking after everything else.

import { gamePath, validGameId } from './game/address.js';
import { matchRoute } from './routes.js';

/** The guest's news on the home page: path, query and options of the GET. */
export function guestNewsAsk(lang, osParam = {}) {
  return ['/api/news/latest', { lang, ...osParam }, { auth: false }];
}

/** The game record on the game page: path, query and options of the GET. */
export function gameAsk(id) {
  return [gamePath(id), undefined, { offline: true, ttl: 0 }];
}

/**
 * Asks ahead for what the view of `path` asks first. `signedIn()` reads whether a sign-in is kept, asked only
 * where the answer matters: the home page of a member asks for other things (in the member's language, which is
 * known only with the member).
 */
export function startEarly(path, { prefetch, signedIn, lang, osParam }) {
  const { route, params } = matchRoute(path);
  if (route.view === 'game') {
    const id = validGameId(params.id);
    if (id) prefetch(...gameAsk(id));
  } else if (route.view === 'home') {
    const ask = (yes) => {
      if (!yes) prefetch(...guestNewsAsk(lang(), osParam()));
    };
    Promise.resolve().then(signedIn).then(ask, () => {});
  }
}
