// What the secure store answers for the sign-in, each time the page is loaded.
import { outcome, report } from '/__test/report.js';

await report('sign-in', await outcome(VK_NATIVE.secureGet('tokens')));
