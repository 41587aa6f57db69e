// Buttons that need a sign-in stay clickable for guests and explain themselves with this question.

import { login } from '../auth.js';
import { t } from '../i18n.js';
import { confirmDialog } from './dom.js';

function currentPath() {
  try {
    const l = globalThis.location;
    return l.pathname + l.search;
  } catch {
    return '/';
  }
}

/** Asks the guest to sign in; on yes the sign-in starts and returns to returnTo. Answers the choice. */
export async function askLogin(returnTo = currentPath(), { signIn = login } = {}) {
  const yes = await confirmDialog(t('guest.needLogin'), { ok: t('login.button'), cancel: t('common.cancel') });
  if (yes) {
    // In the shell the sign-in waits for the browser; the question is answered now.
    Promise.resolve()
      .then(() => signIn(returnTo))
      .catch((err) => console.error('login', err));
  }
  return yes;
}
