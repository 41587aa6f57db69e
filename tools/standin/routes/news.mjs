// The news of the demo world for guests and the dashboard: the latest items (GET /api/news/latest) and the
// archive with pages (GET /api/news). All three kinds of item: plain news (one with an HTML body), tournament
// starts and new announcements.

import { sendJson } from '../http.mjs';
import { seedNews } from '../seed.mjs';
import { startOf } from './demo-members.mjs';

export const LATEST = 6;

export function reset(state) {
  state.news = seedNews(startOf(state));
}

/** The per-server news, newest first, made on first use. */
export function newsOf(state) {
  if (!state.news) reset(state);
  return state.news;
}

export function register(api, ctx) {
  const { state } = ctx;
  newsOf(state);

  api.get('/api/news/latest', (req, res) => sendJson(res, 200, { success: true, items: newsOf(state).slice(0, LATEST) }));

  api.get('/api/news', (req, res, { query }) => {
    const page = Math.max(1, Number.parseInt(query.get('page') ?? '1', 10) || 1);
    const pageSize = Math.min(50, Math.max(1, Number.parseInt(query.get('pageSize') ?? '8', 10) || 8));
    const all = newsOf(state);
    sendJson(res, 200, { success: true, items: all.slice((page - 1) * pageSize, page * pageSize), total: all.length, page, pageSize });
  });
}
