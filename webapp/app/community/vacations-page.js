// Vacations: the year's remaining days, a new general or tournament vacation from tomorrow on, and the list
// of the member's vacations, of which upcoming ones can be deleted. The rules are in app/vacation; the
// service checks everything again.

import { formatDate, t } from '../i18n.js';
import { NOTE_MAX, checkVacation, days, isoDay, tomorrow, vacationState } from './vacation.js';
import { confirmDialog, html, render, toast } from '../ui/dom.js';
import { empty, errorBox, errorText, loading } from '../ui/parts.js';

const ID = /^\d{1,12}$/;

const draw = (ctx, tpl) => render(ctx.el, html`<div data-view="vacations">${tpl}</div>`);
const set = (v) => v !== undefined && v !== null && v !== '';

function form(first) {
  return html`<form class="card vacation-form" data-vacation-form novalidate><p class="field-pair"><span class="field"><label for="vac-from">${t('vac.from')}</label><br><input id="vac-from" name="from" type="date" min="${first}" value="${first}"></span><span class="field"><label for="vac-to">${t('vac.to')}</label><br><input id="vac-to" name="to" type="date" min="${first}" value="${first}"></span></p><p class="field"><label for="vac-kind">${t('vac.kind')}</label><br><select id="vac-kind" name="kind"><option value="">${t('vac.general')}</option></select><input type="hidden" name="round" value=""></p><p class="muted" data-allowance></p><p class="field"><label for="vac-note">${t('vac.note')}</label><br><textarea id="vac-note" name="note" rows="2" maxlength="${NOTE_MAX}"></textarea></p><p class="muted" data-days aria-live="polite"></p><p class="form-error" role="alert" data-form-error hidden></p><p><button type="submit" class="btn" data-save>${t('vac.save')}</button></p></form>`;
}

/** The quota line's text, or '' without a quota. */
export function quotaText(quota) {
  if (!quota || typeof quota.remainingDays !== 'number') return '';
  return t('vac.quota', { left: quota.remainingDays, total: set(quota.yearlyDays) ? quota.yearlyDays : '?', year: set(quota.year) ? quota.year : '' });
}

/**
 * The allowance line of a tournament choice and whether saving is allowed: from the quota's entry of the
 * tournament when a quota was loaded, else from the tournament's own allowance.
 */
export function allowanceOf(quota, tournamentId, tournament) {
  if (quota && typeof quota.remainingDays === 'number') {
    const entry = (Array.isArray(quota.tournaments) ? quota.tournaments : []).find((q) => String(q?.tournamentId) === String(tournamentId));
    if (!entry) return { text: t('vac.noAllowance'), allowed: false };
    const left = Number(entry.remainingDays) || 0;
    return { text: t('vac.tournamentLeft', { left, allowed: entry.allowedDays ?? '?' }), allowed: left > 0 };
  }
  const n = Number(tournament?.tournamentVacationDays) || 0;
  return n > 0 ? { text: t('vac.allowance', { n }), allowed: true } : { text: t('vac.noAllowance'), allowed: false };
}

function entryRow(v, today) {
  const state = vacationState(v, today);
  const n = days(v.fromDate, v.toDate);
  const line = [
    Number.isFinite(n) ? t('vac.days', { n }) : '',
    t(`vac.state.${state}`),
    v.tournamentName ?? '',
    v.specialLeave ? t('vac.special') : '',
    v.note ?? '',
  ].filter(Boolean);
  return html`<div class="link-row vacation-row" data-vacation="${v.id}" data-state="${state}"><span class="row-main"><strong class="row-title">${formatDate(v.fromDate)} – ${formatDate(v.toDate)}</strong><span class="row-sub muted">${line.join(' · ')}</span></span>${
    state === 'upcoming' ? html`<button type="button" class="btn btn-secondary" data-delete>${t('msg.delete')}</button>` : ''
  }</div>`;
}

// The page: the form and its parts, today by the view's clock, the quota of the last load, and the load counters
// of the list and of the tournament choice (an overtaken answer is dropped).
function pageOf(ctx, today) {
  const f = ctx.el.querySelector('[data-vacation-form]');
  return { ctx, f, today, line: (name) => f.querySelector(`[data-${name}]`), saveButton: f.querySelector('[data-save]'), quota: null, run: 0, kindRun: 0 };
}

function showError(page, text) {
  const box = page.line('form-error');
  box.textContent = text;
  box.hidden = !text;
}

function showDays({ f, line }) {
  const n = days(f.elements.from.value, f.elements.to.value);
  line('days').textContent = n > 0 ? t('vac.days', { n }) : '';
}

async function loadTournaments({ ctx, f }) {
  try {
    const answer = await ctx.api.get('/api/tournaments/mine', { status: 'running' }, { ttl: 0 });
    if (!ctx.isCurrent()) return;
    const list = Array.isArray(answer?.tournaments) ? answer.tournaments : [];
    const select = f.elements.kind;
    for (const tour of list) {
      const option = globalThis.document.createElement('option');
      option.value = String(tour.id);
      option.textContent = t('vac.tournament', { name: tour.name ?? '' });
      select.appendChild(option);
    }
  } catch {
    // Without the list only a general vacation can be entered.
  }
}

// A tournament vacation: the tournament's current round and the allowance line, which may forbid saving.
async function chooseKind(page) {
  const { ctx, f, line, saveButton } = page;
  const my = ++page.kindRun;
  const id = f.elements.kind.value;
  line('allowance').textContent = '';
  f.elements.round.value = '';
  saveButton.disabled = false;
  if (!id) return;
  if (!ID.test(id)) return;
  try {
    const answer = await ctx.api.get(`/api/tournaments/${id}`, undefined, { ttl: 0 });
    if (!ctx.isCurrent() || my !== page.kindRun) return;
    const tour = answer?.tournament ?? {};
    f.elements.round.value = String(tour.rounds?.current ?? 1);
    const allowance = allowanceOf(page.quota, id, tour);
    line('allowance').textContent = allowance.text;
    saveButton.disabled = !allowance.allowed;
  } catch (err) {
    if (!ctx.isCurrent() || my !== page.kindRun) return;
    line('allowance').textContent = errorText(err);
  }
}

async function load(page, fresh) {
  const { ctx, f } = page;
  const my = ++page.run;
  const listEl = ctx.el.querySelector('[data-list]');
  try {
    const answer = await ctx.api.get('/api/vacations', undefined, { ttl: 0, fresh });
    if (!ctx.isCurrent() || my !== page.run) return;
    page.quota = answer?.quota ?? null;
    const quotaLine = ctx.el.querySelector('[data-quota]');
    quotaLine.textContent = quotaText(page.quota);
    quotaLine.hidden = !quotaLine.textContent;
    const list = (Array.isArray(answer?.vacations) ? answer.vacations : []).slice().sort((a, b) => String(b.fromDate).localeCompare(String(a.fromDate)));
    render(listEl, list.length ? html`<h2 class="card-title">${t('vac.list')}</h2>${list.map((v) => entryRow(v, page.today))}` : empty(t('vac.empty')));
    if (f.elements.kind.value) chooseKind(page);
  } catch (err) {
    if (!ctx.isCurrent() || my !== page.run) return;
    render(listEl, errorBox(err));
  }
}

async function save(page) {
  const { ctx, f, saveButton } = page;
  showError(page, '');
  const values = {
    from: f.elements.from.value,
    to: f.elements.to.value,
    note: f.elements.note.value,
    tournamentId: f.elements.kind.value,
    tournamentRound: f.elements.round.value,
  };
  const checked = checkVacation(values, page.today);
  if (!checked.ok) {
    showError(page, t(`vac.err.${checked.error}`));
    return;
  }
  const yes = await confirmDialog(t('vac.confirm', { from: formatDate(values.from), to: formatDate(values.to), n: checked.days }), {
    ok: t('vac.save'),
    cancel: t('common.cancel'),
  });
  if (!yes || !ctx.isCurrent()) return;
  saveButton.disabled = true;
  try {
    await ctx.api.post('/api/vacations', checked.body);
    if (!ctx.isCurrent()) return;
    toast(t('vac.saved'));
    f.elements.note.value = '';
    load(page, true);
  } catch (err) {
    if (!ctx.isCurrent()) return;
    showError(page, errorText(err));
  } finally {
    saveButton.disabled = false;
  }
}

async function remove(page, button) {
  const { ctx } = page;
  const row = button.closest('[data-vacation]');
  const yes = await confirmDialog(t('vac.deleteConfirm'), { ok: t('msg.delete'), cancel: t('common.cancel'), danger: true });
  if (!yes || !ctx.isCurrent()) return;
  button.disabled = true;
  try {
    await ctx.api.del(`/api/vacations/${encodeURIComponent(row.dataset.vacation)}`);
    if (!ctx.isCurrent()) return;
    toast(t('vac.deleted'));
    load(page, true);
  } catch (err) {
    button.disabled = false;
    toast(errorText(err), { error: true });
  }
}

function listen(page) {
  const { el } = page.ctx;
  el.oninput = (e) => {
    if (e.target.name === 'from' || e.target.name === 'to') showDays(page);
  };
  el.onchange = (e) => {
    if (e.target.name === 'kind') chooseKind(page);
    else if (e.target.name === 'from' || e.target.name === 'to') showDays(page);
  };
  el.onsubmit = (e) => {
    e.preventDefault();
    save(page);
  };
  el.onclick = (e) => {
    const button = e.target.closest?.('[data-delete]');
    if (button) return remove(page, button);
    if (e.target.closest?.('[data-retry]')) return load(page, true);
  };
}

export default async function vacations(ctx) {
  ctx.setHeader(t('vac.title'), '/menue');
  if (!ctx.store.get('user')) {
    draw(ctx, '');
    ctx.navigate('/menue', { replace: true });
    return undefined;
  }
  const now = new Date(ctx.clock.now());
  draw(
    ctx,
    html`<p class="card" data-intro>${t('vac.intro')}</p><p class="card vacation-quota" data-quota hidden></p>${form(tomorrow(now))}<section class="card list-card" data-list aria-live="polite">${loading()}</section>`,
  );
  const page = pageOf(ctx, isoDay(now));
  listen(page);
  showDays(page);
  loadTournaments(page);
  load(page, false);
  return () => {
    page.run++;
    page.kindRun++;
  };
}
