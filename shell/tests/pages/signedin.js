// A later start of the program: asks the service for the member with whatever token set the secure store holds,
// renewing it first when it has run out, as the application does at start. Reports through the stand-in's log.
import { report } from '/__test/standin_report.js';

try {
  const auth = await import('/app/auth.js');
  const api = await import('/app/api.js');
  const loaded = await auth.loadTokens();
  const profile = await api.get('/api/auth/profile', undefined, { ttl: 0 });
  await report('profile', { loaded, nick: profile?.user?.nick ?? null });
} catch (error) {
  await report('profile', { err: String(error?.code ?? error?.message ?? error) });
}
