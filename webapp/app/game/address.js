// A game's number and its API address, without the rest of the game page, for the start-up's early requests.

/** A game number from a route: 1 to 12 digits, else null (and no request is made). */
export function validGameId(param) {
  const s = typeof param === 'string' ? param : '';
  return /^\d{1,12}$/.test(s) ? s : null;
}

/** The API path of a game, every part encoded. */
export function gamePath(id, ...rest) {
  return ['/api/games', id, ...rest].map((p, i) => (i === 0 ? p : encodeURIComponent(String(p)))).join('/');
}
