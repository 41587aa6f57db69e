// The document's click policy: relogin, reload and back buttons, internal links through the router, links
// to other origins and mail links behind a confirmation, and in the shell games and analyses in windows
// of their own (Ctrl-click or the context menu).

import { freshLogin } from './auth.js';
import { parentPath } from './back.js';
import { t } from './i18n.js';
import * as platform from './platform.js';
import { depth, draw, navigate, showFragment, stepBack } from './router.js';
import { windowKey } from './routes.js';
import { confirmDialog, html, render } from './ui/dom.js';
import { openOrShow, showUnopened } from './ui/unopened.js';

const G = globalThis;
const doc = document;
const MAIN = !platform.isSecondary;

function sameOrigin(url) {
  return url.origin === G.location.origin;
}

function openOwnWindow(path) {
  const key = windowKey(path);
  if (!key) return;
  const title = key.startsWith('partie-') ? t('game.title', { id: key.slice('partie-'.length) }) : t('ana.titleFree');
  platform.openWindow(path, { key, title });
}

function decoded(s) {
  try {
    return decodeURIComponent(s);
  } catch {
    return s;
  }
}

async function confirmExternal(url) {
  const href = url.href;
  const mail = url.protocol === 'mailto:';
  if (platform.canOpenExternal) {
    const shown = mail ? decoded(href.slice('mailto:'.length).split('?')[0]) : url.host;
    const yes = await confirmDialog('', {
      title: mail ? t('link.mailTitle') : t('link.title'),
      ok: mail ? t('link.mailOpen') : t('link.open'),
      cancel: t('common.cancel'),
      content: html`<p class="link-target"><strong>${shown}</strong></p>${
        shown !== href ? html`<p class="link-full">${href}</p>` : null
      }`,
    });
    if (yes) await openOrShow(href);
    return;
  }
  await showUnopened(href, { refused: true });
}

export function onDocumentClick(e) {
  if (e.button !== 0) return;
  const target = e.target instanceof Element ? e.target : e.target?.parentElement;
  if (!target) return;

  if (target.closest('[data-relogin]')) {
    e.preventDefault();
    freshLogin(G.location.pathname + G.location.search).catch((err) => console.error(err));
    return;
  }
  if (target.closest('[data-reload]')) {
    G.location.reload();
    return;
  }
  const back = target.closest('[data-back]');
  if (back) {
    e.preventDefault();
    if (!(depth() > 0 && stepBack())) navigate(parentPath(back.getAttribute('data-back')), { replace: true });
    return;
  }

  const a = target.closest('a[href]');
  if (!a || a.hasAttribute('download') || e.defaultPrevented) return;
  if (platform.isMacRightClick(e)) {
    e.preventDefault();
    return;
  }
  let url;
  try {
    url = new URL(a.href, G.location.href);
  } catch {
    return;
  }
  if (platform.isNative && MAIN && platform.canOpenWindow && platform.wantsNewWindow(e) && sameOrigin(url) && windowKey(url.pathname)) {
    e.preventDefault();
    openOwnWindow(url.pathname + url.search);
    return;
  }
  const web = url.protocol === 'http:' || url.protocol === 'https:';
  if (platform.isNative && ((web && !sameOrigin(url)) || url.protocol === 'mailto:')) {
    e.preventDefault();
    confirmExternal(url);
    return;
  }
  if ((!platform.isNative && a.target) || e.metaKey || e.ctrlKey || e.shiftKey) return;
  if (!sameOrigin(url) || /^\/(api|oauth)\//.test(url.pathname) || /\.\w+$/.test(url.pathname)) return;

  e.preventDefault();
  const next = url.pathname + url.search;
  if (next !== G.location.pathname + G.location.search) navigate(next + url.hash);
  else if (!url.hash) draw();
  else showFragment(url.hash);
}

let closeMenu = () => {};

// opener: the link the menu is for, which gets the focus back when the menu goes while it holds it, so that the
// keyboard goes on from the row and not from the page's top. A press outside the menu places the focus itself.
function showWindowMenu(x, y, path, opener) {
  closeMenu(false);
  const menu = doc.createElement('div');
  menu.className = 'ctx-menu';
  menu.setAttribute('role', 'menu');
  render(menu, html`<button type="button" role="menuitem">${t('win.openNew')}</button>`);
  menu.style.left = `${Math.max(0, Math.min(x, G.innerWidth - 220))}px`;
  menu.style.top = `${Math.max(0, Math.min(y, G.innerHeight - 50))}px`;
  doc.body.appendChild(menu);
  const onPointer = (ev) => {
    if (!menu.contains(ev.target)) closeMenu(false);
  };
  const onKey = (ev) => {
    if (ev.key === 'Escape') closeMenu();
  };
  const onAway = () => closeMenu();
  closeMenu = (giveBack = true) => {
    closeMenu = () => {};
    const focused = menu.contains(doc.activeElement);
    menu.remove();
    doc.removeEventListener('pointerdown', onPointer, true);
    doc.removeEventListener('keydown', onKey, true);
    doc.removeEventListener('scroll', onAway, true);
    G.removeEventListener('blur', onAway);
    if (giveBack && focused && opener.isConnected) opener.focus({ preventScroll: true });
  };
  doc.addEventListener('pointerdown', onPointer, true);
  doc.addEventListener('keydown', onKey, true);
  doc.addEventListener('scroll', onAway, true);
  G.addEventListener('blur', onAway);
  const button = menu.querySelector('button');
  button.addEventListener('click', () => {
    closeMenu();
    openOwnWindow(path);
  });
  button.focus();
}

export function onContextMenu(e) {
  if (!(platform.isNative && MAIN && platform.canOpenWindow)) return;
  const a = e.target instanceof Element ? e.target.closest('a[href]') : null;
  if (!a) return;
  let url;
  try {
    url = new URL(a.href, G.location.href);
  } catch {
    return;
  }
  if (!sameOrigin(url) || !windowKey(url.pathname)) return;
  e.preventDefault();
  showWindowMenu(e.clientX, e.clientY, url.pathname + url.search, a);
}
