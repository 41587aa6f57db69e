// The success rates' rules (no DOM): the address and its settings, where a row links to, and the texts of
// the failures.

import { ecoFilter } from './openings.js';

export const PATH = '/hilfsmittel/erfolgsquoten';

/** The settings of the address: tab=zug for first moves, spieler, farbe=schwarz (only with a player). */
export function ratesParams(query = {}) {
  const player = typeof query.spieler === 'string' ? query.spieler.trim() : '';
  return { tab: query.tab === 'zug' ? 'first' : 'eco', player, color: player && query.farbe === 'schwarz' ? 'black' : 'white' };
}

/** The address of the settings, each value encoded. */
export function ratesPath({ tab, player, color }) {
  const q = [];
  if (tab === 'first') q.push('tab=zug');
  if (player) {
    q.push(`spieler=${encodeURIComponent(player)}`);
    if (color === 'black') q.push('farbe=schwarz');
  }
  return q.length ? `${PATH}?${q.join('&')}` : PATH;
}

/** The request of the settings: the endpoint and its query. */
export function ratesRequest({ tab, player, color }) {
  return { path: tab === 'first' ? '/api/stats/first-moves' : '/api/stats/eco', query: player ? { player, color } : {} };
}

/** Where a row leads: an ECO row to the library's group, a first move to the explorer; null while the tool is off. */
export function rateLink(item, tab, features = {}) {
  if (tab === 'first') {
    const uci = typeof item?.uci === 'string' && /^[a-h][1-8][a-h][1-8][qrbn]?$/.test(item.uci) ? item.uci : null;
    return features.explorer === true && uci ? `/hilfsmittel/suche?zuege=${encodeURIComponent(uci)}` : null;
  }
  const filter = features.themeEco === true ? ecoFilter(item?.eco) : null;
  return filter ? `/hilfsmittel/eroeffnungen?eco=${encodeURIComponent(filter)}` : null;
}

/** The text key of a failure; null for the shared error texts. search_unavailable comes before them. */
export function ratesErrorKey(err) {
  const code = err?.code;
  if (code === 'player_not_found' || code === 'not_found') return 'player.notFound';
  if (code === 'members_only') return 'exp.membersOnly';
  if (code === 'search_unavailable') return 'rates.searchUnavailable';
  if (code === 'search_timeout' || Number(err?.status) === 504) return 'rates.timeout';
  return null;
}
