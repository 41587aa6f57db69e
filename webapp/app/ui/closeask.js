// The question the shell asks through the page when the member closes the main window and the close
// action is "ask": quit, keep running in the notification area, or cancel; optionally remembered as the
// new close action. Where the desktop shows no tray icon the shell says so, and the question offers only
// quit and cancel, with one line why. The shell ends the program unless it hears "shown" in time, so that
// comes first.

import { t } from '../i18n.js';
import { closeRequestShown, setShellSetting } from '../platform.js';
import { openDialog } from './dialog.js';
import { html } from './dom.js';

const SAVE_LIMIT = 2000;
const ANSWERS = ['quit', 'tray', 'cancel'];

let pending = null; // {dialog, answer}

function markup(tray) {
  const trayButton = tray ? html`<button type="button" class="btn btn-secondary" value="tray">${t('close.tray')}</button>` : null;
  return html`<h2 class="dialog-title" id="close-ask-t">${t('close.title')}</h2><p id="close-ask-d">${t(tray ? 'close.text' : 'close.noTray')}</p><label class="check close-remember"><input type="checkbox" data-close-remember> <span>${t('close.remember')}</span></label><div class="dialog-buttons dialog-buttons-stack"><button type="button" class="btn" value="quit">${t('close.quit')}</button>${trayButton}<button type="button" class="btn btn-secondary" value="cancel">${t('common.cancel')}</button></div>`;
}

function limited(promise, ms) {
  let timer;
  const late = new Promise((resolve) => {
    timer = setTimeout(resolve, ms);
  });
  return Promise.race([Promise.resolve(promise).catch(() => {}), late]).finally(() => clearTimeout(timer));
}

/**
 * Shows the question (or joins the open one) and resolves with "quit", "tray" or "cancel". `tray` false:
 * the desktop shows no tray icon, so "tray" is neither offered nor answered.
 */
export function askClose({ shown = closeRequestShown, save = setShellSetting, tray = true } = {}) {
  if (pending) {
    pending.dialog.querySelector('button')?.focus();
    shown();
    return pending.answer;
  }
  const offered = tray === false ? ANSWERS.filter((a) => a !== 'tray') : ANSWERS;
  let finish = () => {};
  const { dlg, end, ended } = openDialog({
    className: 'dialog close-ask',
    labelledBy: 'close-ask-t',
    describedBy: 'close-ask-d',
    markup: markup(offered.includes('tray')),
    dismiss: () => finish('cancel'),
  });
  const buttons = [...dlg.querySelectorAll('.dialog-buttons button')];
  const remember = dlg.querySelector('[data-close-remember]');
  let finishing = false;
  const entry = { dialog: dlg, answer: ended };
  pending = entry;

  // The choice is remembered before the dialog goes, so that the shell reads the new close action.
  finish = async (choice) => {
    if (finishing) return;
    finishing = true;
    for (const b of buttons) b.disabled = true;
    const value = offered.includes(choice) ? choice : 'cancel';
    if (remember.checked && value !== 'cancel') await limited(save('closeAction', value), SAVE_LIMIT);
    if (pending === entry) pending = null;
    end(value);
  };

  dlg.addEventListener('click', (e) => {
    const b = e.target instanceof Element ? e.target.closest('.dialog-buttons button') : null;
    if (b && !b.disabled) finish(b.value);
  });
  buttons[0].focus();
  shown();
  return ended;
}
