// Mounts the web application's menu and settings views and reports the version lines they show: the build the page
// runs and, in the menu, the note of a newer build once the version file answered.
import { report } from '/__test/report.js';
import { viewContext } from '/__test/viewcontext.js';
import { when } from '/__test/when.js';

try {
  const { WEB_BUILD } = await import('/app/config.js');
  const menuEl = document.getElementById('menu');
  const settingsEl = document.getElementById('settings');

  // The menu view returns once the version file has answered and its line says so.
  await (await import('/app/menu/menu-page.js')).default(await viewContext(menuEl, '/menue'));
  await (await import('/app/menu/settings-page.js')).default(await viewContext(settingsEl, '/menue/einstellungen'));
  const about = await when(() => settingsEl.querySelector('[data-about]'));
  await report('version', {
    build: WEB_BUILD,
    menu: menuEl.querySelector('[data-version]')?.textContent ?? null,
    settings: about.textContent,
  });
} catch (error) {
  await report('error', String(error?.message ?? error));
}
