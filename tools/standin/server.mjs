// The stand-in of the service: the web application's files as the shell serves them, the API's
// endpoints from the route modules, CORS for the shell's local origin, and switchable faults.
// Test equipment only; it listens on 127.0.0.1 and nowhere else.

import http from 'node:http';
import { fileURLToPath } from 'node:url';
import { createFaults } from './faults.mjs';
import { readText, sendError, sendJson } from './http.mjs';
import { createRouter } from './router.mjs';
import { ROUTE_MODULES } from './routes/index.mjs';
import { createStateKeeper, keptKeys, mergeSeeded, readStateFile, restoreInto, seededIds } from './statefile.mjs';
import { contentSecurityPolicy, createStatic } from './static.mjs';

const HOST = '127.0.0.1';
const WEBAPP = fileURLToPath(new URL('../../webapp/', import.meta.url));
const CONTROL = '/__standin/faults';
const RESET = '/__standin/reset';

/** Origins whose pages may call the stand-in's API: the shell's local origin. */
export const SHELL_ORIGINS = Object.freeze(['vkapp://localhost']);

const CORS_HEADERS = {
  'Access-Control-Allow-Methods': 'GET, POST, PUT, PATCH, DELETE, OPTIONS',
  'Access-Control-Allow-Headers': 'Authorization, Content-Type, Accept, X-VN-App-Version',
  'Access-Control-Expose-Headers': 'Retry-After',
  'Access-Control-Max-Age': '600',
};

function isApiPath(pathname) {
  return pathname.startsWith('/api/') || pathname.startsWith('/oauth/') || pathname === '/api' || pathname === '/oauth';
}

async function control(req, res, url, faults) {
  if (req.method === 'GET') return sendJson(res, 200, { faults: faults.list() });
  if (req.method === 'DELETE') {
    faults.clear(url.searchParams.get('path') ?? undefined);
    return sendJson(res, 200, { faults: faults.list() });
  }
  if (req.method === 'POST') {
    let wanted;
    try {
      wanted = JSON.parse((await readText(req)) || '{}');
    } catch {
      return sendError(res, 400, 'invalid_request', 'fault must be JSON');
    }
    const fault = faults.add(wanted);
    return sendJson(res, 201, fault);
  }
  return sendError(res, 405, 'method_not_allowed');
}

/**
 * Starts the stand-in. port 0 picks a free port. Answers {url, port, faults, state, reset, close}.
 * websiteOrigin and captchaOrigin only enter the content security policy. With stateFile, what the route
 * modules keep (see statefile.mjs) is loaded from that file and saved to it; fresh ignores what it holds.
 * warn receives the warnings of the state file (a damaged one, a failed write). handle(req, res, url), when
 * given, sees every request first and answers true for those it took (benchmarks put their marks there).
 * webPush false answers the server key of Web Push with none, as a service without Web Push does: a browser
 * then never offers notifications (the browser tests, which the offer's dialog would stand in the way of).
 */
export async function start({
  port = 0,
  webappDir = WEBAPP,
  allowedOrigins = SHELL_ORIGINS,
  websiteOrigin = 'https://www.veldakorrin.de',
  captchaOrigin = 'https://challenges.cloudflare.com',
  log = null,
  stateFile = null,
  fresh = false,
  warn = (line) => console.error(line),
  handle = null,
  webPush = true,
} = {}) {
  const faults = createFaults();
  const api = createRouter();
  const state = {};
  const server = http.createServer();
  await new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, HOST, resolve);
  });
  const actualPort = server.address().port;
  const origin = `http://${HOST}:${actualPort}`;
  const ctx = { origin, state, faults, shellOrigins: [...allowedOrigins], webPush };
  // Demo dates count from the moment the stand-in first started; a reset keeps that day.
  state.start = Date.now();
  const saved = stateFile ? readStateFile(stateFile, { fresh, warn }) : null;
  if (Number.isFinite(saved?.parts.start)) state.start = saved.parts.start;
  const reset = () => {
    for (const mod of ROUTE_MODULES) mod.reset?.(state);
  };
  reset();
  for (const mod of ROUTE_MODULES) mod.register?.(api, ctx);
  let keeper = null;
  if (stateFile) {
    const keys = ['start', ...keptKeys(ROUTE_MODULES)];
    const seeded = mergeSeeded(saved.seeded, seededIds(state, keys));
    restoreInto(state, saved, keys);
    keeper = createStateKeeper({ file: stateFile, state, keys, seeded, warn });
    if (fresh) keeper.flush();
  }
  const serveStatic = createStatic(
    webappDir,
    contentSecurityPolicy({ appOrigin: origin, websiteOrigin, captchaOrigin }),
  );
  const allowed = new Set(allowedOrigins);

  server.on('request', async (req, res) => {
    const url = new URL(req.url, origin);
    const pathname = url.pathname;
    log?.(`${req.method} ${req.url}`);
    try {
      if (handle && (await handle(req, res, url))) return;
      const requestOrigin = req.headers.origin;
      if (requestOrigin && allowed.has(requestOrigin)) {
        res.setHeader('Access-Control-Allow-Origin', requestOrigin);
        res.setHeader('Vary', 'Origin');
        if (req.method === 'OPTIONS' && req.headers['access-control-request-method']) {
          res.writeHead(204, CORS_HEADERS);
          res.end();
          return;
        }
        for (const [k, v] of Object.entries(CORS_HEADERS)) res.setHeader(k, v);
      }
      if (pathname === CONTROL) return await control(req, res, url, faults);
      if (pathname === RESET && req.method === 'POST') {
        reset();
        return sendJson(res, 200, { success: true });
      }
      if (faults.apply(req, res, pathname)) return;
      const found = api.match(req.method, pathname);
      if (found?.handler) {
        if (keeper) res.once('close', () => keeper.changed());
        return await found.handler(req, res, { ...ctx, params: found.params, query: url.searchParams, url });
      }
      if (found?.methodNotAllowed) return sendError(res, 405, 'method_not_allowed', 'Method not allowed');
      if (isApiPath(pathname)) return sendError(res, 404, 'not_found', `Route ${req.method} ${pathname} not found`);
      if (req.method !== 'GET' && req.method !== 'HEAD') return sendError(res, 405, 'method_not_allowed', 'Method not allowed');
      return await serveStatic(req, res, pathname);
    } catch (err) {
      if (res.headersSent) {
        res.destroy();
        return;
      }
      const status = Number.isInteger(err?.status) ? err.status : 500;
      sendError(res, status, status === 500 ? 'server_error' : 'invalid_request', String(err?.message ?? err));
    }
  });

  return {
    url: origin,
    port: actualPort,
    faults,
    state,
    /** Puts the demo world back as it was at the start (sign-ins and faults stay). */
    reset,
    close() {
      keeper?.flush();
      server.closeAllConnections();
      return new Promise((resolve) => server.close(() => resolve()));
    },
  };
}
