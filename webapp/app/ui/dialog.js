// The life of every dialog of the page, once: built from markup, opened modally (an open element where the
// browser has no modal dialogs), ended once by its own buttons or dismissed by Escape or the browser's close,
// and then removed from the document; the click that ended it reaches nothing under it.

import { html, render } from './dom.js';

// The mouse events of one click; `detail` counts the clicks of a series (2 for the second of a double-click).
const CLICK_SERIES = ['mousedown', 'mouseup', 'click', 'dblclick'];
const guarded = new WeakSet();

/**
 * After a dialog ended, the rest of the click series that ended it goes nowhere: the second click of a
 * double-click on a dialog's button would otherwise act on whatever lay under the dialog. The guard goes with
 * the first event of a new series (a click of its own, or one from the keyboard).
 */
function dropRestOfClickSeries(win) {
  if (!win?.addEventListener || guarded.has(win)) return;
  guarded.add(win);
  const onEvent = (e) => {
    if (!(e.detail >= 2)) {
      for (const type of CLICK_SERIES) win.removeEventListener(type, onEvent, true);
      guarded.delete(win);
      return;
    }
    e.preventDefault();
    e.stopImmediatePropagation();
  };
  for (const type of CLICK_SERIES) win.addEventListener(type, onEvent, true);
}

/**
 * Opens a dialog. `dismiss` runs on Escape and on the browser's own close (default: end with `dismissed`).
 * Answers {dlg, end(value), ended}: `end` closes and removes the dialog once (false when it already ended),
 * `ended` resolves with the value it ended with.
 */
export function openDialog({ className = 'dialog', labelledBy = null, describedBy = null, markup, dismissed = undefined, dismiss = null }) {
  const doc = globalThis.document;
  const dlg = doc.createElement('dialog');
  dlg.className = className;
  if (labelledBy) dlg.setAttribute('aria-labelledby', labelledBy);
  if (describedBy) dlg.setAttribute('aria-describedby', describedBy);
  render(dlg, markup);
  let resolveEnded;
  const ended = new Promise((resolve) => {
    resolveEnded = resolve;
  });
  let done = false;
  function end(value) {
    if (done) return false;
    done = true;
    try {
      if (dlg.open) dlg.close();
    } catch {
      // Closing is best effort; the element goes either way.
    }
    dlg.remove();
    dropRestOfClickSeries(doc.defaultView);
    resolveEnded(value);
    return true;
  }
  const onDismiss = () => (dismiss ? dismiss() : end(dismissed));
  dlg.addEventListener('cancel', (e) => {
    e.preventDefault();
    onDismiss();
  });
  // A browser closes a modal dialog on a repeated Escape whatever the cancel handler does: a dismissal too.
  dlg.addEventListener('close', () => {
    if (!done) onDismiss();
  });
  doc.body.appendChild(dlg);
  try {
    if (typeof dlg.showModal === 'function') dlg.showModal();
    else dlg.setAttribute('open', '');
  } catch {
    dlg.setAttribute('open', '');
  }
  return { dlg, end, ended };
}

function dialogId() {
  let s = '';
  while (s.length < 6) s += Math.floor(Math.random() * 36).toString(36);
  return 'dlg-' + s;
}

/**
 * The question with a confirming and a cancelling button; resolves true or false. `typeToConfirm` {label, value}
 * asks the member to type the value first; `onClose(dlg, confirmed)` sees the dialog before it goes.
 */
export function confirmDialog(text, options = {}) {
  const { ok, cancel, danger = false, title = '', content = null, wide = false, typeToConfirm = null, onClose = null } = options;
  const id = dialogId();
  let finish = () => {};
  const { dlg, end, ended } = openDialog({
    className: wide ? 'dialog dialog-wide' : 'dialog',
    labelledBy: title ? `${id}-t` : null,
    describedBy: `${id}-d`,
    markup: html`${title ? html`<h2 class="dialog-title" id="${id}-t">${title}</h2>` : null}${
      content != null
        ? html`${text ? html`<p>${text}</p>` : null}<div class="dialog-content" id="${id}-d">${content}</div>`
        : html`<p id="${id}-d">${text}</p>`
    }${
      typeToConfirm
        ? html`<label class="dialog-field"><span>${typeToConfirm.label}</span><input type="text" autocomplete="off" autocorrect="off" autocapitalize="off" spellcheck="false"></label>`
        : null
    }<div class="dialog-buttons"><button type="button" class="btn btn-secondary" value="no">${cancel}</button><button type="button" class="${danger ? 'btn btn-danger' : 'btn'}" value="yes">${ok}</button></div>`,
    dismiss: () => finish(false),
  });
  dlg.id = id;
  let done = false;
  finish = (confirmed) => {
    if (done) return;
    done = true;
    try {
      onClose?.(dlg, confirmed);
    } catch (err) {
      console.error(err);
    }
    end(confirmed);
  };
  const [noButton, yesButton] = dlg.querySelectorAll('.dialog-buttons button');
  const field = dlg.querySelector('input');
  const satisfied = () => !typeToConfirm || field.value.trim().toLowerCase() === String(typeToConfirm.value ?? '').trim().toLowerCase();
  if (field) {
    yesButton.disabled = !satisfied();
    field.addEventListener('input', () => {
      yesButton.disabled = !satisfied();
    });
    field.addEventListener('keydown', (e) => {
      if (e.key === 'Enter' && satisfied()) {
        e.preventDefault();
        finish(true);
      }
    });
  }
  noButton.addEventListener('click', () => finish(false));
  yesButton.addEventListener('click', () => {
    if (!yesButton.disabled) finish(true);
  });
  dlg.addEventListener('keydown', (e) => {
    if (e.key === 'Escape') {
      e.preventDefault();
      finish(false);
    }
  });
  (field ?? noButton).focus();
  return ended;
}
