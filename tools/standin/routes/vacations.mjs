// Vacations of the demo members: the year's quota with the tournaments' own allowances, the member's entries,
// a new vacation (checked as the service checks it: real calendar days, from tomorrow on, in order, a round for
// a tournament vacation, within the quota) and deleting one that has not started.

import { readBody, sendError, sendJson } from '../http.mjs';
import { dateOf, seedVacations } from '../seed.mjs';
import { startOf } from './demo-members.mjs';
import { requireMember } from './oauth.mjs';
import { tournamentById } from './tournaments.mjs';

const NOTE_MAX = 500;
const YEARLY = 30;
const DAY_MS = 86_400_000;

/** Entered and deleted vacations and the quota they used outlive a restart. */
export const kept = ['vacations'];

// Entries by member id: {quota, vacations: [{id, fromDate, toDate, tournamentId, tournamentRound, specialLeave, note}]}.
export function reset(state) {
  const start = startOf(state);
  state.vacations = { nextId: 900, byMember: {} };
  const ids = { anna: 101, bert: 102 };
  for (const [nick, seed] of Object.entries(seedVacations(start))) {
    state.vacations.byMember[ids[nick]] = {
      quota: structuredClone(seed.quota),
      vacations: seed.vacations.map((v) => ({
        id: v.id,
        fromDate: dateOf(start, v.from),
        toDate: dateOf(start, v.to),
        tournamentId: v.tournamentId ?? null,
        specialLeave: v.specialLeave === true,
        note: v.note ?? '',
      })),
    };
  }
}

function vacationsOf(state, memberId) {
  if (!state.vacations) reset(state);
  state.vacations.byMember[memberId] ??= { quota: { yearlyDays: YEARLY, remainingDays: YEARLY, tournaments: [] }, vacations: [] };
  return state.vacations.byMember[memberId];
}

// A calendar day "YYYY-MM-DD" as its UTC midnight, or NaN.
function dayValue(text) {
  const m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(typeof text === 'string' ? text : '');
  if (!m) return NaN;
  const ms = Date.UTC(Number(m[1]), Number(m[2]) - 1, Number(m[3]));
  return new Date(ms).toISOString().slice(0, 10) === text ? ms : NaN;
}

// Today on this machine's calendar, as the member's device sees it.
function today() {
  const d = new Date();
  return Date.UTC(d.getFullYear(), d.getMonth(), d.getDate());
}

function shown(state, v) {
  const t = v.tournamentId ? tournamentById(state, v.tournamentId) : null;
  return { ...v, tournamentName: t?.name ?? null };
}

function invalid(res, field, message) {
  sendError(res, 400, 'invalid_request', message, { issues: [{ path: [field], message }] });
}

export function register(api, ctx) {
  const { state } = ctx;
  if (!state.vacations) reset(state);

  api.get('/api/vacations', (req, res) => {
    const m = requireMember(req, res, state);
    if (!m) return;
    const mine = vacationsOf(state, m.id);
    sendJson(res, 200, {
      success: true,
      vacations: mine.vacations.map((v) => shown(state, v)),
      quota: { year: new Date().getFullYear(), ...mine.quota },
    });
  });

  api.post('/api/vacations', async (req, res) => {
    const m = requireMember(req, res, state);
    if (!m) return;
    const body = await readBody(req);
    const from = dayValue(body.fromDate);
    const to = dayValue(body.toDate);
    if (Number.isNaN(from)) return invalid(res, 'fromDate', 'Invalid date');
    if (Number.isNaN(to)) return invalid(res, 'toDate', 'Invalid date');
    if (from <= today()) return sendError(res, 400, 'start_too_early', 'Ein Urlaub kann frühestens morgen beginnen.');
    if (to < from) return sendError(res, 400, 'end_before_start', 'Das Ende liegt vor dem Beginn.');
    const days = Math.round((to - from) / DAY_MS) + 1;
    const mine = vacationsOf(state, m.id);
    let allowance = null;
    if (body.tournamentId !== undefined && body.tournamentId !== null) {
      const t = tournamentById(state, body.tournamentId);
      if (!t || t.status !== 'running') return sendError(res, 404, 'tournament_not_found', 'Tournament not found');
      if (!Number.isInteger(body.tournamentRound) || body.tournamentRound < 1) return invalid(res, 'tournamentRound', 'Round required');
      allowance = mine.quota.tournaments.find((q) => q.tournamentId === t.id) ?? null;
      if (!allowance || allowance.remainingDays < days) {
        return sendError(res, 409, 'tournament_quota_exceeded', `Für dieses Turnier bleiben Ihnen ${allowance?.remainingDays ?? 0} Urlaubstage.`);
      }
    }
    if (mine.quota.remainingDays < days) return sendError(res, 409, 'quota_exceeded', `Ihnen bleiben in diesem Jahr noch ${mine.quota.remainingDays} Urlaubstage.`);
    const note = typeof body.note === 'string' ? body.note.trim() : '';
    if ([...note].length > NOTE_MAX) return invalid(res, 'note', `At most ${NOTE_MAX} characters`);
    const entry = {
      id: state.vacations.nextId++,
      fromDate: body.fromDate,
      toDate: body.toDate,
      tournamentId: allowance ? allowance.tournamentId : null,
      ...(allowance ? { tournamentRound: body.tournamentRound } : {}),
      specialLeave: false,
      note,
    };
    mine.vacations.push(entry);
    mine.quota.remainingDays -= days;
    if (allowance) allowance.remainingDays -= days;
    sendJson(res, 201, { success: true, vacation: shown(state, entry), days });
  });

  api.delete('/api/vacations/:id', (req, res, { params }) => {
    const m = requireMember(req, res, state);
    if (!m) return;
    const mine = vacationsOf(state, m.id);
    const v = mine.vacations.find((x) => String(x.id) === params.id);
    if (!v) return sendError(res, 404, 'vacation_not_found', 'Vacation not found');
    if (dayValue(v.fromDate) <= today()) return sendError(res, 409, 'vacation_started', 'Ein begonnener Urlaub kann nicht gelöscht werden.');
    mine.vacations.splice(mine.vacations.indexOf(v), 1);
    const days = Math.round((dayValue(v.toDate) - dayValue(v.fromDate)) / DAY_MS) + 1;
    mine.quota.remainingDays += days;
    const allowance = v.tournamentId ? mine.quota.tournaments.find((q) => q.tournamentId === v.tournamentId) : null;
    if (allowance) allowance.remainingDays += days;
    sendJson(res, 200, { success: true });
  });
}
