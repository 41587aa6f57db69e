// Wall-clock time of the service's zone (Europe/Berlin) and instants, both ways, from the platform's
// time-zone data. DOM-free; the API's dates and the pairing tables' stage dates use it.

export const SERVICE_ZONE = 'Europe/Berlin';
let zoneFormat = null;

/** Offset of the service's zone to UTC at the instant ms, in milliseconds. */
export function serviceOffset(ms) {
  zoneFormat ??= new Intl.DateTimeFormat('en-US', {
    timeZone: SERVICE_ZONE,
    hourCycle: 'h23',
    year: 'numeric',
    month: '2-digit',
    day: '2-digit',
    hour: '2-digit',
    minute: '2-digit',
    second: '2-digit',
  });
  const p = Object.fromEntries(zoneFormat.formatToParts(new Date(ms)).map((x) => [x.type, x.value]));
  const hour = Number(p.hour) % 24; // h23 already; this guards engines that still print "24" at midnight
  const asUtc = Date.UTC(Number(p.year), Number(p.month) - 1, Number(p.day), hour, Number(p.minute), Number(p.second));
  return asUtc - Math.floor(ms / 1000) * 1000;
}

/** The instant (ms) of a wall-clock time of the service's zone; NaN for fields that make no date. */
export function wallClockToMs(y, mo, d, h = 0, mi = 0, s = 0) {
  const t0 = Date.UTC(y, mo - 1, d, h, mi, s);
  if (Number.isNaN(t0)) return NaN;
  // The offset at the wall-clock time read as UTC can already be the other side of a clock change: in the hour
  // before one, a time that exists only with the other offset takes that offset. A time the spring change skips
  // keeps the offset at T0.
  const first = serviceOffset(t0);
  const other = serviceOffset(t0 - first);
  if (other !== first && serviceOffset(t0 - other) === other) return t0 - other;
  return t0 - first;
}

/** The wall-clock time of the service's zone at the instant ms, as parts {y, mo, d, h, mi, s}. */
export function wallClockAt(ms) {
  const d = new Date(ms + serviceOffset(ms));
  return { y: d.getUTCFullYear(), mo: d.getUTCMonth() + 1, d: d.getUTCDate(), h: d.getUTCHours(), mi: d.getUTCMinutes(), s: d.getUTCSeconds() };
}
