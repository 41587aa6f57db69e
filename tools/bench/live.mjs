#!/usr/bin/env node
// Time from a live event posted to the stand-in until the page shows it, in Debian's Chromium inside the fake
// shell: the in-page notice of a focused window, and the shell's notify call of an unfocused one.
//
//   node tools/bench/live.mjs [events]        # default 20 events per case; prints a Markdown table
//
// The figure of the real program (the same event until the notification server's Notify) comes from the
// integration test Live.DISABLED_Benchmark (see docs/performance.md).

import os from 'node:os';
import { launchChromium, startStandin } from '../../tests/browser/harness.mjs';
import { installFakeShell } from '../fakeshell/fakeshell.mjs';

const count = Number(process.argv[2] ?? 20);
if (!Number.isInteger(count) || count < 1) {
  console.error('usage: node tools/bench/live.mjs [events]');
  process.exit(2);
}

const post = (standin, what, body) =>
  fetch(`${standin.url}/__standin/${what}`, { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(body) });

async function streamOpen(standin) {
  for (;;) {
    const { streams } = await (await fetch(`${standin.url}/__standin/live`)).json();
    if (streams.some((s) => s.member === 'anna')) return;
    await new Promise((r) => setTimeout(r, 20));
  }
}

function percentile(sorted, p) {
  return sorted[Math.min(sorted.length - 1, Math.ceil((p / 100) * sorted.length) - 1)];
}

const standin = await startStandin({ port: 0 });
const browser = await launchChromium();
const context = await browser.newContext({ locale: 'en-GB' });
const shell = await installFakeShell(context, { env: { apiBase: standin.url } });
shell.answer('open_auth', async (a) => (await fetch(a.url, { redirect: 'manual' })).headers.get('location'));
await post(standin, 'oauth', { autoLogin: 'anna' });
const page = await context.newPage();
await page.goto(standin.url + '/');
await page.waitForSelector('#view [data-view="home"]');
await page.evaluate(async () => (await import('/app/auth.js')).login('/', { via: 'system' }));
await page.waitForSelector('#header .bell');
await streamOpen(standin);

// Each notice records when it entered the page; each notify call is timed when the shell hears it.
await page.evaluate(() => {
  window.__notices = [];
  new MutationObserver((records) => {
    for (const r of records) for (const n of r.addedNodes) if (n.classList?.contains('toast')) window.__notices.push({ text: n.textContent, at: Date.now() });
  }).observe(document.body, { childList: true, subtree: true });
});
const notifyAt = new Map();
const receive = shell.receive.bind(shell);
shell.receive = (text) => {
  const msg = JSON.parse(text);
  if (msg?.c === 'notify') notifyAt.set(msg.a?.text, Date.now());
  return receive(text);
};

async function measure(focused, id) {
  await page.evaluate((f) => (document.hasFocus = () => f), focused);
  const text = `Neuer Zug in Partie ${id}`; // anna reads German
  const sent = Date.now();
  await post(standin, 'live', { to: 'anna', type: 'zug', gameId: id, triggeredBy: 'bert' });
  for (;;) {
    const at = focused ? await page.evaluate((t) => window.__notices.find((n) => n.text.startsWith(t))?.at ?? null, text) : notifyAt.get(text);
    if (at) return at - sent;
    await new Promise((r) => setTimeout(r, 5));
  }
}

const rows = [];
for (const [name, focused, base] of [
  ['in-page notice (focused)', true, 91000],
  ['notify call (unfocused)', false, 92000],
]) {
  const times = [];
  for (let i = 0; i < count; i++) {
    times.push(await measure(focused, base + i));
    await new Promise((r) => setTimeout(r, 50));
  }
  times.sort((a, b) => a - b);
  rows.push(`| ${name} | ${percentile(times, 50)} | ${percentile(times, 95)} | ${times[0]}–${times.at(-1)} |`);
}

console.log(`${count} events per case, ${os.cpus().length} cores; ms from the POST to the stand-in`);
console.log('| case | median | p95 | min–max |');
console.log('|---|---|---|---|');
for (const r of rows) console.log(r);
await browser.close();
await standin.close();
