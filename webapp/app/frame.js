// The page frame around the view: the header (title or logo, back arrow, bell or the guest's language
// picker), the tab bar with its badges, and the texts of the frame in the current language.

import { get } from './api.js';
import { parentPath } from './back.js';
import { LANGS, TAB_ICON_SET } from './config.js';
import { LANG_NAMES, getLang, t } from './i18n.js';
import { chooseGuestLang, formSnapshot, restoreForm } from './langpick.js';
import * as platform from './platform.js';
import { store } from './store.js';
import { html, raw, render } from './ui/dom.js';
import { iconSvg } from './ui/tabicons.js';
import { applyPrefs } from './ui/theme.js';

const doc = document;
const root = doc.documentElement;
const $header = doc.getElementById('header');
const $view = doc.getElementById('view');
const $tabbar = doc.getElementById('tabbar');
const $skip = doc.querySelector('.skip');

const PRODUCT = 'veldaKorrin';

const TABS = [
  { id: 'home', path: '/' },
  { id: 'partien', path: '/partien' },
  { id: 'turniere', path: '/turniere' },
  { id: 'herausforderungen', path: '/spielen' },
  { id: 'menue', path: '/menue' },
];

// Texts by tab id, written out so that every key the frame shows can be found by reading the code.
const TAB_TEXTS = {
  home: () => t('tab.home'),
  partien: () => t('tab.games'),
  turniere: () => t('tab.tournaments'),
  herausforderungen: () => t('tab.play'),
  menue: () => t('tab.menu'),
};

const ICON_BACK = '<svg viewBox="0 0 24 24" aria-hidden="true" focusable="false"><path d="M15 5l-7 7 7 7"/></svg>';
const ICON_BELL =
  '<svg viewBox="0 0 24 24" aria-hidden="true" focusable="false">' +
  '<path d="M6 16V11a6 6 0 0 1 12 0v5l1.5 2h-15z"/><path d="M10 20.5a2 2 0 0 0 4 0"/></svg>';
const ICON_GLOBE =
  '<svg viewBox="0 0 24 24" aria-hidden="true" focusable="false"><circle cx="12" cy="12" r="9"/>' +
  '<path d="M3 12h18M12 3c2.5 2.7 3.7 5.7 3.7 9s-1.2 6.3-3.7 9c-2.5-2.7-3.7-5.7-3.7-9s1.2-6.3 3.7-9z"/></svg>';

let pageName = PRODUCT;
let currentTab = null;
let header = { title: '', back: false };

/** The frame of a page under the tab `tab` (or none): its texts, the tab bar and the page name. */
export function frameFor(tab) {
  if ($skip) $skip.textContent = t('a11y.skip');
  $view.dataset.offline = t('app.offlineShort');
  $tabbar.setAttribute('aria-label', t('a11y.nav'));
  drawTabbar(tab);
  pageName = tab ? TAB_TEXTS[tab]() : PRODUCT;
}

function badgeCount(n) {
  return n ? html`<span class="badge">${n}</span>` : null;
}

function drawTabbar(active) {
  currentTab = active ?? null;
  const badges = store.get('badges') ?? {};
  render(
    $tabbar,
    html`${TABS.map(
      (tab) =>
        html`<a class="tab" href="${tab.path}" data-link data-tab="${tab.id}"${tab.id === currentTab ? raw(' aria-current="page"') : ''}><span class="tab-icon">${raw(iconSvg(TAB_ICON_SET, tab.id))}${badgeCount(badges[tab.id])}</span><span class="tab-label">${TAB_TEXTS[tab.id]()}</span></a>`,
    )}`,
  );
}

function languagePicker() {
  const lang = getLang();
  return html`<label class="langpick">${raw(ICON_GLOBE)}<span class="lp-name">${LANG_NAMES[lang]}</span><span class="lp-code" aria-hidden="true">${lang.toUpperCase()}</span><select data-lang-pick aria-label="${t('lang.pick')}">${LANGS.map(
    (l) => html`<option value="${l}"${l === lang ? raw(' selected') : ''}>${LANG_NAMES[l]}</option>`,
  )}</select></label>`;
}

function bell() {
  const n = (store.get('badges') ?? {}).notifications;
  return html`<a class="hbtn bell" href="/nachrichten" aria-label="${t('header.notifications')}">${raw(ICON_BELL)}<span class="badge" data-bell-count${n ? '' : raw(' hidden')}>${n || ''}</span></a>`;
}

export function setHeader(title = '', back = false) {
  if (platform.isSecondary) back = false;
  header = { title: title || '', back };
  const name = title || pageName;
  doc.title = name === PRODUCT ? PRODUCT : `${name} – ${PRODUCT}`;
  const season = store.get('season');
  const seasonId = typeof season === 'string' ? season.replace(/[^\w-]/g, '') : '';
  const user = store.get('user');
  render(
    $header,
    html`${back ? html`<button type="button" class="hbtn back" data-back="${parentPath(back)}" aria-label="${t('common.back')}">${raw(ICON_BACK)}</button>` : null}${
      title
        ? html`<h1 class="htitle">${title}</h1>`
        : html`<h1 class="sr-only">${pageName}</h1><a class="logo" href="/" aria-label="${PRODUCT}"><img src="/icons/logo.svg" width="196" height="34" alt="${PRODUCT}"></a>${
            seasonId ? html`<span class="season season-${seasonId}" aria-hidden="true"></span>` : null
          }`
    }<span class="hspace"></span>${platform.isSecondary ? null : user ? bell() : languagePicker()}`,
  );
}

/** The back target of the header's arrow, or false. */
export function headerBack() {
  return header.back;
}

/** Draws the season's mark again; a page with a title of its own shows none. */
export function showSeason() {
  if (!header.title) setHeader('', header.back);
}

/** Shows the store's badges on the tab bar and the bell. */
export function showBadges() {
  drawTabbar(currentTab);
  const count = $header.querySelector('[data-bell-count]');
  if (!count) return;
  const n = (store.get('badges') ?? {}).notifications;
  count.textContent = n ? String(n) : '';
  count.hidden = !n;
}

let badgeTimer = null;

export function scheduleBadges(ms = 3000) {
  if (platform.isSecondary) return;
  clearTimeout(badgeTimer);
  badgeTimer = setTimeout(refreshBadges, ms);
}

async function refreshBadges() {
  badgeTimer = null;
  if (!store.get('user')) return;
  const before = store.get('badges');
  try {
    // Within the API's cache: every drawing asks for the counts, and a live event or anything the member sends
    // empties the cache anyway.
    const d = await get('/api/dashboard', { lang: root.lang || getLang() });
    // A page set the counts while the answer was under way (a move sent, a list loaded): they are newer.
    if (store.get('badges') !== before) return;
    const len = (v) => (Array.isArray(v) ? v.length : 0);
    store.set('badges', {
      partien: len(d?.toMove),
      herausforderungen: len(d?.challenges),
      notifications: Number(d?.unreadMessages) || 0,
    });
  } catch {
    // The old counts stay.
  }
}

/** A guest's choice in the language picker: the page is drawn again in the new language, keeping the form. */
export async function pickLanguage(select, redraw) {
  if (!chooseGuestLang(select.value)) return;
  applyPrefs();
  const snapshot = formSnapshot($view);
  await redraw();
  restoreForm($view, snapshot);
  $header.querySelector('[data-lang-pick]')?.focus();
}
