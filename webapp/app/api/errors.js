// The one error value of every failed API call, and the rules that read the service's failure answers.

const TOKEN_CODES = new Set(['unauthorized', 'invalid_token', 'token_expired', 'http_401']);

/** Statuses that say the service cannot be reached (a device copy may stand in). */
export const UNREACHABLE = new Set([502, 503, 504]);

/** Every failed API call. */
export class ApiError extends Error {
  constructor({ message, code, status = 0, details, endpoint } = {}) {
    super(message);
    this.name = 'ApiError';
    this.code = code;
    this.status = status;
    if (details !== undefined) this.details = details;
    if (endpoint !== undefined) this.endpoint = endpoint;
  }
}

export const networkError = () => new ApiError({ message: 'network', code: 'network', status: 0 });
export const sessionError = () => new ApiError({ message: 'session', code: 'session', status: 401 });

/** A 429 that the client does not wait out: `wait` ms until the service takes the request again. */
export function rateLimitedError(wait, endpoint) {
  const details = { retryAfter: Math.ceil(wait / 1000) };
  return new ApiError({ message: 'rate_limited', code: 'rate_limited', status: 429, details, endpoint });
}

/** The error of an answer that is not a success, or null for a success. */
export function answerError(status, body, endpoint) {
  if (status >= 200 && status <= 299 && !(body && typeof body === 'object' && body.success === false)) return null;
  const message = typeof body?.message === 'string' && body.message !== '' ? body.message : `HTTP ${status}`;
  const code = typeof body?.code === 'string' && body.code !== '' ? body.code : status ? `http_${status}` : 'unknown';
  return new ApiError({ message, code, status, details: body?.details, endpoint });
}

/** Milliseconds to wait after a 429: Retry-After as seconds or an HTTP date; else 2 s, then 4 s. */
export function retryDelay(retryAfter, attempt, now = Date.now()) {
  let seconds = NaN;
  if (retryAfter !== undefined && retryAfter !== null) {
    const v = String(retryAfter).trim();
    if (/^\d+$/.test(v)) seconds = Number(v);
    else if (v !== '') {
      const at = Date.parse(v);
      if (Number.isFinite(at)) seconds = Math.ceil((at - now) / 1000);
    }
  }
  if (!(seconds >= 1)) seconds = 2 ** (attempt + 1);
  return seconds * 1000;
}

/** Whether a 400 says that the API does not know the requested language. */
export function isLangRejected(err) {
  if (err?.status !== 400) return false;
  const issues = err.details?.issues;
  if (Array.isArray(issues)) {
    return issues.some((i) => Array.isArray(i?.path) && i.path.length === 1 && i.path[0] === 'lang');
  }
  return err.code === 'invalid_request';
}

/** Whether a 401 answer is about the token (and not, say, a wrong current password). */
export function authFailed(body) {
  const code = body?.code;
  return !(typeof code === 'string' && code !== '' && !TOKEN_CODES.has(code));
}
