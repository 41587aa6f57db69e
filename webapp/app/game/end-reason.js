// Why a game ended, in words.

export const END_REASONS = Object.freeze([
  'resign',
  'mate',
  'drawAgreed',
  'time',
  'stalemate',
  'abort',
  'repetition',
  'insufficientMaterial',
]);

const nickOnly = (nick) => nick;

export function endReasonText(game, t, name = nickOnly) {
  const reason = game?.endReason;
  if (!END_REASONS.includes(reason)) return null;
  if (reason === 'resign' || reason === 'time') {
    const loser = game.loser === 'white' || game.loser === 'black' ? game[game.loser] : null;
    if (loser?.nick) return t(`end.${reason}By`, { nick: name(loser.nick, loser.realName) });
  }
  return t(`end.${reason}`);
}
