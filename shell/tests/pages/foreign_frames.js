// Shows a frame of the API origin over the whole page; the test serves it, and inside it a frame of a third party.
// What the frames try ("?frames=steer": moving this window; "?frames=post": the shell's handler) is theirs to say in
// their own reports. When both frames said that they are done, this page says whether it still talks to the shell.
import { report, outcome } from '/__test/report.js';

const mode = new URLSearchParams(location.search).get('frames');
let done = 0;
window.addEventListener('message', async (e) => {
  if (e.data !== 'done' || ++done !== 2) return;
  await report('page after', { href: location.href, shell: await outcome(VK_NATIVE.getShellSetting('closeAction')) });
});
await report('loaded', location.pathname + location.search);
if (mode) {
  const frame = document.createElement('iframe');
  frame.src = `${VK_NATIVE.apiBase}/frames/app?${mode}`;
  document.body.append(frame);
}
