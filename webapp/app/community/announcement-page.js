// A tournament announcement: its facts, the description, the participants, and registering (with a comment)
// or withdrawing. Whether either is possible, and why not, is the service's decision; the page lists its
// reasons. After every change the page loads afresh, so that no cached answer shows the old registration.

import { annFacts } from './announcement.js';
import { formatDate, t } from '../i18n.js';
import { hasProfiles, playerPath } from '../routes.js';
import { confirmDialog, html, raw, render, sanitize, toast } from '../ui/dom.js';
import { askLogin } from '../ui/guest.js';
import { errorBox, errorText, loading } from '../ui/parts.js';

const ID = /^\d{1,12}$/;
const COMMENT_MAX = 255;
const ERROR_MS = 6000;

const draw = (ctx, tpl) => render(ctx.el, html`<div data-view="announcement">${tpl}</div>`);
const set = (v) => v !== undefined && v !== null && v !== '';

function reasonsList(list) {
  const items = (Array.isArray(list) ? list : []).map((r) => (set(r?.message) ? r.message : String(r?.code ?? ''))).filter(Boolean);
  return items.length ? html`<div class="ann-reasons" data-reasons><p>${t('ann.cannot')}</p><ul>${items.map((text) => html`<li>${text}</li>`)}</ul></div>` : '';
}

/** The registration box: guest, registered, may register, or the reasons why not. */
export function registrationBox(a, signedIn) {
  if (!signedIn) return html`<p><button type="button" class="btn" data-register-guest>${t('ann.registerGuest')}</button></p>`;
  const r = a.registration ?? {};
  if (r.registered) {
    return html`<p class="ann-registered" data-registered>✓ ${t('ann.registered')}${set(r.registeredAt) ? ` · ${formatDate(r.registeredAt, true)}` : ''}</p>${
      r.canWithdraw ? html`<p><button type="button" class="btn btn-secondary" data-withdraw>${t('ann.withdraw')}</button></p>` : reasonsList(r.withdrawReasons)
    }`;
  }
  if (r.canRegister) {
    return html`<p class="field"><label for="ann-comment">${t('ann.comment')}</label><br><input id="ann-comment" name="comment" maxlength="${COMMENT_MAX}" autocomplete="off"></p><p><button type="button" class="btn" data-register>${t('ann.register')}</button></p>`;
  }
  return reasonsList(r.reasons);
}

function participant(p) {
  const nick = p.player?.nick ?? '';
  const line = [
    set(p.rating) ? `Elo ${p.rating}` : '',
    set(p.registeredAt) ? formatDate(p.registeredAt) : '',
    set(p.comment) ? p.comment : '',
  ].filter(Boolean);
  const inner = html`<span class="avatar" aria-hidden="true">${String(nick).slice(0, 1).toUpperCase()}</span><span class="row-main"><strong class="row-title">${nick}</strong>${
    set(p.player?.realName) ? html` <small class="real-name">${p.player.realName}</small>` : ''
  }<span class="row-sub muted">${line.join(' · ')}</span></span>`;
  return nick && hasProfiles() ? html`<a class="player-row" href="${playerPath(nick)}" data-link>${inner}</a>` : html`<div class="player-row">${inner}</div>`;
}

function page(a, signedIn) {
  const list = Array.isArray(a.participantList) ? a.participantList : [];
  return html`<section class="card" data-facts><h2 class="card-title">${a.title ?? ''}</h2><dl class="facts">${annFacts(a).map(
    ([key, value]) => html`<dt>${t(key)}</dt><dd>${value}</dd>`,
  )}</dl></section>${
    set(a.descriptionHtml) ? html`<section class="card ann-description" data-description>${raw(sanitize(a.descriptionHtml))}</section>` : ''
  }<section class="card" data-registration>${registrationBox(a, signedIn)}</section>${
    list.length
      ? html`<section class="card" data-participants><h2 class="card-title">${t('tour.participants')} <span class="badge">${list.length}</span></h2><div class="player-list">${list.map(participant)}</div></section>`
      : ''
  }`;
}

export default async function announcement(ctx) {
  ctx.setHeader(t('play.announcements'), '/spielen?v=ann');
  const { api } = ctx;
  const id = String(ctx.params.id ?? '');
  const signedIn = !!ctx.store.get('user');
  let run = 0;

  async function load(fresh) {
    const my = ++run;
    // Only a plain number goes into the address of the request.
    if (!ID.test(id)) {
      draw(ctx, errorBox({ code: 'not_found', status: 404, message: t('ann.notFound') }));
      return;
    }
    if (!ctx.el.querySelector('[data-facts]')) draw(ctx, loading());
    try {
      const answer = await api.get(`/api/announcements/${id}`, undefined, { fresh, ttl: 0 });
      if (!ctx.isCurrent() || my !== run) return;
      const a = answer?.announcement;
      if (!a) throw Object.assign(new Error(t('ann.notFound')), { status: 404 });
      ctx.setHeader(a.shortName || a.title || t('play.announcements'), '/spielen?v=ann');
      draw(ctx, page(a, signedIn));
    } catch (err) {
      if (!ctx.isCurrent() || my !== run) return;
      draw(ctx, errorBox(err));
    }
  }

  async function register(button) {
    const yes = await confirmDialog(t('ann.registerConfirm'), { ok: t('ann.register'), cancel: t('common.cancel') });
    if (!yes || !ctx.isCurrent()) return;
    const comment = String(ctx.el.querySelector('#ann-comment')?.value ?? '').trim();
    button.disabled = true;
    try {
      const answer = await api.post(`/api/announcements/${id}/registration`, comment ? { comment } : {});
      if (!ctx.isCurrent()) return;
      const started = answer?.tournament?.id;
      if (set(started)) {
        toast(t('ann.started'), { ms: ERROR_MS });
        ctx.navigate(`/turniere/${encodeURIComponent(started)}`, { replace: true });
        return;
      }
      toast(t('ann.registeredOk'));
      load(true);
    } catch (err) {
      button.disabled = false;
      toast(errorText(err), { error: true, ms: ERROR_MS });
      // The service's reasons may have changed meanwhile.
      if (ctx.isCurrent()) load(true);
    }
  }

  async function withdraw(button) {
    const yes = await confirmDialog(t('ann.withdrawConfirm'), { ok: t('ann.withdraw'), cancel: t('common.cancel'), danger: true });
    if (!yes || !ctx.isCurrent()) return;
    button.disabled = true;
    try {
      await api.del(`/api/announcements/${id}/registration`);
      if (!ctx.isCurrent()) return;
      toast(t('ann.withdrawnOk'));
      load(true);
    } catch (err) {
      button.disabled = false;
      toast(errorText(err), { error: true, ms: ERROR_MS });
    }
  }

  ctx.el.onclick = (e) => {
    if (e.target.closest?.('[data-register-guest]')) {
      askLogin(`/spielen/ausschreibung/${id}`);
      return;
    }
    const reg = e.target.closest?.('[data-register]');
    if (reg) return register(reg);
    const out = e.target.closest?.('[data-withdraw]');
    if (out) return withdraw(out);
    if (e.target.closest?.('[data-retry]')) return load(true);
  };
  await load(false);
  return () => {
    run++;
  };
}
