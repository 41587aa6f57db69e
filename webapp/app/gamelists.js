// Rules of the game lists: the filters, which one a visit shows, whether more pages exist, the player a
// search means and which rows wait in the move queue. No DOM here.

/** The member's filters in display order with the page size of their source (null: one answer holds all). */
export const FILTERS = Object.freeze([
  { key: 'toMove', pageSize: null },
  { key: 'running', pageSize: null },
  { key: 'finished', pageSize: 20 },
  { key: 'watched', pageSize: 50 },
  { key: 'mostWatched', pageSize: 25 },
  { key: 'search', pageSize: 20 },
]);
export const RECENT_PAGE = 20;
export const PLAYER_PAGE = 30;

const KEYS = new Set(FILTERS.map((f) => f.key));

/** The filter a visit shows: the address's, else the stored one, else "toMove"; a guest sees the recent games. */
export function chooseFilter({ f, stored, member, signedIn }) {
  if (!signedIn) return 'recent';
  let key = KEYS.has(f) ? f : KEYS.has(stored) && stored !== 'search' ? stored : 'toMove';
  if (key === 'mostWatched' && !member) key = 'toMove';
  return key;
}

/** The filter to remember after a choice: a search is never remembered. */
export function filterToStore(key, previous) {
  return key === 'search' ? previous : key;
}

/** Whether a page of a paged list has a successor: `hasMore` decides, else `total` with the answer's page size. */
export function hasMorePages(answer, page, pageSize) {
  if (typeof answer?.hasMore === 'boolean') return answer.hasMore;
  if (typeof answer?.total === 'number') {
    const size = typeof answer.pageSize === 'number' && answer.pageSize > 0 ? answer.pageSize : pageSize;
    return page * size < answer.total;
  }
  return false;
}

/** The player a search text means: a nickname equal to it in any case, else the first suggestion. */
export function pickPlayer(suggestions, q) {
  if (!Array.isArray(suggestions) || suggestions.length === 0) return null;
  const want = String(q ?? '').trim().toLowerCase();
  return suggestions.find((s) => String(s?.nickname ?? '').toLowerCase() === want) ?? suggestions[0];
}

/** The game number of a list item: `gameId`, else `id`. */
export function itemId(item) {
  return item?.gameId ?? item?.id;
}

/** Whether a move of this game waits in the queue; the queue holds numbers, lists may carry strings. */
export function isQueued(item, queued) {
  const id = Number(itemId(item));
  return Number.isFinite(id) && !!queued && [...queued].some((q) => Number(q) === id);
}

/** Items of somebody else's list are shown without the reader's colour. */
export function neutral(items) {
  return (Array.isArray(items) ? items : []).map((i) => ({ ...i, myColor: null }));
}
