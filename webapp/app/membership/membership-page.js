// The membership view: "/konto/mitgliedschaft", the payment return "/konto/zahlung/erfolg" and the
// cancelled payment "/konto/zahlung/abbruch". Its pieces live in page/.

import membershipPage from './page/page.js';
import { cancelPage, returnPage } from './page/return.js';

export default function membership(ctx) {
  if (ctx.path === '/konto/zahlung/erfolg') return returnPage(ctx);
  if (ctx.path === '/konto/zahlung/abbruch') return cancelPage(ctx);
  return membershipPage(ctx);
}
