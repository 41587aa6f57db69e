// Tournament announcements of the demo world: the list by section ("open": registration still possible).

import { sendJson } from '../http.mjs';
import { seedAnnouncements } from '../seed.mjs';
import { startOf } from './demo-members.mjs';

export function reset(state) {
  state.announcements = seedAnnouncements(startOf(state));
}

/** The per-server announcements, made on first use. */
export function announcementsOf(state) {
  if (!state.announcements) reset(state);
  return state.announcements;
}

export function register(api, ctx) {
  const { state } = ctx;
  announcementsOf(state);

  api.get('/api/announcements', (req, res, { query }) => {
    const section = query.get('section') ?? 'open';
    const pageSize = Math.min(100, Math.max(1, Number.parseInt(query.get('pageSize') ?? '20', 10) || 20));
    const items = announcementsOf(state).filter((a) => a.section === section);
    sendJson(res, 200, { success: true, items: items.slice(0, pageSize), total: items.length });
  });
}
