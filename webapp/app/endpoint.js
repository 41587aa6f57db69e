// What a failure says about the endpoint itself (DOM-free): one the API does not offer yet.

/** An endpoint the API does not offer yet: a 404 without a code of its own whose message names the route. */
export function isMissingEndpoint(err) {
  const code = err?.code;
  return (
    err?.status === 404 &&
    (code === undefined || code === null || code === '' || code === 'http_404') &&
    String(err?.message ?? '').startsWith('Route ')
  );
}
