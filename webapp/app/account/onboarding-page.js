// "/registrieren/extern": the account a member signing in with an outside provider for the first time
// still needs. The shell then signs in with the one-time code of the creation; a browser continues at the
// service's sign-in pages. The onboarding code lives in the tab's storage, never in the address.

import { replaceAddress } from '../address.js';
import { finishNativeOnboarding, nativeNext } from '../auth.js';
import { API_BASE } from '../config.js';
import { getLang, t } from '../i18n.js';
import { exchangeErrorKey, exchangeUnavailable } from '../loginerror.js';
import { ONBOARDING_ORDER, apiErrors, checkOnboarding, languageChoices, mergeLimits, onboardingCode, pickLanguage, safeContinueUrl } from './registration.js';
import { countrySelect, genderSelect, languageSelect, pickStrength, showErrors, strengthSelect, termsBox, termsLink, watchNickname } from '../ui/accountform.js';
import { html, render, toast } from '../ui/dom.js';
import {
  describedBy,
  errorBox,
  errorText,
  field,
  fieldErrorText,
  loading,
  showFormError,
  tabValue,
} from '../ui/parts.js';
import { mountTurnstile } from '../ui/turnstile.js';

const PATH = '/registrieren/extern';
const INFO = '/api/auth/external-onboarding/';
const P = 'ext-';
const RESTART = Object.freeze({
  onboarding_expired: 'ext.err.expired',
  onboarding_used: 'ext.err.used',
  onboarding_invalid: 'ext.err.invalid',
});
const PROVIDERS = Object.freeze({ google: 'Google', apple: 'Apple', amazon: 'Amazon' });
// The onboarding code, kept in the tab's storage, never in the address.
const storedCode = (ctx) => tabValue('vk.extOnboarding', ctx.platform.tabStorage);

function draw(ctx, tpl) {
  render(ctx.el, html`<div data-view="onboarding">${tpl}</div>`);
}

/** The key of the restart panel for a failure, or null when the failure is another one. */
function restartKey(err) {
  if (err && Object.hasOwn(RESTART, err.code)) return RESTART[err.code];
  if (err?.status === 404 || err?.status === 410) return 'ext.err.invalid';
  return null;
}

function restartPanel(ctx, key) {
  draw(
    ctx,
    html`<section class="card" role="alert" data-state="restart"><p>${t(key)}</p><p class="btn-row"><button class="btn" type="button" data-again>${t('login.again')}</button><a class="btn btn-secondary" href="/">${t('login.err.home')}</a></p></section>`,
  );
  ctx.el.querySelector('[data-again]').onclick = () => ctx.navigate('/anmelden?neu=1');
}

/** The one-time sign-in code stands in the path: error reports name the endpoint without it. */
function withoutCode(err, code) {
  if (err && typeof err === 'object') {
    try {
      if (typeof err.endpoint === 'string') err.endpoint = INFO + '…';
      if (typeof err.message === 'string' && err.message.includes(code)) err.message = err.message.split(code).join('…');
    } catch {
      // A frozen error names no endpoint of its own.
    }
  }
  return err;
}

function formMarkup(info, options, limits, pre, provider) {
  const l = limits.nickname;
  const suggested = typeof info.suggestedNickname === 'string' ? info.suggestedNickname.slice(0, l.max) : '';
  return html`<form class="card reg-form" novalidate data-form="onboarding">
    <p>${t('ext.intro', { provider })}</p>
    ${field(
      P + 'nickname',
      t('reg.nickname'),
      html`<input id="ext-nickname" name="nickname" maxlength="${l.max}" autocomplete="username" value="${suggested}" aria-describedby="${describedBy(P + 'nickname', true)}"><br><small class="nick-avail" id="ext-nickname-avail" aria-live="polite"></small>`,
      t('reg.nickHint', { min: l.min, max: l.max }),
    )}
    ${
      typeof info.email === 'string' && info.email !== ''
        ? field(P + 'email', t('ext.emailFrom', { provider }), html`<input id="ext-email" value="${info.email}" readonly>`)
        : html`<p class="muted" data-no-email>${t('ext.emailNone', { provider })}</p>`
    }
    ${countrySelect(P + 'country', options.countries, pre.country)}
    ${languageSelect(P + 'language', options.languages, pre.language)}
    ${strengthSelect(P + 'strength', options.strengths, pre.strength)}
    ${genderSelect(P + 'gender', options.genders)}
    ${termsBox(P + 'acceptTerms', t('ext.terms'), { terms: termsLink(), privacy: html`<a href="/info/datenschutz">${t('ext.privacyLink')}</a>` })}
    <div class="captcha" id="ext-turnstile" tabindex="-1" data-captcha aria-describedby="ext-turnstile-error"></div>
    <small class="field-error" id="ext-turnstile-error" hidden></small>
    <p class="form-error" role="alert" data-form-error hidden></p>
    <p class="btn-row"><button class="btn" type="submit">${t('ext.submit')}</button><button class="btn btn-secondary" type="button" data-cancel>${t('ext.cancel')}</button></p>
  </form>`;
}

/** The exchange of the one-time code; a refusal the member can do nothing about ends at the sign-in page. */
function nativeSignIn(ctx, nativeCode) {
  const next = nativeNext();
  ctx.store.emit('native-login', {
    run: async () => {
      try {
        return await finishNativeOnboarding(nativeCode);
      } catch (err) {
        const key = exchangeUnavailable(err) ? 'ext.createdLogin' : exchangeErrorKey(err);
        if (!key) throw err;
        createdButNoSignIn(ctx, key, next);
        return null;
      }
    },
  });
}

/** The account exists, the sign-in did not happen here: a notice and the way chooser with the return page. */
function createdButNoSignIn(ctx, key, next = nativeNext()) {
  toast(t(key));
  ctx.navigate('/anmelden?next=' + encodeURIComponent(next), { replace: true });
}

/** The code from the address (which it leaves at once) or from the tab; null when there is none. */
function takeCode(ctx) {
  const stored = storedCode(ctx);
  const code = onboardingCode(ctx.query);
  if (!code) return onboardingCode({ code: stored.get() });
  stored.set(code);
  replaceAddress(PATH);
  return code;
}

/** What the service knows of the sign-in, or null once the page shows the restart panel or the error box. */
async function loadInfo(ctx, code) {
  try {
    return (await ctx.api.get(INFO + encodeURIComponent(code), { lang: getLang() }, { auth: false, fresh: true, ttl: 0 })) ?? {};
  } catch (err) {
    if (!ctx.isCurrent()) return null;
    const key = restartKey(err);
    if (key) {
      storedCode(ctx).remove();
      restartPanel(ctx, key);
      return null;
    }
    draw(ctx, errorBox(withoutCode(err, code)));
    ctx.el.querySelector('[data-retry]').onclick = () => ctx.navigate(PATH, { replace: true });
    return null;
  }
}

/** The choices the form starts with: the member's language unless a guest chose the page's, the country, a strength. */
function prefilled(ctx, info, options) {
  const page = getLang();
  const wanted = ctx.platform.prefs.get('langGuest', null) === true ? page : (info?.language ?? page);
  return {
    language: pickLanguage(languageChoices(options.languages), wanted, page),
    country: info?.defaultCountry || options.defaultCountry || 'GER',
    strength: pickStrength(options.strengths, 5),
  };
}

const NO_CAPTCHA = Object.freeze({ token: () => '', reset() {}, remove() {} });

function readForm(f) {
  const v = (name) => f.form.querySelector(`[name="${name}"]`)?.value ?? '';
  return {
    nickname: v('nickname'),
    country: v('country'),
    language: v('language'),
    strength: v('strength'),
    gender: v('gender'),
    acceptTerms: f.form.querySelector('[name="acceptTerms"]').checked,
    turnstileToken: f.captcha.token() ?? '',
  };
}

/** A refused creation: the restart panel for a lapsed code, else the errors at their fields or in the form's line. */
function refused(ctx, f, err) {
  const key = Object.hasOwn(RESTART, err?.code) ? RESTART[err.code] : null;
  if (key) {
    storedCode(ctx).remove();
    restartPanel(ctx, key);
    return;
  }
  const fields = apiErrors(err);
  if (fields && Object.keys(fields).length === 1 && fields.turnstile) showFormError(f.form, fieldErrorText('turnstile', fields.turnstile));
  else if (fields) {
    f.show(fields);
    showFormError(f.form, t('reg.fix'));
  } else showFormError(f.form, errorText(err));
  f.captcha.reset();
  f.idle();
}

/**
 * Goes on with the sign-in at the service's address. The shell opens only addresses it takes for its own
 * sign-in: when it refuses this one, or its sign-in ends without an answer, `otherwise` runs. A browser leaves.
 */
function continueAt(ctx, target, otherwise) {
  ctx.platform.openLogin(target).then(
    (answer) => {
      if (ctx.platform.isNative && (answer === null || answer === undefined) && ctx.isCurrent()) otherwise();
    },
    (err) => {
      console.error('continue', err);
      if (ctx.isCurrent()) otherwise();
    },
  );
}

/** The account exists: the shell signs in with its one-time code; otherwise the sign-in goes on at the service. */
function created(ctx, answer) {
  storedCode(ctx).remove();
  if (typeof answer?.nativeCode === 'string' && answer.nativeCode !== '') {
    nativeSignIn(ctx, answer.nativeCode);
    return;
  }
  const target = safeContinueUrl(answer?.continueUrl, API_BASE);
  if (!target) {
    if (ctx.isCurrent()) restartPanel(ctx, 'ext.err.continue');
    return;
  }
  continueAt(ctx, target, () => createdButNoSignIn(ctx, 'ext.createdLogin'));
}

/** The form `f` ({form, code, limits, needCaptcha, captcha, show, idle}) sent. */
async function submit(ctx, f) {
  showFormError(f.form, '');
  const check = checkOnboarding(readForm(f), { limits: f.limits, needCaptcha: f.needCaptcha, code: f.code });
  if (!check.ok) {
    f.show(check.errors);
    showFormError(f.form, t('reg.fix'));
    return;
  }
  f.show({});
  f.submit.disabled = true;
  f.submit.textContent = t('ext.creating');
  let answer;
  try {
    answer = await ctx.api.post('/api/auth/external-onboarding', check.body, { auth: false });
  } catch (err) {
    if (ctx.isCurrent()) refused(ctx, f, err);
    return;
  }
  created(ctx, answer);
}

/** The member does not want the account: the code is given back, and the sign-in ends at the service. */
async function cancel(ctx, code, button) {
  button.disabled = true;
  let target = null;
  try {
    const answer = await ctx.api.post('/api/auth/external-onboarding/cancel', { code }, { auth: false });
    target = safeContinueUrl(answer?.continueUrl, API_BASE);
  } catch {
    // The code lapses by itself.
  }
  storedCode(ctx).remove();
  const away = () => ctx.navigate(ctx.platform.isNative ? '/anmelden' : '/', { replace: true });
  if (target) continueAt(ctx, target, away);
  else if (ctx.isCurrent()) away();
}

export default async function onboarding(ctx) {
  ctx.setHeader(t('ext.title'), '/');
  const code = takeCode(ctx);
  if (!code) {
    restartPanel(ctx, 'ext.err.invalid');
    return undefined;
  }
  draw(ctx, loading());
  const info = await loadInfo(ctx, code);
  if (!info || !ctx.isCurrent()) return undefined;

  const options = info.options && typeof info.options === 'object' ? info.options : {};
  const limits = mergeLimits(options.limits);
  const provider = Object.hasOwn(PROVIDERS, info.provider) ? PROVIDERS[info.provider] : String(info.provider ?? '');
  const needCaptcha = typeof options.turnstileSiteKey === 'string' && options.turnstileSiteKey !== '';
  draw(ctx, formMarkup(info, options, limits, prefilled(ctx, info, options), provider));
  const form = ctx.el.querySelector('form');
  const nickInput = form.querySelector('#ext-nickname');
  const nick = watchNickname(nickInput, form.querySelector('#ext-nickname-avail'), { min: limits.nickname.min, isCurrent: ctx.isCurrent, ask: ctx.api.get });
  if (nickInput.value !== '') nick.run();
  const submitButton = form.querySelector('button[type=submit]');
  const f = {
    form,
    code,
    limits,
    needCaptcha,
    submit: submitButton,
    captcha: needCaptcha
      ? mountTurnstile(form.querySelector('[data-captcha]'), options.turnstileSiteKey, { isCurrent: ctx.isCurrent, onToken: () => showFormError(form, '') })
      : NO_CAPTCHA,
    show: (errors) => showErrors(form, P, errors, ONBOARDING_ORDER, { onNickname: nick.clear }),
    idle: () => {
      submitButton.disabled = false;
      submitButton.textContent = t('ext.submit');
    },
  };
  ctx.el.onsubmit = (e) => {
    e.preventDefault();
    submit(ctx, f);
  };
  const cancelButton = form.querySelector('[data-cancel]');
  cancelButton.onclick = () => cancel(ctx, code, cancelButton);

  return () => {
    nick.stop();
    f.captcha.remove();
    f.captcha = NO_CAPTCHA;
    ctx.el.onsubmit = null;
  };
}
