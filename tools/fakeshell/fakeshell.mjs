// A fake of the desktop shell for Chromium tests: the real initialisation script (page environment and
// bridge.js) and the real relay over a scripted `vk` message handler that records every command and answers
// like the shell. (The shell runs the relay in a script world of its own; here it runs in the page's, first.)
//
//   const shell = await installFakeShell(page, { env: { apiBase: standin.url } });
//   await page.goto(standin.url + '/');
//   shell.commands            // [{c, a}] in arrival order
//   shell.answer('open_auth', (a) => 'veldakorrin://oauth/callback?code=x&state=y');
//   await shell.push(page, 'nav', '/partien/7');   // queue, then ping the page

import { readFileSync } from 'node:fs';
import { composeInitScript, newSecret, RELAY_SCRIPT } from './initscript.mjs';

/** The refusal of a command: the page's promise rejects with this text. */
export class Refusal extends Error {
  constructor(text) {
    super(text);
    this.text = text;
  }
}

export const refuse = (text) => {
  throw new Refusal(text);
};

const SHELL_VERSION = '0.8.4';

/** The page environment of a shell window, in the shell's key order, with overrides. */
export function shellEnvironment(overrides = {}) {
  const apiBase = overrides.apiBase ?? 'http://127.0.0.1';
  return {
    apiBase,
    clientId: 'veldakorrin-desktop',
    redirectUri: 'veldakorrin://oauth/callback',
    website: 'https://www.veldakorrin.de',
    appUrl: apiBase,
    appVersion: `linux-${SHELL_VERSION}-dev`.slice(0, 16),
    webappCommit: 'dev',
    env: 'test',
    zahlung: false,
    authBrowser: 'Firefox',
    apple: false,
    windowRole: 'main',
    windowKey: null,
    shellName: 'veldaKorrin',
    shellVersion: SHELL_VERSION,
    shellSettings: ['closeAction', 'autostart'],
    closeRequest: true,
    ...overrides,
  };
}

const CLOSE_ACTIONS = ['ask', 'quit', 'tray'];
const LANGS = ['de', 'en', 'fr', 'es', 'it', 'ru'];

/**
 * The shell's commands and the rules of their arguments (key → "text", "optional text", "unsigned number" or
 * "any", in the order the shell takes them). The shell's unit tests pin this table to the shell's dispatcher.
 */
export const COMMANDS = JSON.parse(readFileSync(new URL('./commands.json', import.meta.url), 'utf8'));

// A JSON value's type as the shell names it in a refusal.
function typeName(value) {
  if (value === null) return 'null';
  if (Array.isArray(value)) return 'array';
  return typeof value === 'object' ? 'object' : typeof value;
}

// Takes a command's arguments by its rules, refusing like the shell: the first failing key decides.
function checkArguments(c, a) {
  const missing = (key) => refuse(`invalid args \`${key}\` for command \`${c}\`: command ${c} missing required key ${key}`);
  const mistyped = (key, value, expected) =>
    refuse(`invalid args \`${key}\` for command \`${c}\`: invalid type: ${typeName(value)}, expected ${expected}`);
  for (const [key, kind] of Object.entries(COMMANDS[c] ?? {})) {
    const present = Object.hasOwn(a, key);
    const value = present ? a[key] : undefined;
    const absent = !present || value === null;
    if (kind === 'any') {
      if (!present) missing(key);
    } else if (kind === 'optional text') {
      if (!absent && typeof value !== 'string') mistyped(key, value, 'a string');
    } else if (absent) {
      missing(key);
    } else if (kind === 'text' && typeof value !== 'string') {
      mistyped(key, value, 'a string');
    } else if (kind === 'unsigned number' && !(Number.isInteger(value) && value >= 0)) {
      mistyped(key, value, 'u64');
    }
  }
}

function isAppPath(p) {
  return typeof p === 'string' && p.startsWith('/') && !p.startsWith('//') && Buffer.byteLength(p) <= 300 && !/[\u0000-\u001f\u007f-\u009f\\]/.test(p);
}

export class FakeShell {
  constructor(secret) {
    this.secret = secret;
    /** Every command that reached the shell with the right secret, in order: {c, a}. */
    this.commands = [];
    /** Messages refused for a wrong or missing secret. */
    this.refused = [];
    this.queues = { auth: [], click: [], nav: [] };
    /** The credential store: key → JSON text. */
    this.secureStore = new Map();
    this.settings = { closeAction: 'ask', autostart: false };
    /** Whether the desktop shows the tray icon (a StatusNotifier host). */
    this.tray = true;
    this.language = null;
    this.opened = [];
    this.scripts = new Map();
    this.defaults = this.#defaults();
  }

  /** Replaces the answer of one command: a function (args, shell) → reply (may refuse), or a value. */
  answer(command, script) {
    this.scripts.set(command, typeof script === 'function' ? script : () => script);
    return this;
  }

  named(command) {
    return this.commands.filter((m) => m.c === command);
  }

  async waitFor(command, { timeout = 5000 } = {}) {
    const end = Date.now() + timeout;
    while (Date.now() < end) {
      const found = this.named(command);
      if (found.length) return found.at(-1);
      await new Promise((r) => setTimeout(r, 20));
    }
    throw new Error(`fake shell: no ${command} within ${timeout} ms`);
  }

  /** Calls the page function the shell calls after appending to a queue. */
  ping(page, kind) {
    return page.evaluate((k) => window.__vkShellPing && window.__vkShellPing(k), kind);
  }

  /** Puts the close question to the page as the shell does, with whether the tray can be offered. */
  requestClose(page, id) {
    return page.evaluate(([i, tray]) => void window.__vkCloseRequest(i, tray), [id, this.tray]);
  }

  /** A tray host comes or goes: the page hears that its tray choice changed, as from the shell. */
  setTray(page, present) {
    this.tray = present;
    return page.evaluate(() => window.__vkTrayChanged && window.__vkTrayChanged());
  }

  /** Appends an item to a queue and pings the page, as the shell does. */
  async push(page, kind, item) {
    if (!Object.hasOwn(this.queues, kind)) throw new Error(`fake shell: unknown queue ${kind}`);
    this.queues[kind].push(item);
    await this.ping(page, kind);
  }

  /** A message as the relay posts it: the command's JSON text. */
  async receive(text) {
    let msg = null;
    try {
      msg = typeof text === 'string' ? JSON.parse(text) : null;
    } catch {
      msg = null;
    }
    if (!msg || typeof msg !== 'object' || msg.k !== this.secret) {
      this.refused.push(msg);
      return JSON.stringify({ err: 'refused' });
    }
    const c = String(msg.c);
    const a = msg.a && typeof msg.a === 'object' ? msg.a : {};
    this.commands.push({ c, a });
    try {
      const script = this.scripts.get(c) ?? this.defaults[c];
      if (!script) refuse(`Command ${c} not found`);
      checkArguments(c, a);
      const reply = await script(a, this);
      return JSON.stringify({ ok: reply === undefined ? null : reply });
    } catch (err) {
      if (err instanceof Refusal) return JSON.stringify({ err: err.text });
      return JSON.stringify({ err: String(err?.message ?? err) });
    }
  }

  #defaults() {
    const take = (kind) => () => this.queues[kind].splice(0);
    return {
      notify: () => true,
      take_auth_redirects: take('auth'),
      take_notification_clicks: take('click'),
      take_navigation: take('nav'),
      open_in_main: (a) => {
        if (!isAppPath(a.path)) return false;
        this.queues.nav.push(a.path);
        return true;
      },
      open_external: (a) => {
        let u;
        try {
          u = new URL(a.url);
        } catch {
          refuse('invalid url');
        }
        const web = (u.protocol === 'http:' || u.protocol === 'https:') && u.hostname !== '';
        if (!web && u.protocol !== 'mailto:') refuse('scheme');
        this.opened.push(u.href);
        return true;
      },
      set_title: () => null,
      open_payment: () => refuse('off'),
      testhook_close: () => null,
      testhook_result: () => null,
      testhook_update: () => null,
      open_window: () => true,
      open_auth: () => null,
      cancel_auth: () => false,
      apple_sign_in: () => refuse('off'),
      secure_get: (a) => this.secureStore.get(a.key) ?? null,
      secure_set: (a) => {
        this.secureStore.set(a.key, a.value);
        return null;
      },
      secure_remove: (a) => {
        this.secureStore.delete(a.key);
        return null;
      },
      save_file: () => true,
      get_shell_setting: (a) => {
        if (!Object.hasOwn(this.settings, a.key)) refuse(`unbekannte Einstellung: ${a.key}`);
        return this.settings[a.key];
      },
      set_shell_setting: (a) => {
        if (a.key === 'closeAction' && !CLOSE_ACTIONS.includes(a.value)) refuse(`ungültiger Wert für ${a.key}: ${JSON.stringify(a.value)}`);
        if (a.key === 'autostart' && typeof a.value !== 'boolean') refuse(`ungültiger Wert für ${a.key}: ${JSON.stringify(a.value)}`);
        if (!Object.hasOwn(this.settings, a.key)) refuse(`unbekannte Einstellung: ${a.key}`);
        this.settings[a.key] = a.value;
        return { ok: true };
      },
      close_request_answer: () => null,
      close_request_shown: () => null,
      tray_available: () => this.tray,
      set_language: (a) => {
        this.language = LANGS.includes(a.lang) ? a.lang : 'en';
        return this.language;
      },
      check_for_updates: () => 'none',
    };
  }
}

let bindingCount = 0;

/**
 * Installs the fake shell in a playwright Page or BrowserContext before any page script runs. Every page
 * that target loads afterwards gets the environment, the bridge and the scripted transport.
 */
export async function installFakeShell(target, { env = {}, secret = newSecret() } = {}) {
  const shell = new FakeShell(secret);
  const binding = `__vkFakeShellTransport${++bindingCount}`;
  await target.exposeBinding(binding, (_source, msg) => shell.receive(msg));
  // WebKit's script message handler, as the shell registers it: postMessage answers a promise of the
  // envelope text.
  await target.addInitScript(
    `(() => {
      const send = window[${JSON.stringify(binding)}];
      const vk = Object.freeze({ postMessage: (msg) => send(msg) });
      Object.defineProperty(window, 'webkit', { value: Object.freeze({ messageHandlers: Object.freeze({ vk }) }), configurable: true });
    })();`,
  );
  await target.addInitScript(RELAY_SCRIPT);
  await target.addInitScript(composeInitScript(shellEnvironment(env), secret));
  return shell;
}
