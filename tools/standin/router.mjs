// Method and path matching for the stand-in's endpoints; ":name" segments are parameters.

export function createRouter() {
  const routes = [];

  function add(method, pattern, handler) {
    routes.push({ method: method.toUpperCase(), parts: pattern.split('/').slice(1), handler });
  }

  function match(method, pathname) {
    const parts = pathname.split('/').slice(1);
    let pathMatched = false;
    for (const route of routes) {
      if (route.parts.length !== parts.length) continue;
      const params = {};
      const ok = route.parts.every((p, i) => {
        if (p.startsWith(':')) {
          if (parts[i] === '') return false;
          params[p.slice(1)] = decodeURIComponent(parts[i]);
          return true;
        }
        return p === parts[i];
      });
      if (!ok) continue;
      pathMatched = true;
      if (route.method === method || (method === 'HEAD' && route.method === 'GET')) {
        return { handler: route.handler, params };
      }
    }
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
