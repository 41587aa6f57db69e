// The rating calculator: checks the input on the device and lets the API compute, as the formula is the
// service's. The form can be filled from a player's rating, the reader's rating cache or a history step.

import {
  LIMITS,
  POINTS,
  addRow,
  calcFailureFields,
  checkCalc,
  filledRowIndex,
  fitNumberText,
  prefillFailureKey,
  prefillFromAnswer,
  removeRow,
  signed,
} from './elocalc.js';
import { hasText, t } from '../i18n.js';
import { html, render } from '../ui/dom.js';
import { errorText, field, membersGate } from '../ui/parts.js';

const PATH = '/hilfsmittel/elo-rechner';
const POINT_LABELS = { 1: '1', 0.5: '½', 0: '0' };
const emptyRow = () => ({ myElo: '', oppElo: '', points: '1' });

const draw = (ctx, tpl) => render(ctx.el, html`<div data-view="elocalc">${tpl}</div>`);

function numberField(name, label, maxlength, value) {
  return field(`elo-${name}`, label, html`<input id="elo-${name}" name="${name}" inputmode="numeric" data-max="${maxlength}" value="${value}">`);
}

function row(r, i) {
  const n = i + 1;
  return html`<li data-row="${i}">
    <input name="myElo" inputmode="numeric" data-max="4" value="${r.myElo}" placeholder="${t('elo.myEloShort')}" aria-label="${`${t('elo.myEloShort')} ${n}`}">
    <input name="oppElo" inputmode="numeric" data-max="4" value="${r.oppElo}" placeholder="${t('elo.oppEloShort')}" aria-label="${`${t('elo.oppEloShort')} ${n}`}">
    <select name="points" aria-label="${`${t('elo.points')} ${n}`}">${POINTS.map(
      (p) => html`<option value="${p}" ${String(p) === String(r.points) ? 'selected' : ''}>${POINT_LABELS[p]}</option>`,
    )}</select>
    <button type="button" class="btn btn-secondary" data-action="remove" data-index="${i}" aria-label="${t('elo.removeRow', { n })}" title="${t('elo.removeRow', { n })}">×</button>
    <small class="field-error" id="elo-row-${i}-error" role="alert" hidden>${t('elo.err.row')}</small>
  </li>`;
}

function page(s) {
  return html`<p>${t('elo.intro')}</p>
    <details class="card" data-prefill ${s.prefillOpen ? 'open' : ''}>
      <summary>${t('elo.prefill')}</summary>
      <form data-prefill-form novalidate>
        <p class="field"><label for="elo-nick">${t('elo.nick')}</label><br><input id="elo-nick" name="nick" value="${s.nick}" autocomplete="off"></p>
        <p class="field"><label for="elo-variant">${t('play.variant')}</label><br><select id="elo-variant" name="chessType">
          <option value="std" ${s.chessType === 'std' ? 'selected' : ''}>${t('play.classic')}</option>
          <option value="c960" ${s.chessType === 'c960' ? 'selected' : ''}>${t('play.c960')}</option>
        </select></p>
        <p class="btn-row"><button type="submit" class="btn">${t('elo.fromNick')}</button> <button type="button" class="btn btn-secondary" data-action="cache">${t('elo.fromCache')}</button></p>
        <p role="status" aria-live="polite" data-prefill-msg>${s.message}</p>
      </form>
    </details>
    <form class="card" data-calc novalidate>
      ${numberField('oldElo', t('elo.oldElo'), 4, s.oldElo)}
      ${numberField('ratedGames', t('elo.ratedGames'), 6, s.ratedGames)}
      <h3>${t('elo.games')}</h3>
      <p class="muted">${t('elo.gamesHint')}</p>
      <ol class="elo-rows" data-rows>${s.games.map(row)}</ol>
      <small class="field-error" id="elo-games-error" role="alert" hidden></small>
      <p><button type="button" class="btn btn-secondary" data-action="add" ${s.games.length >= LIMITS.games ? 'disabled' : ''}>${t('elo.addRow')}</button></p>
      <p class="form-error" role="alert" data-form-error hidden></p>
      <p><button type="submit" class="btn" data-calculate>${t('elo.calculate')}</button></p>
    </form>
    <section class="card" data-result tabindex="-1" hidden></section>`;
}

function result(r) {
  const change = Number(r.change);
  const trend = change > 0 ? 'up' : change < 0 ? 'down' : '';
  const fact = (v) => (v === undefined || v === null || v === '' ? '–' : v);
  return html`<h2 class="card-title">${t('elo.result')}</h2>
    <p>${t('elo.newElo')} <strong data-new-elo>${fact(r.newElo)}</strong> <span class="${`elo-change ${trend}`}" data-change>(${signed(r.change)})</span></p>
    <dl class="facts"><dt>${t('elo.perf1')}</dt><dd data-perf1>${fact(r.performance1)}</dd><dt>${t('elo.perf2')}</dt><dd data-perf2>${fact(r.performance2)}</dd></dl>
    <p class="muted" data-basis>${t(r.basis === 'performance' ? 'elo.basisPerf' : 'elo.basisRating')}</p>`;
}

// The form's values go into the state before every redraw, so nothing typed is lost.
function takeOver({ ctx, s }) {
  const calc = ctx.el.querySelector('[data-calc]');
  const pre = ctx.el.querySelector('[data-prefill-form]');
  if (!calc || !pre) return;
  s.oldElo = calc.elements.oldElo.value;
  s.ratedGames = calc.elements.ratedGames.value;
  s.games = [...calc.querySelectorAll('[data-row]')].map((li) => ({
    myElo: li.querySelector('[name="myElo"]').value,
    oppElo: li.querySelector('[name="oppElo"]').value,
    points: li.querySelector('[name="points"]').value,
  }));
  s.nick = pre.elements.nick.value;
  s.chessType = pre.elements.chessType.value;
  s.prefillOpen = ctx.el.querySelector('[data-prefill]').open;
}

const redraw = ({ ctx, s }) => draw(ctx, page(s));

function showErrors({ ctx, s }, errors) {
  const calc = ctx.el.querySelector('[data-calc]');
  for (const el of calc.querySelectorAll('[aria-invalid]')) el.removeAttribute('aria-invalid');
  for (const el of calc.querySelectorAll('.field-error')) el.hidden = true;
  for (const [path, code] of Object.entries(errors)) {
    const m = /^games\.(\d+)\.(myElo|oppElo|points)$/.exec(path);
    if (m) {
      const li = calc.querySelector(`[data-row="${filledRowIndex(s.games, Number(m[1]))}"]`);
      if (!li) continue;
      li.querySelector(`[name="${m[2]}"]`).setAttribute('aria-invalid', 'true');
      li.querySelector('.field-error').hidden = false;
      continue;
    }
    const slot = calc.querySelector(`#elo-${path}-error`);
    if (!slot) continue;
    const key = `elo.err.${path}.${code}`;
    slot.textContent = hasText(key) ? t(key) : t('reg.err.invalid');
    slot.hidden = false;
    calc.elements[path]?.setAttribute?.('aria-invalid', 'true');
  }
  const line = calc.querySelector('[data-form-error]');
  const failed = Object.keys(errors).length > 0;
  line.textContent = failed ? t('reg.fix') : '';
  line.hidden = !failed;
}

function formFailure({ ctx }, text) {
  const line = ctx.el.querySelector('[data-form-error]');
  line.textContent = text;
  line.hidden = false;
}

async function prefill(view, query, kind) {
  const { ctx, s } = view;
  takeOver(view);
  s.message = t('common.loading');
  ctx.el.querySelector('[data-prefill-msg]').textContent = s.message;
  let answer;
  try {
    answer = await ctx.api.get('/api/elo/calculator/prefill', query, { ttl: 0 });
  } catch (err) {
    if (!ctx.isCurrent()) return;
    takeOver(view);
    s.prefillOpen = true;
    const key = prefillFailureKey(kind, err);
    s.message = key ? t(key) : errorText(err);
    redraw(view);
    return;
  }
  if (!ctx.isCurrent()) return;
  takeOver(view);
  const filled = prefillFromAnswer(kind, answer, query.nick);
  Object.assign(s, filled.state);
  s.prefillOpen = true;
  s.message = t(...filled.message);
  redraw(view);
}

async function calculate(view, button) {
  const { ctx, s } = view;
  takeOver(view);
  const checked = checkCalc(s);
  const card = ctx.el.querySelector('[data-result]');
  if (!checked.ok) {
    showErrors(view, checked.errors);
    card.hidden = true;
    return;
  }
  showErrors(view, {});
  button.disabled = true;
  try {
    const answer = await ctx.api.post('/api/elo/calculate', checked.body);
    if (!ctx.isCurrent()) return;
    render(card, result(answer ?? {}));
    card.hidden = false;
    card.focus();
  } catch (err) {
    if (!ctx.isCurrent()) return;
    card.hidden = true;
    const fields = calcFailureFields(err);
    if (fields) showErrors(view, fields);
    else formFailure(view, errorText(err));
  } finally {
    button.disabled = false;
  }
}

function onSubmit(view, e) {
  e.preventDefault();
  if (e.target.matches('[data-prefill-form]')) {
    const nick = e.target.elements.nick.value.trim();
    if (nick) prefill(view, { nick, chessType: e.target.elements.chessType.value }, 'nick');
  } else if (e.target.matches('[data-calc]')) calculate(view, e.target.querySelector('[data-calculate]'));
}

// Typed or pasted: blanks go before the length limit, so that " 1500 " stays 1500.
function onInput(e) {
  const max = Number(e.target?.dataset?.max);
  if (!max) return;
  const fitted = fitNumberText(e.target.value, max);
  if (fitted !== e.target.value) e.target.value = fitted;
}

function onClick(view, e) {
  const { ctx, s } = view;
  const button = e.target.closest?.('button[data-action]');
  if (!button) return;
  const action = button.dataset.action;
  if (action === 'cache') {
    prefill(view, { cache: 1, chessType: ctx.el.querySelector('[data-prefill-form]').elements.chessType.value }, 'cache');
  } else if (action === 'add') {
    takeOver(view);
    s.games = addRow(s.games, s.oldElo);
    redraw(view);
    ctx.el.querySelector(`[data-row="${s.games.length - 1}"] [name="oppElo"]`)?.focus();
  } else if (action === 'remove') {
    takeOver(view);
    s.games = removeRow(s.games, Number(button.dataset.index));
    redraw(view);
  }
}

export default async function elocalc(ctx) {
  ctx.setHeader(t('elo.title'), '/hilfsmittel');
  if (!(await membersGate(ctx, PATH, draw))) return;

  const s = { oldElo: '', ratedGames: '', games: [emptyRow()], nick: '', chessType: 'std', prefillOpen: false, message: '' };
  const view = { ctx, s };
  ctx.el.onsubmit = (e) => onSubmit(view, e);
  ctx.el.oninput = onInput;
  ctx.el.onclick = (e) => onClick(view, e);

  redraw(view);
  const log = typeof ctx.query.log === 'string' ? ctx.query.log : '';
  if (/^\d+$/.test(log)) prefill(view, { eloLog: log }, 'log');
}
