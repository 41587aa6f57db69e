// A start of the program with a sign-in kept from an earlier one. It says whether the application finds a member;
// then, unless loaded with "?nur-lesen", it waits until the keyring refuses to answer (the test locks it) and signs
// out as the menu does, saying what the sign-out reported. Reports through the stand-in's log.
import { report } from '/__test/standin_report.js';

const auth = await import('/app/auth.js');
const platform = await import('/app/platform.js');
const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

await report('start', { loggedIn: await auth.loadTokens() });

if (location.search !== '?nur-lesen') {
  const refuses = () => platform.secure.get('tokens').then(() => false, () => true);
  while (!(await refuses())) await pause(100);
  const kept = [];
  const left = await auth.logout({ onKept: (error) => kept.push(String(error?.message ?? error)) });
  // The refusal may come after the sign-out's own time limit.
  for (let i = 0; i < 100 && kept.length === 0; i++) await pause(100);
  await report('signed-out', {
    left,
    kept,
    loggedIn: auth.isLoggedIn(),
    // As another window, or this one told to read the store again.
    freshClient: await auth.createAuth().loadTokens(),
  });
}
