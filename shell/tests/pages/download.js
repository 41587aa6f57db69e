// Frames of the application origin whose answers a browser would save as files: one says "attachment" (with a name
// beside the member's own files), one is of a type no view shows. The test looks for the files afterwards.
import { report } from '/__test/report.js';

const apiBase = window.__VK_SHELL__.apiBase;
for (const path of ['/download/attachment', '/download/octet-stream']) {
  const frame = document.createElement('iframe');
  frame.src = apiBase + path;
  document.body.append(frame);
}
// The frames never finish loading when their answer is refused; a moment is all the download would have needed.
await new Promise((resolve) => setTimeout(resolve, 1500));
await report('frames', true);
