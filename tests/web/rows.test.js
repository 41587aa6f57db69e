// The table helper of the Node tests reports every bad row, not only the first.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { eachRow } from './fixtures/rows.mjs';

const ROWS = [
  ['one', 1, 1],
  ['two', 2, 3],
  ['three', 3, 3],
  ['four', 4, 5],
];

test('every bad row is named in one failure, synchronous and asynchronous checks alike', async () => {
  const seen = [];
  const expectation = (err) => {
    assert.match(err.message, /^2 of 4 rows failed/);
    assert.match(err.message, /row 2 \(two\)/);
    assert.match(err.message, /row 4 \(four\)/);
    assert.doesNotMatch(err.message, /\(one\)|\(three\)/);
    return true;
  };
  assert.throws(
    () =>
      eachRow(ROWS, ([name, got, want]) => {
        seen.push(name);
        assert.equal(got, want, name);
      }),
    expectation,
  );
  await assert.rejects(
    eachRow(ROWS, async ([name, got, want]) => {
      await null;
      seen.push(name);
      assert.equal(got, want, name);
    }),
    expectation,
  );
  assert.deepEqual(seen, ['one', 'two', 'three', 'four', 'one', 'two', 'three', 'four']);
  assert.equal(eachRow([], () => assert.fail('no rows, no checks')), undefined);
});
