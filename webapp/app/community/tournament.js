// Tournament rules: how points read, which list filter is shown, when the list has more, and the cells of a
// crosstable row's detail. Rankings and points come from the service; nothing here computes them. No DOM here.

export const LIST_PAGE_SIZE = 25;

/**
 * A point value or game result as shown: a half reads "½" after its whole part ("10½", "½"); null or absent
 * reads empty; anything else is shown as given.
 */
export function formatPoints(value) {
  if (value === null || value === undefined || value === '') return '';
  const n = typeof value === 'number' ? value : typeof value === 'string' && value.trim() ? Number(value) : NaN;
  if (Number.isFinite(n) && Number.isInteger(n * 2) && !Number.isInteger(n)) {
    const whole = Math.trunc(Math.abs(n));
    return `${n < 0 ? '-' : ''}${whole || ''}½`;
  }
  return String(value);
}

/** A game's result in a table: "…" while it runs, else its points. */
export function resultText(result) {
  return result === '*' ? '…' : formatPoints(result);
}

/** The list filters offered: members also see their own tournaments. */
export function listFilters(member) {
  return member ? ['mine', 'running', 'finished'] : ['running', 'finished'];
}

/** The filter shown: the address's when offered, else the stored one when offered, else the first. */
export function chooseFilter({ query, stored, member }) {
  const keys = listFilters(member);
  if (keys.includes(query)) return query;
  if (keys.includes(stored)) return stored;
  return keys[0];
}

/** Whether a list answer has pages after page `page` (1-based), by the answer's page size if it gives one. */
export function hasMore(page, answer) {
  const size = Number(answer?.pageSize) > 0 ? Number(answer.pageSize) : LIST_PAGE_SIZE;
  return page * size < Number(answer?.total ?? 0);
}

/** The opponent shown when a result names a row that is not in the table. */
export const UNKNOWN_OPPONENT = Object.freeze({ nick: '?', realName: '' });

/**
 * The games of one crosstable row, per opponent White before Black: {color, gameId, result (as shown),
 * running, fresh, opponent ({nick, realName} of the row whose `nr` the result names, else UNKNOWN_OPPONENT)}.
 * `rows` is the table's rows, or a Map of them by String(nr) when many rows are drawn at once.
 */
export function crosstableCells(row, rows) {
  const byNr = rows instanceof Map ? rows : rowsByNr(rows);
  const cells = [];
  for (const entry of Array.isArray(row?.results) ? row.results : []) {
    const opponent = byNr.get(String(entry?.opponentNr))?.player ?? UNKNOWN_OPPONENT;
    for (const color of ['white', 'black']) {
      const game = entry[color];
      if (!game) continue;
      cells.push({
        color,
        gameId: game.gameId,
        result: resultText(game.result),
        running: game.result === '*',
        fresh: game.fresh === true,
        opponent,
      });
    }
  }
  return cells;
}

/** A crosstable's rows by String(nr), for crosstableCells. */
export function rowsByNr(rows) {
  return new Map((Array.isArray(rows) ? rows : []).map((r) => [String(r?.nr), r]));
}
