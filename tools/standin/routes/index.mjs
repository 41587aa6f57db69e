// Every endpoint module of the stand-in, registered in this order. A feature adds its module (its
// endpoints and demo data in one file, or a folder beside it) and one line here.

import * as core from './core.mjs';
import * as members from './members.mjs';
import * as oauth from './oauth.mjs';

export const ROUTE_MODULES = [core, oauth, members];
