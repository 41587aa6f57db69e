// The profile and settings sections: forms whose fields are named by their dotted path in the account. Saving
// reads the fields into a copy, checks it, and sends only what changed.

import { CHESS_TYPES, checkProfile, COMPUTER_USE, diffAccount, fieldErrors, PROFILE_LIMITS } from '../account.js';
import { mergeAnswer, readInto } from '../accountpage.js';
import { getLang, t } from '../../i18n.js';
import { GENDERS, LANGUAGE_NAMES } from '../registration.js';
import { html, raw, render, toast } from '../../ui/dom.js';
import { describedBy, field, showFormError } from '../../ui/fields.js';
import { errorText } from '../../ui/parts.js';
import { fieldId, showErrors } from './common.js';

const LANGS = ['de', 'en', 'fr', 'es', 'it', 'ru'];

const option = (value, label, chosen) => html`<option value="${value}" ${String(value) === String(chosen ?? '') ? 'selected' : ''}>${label}</option>`;

function input(name, type, value, { max, hint = false, attrs = '' } = {}) {
  const id = fieldId(name);
  return html`<input id="${id}" name="${name}" data-type="${type}" value="${value ?? ''}" ${max ? html`maxlength="${max}"` : ''} ${attrs ? raw(attrs) : ''} aria-describedby="${describedBy(id, hint)}">`;
}

function select(name, type, options, hint = false) {
  const id = fieldId(name);
  return html`<select id="${id}" name="${name}" data-type="${type}" aria-describedby="${describedBy(id, hint)}">${options}</select>`;
}

function switchField(name, label, on) {
  const id = fieldId(name);
  return html`<p class="check"><input type="checkbox" id="${id}" name="${name}" data-type="switch" ${on ? 'checked' : ''}> <label for="${id}">${label}</label></p>`;
}

// The day a birth date may reach at most, from the view's clock.
const utcDay = (ms) => new Date(ms).toISOString().slice(0, 10);

const at = (obj, name) => name.split('.').reduce((o, k) => (o && typeof o === 'object' ? o[k] : undefined), obj);

// ---- the profile

/** The region: the country's states when the options have a list, else a free text keeping a plausible old value. */
function regionField(options, country, stored) {
  const list = Array.isArray(options?.states?.[country]) && options.states[country].length > 0 ? options.states[country] : null;
  if (list) {
    return field(
      fieldId('profile.state'),
      t('reg.state'),
      select('profile.state', 'text', html`${option('', t('reg.choose'), stored)}${list.map((s) => option(s.code, s.name ?? s.code, stored))}`),
    );
  }
  const keep = /^[A-Z]{2}$/.test(String(stored ?? '')) ? '' : (stored ?? '');
  return field(fieldId('profile.state'), t('reg.region'), input('profile.state', 'text', keep, { max: PROFILE_LIMITS.state.max }));
}

function computerUse(name, kind, chosen) {
  return field(
    fieldId(name),
    t(kind === 'own' ? 'acc.cuOwn' : 'acc.cuOpp'),
    select(name, 'text', COMPUTER_USE.map((v) => option(v, t(`acc.cu.${kind}.${v === '' ? 'none_given' : v}`), chosen ?? ''))),
  );
}

function profileForm(account, options) {
  const p = account.profile ?? {};
  const genders = Array.isArray(options?.genders) && options.genders.length ? options.genders : GENDERS;
  const strengths = Array.isArray(options?.strengths) && options.strengths.length
    ? options.strengths
    : Array.from({ length: 10 }, (_, i) => ({ value: i + 1, label: String(i + 1) }));
  const countries = Array.isArray(options?.countries) ? options.countries : [];
  const countryList = countries.some((c) => c?.code === p.country) || !p.country ? countries : [{ code: p.country, name: p.country }, ...countries];
  const nameMax = PROFILE_LIMITS.firstName.max;
  return html`<form class="card acc-form" novalidate data-form="profile">
    ${field(fieldId('profile.firstName'), t('reg.firstName'), input('profile.firstName', 'text', p.firstName, { max: nameMax, hint: true, attrs: 'autocomplete="given-name"' }), t('acc.nameHint'))}
    ${field(fieldId('profile.lastName'), t('reg.lastName'), input('profile.lastName', 'text', p.lastName, { max: nameMax, attrs: 'autocomplete="family-name"' }))}
    ${switchField('profile.hideName', t('acc.hideName'), p.hideName === true)}
    ${field(fieldId('profile.gender'), t('reg.gender'), select('profile.gender', 'text', genders.map((g) => option(g, t(`reg.gender.${g === '-' ? 'none' : g}`), p.gender ?? '-'))))}
    ${field(fieldId('profile.birthDate'), t('acc.birthDate'), input('profile.birthDate', 'date', p.birthDate, { attrs: 'type="date"' }))}
    ${field(fieldId('profile.strength'), t('reg.strength'), select('profile.strength', 'int', strengths.map((s) => option(s.value, s.label ?? s.value, p.strength))))}
    ${field(fieldId('profile.language'), t('reg.language'), select('profile.language', 'text', LANGS.map((l) => option(l, LANGUAGE_NAMES[l] ?? l, p.language))), t('acc.languageHint'))}
    ${field(fieldId('profile.country'), t('reg.country'), select('profile.country', 'text', countryList.map((c) => option(c.code, c.name ?? c.code, p.country))))}
    <div data-region>${regionField(options, p.country, p.state)}</div>
    ${field(fieldId('profile.city'), t('acc.city'), input('profile.city', 'text', p.city, { max: PROFILE_LIMITS.city.max }))}
    ${field(fieldId('profile.iccfNumber'), t('acc.iccfNumber'), input('profile.iccfNumber', 'nullint', p.iccfNumber, { max: 9, attrs: 'inputmode="numeric"' }))}
    ${field(fieldId('profile.skypeNick'), t('acc.skypeNick'), input('profile.skypeNick', 'text', p.skypeNick, { max: PROFILE_LIMITS.skypeNick.max }))}
    ${computerUse('profile.computerUseOwn', 'own', p.computerUseOwn)}
    ${computerUse('profile.computerUseOpponent', 'opp', p.computerUseOpponent)}
    ${field(fieldId('profile.description'), t('acc.description'), html`<textarea id="${fieldId('profile.description')}" name="profile.description" data-type="text" rows="5" maxlength="${PROFILE_LIMITS.description.max}" aria-describedby="${describedBy(fieldId('profile.description'))}">${p.description ?? ''}</textarea>`)}
    <p class="form-error" role="alert" data-form-error hidden></p>
    <p><button class="btn" type="submit">${t('common.save')}</button></p>
  </form>`;
}

// ---- the settings

function settingsForm(account) {
  const g = account.games ?? {};
  const r = g.reminderMails ?? {};
  const warn = (name, label) =>
    field(fieldId(name), label, input(name, 'warn', at(account, name), { max: 3, hint: true, attrs: 'inputmode="numeric" class="input-short"' }), t('acc.timeoutWarnHint'));
  return html`<form class="acc-form" novalidate data-form="settings">
    <section class="card"><h2 class="card-title">${t('acc.privacy')}</h2>
      ${switchField('privacy.publicEloLog', t('acc.publicEloLog'), account.privacy?.publicEloLog === true)}
      ${switchField('privacy.publicPhoto', t('acc.publicPhoto'), account.privacy?.publicPhoto === true)}
      ${switchField('privacy.newsletter', t('reg.newsletter'), account.privacy?.newsletter === true)}
    </section>
    <section class="card"><h2 class="card-title">${t('acc.games')}</h2>
      ${field(fieldId('games.chessTypes'), t('acc.chessTypes'), select('games.chessTypes', 'text', CHESS_TYPES.map((c) => option(c, t(`acc.chessTypes.${c}`), g.chessTypes))))}
      ${field(fieldId('games.blockedNicks'), t('acc.blocked'), input('games.blockedNicks', 'nicks', (Array.isArray(g.blockedNicks) ? g.blockedNicks : []).join(', '), { hint: true, attrs: 'autocomplete="off"' }), t('acc.blockedHint'))}
    </section>
    <section class="card"><h2 class="card-title">${t('acc.reminders')}</h2><p class="muted">${t('acc.remindersHint')}</p>
      ${switchField('games.reminderMails.remind', t('acc.remind1'), r.remind === true)}
      ${switchField('games.reminderMails.warn', t('acc.remind2'), r.warn === true)}
      ${switchField('games.reminderMails.gameOver', t('acc.remind3'), r.gameOver === true)}
      ${warn('games.timeoutWarnings.first', t('acc.warn1'))}
      ${warn('games.timeoutWarnings.second', t('acc.warn2'))}
      <p class="form-error" role="alert" data-form-error hidden></p>
      <p><button class="btn" type="submit">${t('common.save')}</button></p>
    </section>
  </form>`;
}

function checkSettings(copy) {
  const errors = {};
  for (const name of ['games.timeoutWarnings.first', 'games.timeoutWarnings.second']) {
    if (typeof at(copy, name) !== 'number') errors[name] = 'invalid';
  }
  return errors;
}

// ---- saving

/** The fields of a form as {name, type, raw}, in form order. */
function formFields(form) {
  return [...form.querySelectorAll('[data-type]')].map((el) => ({
    name: el.name,
    type: el.dataset.type,
    raw: el.type === 'checkbox' ? el.checked : el.value,
  }));
}

/**
 * Saves a form: reads it into a copy, checks it, sends the changed fields and merges the answer into
 * state.account. Answers true when something was saved.
 */
export async function saveForm(ctx, state, form, check) {
  const fields = formFields(form);
  const names = fields.map((f) => f.name);
  const copy = readInto(state.account, fields);
  if (showErrors(form, check(copy), names)) return false;
  const patch = diffAccount(state.account, copy);
  if (!patch) {
    toast(t('acc.nothing'));
    return false;
  }
  const button = form.querySelector('button[type=submit]');
  button.disabled = true;
  let answer;
  try {
    answer = await ctx.api.api('PATCH', '/api/me/account', { body: patch });
  } catch (err) {
    if (!ctx.isCurrent()) return false;
    button.disabled = false;
    const fe = fieldErrors(err);
    const known = fe ? Object.keys(fe).filter((k) => names.includes(k)) : [];
    if (known.length) showErrors(form, fe, names);
    else showFormError(form, errorText(err));
    return false;
  }
  const merged = mergeAnswer(state.account, answer);
  state.account = merged.account;
  if (merged.approvalReset) toast(t('acc.approvalReset'), { ms: 6000 });
  else toast(t('acc.saved'));
  return true;
}

export async function profileSection(ctx, state, draw) {
  let options = null;
  try {
    options = await ctx.api.get('/api/registration/options', { lang: getLang() }, { auth: false, ttl: 600000 });
  } catch {
    // Without the options only the stored values are offered.
    options = null;
  }
  if (!ctx.isCurrent()) return;
  const show = () => draw(profileForm(state.account, options));
  show();
  ctx.el.onchange = (e) => {
    if (e.target.name !== 'profile.country') return;
    const slot = ctx.el.querySelector('[data-region]');
    const current = ctx.el.querySelector('[name="profile.state"]')?.value ?? '';
    render(slot, regionField(options, e.target.value, current));
  };
  ctx.el.onsubmit = async (e) => {
    e.preventDefault();
    const saved = await saveForm(ctx, state, e.target, (copy) => checkProfile(copy.profile ?? {}, { today: utcDay(ctx.clock.now()) }));
    if (!saved) return;
    const user = ctx.store.get('user');
    if (user) ctx.store.set('user', { ...user, firstName: state.account.profile?.firstName, lastName: state.account.profile?.lastName });
    if (ctx.isCurrent()) show();
  };
}

export function settingsSection(ctx, state, draw) {
  const show = () => draw(settingsForm(state.account));
  show();
  ctx.el.onsubmit = async (e) => {
    e.preventDefault();
    // The blocked list is shown as the service keeps it.
    if ((await saveForm(ctx, state, e.target, checkSettings)) && ctx.isCurrent()) show();
  };
}
