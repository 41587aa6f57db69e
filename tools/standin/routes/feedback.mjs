// The feedback form's endpoints: GET /api/feedback/options (priorities, limits, the captcha's site key) and
// POST /api/feedback, which checks the fields as the service does (400 validation with details.fields),
// answers spam_suspected for a text with the marker "SPAM-TEST", and takes a guest's message only with a
// captcha token minted by the stand-in (else captcha_failed). GET /__standin/feedback lists what arrived
// (with whether a bearer token came and whose); POST /__standin/feedback {"guests": false} takes the site key
// away, so that guests cannot send.

import { readBody, sendError, sendJson } from '../http.mjs';
import { SITE_KEY, verifyCaptcha } from './captcha.mjs';
import { bearer } from './oauth.mjs';

export const SPAM_MARKER = 'SPAM-TEST';
const LIMITS = { title: { min: 3, max: 60 }, text: { min: 10, max: 8000 }, email: { max: 50 }, priority: { min: 1, max: 5 } };
const PRIORITIES = {
  de: ['sehr niedrig', 'niedrig', 'normal', 'hoch', 'sehr hoch'],
  en: ['very low', 'low', 'normal', 'high', 'very high'],
};

function feedbackState(state) {
  state.feedback ??= { guests: true, received: [] };
  return state.feedback;
}

export function reset(state) {
  state.feedback = { guests: true, received: [] };
}

function fieldErrors(b) {
  const errors = {};
  for (const f of ['title', 'text']) {
    const v = typeof b[f] === 'string' ? b[f].trim() : '';
    if (v === '') errors[f] = 'required';
    else if (v.length < LIMITS[f].min) errors[f] = 'too_short';
    else if (v.length > LIMITS[f].max) errors[f] = 'too_long';
  }
  if (!Number.isInteger(b.type) || b.type < 0 || b.type > 4) errors.type = 'required';
  if (!Number.isInteger(b.topic) || b.topic < 1 || b.topic > 10) errors.topic = 'required';
  if (!Number.isInteger(b.priority) || b.priority < LIMITS.priority.min || b.priority > LIMITS.priority.max) errors.priority = 'invalid';
  if (b.email !== undefined && !/^[^\s@]{1,40}@[^\s@]+\.[^\s@]+$/.test(String(b.email))) errors.email = 'invalid';
  return errors;
}

export function register(api, ctx) {
  const { state } = ctx;
  feedbackState(state);

  api.get('/api/feedback/options', (req, res, { query }) => {
    const labels = PRIORITIES[query.get('lang') === 'de' ? 'de' : 'en'];
    sendJson(res, 200, {
      success: true,
      priorities: labels.map((label, i) => ({ value: i + 1, label })),
      limits: LIMITS,
      turnstileSiteKey: feedbackState(state).guests ? SITE_KEY : null,
    });
  });

  api.post('/api/feedback', async (req, res) => {
    const f = feedbackState(state);
    const b = await readBody(req);
    const who = req.headers.authorization ? bearer(req, state) : null;
    if (who && !who.member) return sendError(res, 401, who.error, 'Invalid token');
    const errors = fieldErrors(b);
    if (Object.keys(errors).length) return sendError(res, 400, 'validation', 'Invalid input', { fields: errors });
    if (!who && !verifyCaptcha(state, b.turnstileToken)) return sendError(res, 400, 'captcha_failed', 'Captcha failed');
    if (String(b.text).includes(SPAM_MARKER)) return sendError(res, 400, 'spam_suspected', 'Spam suspected');
    f.received.push({
      title: b.title,
      text: b.text,
      type: b.type,
      topic: b.topic,
      priority: b.priority,
      lang: b.lang ?? null,
      email: b.email ?? null,
      bearer: !!who,
      nick: who?.member?.nick ?? null,
      captcha: typeof b.turnstileToken === 'string',
    });
    sendJson(res, 200, { success: true });
  });

  api.get('/__standin/feedback', (req, res) => sendJson(res, 200, feedbackState(state)));
  api.post('/__standin/feedback', async (req, res) => {
    const b = await readBody(req);
    if (typeof b.guests === 'boolean') feedbackState(state).guests = b.guests;
    sendJson(res, 200, feedbackState(state));
  });
}
