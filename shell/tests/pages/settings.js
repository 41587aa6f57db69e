// Mounts the web application's real settings view and works its desktop card as a member would: the close action
// "tray", then autostart on and, once the test has looked, off again. Each step's outcome as the card shows it goes
// to the test's listener at the API origin.
import { report } from '/__test/report.js';
import { viewContext } from '/__test/viewcontext.js';

const apiBase = VK_NATIVE.apiBase;
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const el = document.getElementById('view');

async function until(check, ms = 20000) {
  const end = Date.now() + ms;
  while (!check()) {
    if (Date.now() > end) return false;
    await sleep(50);
  }
  return true;
}

// The test answers `path` with "go" once it has looked at the files.
async function waitFor(path) {
  for (;;) {
    try {
      if ((await (await fetch(apiBase + path)).text()) === 'go') return;
    } catch {
      // not yet
    }
    await sleep(200);
  }
}

const input = (selector) => el.querySelector(selector);
const settled = (selector) => !!input(selector) && !input(selector).disabled;

try {
  const settings = (await import('/app/menu/settings-page.js')).default;
  let current = true;
  await settings(await viewContext(el, '/menue/einstellungen', { isCurrent: () => current }));
  await until(() => settled('input[name="closeAction"]:checked'));
  await report('drawn', { close: input('input[name="closeAction"]:checked').value, autostart: input('#shell-autostart').checked });

  input('input[name="closeAction"][value="tray"]').click();
  await until(() => settled('input[name="closeAction"][value="tray"]:checked'));
  await report('close', input('input[name="closeAction"]:checked')?.value ?? null);

  input('#shell-autostart').click();
  await until(() => settled('#shell-autostart:checked'));
  await report('autostart on', input('#shell-autostart').checked);

  await waitFor('/go-off');
  input('#shell-autostart').click();
  await until(() => settled('#shell-autostart:not(:checked)'));
  await report('autostart off', input('#shell-autostart').checked);
  current = false;
} catch (error) {
  await report('error', String(error?.message ?? error));
}
