// Boots the application in this page and walks the road its address names ("?road=…"): the member's steps through
// links and the page's back arrow, between them what frames of another origin do to the window's history without
// any click. A frame is either one of the page's own (sandboxed as the captcha's frame is) or the captcha frame the
// application mounts, which the stand-in serves as a stepping page. After a frame's step the page waits until the
// window has been still for a while (a step may be refused, and then nothing at all happens), then reports where the
// window stands, which view it shows and what has the focus ("result"), or after the back arrow ("back").
import { report } from '/__test/standin_report.js';
import { when } from '/__test/when.js';

const TV = '/tv?user_code=BCDF-GHJK';

// anna signs in first (`login`); `own` mounts the page's stepping frame; `push`, `go` and `hashes` are asked of the
// page's frame, `captcha …` of the captcha frame of the view shown; `back` presses the header's back arrow.
const ROADS = {
  push_once: [['login'], ['open', TV], ['open', '/'], ['own'], ['push'], ['open', '/hilfe'], ['go', -3]],
  two_links: [['login'], ['open', TV], ['open', '/'], ['own'], ['push'], ['open', '/hilfe'], ['open', '/menue'], ['go', -4]],
  push_each: [
    ['login'], ['own'], ['open', TV], ['push'], ['open', '/'], ['push'], ['open', '/hilfe'], ['push'], ['go', -3],
  ],
  captcha: [
    ['open', '/hilfe'], ['open', '/registrieren'], ['captcha', { push: true }], ['open', '/passwort/vergessen'],
    ['captcha', { go: -3 }],
  ],
  fragments: [['open', '/hilfe'], ['open', '/registrieren'], ['captcha', { hashes: 10 }], ['back'], ['back']],
  // The top then goes to a new document (the test's click sends it away); that document's frame steps back.
  document: [['login'], ['open', '/hilfe'], ['open', TV], ['open', '/'], ['srcdoc']],
};

const $ = (s) => document.querySelector(s);
const here = () => location.pathname + location.search;
const state = () => ({
  path: here(),
  view: $('#view [data-view]')?.getAttribute('data-view') ?? null,
  step: $('#view [data-step]')?.getAttribute('data-step') ?? null,
  focus: document.activeElement?.hasAttribute('data-connect') ? 'connect' : document.activeElement?.id || document.activeElement?.tagName,
  entries: history.length,
  popstates,
});

let popstates = 0;
addEventListener('popstate', () => popstates++);
// The frames that said they are ready: the captcha's frame says so before the road asks anything of it.
const ready = new WeakSet();
addEventListener('message', (e) => {
  if (e.data === 'ready' || e.data?.type === 'ready') ready.add(e.source);
});

// Resolves once nothing moved for 1.5 s: no popstate, no change of the view, no drawing under way.
function still() {
  return new Promise((resolve) => {
    let last = { popstates, path: here(), at: Date.now() };
    const observer = new MutationObserver(() => (last.at = Date.now()));
    observer.observe($('#view'), { childList: true, subtree: true, attributes: true });
    const timer = setInterval(() => {
      if (popstates !== last.popstates || here() !== last.path || $('#view').hasAttribute('aria-busy')) {
        last = { popstates, path: here(), at: Date.now() };
      } else if (Date.now() - last.at >= 1500) {
        clearInterval(timer);
        observer.disconnect();
        resolve();
      }
    }, 100);
  });
}

// The view at the address is drawn.
const drawn = (path) =>
  when(() => here() === path && $('#view [data-view]') && !$('#view').hasAttribute('aria-busy') && (path !== TV || $('#view [data-step="preview"]')));

// The member follows a link of the page.
async function open(path) {
  const a = Object.assign(document.createElement('a'), { href: path, textContent: path });
  $('#view').append(a);
  a.click();
  await drawn(path);
}

function answer(frame, wanted) {
  return new Promise((resolve) =>
    addEventListener('message', function heard(e) {
      if (e.source !== frame.contentWindow || !wanted(e.data)) return;
      removeEventListener('message', heard);
      resolve();
    }),
  );
}

async function ask(frame, what) {
  const stepped = answer(frame, (d) => d === 'stepped');
  frame.contentWindow.postMessage(what, '*');
  await stepped;
}

let own = null;

async function mountOwn() {
  own = document.createElement('iframe');
  own.setAttribute('sandbox', 'allow-scripts allow-same-origin');
  own.src = `${VK_NATIVE.apiBase}/__frame/steps.html`;
  own.style.cssText = 'position:fixed;bottom:0;right:0;width:10px;height:10px;border:0';
  document.body.append(own);
  await when(() => ready.has(own.contentWindow));
}

async function captcha(what) {
  const frame = await when(() => $('#view iframe.turnstile-frame'));
  await when(() => ready.has(frame.contentWindow));
  await ask(frame, what);
}

async function srcdoc() {
  const frame = document.createElement('iframe');
  frame.src = `${VK_NATIVE.apiBase}/__frame/srcdoc.html`;
  frame.style.cssText = 'position:fixed;inset:0;width:100vw;height:100vh;border:0;z-index:10';
  const loaded = new Promise((resolve) => frame.addEventListener('load', resolve, { once: true }));
  document.body.append(frame);
  await loaded;
  await report('framed', state());
}

try {
  const road = ROADS[new URLSearchParams(location.search).get('road')];
  if (!road) throw new Error('no such road');
  await import('/app/main.js');
  await when(() => $('#view [data-view]'));
  for (const [what, arg] of road) {
    if (what === 'login') {
      const auth = await import('/app/auth.js');
      await auth.login('/', { via: 'fenster' });
      await drawn('/');
    } else if (what === 'open') await open(arg);
    else if (what === 'own') await mountOwn();
    else if (what === 'push') await ask(own, { push: true });
    else if (what === 'go') {
      await ask(own, { go: arg });
      await still();
      await report('result', state());
    } else if (what === 'captcha') {
      await captcha(arg);
      await still();
      if (arg.go) await report('result', state());
    } else if (what === 'back') {
      $('#header [data-back]').click();
      await still();
      await report('back', state());
    } else if (what === 'srcdoc') await srcdoc();
  }
} catch (error) {
  await report('failed', String(error?.message ?? error));
}
