// What the game page reads from the service: the game record (with its device copy), the claim that may be
// offered and the sequence lists. Plain requests over the given API; the page's machine decides what they mean.

import { gameAsk } from '../early.js';
import * as G from './page-rules.js';

/** The game record, marked offline when it is the device copy. Throws what the API throws. */
export async function fetchGame(api, id) {
  const answer = await api.get(...gameAsk(id));
  return { ...(answer?.game ?? {}), offline: answer?.offline === true };
}

/** The draw or time claim the page asks about, each null when none is loaded or the request fails. */
export async function fetchClaims(api, id, game) {
  const which = G.claimToLoad(game);
  const none = { drawClaim: null, timeClaim: null };
  if (!which) return none;
  try {
    const answer = await api.get(G.gamePath(id, which === 'draw' ? 'draw-claim' : 'time-claim'), undefined, { ttl: 0, fresh: true });
    const claim = (which === 'draw' ? answer?.drawClaim : answer?.timeClaim) ?? answer ?? null;
    return which === 'draw' ? { ...none, drawClaim: claim } : { ...none, timeClaim: claim };
  } catch {
    // No claim to offer: the game works without it.
    return none;
  }
}

/** The opponent's offered sequences and my own, each an empty list when not wanted or not loaded. */
export async function fetchSequences(api, id, game) {
  const want = G.sequencesToLoad(game);
  const list = async (on, ...rest) => {
    if (!on) return [];
    try {
      const answer = await api.get(G.gamePath(id, 'ezf', ...rest), undefined, { ttl: 0, fresh: true });
      return Array.isArray(answer?.ezfList) ? answer.ezfList.filter((x) => x && Array.isArray(x.qmvzugfolge)) : [];
    } catch {
      return [];
    }
  };
  const [opponent, mine] = await Promise.all([list(want.opponent), list(want.mine, 'mine')]);
  return { opponent, mine };
}
