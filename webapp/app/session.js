// What the page loads before its first view besides the configuration: the signed-in member and the
// season's look of today.

import { get } from './api.js';
import { loadTokens } from './auth.js';
import { accountLang } from './langpick.js';
import * as platform from './platform.js';
import { store } from './store.js';
import { applyPrefs } from './ui/theme.js';

/** Reads the member behind the kept sign-in; announces it once `ready` (what must come first) has settled. */
export async function loadMember(ready = null) {
  let user = null;
  try {
    if (await loadTokens()) {
      const answer = await get('/api/auth/profile', undefined, { ttl: 0 });
      user = answer && typeof answer.user === 'object' && answer.user ? answer.user : null;
    }
    if (user) {
      const lang = accountLang(user);
      if (lang) {
        platform.prefs.set('lang', lang);
        applyPrefs();
      }
    }
  } catch (err) {
    // Offline the page goes on with the member it knew; a refused secure store counts as signed out.
    user = err?.code === 'network' ? platform.prefs.get('lastUser', null) : null;
  }
  if (user) platform.prefs.set('lastUser', user);
  await ready;
  store.set('user', user);
}

export async function loadSeason() {
  const day = new Date().toISOString().slice(0, 10);
  const saved = platform.prefs.get('season', null);
  if (saved && typeof saved === 'object' && saved.day === day) {
    store.set('season', typeof saved.theme === 'string' ? saved.theme : null);
    return;
  }
  try {
    const answer = await get('/api/site/season', undefined, { auth: false });
    const theme = typeof answer?.theme === 'string' && answer.theme !== '' ? answer.theme : null;
    store.set('season', theme);
    platform.prefs.set('season', { day, theme });
  } catch {
    // No season today.
  }
}
