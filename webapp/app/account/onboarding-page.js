// "/registrieren/extern": the account a member signing in with an outside provider for the first time
// still needs. The shell then signs in with the one-time code of the creation; a browser continues at the
// service's sign-in pages. The onboarding code lives in the tab's storage, never in the address.

import { get, post } from '../api.js';
import { finishNativeOnboarding, nativeNext } from '../auth.js';
import { API_BASE } from '../config.js';
import { getLang, t } from '../i18n.js';
import { exchangeErrorKey, exchangeUnavailable } from '../loginerror.js';
import { isNative, openLogin, prefs } from '../platform.js';
import { ONBOARDING_ORDER, apiErrors, checkOnboarding, languageChoices, mergeLimits, onboardingCode, pickLanguage, safeContinueUrl } from './registration.js';
import { store } from '../store.js';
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
const stored = tabValue('vk.extOnboarding');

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
  store.emit('native-login', {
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

export default async function onboarding(ctx) {
  ctx.setHeader(t('ext.title'), '/');
  let code = onboardingCode(ctx.query);
  if (code) {
    stored.set(code);
    globalThis.history?.replaceState(globalThis.history.state, '', PATH);
  } else {
    code = onboardingCode({ code: stored.get() });
  }
  if (!code) {
    restartPanel(ctx, 'ext.err.invalid');
    return undefined;
  }

  draw(ctx, loading());
  let info;
  try {
    info = await get(INFO + encodeURIComponent(code), { lang: getLang() }, { auth: false, fresh: true, ttl: 0 });
  } catch (err) {
    if (!ctx.isCurrent()) return undefined;
    const key = restartKey(err);
    if (key) {
      stored.remove();
      restartPanel(ctx, key);
      return undefined;
    }
    draw(ctx, errorBox(withoutCode(err, code)));
    ctx.el.querySelector('[data-retry]').onclick = () => ctx.navigate(PATH, { replace: true });
    return undefined;
  }
  if (!ctx.isCurrent()) return undefined;

  const options = info?.options && typeof info.options === 'object' ? info.options : {};
  const limits = mergeLimits(options.limits);
  const provider = Object.hasOwn(PROVIDERS, info?.provider) ? PROVIDERS[info.provider] : String(info?.provider ?? '');
  const page = getLang();
  const wanted = prefs.get('langGuest', null) === true ? page : (info?.language ?? page);
  const pre = {
    language: pickLanguage(languageChoices(options.languages), wanted, page),
    country: info?.defaultCountry || options.defaultCountry || 'GER',
    strength: pickStrength(options.strengths, 5),
  };
  const needCaptcha = typeof options.turnstileSiteKey === 'string' && options.turnstileSiteKey !== '';
  draw(ctx, formMarkup(info ?? {}, options, limits, pre, provider));
  const form = ctx.el.querySelector('form');
  const submit = form.querySelector('button[type=submit]');
  const cancel = form.querySelector('[data-cancel]');
  const nick = watchNickname(form.querySelector('#ext-nickname'), form.querySelector('#ext-nickname-avail'), { min: limits.nickname.min, isCurrent: ctx.isCurrent });
  if (form.querySelector('#ext-nickname').value !== '') nick.run();
  let captcha = needCaptcha
    ? mountTurnstile(form.querySelector('[data-captcha]'), options.turnstileSiteKey, {
        isCurrent: ctx.isCurrent,
        onToken: () => showFormError(form, ''),
      })
    : { token: () => '', reset() {}, remove() {} };
  const show = (errors) => showErrors(form, P, errors, ONBOARDING_ORDER, { onNickname: nick.clear });

  function idle() {
    submit.disabled = false;
    submit.textContent = t('ext.submit');
  }

  ctx.el.onsubmit = async (e) => {
    e.preventDefault();
    showFormError(form, '');
    const v = (name) => form.querySelector(`[name="${name}"]`)?.value ?? '';
    const check = checkOnboarding(
      {
        nickname: v('nickname'),
        country: v('country'),
        language: v('language'),
        strength: v('strength'),
        gender: v('gender'),
        acceptTerms: form.querySelector('[name="acceptTerms"]').checked,
        turnstileToken: captcha.token() ?? '',
      },
      { limits, needCaptcha, code },
    );
    if (!check.ok) {
      show(check.errors);
      showFormError(form, t('reg.fix'));
      return;
    }
    show({});
    submit.disabled = true;
    submit.textContent = t('ext.creating');
    let answer;
    try {
      answer = await post('/api/auth/external-onboarding', check.body, { auth: false });
    } catch (err) {
      if (!ctx.isCurrent()) return;
      const key = Object.hasOwn(RESTART, err?.code) ? RESTART[err.code] : null;
      if (key) {
        stored.remove();
        restartPanel(ctx, key);
        return;
      }
      const fields = apiErrors(err);
      if (fields && Object.keys(fields).length === 1 && fields.turnstile) showFormError(form, fieldErrorText('turnstile', fields.turnstile));
      else if (fields) {
        show(fields);
        showFormError(form, t('reg.fix'));
      } else showFormError(form, errorText(err));
      captcha.reset();
      idle();
      return;
    }
    stored.remove();
    if (typeof answer?.nativeCode === 'string' && answer.nativeCode !== '') {
      nativeSignIn(ctx, answer.nativeCode);
      return;
    }
    if (isNative) {
      // The shell opens only its own authorisation address: the account exists, the member signs in.
      createdButNoSignIn(ctx, 'ext.createdLogin');
      return;
    }
    const target = safeContinueUrl(answer?.continueUrl, API_BASE);
    if (!target) {
      if (ctx.isCurrent()) restartPanel(ctx, 'ext.err.continue');
      return;
    }
    openLogin(target).catch((err) => console.error('continue', err));
  };

  cancel.onclick = async () => {
    cancel.disabled = true;
    let target = null;
    try {
      const answer = await post('/api/auth/external-onboarding/cancel', { code }, { auth: false });
      if (!isNative) target = safeContinueUrl(answer?.continueUrl, API_BASE);
    } catch {
      // The code lapses by itself.
    }
    stored.remove();
    if (target) {
      openLogin(target).catch((err) => console.error('cancel', err));
      return;
    }
    if (ctx.isCurrent()) ctx.navigate(isNative ? '/anmelden' : '/', { replace: true });
  };

  return () => {
    nick.stop();
    captcha.remove();
    captcha = { token: () => '', reset() {}, remove() {} };
    ctx.el.onsubmit = null;
  };
}
