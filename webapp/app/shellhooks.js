// What the shell hands the page (the sign-in redirect, notification clicks, navigation requests, the back
// key) and the messages between the shell's windows.

import { replaceAddress } from './address.js';
import { clearCache } from './api.js';
import { awaitsCallback, redirectSearch } from './auth.js';
import { handleBack } from './back.js';
import { PUBLIC_URL } from './config.js';
import { takeBoardSettings } from './duties.js';
import { headerBack } from './frame.js';
import { isAppPath } from './links.js';
import { appPath } from './loginerror.js';
import * as platform from './platform.js';
import { depth, draw, navigate, stepBack, viewBack } from './router.js';
import { loadMember } from './session.js';
import { finishSignIn } from './signin.js';
import { store } from './store.js';

const G = globalThis;
const doc = document;

export function onAuthRedirect(url) {
  const search = redirectSearch(url);
  if (search !== null) {
    // Anyone can have the program opened with a callback address: one that no sign-in of this page waits for
    // (forged, or an old one) is dropped, so that it can neither show a failed sign-in nor lead to a sign-out.
    if (!awaitsCallback(search)) return;
    replaceAddress('/');
    finishSignIn(search);
    return;
  }
  const path = appPath(url, PUBLIC_URL);
  if (path) navigate(path);
}

// Targets from outside the page (notification clicks, navigation requests) pass the shared check.
export function navigateOutside(item) {
  navigate(isAppPath(item) ? item : '/');
}

export function onMessage(msg) {
  switch (msg.type) {
    case 'game-event':
      if (platform.isSecondary && msg.ev && typeof msg.ev === 'object') store.emit('game-event', msg.ev);
      break;
    case 'board-settings':
      if (platform.isSecondary) takeBoardSettings(msg.value, false);
      break;
    case 'logout':
      if (store.get('user')) {
        store.set('user', null);
        draw();
      }
      break;
    case 'login':
      loadMember().then(() => draw());
      break;
    case 'move-sent':
      // A game in a window of its own sent a move: the main window's counts and cached answers are behind.
      if (!platform.isSecondary) {
        clearCache();
        store.emit('badges-refresh');
      }
      break;
    default:
      break;
  }
}

export function onBackKey() {
  return handleBack({
    doc,
    depth: depth(),
    path: G.location.pathname,
    headerBack: headerBack(),
    viewBack: viewBack(),
    historyBack: stepBack,
    navigate,
  });
}
