// "/menue/einstellungen": the device preferences (language, appearance, move confirmation, coordinates), the
// board look, the notifications, the TV pairing and, in a shell's main window, the desktop card. The cards
// live in settings/; this module lays them out and keeps the plain preferences.

import { API_FEATURES } from '../config.js';
import { LANG_NAMES, t } from '../i18n.js';
import { LANGS } from '../config.js';
import { html, render } from '../ui/dom.js';
import { applyPrefs } from '../ui/theme.js';
import { mountBoardCard } from './settings/board-card.js';
import { mountPushCard } from './settings/push-card.js';
import { shellCardOf } from './settings/shell-card.js';

const THEMES = [
  ['auto', 'settings.themeAuto'],
  ['light', 'settings.themeLight'],
  ['dark', 'settings.themeDark'],
];
const SWITCHES = [
  ['confirm', 'settings.confirm'],
  ['askMessage', 'settings.askMessage'],
  ['coords', 'settings.coords'],
];

function radios(name, legend, items, chosen) {
  return html`<section class="card"><fieldset class="settings-group" data-pref="${name}"><legend class="card-title">${legend}</legend>${items.map(
    ([value, label]) =>
      html`<p class="check"><input type="radio" id="${`pref-${name}-${value}`}" name="${name}" value="${value}" ${chosen === value ? 'checked' : ''}> <label for="${`pref-${name}-${value}`}">${label}</label></p>`,
  )}</fieldset></section>`;
}

function switches(prefs) {
  return html`<section class="card settings-group" data-pref="switches">${SWITCHES.map(([name, key]) => {
    const on = prefs.get(name, true) !== false;
    return html`<p class="check"><input type="checkbox" id="${`pref-${name}`}" name="${name}" ${on ? 'checked' : ''}> <label for="${`pref-${name}`}">${t(key)}</label></p>`;
  })}</section>`;
}

function tvRow() {
  if (!API_FEATURES.appleTv) return '';
  return html`<section class="card"><a class="link-row" href="/tv" data-link><span><strong>${t('settings.tv')}</strong><br><small class="muted">${t('settings.tvHint')}</small></span></a></section>`;
}

function markup(lang, prefs) {
  const theme = prefs.get('theme', 'auto');
  return html`<div class="settings" data-view="settings">
    ${radios('lang', t('settings.lang'), LANGS.map((l) => [l, LANG_NAMES[l]]), lang)}
    ${radios('theme', t('settings.theme'), THEMES.map(([v, k]) => [v, t(k)]), ['light', 'dark'].includes(theme) ? theme : 'auto')}
    <div data-slot="board"></div>
    <div data-slot="push"></div>
    ${switches(prefs)}
    ${tvRow()}
    <div data-slot="shell"></div>
  </div>`;
}

export default async function settings(ctx) {
  ctx.setHeader(t('menu.settings'), '/menue');
  const { platform, store } = ctx;
  const lang = store.get('lang');
  render(ctx.el, markup(lang, platform.prefs));
  const slot = (name) => ctx.el.querySelector(`[data-slot="${name}"]`);

  function storePref(name, value) {
    platform.prefs.set(name, value);
    applyPrefs();
  }

  ctx.el.onchange = (e) => {
    const input = e.target;
    if (!input.closest('[data-pref]')) return;
    if (input.type === 'checkbox') storePref(input.name, input.checked);
    else if (input.checked) storePref(input.name, input.value);
    // The header and the tab bar change language only when the page is drawn anew.
    if (input.name === 'lang') ctx.navigate(ctx.path, { replace: true });
  };

  mountBoardCard(slot('board'), ctx, { onDeviceChange: storePref });
  if (Object.hasOwn(ctx.query ?? {}, 'brett')) slot('board').scrollIntoView?.({ block: 'start' });
  const jobs = [];
  if (store.get('user')) jobs.push(mountPushCard(slot('push'), ctx));
  jobs.push(shellCardOf(platform).mount(slot('shell'), { isCurrent: ctx.isCurrent }).then((undo) => ctx.defer(undo)));
  await Promise.all(jobs);
  return undefined;
}
