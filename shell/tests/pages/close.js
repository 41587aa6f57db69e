// Answers the shell's close question as the page's close dialog would, and reports each question to the test's
// listener at the API origin. ?handler=no leaves the question unanswered; otherwise the first question is cancelled
// and the second answered with "quit".
import { report } from '/__test/report.js';

let asked = 0;
if (new URLSearchParams(location.search).get('handler') !== 'no') {
  VK_NATIVE.onCloseRequest(async () => {
    asked += 1;
    await VK_NATIVE.closeRequestShown();
    await report('asked', asked);
    return asked === 1 ? 'cancel' : 'quit';
  });
}
await report('ready', true);
