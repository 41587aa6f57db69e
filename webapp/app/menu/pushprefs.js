// Rules of the per-device push settings: which event types are offered and on by default, and quiet
// hours. No DOM, no requests.

export const TYPE_ORDER = Object.freeze([
  'move',
  'time_warning',
  'draw_offer',
  'game_end',
  'challenge_new',
  'challenge_accepted',
  'challenge_declined',
  'message',
  'watched_move',
  'watched_end',
  'tournament_start',
  'special_announcement',
]);

export const DEFAULT_ON = Object.freeze(
  TYPE_ORDER.filter((t) => t !== 'challenge_declined' && t !== 'special_announcement' && !t.startsWith('watched_')),
);

// What a service that sends no list of its own offers.
export const OLDER_TYPES = Object.freeze([
  'move',
  'draw_offer',
  'game_end',
  'challenge_new',
  'challenge_accepted',
  'challenge_declined',
  'message',
]);

export const QUIET_DEFAULT = Object.freeze({ start: '22:00', end: '07:00' });

const QUARTER = /^([01]\d|2[0-3]):(00|15|30|45)$/;

/** The 96 quarter hours of a day, "00:00" to "23:45". */
export function quarterHours() {
  const out = [];
  for (let m = 0; m < 24 * 60; m += 15) {
    out.push(`${String(Math.floor(m / 60)).padStart(2, '0')}:${String(m % 60).padStart(2, '0')}`);
  }
  return out;
}

export function deviceTimeZone(intl = globalThis.Intl) {
  try {
    const zone = intl.DateTimeFormat().resolvedOptions().timeZone;
    return typeof zone === 'string' && zone !== '' ? zone : 'UTC';
  } catch {
    return 'UTC';
  }
}

/** Quiet hours from the form: {ok: true, quiet} (null when off) or {ok: false, error: "invalid" | "same"}. */
export function quietFor({ on, start, end } = {}, timeZone = deviceTimeZone()) {
  if (!on) return { ok: true, quiet: null };
  if (!QUARTER.test(String(start ?? '')) || !QUARTER.test(String(end ?? ''))) return { ok: false, error: 'invalid' };
  if (start === end) return { ok: false, error: 'same' };
  return { ok: true, quiet: { start, end, timeZone } };
}

function minutes(hhmm) {
  const m = /^(\d{2}):(\d{2})$/.exec(String(hhmm ?? ''));
  return m ? Number(m[1]) * 60 + Number(m[2]) : null;
}

/** Whether `nowMinutes` (since midnight in the device's zone) lies in the quiet hours; a period may span midnight. */
export function inQuiet(quiet, nowMinutes) {
  const start = minutes(quiet?.start);
  const end = minutes(quiet?.end);
  if (start === null || end === null || start === end) return false;
  return start < end ? nowMinutes >= start && nowMinutes < end : nowMinutes >= start || nowMinutes < end;
}

/** The types the settings list shows: the known ones the service offers, in order, then offered ones with a text. */
export function shownTypes(available, hasText = () => false) {
  if (!Array.isArray(available)) return [...OLDER_TYPES];
  const offered = available.filter((t) => typeof t === 'string');
  const known = TYPE_ORDER.filter((t) => offered.includes(t));
  const further = offered.filter((t, i) => !TYPE_ORDER.includes(t) && offered.indexOf(t) === i && hasText(`push.type.${t}`));
  return [...known, ...further];
}
