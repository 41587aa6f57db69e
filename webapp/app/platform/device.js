// Functions of the device: sharing, the clipboard, saving a file, vibration.

import { call, member, pass } from './bridge.js';

export function deviceOf(native, G = globalThis) {
  async function copyText(text) {
    if (member(native, 'copyText')) return pass(native, 'copyText', text);
    try {
      await G.navigator.clipboard.writeText(String(text));
      return true;
    } catch {
      // Fall back to the document's copy command below.
    }
    try {
      const doc = G.document;
      const field = doc.createElement('textarea');
      field.value = String(text);
      field.readOnly = true;
      field.style.position = 'fixed';
      field.style.opacity = '0';
      doc.body.appendChild(field);
      field.select();
      const ok = doc.execCommand('copy');
      field.remove();
      return !!ok;
    } catch {
      return false;
    }
  }

  return {
    async share({ title, text, url } = {}) {
      if (member(native, 'share')) return pass(native, 'share', { title, text, url });
      const nav = G.navigator;
      if (typeof nav?.share === 'function') {
        try {
          await nav.share({ title, text, url });
          return true;
        } catch {
          return false;
        }
      }
      return (await copyText(url)) ? 'copied' : false;
    },

    copyText,

    saveText(name, text, type = 'text/plain') {
      if (member(native, 'saveFile')) return pass(native, 'saveFile', { name, text });
      const doc = G.document;
      const url = URL.createObjectURL(new Blob([text], { type }));
      const a = doc.createElement('a');
      a.href = url;
      a.download = name;
      a.rel = 'noopener';
      doc.body.appendChild(a);
      a.click();
      a.remove();
      setTimeout(() => URL.revokeObjectURL(url), 10000);
      return Promise.resolve(true);
    },

    vibrate(ms = 15) {
      if (member(native, 'vibrate')) {
        call(native, 'vibrate', ms);
        return;
      }
      try {
        G.navigator?.vibrate?.(ms);
      } catch {
        // No vibration here.
      }
    },
  };
}
