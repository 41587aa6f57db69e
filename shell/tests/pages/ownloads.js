// Boots the application in this page and has it load or move the page its own way, as the address names
// ("?by=…"): "button" covers the window with the application's reload button for the member to click, "stale" has
// the router's reloader reload the page as after a view module of an older build, without a click, and "fragment"
// covers the window with a link of the application to a fragment of the page, which reports once the address
// carries it ("moved"). The test's observer reports each document that loads.
import { report } from '/__test/standin_report.js';
import { when } from '/__test/when.js';

const by = new URLSearchParams(location.search).get('by');
const covering = 'position:fixed;inset:0;z-index:2147483647;display:block;width:100vw;height:100vh;font-size:48px';

try {
  await import('/app/main.js');
  await when(() => document.querySelector('#view [data-view]'));
  if (by === 'button') {
    const button = Object.assign(document.createElement('button'), { type: 'button', textContent: 'Neu laden' });
    button.setAttribute('data-reload', '');
    button.style.cssText = covering;
    document.body.append(button);
    await report('ready', by);
  } else if (by === 'stale') {
    const { reloader } = await import('/app/router.js');
    await report('ready', by);
    reloader.once();
  } else if (by === 'fragment') {
    const link = Object.assign(document.createElement('a'), { href: '#unten', textContent: 'unten' });
    link.style.cssText = covering;
    document.body.append(link);
    await report('ready', by);
    await when(() => location.hash === '#unten');
    await report('moved', { href: location.href, type: performance.getEntriesByType('navigation')[0]?.type });
  }
} catch (error) {
  await report('failed', String(error?.message ?? error));
}
