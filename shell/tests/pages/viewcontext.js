// The context a view of the web application gets from the router, for probe pages that mount a view themselves:
// the services it takes (api, store, platform) come from the page's own modules, the rest does nothing.
export async function viewContext(el, path, more = {}) {
  const api = await import('/app/api.js');
  const platform = await import('/app/platform.js');
  const { store } = await import('/app/store.js');
  return {
    el,
    path,
    params: {},
    query: {},
    setHeader() {},
    setBadges() {},
    navigate() {},
    onBack() {},
    isCurrent: () => true,
    listen() {},
    timeout() {},
    interval() {},
    defer() {},
    api,
    store,
    platform,
    clock: { now: () => Date.now() },
    ...more,
  };
}
