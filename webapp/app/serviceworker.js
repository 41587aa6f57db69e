// The service worker of browsers on https (the shell's files lie in the program): a new version is
// offered with a toast and taken on the user's word; one that another tab let in reloads on the next step.

import { t } from './i18n.js';
import { isAppPath } from './links.js';
import * as platform from './platform.js';
import { markWorkerSwapped, navigate, reloader } from './router.js';
import { toast } from './ui/dom.js';

const G = globalThis;
const root = document.documentElement;

export function setUpServiceWorker() {
  const sw = G.navigator.serviceWorker;
  if (platform.isNative || G.location.protocol !== 'https:' || !sw) return;
  let asked = false;
  let reloading = false;
  sw.addEventListener('controllerchange', () => {
    if (!asked) {
      markWorkerSwapped(); // another tab let the new worker take over
      return;
    }
    if (reloading) return;
    reloading = true;
    reloader.start();
    G.location.reload();
  });
  sw.addEventListener('message', (e) => {
    const d = e.data;
    if (d && d.type === 'navigate' && isAppPath(d.url)) navigate(d.url);
  });
  const offer = (worker) => {
    root.dataset.update = 'ready';
    toast(t('app.update'), {
      ms: 0,
      action: {
        label: t('app.reload'),
        run: () => {
          asked = true;
          worker.postMessage({ type: 'skipWaiting' });
        },
      },
    });
  };
  sw.register('/sw.js')
    .then((reg) => {
      if (reg.waiting && sw.controller) offer(reg.waiting);
      reg.addEventListener('updatefound', () => {
        const w = reg.installing;
        w?.addEventListener('statechange', () => {
          if (w.state === 'installed' && sw.controller) offer(w);
        });
      });
    })
    .catch(() => {});
}
