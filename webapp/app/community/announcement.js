// Announcement rules: which facts an announcement page lists, in which order, with which text. No DOM here.

import { formatDate, t } from '../i18n.js';

const set = (v) => v !== undefined && v !== null && v !== '';
const withName = (nick, name) => (typeof name === 'string' && name.trim() ? `${nick} (${name.trim()})` : String(nick));

/** The facts of an announcement as [label key, value], rows without a value left out. */
export function annFacts(a) {
  const rows = [];
  const tc = a.timeControl;
  if (tc && set(tc.days) && set(tc.moves)) rows.push(['play.timeControl', t('play.conditions', { days: tc.days, moves: tc.moves })]);
  else if (set(a.timeControlText)) rows.push(['play.timeControl', a.timeControlText]);
  rows.push(['ann.start', set(a.startDate) ? formatDate(a.startDate, true) : t('ann.whenFull')]);
  if (set(a.registrationDeadline)) rows.push(['ann.deadline', formatDate(a.registrationDeadline, true)]);
  const count = Number(a.registeredCount) || 0;
  if (set(a.participants)) rows.push(['tour.participants', `${count} / ${a.participants}`]);
  else if (set(a.registeredCount)) rows.push(['tour.participants', String(count)]);
  const min = a.elo?.min;
  const max = a.elo?.max;
  if (set(min) || set(max)) rows.push(['play.eloRange', `${set(min) ? min : 0} – ${set(max) ? max : '∞'}`]);
  rows.push(['play.variant', a.chessType === 'c960' ? t('play.c960') : t('play.classic')]);
  rows.push(['ann.rated', a.rated === false ? t('play.unrated') : t('play.rated')]);
  if (a.leader?.nick) rows.push(['ann.leader', withName(a.leader.nick, a.leader.realName)]);
  else if (set(a.organizerName)) rows.push(['ann.leader', a.organizerName]);
  return rows.filter(([, value]) => set(value));
}
