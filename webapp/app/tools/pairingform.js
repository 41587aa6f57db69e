// The pairing tables' form and its address: the defaults, the fields read from the query and the
// query written back, so that a table can be shared and the back key works.

import { RETURN_MODES } from './pairings.js';

export const FORM_UNITS = Object.freeze(['h', 'd', 'w', 'm', 'y']);
export const FIELDS = Object.freeze(['players', 'stages', 'start', 'intervalN', 'intervalUnit', 'returnMode', 'highlight']);

const pad = (v, len = 2) => String(v).padStart(len, '0');

/** The first day of the month after now's, at midnight, in the form of a local date-and-time field. */
export function defaultStart(now = new Date()) {
  const y = now.getFullYear() + (now.getMonth() === 11 ? 1 : 0);
  const mo = (now.getMonth() + 1) % 12 + 1;
  return `${pad(y, 4)}-${pad(mo)}-01T00:00`;
}

// A date-and-time field takes only "YYYY-MM-DDTHH:MM"; the address may also hold a blank or no time.
function fieldStart(text) {
  const s = String(text).trim();
  if (/^\d{4}-\d{2}-\d{2}$/.test(s)) return `${s}T00:00`;
  return s.replace(/^(\d{4}-\d{2}-\d{2}) (\d{2}:\d{2})$/, '$1T$2');
}

const one = (v) => (Array.isArray(v) ? v[v.length - 1] : v);

/** The form's field texts from the address query, with the defaults where it holds nothing usable. */
export function fieldsFromQuery(query = {}, now = new Date()) {
  const q = (key) => {
    const v = one(query[key]);
    return v === undefined || v === null ? null : String(v);
  };
  const interval = /^(\d{1,3})([hdwmy])$/.exec(q('abstand') ?? '');
  const rueck = q('rueck');
  return {
    players: q('n') ?? '7',
    stages: q('etappen') ?? '3',
    start: q('start') !== null ? fieldStart(q('start')) : defaultStart(now),
    intervalN: interval ? interval[1] : '1',
    intervalUnit: interval ? interval[2] : 'm',
    returnMode: RETURN_MODES.includes(rueck) ? rueck : 'kein',
    highlight: q('markiert') ?? '',
  };
}

/** The address query of a checked form: start as typed, highlight only when set. */
export function queryOf(fields) {
  const p = new URLSearchParams();
  p.set('n', String(fields.players).trim());
  p.set('etappen', String(fields.stages).trim());
  p.set('start', String(fields.start).trim());
  p.set('abstand', `${String(fields.intervalN).trim()}${fields.intervalUnit}`);
  p.set('rueck', fields.returnMode);
  const hl = String(fields.highlight ?? '').trim();
  if (hl !== '') p.set('markiert', hl);
  return p.toString();
}
