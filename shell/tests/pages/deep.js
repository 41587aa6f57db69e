// A call whose argument is nested far deeper than any command's: the bridge refuses it before WebKit serialises it,
// and the page goes on talking to the shell in the same web process.
import { report, outcome } from '/__test/report.js';

let deep = 'closeAction';
for (let i = 0; i < 30000; i++) deep = [deep];

await report('loaded', location.pathname);
await report('deep', await outcome(VK_NATIVE.setShellSetting('closeAction', deep)));
await report('after', await outcome(VK_NATIVE.getShellSetting('closeAction')));
