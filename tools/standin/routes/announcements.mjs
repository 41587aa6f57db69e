// Tournament announcements of the demo world: the list by section ("open": registration still possible), one
// announcement with its participants and what the reader may do, and registering and withdrawing. Whether a
// member may register is decided here, with the reasons why not: the rating limits, a full field, an
// announcement handled only by the web site. The registration that fills the field starts the tournament.

import { readBody, sendError, sendJson } from '../http.mjs';
import { seedAnnouncements } from '../seed.mjs';
import { memberByNick, ratingOf, realNameOf, startOf } from './demo-members.mjs';
import { bearer, requireMember } from './oauth.mjs';
import { addTournament, tournamentById } from './tournaments.mjs';

const COMMENT_MAX = 255;

/** Registrations and withdrawals outlive a restart. */
export const kept = ['announcements'];

export function reset(state) {
  state.announcements = seedAnnouncements(startOf(state));
}

/** The per-server announcements, made on first use. */
export function announcementsOf(state) {
  if (!state.announcements) reset(state);
  return state.announcements;
}

const registrantOf = (a, m) => (m ? a.registrants.find((r) => r.nick.toLowerCase() === m.nick.toLowerCase()) ?? null : null);
const full = (a) => a.places !== null && a.registrants.length >= a.places;

// Why the member may not register, as the API words it; empty when registering is allowed.
function reasonsAgainst(state, a, m) {
  if (a.section !== 'open') return [{ code: 'registration_closed', message: 'Die Anmeldung ist geschlossen.' }];
  const reasons = [];
  if (a.webOnly) reasons.push({ code: 'web_only', message: 'Für diese Ausschreibung melden Sie sich bitte auf der Website an.' });
  const elo = ratingOf(m, a.chessType)?.elo ?? null;
  if (a.elo?.min !== null && a.elo?.min !== undefined && (elo ?? 0) < a.elo.min) {
    reasons.push({ code: 'elo_too_low', message: `Ihre Elo-Zahl (${elo ?? '–'}) liegt unter der Untergrenze von ${a.elo.min}.` });
  }
  if (a.elo?.max !== null && a.elo?.max !== undefined && elo !== null && elo > a.elo.max) {
    reasons.push({ code: 'elo_too_high', message: `Ihre Elo-Zahl (${elo}) liegt über der Obergrenze von ${a.elo.max}.` });
  }
  if (full(a)) reasons.push({ code: 'full', message: 'Alle Plätze sind vergeben.' });
  return reasons;
}

function registrationOf(state, a, m) {
  const mine = registrantOf(a, m);
  if (mine) {
    const open = a.section === 'open';
    return {
      registered: true,
      registeredAt: mine.registeredAt,
      canWithdraw: open,
      withdrawReasons: open ? [] : [{ code: 'started', message: 'Das Turnier hat bereits begonnen.' }],
      canRegister: false,
      reasons: [],
    };
  }
  const reasons = reasonsAgainst(state, a, m);
  return { registered: false, canWithdraw: false, withdrawReasons: [], canRegister: reasons.length === 0, reasons };
}

function person(state, nick) {
  const m = memberByNick(state, nick);
  return { nick: m?.nick ?? nick, realName: realNameOf(m) };
}

function detail(state, a, m) {
  const leader = a.leader ? person(state, a.leader) : null;
  return {
    id: a.id,
    title: a.title,
    ...(a.shortName ? { shortName: a.shortName } : {}),
    timeControl: a.timeControl,
    startDate: a.startDate,
    registrationDeadline: a.deadline,
    ...(a.places !== null ? { participants: a.places } : {}),
    registeredCount: a.registrants.length,
    elo: a.elo ?? { min: null, max: null },
    chessType: a.chessType,
    ...(a.rated === false ? { rated: false } : {}),
    ...(leader ? { leader } : { organizerName: a.organizerName ?? null }),
    descriptionHtml: a.descriptionHtml,
    participantList: a.registrants.map((r) => {
      const member = memberByNick(state, r.nick);
      return { player: person(state, r.nick), rating: ratingOf(member, a.chessType)?.elo ?? null, registeredAt: r.registeredAt, comment: r.comment || null };
    }),
    ...(m ? { registration: registrationOf(state, a, m) } : {}),
  };
}

// The tournament that a full field starts: the registrants as its one group, the participants listed until the
// first pairings are made.
function startTournament(state, a) {
  a.section = 'running';
  if (!a.startDate) a.startDate = new Date().toISOString();
  return (
    tournamentById(state, a.tournament) ??
    addTournament(state, {
      id: a.tournament,
      name: a.title,
      chessType: a.chessType,
      status: 'running',
      startDate: a.startDate.slice(0, 10),
      leader: a.leader ?? 'oskar',
      timeControl: a.timeControl,
      announcementId: a.id,
      vacationDays: 10,
      groups: [{ name: '', players: a.registrants.map((r) => r.nick) }],
    })
  );
}

export function register(api, ctx) {
  const { state } = ctx;
  announcementsOf(state);
  const find = (id) => announcementsOf(state).find((a) => String(a.id) === String(id)) ?? null;

  api.get('/api/announcements', (req, res, { query }) => {
    const section = query.get('section') ?? 'open';
    const pageSize = Math.min(100, Math.max(1, Number.parseInt(query.get('pageSize') ?? '20', 10) || 20));
    const items = announcementsOf(state)
      .filter((a) => a.section === section)
      .map((a) => ({ id: a.id, title: a.title, timeControl: a.timeControl, participants: a.places, registered: a.registrants.length, startDate: a.startDate, deadline: a.deadline }));
    sendJson(res, 200, { success: true, items: items.slice(0, pageSize), total: items.length });
  });

  api.get('/api/announcements/:id', (req, res, { params }) => {
    const a = find(params.id);
    if (!a) return sendError(res, 404, 'announcement_not_found', 'Announcement not found');
    sendJson(res, 200, { success: true, announcement: detail(state, a, bearer(req, state).member ?? null) });
  });

  api.post('/api/announcements/:id/registration', async (req, res, { params }) => {
    const m = requireMember(req, res, state);
    if (!m) return;
    const a = find(params.id);
    if (!a) return sendError(res, 404, 'announcement_not_found', 'Announcement not found');
    const body = await readBody(req);
    if (registrantOf(a, m)) return sendError(res, 409, 'already_registered', 'Sie sind bereits angemeldet.');
    const reasons = reasonsAgainst(state, a, m);
    if (reasons.length) return sendError(res, 409, reasons[0].code, reasons[0].message, { reasons });
    const comment = typeof body.comment === 'string' ? body.comment.trim() : '';
    if (comment.length > COMMENT_MAX) return sendError(res, 400, 'invalid_request', 'Invalid body', { issues: [{ path: ['comment'], message: `At most ${COMMENT_MAX} characters` }] });
    a.registrants.push({ nick: m.nick, registeredAt: new Date().toISOString(), comment });
    if (full(a) && a.tournament) return sendJson(res, 200, { success: true, tournament: { id: startTournament(state, a).id } });
    sendJson(res, 200, { success: true });
  });

  api.delete('/api/announcements/:id/registration', (req, res, { params }) => {
    const m = requireMember(req, res, state);
    if (!m) return;
    const a = find(params.id);
    if (!a) return sendError(res, 404, 'announcement_not_found', 'Announcement not found');
    const mine = registrantOf(a, m);
    if (!mine) return sendError(res, 409, 'not_registered', 'Sie sind nicht angemeldet.');
    if (a.section !== 'open') return sendError(res, 409, 'started', 'Das Turnier hat bereits begonnen.');
    a.registrants.splice(a.registrants.indexOf(mine), 1);
    sendJson(res, 200, { success: true });
  });
}
