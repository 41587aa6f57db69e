// The player answer prepared for display: name, actions, results, place, age, title and photo, and the paths
// of a player's full game list. No DOM here.

const active = (p) => (p?.status ?? 'active') === 'active';
const words = (...parts) => parts.filter((w) => typeof w === 'string' && w.trim() !== '').map((w) => w.trim());

/** Title, first and last name as far as they are present; null for a hidden or missing name. */
export function displayName(player) {
  const name = player?.name;
  if (!name || typeof name !== 'object' || player.nameHidden) return null;
  const text = words(name.title, name.first, name.last).join(' ');
  return text || null;
}

/** What a member may do on a player's page: never on the own page or with an inactive account. */
export function actionsFor(player, self) {
  const open = !self && active(player);
  return { challenge: open && player?.canChallenge === true, message: open && player?.canMessage === true };
}

/** A guest sees both actions of an active account; choosing one explains the sign-in. */
export function guestActionsFor(player) {
  const open = active(player);
  return { challenge: open, message: open };
}

function count(v) {
  if (typeof v === 'number' && Number.isFinite(v)) return v;
  if (v && typeof v === 'object' && typeof v.total === 'number' && Number.isFinite(v.total)) return v.total;
  return 0;
}

const rate = (v) => (typeof v === 'number' && Number.isFinite(v) ? v : null);

/** Results of a chess type (else of all, else of standard chess); null without stats. */
export function resultStats(player, chessType = 'all') {
  const stats = player?.stats;
  if (!stats || typeof stats !== 'object') return null;
  const s = stats[chessType] ?? stats.all ?? stats.std;
  if (!s || typeof s !== 'object') return null;
  return {
    running: count(s.running),
    finished: count(s.finished),
    won: count(s.won),
    drawn: count(s.drawn),
    lost: count(s.lost),
    timeoutRate: rate(s.timeoutRate),
    winRate: rate(s.winRate),
  };
}

/** City, region and country, with the names the registration options give for codes; null when none. */
export function placeText(player, options) {
  const country = typeof player?.country === 'string' ? player.country : '';
  const state = player?.state;
  let region = '';
  if (state && typeof state === 'object' && typeof state.value === 'string') {
    region = state.value;
    if (state.kind === 'bundesland') {
      const list = options?.states?.[country];
      const found = Array.isArray(list) ? list.find((s) => s?.code === state.value) : null;
      if (found?.name) region = found.name;
    }
  }
  const countryName = (Array.isArray(options?.countries) ? options.countries.find((c) => c?.code === country)?.name : null) || country;
  const text = words(player?.city, region, countryName).join(', ');
  return text || null;
}

/** Whole years since a leading YYYY-MM-DD date on the calendar day of `today`; null outside 0 to 129. */
export function age(birthDate, today = new Date()) {
  const m = /^(\d{4})-(\d{2})-(\d{2})/.exec(typeof birthDate === 'string' ? birthDate : '');
  if (!m) return null;
  const [y, mo, d] = [Number(m[1]), Number(m[2]), Number(m[3])];
  const ty = today.getFullYear();
  const tm = today.getMonth() + 1;
  const td = today.getDate();
  const years = ty - y - (tm < mo || (tm === mo && td < d) ? 1 : 0);
  return years >= 0 && years <= 129 ? years : null;
}

const MEDALS = new Set(['gold', 'silber', 'bronze']);

/** The service's own title: the medal, whether it still holds and until when; null for none. */
export function vnTitleInfo(vnTitle) {
  if (!vnTitle || typeof vnTitle !== 'object' || !MEDALS.has(vnTitle.title)) return null;
  return { medal: vnTitle.title, valid: vnTitle.valid !== false, validUntil: vnTitle.validUntil ?? null };
}

/**
 * The address of a player's photo on the public web site, or null. Only a path with one leading "/" that
 * stays on the web site's origin is taken ("//host/x" or "/@host" tricks would fetch from elsewhere).
 */
export function photoUrl(photoPath, website) {
  if (typeof photoPath !== 'string' || !photoPath.startsWith('/') || photoPath.startsWith('//') || photoPath.startsWith('/\\')) return null;
  try {
    const base = new URL(website);
    const url = new URL(photoPath, base);
    return url.origin === base.origin ? url.href : null;
  } catch {
    return null;
  }
}

/** The address of a player's full game list with running ("laufend") or finished ("beendet") games. */
export function playerGamesPath(nick, status) {
  return `/spieler/${encodeURIComponent(String(nick ?? ''))}/partien?art=${status === 'running' ? 'laufend' : 'beendet'}`;
}

export function statusFromArt(art) {
  return art === 'laufend' ? 'running' : 'finished';
}
