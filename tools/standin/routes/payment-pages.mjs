// The stand-in's own provider pages: the checkout page a checkout answer points at (Pay, Decline, Cancel)
// and the customer portal (cancel at period end). They stand for the providers' pages, so the road from
// the membership page through a provider and back can be tried without one.
//
// Pay marks the payment as taken; it is booked after the booking delay (routes/payments.mjs). Each button
// sends the browser back to the web application's return routes with the query that provider gives:
// Stripe ref and since; a PayPal subscription subscription_id; a PayPal order token and PayerID.

import { randomBytes } from 'node:crypto';
import { readBody, sendError } from '../http.mjs';
import { PROVIDER_PATH, paymentsOf, settle } from './payments.mjs';

const PAGE_HEADERS = {
  'Content-Type': 'text/html; charset=utf-8',
  'Cache-Control': 'no-store',
  'Content-Security-Policy': "default-src 'none'; style-src 'unsafe-inline'; base-uri 'none'; frame-ancestors 'none'; form-action 'self'",
  'X-Content-Type-Options': 'nosniff',
};

const NAMES = { stripe: 'Stripe', paypal: 'PayPal' };
const STYLE = `body{font:16px/1.5 system-ui,sans-serif;max-width:32rem;margin:3rem auto;padding:0 1rem;color:#222}
.box{border:1px solid #ccc;border-radius:8px;padding:1.5rem}h1{font-size:1.3rem}.note{color:#666;font-size:.9rem}
form{display:inline}button{font:inherit;padding:.5rem 1rem;margin:.5rem .5rem 0 0;border-radius:6px;border:1px solid #888;background:#fff}
#pay,#cancel-at-end{background:#1a5;color:#fff;border-color:#1a5}`;

function esc(s) {
  return String(s ?? '').replace(/[&<>"']/g, (c) => ({ '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' })[c]);
}

function page(res, status, title, body) {
  const html = `<!doctype html><html lang="de"><head><meta charset="utf-8"><title>${esc(title)}</title><style>${STYLE}</style></head><body><div class="box">${body}</div><p class="note">Stand-in des Zahlungsanbieters – es wird nichts berechnet.</p></body></html>`;
  res.writeHead(status, { ...PAGE_HEADERS, 'Content-Length': Buffer.byteLength(html) });
  res.end(html);
}

function redirect(res, location) {
  res.writeHead(303, { Location: location, 'Cache-Control': 'no-store' });
  res.end();
}

const amount = (cents) => `${(cents / 100).toFixed(2).replace('.', ',')} €`;

function what(c) {
  return c.kind === 'subscription' ? `Mitgliedschaft, ${c.months} Monate im Abonnement` : `${c.count} ${c.type === 'game' ? 'Partie' : 'Turnier'}-Lizenzen`;
}

/** The return address a provider sends the browser to after a payment or a refusal. */
export function returnUrl(origin, c) {
  const q = new URLSearchParams({ provider: c.provider, kind: c.kind });
  if (c.provider === 'stripe') {
    q.set('ref', c.ref);
    q.set('since', String(c.since));
  } else if (c.kind === 'subscription') q.set('subscription_id', c.ref);
  else {
    q.set('token', c.ref);
    q.set('PayerID', randomBytes(6).toString('hex').toUpperCase());
  }
  return `${origin}/konto/zahlung/erfolg?${q}`;
}

export function register(api, ctx) {
  const { state } = ctx;
  const checkoutOf = (provider, ref) => paymentsOf(state).checkouts.find((c) => c.provider === provider && c.ref === ref) ?? null;

  api.get(`${PROVIDER_PATH}:provider/:ref`, (req, res, { params }) => {
    const c = checkoutOf(params.provider, params.ref);
    if (!c) return page(res, 404, 'Unbekannte Zahlung', '<h1>Diese Zahlung gibt es nicht.</h1>');
    const name = NAMES[c.provider];
    if (c.status !== 'open') {
      return page(res, 200, name, `<h1>${esc(name)}</h1><p id="done">Diese Zahlung ist abgeschlossen. Sie können dieses Fenster schließen.</p>`);
    }
    const action = esc(`${PROVIDER_PATH}${c.provider}/${c.ref}`);
    const button = (value, id, label) => `<form method="post" action="${action}"><input type="hidden" name="action" value="${value}"><button id="${id}" type="submit">${label}</button></form>`;
    page(
      res,
      200,
      `${name} – Bezahlen`,
      `<h1>${esc(name)}</h1><p>veldaKorrin: <strong id="item">${esc(what(c))}</strong></p><p>Betrag: <strong id="amount">${esc(amount(c.priceCents))}</strong>${
        c.kind === 'subscription' ? ' (wiederkehrend)' : ''
      }</p>${button('pay', 'pay', 'Bezahlen')}${button('decline', 'decline', 'Zahlung ablehnen lassen')}${button('cancel', 'cancel', 'Abbrechen')}`,
    );
  });

  api.post(`${PROVIDER_PATH}:provider/:ref`, async (req, res, { params, origin }) => {
    const body = await readBody(req);
    const c = checkoutOf(params.provider, params.ref);
    if (!c) return page(res, 404, 'Unbekannte Zahlung', '<h1>Diese Zahlung gibt es nicht.</h1>');
    const p = paymentsOf(state);
    p.log.push({ at: new Date().toISOString(), method: 'PROVIDER', path: `${c.provider} ${c.ref}`, body: { action: body.action } });
    if (body.action === 'cancel') {
      if (c.status === 'open') c.status = 'cancelled';
      return redirect(res, `${origin}/konto/zahlung/abbruch?provider=${c.provider}&kind=${c.kind}`);
    }
    if (c.status === 'open') {
      if (body.action === 'pay') {
        c.status = 'paid';
        c.bookAt = Date.now() + Math.max(0, Number(p.settings.bookingDelayMs) || 0);
        settle(state);
      } else if (body.action === 'decline') c.status = 'declined';
      else return sendError(res, 400, 'invalid_request', 'Unknown action');
    }
    redirect(res, returnUrl(origin, c));
  });

  api.get(`${PROVIDER_PATH}portal/:token`, (req, res, { params }) => {
    const memberId = paymentsOf(state).portals[params.token];
    const sub = memberId === undefined ? null : paymentsOf(state).members[memberId]?.subscription;
    if (!sub) return page(res, 404, 'Kundenportal', '<h1>Diese Sitzung ist abgelaufen.</h1>');
    const end = String(sub.currentPeriodEnd ?? '').slice(0, 10);
    const state_ = sub.cancelAtPeriodEnd
      ? `<p id="ends">Ihr Abonnement endet am ${esc(end)}.</p>`
      : `<p>Ihr Abonnement verlängert sich am ${esc(end)}.</p><form method="post" action="${esc(`${PROVIDER_PATH}portal/${params.token}`)}"><button id="cancel-at-end" type="submit">Zum Ende der Laufzeit kündigen</button></form>`;
    page(res, 200, 'Stripe – Kundenportal', `<h1>Stripe – Kundenportal</h1><p>Mitgliedschaft, ${esc(sub.months)} Monate</p>${state_}<p class="note">Sie können dieses Fenster danach schließen.</p>`);
  });

  api.post(`${PROVIDER_PATH}portal/:token`, (req, res, { params, origin }) => {
    const memberId = paymentsOf(state).portals[params.token];
    const sub = memberId === undefined ? null : paymentsOf(state).members[memberId]?.subscription;
    if (sub) sub.cancelAtPeriodEnd = true;
    redirect(res, `${origin}${PROVIDER_PATH}portal/${params.token}`);
  });
}
