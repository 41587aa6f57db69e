// The desktop card of the settings page: what closing the window does, start at log-in, the about line and the
// update button. It reads and writes the shell's own settings, so it always shows what the shell holds, and
// whether the desktop shows the tray icon: without one "tray" cannot be chosen, and the card says why. The
// update state lives as long as the page, not the view: a check answered "unavailable" keeps the button away
// when the page is opened again, and an announced installation keeps it waiting.

import { packageText } from '../about.js';
import { WEB_BUILD } from '../../config.js';
import { t } from '../../i18n.js';
import { autostartOf, closeActionOf, closeOptions, saveMessage, showShellCard, updateButton, updateStep } from '../shellcard.js';
import { html, render } from '../../ui/dom.js';

const MOBILE = ['ios', 'android'];

function titleKey(os) {
  if (os === 'ios') return 'shell.titleIos';
  if (os === 'android') return 'shell.titleAndroid';
  return 'shell.title';
}

/** The offered keys' values as the shell answers them now, one after the other, and whether the tray is shown. */
async function readValues(shell, keys) {
  const values = {};
  for (const key of keys) values[key] = await shell.getShellSetting(key);
  const tray = keys.length && shell.trayAvailable ? await shell.trayAvailable() : true;
  return { closeAction: closeActionOf(values.closeAction), autostart: autostartOf(values.autostart), tray: tray !== false };
}

function message(key, msg) {
  if (!msg) return html`<p class="setting-msg" data-msg="${key}" hidden></p>`;
  return html`<p class="${msg.role === 'alert' ? 'setting-msg form-error' : 'setting-msg'}" role="${msg.role}" data-msg="${key}">${t(msg.key)}</p>`;
}

function markup(shell, o, values, messages, update) {
  const os = shell.nativeOs?.() ?? null;
  const parts = [];
  if (o.keys.includes('closeAction')) {
    const note = values.tray ? '' : html`<p class="muted setting-msg" id="shell-close-tray-note" data-no-tray>${t('shell.noTray')}</p>`;
    parts.push(html`<fieldset class="settings-group" data-setting="closeAction"><legend>${t('shell.closeAction')}</legend>${closeOptions(values.tray).map(
      ({ value: v, disabled }) =>
        html`<p class="check"><input type="radio" id="${`shell-close-${v}`}" name="closeAction" value="${v}" ${values.closeAction === v ? 'checked' : ''} ${disabled ? html`disabled aria-describedby="shell-close-tray-note"` : ''}> <label for="${`shell-close-${v}`}">${t(`shell.close.${v}`)}</label></p>`,
    )}${note}${message('closeAction', messages.closeAction)}</fieldset>`);
  }
  if (o.keys.includes('autostart')) {
    const hintKey = values.tray ? 'shell.autostartTray' : 'shell.autostartWindow';
    const hint = MOBILE.includes(os) ? '' : html`<p class="muted setting-msg" id="shell-autostart-hint">${t(hintKey)}</p>`;
    parts.push(html`<div class="settings-group" data-setting="autostart"><p class="check"><input type="checkbox" id="shell-autostart" name="autostart" ${values.autostart ? 'checked' : ''} ${hint ? html`aria-describedby="shell-autostart-hint"` : ''}> <label for="shell-autostart">${t('shell.autostart')}</label></p>${hint}${message('autostart', messages.autostart)}</div>`);
  }
  if (o.info) {
    const line = t('shell.version', { name: o.info.name, version: o.info.version, build: WEB_BUILD }) + packageText(shell.webPackage?.());
    parts.push(html`<h3 class="settings-sub">${t('shell.about')}</h3><p data-about>${line}</p>`);
  }
  if (o.canCheck && updateButton(update)) {
    parts.push(html`<p><button type="button" class="btn btn-block" data-update></button></p><p class="sr-only" role="status" aria-live="polite" data-update-status></p>`);
  }
  return html`<section class="card shell-card" data-card="shell"><h2 class="card-title">${t(titleKey(os))}</h2>${parts}</section>`;
}

/** The update button and its status line as the update state shows them. */
function paintUpdate(slot, update) {
  const button = slot.querySelector('[data-update]');
  const look = updateButton(update);
  if (!button || !look) return;
  button.textContent = t(look.label);
  button.disabled = look.disabled;
  if (look.busy) button.setAttribute('aria-busy', 'true');
  else button.removeAttribute('aria-busy');
  const status = slot.querySelector('[data-update-status]');
  if (status) status.textContent = look.status ? t(look.status) : '';
}

/** One card per page; `shell` holds the platform's shell operations (the view context's `platform`). */
export function createShellCard(shell) {
  const life = { update: 'idle', abortHooked: false, paint: null, trayHooked: false, redraw: null };

  function onAborted() {
    life.update = updateStep(life.update, { type: 'aborted' });
    life.paint?.();
  }

  function hookAbort() {
    if (life.abortHooked) return;
    life.abortHooked = true;
    shell.onUpdateAborted(onAborted);
  }

  // The shell tells the page when the tray comes or goes; the card on screen then draws anew.
  function hookTray() {
    if (life.trayHooked || !shell.onTrayChange) return;
    life.trayHooked = true;
    shell.onTrayChange(() => life.redraw?.());
  }

  function offered() {
    return {
      native: !!shell.isNative,
      secondary: !!shell.isSecondary,
      info: shell.shellInfo(),
      keys: shell.shellSettingKeys(),
      canCheck: !!shell.canCheckUpdates,
      update: life.update,
    };
  }

  /**
   * Draws the card into slot and wires it; answers once the shell's values are read. `isCurrent` tells whether
   * the view is still on screen.
   */
  async function mount(slot, { isCurrent = () => true } = {}) {
    let messages = {};

    const paintButton = () => paintUpdate(slot, life.update);

    async function draw() {
      const o = offered();
      if (!showShellCard(o)) {
        render(slot, html``);
        return;
      }
      const values = await readValues(shell, o.keys);
      if (!isCurrent()) return;
      render(slot, markup(shell, o, values, messages, life.update));
      paintButton();
    }

    async function save(key, value) {
      for (const input of slot.querySelectorAll(`[name="${key}"]`)) input.disabled = true;
      const result = await shell.setShellSetting(key, value);
      if (!isCurrent()) return;
      messages = { [key]: saveMessage(result) };
      await draw();
    }

    async function check() {
      hookAbort();
      life.update = updateStep(life.update, { type: 'check' });
      paintButton();
      const answer = await shell.checkForUpdates();
      life.update = updateStep(life.update, { type: 'answer', answer });
      if (!isCurrent()) return;
      if (life.update === 'unavailable') await draw();
      else paintButton();
    }

    slot.onchange = (e) => {
      const input = e.target;
      if (input.name === 'closeAction' && input.checked) save('closeAction', input.value);
      else if (input.name === 'autostart') save('autostart', input.checked);
    };
    slot.onclick = (e) => {
      const button = e.target.closest('[data-update]');
      if (button && !button.disabled) check();
    };
    life.paint = () => {
      if (isCurrent()) paintButton();
    };
    life.redraw = () => {
      if (isCurrent()) draw();
    };
    hookTray();
    await draw();
    return () => {
      life.paint = null;
      life.redraw = null;
    };
  }

  return { mount, life };
}

// The card's update state outlives the view: one card per platform for the page's lifetime.
const cards = new WeakMap();

/** The page's card over `shell`, made on first use. */
export function shellCardOf(shell) {
  let card = cards.get(shell);
  if (!card) {
    card = createShellCard(shell);
    cards.set(shell, card);
  }
  return card;
}
