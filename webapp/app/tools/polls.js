// The polls' rules (no DOM): a poll's result with percentages and the top answers.

const votesOf = (v) => {
  const n = Number(v);
  return Number.isFinite(n) && n > 0 ? n : 0;
};

/**
 * The result of a poll: each answer's votes (not below 0), its percent of the valid votes (votesTotal when it
 * is a number of at least 0, else the sum of the answers) to two decimals, and top on every answer with the
 * most votes when those are above 0. A percent may pass 100 when the valid votes are fewer than the answers'.
 */
export function pollResult(poll) {
  const list = Array.isArray(poll?.answers) ? poll.answers : [];
  const answers = list.map((a) => ({ text: typeof a?.text === 'string' ? a.text : '', votes: votesOf(a?.votes) }));
  const given = poll?.votesTotal;
  const total = typeof given === 'number' && Number.isFinite(given) && given >= 0 ? given : answers.reduce((s, a) => s + a.votes, 0);
  const most = Math.max(0, ...answers.map((a) => a.votes));
  return {
    total,
    answers: answers.map((a) => ({ ...a, percent: total > 0 ? Math.round((a.votes * 10000) / total) / 100 : 0, top: most > 0 && a.votes === most })),
  };
}

/** The width of an answer's bar in percent: its share, at least 1 with votes, never beyond the track. */
export function barWidth(answer) {
  const p = Number(answer?.percent);
  if (!Number.isFinite(p) || p <= 0) return answer?.votes > 0 ? 1 : 0;
  return Math.min(100, Math.max(1, p));
}
