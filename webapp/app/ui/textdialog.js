// A dialog that shows a plain text, such as a packed licence, with one button that closes it.

import { t } from '../i18n.js';
import { openDialog } from './dialog.js';
import { html } from './dom.js';

/** Shows title and text; resolves when the dialog is closed (the button, Escape). */
export function showText(title, text) {
  const { dlg, end, ended } = openDialog({
    className: 'dialog dialog-wide text-dialog',
    labelledBy: 'text-dialog-t',
    markup: html`<h2 class="dialog-title" id="text-dialog-t">${title}</h2><pre class="text-dialog-text" tabindex="0">${text}</pre><div class="dialog-buttons"><button type="button" class="btn" value="close">${t('common.close')}</button></div>`,
  });
  const button = dlg.querySelector('button');
  button.addEventListener('click', () => end());
  button.focus();
  return ended;
}
