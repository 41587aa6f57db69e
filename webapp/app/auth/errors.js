// The errors of signing in and of the token endpoint.

const FATAL = new Set(['invalid_grant', 'invalid_client', 'unauthorized_client']);

/** A sign-in error: code, description, and where known status, returnTo and onboarding. */
export class AuthError extends Error {
  constructor(code, { message = code, description = '', status, returnTo, onboarding } = {}) {
    super(message);
    this.name = 'AuthError';
    this.code = code;
    this.description = description;
    if (status !== undefined) this.status = status;
    if (returnTo !== undefined) this.returnTo = returnTo;
    if (onboarding !== undefined) this.onboarding = onboarding;
  }
}

/** Whether the token endpoint refused the set for good (renewing again cannot help). */
export function isFatalTokenError(err) {
  return FATAL.has(err?.code);
}

export function textOf(e) {
  return typeof e === 'string' ? e : String(e?.message ?? e ?? '');
}
