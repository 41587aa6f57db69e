// Rows of the time log: the words and numbers of each cell, free of the page.

import { sanText } from '../chess.js';
import { roundDays } from '../clock.js';
import { getLang, parseApiDate } from '../i18n.js';

export const FLAGS = Object.freeze(['E', 'R', 'T']);

const isNum = (v) => typeof v === 'number' && Number.isFinite(v);

export function flagsOf(row) {
  const flags = Array.isArray(row?.flags) ? row.flags : [];
  return FLAGS.filter((f) => flags.includes(f));
}

// The log's SAN carries German piece letters; it is shown in the member's notation (figurines or the
// letters of the chosen language), as every move of the program is.
export function moveText(row, show = sanText) {
  const no = isNum(row?.moveNumber) ? row.moveNumber : 0;
  return `${no}${row?.color === 'black' ? '…' : '.'} ${show(row?.san ?? '', 'de')}`;
}

const daysText = (v, t) => (isNum(v) ? t('clock.days', { n: roundDays(v) }) : '');

export function daysCell(row, t) {
  if (row?.type !== 'move') return { text: daysText(row?.computedDays, t), mismatch: false };
  if (row.mismatch) {
    return {
      text: t('tlog.mismatch', { stored: daysText(row.days, t), computed: daysText(row.computedDays, t) }),
      mismatch: true,
    };
  }
  return { text: daysText(row.days, t), mismatch: false };
}

const freeOf = (row) => ({
  own: isNum(row?.freeDays?.own) ? row.freeDays.own : 0,
  opponent: isNum(row?.freeDays?.opponent) ? row.freeDays.opponent : 0,
});

export function freeText(row, t) {
  const { own, opponent } = freeOf(row);
  const parts = [];
  if (own > 0) parts.push(t('tlog.freeOwn', { n: own }));
  if (opponent > 0) parts.push(t('tlog.freeOpp', { n: opponent }));
  return parts.join(', ');
}

export function hasFreeDays(rows) {
  return (Array.isArray(rows) ? rows : []).some((row) => {
    const { own, opponent } = freeOf(row);
    return own > 0 || opponent > 0;
  });
}

export function summaryText(summary, t) {
  if (!summary || typeof summary !== 'object') return '';
  // A part whose number is missing is left out rather than shown with an empty or raw placeholder.
  const parts = [];
  if (isNum(summary.cycle)) parts.push(t('tlog.cycleNo', { n: summary.cycle }));
  if (isNum(summary.sumDays)) parts.push(t('clock.usedDays', { days: daysText(summary.sumDays, t) }));
  if (isNum(summary.restDays)) parts.push(t('tlog.rest', { days: daysText(summary.restDays, t) }));
  return parts.join(' · ');
}

// The move a time claim was made at; half-move 1 when the service names none.
export function claimMove(halfmove) {
  const h = isNum(halfmove) && halfmove >= 1 ? Math.floor(halfmove) : 1;
  return Math.floor((h - 1) / 2) + 1;
}

// The table's short numeric date and time of an API date-time in the device's zone; "" when unreadable.
const TABLE_DATE = { day: '2-digit', month: '2-digit', year: '2-digit', hour: '2-digit', minute: '2-digit' };

export function tableDate(value, lang = getLang()) {
  const d = parseApiDate(value);
  if (!d || Number.isNaN(d.getTime())) return '';
  try {
    return new Intl.DateTimeFormat(lang, TABLE_DATE).format(d);
  } catch {
    return '';
  }
}
