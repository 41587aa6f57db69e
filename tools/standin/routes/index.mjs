// Every endpoint module of the stand-in, registered in this order. A feature adds its module (its
// endpoints and demo data in one file, or a folder beside it) and one line here. A module that keeps state
// exports `reset(state)`, which puts its part of the demo world back as it was at the start.

import * as account from './account.mjs';
import * as announcements from './announcements.mjs';
import * as captcha from './captcha.mjs';
import * as challenges from './challenges.mjs';
import * as core from './core.mjs';
import * as members from './demo-members.mjs';
import * as elo from './elo.mjs';
import * as feedback from './feedback.mjs';
import * as explorer from './explorer.mjs';
import * as games from './games.mjs';
import * as lessons from './lessons.mjs';
import * as live from './live.mjs';
import * as memberEndpoints from './members.mjs';
import * as messages from './messages.mjs';
import * as news from './news.mjs';
import * as oauth from './oauth.mjs';
import * as onboarding from './onboarding.mjs';
import * as password from './password.mjs';
import * as paymentApple from './payment-apple.mjs';
import * as paymentPages from './payment-pages.mjs';
import * as payments from './payments.mjs';
import * as players from './players.mjs';
import * as polls from './polls.mjs';
import * as rates from './rates.mjs';
import * as registration from './registration.mjs';
import * as site from './site.mjs';
import * as tv from './tv.mjs';
import * as themes from './themes.mjs';
import * as tournaments from './tournaments.mjs';
import * as vacations from './vacations.mjs';

export const ROUTE_MODULES = [
  core,
  members,
  oauth,
  memberEndpoints,
  account,
  captcha,
  registration,
  onboarding,
  password,
  elo,
  games,
  players,
  challenges,
  tournaments,
  announcements,
  messages,
  vacations,
  news,
  live,
  themes,
  explorer,
  rates,
  lessons,
  polls,
  site,
  feedback,
  tv,
  payments,
  paymentPages,
  paymentApple,
];
