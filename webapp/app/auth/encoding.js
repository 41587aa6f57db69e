// Encodings of the sign-in: random texts, the PKCE challenge, the payload of a JWT.

const G = globalThis;

function base64url(bytes) {
  let s = '';
  for (const b of bytes) s += String.fromCharCode(b);
  return btoa(s).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
}

export function randomText(n) {
  return base64url(G.crypto.getRandomValues(new Uint8Array(n)));
}

export async function sha256(text) {
  return new Uint8Array(await G.crypto.subtle.digest('SHA-256', new TextEncoder().encode(text)));
}

/** The code challenge of a verifier: base64url of its SHA-256, without padding. */
export async function pkceChallenge(verifier) {
  return base64url(await sha256(verifier));
}

/** The payload of a JWT, or null. The signature is the API's business; the page only reads the nonce. */
export function decodeJwt(token) {
  if (typeof token !== 'string') return null;
  const part = token.split('.')[1];
  if (!part || !/^[A-Za-z0-9_-]+$/.test(part)) return null;
  try {
    const b64 = part.replace(/-/g, '+').replace(/_/g, '/') + '='.repeat((4 - (part.length % 4)) % 4);
    const bytes = Uint8Array.from(atob(b64), (c) => c.charCodeAt(0));
    const payload = JSON.parse(new TextDecoder('utf-8', { fatal: true }).decode(bytes));
    return payload && typeof payload === 'object' && !Array.isArray(payload) ? payload : null;
  } catch {
    return null;
  }
}

export function nonEmpty(v) {
  return typeof v === 'string' && v !== '' ? v : null;
}
