// What a page shows when an address could not go to the browser: the reason, the address and a button that
// copies it, so that the member can open it by hand.

import { t } from '../i18n.js';
import * as platform from '../platform.js';
import { confirmDialog, html, toast } from './dom.js';

// Each road takes the device it goes through; a view passes the one of its context.

/** Hands an address to the system's browser; false when the shell refused or failed. */
export async function openInBrowser(href, device = platform) {
  try {
    return (await device.openExternal(href)) !== false;
  } catch {
    return false;
  }
}

export async function copyAddress(href, device = platform) {
  let ok = false;
  try {
    ok = (await device.copyText(href)) !== false;
  } catch {
    ok = false;
  }
  toast(ok ? t('link.copied') : t('link.copyFailed'), { error: !ok });
  return ok;
}

/** The address in a read-only field, for a card or a dialog. */
export const addressField = (href) =>
  html`<label class="dialog-field"><span>${t('link.address')}</span><input type="text" readonly value="${href}" data-unopened-address></label>`;

/** A card part: the browser could not be opened, the address and its copy button (`data-copy-address`). */
export const unopenedNote = (href) =>
  html`<div class="unopened" data-unopened role="alert"><p>${t('link.failed')}</p>${addressField(href)}<p><button type="button" class="btn btn-secondary" data-copy-address>${t(
    'link.copy',
  )}</button></p></div>`;

/** Why an address stays here and how to take it along: the dialog for an address that may not leave, or did not. */
export async function showUnopened(href, { refused = false, device = platform } = {}) {
  const copy = await confirmDialog(refused ? t('link.cannot') : t('link.failed'), {
    title: refused ? t('link.cannotTitle') : t('link.failedTitle'),
    ok: t('link.copy'),
    cancel: t('common.close'),
    content: addressField(href),
  });
  if (copy) await copyAddress(href, device);
  return copy;
}

/** Opens the address in the browser, or says that it could not and offers it to copy. */
export async function openOrShow(href, device = platform) {
  if (await openInBrowser(href, device)) return true;
  await showUnopened(href, { device });
  return false;
}
