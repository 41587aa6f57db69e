// A later start of the program: asks the service for the member with whatever token set the secure store holds,
// renewing it first when it has run out, as the application does at start. Reports through the stand-in's log.
const apiBase = VK_NATIVE.apiBase;
const report = (step, value) =>
  fetch(`${apiBase}/__probe?${new URLSearchParams({ step, value: JSON.stringify(value) })}`, {
    mode: 'no-cors',
    cache: 'no-store',
  });

try {
  const auth = await import('/app/auth.js');
  const api = await import('/app/api.js');
  const loaded = await auth.loadTokens();
  const profile = await api.get('/api/auth/profile', undefined, { ttl: 0 });
  await report('profile', { loaded, nick: profile?.user?.nick ?? null });
} catch (error) {
  await report('profile', { err: String(error?.code ?? error?.message ?? error) });
}
