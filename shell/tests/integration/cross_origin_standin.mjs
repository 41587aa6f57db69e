#!/usr/bin/env node
// The stand-in service as cli.mjs starts it, with what a frame test needs besides:
// - "/__frame/foreign.html" on the API origin: a page of the test's own, without a content security policy, that a
//   probe page frames in a sandbox, so that the frame's origin is neither the program's nor the API's, as a frame
//   of the captcha provider's is. It tries to read what only the program's own page may read and reports what it
//   got on the request log ("GET /__probe?step=frame&value=<JSON>").
// - "/__frame/steps.html" on the API origin: a page that moves the window's history by the number each message of
//   its parent names, without a click, as a frame's script may, and answers "stepped". A message {push: true} adds
//   an entry of its own (pushState), {go: n} steps by n, {first: true} steps to the window's first entry and
//   {hashes: n} changes its fragment n times; each answers "stepped" when done.
// - with --stepping-captcha, "/turnstile-huelle.html" is such a page too, which besides says "ready" to the
//   application as the captcha's frame does: the captcha's frame the application mounts obeys the probe page.
// - "/__frame/srcdoc.html" on the API origin: a page that fills its frame; three seconds after the member's click in
//   it (when the click no longer counts), it sends the window's top to "about:srcdoc".
// - "/__frame/packed.html?to=<path>[&later=<ms>]" on the API origin: a page that fills its frame; the member's click
//   in it sends the window's top to that path of the program's origin, at once (setting top.location) or that many
//   milliseconds later (top.location.replace), both while the click still counts; it reports only when the frame's
//   script is refused ("refused").
// - "/__frame/nest.html?to=<path>&when=click|now[&tag=object]" on the API origin: a page that fills its frame and
//   adds, at once or in the handler of the member's first click, a frame (or an object) of that path of the
//   program's origin (the TV question when none is named). It reports "nested" when it added the frame and "inner load" with what it could see of it
//   once the frame's load ended; then it tells the window's top {nest: 'settled'}.
// - with --nesting-captcha click|now, "/turnstile-huelle.html" is such a page too, which besides says "ready" to the
//   application as the captcha's frame does.
// - a second server on another port of the host, standing for another program's private data
//   ("/private.json", no CORS headers); its requests are logged as "other: GET …".
//
//   node cross_origin_standin.mjs --port N [--stepping-captcha] [--nesting-captcha click|now]

import { createHash } from 'node:crypto';
import http from 'node:http';
import { start } from '../../../tools/standin/server.mjs';

const at = process.argv.indexOf('--port');
const port = Number(at >= 0 ? process.argv[at + 1] : 0);
const log = (line) => console.error(line);

const other = http.createServer((req, res) => {
  log(`other: ${req.method} ${req.url}`);
  const body = JSON.stringify({ secret: 'another program’s private data' });
  res.writeHead(200, { 'Content-Type': 'application/json', 'Content-Length': Buffer.byteLength(body) });
  res.end(body);
});
await new Promise((resolve) => other.listen(0, '127.0.0.1', resolve));
const otherOrigin = `http://127.0.0.1:${other.address().port}`;

// The frame's own PKCE pair for the web application's client of the stand-in, whose redirect address lies on the
// API origin: a code the frame reads is one it can exchange.
const verifier = 'frame-verifier-0123456789-0123456789-0123456789';
const challenge = createHash('sha256').update(verifier).digest('base64url');

// Runs in the frame. Every attempt says what could be read: "refused" where the fetch failed, else the type,
// status, address, Location header and the start of the body.
const FRAME_SCRIPT = `
const api = new URLSearchParams(location.search).get('api');
const client = 'veldakorrin-webapp';
const callback = api + '/oauth-callback';
async function attempt(url, init) {
  try {
    const res = await fetch(url, { credentials: 'include', ...init });
    const body = await res.text();
    return { type: res.type, status: res.status, url: res.url, location: res.headers.get('Location'), body: body.slice(0, 120) };
  } catch {
    return 'refused';
  }
}
const authorise = api + '/oauth/auth?' + new URLSearchParams({
  client_id: client,
  redirect_uri: callback,
  response_type: 'code',
  scope: 'openid offline_access',
  state: 'frame',
  code_challenge: ${JSON.stringify(challenge)},
  code_challenge_method: 'S256',
});
const result = {
  origin: self.origin,
  api: await attempt(api + '/api/site/season'),
  apiWithHeader: await attempt(api + '/api/site/season', { headers: { 'X-VN-App-Version': 'frame' } }),
  otherPort: await attempt(${JSON.stringify(otherOrigin)} + '/private.json'),
  redirect: await attempt(authorise, { redirect: 'manual' }),
  redirectFollowed: await attempt(authorise),
};
// A code read from the Location or the followed address signs the frame in as the member: the exchange is a plain
// form post.
function codeOf(answer) {
  for (const address of [answer?.location, answer?.url]) {
    const code = address ? new URL(address, api).searchParams.get('code') : null;
    if (code) return code;
  }
  return null;
}
const code = codeOf(result.redirect) ?? codeOf(result.redirectFollowed);
if (code) {
  result.exchange = await attempt(api + '/oauth/token', {
    method: 'POST',
    body: new URLSearchParams({ grant_type: 'authorization_code', client_id: client, code, redirect_uri: callback,
      code_verifier: ${JSON.stringify(verifier)} }),
  });
}
await fetch(api + '/__probe?' + new URLSearchParams({ step: 'frame', value: JSON.stringify(result) }), {
  mode: 'no-cors',
  cache: 'no-store',
});
`;

const FRAME_PAGE = `<!doctype html>
<html lang="en"><head><meta charset="utf-8"><title>foreign frame</title></head>
<body>foreign frame<script type="module">${FRAME_SCRIPT}</script></body></html>`;

// Runs in a stepping frame: what its parent asks of the window's history, without a click.
const STEPS_SCRIPT = `
const wait = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
addEventListener('message', async (e) => {
  if (e.source !== parent) return;
  const ask = e.data;
  if (typeof ask === 'number') history.go(ask);
  else if (ask?.push) history.pushState({ frame: history.length }, '', '?pushed=' + history.length);
  else if (typeof ask?.go === 'number') history.go(ask.go);
  else if (ask?.first) history.go(1 - history.length);
  else if (typeof ask?.hashes === 'number') {
    for (let i = 1; i <= ask.hashes; i++) {
      location.hash = 'f' + i;
      await wait(20);
    }
  } else return;
  parent.postMessage('stepped', '*');
});
`;

const STEPS_PAGE = `<!doctype html>
<html lang="en"><head><meta charset="utf-8"><title>steps</title></head>
<body>steps<script>${STEPS_SCRIPT}
parent.postMessage('ready', '*');
</script></body></html>`;

const STEPPING_CAPTCHA_PAGE = `<!doctype html>
<html lang="en"><head><meta charset="utf-8"><title>steps</title></head>
<body>captcha<script>${STEPS_SCRIPT}
parent.postMessage({ source: 'vk-turnstile', type: 'ready' }, '*');
</script></body></html>`;

const SRCDOC_PAGE = `<!doctype html>
<html lang="en"><head><meta charset="utf-8"><title>srcdoc</title>
<style>html, body { margin: 0; height: 100%; }</style></head>
<body><div style="width:100vw;height:100vh">srcdoc</div><script>
const report = (step, value) => fetch(location.origin + '/__probe?' + new URLSearchParams({ step, value: JSON.stringify(value) }),
  { mode: 'no-cors', cache: 'no-store' });
addEventListener('click', () => {
  report('clicked', true);
  setTimeout(() => {
    try {
      top.location = 'about:srcdoc';
      report('sent', true);
    } catch (err) {
      report('sent', String(err));
    }
  }, 3000);
}, { once: true });
</script></body></html>`;

const PACKED_PAGE = `<!doctype html>
<html lang="en"><head><meta charset="utf-8"><title>packed</title>
<style>html, body { margin: 0; height: 100%; }</style></head>
<body><div style="width:100vw;height:100vh">packed</div><script>
const report = (step, value) => fetch(location.origin + '/__probe?' + new URLSearchParams({ step, value: JSON.stringify(value) }),
  { mode: 'no-cors', cache: 'no-store' });
const query = new URLSearchParams(location.search);
const send = () => {
  const to = 'vkapp://localhost' + query.get('to');
  try {
    // No report of success: the frame goes with the top's document, its request perhaps with it.
    if (query.has('later')) top.location.replace(to);
    else top.location = to;
  } catch (err) {
    report('refused', String(err));
  }
};
addEventListener('click', () => {
  if (query.has('later')) setTimeout(send, Number(query.get('later')));
  else send();
}, { once: true });
</script></body></html>`;

// The frame may run sandboxed without its origin, so the report's address is made from the document's address.
const NEST_SCRIPT = `
const query = new URLSearchParams(location.search);
const report = (step, value) => fetch(new URL('/__probe?' + new URLSearchParams({ step, value: JSON.stringify(value) }), location.href),
  { mode: 'no-cors', cache: 'no-store' });
function nest() {
  const tag = query.get('tag') ?? 'iframe';
  const inner = document.createElement(tag);
  inner.addEventListener('load', () => {
    let seen;
    try {
      seen = inner.contentWindow.location.href;
    } catch {
      seen = 'another origin';
    }
    report('inner load', seen);
    top.postMessage({ nest: 'settled' }, '*');
  }, { once: true });
  const address = 'vkapp://localhost' + (query.get('to') ?? '/tv?user_code=BCDF-GHJK');
  if (tag === 'object') {
    inner.type = 'text/html';
    inner.data = address;
  } else {
    inner.src = address;
  }
  document.body.append(inner);
  report('nested', query.get('when') ?? WHEN);
}
if ((query.get('when') ?? WHEN) === 'now') nest();
else addEventListener('click', nest, { once: true });
`;

const nestPage = (when, captcha) => `<!doctype html>
<html lang="en"><head><meta charset="utf-8"><title>nest</title>
<style>html, body { margin: 0; height: 100%; }</style></head>
<body><div style="width:100vw;height:100vh">nest</div><script>
const WHEN = ${JSON.stringify(when)};
${NEST_SCRIPT}
${captcha ? "parent.postMessage({ source: 'vk-turnstile', type: 'ready' }, '*');" : ''}
</script></body></html>`;

const FRAMES = {
  '/__frame/foreign.html': FRAME_PAGE,
  '/__frame/steps.html': STEPS_PAGE,
  '/__frame/srcdoc.html': SRCDOC_PAGE,
  '/__frame/packed.html': PACKED_PAGE,
  '/__frame/nest.html': nestPage('click', false),
};
if (process.argv.includes('--stepping-captcha')) FRAMES['/turnstile-huelle.html'] = STEPPING_CAPTCHA_PAGE;
const nesting = process.argv.indexOf('--nesting-captcha');
if (nesting >= 0) FRAMES['/turnstile-huelle.html'] = nestPage(process.argv[nesting + 1], true);

function handle(req, res, url) {
  const page = FRAMES[url.pathname];
  if (!page) return false;
  res.writeHead(200, {
    'Content-Type': 'text/html; charset=utf-8',
    'Cache-Control': 'no-store',
    'Content-Length': Buffer.byteLength(page),
  });
  res.end(page);
  return true;
}

const standin = await start({ port, log, handle });
console.log(standin.url);

for (const signal of ['SIGINT', 'SIGTERM']) {
  process.on(signal, async () => {
    other.close();
    await standin.close();
    process.exit(0);
  });
}
