// Asks the shell for an update check, twice at once, and reports both answers to the test's listener.
import { report, outcome } from '/__test/report.js';

const [first, second] = await Promise.all([
  outcome(VK_NATIVE.checkForUpdates()),
  outcome(VK_NATIVE.checkForUpdates()),
]);
await report('first', first);
await report('second', second);
