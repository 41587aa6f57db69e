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
 * known only with the member). `lastMember()` names the member the page last showed, read at once: where there
 * was none, the guest's news goes out without waiting for the secure store (a round trip to the shell); should a
 * sign-in turn up after all, the public answer is merely left unused.
 */
export function startEarly(path, { prefetch, signedIn, lastMember, lang, osParam }) {
  const { route, params } = matchRoute(path);
  if (route.view === 'game') {
    const id = validGameId(params.id);
    if (id) prefetch(...gameAsk(id));
  } else if (route.view === 'home') {
    const news = () => prefetch(...guestNewsAsk(lang(), osParam()));
    let guest = false;
    try {
      guest = !lastMember();
    } catch {
      // Unknown or unreadable: the secure store decides.
    }
    if (guest) {
      news();
      return;
    }
    const ask = (yes) => {
      if (!yes) news();
    };
    Promise.resolve().then(signedIn).then(ask, () => {});
  }
}
