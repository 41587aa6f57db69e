// The web application's own close question, wired to the shell as the application's start-up wires it. Each
// question's buttons go to the test's listener, and the probe answers "cancel"; every word from the shell that the
// tray came or went is reported with what the shell then says about the tray.
import { report } from '/__test/report.js';
import { onCloseRequest, onTrayChange, trayAvailable } from '/app/platform.js';
import { askClose } from '/app/ui/closeask.js';

onCloseRequest(async (request) => {
  const answer = askClose({ tray: request.tray });
  const buttons = [...document.querySelectorAll('dialog.close-ask .dialog-buttons button')].map((b) => b.value);
  await report('asked', buttons);
  document.querySelector('dialog.close-ask button[value="cancel"]').click();
  return answer;
});
onTrayChange(async () => report('tray', await trayAvailable()));
await report('ready', await trayAvailable());
