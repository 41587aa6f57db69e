// The service's reachability probe. "/config.json" and "/version.json" are files of the web application.

import { sendJson } from '../http.mjs';

export function register(api) {
  api.get('/health', (req, res) => sendJson(res, 200, { ok: true }));
}
