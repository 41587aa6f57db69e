// Signs in with the application's own sign-in client, the way the application does in the shell: the client opens
// the sign-in window through open_auth, the redirect it captures goes to the page's sign-in hook, and the hook
// completes the sign-in. Then says what the page's storage holds. The stand-in's request log is the report channel,
// since a page of the local origin may reach no server but the service's.
import { report } from '/__test/standin_report.js';

const text = (error) => (typeof error === 'string' ? error : String(error?.code ?? error?.message ?? error));

async function outcome(promise) {
  try {
    return { ok: await promise };
  } catch (error) {
    return { err: text(error) };
  }
}

// Keys of a page store, and whether any of its values holds one of the secrets.
function contents(store, secrets) {
  const keys = [];
  let holdsToken = false;
  for (let i = 0; i < store.length; i++) {
    const key = store.key(i);
    keys.push(key);
    const value = `${key}=${store.getItem(key)}`;
    if (secrets.some((secret) => value.includes(secret))) holdsToken = true;
  }
  return { keys: keys.sort(), holdsToken };
}

let auth, platform;
try {
  auth = await import('/app/auth.js');
  platform = await import('/app/platform.js');
} catch (error) {
  await report('failed', `the sign-in client did not load: ${text(error)}`);
  throw error;
}

// As the application's redirect hook: only an address of the redirect URI completes a sign-in.
let redirects = 0;
const completed = new Promise((resolve) => {
  platform.setAuthRedirect((url) => {
    redirects += 1;
    if (redirects > 1) return;
    const search = auth.redirectSearch(url);
    resolve(search === null ? { err: 'the redirect went elsewhere' } : outcome(auth.handleCallback(search)));
  });
});

const opened = await auth.login('/partien', { via: 'fenster' });
const signIn =
  typeof opened === 'string' ? await completed : { err: `open_auth answered ${opened === undefined ? 'with a refusal' : opened}` };
// A second delivery of the same redirect (the shell's queue as well as open_auth's answer) would come now.
await new Promise((resolve) => setTimeout(resolve, 300));

const stored = await platform.secure.get('tokens').catch(() => null);
const secrets = [auth.currentToken(), stored?.accessToken, stored?.refreshToken, stored?.idToken].filter(
  (secret) => typeof secret === 'string' && secret.length >= 8,
);
await report('signed-in', {
  signIn,
  redirects,
  loggedIn: auth.isLoggedIn(),
  // A new client, as in another window, finds the member signed in through the secure store alone.
  freshClient: await auth.createAuth().loadTokens(),
  secretsKnown: secrets.length,
  local: contents(localStorage, secrets),
  session: contents(sessionStorage, secrets),
});
