// Signs in the two ways a page can, and reports each outcome to the test's listener at the API origin, which also
// answers the authorisation address as the test set it up.
import { report, outcome } from '/__test/report.js';

const apiBase = VK_NATIVE.apiBase;

const authUrl = (kind) => `${apiBase}/oauth/auth?client_id=veldakorrin-desktop&state=s&case=${kind}`;

const way = new URLSearchParams(location.search).get('way');
if (way === 'frames') {
  await report('frames', await outcome(VK_NATIVE.openAuth(authUrl('frames'), { via: 'fenster' })));
} else if (way === 'window') {
  await report('captured', await outcome(VK_NATIVE.openAuth(authUrl('redirect'), { via: 'fenster' })));
  await report('closed', await outcome(VK_NATIVE.openAuth(authUrl('stay'), { via: 'fenster' })));
} else {
  VK_NATIVE.onAuthRedirect((url) => report('queued', url));
  await report('browser', await outcome(VK_NATIVE.openAuth(authUrl('browser'), { via: 'system' })));
}
