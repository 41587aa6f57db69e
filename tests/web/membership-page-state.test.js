// The membership page's machine as tables of frozen states and events: what an overview offers and keeps, the
// choice of an option, orders, the transfer data on show, copies and vouchers, without a DOM.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { initialState, optionOf, step } from '../../webapp/app/membership/payment/page-state.js';
import { runSteps } from './fixtures/machine.mjs';
import { eachRow } from './fixtures/rows.mjs';

// Memberships of 6 and 12 months (12 also by transfer), and game packs of 5 (also by transfer) and 10.
const overview = (over = {}) => ({
  providers: { stripe: true, paypal: true },
  plans: [
    { provider: 'stripe', months: 6, priceCents: 2400, key: 's6' },
    { provider: 'stripe', months: 12, priceCents: 4000, key: 's12' },
    { provider: 'paypal', months: 12, priceCents: 4000, key: 'p12' },
  ],
  bankTransfer: [
    { group: 'membership', months: 12, cents: 4050, item: 'm12' },
    { group: 'game', count: 5, cents: 500, item: 'g5' },
  ],
  packages: [
    { type: 'game', count: 5, cents: 500, key: 'g5' },
    { type: 'game', count: 10, cents: 900, key: 'g10' },
  ],
  buyable: { game: true, tournament: true },
  ...over,
});
const SHORT = overview({ plans: [{ provider: 'stripe', months: 6, priceCents: 2400, key: 's6' }], bankTransfer: [] });
const DATA = { amountCents: 4050, iban: 'DE00 1234', reference: 'VK-1' };

const run = (events, start) => runSteps(step, events, start);

const fresh = () => initialState({ mode: 'page', offText: 'pay.nativeOff' });
const ready = (o = overview()) => run([{ type: 'loaded', overview: o }], fresh()).state;
const withTransfer = () => run([{ type: 'choose', card: 'membership', index: 1 }, { type: 'transferShown', card: 'membership', item: 'm12', data: DATA }], ready()).state;
const types = (effects) => effects.map((e) => e.type + (e.card ? `:${e.card}` : '') + (e.what ? `:${e.what}` : ''));

describe('membership page machine', () => {
  test('loading, the overview and its failures', () => {
    const err = new Error('down');
    eachRow(
      [
        ['first load draws the loading state', fresh(), [{ type: 'load' }], { phase: 'loading' }, ['draw']],
        ['an overview makes the page ready with its options', fresh(), [{ type: 'loaded', overview: overview() }], { phase: 'ready', membership: 2, packs: 2 }, ['draw']],
        ['a failed first load shows the error', fresh(), [{ type: 'loadFailed', error: err }], { phase: 'failed', error: err }, ['draw']],
        ['a failed reload keeps the overview and only tells', ready(), [{ type: 'loadFailed', error: err }], { phase: 'ready', error: null }, ['toast']],
        ['the retry after a failure loads again', run([{ type: 'loadFailed', error: err }], fresh()).state, [{ type: 'load' }], { phase: 'loading', error: null }, ['draw']],
      ],
      ([name, start, events, want, effects]) => {
        const got = run(events, start);
        for (const [k, v] of Object.entries(want)) {
          const have = k === 'membership' || k === 'packs' ? got.state.options[k].length : got.state[k];
          assert.equal(have, v, `${name}: ${k}`);
        }
        assert.deepEqual(types(got.effects), effects, `${name}: effects`);
      },
    );
  });

  test('a new overview keeps choices that still exist and drops transfer data of an option that is gone', () => {
    const chosen = run([{ type: 'choose', card: 'membership', index: 1 }, { type: 'choose', card: 'packs', index: 1 }], ready()).state;
    assert.deepEqual(run([{ type: 'loaded', overview: overview() }], chosen).state.choice, { membership: 1, packs: 1 });
    const shorter = run([{ type: 'loaded', overview: SHORT }], withTransfer()).state;
    assert.deepEqual(shorter.choice, { membership: 0, packs: 0 }, 'past the end goes back to the first');
    assert.equal(shorter.transfer, null);
    assert.deepEqual(run([{ type: 'loaded', overview: overview() }], withTransfer()).state.transfer?.item, 'm12', 'an option still there keeps its data');
  });

  test('choosing, ordering and the transfer data', () => {
    eachRow(
      [
        ['a choice redraws its step', ready(), [{ type: 'choose', card: 'packs', index: 1 }], ['drawStep:packs'], (s) => assert.equal(s.choice.packs, 1)],
        ['a choice past the options does nothing', ready(), [{ type: 'choose', card: 'packs', index: 5 }], [], (s) => assert.equal(s.choice.packs, 0)],
        ['an unknown card does nothing', ready(), [{ type: 'choose', card: 'voucher', index: 0 }], [], () => {}],
        ['a method button orders the chosen option', ready(), [{ type: 'method', card: 'membership', index: 0 }], ['order:membership'], () => {}],
        ['a method index past the list orders nothing', ready(), [{ type: 'method', card: 'membership', index: 9 }], [], () => {}],
        ['the transfer already on show is not ordered again', withTransfer(), [{ type: 'method', card: 'membership', index: 2 }], [], () => {}],
        ['another method of the same option still orders', withTransfer(), [{ type: 'method', card: 'membership', index: 0 }], ['order:membership'], () => {}],
        [
          'transfer data of the other card redraws both steps and focuses the new data',
          withTransfer(),
          [{ type: 'transferShown', card: 'packs', item: 'g5', data: DATA }],
          ['drawStep:membership', 'drawStep:packs', 'focus:packs:transfer'],
          (s) => assert.equal(s.transfer.card, 'packs'),
        ],
        ['another choice in the card hides its data', withTransfer(), [{ type: 'choose', card: 'membership', index: 0 }], ['drawStep:membership'], (s) => assert.equal(s.transfer, null)],
        ['a choice in the other card keeps it', withTransfer(), [{ type: 'choose', card: 'packs', index: 1 }], ['drawStep:packs'], (s) => assert.equal(s.transfer.card, 'membership')],
        ['"change choice" hides the data and focuses the choice', withTransfer(), [{ type: 'closeTransfer' }], ['drawStep:membership', 'focus:membership:choice'], (s) => assert.equal(s.transfer, null)],
        ['"change choice" without data does nothing', ready(), [{ type: 'closeTransfer' }], [], () => {}],
      ],
      ([name, start, events, effects, check]) => {
        const got = run(events, start);
        assert.deepEqual(types(got.effects), effects, `${name}: effects`);
        check(got.state);
      },
    );
    const twelve = run([{ type: 'choose', card: 'membership', index: 1 }], ready()).state;
    const [order] = run([{ type: 'method', card: 'membership', index: 1 }], twelve).effects;
    assert.equal(order.option, optionOf(twelve, 'membership'));
    assert.deepEqual([order.option.months, order.method.method, order.method.planKey], [12, 'paypal', 'p12']);
  });

  test('copies come from the data on show of the same card only', () => {
    eachRow(
      [
        ['the amount in cents', withTransfer(), { card: 'membership', field: 'amount' }, [{ type: 'copy', field: 'amount', value: 4050 }]],
        ['the IBAN as sent', withTransfer(), { card: 'membership', field: 'iban' }, [{ type: 'copy', field: 'iban', value: 'DE00 1234' }]],
        ['a button of the other card', withTransfer(), { card: 'packs', field: 'iban' }, []],
        ['no data on show', ready(), { card: 'membership', field: 'iban' }, []],
      ],
      ([name, start, ev, effects]) => assert.deepEqual(run([{ type: 'copy', ...ev }], start).effects, effects, name),
    );
  });

  test('vouchers: a malformed code is refused on the device, a good one goes out; the answer opens the card', () => {
    eachRow(
      [
        ['empty', '', [{ type: 'draw' }, { type: 'focus', what: 'voucher' }], { ok: false, key: 'pay.voucherEmpty' }],
        ['too short', 'ABC-123', [{ type: 'draw' }, { type: 'focus', what: 'voucher' }], { ok: false, key: 'pay.voucherEmpty' }],
        ['typed in lower case with blanks', ' abcd 1234 ', [{ type: 'redeem', code: 'ABCD-1234' }], null],
      ],
      ([name, input, effects, message]) => {
        const got = run([{ type: 'redeem', input }], ready());
        assert.deepEqual(got.effects, effects, name);
        assert.deepEqual(got.state.voucher, { input, message }, name);
        assert.equal(got.state.open.voucher, message !== null, `${name}: the card opens with a message`);
      },
    );
    const done = run([{ type: 'redeem', input: 'ABCD-1234' }, { type: 'voucherDone', ok: true, text: 'Gutgeschrieben' }], ready());
    assert.deepEqual(done.state.voucher, { input: 'ABCD-1234', message: { ok: true, text: 'Gutgeschrieben' } });
    assert.deepEqual(types(done.effects), ['redeem', 'draw', 'focus:voucher']);
  });

  test('what the member left open or typed is kept for the next drawing', () => {
    const kept = run([{ type: 'keep', open: { packs: true, voucher: false }, input: 'AB' }], ready()).state;
    assert.deepEqual([kept.open, kept.voucher.input], [{ packs: true, voucher: false }, 'AB']);
    assert.equal(run([{ type: 'keep', open: {} }], kept).state.voucher.input, 'AB', 'no field keeps the old input');
    assert.deepEqual(run([{ type: 'nonsense' }], kept).state, kept);
  });
});
