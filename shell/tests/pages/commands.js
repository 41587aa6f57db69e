// Calls the shell the ways a page can, and reports each answer to the test's listener at the API origin.
import { report, outcome } from '/__test/report.js';

const apiBase = window.__VK_SHELL__.apiBase;

// What a script of the page itself, or a frame, finds of the shell's handlers (the commands' and the one that hears
// the page's theme): nothing, they live in the shell's own script world.
const handlerOf = (target) => ['vk', 'vkLook'].map((name) => typeof target.webkit?.messageHandlers?.[name]).join(' ');

// A message handed to the relay past the bridge, with a secret of its own: the relay passes it on, the shell refuses
// it, and its answer reaches only the bridge.
function forged(message) {
  const parcel = JSON.stringify({ i: 1e9, m: JSON.stringify(message) });
  return { taken: !window.dispatchEvent(new CustomEvent('vk-bridge-out', { detail: parcel, cancelable: true })) };
}

const frame = document.getElementById('frame');
await new Promise((resolve) => (frame.contentDocument?.readyState === 'complete' ? resolve() : frame.addEventListener('load', resolve, { once: true })));

await report('bridge', await outcome(VK_NATIVE.openInMain('/partien/1')));
await report('wrong secret', forged({ k: '0'.repeat(32), c: 'open_in_main', a: { path: '/partien/2' } }));
await report('frame', { page: handlerOf(window), frame: handlerOf(frame.contentWindow) });
await report('take', await outcome(new Promise((resolve) => {
  const paths = [];
  VK_NATIVE.onNavigate((path) => {
    paths.push(path);
    // Every item of one pull arrives before this runs.
    queueMicrotask(() => resolve(paths));
  });
})));
await report('open window', await outcome(VK_NATIVE.openWindow('/__test/frame.html', { key: 'x', title: 'Fenster' })));
await report('open window again', await outcome(VK_NATIVE.openWindow('/anders', { key: 'x' })));

document.getElementById('foreign').click();
await new Promise((resolve) => setTimeout(resolve, 500));
await report('still here', location.href);

// The application's host passes the filter, but a top-level page there is sent back to the start.
location.href = apiBase + '/anywhere';
