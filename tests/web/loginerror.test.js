import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import {
  appPath,
  endSessionUrl,
  exchangeErrorKey,
  exchangeUnavailable,
  keyringRefused,
  loginErrorDetail,
  loginErrorKind,
  safeNext,
} from '../../webapp/app/loginerror.js';
import { eachRow } from './fixtures/rows.mjs';

describe('sign-in errors', () => {
  test('kind, decided in order', () => {
    const rows = [
      [{ code: 'access_denied', status: 500 }, 'cancelled', 'cancelled wins over a server status'],
      [{ code: 'network' }, 'offline'],
      [{ code: 'storage' }, 'storage'],
      [{ code: 'server_error' }, 'server'],
      [{ code: 'temporarily_unavailable' }, 'server'],
      [{ code: 'invalid_grant', status: 502 }, 'server', 'a 5xx of the token endpoint is the server'],
      [{ code: 'token_error', status: 500 }, 'server'],
      [{ code: 'state' }, 'expired'],
      [{ code: 'nonce' }, 'expired'],
      [{ code: 'invalid_grant', status: 400 }, 'expired'],
      [{ code: 'login_required' }, 'expired'],
      [{ code: 'interaction_required' }, 'expired'],
      [{ code: 'consent_required' }, 'expired'],
      [{ code: 'session_not_found' }, 'expired'],
      [{ code: 'invalid_client', status: 401 }, 'other'],
      [{ code: 'onboarding_required' }, 'other'],
      [new Error('boom'), 'other'],
      [null, 'other'],
    ];
    eachRow(rows, ([err, kind, why]) => {
      assert.equal(loginErrorKind(err), kind, why ?? JSON.stringify(err));
    });
  });

  test('detail line', () => {
    const long = 'x'.repeat(250);
    const rows = [
      [{ code: 'state' }, 'state'],
      [{ code: 'invalid_grant', description: 'code already used' }, 'invalid_grant: code already used'],
      [{ code: 'storage', description: long }, 'storage: ' + 'x'.repeat(200)],
      [{ description: 'no code' }, 'error: no code'],
      [{ code: '', description: '' }, 'error'],
      [null, 'error'],
    ];
    eachRow(rows, ([err, line]) => {
      assert.equal(loginErrorDetail(err), line, JSON.stringify(err));
    });
  });

  test('a refusal of the Linux shell\'s keyring gets words a user can act on; other storage failures do not', () => {
    const rows = [
      [{ code: 'storage', description: 'keychain' }, 'linux', true],
      [{ code: 'storage', description: 'keychain' }, 'win', false, 'another shell keeps its sign-in elsewhere'],
      [{ code: 'storage', description: 'keychain' }, null, false, 'a browser'],
      [{ code: 'storage', description: 'QuotaExceededError' }, 'linux', false],
      [{ code: 'storage', description: 'Bridge nicht bereit' }, 'linux', false],
      [{ code: 'network', description: 'keychain' }, 'linux', false],
      [{ code: 'storage' }, 'linux', false],
    ];
    eachRow(rows, ([err, os, keyring, why]) => {
      assert.equal(keyringRefused(err, os), keyring, why ?? `${JSON.stringify(err)} ${os}`);
    });
  });

  test('hint texts and fallbacks of a refused token exchange', () => {
    const rows = [
      ['invalid_grant', 'apple_relay_rejected', 'login.apple.relay', false],
      ['invalid_grant', 'external_conflict', 'login.apple.conflict', false],
      ['invalid_grant', 'nonce_reused', 'login.apple.retry', false],
      ['invalid_grant', 'nonce_invalid', 'login.apple.retry', false],
      ['invalid_grant', 'apple_token_invalid', 'login.apple.retry', false],
      ['invalid_grant', 'onboarding_code_invalid', 'login.err.expired', false],
      ['invalid_grant', 'apple_native_not_configured', null, true],
      ['invalid_grant', 'toString', null, false],
      ['invalid_grant', '', null, false],
      ['unsupported_grant_type', '', null, true],
      ['invalid_request', 'apple_relay_rejected', null, false],
    ];
    eachRow(rows, ([code, description, key, unavailable]) => {
      assert.equal(exchangeErrorKey({ code, description }), key, `${code} ${description}`);
      assert.equal(exchangeUnavailable({ code, description }), unavailable, `${code} ${description}`);
    });
  });
});

describe('return paths', () => {
  test('safeNext keeps in-app paths only', () => {
    const rows = [
      ['/', '/'],
      ['/partien/12?zug=3#x', '/partien/12?zug=3#x'],
      ['//evil.example/x', '/'],
      ['/\\evil.example', '/'],
      ['/partien\\..\\x', '/', 'a backslash anywhere'],
      ['/a\nb', '/', 'a control character'],
      ['/a\u0085b', '/', 'a C1 control character'],
      ['https://evil.example/', '/'],
      ['partien', '/'],
      ['', '/'],
      [null, '/'],
      [42, '/'],
    ];
    eachRow(rows, ([v, want, why]) => {
      assert.equal(safeNext(v), want, why ?? String(v));
    });
  });

  test('appPath: pages of the application handed back by the sign-in window', () => {
    const base = 'https://app.veldakorrin.de';
    const rows = [
      ['https://app.veldakorrin.de/registrieren', '/registrieren'],
      ['https://APP.veldakorrin.de:443/passwort/vergessen?email=a%40b.de#top', '/passwort/vergessen?email=a%40b.de'],
      ['https://app.veldakorrin.de/', '/'],
      ['https://app.veldakorrin.de/oauth', null],
      ['https://app.veldakorrin.de/oauth/auth?x=1', null],
      ['https://app.veldakorrin.de/oauth-callback?code=x', null],
      ['https://app.veldakorrin.de/oauthx', '/oauthx', 'only /oauth and below are sign-in pages'],
      ['http://app.veldakorrin.de/registrieren', null, 'another scheme is another origin'],
      ['https://app.veldakorrin.de:8443/registrieren', null],
      ['https://www.veldakorrin.de/registrieren', null],
      ['veldakorrin://oauth/callback?code=x', null],
      ['javascript:alert(1)', null],
      ['not a url', null],
    ];
    eachRow(rows, ([url, want, why]) => {
      assert.equal(appPath(url, base), want, why ?? url);
    });
  });

  test('end-session address', () => {
    const url = endSessionUrl({
      apiBase: 'https://app.veldakorrin.de//',
      appOrigin: 'https://app.veldakorrin.de/',
      idToken: 'h.p.s',
      clientId: 'veldakorrin-webapp',
      lang: 'fr',
    });
    assert.equal(
      url,
      'https://app.veldakorrin.de/oauth/session/end?id_token_hint=h.p.s&post_logout_redirect_uri=https%3A%2F%2Fapp.veldakorrin.de%2F&client_id=veldakorrin-webapp&ui_locales=fr',
    );
    const bare = new URL(endSessionUrl({ apiBase: 'https://a.example', appOrigin: 'https://a.example', clientId: 'c', idToken: null }));
    assert.deepEqual([...bare.searchParams.keys()], ['post_logout_redirect_uri', 'client_id']);
  });
});
