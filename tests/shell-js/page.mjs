// A page in a realm of its own with the shell's initialisation script installed, the shell's relay
// in a second realm (its script world) over the same window events, and a scripted stand-in for the
// shell's `vk` message handler there that records what goes over the wire.
import vm from 'node:vm';
import { composeInitScript, RELAY_SCRIPT } from '../../tools/fakeshell/initscript.mjs';

export const SECRET = '0123456789abcdef0123456789abcdef';

export const MAIN_ENV = Object.freeze({
  apiBase: 'https://app.vk.test',
  clientId: 'veldakorrin-desktop',
  redirectUri: 'veldakorrin://oauth/callback',
  website: 'https://www.vk.test',
  appUrl: 'https://app.vk.test',
  appVersion: 'linux-0.8.4-0e4f',
  webappCommit: '0e4f865',
  env: 'live',
  zahlung: false,
  authBrowser: 'Firefox',
  apple: false,
  windowRole: 'main',
  windowKey: null,
  shellName: 'veldaKorrin',
  shellVersion: '0.8.4',
  shellSettings: ['closeAction', 'autostart'],
  closeRequest: true,
});

export const SECONDARY_ENV = Object.freeze({ ...MAIN_ENV, windowRole: 'secondary', windowKey: 'brett7', closeRequest: false });

/** Thrown by a reply script: the shell refuses the command with this text. */
export class Refusal {
  constructor(text) {
    this.text = text;
  }
}
export const refuse = (text) => () => {
  throw new Refusal(text);
};

/** Returned by a reply script: this exact string goes back instead of an envelope. */
export class RawAnswer {
  constructor(text) {
    this.text = text;
  }
}

/** A promise with its resolve and reject at hand. */
export function deferred() {
  let resolve, reject;
  const promise = new Promise((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

/** Lets every pending promise of the page run. */
export const settle = () => new Promise((resolve) => setImmediate(resolve));

/**
 * Opens a page. `replies` maps a command name to a script (arguments, message) → reply, or a
 * promise of one; a thrown Refusal becomes {"err"}, any other throw a failed transport.
 * The take commands empty `queues` unless scripted otherwise; other commands reply null.
 * `transport: false` leaves the relay and the handler out; `postMessage` replaces the handler's function.
 */
export function openPage({ env = MAIN_ENV, replies = {}, transport = true, postMessage } = {}) {
  const sent = [];
  const errors = [];
  const queues = { auth: [], click: [], nav: [] };
  const takes = { take_auth_redirects: 'auth', take_notification_clicks: 'click', take_navigation: 'nav' };

  function answer(message) {
    const script = replies[message.c] ?? (takes[message.c] ? () => queues[takes[message.c]].splice(0) : () => null);
    return Promise.resolve()
      .then(() => script(message.a, message))
      .then(
        (value) => (value instanceof RawAnswer ? value.text : JSON.stringify({ ok: value === undefined ? null : value })),
        (e) => {
          if (e instanceof Refusal) return JSON.stringify({ err: e.text });
          throw e;
        },
      );
  }

  const sandbox = { console: { error: (...args) => errors.push(args), warn() {}, log() {} } };
  const context = vm.createContext(sandbox);
  const win = vm.runInContext('globalThis', context);
  win.window = win;
  // The window's events, which both worlds see.
  const events = new EventTarget();
  const withEvents = (w) => {
    w.addEventListener = events.addEventListener.bind(events);
    w.removeEventListener = events.removeEventListener.bind(events);
    w.dispatchEvent = events.dispatchEvent.bind(events);
    w.CustomEvent = CustomEvent;
  };
  withEvents(win);
  let vk = null;
  if (transport) {
    vk = {
      postMessage:
        postMessage ??
        function (message) {
          // WebKit's handler only works when called on itself.
          if (this !== vk) throw new TypeError('Illegal invocation');
          // The shell takes text only.
          if (typeof message !== 'string') throw new TypeError('not text: ' + typeof message);
          const wire = JSON.parse(message);
          sent.push(wire);
          return answer(wire);
        },
    };
    const relayContext = vm.createContext({});
    const relayWin = vm.runInContext('globalThis', relayContext);
    relayWin.window = relayWin;
    withEvents(relayWin);
    relayWin.webkit = { messageHandlers: { vk } };
    vm.runInContext(RELAY_SCRIPT, relayContext, { filename: 'relay.js' });
  }
  const globalsBefore = Object.getOwnPropertyNames(win);
  vm.runInContext(composeInitScript(env, SECRET), context, { filename: 'init-script.js' });

  return {
    win,
    events,
    native: win.VK_NATIVE,
    vk,
    sent,
    errors,
    queues,
    globalsBefore,
    /** Runs page code in the page's realm. */
    run: (code) => vm.runInContext(code, context),
    /** What the shell evaluates when a queue gets an item. */
    ping: (kind) => vm.runInContext(`window.__vkShellPing && window.__vkShellPing('${kind}')`, context),
    commands: () => sent.map((m) => m.c),
  };
}
