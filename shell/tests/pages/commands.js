// Calls the shell the ways a page can, and reports each answer to the test's listener at the API origin.
import { report, outcome } from '/__test/report.js';

const apiBase = window.__VK_SHELL__.apiBase;

// The transport as any frame sees it, used without the bridge's secret.
function raw(target, message) {
  return outcome(target.webkit.messageHandlers.vk.postMessage(message).then((envelope) => JSON.parse(envelope)));
}

const frame = document.getElementById('frame');
await new Promise((resolve) => (frame.contentDocument?.readyState === 'complete' ? resolve() : frame.addEventListener('load', resolve, { once: true })));

await report('bridge', await outcome(VK_NATIVE.openInMain('/partien/1')));
await report('wrong secret', await raw(window, { k: '0'.repeat(32), c: 'take_navigation', a: {} }));
await report('frame', await raw(frame.contentWindow, { c: 'take_navigation', a: {} }));
await report('take', await outcome(new Promise((resolve) => {
  VK_NATIVE.onNavigate((path) => resolve(path));
})));
await report('open window', await outcome(VK_NATIVE.openWindow('/__test/frame.html', { key: 'x', title: 'Fenster' })));
await report('open window again', await outcome(VK_NATIVE.openWindow('/anders', { key: 'x' })));

document.getElementById('foreign').click();
await new Promise((resolve) => setTimeout(resolve, 500));
await report('still here', location.href);

// The application's host passes the filter, but a top-level page there is sent back to the start.
location.href = apiBase + '/anywhere';
