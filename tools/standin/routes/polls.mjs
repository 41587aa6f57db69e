// Past polls of the service's site: GET /api/polls (`page`, `pageSize` 30, `lang`) and GET /api/polls/:id
// (`lang`; `poll_not_found`). Public, read-only: voting happens on the web site. A question comes in the
// asked language when the poll has it, else in its own language, and says which. Written for the stand-in:
// one poll still open, one with two top answers, questions in several languages, and one whose count of
// valid votes is below the sum of its answers' votes.
//
// Switch (POST /__standin/polls, JSON): {"many": true} adds 40 older polls, so the list has a second page;
// {"many": false} takes them away again.

import { readText, sendError, sendJson } from '../http.mjs';
import { dayOf } from '../seed.mjs';
import { startOf } from './demo-members.mjs';

const POLLS = [
  {
    id: 31,
    question: { de: 'Welche Bedenkzeit spielen Sie am liebsten?', en: 'Which time control do you like best?' },
    lang: 'de',
    answers: [
      { text: { de: '3 Tage pro Zug', en: '3 days per move' }, votes: 214 },
      { text: { de: '5 Tage pro Zug', en: '5 days per move' }, votes: 187 },
      { text: { de: '10 Tage für 10 Züge', en: '10 days for 10 moves' }, votes: 342 },
      { text: { de: 'Schnellpartien', en: 'Rapid games' }, votes: 58 },
    ],
    closed: null,
  },
  {
    id: 30,
    question: { de: 'Mit welchem ersten Zug eröffnen Sie meistens?', en: 'Which first move do you play most often?' },
    lang: 'de',
    answers: [
      { text: { de: '1.e4', en: '1.e4' }, votes: 120 },
      { text: { de: '1.d4', en: '1.d4' }, votes: 120 },
      { text: { de: '1.c4', en: '1.c4' }, votes: 41 },
      { text: { de: 'Etwas anderes', en: 'Something else' }, votes: 19 },
    ],
    closed: -12,
  },
  {
    id: 29,
    question: { en: 'Should tournaments start on weekends?' },
    lang: 'en',
    answers: [
      { text: { en: 'Yes' }, votes: 88 },
      { text: { en: 'No' }, votes: 31 },
      { text: { en: 'I do not mind' }, votes: 0 },
    ],
    closed: -40,
  },
  {
    id: 28,
    question: { fr: 'Utilisez-vous la notation figurine ?' },
    lang: 'fr',
    answers: [
      { text: { fr: 'Oui, toujours' }, votes: 17 },
      { text: { fr: 'Non, les lettres' }, votes: 9 },
    ],
    closed: -75,
  },
  {
    // Votes of closed accounts were taken out of the count of valid votes afterwards.
    id: 27,
    question: { de: 'Wie oft schauen Sie in Ihre Partien?', en: 'How often do you look at your games?' },
    lang: 'de',
    answers: [
      { text: { de: 'Mehrmals am Tag', en: 'Several times a day' }, votes: 60 },
      { text: { de: 'Einmal am Tag', en: 'Once a day' }, votes: 30 },
      { text: { de: 'Seltener', en: 'Less often' }, votes: 10 },
    ],
    votesTotal: 50,
    closed: -130,
  },
];

const MANY = Array.from({ length: 40 }, (_, i) => ({
  id: 26 - i,
  question: { de: `Ältere Umfrage ${40 - i}`, en: `Older poll ${40 - i}` },
  lang: 'de',
  answers: [
    { text: { de: 'Ja', en: 'Yes' }, votes: 10 + ((i * 7) % 13) },
    { text: { de: 'Nein', en: 'No' }, votes: 5 + ((i * 5) % 11) },
  ],
  closed: -160 - i * 20,
}));

export function reset(state) {
  state.pollsMany = false;
}

function pollsOf(state) {
  return state.pollsMany ? [...POLLS, ...MANY] : POLLS;
}

// The text in the asked language, else in the poll's own.
function inLang(poll, lang) {
  const use = Object.hasOwn(poll.question, lang) ? lang : poll.lang;
  return { use, pick: (texts) => texts[use] ?? texts[poll.lang] ?? Object.values(texts)[0] };
}

const closedAt = (state, poll) => (poll.closed === null ? null : new Date(dayOf(startOf(state), poll.closed) + 18 * 3_600_000).toISOString());
const sum = (poll) => poll.answers.reduce((s, a) => s + a.votes, 0);

export function register(api, ctx) {
  const { state } = ctx;

  api.post('/__standin/polls', async (req, res) => {
    let wanted;
    try {
      wanted = JSON.parse((await readText(req)) || '{}') ?? {};
    } catch {
      return sendError(res, 400, 'invalid_request', 'settings must be JSON');
    }
    if (typeof wanted.many === 'boolean') state.pollsMany = wanted.many;
    return sendJson(res, 200, { polls: pollsOf(state).length });
  });

  api.get('/api/polls', (req, res, { query }) => {
    const page = Math.max(1, Number.parseInt(query.get('page') ?? '1', 10) || 1);
    const pageSize = Math.min(50, Math.max(1, Number.parseInt(query.get('pageSize') ?? '30', 10) || 30));
    const all = pollsOf(state);
    const lang = query.get('lang') ?? 'de';
    const items = all.slice((page - 1) * pageSize, page * pageSize).map((p) => {
      const { use, pick } = inLang(p, lang);
      return { id: p.id, question: pick(p.question), lang: use, votes: p.votesTotal ?? sum(p), closedAt: closedAt(state, p) };
    });
    sendJson(res, 200, { success: true, items, total: all.length, page, pageSize });
  });

  api.get('/api/polls/:id', (req, res, { params, query }) => {
    const poll = pollsOf(state).find((p) => String(p.id) === params.id);
    if (!poll) return sendError(res, 404, 'poll_not_found', 'Poll not found');
    const { use, pick } = inLang(poll, query.get('lang') ?? 'de');
    sendJson(res, 200, {
      success: true,
      id: poll.id,
      question: pick(poll.question),
      lang: use,
      answers: poll.answers.map((a) => ({ text: pick(a.text), votes: a.votes })),
      votesTotal: poll.votesTotal ?? sum(poll),
      closedAt: closedAt(state, poll),
    });
  });
}
