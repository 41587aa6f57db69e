// The feedback form's rules: limits, types and topics, and the check that turns the form's values into the
// request body or into an error code per field. DOM-free.

export const LIMITS = Object.freeze({
  title: Object.freeze({ min: 3, max: 40 }),
  text: Object.freeze({ min: 10, max: 8000 }),
  email: Object.freeze({ max: 50 }),
  priority: Object.freeze({ min: 1, max: 10 }),
});

// 0 question, 1 suggestion, 2 problem, 3 criticism, 4 praise.
export const TYPES = Object.freeze([0, 1, 2, 3, 4]);
// 0 ("general") is not offered.
export const TOPICS = Object.freeze([1, 2, 3, 4, 5, 6, 7, 8, 9, 10]);

// The fields in the order the form shows them; the focus goes to the first with an error.
export const FIELD_ORDER = Object.freeze(['topic', 'type', 'title', 'text', 'priority', 'email']);

/** A deep copy of LIMITS with every integer min and max the API gives for a known field. */
export function mergeLimits(fromApi) {
  const out = {};
  for (const [field, limits] of Object.entries(LIMITS)) {
    out[field] = { ...limits };
    const given = fromApi && typeof fromApi === 'object' ? fromApi[field] : null;
    if (!given || typeof given !== 'object') continue;
    for (const bound of ['min', 'max']) {
      if (Number.isInteger(given[bound])) out[field][bound] = given[bound];
    }
  }
  return out;
}

const trimmed = (v) => (typeof v === 'string' ? v.trim() : v === undefined || v === null ? '' : String(v).trim());

/** A whole number written in digits, else null (an empty field is not 0). */
function wholeNumber(v) {
  const s = trimmed(v);
  return /^\d{1,6}$/.test(s) ? Number(s) : null;
}

function lengthError(value, { min = 0, max = Infinity }) {
  if (value === '') return 'required';
  if (value.length < min) return 'too_short';
  if (value.length > max) return 'too_long';
  return null;
}

const EMAIL = /^[^\s@]+@[^\s@]+\.[^\s@]+$/;

/**
 * Checks every field and collects the errors: {ok: true, body} or {ok: false, errors: {field: code}}.
 * values: title, text, type, topic, priority, email, turnstileToken (strings as the form has them).
 */
export function checkFeedback(values = {}, { guest = false, limits = LIMITS, lang = null, types = TYPES, topics = TOPICS } = {}) {
  const errors = {};
  const title = trimmed(values.title);
  const text = trimmed(values.text);
  const titleError = lengthError(title, limits.title);
  if (titleError) errors.title = titleError;
  const textError = lengthError(text, limits.text);
  if (textError) errors.text = textError;

  const type = wholeNumber(values.type);
  if (type === null || !types.includes(type)) errors.type = 'required';
  const topic = wholeNumber(values.topic);
  if (topic === null || !topics.includes(topic)) errors.topic = 'required';

  let priority = limits.priority.min;
  if (trimmed(values.priority) !== '') {
    priority = wholeNumber(values.priority);
    if (priority === null || priority < limits.priority.min || priority > limits.priority.max) errors.priority = 'invalid';
  }

  const email = trimmed(values.email);
  if (email !== '' && (email.length > limits.email.max || !EMAIL.test(email))) errors.email = 'invalid';

  const token = trimmed(values.turnstileToken);
  if (guest && token === '') errors.turnstile = 'required';

  if (Object.keys(errors).length) return { ok: false, errors };
  const body = { title, text, type, topic, priority };
  if (typeof lang === 'string' && lang !== '') body.lang = lang;
  if (email !== '') body.email = email;
  if (guest) body.turnstileToken = token;
  return { ok: true, body };
}

/** The values the API offers for a list ({value, label}), or null to keep the built-in list. */
export function offeredValues(list) {
  if (!Array.isArray(list)) return null;
  const out = list
    .filter((o) => o && Number.isInteger(o.value) && typeof o.label === 'string' && o.label.trim() !== '')
    .map((o) => ({ value: o.value, label: o.label.trim() }));
  return out.length ? out : null;
}
