// The rules of the settings page's desktop card and of the account pages, as tables.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { checkNewEmail, mergeAnswer, readField, readInto, sectionRoute } from '../../webapp/app/account/accountpage.js';
import { autostartOf, closeActionOf, closeOptions, saveMessage, showShellCard, updateButton, updateStep } from '../../webapp/app/menu/shellcard.js';
import { eachRow } from './fixtures/rows.mjs';

describe('the desktop card', () => {
  test('what the shell answers reads as the card shows it', () => {
    eachRow(
      [
        ['close action "other" → ask', closeActionOf('other'), 'ask'],
        ['close action in other letter case → ask', closeActionOf('Tray'), 'ask'],
        ['a failed read → ask', closeActionOf(undefined), 'ask'],
        ['close action "quit"', closeActionOf('quit'), 'quit'],
        ['close action "tray"', closeActionOf('tray'), 'tray'],
        ['autostart "true" (a string) → off', autostartOf('true'), false],
        ['autostart 1 → off', autostartOf(1), false],
        ['autostart true', autostartOf(true), true],
      ],
      ([, got, want]) => assert.equal(got, want),
    );
  });

  test('the close actions offered, with and without a tray icon', () => {
    const shown = (tray) => closeOptions(tray).map(({ value, disabled }) => (disabled ? `(${value})` : value)).join(' ');
    eachRow(
      [
        ['the shell shows its tray icon', true, 'ask quit tray'],
        ['no tray icon: "tray" stays in place, not choosable', false, 'ask quit (tray)'],
      ],
      ([, tray, want]) => assert.equal(shown(tray), want),
    );
  });

  test('when the card shows', () => {
    const main = { native: true, secondary: false, info: null, keys: [], canCheck: false, update: 'idle' };
    eachRow(
      [
        ['a browser', { ...main, native: false, info: { name: 'x' } }, false],
        ['a secondary window', { ...main, secondary: true, keys: ['closeAction'] }, false],
        ['nothing to show', main, false],
        ['name and version only', { ...main, info: { name: 'veldaKorrin', version: '1' } }, true],
        ['a setting only', { ...main, keys: ['autostart'] }, true],
        ['the update check only', { ...main, canCheck: true }, true],
        ['the update check after "unavailable"', { ...main, canCheck: true, update: 'unavailable' }, false],
      ],
      ([, offered, want]) => assert.equal(showShellCard(offered), want),
    );
  });

  test('the message after a save', () => {
    eachRow(
      [
        ['saved', { ok: true }, null],
        ['approval is a status', { ok: false, reason: 'approval' }, { key: 'shell.approval', role: 'status' }],
        ['an error is an alert', { ok: false, reason: 'error' }, { key: 'shell.saveFailed', role: 'alert' }],
        ['an unknown reason is an alert', { ok: false, reason: 'disk' }, { key: 'shell.saveFailed', role: 'alert' }],
      ],
      ([, result, want]) => assert.deepEqual(saveMessage(result), want),
    );
  });

  test('the update button over a sequence of events', () => {
    const run = (events) => events.reduce((s, e) => updateStep(s, typeof e === 'string' ? { type: e } : e), 'idle');
    const answer = (a) => ({ type: 'answer', answer: a });
    eachRow(
      [
        ['"aborted" while idle changes nothing', ['aborted'], 'idle'],
        ['"aborted" while checking changes nothing', ['check', 'aborted'], 'checking'],
        ['checking', ['check'], 'checking'],
        ['"none" → idle', ['check', answer('none')], 'idle'],
        ['"busy" → idle', ['check', answer('busy')], 'idle'],
        ['an unknown answer → idle', ['check', answer('weird')], 'idle'],
        ['"installing" waits', ['check', answer('installing')], 'installing'],
        ['a second check while installing does not start', ['check', answer('installing'), 'check'], 'installing'],
        ['"aborted" while installing → idle', ['check', answer('installing'), 'aborted'], 'idle'],
        ['"unavailable" for good', ['check', answer('unavailable'), 'aborted', 'check'], 'unavailable'],
      ],
      ([, events, want]) => assert.equal(run(events), want),
    );
    assert.equal(updateButton('unavailable'), null);
    assert.deepEqual(updateButton('checking'), { label: 'shell.updatesBusy', disabled: true, busy: true, status: 'shell.updatesBusy' });
    assert.deepEqual(updateButton('idle'), { label: 'shell.updates', disabled: false, busy: false, status: null });
  });
});

describe('the account pages', () => {
  test('readField', () => {
    eachRow(
      [
        ['warn "-5" → −5', 'warn', '-5', -5],
        ['warn " 7 " → 7', 'warn', ' 7 ', 7],
        ['warn "100" stays text (refused by the check)', 'warn', '100', '100'],
        ['warn "abc" stays text', 'warn', 'abc', 'abc'],
        ['nullint empty → null', 'nullint', '  ', null],
        ['nullint "12" → 12', 'nullint', '12', 12],
        ['nullint "12x" stays text', 'nullint', ' 12x ', '12x'],
        ['int "7" → 7', 'int', '7', 7],
        ['switch true', 'switch', true, true],
        ['switch "on" is no boolean true', 'switch', 'on', false],
        ['date empty → null', 'date', '', null],
        ['date kept', 'date', '1986-02-28', '1986-02-28'],
        ['text trimmed', 'text', '  Hamburg ', 'Hamburg'],
        ['nicks once each, first spelling', 'nicks', 'Anna, bob;ANNA  carl', ['Anna', 'bob', 'carl']],
      ],
      ([, type, raw, want]) => assert.deepEqual(readField(type, raw), want),
    );
  });

  test('readInto puts fields at their paths; an empty field where no value was stays without one', () => {
    const account = { profile: { city: null, firstName: 'Anna' }, games: { timeoutWarnings: { first: 5, second: 2 } } };
    const copy = readInto(account, [
      { name: 'profile.city', type: 'text', raw: ' ' },
      { name: 'profile.firstName', type: 'text', raw: '' },
      { name: 'games.timeoutWarnings.first', type: 'warn', raw: '-5' },
    ]);
    assert.deepEqual(copy, { profile: { city: null, firstName: '' }, games: { timeoutWarnings: { first: -5, second: 2 } } });
    assert.equal(account.games.timeoutWarnings.first, 5, 'the loaded account stays as it was');
  });

  test('mergeAnswer takes the answer without its flags; approvalReset in the account or at the top', () => {
    const loaded = { nick: 'anna', profile: { city: 'Hamburg', firstName: 'Anna' } };
    eachRow(
      [
        ['account with approvalReset', { success: true, account: { profile: { firstName: 'Ann' }, approvalReset: true } }, true],
        ['approvalReset at the top', { success: true, approvalReset: true, account: { profile: { firstName: 'Ann' } } }, true],
        ['a bare answer', { profile: { firstName: 'Ann' }, success: true }, false],
      ],
      ([, answer, reset]) => {
        const merged = mergeAnswer(loaded, answer);
        assert.equal(merged.approvalReset, reset);
        assert.deepEqual(merged.account, { nick: 'anna', profile: { city: 'Hamburg', firstName: 'Ann' } });
      },
    );
  });

  test('section routing', () => {
    eachRow(
      [
        ['no section: the overview', undefined, {}, { kind: 'overview' }],
        ['profile', 'profil', {}, { kind: 'section', section: 'profil', title: 'acc.profil' }],
        ['the legacy client', 'windows-client', {}, { kind: 'section', section: 'windows-client', title: 'acc.windowsclient' }],
        ['the legacy client in a mobile shell', 'windows-client', { mobile: true }, { kind: 'redirect', to: '/konto' }],
        ['an unknown section', 'geheim', {}, { kind: 'redirect', to: '/konto' }],
        ['an inherited name is no section', 'toString', {}, { kind: 'redirect', to: '/konto' }],
        ['the e-mail link', 'email-bestaetigen', { mobile: true }, { kind: 'confirm' }],
      ],
      ([, section, opt, want]) => assert.deepEqual(sectionRoute(section, opt), want),
    );
  });

  test('a new e-mail address', () => {
    eachRow(
      [
        ['empty', '  ', 'anna@example.org', { ok: false, code: 'required' }],
        ['the same in other letter case → unchanged', ' Anna@Example.ORG ', 'anna@example.org', { ok: false, code: 'unchanged' }],
        ['a blank inside', 'an na@example.org', 'x@y.z', { ok: false, code: 'invalid' }],
        ['no dot in the domain', 'anna@localhost', 'x@y.z', { ok: false, code: 'invalid' }],
        ['no local part', '@example.org', 'x@y.z', { ok: false, code: 'invalid' }],
        ['two at signs', 'a@b@example.org', 'x@y.z', { ok: false, code: 'invalid' }],
        ['a new address, trimmed', ' anna@new.example ', 'anna@example.org', { ok: true, email: 'anna@new.example' }],
      ],
      ([, input, current, want]) => assert.deepEqual(checkNewEmail(input, current), want),
    );
  });
});
