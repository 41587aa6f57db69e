// The rating calculator's input rules. The formula itself is the API's; the page checks the input only
// to mark mistakes before sending.

export const LIMITS = Object.freeze({ games: 200, elo: Object.freeze([0, 4000]), ratedGames: Object.freeze([0, 100000]) });

/** The results a row may hold, from the reader's side; shown as "1", "½", "0". */
export const POINTS = Object.freeze([1, 0.5, 0]);

const WHOLE = /^\s*\d+\s*$/;
const DECIMAL = /^\d+(\.\d+)?$/;

const blank = (v) => v === undefined || v === null || String(v).trim() === '';

// A whole number within [lo, hi], else null.
function whole(v, [lo, hi]) {
  if (v === undefined || v === null || !WHOLE.test(String(v))) return null;
  const n = Number(String(v).trim());
  return n >= lo && n <= hi ? n : null;
}

function points(v) {
  const s = String(v ?? '').trim().replace(',', '.');
  if (!DECIMAL.test(s)) return null;
  const n = Number(s);
  return POINTS.includes(n) ? n : null;
}

/** A number field's text as kept: blanks trimmed first, then cut to the field's length. */
export const fitNumberText = (text, max) => String(text ?? '').trim().slice(0, max);

/** Rows whose two ratings are both empty count as not filled in. */
export const isFilled = (row) => !(blank(row?.myElo) && blank(row?.oppElo));

/**
 * Checks the form's values (texts or numbers). Errors are keyed by field ("oldElo", "ratedGames", "games",
 * "games.<i>.myElo", …), i counting only the filled rows, as the body holds only those.
 */
export function checkCalc({ oldElo, ratedGames, games } = {}) {
  const errors = {};
  const body = { oldElo: whole(oldElo, LIMITS.elo), ratedGames: whole(ratedGames, LIMITS.ratedGames), games: [] };
  if (body.oldElo === null) errors.oldElo = 'invalid';
  if (body.ratedGames === null) errors.ratedGames = 'invalid';
  const rows = (Array.isArray(games) ? games : []).filter(isFilled);
  if (rows.length === 0) errors.games = 'empty';
  else if (rows.length > LIMITS.games) errors.games = 'too_many';
  rows.forEach((row, i) => {
    const game = { myElo: whole(row.myElo, LIMITS.elo), oppElo: whole(row.oppElo, LIMITS.elo), points: points(row.points) };
    for (const key of ['myElo', 'oppElo', 'points']) if (game[key] === null) errors[`games.${i}.${key}`] = 'invalid';
    body.games.push(game);
  });
  return Object.keys(errors).length ? { ok: false, errors } : { ok: true, body };
}

/** The position in the whole list of the filled row numbered i among the filled ones (-1 when none). */
export function filledRowIndex(games, i) {
  let seen = -1;
  for (let k = 0; k < games.length; k++) if (isFilled(games[k]) && ++seen === i) return k;
  return -1;
}

/** Appends a row (at most LIMITS.games): own rating as in the row above, or the old rating; result 1. */
export function addRow(games, oldElo) {
  if (games.length >= LIMITS.games) return games;
  const above = String(games.at(-1)?.myElo ?? '').trim();
  return [...games, { myElo: above !== '' ? above : String(oldElo ?? ''), oppElo: '', points: '1' }];
}

/** Removes row i; removing the last one leaves one empty row. */
export function removeRow(games, i) {
  const rest = games.filter((_, k) => k !== i);
  return rest.length ? rest : [{ myElo: '', oppElo: '', points: '1' }];
}

/** A rating change with its sign: "+12", "-7", "0". */
export function signed(n) {
  const v = Number(n);
  if (!Number.isFinite(v)) return '';
  return v > 0 ? `+${v}` : String(v);
}

const PREFILL_NOT_FOUND = ['player_not_found', 'not_found'];

/**
 * What a prefill answer puts into the form's state, and the text key (with its values) of the line that says
 * what was filled in. kind: 'nick' (a player's rating), 'cache' (the games kept on this device) or 'log'.
 */
export function prefillFromAnswer(kind, answer, nick) {
  const a = answer && typeof answer === 'object' ? answer : {};
  const state = {};
  if (a.oldElo !== undefined && a.oldElo !== null) state.oldElo = String(a.oldElo);
  if (a.ratedGames !== undefined && a.ratedGames !== null) state.ratedGames = String(a.ratedGames);
  const games = Array.isArray(a.games) ? a.games.slice(0, LIMITS.games) : [];
  if (games.length) state.games = games.map((g) => ({ myElo: String(g?.myElo ?? ''), oppElo: String(g?.oppElo ?? ''), points: String(g?.points ?? '1') }));
  let message;
  if (kind === 'nick') message = ['elo.prefilledNick', { nick, elo: a.oldElo ?? '–', n: a.ratedGames ?? 0 }];
  else if (kind === 'cache') message = games.length ? ['elo.prefilledCache', { n: games.length }] : ['elo.cacheEmpty'];
  else message = ['elo.prefilledLog', { n: games.length }];
  return { state, message };
}

/** The text key of a failed prefill when it is the tool's own, else null (the error's general text applies). */
export function prefillFailureKey(kind, err) {
  if (!PREFILL_NOT_FOUND.includes(err?.code)) return null;
  return kind === 'log' ? 'elo.logNotFound' : 'elo.notFound';
}

/** A refused calculation: the fields the API named as invalid ({fields}), else null (the error's general text applies). */
export function calcFailureFields(err) {
  const issues = err?.details?.issues;
  if (err?.code !== 'invalid_request' || !Array.isArray(issues)) return null;
  return Object.fromEntries(issues.filter((i) => Array.isArray(i?.path)).map((i) => [i.path.join('.'), 'invalid']));
}
