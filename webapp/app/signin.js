// Completion of a sign-in: the callback page (or the shell's answer) turns into tokens and the member,
// then the page goes where the sign-in began; a failure shows its own error page.

import { replaceAddress } from './address.js';
import { awaitsCallback, freshLogin, handleCallback, rememberNativeNext } from './auth.js';
import { frameFor, setHeader } from './frame.js';
import { t } from './i18n.js';
import { keyringRefused, loginErrorDetail, loginErrorKind, safeNext } from './loginerror.js';
import * as platform from './platform.js';
import { reportInto } from './reporter.js';
import { claimView, forgetDrawing, navigate } from './router.js';
import { loadMember } from './session.js';
import { store } from './store.js';
import { html, render } from './ui/dom.js';

const G = globalThis;
const $view = document.getElementById('view');

/** The sign-in callback's query (from the address or the shell) finishes the sign-in. */
export async function finishSignIn(search) {
  claimView();
  // Any page or frame can send the page to the callback address: one that no sign-in of this page waits for
  // (forged, or an old one) changes nothing and shows nothing of its query; the page goes home.
  if (!awaitsCallback(search)) return leaveCallback();
  $view.removeAttribute('aria-busy');
  render(
    $view,
    html`<div class="spinner-wrap" role="status"><span class="spinner" aria-hidden="true"></span><p>${t('login.busy')}</p></div>`,
  );
  return completeSignIn(() => handleCallback(search));
}

async function leaveCallback() {
  // Started on the callback, the page has not loaded the member yet.
  if (!store.get('user')) await loadMember();
  await navigate('/', { replace: true });
  return false;
}

/** Runs the exchange `run` (answers the next path, or null when nothing is to be done); true when signed in. */
export async function completeSignIn(run) {
  let result;
  try {
    result = await run();
  } catch (err) {
    if (err && err.onboarding) {
      rememberNativeNext(safeNext(err.returnTo));
      navigate('/registrieren/extern?code=' + encodeURIComponent(String(err.onboarding)), { replace: true });
      return false;
    }
    showLoginError(err);
    return false;
  }
  if (result == null) return false;
  await loadMember();
  platform.broadcast({ type: 'login' });
  navigate(safeNext(result), { replace: true });
  return true;
}

const LOGIN_ERROR_TEXTS = {
  cancelled: () => t('login.err.cancelled'),
  offline: () => t('login.err.offline'),
  storage: () => t('login.err.storage'),
  server: () => t('login.err.server'),
  expired: () => t('login.err.expired'),
  other: () => t('login.err.other'),
};
const REPORTED_KINDS = ['server', 'storage', 'other'];

function showLoginError(err) {
  const kind = loginErrorKind(err);
  const id = REPORTED_KINDS.includes(kind) ? reportInto(err, { prefix: 'login', force: true }) : null;
  replaceAddress('/');
  forgetDrawing();
  frameFor(null);
  setHeader(t('login.err.title'));
  render(
    $view,
    html`<section class="card error-page login-error" role="alert">
      <p>${keyringRefused(err, platform.nativeOs()) ? t('login.err.keyring') : (LOGIN_ERROR_TEXTS[kind] ?? LOGIN_ERROR_TEXTS.other)()}</p>
      ${id ? html`<p id="${id}" class="report-note muted" hidden>${t('error.reported')}</p>` : null}
      <div class="btn-row">
        <button type="button" class="btn" data-login-again>${t('login.again')}</button>
        <a class="btn btn-secondary" href="/">${t('login.err.home')}</a>
      </div>
      <details class="details"><summary>${t('error.detail')}</summary><pre>${loginErrorDetail(err)}</pre></details>
    </section>`,
  );
  $view.onclick = (e) => {
    if (e.target.closest?.('[data-login-again]')) freshLogin(safeNext(err?.returnTo)).catch((e2) => console.error(e2));
  };
  $view.querySelector('[data-login-again]')?.focus();
}

/** Where the sign-in client sends a member who must choose how to sign in: the sign-in page. */
export function chooseLogin(returnTo, prompt) {
  const q = new URLSearchParams({ next: safeNext(returnTo) });
  if (/\blogin\b/.test(String(prompt ?? ''))) q.set('neu', '1');
  navigate('/anmelden?' + q.toString());
}
