// Live game events as announcements in the main window: a desktop notification of the shell while the
// window is hidden or unfocused, an in-page notice with a "View" button otherwise. The rules are in
// `liverules.js`; this module only gathers what it needs to know and performs the answer.

import { t } from './i18n.js';
import { NOTICE_MS, decideAnnouncement } from './liverules.js';
import * as platform from './platform.js';
import { draw, navigate } from './router.js';
import { store } from './store.js';
import { toast } from './ui/dom.js';

const G = globalThis;
const PRODUCT = 'veldaKorrin';

function windowState() {
  const doc = G.document;
  let focused = false;
  try {
    focused = doc.hasFocus();
  } catch {
    focused = false;
  }
  return {
    secondary: platform.isSecondary,
    userId: store.get('user')?.id ?? null,
    path: G.location.pathname,
    canNotify: platform.canNotify,
    canApns: platform.canApns,
    nativeNotify: platform.prefs.get('nativeNotify', true),
    hidden: doc.visibilityState === 'hidden',
    focused,
  };
}

/** Listener of the store event game-event. */
export function announceEvent(ev) {
  const a = decideAnnouncement(ev, windowState());
  if (a.action === 'redraw') {
    draw();
  } else if (a.action === 'notify') {
    // Whatever the shell answers, no notice follows: the window is out of sight.
    platform.notify(PRODUCT, t(a.key, a.vars), a.target);
  } else if (a.action === 'notice') {
    const target = a.target;
    toast(t(a.key, a.vars), {
      ms: NOTICE_MS,
      action: target ? { label: t('live.view'), run: () => navigate(target) } : null,
    });
  }
}
