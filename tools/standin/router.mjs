// Method and path matching for the stand-in's endpoints; ":name" segments are parameters. A fixed segment
// beats a parameter at the same place, so "/api/games/mine" wins over "/api/games/:id" whatever the order
// the modules registered them in; between equally specific routes the first registered wins.

// True when route a is more specific than b: at the first place where one has a fixed segment and the
// other a parameter, a has the fixed one.
function moreSpecific(a, b) {
  for (let i = 0; i < a.parts.length; i++) {
    const pa = a.parts[i].startsWith(':');
    const pb = b.parts[i].startsWith(':');
    if (pa !== pb) return pb;
  }
  return false;
}

export function createRouter() {
  const routes = [];

  function add(method, pattern, handler) {
    routes.push({ method: method.toUpperCase(), parts: pattern.split('/').slice(1), handler });
  }

  function paramsOf(route, parts) {
    const params = {};
    for (let i = 0; i < parts.length; i++) {
      const p = route.parts[i];
      if (p.startsWith(':')) {
        if (parts[i] === '') return null;
        try {
          params[p.slice(1)] = decodeURIComponent(parts[i]);
        } catch {
          return null;
        }
      } else if (p !== parts[i]) return null;
    }
    return params;
  }

  function match(method, pathname) {
    const parts = pathname.split('/').slice(1);
    let pathMatched = false;
    let best = null;
    for (const route of routes) {
      if (route.parts.length !== parts.length) continue;
      const params = paramsOf(route, parts);
      if (!params) continue;
      pathMatched = true;
      if (route.method !== method && !(method === 'HEAD' && route.method === 'GET')) continue;
      if (!best || moreSpecific(route, best.route)) best = { route, params };
    }
    if (best) return { handler: best.route.handler, params: best.params };
    return pathMatched ? { methodNotAllowed: true } : null;
  }

  return {
    get: (p, h) => add('GET', p, h),
    post: (p, h) => add('POST', p, h),
    put: (p, h) => add('PUT', p, h),
    patch: (p, h) => add('PATCH', p, h),
    delete: (p, h) => add('DELETE', p, h),
    match,
  };
}
