// Thinking-time texts. The service computes every clock; these functions only word what it sends, with the
// text function passed in so that they stay free of the page.

const DAY = 86400;
const HOUR = 3600;

const isNum = (v) => typeof v === 'number' && Number.isFinite(v);

// Days shown with at most one decimal, so that sums like 12.299999 read as 12.3.
export const roundDays = (v) => Math.round(v * 10) / 10;

export function duration(seconds, t) {
  const s = isNum(seconds) ? Math.max(0, Math.round(seconds)) : 0;
  const days = Math.floor(s / DAY);
  const hours = Math.floor((s % DAY) / HOUR);
  if (days > 0) return hours ? `${t('clock.days', { n: days })} ${t('clock.hours', { n: hours })}` : t('clock.days', { n: days });
  if (hours > 0) return t('clock.hours', { n: hours });
  return t('clock.minutes', { n: Math.floor(s / 60) });
}

function savingText(saving, t) {
  if (saving === 'unlimited') return t('clock.saveUnlimited');
  if (saving === 'none') return t('clock.saveNone');
  const days = typeof saving === 'string' && /^\d+$/.test(saving) ? Number(saving) : saving;
  if (isNum(days)) return t('clock.saveMax', { days: t('clock.days', { n: days }) });
  return null;
}

// Takes a timeControl with its cycle, or a bare cycle {moves, days, saving} as the time log sends it.
export function cycleText(timeControl, t) {
  const cycle = timeControl?.cycle ?? (timeControl && 'moves' in timeControl && 'days' in timeControl ? timeControl : null);
  if (!cycle || typeof cycle !== 'object') return null;
  const base = t('clock.cycle', {
    moves: t('clock.moves', { n: cycle.moves }),
    days: t('clock.daysIn', { n: cycle.days }),
  });
  const saving = savingText(cycle.saving, t);
  return saving ? `${base}, ${saving}` : base;
}

export function sideText(side, t) {
  const left = side?.daysLeft;
  if (!isNum(left)) return null;
  const moves = t('clock.moves', { n: side.movesLeftInCycle });
  if (left < 0) return { text: t('clock.over', { days: t('clock.days', { n: -left }), moves }), level: 'over' };
  return { text: t('clock.left', { days: t('clock.days', { n: left }), moves }), level: left <= 2 ? 'low' : 'ok' };
}

export function vacations(side) {
  const vac = side?.vacation ?? {};
  return ['general', 'tournament'].filter((kind) => vac[kind]).map((kind) => ({ kind, until: vac[kind] }));
}

export function claimModeText(timeControl, t) {
  const mode = timeControl?.claimMode;
  if (!mode) return null;
  const after = timeControl.autoClaimAfterDays;
  if (mode === 'auto' && isNum(after)) return t('clock.claimAuto', { days: t('clock.daysIn', { n: Math.abs(after) }) });
  return t('clock.claimManual');
}

export function remindersText(timeControl, t) {
  if (!timeControl) return null;
  const r = timeControl.reminders;
  if (!r || typeof r !== 'object') return t('clock.remindOff');
  const parts = [
    ['remind', 'clock.remind'],
    ['warn', 'clock.warn'],
    ['gameOver', 'clock.gameOver'],
  ]
    .filter(([field]) => isNum(r[field]))
    .map(([field, key]) => t(key, { days: t('clock.daysIn', { n: r[field] }) }));
  if (!parts.length) return t('clock.remindOff');
  return `${parts.join(', ')} ${t('clock.withoutMove')}`;
}

// A game runs while it is not finished and its result is still "*".
export const isRunning = (game) => !!game && game.finished !== true && game.result === '*';

export function playTimeText(entry, t) {
  return `${t('clock.playTime')}: ${t('clock.used', { used: duration(entry.usedSeconds, t), left: duration(entry.leftSeconds, t) })}`;
}

export function playerTimeText(game, colour, t) {
  const parts = [];
  const used = game?.timeControl?.used?.[colour];
  if (isNum(used) && used >= 0) parts.push(t('clock.usedDays', { days: t('clock.days', { n: roundDays(used) }) }));
  if (isRunning(game)) {
    const side = sideText(game.clock?.[colour], t);
    if (side) parts.push(side.text);
  }
  const play = game?.playTime?.[colour];
  if (play && typeof play === 'object') parts.push(playTimeText(play, t));
  return parts.length ? parts.join(' · ') : null;
}
