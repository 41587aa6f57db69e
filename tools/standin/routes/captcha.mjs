// The stand-in's bot check: the frame page "/turnstile-huelle.html" that the service serves on the
// application origin, with a small check box of our own in place of the provider's widget, and the tokens
// it hands out. Tokens are minted here, bound to the site key, single-use and short-lived; sign-up,
// forgotten password and onboarding accept only such a token (verifyCaptcha), else captcha_failed.
//
// The frame posts {source: "vk-turnstile", type} to the page that framed it: "ready" when it shows, "token"
// (with token) after a click, and obeys {type: "reset"}. It posts only to the application origins it knows
// (the shell's local origin and its own): asked with another o it shows its error state and posts nothing.
//
// Modes (POST /__standin/captcha {"mode": ...}, or ctx.state.captcha.mode): "click" (default), "auto" (the
// token comes at once, and again after every reset), "silent" (nothing is ever posted), "error" (the frame
// reports an error), "expire" (every token is reported expired shortly after it came). {"refuse": n}
// makes the next n checks of a token fail as the provider's would. GET /__standin/captcha lists the state.

import { randomBytes } from 'node:crypto';
import { readBody, readText, sendError, sendJson } from '../http.mjs';

export const SITE_KEY = 'vk-standin-0000000000';
const TOKEN_TTL_MS = 5 * 60 * 1000;
const EXPIRE_AFTER_MS = 400;
const MODES = ['click', 'auto', 'silent', 'error', 'expire'];

const LABELS = {
  de: 'Ich bin ein Mensch',
  en: 'I am human',
  fr: 'Je suis un humain',
  es: 'Soy humano',
  it: 'Sono un essere umano',
  ru: 'Я человек',
};

function captchaState(state) {
  state.captcha ??= { mode: 'click', refuse: 0, tokens: new Map(), minted: 0, checked: [] };
  return state.captcha;
}

/** Checks a token from a form: minted here for the site key, unused and fresh. Uses it up. */
export function verifyCaptcha(state, token, siteKey = SITE_KEY) {
  const c = captchaState(state);
  const t = typeof token === 'string' ? token : '';
  const entry = c.tokens.get(t);
  let ok = !!entry && !entry.used && entry.exp > Date.now() && entry.siteKey === siteKey;
  if (entry) entry.used = true;
  if (ok && c.refuse > 0) {
    c.refuse--;
    ok = false;
  }
  c.checked.push({ token: t, ok });
  return ok;
}

function esc(s) {
  return String(s ?? '').replace(/[&<>"']/g, (ch) => ({ '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' })[ch]);
}

const STYLE = `html,body{margin:0;background:transparent;font:15px system-ui,sans-serif}
.box{display:flex;align-items:center;gap:.6rem;border:1px solid #8888;border-radius:6px;padding:.7rem 1rem;max-width:18rem;box-sizing:border-box}
.dark{color:#eee}.light{color:#222}.box.failed{border-color:#b00020;color:#b00020}
input{width:1.4rem;height:1.4rem;margin:0}`;

function framePage(origin, shellOrigins, query, mode) {
  const known = [...shellOrigins, origin];
  const target = query.get('o') ?? '';
  const lang = Object.hasOwn(LABELS, query.get('lang')) ? query.get('lang') : 'en';
  const theme = query.get('theme') === 'dark' ? 'dark' : 'light';
  const allowed = known.includes(target);
  const body = allowed
    ? `<label class="box ${theme}" id="box" data-origin="${esc(target)}" data-mode="${esc(mode)}" data-key="${esc(query.get('k') ?? '')}"><input type="checkbox" id="check"> <span>${esc(LABELS[lang])}</span></label>
<script src="/turnstile-huelle.js"></script>`
    : `<p class="box failed ${theme}" id="box" role="alert">✕</p>`;
  const html = `<!doctype html>
<html lang="${lang}"><head><meta charset="utf-8"><title>Sicherheitsprüfung</title><style>${STYLE}</style></head>
<body>${body}</body></html>`;
  return {
    html,
    headers: {
      'Content-Type': 'text/html; charset=utf-8',
      'Cache-Control': 'no-store',
      'Content-Security-Policy': `default-src 'none'; script-src 'self'; connect-src 'self'; style-src 'unsafe-inline'; base-uri 'none'; form-action 'none'; frame-ancestors ${known.join(' ')}`,
      'X-Content-Type-Options': 'nosniff',
    },
  };
}

// Runs inside the frame. It talks only to window.parent at the origin the server let through.
const FRAME_SCRIPT = `(() => {
  const box = document.getElementById('box');
  const check = document.getElementById('check');
  const origin = box.dataset.origin;
  const mode = box.dataset.mode;
  const post = (type, extra) => window.parent.postMessage({ source: 'vk-turnstile', type, ...extra }, origin);
  let busy = false;
  async function solve() {
    if (busy) return;
    busy = true;
    check.checked = true;
    try {
      const res = await fetch('/turnstile-huelle/token', {
        method: 'POST',
        headers: { 'Content-Type': 'application/json' },
        body: JSON.stringify({ k: box.dataset.key }),
      });
      const answer = await res.json();
      if (!res.ok || typeof answer.token !== 'string') throw new Error('refused');
      post('token', { token: answer.token });
      if (mode === 'expire') {
        setTimeout(() => {
          check.checked = false;
          post('expired');
        }, ${EXPIRE_AFTER_MS});
      }
    } catch {
      check.checked = false;
      box.classList.add('failed');
      post('error');
    } finally {
      busy = false;
    }
  }
  window.addEventListener('message', (e) => {
    if (e.source !== window.parent || e.origin !== origin) return;
    const d = e.data;
    if (!d || d.source !== 'vk-turnstile' || d.type !== 'reset') return;
    check.checked = false;
    box.classList.remove('failed');
    if (mode === 'auto') solve();
  });
  if (mode === 'silent') return;
  if (mode === 'error') {
    box.classList.add('failed');
    post('error');
    return;
  }
  check.addEventListener('change', () => {
    if (check.checked) solve();
  });
  post('ready');
  if (mode === 'auto') solve();
})();
`;

export function register(api, ctx) {
  const c = captchaState(ctx.state);
  const shellOrigins = ctx.shellOrigins ?? [];

  api.get('/turnstile-huelle.html', (req, res, { query }) => {
    const { html, headers } = framePage(ctx.origin, shellOrigins, query, c.mode);
    res.writeHead(200, { ...headers, 'Content-Length': Buffer.byteLength(html) });
    res.end(req.method === 'HEAD' ? undefined : html);
  });

  api.get('/turnstile-huelle.js', (req, res) => {
    res.writeHead(200, {
      'Content-Type': 'text/javascript; charset=utf-8',
      'Cache-Control': 'no-store',
      'Content-Length': Buffer.byteLength(FRAME_SCRIPT),
      'X-Content-Type-Options': 'nosniff',
    });
    res.end(req.method === 'HEAD' ? undefined : FRAME_SCRIPT);
  });

  api.post('/turnstile-huelle/token', async (req, res) => {
    const body = await readBody(req);
    if (body.k !== SITE_KEY) return sendError(res, 400, 'invalid_site_key', 'Unknown site key');
    const token = randomBytes(24).toString('base64url');
    c.tokens.set(token, { siteKey: SITE_KEY, exp: Date.now() + TOKEN_TTL_MS, used: false });
    c.minted++;
    return sendJson(res, 200, { token });
  });

  api.get('/__standin/captcha', (req, res) =>
    sendJson(res, 200, { mode: c.mode, refuse: c.refuse, minted: c.minted, checked: c.checked }),
  );
  api.post('/__standin/captcha', async (req, res) => {
    let wanted;
    try {
      wanted = JSON.parse((await readText(req)) || '{}') ?? {};
    } catch {
      return sendError(res, 400, 'invalid_request', 'settings must be JSON');
    }
    if (wanted.mode !== undefined) {
      if (!MODES.includes(wanted.mode)) return sendError(res, 400, 'invalid_request', `mode is one of ${MODES.join(', ')}`);
      c.mode = wanted.mode;
    }
    if (wanted.refuse !== undefined) {
      const n = Number(wanted.refuse);
      if (!Number.isInteger(n) || n < 0) return sendError(res, 400, 'invalid_request', 'refuse is a count');
      c.refuse = n;
    }
    return sendJson(res, 200, { mode: c.mode, refuse: c.refuse, minted: c.minted });
  });
}
