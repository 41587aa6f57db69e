// The membership test of the members-only tools and lists. It never fails: errors count as no member.

import { get } from '../api.js';
import { store } from '../store.js';

export const ACCOUNT_TTL = 600000;

/** The member flag of an account answer: account.member, else member at the top level. */
export function memberFlag(answer) {
  const account = answer && typeof answer === 'object' ? answer.account : undefined;
  if (account && typeof account === 'object' && 'member' in account) return Boolean(account.member);
  return Boolean(answer && typeof answer === 'object' ? answer.member : false);
}

export async function isMember({ getFn = get, user = () => store.get('user') } = {}) {
  if (!user()) return false;
  try {
    return memberFlag(await getFn('/api/me/account', undefined, { ttl: ACCOUNT_TTL }));
  } catch {
    return false;
  }
}
