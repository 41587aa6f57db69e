// Boots the application in this page, signs anna in through the sign-in window and walks "/hilfe", the TV pairing
// question of a code in the address, and "/". Then a frame of another origin, sandboxed as the captcha's frame is,
// steps the window's history back without any click, once one entry and once two: after each, the page reports
// where the window stands, which view it shows and what has the focus, once the window has been still for a while
// (the window keeps no entry of the page to step to, so nothing at all may happen). Last, the page's own back button
// (data-back) goes back to the question.
import { report } from '/__test/standin_report.js';
import { when } from '/__test/when.js';

const TV = '/tv?user_code=BCDF-GHJK';
const $ = (s) => document.querySelector(s);
const here = () => location.pathname + location.search;
const state = () => ({
  path: here(),
  view: $('#view [data-view]')?.getAttribute('data-view') ?? null,
  step: $('#view [data-step]')?.getAttribute('data-step') ?? null,
  focus: document.activeElement?.hasAttribute('data-connect') ? 'connect' : document.activeElement?.id || document.activeElement?.tagName,
});

// The member follows a link of the page.
function follow(path) {
  const a = Object.assign(document.createElement('a'), { href: path, textContent: path });
  $('#view').append(a);
  a.click();
}

let popstates = 0;
addEventListener('popstate', () => popstates++);

// Resolves once nothing moved for 1.5 s: no popstate, no change of the address or the view.
function still() {
  return new Promise((resolve) => {
    let last = { popstates, path: here(), at: Date.now() };
    const observer = new MutationObserver(() => (last.at = Date.now()));
    observer.observe($('#view'), { childList: true, subtree: true });
    const timer = setInterval(() => {
      if (popstates !== last.popstates || here() !== last.path) last = { popstates, path: here(), at: Date.now() };
      else if (Date.now() - last.at >= 1500) {
        clearInterval(timer);
        observer.disconnect();
        resolve();
      }
    }, 100);
  });
}

try {
  await import('/app/main.js');
  const auth = await import('/app/auth.js');
  await when(() => $('#view [data-view]'));
  await auth.login('/hilfe', { via: 'fenster' });
  await when(() => here() === '/hilfe' && $('#view [data-view="help"]'));
  follow(TV);
  await when(() => here() === TV && $('#view [data-step="preview"]'));
  follow('/');
  await when(() => here() === '/' && $('#view [data-view="home"]'));

  const frame = document.createElement('iframe');
  frame.setAttribute('sandbox', 'allow-scripts allow-same-origin');
  frame.src = `${VK_NATIVE.apiBase}/__frame/steps.html`;
  frame.style.cssText = 'width:10px;height:10px;border:0';
  const ready = new Promise((resolve) => addEventListener('message', (e) => e.data === 'ready' && resolve(), { once: false }));
  document.body.append(frame);
  await ready;
  await report('road', { entries: history.length, state: state() });

  for (const delta of [-1, -2]) {
    frame.contentWindow.postMessage(delta, '*');
    await still();
    await report('frame step', { delta, entries: history.length, state: state() });
    if (here() !== '/') break;
  }

  const back = Object.assign(document.createElement('button'), { type: 'button', textContent: 'zurück' });
  back.setAttribute('data-back', '/');
  $('#view').append(back);
  back.click();
  await when(() => here() === TV && $('#view [data-step="preview"]'));
  await report('own back', { entries: history.length, state: state() });
} catch (error) {
  await report('failed', String(error?.message ?? error));
}
