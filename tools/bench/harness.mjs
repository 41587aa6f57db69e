// What the benchmarks in Chromium share: the run count from the command line, the stand-in and Debian's Chromium
// started and closed around the measuring, the demo member anna's tokens as the page gets them, and the figures of
// a series.

import { createHash, randomBytes } from 'node:crypto';
import path from 'node:path';
import { launchChromium, startStandin } from '../../tests/browser/harness.mjs';

/** The run count of the command line (`node <script> [runs]`), `fallback` without one; a usage note otherwise. */
export function runsArg(fallback) {
  const runs = Number(process.argv[2] ?? fallback);
  if (!Number.isInteger(runs) || runs < 1) {
    console.error(`usage: node tools/bench/${path.basename(process.argv[1])} [runs]`);
    process.exit(2);
  }
  return runs;
}

/** Runs `measure({standin, browser})` with a stand-in on a free port and a Chromium; both are closed after it. */
export async function withStandinAndChromium(measure) {
  const standin = await startStandin({ port: 0 });
  const browser = await launchChromium();
  try {
    return await measure({ standin, browser });
  } finally {
    await browser.close();
    await standin.close();
  }
}

/** A token set for the demo member "anna", got the way the page gets it (code with PKCE, then tokens). */
export async function annaTokens(standin) {
  await fetch(`${standin.url}/__standin/oauth`, { method: 'POST', body: JSON.stringify({ autoLogin: 'anna' }) });
  const verifier = randomBytes(48).toString('base64url');
  const redirect = `${standin.url}/oauth-callback`;
  const q = new URLSearchParams({
    client_id: 'veldakorrin-webapp',
    response_type: 'code',
    redirect_uri: redirect,
    scope: 'openid profile email offline_access api',
    state: 'bench',
    nonce: 'bench',
    code_challenge: createHash('sha256').update(verifier).digest('base64url'),
    code_challenge_method: 'S256',
  });
  const back = (await fetch(`${standin.url}/oauth/auth?${q}`, { redirect: 'manual' })).headers.get('location');
  const code = new URL(back).searchParams.get('code');
  const res = await fetch(`${standin.url}/oauth/token`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/x-www-form-urlencoded' },
    body: new URLSearchParams({ client_id: 'veldakorrin-webapp', grant_type: 'authorization_code', code, redirect_uri: redirect, code_verifier: verifier }),
  });
  const t = await res.json();
  return { accessToken: t.access_token, refreshToken: t.refresh_token, idToken: t.id_token ?? null, expiresAt: Date.now() + t.expires_in * 1000 };
}

/** Minimum, median, 90th percentile and maximum of a series. */
export function stats(xs) {
  const s = [...xs].sort((a, b) => a - b);
  const at = (p) => s[Math.min(s.length - 1, Math.floor(p * s.length))];
  return { min: s[0], median: at(0.5), p90: at(0.9), max: s.at(-1) };
}
