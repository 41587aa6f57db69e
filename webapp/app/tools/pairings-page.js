// Round-robin pairing tables: a members-only tool that computes the round plan on the device. The
// inputs live in the address, so a table can be shared and the back key works.

import { replaceAddress } from '../address.js';
import { dateOptions, getLang, t } from '../i18n.js';
import { FIELDS, FORM_UNITS, fieldsFromQuery, queryOf } from './pairingform.js';
import { RETURN_MODES, checkInput, pairTable, roundsFor } from './pairings.js';
import { html, render } from '../ui/dom.js';
import { membersGate, field as partsField } from '../ui/parts.js';

const PATH = '/hilfsmittel/paarungstabellen';

const field = (name, label, control, hint = '') => partsField(`pt-${name}`, label, control, hint);

function form(f) {
  const opt = (value, label, current) => html`<option value="${value}" ${value === current ? 'selected' : ''}>${label}</option>`;
  return html`<form class="card pt-form" novalidate>
    <p>${t('pt.intro')}</p>
    ${field('players', t('pt.players'), html`<input id="pt-players" name="players" inputmode="numeric" value="${f.players}">`)}
    ${field('stages', t('pt.stages'), html`<input id="pt-stages" name="stages" inputmode="numeric" value="${f.stages}" aria-describedby="pt-stages-hint">`, t('pt.stagesHint'))}
    ${field('start', t('pt.start'), html`<input id="pt-start" name="start" type="datetime-local" value="${f.start}">`)}
    ${field('intervalN', t('pt.interval'), html`<input id="pt-intervalN" name="intervalN" inputmode="numeric" value="${f.intervalN}">`)}
    ${field('intervalUnit', t('pt.unit'), html`<select id="pt-intervalUnit" name="intervalUnit">${FORM_UNITS.map((u) => opt(u, t(`pt.unit.${u}`), f.intervalUnit))}</select>`)}
    ${field('returnMode', t('pt.returnMode'), html`<select id="pt-returnMode" name="returnMode">${RETURN_MODES.map((m) => opt(m, t(`pt.rm.${m}`), f.returnMode))}</select>`)}
    ${field('highlight', t('pt.highlight'), html`<input id="pt-highlight" name="highlight" inputmode="numeric" value="${f.highlight}" placeholder="${t('pt.highlightPh')}">`)}
    <p class="form-error" role="alert" data-form-error hidden></p>
    <p><button class="btn" type="submit">${t('pt.show')}</button></p>
  </form>
  <div data-output></div>`;
}

function stageDate(p) {
  try {
    const opts = { ...dateOptions(getLang(), true), timeZone: 'UTC' };
    return new Intl.DateTimeFormat(getLang(), opts).format(new Date(Date.UTC(p.y, p.mo - 1, p.d, p.h, p.mi, p.s)));
  } catch {
    return '';
  }
}

function cell(c, immediate) {
  const board = t('pt.board', { n: c.board });
  const game =
    'bye' in c
      ? t('pt.bye', { n: c.bye })
      : html`<strong>${c.white}–${c.black}</strong>${immediate ? html`<span class="muted"> · ${c.black}–${c.white}</span>` : ''}`;
  // The browser's own style of mark shows the highlight even where the style sheet says nothing of it.
  if (c.highlight) return html`<li class="pt-hl" data-board="${c.board}"><mark>${board} ${game}</mark><span class="sr-only"> ${t('pt.highlighted')}</span></li>`;
  return html`<li data-board="${c.board}">${board} ${game}</li>`;
}

function output(value) {
  const table = pairTable(value);
  const mode = t(`pt.rmShort.${value.returnMode}`);
  const n = value.players;
  const head = table.stageCount
    ? html`<h2 class="card-title">${t('pt.tableTitle', { n, s: table.stageCount, mode })}</h2>`
    : html`<h2 class="card-title">${t('pt.tableTitleNoStages', { n, mode })}</h2><p>${t('pt.noStages', { max: roundsFor(n) })}</p>`;
  const note = value.highlight !== null ? html`<p>${t('pt.highlightNote', { n: value.highlight })}</p>` : '';
  const groups = [];
  for (const row of table.rows) {
    if (groups.length === 0 || row.stageStart) groups.push({ stage: row.stageStart ? table.stages[row.stage - 1] : null, number: row.stage, rows: [] });
    groups.at(-1).rows.push(row);
  }
  const chip = html` <span class="chip">${t('pt.returnRound')}</span>`;
  const cards = groups.map((g) => {
    const heading = g.stage
      ? html`<h3 class="card-title">${table.showStageColumn ? html`${t('pt.stage', { n: g.number })} · ` : ''}${t('pt.from', { date: stageDate(g.stage.date) })}${g.stage.returnRound ? chip : ''}</h3>`
      : '';
    const rounds = g.rows.map(
      (row) => html`<h4>${t('pt.round', { n: row.round })}${!g.stage && row.returnRound ? chip : ''}</h4>
        <ul class="pt-boards">${row.cells.map((c) => cell(c, table.immediateReturn))}</ul>`,
    );
    return html`<section class="${g.stage?.returnRound ? 'card pt-return' : 'card'}" data-stage="${g.number ?? ''}">${heading}${rounds}</section>`;
  });
  return html`<section class="pt-output"><div class="card">${head}${note}</div>${cards}</section>`;
}

function readForm(formEl) {
  const data = new FormData(formEl);
  return Object.fromEntries(FIELDS.map((name) => [name, String(data.get(name) ?? '')]));
}

function showErrors(formEl, errors) {
  for (const name of FIELDS) {
    const input = formEl.querySelector(`[name="${name}"]`);
    const slot = formEl.querySelector(`#pt-${name}-error`);
    const code = errors[name];
    slot.textContent = code ? t(`pt.err.${name}`) : '';
    slot.hidden = !code;
    if (code) {
      input.setAttribute('aria-invalid', 'true');
      input.setAttribute('aria-errormessage', slot.id);
    } else {
      input.removeAttribute('aria-invalid');
      input.removeAttribute('aria-errormessage');
    }
  }
  const line = formEl.querySelector('[data-form-error]');
  const failed = Object.keys(errors).length > 0;
  line.textContent = failed ? t('reg.fix') : '';
  line.hidden = !failed;
}

// Every state carries the view's name, as the frame's tests and tools find the current view by it.
const draw = (ctx, tpl) => render(ctx.el, html`<div data-view="pairings">${tpl}</div>`);

export default async function pairings(ctx) {
  ctx.setHeader(t('pt.title'), '/hilfsmittel');
  if (!(await membersGate(ctx, PATH, draw))) return;
  draw(ctx, form(fieldsFromQuery(ctx.query, new Date(ctx.clock.now()))));
  const formEl = ctx.el.querySelector('form');
  const out = ctx.el.querySelector('[data-output]');

  function show() {
    const fields = readForm(formEl);
    const checked = checkInput(fields);
    showErrors(formEl, checked.ok ? {} : checked.errors);
    if (!checked.ok) {
      render(out, '');
      return null;
    }
    render(out, output(checked.value));
    // The table stands below the form, out of sight on most screens: bring its start into view.
    out.firstElementChild?.scrollIntoView?.({ block: 'start' });
    return fields;
  }

  ctx.el.onsubmit = (e) => {
    e.preventDefault();
    const fields = show();
    if (!fields) return;
    // The address is replaced in place: the table is already drawn and needs no new history entry.
    try {
      replaceAddress(`${PATH}?${queryOf(fields)}`);
    } catch {
      // Without a usable history the table still shows.
    }
  };
  if (ctx.query.n !== undefined) show();
}
