// Demo members of the stand-in (data only; the sign-in and the member endpoints read it). The
// passwords are demo values for this test equipment and are printed in docs/standin-and-fakeshell.md.

export const DEMO_MEMBERS = [
  {
    id: 101,
    nick: 'anna',
    password: 'anna-demo',
    firstName: 'Anna',
    lastName: 'Berger',
    email: 'anna@example.invalid',
    language: 'de',
    member: true,
    unreadMessages: 2,
    boardSettings: { pieceSet: null, notation: null },
  },
  {
    id: 102,
    nick: 'bert',
    password: 'bert-demo',
    firstName: 'Bert',
    lastName: 'Lindqvist',
    email: 'bert@example.invalid',
    language: 'en',
    member: false,
    unreadMessages: 0,
    boardSettings: { pieceSet: null, notation: 'letters' },
  },
  {
    // Signed in through an outside identity provider, without a profile yet: the sign-in ends with
    // onboarding_required and an onboarding code.
    id: 103,
    nick: 'extern',
    password: 'extern-demo',
    firstName: 'Eva',
    lastName: 'Extern',
    email: 'extern@example.invalid',
    language: 'fr',
    member: false,
    external: true,
    unreadMessages: 0,
    boardSettings: { pieceSet: null, notation: null },
  },
];

/** The per-server copy of the demo members, made once by whichever module registers first. */
export function membersOf(state) {
  state.members ??= structuredClone(DEMO_MEMBERS);
  return state.members;
}

export function memberById(state, id) {
  return membersOf(state).find((m) => m.id === id) ?? null;
}

export function memberByNick(state, nick) {
  const n = String(nick ?? '').trim().toLowerCase();
  return membersOf(state).find((m) => m.nick.toLowerCase() === n) ?? null;
}
