// Signs in with the application's own sign-in client through the sign-in window (the stand-in answers at once as
// the member it was told), then replaces itself with the real application on "/" (or on the address in the query's
// "then"), which finds the member in the secure store (the address replaced in the history and loaded again: the
// shell refuses a script's own navigation to an address of the program without the member's click). A failure is
// reported on the stand-in's request log.
import { report } from '/__test/standin_report.js';

try {
  const auth = await import('/app/auth.js');
  const platform = await import('/app/platform.js');
  const signedIn = new Promise((resolve, reject) => {
    platform.setAuthRedirect((url) => {
      const search = auth.redirectSearch(url);
      if (search === null) reject(new Error('the redirect went elsewhere'));
      else auth.handleCallback(search).then(resolve, reject);
    });
  });
  const opened = await auth.login('/', { via: 'fenster' });
  if (typeof opened !== 'string') throw new Error(`open_auth answered ${opened}`);
  await signedIn;
  history.replaceState(null, '', new URLSearchParams(location.search).get('then') ?? '/');
  location.reload();
} catch (error) {
  await report('failed', String(error?.code ?? error?.message ?? error));
}
