// The game page's conditional sequences as transitions of its machine: a sequence entered move by move, named and
// made secret, turned into the proposal sent with the move; an offer of the opponent accepted up to a depth; the
// lists of both sides. Each answers {state, effects}; sequenceStep answers null for an event that is not its own.

import * as E from '../ezf.js';
import * as G from './page-rules.js';
import { FOCUS_SEND, drawn, out, toast } from './page-steps.js';

function seqState(s, moves, name, geheim) {
  const played = E.playSequence(G.baseFen(s), moves);
  return { moves, sans: played.ok ? played.sans : [], name, geheim };
}

// The name and secrecy as the form shows them, else as the sequence keeps them.
const seqFields = (s, fields) => ({ name: fields ? fields.name : s.seq.name, geheim: fields ? fields.geheim : s.seq.geheim });

export function seqAdd(s, move, fields) {
  const f = seqFields(s, fields);
  const next = seqState(s, [...s.seq.moves, move], f.name || s.seq.name, f.geheim);
  if (next.sans.length !== next.moves.length) return drawn(s);
  return drawn({ ...s, seq: next });
}

function ezfDone(s, fields) {
  if (!s.seq) return out(s);
  const f = seqFields(s, fields);
  const built = E.buildProposal(G.baseFen(s), s.seq.moves, { text: f.name, geheim: f.geheim });
  if (!built.ok) return out(s, toast('ezf.needOdd', { error: true }));
  return drawn({ ...s, proposal: { proposal: built.proposal, sans: built.sans }, seq: null }, FOCUS_SEND);
}

function ezfAccept(s, { ezfId, n }) {
  const seq = s.oppSeqs.find((x) => String(x.id) === String(ezfId));
  const count = Number(n);
  const prepared = seq ? E.prepareAccept(s.game.currentFen, seq.qmvzugfolge, count, Number(s.game.halfmoveCount) || 0) : { ok: false };
  if (!prepared.ok) return out(s, toast('error.generic', { error: true }));
  return drawn({ ...s, accepted: { ...prepared, id: seq.id, n: count } });
}

export function sequenceStep(s, ev) {
  switch (ev.type) {
    case 'ezfAttach':
      return s.pending ? drawn({ ...s, seq: seqState(s, [s.pending], '', false) }) : out(s);
    case 'ezfRemove':
      return drawn({ ...s, proposal: null });
    case 'ezfRemoveLast': {
      if (!s.seq) return out(s);
      const f = seqFields(s, ev.fields);
      return drawn({ ...s, seq: seqState(s, s.seq.moves.length > 1 ? s.seq.moves.slice(0, -1) : s.seq.moves, f.name, f.geheim) });
    }
    case 'ezfCancel':
      return drawn({ ...s, seq: null });
    case 'ezfDone':
      return ezfDone(s, ev.fields);
    case 'ezfAccept':
      return ezfAccept(s, ev);
    case 'ezfRelease':
      return drawn({ ...s, accepted: null, pending: null });
    case 'sequences':
      return drawn({ ...s, oppSeqs: E.playableOffers(ev.opponent, s.game.currentFen), mySeqs: ev.mine });
    default:
      return null;
  }
}
