// Vacation rules: calendar days, the check that turns the form's values into the request body, and an entry's
// state. Dates are calendar days "YYYY-MM-DD" without time zone; a day's value is its UTC midnight, so day counts
// never see a clock change. No DOM here.

import { cutText } from './challenge.js';

export const NOTE_MAX = 500;

const DAY_MS = 86_400_000;
const DAY = /^(\d{4})-(\d{2})-(\d{2})$/;
const pad = (n, width = 2) => String(n).padStart(width, '0');

/** The UTC midnight of a "YYYY-MM-DD" text in ms, or NaN unless the text names a real calendar day. */
export function dayMs(text) {
  const m = DAY.exec(typeof text === 'string' ? text : '');
  if (!m) return NaN;
  const [y, mo, d] = [Number(m[1]), Number(m[2]), Number(m[3])];
  const date = new Date(0);
  // setUTCFullYear, unlike Date.UTC, keeps years below 100 as they are.
  date.setUTCFullYear(y, mo - 1, d);
  if (date.getUTCFullYear() !== y || date.getUTCMonth() !== mo - 1 || date.getUTCDate() !== d) return NaN;
  return date.getTime();
}

/** The local calendar date of a Date as "YYYY-MM-DD". */
export function isoDay(date) {
  return `${pad(date.getFullYear(), 4)}-${pad(date.getMonth() + 1)}-${pad(date.getDate())}`;
}

/**
 * The local calendar day after the one of `now`. Counted in calendar days: now + 24 h gives today again late on
 * the night the clocks go back and skips a day late on the eve of the night they go forward.
 */
export function tomorrow(now = new Date()) {
  return isoDay(new Date(now.getFullYear(), now.getMonth(), now.getDate() + 1));
}

const ms = (day) => (typeof day === 'number' ? day : dayMs(day));

/** Whole days from `from` to `to`, both included (day texts or their values); NaN for an invalid day. */
export function days(from, to) {
  return Math.round((ms(to) - ms(from)) / DAY_MS) + 1;
}

const fail = (error) => ({ ok: false, error });

/**
 * The request body of a new vacation, or the first problem: {ok: false, error} with error `date`, `tomorrow`,
 * `order` or `round`. `today` is a day text (or a Date, read as its local date).
 */
export function checkVacation({ from, to, note, tournamentId, tournamentRound } = {}, today = new Date()) {
  const start = dayMs(from);
  const end = dayMs(to);
  if (Number.isNaN(start) || Number.isNaN(end)) return fail('date');
  if (start <= ms(today instanceof Date ? isoDay(today) : today)) return fail('tomorrow');
  if (end < start) return fail('order');

  const body = { fromDate: from, toDate: to };
  // Only an id above 1 names a tournament; empty, 0, 1 or no number make a general vacation.
  const id = Number.parseInt(String(tournamentId ?? ''), 10);
  if (id > 1) {
    const round = Number.parseInt(String(tournamentRound ?? ''), 10);
    if (!(round >= 1)) return fail('round');
    body.tournamentId = id;
    body.tournamentRound = round;
  }
  const text = String(note ?? '').trim();
  if (text) body.note = cutText(text, NOTE_MAX);
  return { ok: true, body, days: days(start, end) };
}

/** `past`, `upcoming` or `running`: where an entry stands against today (a day text or a Date). */
export function vacationState(entry, today = new Date()) {
  const now = ms(today instanceof Date ? isoDay(today) : today);
  if (dayMs(entry?.toDate) < now) return 'past';
  if (dayMs(entry?.fromDate) > now) return 'upcoming';
  return 'running';
}
