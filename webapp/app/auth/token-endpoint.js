// Requests to the token endpoint: a form post that answers the token set, or throws an AuthError.

import { AuthError } from './errors.js';

export function tokenEndpoint({ fetch: fetchFn, apiBase, clientId, headers }) {
  return async function tokenRequest(fields) {
    const body = new URLSearchParams({ client_id: clientId });
    for (const [k, v] of Object.entries(fields)) if (v !== undefined && v !== null) body.append(k, String(v));
    let res;
    try {
      res = await fetchFn(apiBase + '/oauth/token', {
        method: 'POST',
        headers: { 'Content-Type': 'application/x-www-form-urlencoded', ...headers },
        body: body.toString(),
      });
    } catch {
      throw new AuthError('network');
    }
    let data = null;
    try {
      data = await res.json();
    } catch {
      data = null;
    }
    if (!res.ok) {
      const error = typeof data?.error === 'string' && data.error !== '' ? data.error : null;
      const description = typeof data?.error_description === 'string' ? data.error_description : '';
      const onboarding = typeof data?.vn_onboarding === 'string' && data.vn_onboarding !== '' ? data.vn_onboarding : undefined;
      throw new AuthError(error ?? 'token_error', {
        message: `${error ?? res.status}: ${description}`,
        description,
        status: res.status,
        onboarding,
      });
    }
    // A success without an access token would store a set that can do nothing.
    if (!data || typeof data.access_token !== 'string' || data.access_token === '') {
      throw new AuthError('token_error', { message: `${res.status}: no access token`, status: res.status });
    }
    return data;
  };
}
