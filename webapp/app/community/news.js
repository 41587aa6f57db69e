// The news feed as display entries: plain news, tournament starts and new announcements, each with a key,
// its link and the fields its card shows. No DOM here; the home page draws the entries.

/** Page size asked of the older news archive. */
export const NEWS_COUNT = 8;

const KINDS = new Set(['news', 'turnierstart', 'ausschreibung']);
const DAY = /^\d{4}-\d{2}-\d{2}/;

function positiveInt(x) {
  const n = Number(x);
  return Number.isInteger(n) && n > 0 ? n : null;
}

const text = (v) => (typeof v === 'string' ? v.trim() : '');

function entryOf(item) {
  const type = item.type ?? 'news';
  const base = { type, date: item.date ?? '', isNew: item.isNew === true };
  if (type === 'news') {
    if (!text(item.title)) return null;
    return { ...base, key: `n-${item.id}`, title: item.title, teaser: item.teaser ?? '', html: item.html ?? '' };
  }
  if (type === 'turnierstart') {
    const tournamentId = positiveInt(item.tournamentId);
    const announcementId = positiveInt(item.announcementId);
    const groups = positiveInt(item.groups) ?? 1;
    const name = text(item.name);
    if (!tournamentId || !name) return null;
    const href = groups > 1 && announcementId ? `/spielen/ausschreibung/${announcementId}` : `/turniere/${tournamentId}`;
    return { ...base, key: announcementId ? `ts-a${announcementId}` : `ts-${tournamentId}`, href, name, groups };
  }
  const announcementId = positiveInt(item.announcementId);
  const name = text(item.title) || text(item.name);
  if (!announcementId || !name) return null;
  const entry = { ...base, key: `as-${announcementId}`, href: `/spielen/ausschreibung/${announcementId}`, name };
  if (typeof item.deadline === 'string' && DAY.test(item.deadline)) entry.deadline = item.deadline.slice(0, 10);
  return entry;
}

/** Display entries of a news feed in the feed's order; unknown kinds, incomplete items and repeated keys drop out. */
export function newsEntries(items) {
  if (!Array.isArray(items)) return [];
  const seen = new Set();
  const out = [];
  for (const item of items) {
    if (!item || typeof item !== 'object' || !KINDS.has(item.type ?? 'news')) continue;
    const entry = entryOf(item);
    if (!entry || seen.has(entry.key)) continue;
    seen.add(entry.key);
    out.push(entry);
  }
  return out;
}
