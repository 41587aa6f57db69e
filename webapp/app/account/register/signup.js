// "/registrieren": the sign-up form, then the page that confirms the sent mail.

import { login } from '../../auth.js';
import { getLang, t } from '../../i18n.js';
import { FIELD_ORDER, apiErrors, checkRegistration, languageChoices, mergeLimits, pickLanguage } from '../registration.js';
import { loadRegistrationOptions } from './options.js';
import { checkField, countrySelect, genderSelect, languageSelect, showErrors, strengthSelect, termsBox, termsLink, watchNickname } from '../../ui/accountform.js';
import { html, render } from '../../ui/dom.js';
import {
  describedBy,
  errorText,
  field,
  fieldErrorText,
  loading,
  showFieldError,
  showFormError,
} from '../../ui/parts.js';
import { mountTurnstile } from '../../ui/turnstile.js';

const P = 'reg-';

function draw(ctx, tpl) {
  render(ctx.el, html`<div data-view="register">${tpl}</div>`);
}

function input(name, { type = 'text', max, autocomplete = 'off', hint = false, extra = '' } = {}) {
  const id = P + name;
  return html`<input id="${id}" name="${name}" type="${type}" ${max ? html`maxlength="${max}"` : ''} autocomplete="${autocomplete}" aria-describedby="${describedBy(id, hint)}" ${extra}>`;
}

/** The state list of a country when the API has one, else a free region field keeping a plausible old text. */
function stateField(states, country, previous, limits) {
  const list = Array.isArray(states?.[country]) && states[country].length > 0 ? states[country] : null;
  const id = P + 'state';
  if (list) {
    return field(
      id,
      t('reg.state'),
      html`<select id="${id}" name="state" aria-describedby="${describedBy(id)}"><option value="">${t('reg.choose')}</option>${list.map(
        (s) => html`<option value="${s.code}" ${s.code === previous ? 'selected' : ''}>${s.name ?? s.code}</option>`,
      )}</select>`,
    );
  }
  const keep = /^[A-Z]{2}$/.test(previous) ? '' : previous;
  return field(id, t('reg.region'), html`<input id="${id}" name="state" maxlength="${limits.state.max}" autocomplete="address-level1" value="${keep}" aria-describedby="${describedBy(id)}">`);
}

function formMarkup(options, limits, pre, withClient) {
  const l = limits;
  return html`<form class="card reg-form" novalidate data-form="register">
    <p>${t('reg.intro')}</p>
    <h2 class="card-title">${t('reg.person')}</h2>
    <div class="field-pair">
      ${field(P + 'firstName', t('reg.firstName'), input('firstName', { max: l.firstName.max, autocomplete: 'given-name' }))}
      ${field(P + 'lastName', t('reg.lastName'), input('lastName', { max: l.lastName.max, autocomplete: 'family-name' }))}
    </div>
    ${field(
      P + 'nickname',
      t('reg.nickname'),
      html`${input('nickname', { max: l.nickname.max, autocomplete: 'username', hint: true })}<br><small class="nick-avail" id="reg-nickname-avail" aria-live="polite"></small>`,
      t('reg.nickHint', { min: l.nickname.min, max: l.nickname.max }),
    )}
    ${field(P + 'email', t('reg.email'), input('email', { type: 'email', max: l.email.max, autocomplete: 'email', hint: true }), t('reg.emailHint'))}
    ${countrySelect(P + 'country', options.countries, pre.country)}
    <div data-state-slot>${stateField(options.states, pre.country, '', limits)}</div>
    ${languageSelect(P + 'language', options.languages, pre.language)}
    ${strengthSelect(P + 'strength', options.strengths, pre.strength)}
    ${genderSelect(P + 'gender', options.genders)}
    <h2 class="card-title">${t('reg.passwordTitle')}</h2>
    ${field(P + 'password', t('reg.password'), input('password', { type: 'password', max: l.password.max, autocomplete: 'new-password', hint: true }), t('reg.passwordWebHint', { min: l.password.min, max: l.password.max }))}
    ${field(P + 'passwordRepeat', t('reg.passwordRepeat'), input('passwordRepeat', { type: 'password', max: l.password.max, autocomplete: 'new-password' }))}
    <p class="check"><input type="checkbox" id="reg-showPassword" data-show-password> <label for="reg-showPassword">${t('reg.showPassword')}</label></p>
    ${
      withClient
        ? html`<details class="reg-block" data-block="client"><summary>${t('client.title')}</summary>
      <p class="muted">${t('client.warning')}</p><p class="muted">${t('client.leaveEmpty')}</p>
      ${field(P + 'clientPassword', t('client.password'), input('clientPassword', { type: 'password', max: l.clientPassword.max, autocomplete: 'new-password', hint: true }), t('client.hint', { min: l.clientPassword.min, max: l.clientPassword.max }))}
      ${field(P + 'clientPasswordRepeat', t('client.passwordRepeat'), input('clientPasswordRepeat', { type: 'password', max: l.clientPassword.max, autocomplete: 'new-password' }))}
    </details>`
        : ''
    }
    <details class="reg-block" data-block="optional"><summary>${t('reg.optional')}</summary>
      ${field(P + 'iccfElo', t('reg.iccfElo'), input('iccfElo', { type: 'number', extra: html`min="0" max="3500" inputmode="numeric"` }))}
      ${field(P + 'ratedGames', t('reg.ratedGames'), input('ratedGames', { type: 'number', extra: html`min="0" inputmode="numeric"` }))}
      ${checkField(P + 'newsletter', 'newsletter', t('reg.newsletter'))}
    </details>
    ${checkField(P + 'moveMail', 'moveMail', t('reg.moveMail'))}
    ${termsBox(P + 'acceptTerms', t('reg.terms'), { link: termsLink() })}
    <div class="captcha" id="reg-turnstile" tabindex="-1" data-captcha aria-describedby="reg-turnstile-error"></div>
    <small class="field-error" id="reg-turnstile-error" hidden></small>
    <p class="form-error" role="alert" data-form-error hidden></p>
    <p><button class="btn" type="submit">${t('reg.submit')}</button></p>
    <p class="muted">${t('reg.haveAccount')} <button class="btn btn-secondary" type="button" data-login>${t('login.button')}</button></p>
  </form>`;
}

function values(form, captcha) {
  const v = (name) => form.querySelector(`[name="${name}"]`)?.value ?? '';
  const checked = (name) => form.querySelector(`[name="${name}"]`)?.checked === true;
  return {
    firstName: v('firstName'),
    lastName: v('lastName'),
    nickname: v('nickname'),
    email: v('email'),
    country: v('country'),
    state: v('state'),
    language: v('language'),
    strength: v('strength'),
    gender: v('gender'),
    password: v('password'),
    passwordRepeat: v('passwordRepeat'),
    clientPassword: v('clientPassword'),
    clientPasswordRepeat: v('clientPasswordRepeat'),
    iccfElo: v('iccfElo'),
    ratedGames: v('ratedGames'),
    newsletter: checked('newsletter'),
    moveMail: checked('moveMail'),
    acceptTerms: checked('acceptTerms'),
    turnstileToken: captcha?.token() ?? '',
  };
}

function sentPage(ctx, email) {
  draw(
    ctx,
    html`<section class="card" tabindex="-1" data-state="sent">
      <h2 class="card-title">${t('reg.sentTitle')}</h2>
      <p>${t('reg.sentText', { email })}</p>
      <p class="muted">${t('reg.sentSpam')}</p>
      <p>${t('reg.sentCode')} <a href="/registrierung/bestaetigen">${t('reg.enterCode')}</a></p>
      <p><button class="btn btn-secondary" type="button" data-resend>${t('reg.resend')}</button></p>
      <p class="muted" role="status" data-resend-status></p>
    </section>`,
  );
  ctx.el.querySelector('[data-state="sent"]')?.focus();
  ctx.el.onclick = async (e) => {
    const button = e.target.closest('[data-resend]');
    if (!button) return;
    const status = ctx.el.querySelector('[data-resend-status]');
    button.disabled = true;
    status.textContent = '';
    try {
      await ctx.api.post('/api/registration/resend', { email }, { auth: false });
      if (ctx.isCurrent()) status.textContent = t('reg.resent');
    } catch (err) {
      if (!ctx.isCurrent()) return;
      status.textContent = errorText(err);
      button.disabled = false;
    }
  };
}

export default async function signUp(ctx) {
  ctx.setHeader(t('reg.title'), '/');
  if (ctx.store.get('user')) {
    ctx.navigate('/', { replace: true });
    return undefined;
  }
  draw(ctx, loading());
  const options = await loadRegistrationOptions(ctx, draw);
  if (!options) return undefined;
  if (options?.enabled === false) {
    draw(ctx, html`<section class="card" role="status" data-state="disabled"><p>${t('reg.disabled')}</p></section>`);
    return undefined;
  }

  const limits = mergeLimits(options?.limits);
  const withClient = !!options?.limits?.clientPassword && !ctx.platform.isMobileShell();
  const pre = {
    language: pickLanguage(languageChoices(options?.languages), getLang()),
    country: typeof options?.defaultCountry === 'string' && options.defaultCountry ? options.defaultCountry : 'GER',
    strength: options?.strengths?.[0]?.value ?? '',
  };
  draw(ctx, formMarkup(options ?? {}, limits, pre, withClient));
  const form = ctx.el.querySelector('form');
  const nickInput = form.querySelector('#reg-nickname');
  const nickLine = form.querySelector('#reg-nickname-avail');
  const nick = watchNickname(nickInput, nickLine, { min: limits.nickname.min, isCurrent: ctx.isCurrent, ask: ctx.api.get });
  let captcha = mountTurnstile(form.querySelector('[data-captcha]'), options?.turnstileSiteKey ?? '', {
    isCurrent: ctx.isCurrent,
    onToken: () => showFieldError(form, P + 'turnstile', ''),
  });

  form.querySelector('#reg-country').addEventListener('change', (e) => {
    const slot = form.querySelector('[data-state-slot]');
    const previous = form.querySelector('[name="state"]')?.value ?? '';
    render(slot, stateField(options?.states, e.target.value, previous, limits));
  });
  form.querySelector('[data-show-password]').addEventListener('change', (e) => {
    for (const el of form.querySelectorAll('input[name^="password"], input[name^="clientPassword"]')) el.type = e.target.checked ? 'text' : 'password';
  });
  ctx.el.onclick = (e) => {
    if (e.target.closest('[data-login]')) login('/').catch((err) => console.error('login', err));
  };

  // The two switches are outside the focus order; an error of the service at one of them still shows at it.
  const show = (errors) => showErrors(form, P, errors, [...FIELD_ORDER, 'newsletter', 'moveMail'], { onNickname: nick.clear });

  ctx.el.onsubmit = async (e) => {
    e.preventDefault();
    const button = form.querySelector('button[type=submit]');
    showFormError(form, '');
    const check = checkRegistration(values(form, captcha), { limits, states: options?.states ?? {} });
    if (!check.ok) {
      show(check.errors);
      showFormError(form, t('reg.fix'));
      return;
    }
    show({});
    button.disabled = true;
    let answer;
    try {
      answer = await ctx.api.post('/api/registration', check.body, { auth: false });
    } catch (err) {
      if (!ctx.isCurrent()) return;
      const fields = apiErrors(err);
      if (fields && Object.keys(fields).length === 1 && fields.turnstile) {
        showFormError(form, fieldErrorText('turnstile', fields.turnstile));
      } else if (fields) {
        show(fields);
        showFormError(form, t('reg.fix'));
      } else {
        showFormError(form, err?.code === 'registration_disabled' ? t('reg.disabled') : errorText(err));
      }
      // A token counts once.
      captcha?.reset();
      button.disabled = false;
      return;
    }
    if (!ctx.isCurrent()) return;
    nick.stop();
    captcha?.remove();
    captcha = null;
    sentPage(ctx, typeof answer?.email === 'string' && answer.email !== '' ? answer.email : check.body.email);
  };

  return () => {
    nick.stop();
    captcha?.remove();
    captcha = null;
    ctx.el.onclick = null;
  };
}
