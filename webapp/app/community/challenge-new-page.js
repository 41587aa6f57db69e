// The new-challenge form: a direct challenge (with nick suggestions) or one open to all (rating range and
// copies), time control, carry-over, colour, variant, switches, validity and the message.

import { CARRY_OPTIONS, DEFAULTS, DURATIONS, MESSAGE_MAX, TIME_PRESETS, buildChallenge } from './challenge.js';
import { t } from '../i18n.js';
import { plugins } from '../plugins.js';
import { html, render, toast } from '../ui/dom.js';
import { nickSuggestions } from '../ui/nicksuggest.js';
import { errorText, loginRequired } from '../ui/parts.js';

const PATH = '/spielen/neu';
// The field a failed check points at.
const FIELD_OF = { opponent: 'ch-opponent', message: 'ch-message', time: 'ch-time', elo: 'ch-elo-min' };

const draw = (ctx, tpl) => render(ctx.el, html`<div data-view="challengeNew">${tpl}</div>`);

function carryLabel(v) {
  if (v === 0) return t('play.carryNone');
  if (v === 999) return t('play.carryUnlimited');
  return t('play.carryMax', { n: v });
}

function presetLabel(p) {
  if (p === 'custom') return t('play.custom');
  const [days, moves] = p.split('/');
  return t('play.conditions', { days, moves });
}

const option = (value, label, selected) => html`<option value="${value}" ${selected ? 'selected' : ''}>${label}</option>`;
const radio = (name, value, label, checked) =>
  html`<label class="option-row"><input type="radio" name="${name}" value="${value}" ${checked ? 'checked' : ''}> ${label}</label>`;
const toggle = (name, label, checked) => html`<label class="option-row"><input type="checkbox" name="${name}" ${checked ? 'checked' : ''}> ${label}</label>`;

function form(opponent) {
  const d = DEFAULTS;
  return html`<form class="card challenge-form" data-challenge-form novalidate>
    ${toggle('open', t('play.openToAll'), d.open)}
    <div data-block="direct"><p class="field"><label for="ch-opponent">${t('play.opponent')}</label><br><input id="ch-opponent" name="opponent" autocomplete="off" list="ch-opponent-list" value="${opponent}"><datalist id="ch-opponent-list"></datalist></p></div>
    <div data-block="open" hidden><fieldset class="field" id="ch-elo"><legend>${t('play.eloRange')}</legend><input id="ch-elo-min" name="eloMin" type="number" min="0" max="4000" inputmode="numeric" placeholder="${t('play.eloFrom')}" aria-label="${t('play.eloFrom')}"> – <input id="ch-elo-max" name="eloMax" type="number" min="0" max="4000" inputmode="numeric" placeholder="${t('play.eloTo')}" aria-label="${t('play.eloTo')}"></fieldset>
      <p class="field"><label for="ch-copies">${t('play.copies')}</label><br><input id="ch-copies" name="copies" type="number" min="1" max="5" value="${d.copies}"></p></div>
    <p class="field"><label for="ch-time">${t('play.time')}</label><br><select id="ch-time" name="time">${TIME_PRESETS.map((p) => option(p, presetLabel(p), p === d.time))}</select></p>
    <div data-block="custom" hidden><p class="field"><label for="ch-days">${t('play.days')}</label> <input id="ch-days" name="days" type="number" min="1" value="${d.days}"> <label for="ch-moves">${t('play.moves')}</label> <input id="ch-moves" name="moves" type="number" min="1" value="${d.moves}"></p></div>
    <p class="field"><label for="ch-carry">${t('play.carry')}</label><br><select id="ch-carry" name="carry">${CARRY_OPTIONS.map((v) => option(String(v), carryLabel(v), v === d.carry))}</select></p>
    <fieldset class="field"><legend>${t('play.color')}</legend>${radio('color', '?', t('play.colorAny'), true)}${radio('color', 'W', t('play.colorW'), false)}${radio('color', 'S', t('play.colorS'), false)}</fieldset>
    <fieldset class="field"><legend>${t('play.variant')}</legend>${radio('chessType', 'std', t('play.classic'), true)}${radio('chessType', 'c960', t('play.c960'), false)}</fieldset>
    ${toggle('spectators', t('play.spectators'), d.spectators)}${toggle('doubleRound', t('play.doubleRound'), d.doubleRound)}
    <p class="field"><label for="ch-duration">${t('play.duration')}</label><br><select id="ch-duration" name="duration">${DURATIONS.map((v) => option(String(v), t('play.durationDays', { n: v }), v === d.duration))}</select></p>
    <p class="field"><label for="ch-message">${t('play.message')}</label><br><textarea id="ch-message" name="message" rows="3" maxlength="${MESSAGE_MAX}" aria-describedby="ch-message-hint"></textarea><br><small class="muted" id="ch-message-hint">${t('play.messageHint')}</small></p>
    <p class="form-error" role="alert" data-form-error hidden></p>
    <p><button type="submit" class="btn" data-send>${t('play.send')}</button></p>
  </form>`;
}

function valuesOf(f) {
  const v = (name) => f.elements[name]?.value ?? '';
  return {
    open: f.elements.open.checked,
    opponent: v('opponent'),
    time: v('time'),
    days: v('days'),
    moves: v('moves'),
    carry: v('carry'),
    color: f.querySelector('[name="color"]:checked')?.value ?? '?',
    chessType: f.querySelector('[name="chessType"]:checked')?.value ?? 'std',
    spectators: f.elements.spectators.checked,
    doubleRound: f.elements.doubleRound.checked,
    duration: v('duration'),
    eloMin: v('eloMin'),
    eloMax: v('eloMax'),
    copies: v('copies'),
    message: v('message'),
  };
}

export default async function challengeNew(ctx) {
  ctx.setHeader(t('play.new'), '/spielen');
  if (!ctx.store.get('user')) {
    draw(ctx, loginRequired(PATH));
    return undefined;
  }

  draw(ctx, form(ctx.query.gegner ?? ''));
  const f = ctx.el.querySelector('[data-challenge-form]');
  const nicks = nickSuggestions(ctx, '#ch-opponent-list');

  function blocks() {
    const open = f.elements.open.checked;
    f.querySelector('[data-block="direct"]').hidden = open;
    f.querySelector('[data-block="open"]').hidden = !open;
    f.querySelector('[data-block="custom"]').hidden = f.elements.time.value !== 'custom';
  }

  function clearMarks() {
    for (const el of f.querySelectorAll('[aria-invalid]')) el.removeAttribute('aria-invalid');
    const box = f.querySelector('[data-form-error]');
    box.hidden = true;
    box.textContent = '';
  }

  function showError(text, fieldId) {
    const box = f.querySelector('[data-form-error]');
    box.textContent = text;
    box.hidden = false;
    const field = fieldId ? f.querySelector(`#${fieldId}`) : null;
    if (field) {
      field.setAttribute('aria-invalid', 'true');
      field.focus();
    }
  }

  ctx.el.onchange = () => blocks();
  ctx.el.oninput = (e) => {
    if (e.target.id === 'ch-opponent') nicks.suggest(e.target.value);
  };
  ctx.el.onsubmit = async (e) => {
    e.preventDefault();
    clearMarks();
    const built = buildChallenge(valuesOf(f));
    if (!built.ok) {
      showError(t(`play.err.${built.error}`), FIELD_OF[built.field]);
      return;
    }
    const button = f.querySelector('[data-send]');
    button.disabled = true;
    try {
      await ctx.api.post('/api/challenges', built.body);
      if (!ctx.isCurrent()) return;
      toast(t('play.sentOk'));
      ctx.navigate('/spielen', { replace: true });
      plugins.push?.maybeAskPush?.('challenge');
    } catch (err) {
      if (!ctx.isCurrent()) return;
      button.disabled = false;
      showError(errorText(err));
    }
  };
  blocks();
  return () => nicks.stop();
}
