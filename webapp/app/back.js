// The hardware back key of the mobile shells. The desktop shells have none, so this never runs there.

import { isAppPath } from './links.js';

// Paths already left upwards in one chain of presses, so that the key never bounces between two pages.
const defaultChain = new Set();

/** The parent page of the header's back arrow: a path of the page's own scheme and host, else "/". */
export function parentPath(back) {
  return isAppPath(back) ? back : '/';
}

/**
 * True when the page handled the key; false when the shell should go back in its own history or close.
 * env: {doc, depth, path, headerBack, viewBack, historyBack(), navigate(url, {replace}), chain}.
 */
export function handleBack(env) {
  const { doc, depth = 0, path = '/', headerBack = false, viewBack = null, chain = defaultChain } = env;

  const dialogs = doc ? [...doc.querySelectorAll('dialog[open]')] : [];
  const dialog = dialogs.at(-1);
  if (dialog) {
    const View = doc.defaultView ?? globalThis;
    const cancel = new View.Event('cancel', { cancelable: true });
    if (dialog.dispatchEvent(cancel) && dialog.open) {
      if (typeof dialog.close === 'function') dialog.close();
      else dialog.removeAttribute('open');
    }
    return true;
  }

  // The board closes its promotion chooser on Escape.
  const chooser = doc?.querySelector('vk-board .promo');
  if (chooser) {
    const View = doc.defaultView ?? globalThis;
    const board = chooser.closest('vk-board');
    board.dispatchEvent(new View.KeyboardEvent('keydown', { key: 'Escape', bubbles: true, cancelable: true }));
    return true;
  }

  const menu = doc?.querySelector('.ctx-menu');
  if (menu) {
    menu.remove();
    return true;
  }

  if (typeof viewBack === 'function') {
    let undone = false;
    try {
      undone = viewBack() === true;
    } catch {
      undone = false;
    }
    if (undone) return true;
  }

  if (depth > 0) {
    chain.clear();
    env.historyBack();
    return true;
  }

  if (path !== '/') {
    let target = parentPath(headerBack);
    if (target === path || chain.has(target)) target = '/';
    chain.add(path);
    env.navigate(target, { replace: true });
    return true;
  }
  return false;
}
