#!/usr/bin/env node
// How long a long game list takes to stand: the stand-in gives anna 200 more running games, Chromium opens
// "/partien?f=running", and each run measures from the end of the /api/games/mine answer (resource timing)
// to the animation frame after the 200th row entered the list; with the mini boards the board module plugs
// in, and without them (the row's empty square). Then the tournament page "/turniere/301": from the end of
// the /api/tournaments/301 answer to the animation frame after the crosstable of anna's 15-player group
// stands with the details of every row.
//
//   node tools/bench/lists.mjs [runs]        # default 20 runs each; prints a Markdown table

import { createHash, randomBytes } from 'node:crypto';
import os from 'node:os';
import { launchChromium, startStandin } from '../../tests/browser/harness.mjs';

const runs = Number(process.argv[2] ?? 20);
const ROWS = 200;
const TABLE_ROWS = 15;
if (!Number.isInteger(runs) || runs < 1) {
  console.error('usage: node tools/bench/lists.mjs [runs]');
  process.exit(2);
}

// Records, from before the page's first script, the frame after the list first holds `rows` rows.
function watchList(rows) {
  window.__list = null;
  const seen = () => {
    if (window.__list || document.querySelectorAll('[data-list] .game-row').length < rows) return;
    window.__list = { stood: performance.now(), frame: null };
    requestAnimationFrame(() => (window.__list.frame = performance.now()));
  };
  new MutationObserver(seen).observe(document, { childList: true, subtree: true });
}

// The same for the crosstable: every row with its detail (the games against each opponent).
function watchCrosstable(rows) {
  window.__table = null;
  const seen = () => {
    if (window.__table || document.querySelectorAll('[data-table="crosstable"] .tour-detail .tour-game').length === 0) return;
    if (document.querySelectorAll('[data-table="crosstable"] .tour-detail').length < rows) return;
    window.__table = { stood: performance.now(), frame: null };
    requestAnimationFrame(() => (window.__table.frame = performance.now()));
  };
  new MutationObserver(seen).observe(document, { childList: true, subtree: true });
}

async function annaTokens(standin) {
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

const stats = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  const at = (p) => s[Math.min(s.length - 1, Math.floor(p * s.length))];
  return { min: s[0], median: at(0.5), p90: at(0.9), max: s.at(-1) };
};

const standin = await startStandin({ port: 0 });
const browser = await launchChromium();
try {
  await fetch(`${standin.url}/__standin/games`, { method: 'POST', body: JSON.stringify({ bulk: ROWS }) });
  const tokens = await annaTokens(standin);
  const context = await browser.newContext({ locale: 'de-DE' });
  await context.addInitScript(watchList, ROWS);
  await context.addInitScript(watchCrosstable, TABLE_ROWS);
  await context.addInitScript((set) => localStorage.setItem('vk.secure.tokens', JSON.stringify(set)), tokens);
  const page = await context.newPage();
  await page.goto(`${standin.url}/`);
  await page.waitForSelector('#view [data-view="home"] [data-to-move]');

  async function once(boards) {
    await page.evaluate(async (b) => {
      const main = await import('/app/main.js');
      await main.navigate('/');
      if (!b) (await import('/app/ui/parts.js')).setMiniBoard(null);
      window.__list = null;
      await main.navigate('/partien?f=running');
    }, boards);
    await page.waitForFunction(() => window.__list?.frame != null, null, { timeout: 60000 });
    return page.evaluate(() => {
      const mine = performance.getEntriesByType('resource').filter((e) => new URL(e.name).pathname === '/api/games/mine').at(-1);
      return { answer: mine.responseEnd, stood: window.__list.stood, frame: window.__list.frame, boards: !!document.querySelector('[data-list] .game-row svg') };
    });
  }

  const results = { true: [], false: [] };
  await once(true); // warms the module cache; not counted
  // With boards first (the plug stays out once removed), each case after a warm-up run.
  for (const boards of [true, false]) {
    if (!boards) await once(false);
    for (let i = 0; i < runs; i++) results[boards].push(await once(boards));
  }
  // The crosstable, each time from the service (the answer would otherwise come from the page's cache).
  async function table() {
    await page.evaluate(async () => {
      const main = await import('/app/main.js');
      await main.navigate('/');
      (await import('/app/api.js')).clearCache();
      // The buffer of resource entries is full after the list runs.
      performance.clearResourceTimings();
      window.__table = null;
      await main.navigate('/turniere/301');
    });
    await page.waitForFunction(() => window.__table?.frame != null, null, { timeout: 60000 });
    return page.evaluate(() => {
      const answer = performance.getEntriesByType('resource').filter((e) => new URL(e.name).pathname === '/api/tournaments/301').at(-1);
      return { answer: answer.responseEnd, stood: window.__table.stood, frame: window.__table.frame };
    });
  }
  await table();
  const tables = [];
  for (let i = 0; i < runs; i++) tables.push(await table());
  await context.close();
  const f = (v) => v.toFixed(1);
  console.log(`${ROWS} running games of anna in "/partien?f=running", Chromium ${browser.version()}, ${runs} runs each, ${os.availableParallelism()} logical processors, load average ${os.loadavg()[0].toFixed(1)}`);
  console.log('');
  console.log("| mini boards | answer's end → 200th row (median ms) | p90 | answer's end → next frame (median ms) | p90 | min–max |");
  console.log('|---|---|---|---|---|---|');
  for (const boards of [true, false]) {
    const rows = results[boards];
    if (rows.some((r) => r.boards !== boards)) throw new Error('the boards were not as asked');
    const a = stats(rows.map((r) => r.stood - r.answer));
    const b = stats(rows.map((r) => r.frame - r.answer));
    console.log(`| ${boards ? 'drawn' : 'none'} | ${f(a.median)} | ${f(a.p90)} | ${f(b.median)} | ${f(b.p90)} | ${f(b.min)}–${f(b.max)} |`);
  }
  console.log('');
  console.log(`The crosstable of "/turniere/301" (${TABLE_ROWS} rows with their details), ${runs} runs`);
  console.log('');
  console.log("| answer's end → table stands (median ms) | p90 | answer's end → next frame (median ms) | p90 | min–max |");
  console.log('|---|---|---|---|---|');
  const a = stats(tables.map((r) => r.stood - r.answer));
  const b = stats(tables.map((r) => r.frame - r.answer));
  console.log(`| ${f(a.median)} | ${f(a.p90)} | ${f(b.median)} | ${f(b.p90)} | ${f(b.min)}–${f(b.max)} |`);
} finally {
  await browser.close();
  await standin.close();
}
