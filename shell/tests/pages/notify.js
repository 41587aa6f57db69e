// Shows notifications through the shell and reports the paths that clicks on them bring back.
import { report } from '/__test/report.js';

const clicks = [];
VK_NATIVE.onNotificationClick((path) => {
  clicks.push(path);
  if (clicks.length === 3) report('clicks', clicks);
});
await report('notify', await VK_NATIVE.notify('veldaKorrin', 'Anna zog <e4>', '/partien/7'));
await report('notify again', await VK_NATIVE.notify('veldaKorrin', 'Anna zog d4', '/partien/7'));
await report('foreign target', await VK_NATIVE.notify('veldaKorrin', 'x', '//evil.example/'));
