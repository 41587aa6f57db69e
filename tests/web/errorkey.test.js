// The text key of an API error: first match wins.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { ApiError } from '../../webapp/app/api.js';
import { errorKey, isMissingEndpoint } from '../../webapp/app/ui/parts.js';
import { eachRow } from './fixtures/rows.mjs';

const e = (fields) => new ApiError(fields);

test('errorKey', () => {
  const cases = [
    ['no error', null, ['error.generic']],
    ['network', e({ message: 'network', code: 'network', status: 0 }), ['error.network']],
    ['session', e({ message: 'session', code: 'session', status: 401 }), ['error.session']],
    ['rate limited', e({ message: 'rate_limited', code: 'rate_limited', status: 429 }), ['error.rateLimited']],
    ['members only', e({ message: 'members_only', code: 'members_only', status: 403 }), ['exp.membersOnly']],
    ['missing endpoint', e({ message: 'Route GET:/api/elo/x not found', code: 'http_404', status: 404 }), ['error.notYet']],
    ['a 404 of the API itself keeps its message', e({ message: 'Player not found', code: 'player_not_found', status: 404 }), [null, 'Player not found']],
    ['503', e({ message: 'HTTP 503', code: 'http_503', status: 503 }), ['error.unavailable']],
    ['502', e({ message: 'HTTP 502', code: 'http_502', status: 502 }), ['error.server', { status: 502 }]],
    ['message "network" under another code', e({ message: 'network', code: 'odd', status: 400 }), ['error.generic']],
    ['no message at all', e({ code: 'odd', status: 400 }), ['error.generic']],
  ];
  eachRow(cases, ([name, err, want]) => {
    assert.deepEqual(errorKey(err), want, name);
  });
});

test('isMissingEndpoint needs a 404 without a code of its own and a message naming the route', () => {
  assert.equal(isMissingEndpoint(e({ message: 'Route POST:/api/elo/calculate not found', status: 404 })), true);
  assert.equal(isMissingEndpoint(e({ message: 'Route x', code: 'not_found', status: 404 })), false);
  assert.equal(isMissingEndpoint(e({ message: 'Not here', code: 'http_404', status: 404 })), false);
  assert.equal(isMissingEndpoint(e({ message: 'Route x', code: 'http_500', status: 500 })), false);
});
