// Every endpoint module of the stand-in, registered in this order. A feature adds its module (its
// endpoints and demo data in one file, or a folder beside it) and one line here.

import * as core from './core.mjs';
import * as elo from './elo.mjs';
import * as games from './games.mjs';
import * as live from './live.mjs';
import * as members from './members.mjs';
import * as oauth from './oauth.mjs';
import * as password from './password.mjs';

export const ROUTE_MODULES = [core, oauth, members, password, elo, games, live];
