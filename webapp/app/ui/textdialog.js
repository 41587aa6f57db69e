// A dialog that shows a plain text, such as a packed licence, with one button that closes it.

import { t } from '../i18n.js';
import { html, render } from './dom.js';

/** Shows title and text; resolves when the dialog is closed (the button, Escape). */
export function showText(title, text) {
  const doc = globalThis.document;
  const dlg = doc.createElement('dialog');
  dlg.className = 'dialog dialog-wide text-dialog';
  dlg.setAttribute('aria-labelledby', 'text-dialog-t');
  render(
    dlg,
    html`<h2 class="dialog-title" id="text-dialog-t">${title}</h2><pre class="text-dialog-text" tabindex="0">${text}</pre><div class="dialog-buttons"><button type="button" class="btn" value="close">${t('common.close')}</button></div>`,
  );
  return new Promise((resolve) => {
    let done = false;
    const finish = () => {
      if (done) return;
      done = true;
      try {
        if (dlg.open) dlg.close();
      } catch {
        // Closing is best effort; the element goes either way.
      }
      dlg.remove();
      resolve();
    };
    dlg.querySelector('button').addEventListener('click', finish);
    dlg.addEventListener('cancel', (e) => {
      e.preventDefault();
      finish();
    });
    dlg.addEventListener('close', finish);
    doc.body.appendChild(dlg);
    try {
      dlg.showModal();
    } catch {
      dlg.setAttribute('open', '');
    }
    dlg.querySelector('button').focus();
  });
}
