// Hands mail links whose to, cc or bcc address hides fields to open_external, then one without; afterwards the test
// clicks the two links of the page with the real pointer. Reports each answer to the test's listener.
import { outcome, report } from '/__test/report.js';

const forged = [
  'mailto:a@b.de?to=c@d.de%3Fattach%3D/etc/passwd',
  'mailto:?to=c@d.de%3Fattach%3D/etc/passwd',
  'mailto:a@b.de?subject=s&CC=c@d.de%3fattachment%3D/etc/passwd',
  'mailto:a@b.de?bcc=e@f.de&bcc=c@d.de%3Fattach%3D/etc/passwd',
];
const answers = {};
for (const url of forged) answers[url] = await outcome(VK_NATIVE.openExternal(url));
await report('forged', answers);
await report('genuine', await outcome(VK_NATIVE.openExternal('mailto:a@b.de?bcc=c@d.de&body=Zug%3F')));
await report('links', { height: innerHeight, dpr: devicePixelRatio });
