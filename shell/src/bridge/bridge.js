) });
// Page side of the shell bridge. This text follows the page environment in the one
// initialisation script of every application window; it runs before the page's own scripts.
(function () {
  'use strict';

  // Replaced by the shell with this window's secret. It lives only in this closure and goes
  // with every command, so the shell can tell the top frame's bridge from any other sender.
  const KEY = '__VK_KANALSCHLUESSEL__';

  // The way to the shell: the relay (relay.js) in the shell's own script world of this frame takes each message
  // as text from an event on window and answers with another. Everything the exchange needs is captured here,
  // before the page's first script, so a page that replaces any of it later neither reroutes nor reads a message.
  const post = (function () {
    const Custom = window.CustomEvent;
    const stop = Custom && Custom.prototype.stopImmediatePropagation;
    const detail = Custom && Object.getOwnPropertyDescriptor(Custom.prototype, 'detail');
    if (typeof stop !== 'function' || !detail || typeof detail.get !== 'function') return null;
    const send = window.dispatchEvent.bind(window);
    const apply = Reflect.apply;
    const parse = JSON.parse;
    const stringify = JSON.stringify;
    const Pending = Promise;
    const waiting = new Map();
    const get = Map.prototype.get.bind(waiting);
    const set = Map.prototype.set.bind(waiting);
    const forget = Map.prototype.delete.bind(waiting);
    let last = 0;

    window.addEventListener(
      'vk-bridge-in',
      (event) => {
        apply(stop, event, []);
        let parcel = null;
        try {
          parcel = parse(String(apply(detail.get, event, [])));
        } catch (e) {
          return;
        }
        const call = parcel && get(parcel.i);
        if (!call) return;
        forget(parcel.i);
        if (typeof parcel.e === 'string') call.reject(new Error(parcel.e));
        else call.resolve(parcel.r);
      },
      true,
    );

    // A promise of the answer text, like WebKit's handler; null when no relay took the message.
    return function (message) {
      const id = ++last;
      const parcel = stringify({ i: id, m: stringify(message) });
      const answer = new Pending((resolve, reject) => set(id, { resolve, reject }));
      if (send(new Custom('vk-bridge-out', { detail: parcel, cancelable: true }))) {
        forget(id);
        return null;
      }
      return answer;
    };
  })();

  const env = window.__VK_SHELL__;
  const cfg = env && typeof env === 'object' ? env : {};
  const isMain = cfg.windowRole !== 'secondary';

  const handlers = { auth: null, click: null, nav: null };
  const takers = { auth: 'take_auth_redirects', click: 'take_notification_clicks', nav: 'take_navigation' };
  const busy = { auth: false, click: false, nav: false };
  // A ping or registration during a pull of its kind: items may have arrived after that pull's take.
  const again = { auth: false, click: false, nav: false };
  let updateAbortedHandler = null;
  let closeHandler = null;
  let trayHandler = null;

  const hasOwn = (o, k) => Object.prototype.hasOwnProperty.call(o, k);
  const textOf = (e) => (e && typeof e.message === 'string' ? e.message : String(e));

  // The shell answers with {"ok": reply} or {"err": text}; a refusal reaches the page as the
  // plain text so that callers can compare it with the shell's words.
  function openAnswer(answer) {
    let parsed = null;
    if (typeof answer === 'string') {
      try {
        parsed = JSON.parse(answer);
      } catch (e) {
        parsed = null;
      }
    }
    if (parsed && typeof parsed === 'object') {
      if (hasOwn(parsed, 'err')) throw String(parsed.err);
      if (hasOwn(parsed, 'ok')) return parsed.ok;
    }
    throw 'invalid answer';
  }

  // The shell takes no message nested deeper than this, and the text is made by a serializer that recurses over
  // the value. No command's message comes near this depth.
  const MAX_DEPTH = 32;

  function deeperThan(limit, value) {
    const open = [[value, 1]];
    while (open.length > 0) {
      const [v, depth] = open.pop();
      if (v === null || typeof v !== 'object') continue;
      if (depth > limit) return true;
      for (const key of Object.keys(v)) open.push([v[key], depth + 1]);
    }
    return false;
  }

  function invoke(command, args) {
    if (!post) return Promise.reject(new Error('Bridge nicht bereit'));
    const message = { k: KEY, c: command, a: args || {} };
    let sent;
    try {
      if (deeperThan(MAX_DEPTH, message)) {
        return Promise.reject(new Error('Nachricht tiefer als ' + MAX_DEPTH + ' Ebenen'));
      }
      sent = post(message);
    } catch (e) {
      return Promise.reject(textOf(e));
    }
    if (sent === null) return Promise.reject(new Error('Bridge nicht bereit'));
    return Promise.resolve(sent).then(openAnswer, (e) => {
      throw textOf(e);
    });
  }

  async function drain(kind) {
    const handler = handlers[kind];
    if (!handler || !isMain) return;
    if (busy[kind]) {
      again[kind] = true;
      return;
    }
    busy[kind] = true;
    again[kind] = false;
    try {
      const items = await invoke(takers[kind]);
      if (!Array.isArray(items)) throw new TypeError('no list from ' + takers[kind]);
      for (const item of items) {
        try {
          handler(item);
        } catch (e) {
          console.error('veldaKorrin: Handler', kind, e);
        }
      }
    } catch (e) {
      console.error('veldaKorrin: Bridge', kind, e);
    } finally {
      busy[kind] = false;
    }
    if (again[kind]) drain(kind);
  }

  function register(kind, handler) {
    handlers[kind] = typeof handler === 'function' ? handler : null;
    drain(kind);
  }

  const bridge = {
    apiBase: cfg.apiBase,
    clientId: cfg.clientId,
    redirectUri: cfg.redirectUri,
    appVersion: cfg.appVersion,
    website: cfg.website,
    appUrl: cfg.appUrl,
    authBrowser: typeof cfg.authBrowser === 'string' && cfg.authBrowser !== '' ? cfg.authBrowser : null,
    windowRole: isMain ? 'main' : 'secondary',
    windowKey: isMain ? undefined : cfg.windowKey,
    shellName: cfg.shellName,
    shellVersion: cfg.shellVersion,
    shellSettings: Object.freeze(Array.isArray(cfg.shellSettings) ? cfg.shellSettings.slice() : []),

    async getShellSetting(key) {
      return invoke('get_shell_setting', { key: String(key) });
    },
    async setShellSetting(key, value) {
      const reply = await invoke('set_shell_setting', { key: String(key), value });
      return reply !== null && typeof reply === 'object' ? reply : { ok: false, reason: 'error' };
    },
    async checkForUpdates() {
      return String(await invoke('check_for_updates'));
    },
    async setLanguage(lang) {
      try {
        return String(await invoke('set_language', { lang: String(lang || '') }));
      } catch (e) {
        return null;
      }
    },
    onUpdateAborted(handler) {
      updateAbortedHandler = typeof handler === 'function' ? handler : null;
    },
    async openAuth(url, options) {
      const via = options && options.via === 'fenster' ? 'fenster' : 'system';
      const reply = await invoke('open_auth', { url: String(url), via });
      return typeof reply === 'string' && reply !== '' ? reply : null;
    },
    async cancelAuth() {
      return (await invoke('cancel_auth')) === true;
    },
    onAuthRedirect(handler) {
      register('auth', handler);
    },
    async openExternal(url) {
      return invoke('open_external', { url: String(url) });
    },
    async notify(title, text, target) {
      try {
        const args = { title: String(title), text: String(text), target: target ? String(target) : '/' };
        return (await invoke('notify', args)) === true;
      } catch (e) {
        return false;
      }
    },
    onNotificationClick(handler) {
      register('click', handler);
    },
    async openWindow(path, options) {
      try {
        const o = options || {};
        const args = { path: String(path), key: String(o.key || ''), title: o.title ? String(o.title) : null };
        return (await invoke('open_window', args)) === true;
      } catch (e) {
        return false;
      }
    },
    async openInMain(path) {
      return (await invoke('open_in_main', { path: String(path) })) === true;
    },
    onNavigate(handler) {
      register('nav', handler);
    },
    async setTitle(title) {
      await invoke('set_title', { title: String(title || '') });
    },
    async secureGet(key) {
      const reply = await invoke('secure_get', { key: String(key) });
      if (reply === null || reply === undefined) return null;
      try {
        return JSON.parse(reply);
      } catch (e) {
        return null;
      }
    },
    async secureSet(key, value) {
      const text = JSON.stringify(value);
      await invoke('secure_set', { key: String(key), value: text === undefined ? 'null' : text });
    },
    async secureRemove(key) {
      await invoke('secure_remove', { key: String(key) });
    },
    async saveFile(file) {
      const f = file || {};
      return (await invoke('save_file', { name: String(f.name || ''), text: String(f.text || '') })) === true;
    },
  };

  if (cfg.apple === true) {
    bridge.appleSignIn = async function (options) {
      const nonce = options && options.nonce;
      const reply = await invoke('apple_sign_in', { nonce: String(nonce || '') });
      return reply !== null && typeof reply === 'object' ? reply : null;
    };
  }
  if (cfg.closeRequest === true && isMain) {
    bridge.onCloseRequest = function (handler) {
      closeHandler = typeof handler === 'function' ? handler : null;
    };
    bridge.closeRequestShown = async function () {
      return invoke('close_request_shown');
    };
    // Whether the desktop shows the tray icon, so that the close choices may offer it; the shell says when
    // that changes.
    bridge.trayAvailable = async function () {
      return (await invoke('tray_available')) === true;
    };
    bridge.onTrayChange = function (handler) {
      trayHandler = typeof handler === 'function' ? handler : null;
    };
  }
  if (cfg.zahlung === true) {
    bridge.openPayment = async function (url, options) {
      const returnPrefix = options && options.returnPrefix;
      const reply = await invoke('open_payment', { url: String(url), returnPrefix: String(returnPrefix || '') });
      return typeof reply === 'string' && reply !== '' ? reply : null;
    };
  }

  Object.defineProperty(window, 'VK_NATIVE', { value: Object.freeze(bridge), enumerable: true });

  Object.defineProperty(window, '__vkShellPing', {
    value: function (kind) {
      if (kind === 'auth' || kind === 'click' || kind === 'nav') drain(kind);
    },
  });

  Object.defineProperty(window, '__vkCloseRequest', {
    // `tray` false: the desktop shows no tray icon, so the question must not offer it.
    value: async function (id, tray) {
      const handler = closeHandler;
      if (!handler) return;
      let answer = 'cancel';
      try {
        const result = await handler({ tray: tray !== false });
        if (result === 'quit' || result === 'tray') answer = result;
      } catch (e) {
        console.error('veldaKorrin: onCloseRequest', e);
      }
      try {
        await invoke('close_request_answer', { id: Number(id), answer });
      } catch (e) {
        console.error('veldaKorrin: close_request_answer', e);
      }
    },
  });

  // A word from the shell to the main window's handler of it; a handler that throws is only reported.
  function defineShellWord(name, handlerName, currentHandler) {
    Object.defineProperty(window, name, {
      value: function () {
        const handler = currentHandler();
        if (!handler || !isMain) return;
        try {
          handler();
        } catch (e) {
          console.error('veldaKorrin: ' + handlerName, e);
        }
      },
    });
  }

  defineShellWord('__vkTrayChanged', 'onTrayChange', () => trayHandler);
  defineShellWord('__vkUpdateAborted', 'onUpdateAborted', () => updateAbortedHandler);
})();
