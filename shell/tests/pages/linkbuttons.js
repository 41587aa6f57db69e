// Boots the application in this page and covers the window with a link of the application to "/hilfe". Every button
// the member releases over it is reported with what the page holds then; a document that goes reports so. Once the
// router shows the help page (the member's plain click), the page reports that too, from this same document.
import { report } from '/__test/standin_report.js';
import { when } from '/__test/when.js';

const here = () => location.pathname + location.search;
const kept = () => ({ path: here(), entries: history.length, state: history.state !== null });

try {
  await import('/app/main.js');
  await when(() => document.querySelector('#view [data-view]'));
  const link = Object.assign(document.createElement('a'), { href: '/hilfe', textContent: 'Hilfe' });
  link.style.cssText = 'position:fixed;inset:0;z-index:2147483647;display:block;background:#fff;font-size:48px';
  document.body.append(link);
  addEventListener('mouseup', (e) => report('released', { button: e.button, ...kept() }));
  addEventListener('pagehide', () => report('gone', here()));
  await report('ready', kept());
  await when(() => here() === '/hilfe' && document.querySelector('#view [data-view="help"]'));
  await report('followed', kept());
} catch (error) {
  await report('failed', String(error?.message ?? error));
}
