// Opens the sign-in window, and once the test says so changes the shell's language the way the page does, reporting
// each answer to the test's listener at the API origin.
import { report } from '/__test/report.js';

const apiBase = VK_NATIVE.apiBase;
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Stays open until the test ends: the service's page does not end the sign-in.
VK_NATIVE.openAuth(`${apiBase}/oauth/auth?client_id=veldakorrin-desktop&state=s&case=stay`, { via: 'fenster' });

// The test answers "/go" with "go" once it has seen the window's first title.
for (;;) {
  try {
    if ((await (await fetch(apiBase + '/go')).text()) === 'go') break;
  } catch {
    // not yet
  }
  await sleep(200);
}
for (const [step, lang] of [['ru-RU', 'ru-RU'], ['xx', 'xx'], ['nothing', undefined]]) {
  await report('set ' + step, await VK_NATIVE.setLanguage(lang));
}
