// Opens a secondary window once the page stands, and once the test has closed it shows that this page still runs:
// a module loads from the packed files and the shell still answers the bridge.
import { outcome, report } from '/__test/report.js';

const apiBase = VK_NATIVE.apiBase;
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// No top-level await here or in the secondary page, as in the program's own start: the two pages share a web
// process, and WebKit was seen spinning in its module machinery when one finished such an await during the other's.
async function run() {
  await report('opened', await outcome(VK_NATIVE.openWindow('/__test/second.html', { key: 'zweit', title: 'Zweites Fenster' })));

  // The test answers "/go" with "go" once the secondary window is gone.
  for (;;) {
    try {
      if ((await (await fetch(apiBase + '/go', { cache: 'no-store' })).text()) === 'go') break;
    } catch {
      // not yet
    }
    await sleep(200);
  }
  const late = await outcome(import('/__test/late.js').then((m) => m.word));
  const title = await outcome(VK_NATIVE.setTitle('Hauptfenster danach').then(() => 'set'));
  await report('main after close', { late, title, role: VK_NATIVE.windowRole });
}

run();
