// Rating distribution: buckets, labels, the chart's geometry, the address query and the shared tick step.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { niceStep } from '../../webapp/app/tools/elochart.js';
import { barGeometry, bucketLabel, cleanBuckets, distParams, distQuery } from '../../webapp/app/tools/elodist.js';
import { eachRow } from './fixtures/rows.mjs';

test('niceStep', () => {
  eachRow([[50, 4, 20], [300, 4, 100], [10, 4, 2.5], [7, 4, 2], [0, 4, 0.25], [1, 4, 0.25], [4000, 5, 1000], [2, 5, 0.5]], ([range, ticks, want]) => {
    assert.equal(niceStep(range, ticks), want, `niceStep(${range}, ${ticks})`);
  });
});

describe('buckets', () => {
  test('cleanBuckets drops unusable buckets, reads numbers and sorts', () => {
    assert.deepEqual(
      cleanBuckets([
        { from: 1600, established: 3, provisional: 1 },
        { from: null, established: 5 },
        { from: '', established: 5 },
        { from: '1500', established: '2' },
        { from: 'abc', established: 1 },
        { from: 1700, established: -1, provisional: 0 },
        { from: 1800, established: 'many' },
        null,
        'x',
        { from: 1400 },
      ]),
      [
        { from: 1400, established: 0, provisional: 0 },
        { from: 1500, established: 2, provisional: 0 },
        { from: 1600, established: 3, provisional: 1 },
      ],
    );
    assert.deepEqual(cleanBuckets(undefined), []);
  });

  test('bucketLabel ends at from + step - 2, as the service labels its buckets', () => {
    assert.equal(bucketLabel(2000, 100), '2000–2098');
    assert.equal(bucketLabel(0, 25), '0–23');
    assert.equal(bucketLabel(1450, 50), '1450–1498');
  });
});

describe('barGeometry', () => {
  test('no buckets: no chart', () => {
    assert.equal(barGeometry([], 100), null);
  });

  test('one bucket of 10 established: tick 2.5, top 10, the bar reaches the top', () => {
    const g = barGeometry([{ from: 1500, established: 10, provisional: 0 }], 100);
    assert.equal(g.tick, 2.5);
    assert.equal(g.top, 10);
    assert.deepEqual(g.yTicks.map((k) => k.value), [0, 2.5, 5, 7.5, 10]);
    assert.deepEqual(g.yTicks.map((k) => k.y), [158, 120.5, 83, 45.5, 8]);
    const [bar] = g.bars;
    // plot 278 wide: the slot is the whole plot, the bar 24 wide and centred in it
    assert.deepEqual({ x: bar.x, width: bar.width, est: bar.est, prov: bar.prov, hit: bar.hit }, {
      x: 163,
      width: 24,
      est: { y: 8, height: 150 },
      prov: { y: 8, height: 0 },
      hit: { x: 36, width: 278 },
    });
  });

  test('totals 7 and 3: tick 2, top 8; the provisional part sits on the established one with a joint', () => {
    const g = barGeometry(
      [
        { from: 1500, established: 5, provisional: 2 },
        { from: 1600, established: 0, provisional: 3 },
      ],
      100,
    );
    assert.equal(g.tick, 2);
    assert.equal(g.top, 8);
    const [a, b] = g.bars;
    // h = 150: 5 → y 64.25, 7 → y 26.75; the joint shortens the provisional part by 2
    assert.deepEqual(a.est, { y: 64.3, height: 93.8 });
    assert.deepEqual(a.prov, { y: 26.8, height: 35.5 });
    // no established part below: no joint
    assert.deepEqual(b.est, { y: 158, height: 0 });
    assert.deepEqual(b.prov, { y: 101.8, height: 56.3 });
  });

  test('a thin provisional part loses at most half its height to the joint', () => {
    const g = barGeometry([{ from: 0, established: 1000, provisional: 1 }], 100);
    const full = g.bars[0].est.y - g.bars[0].prov.y;
    assert.ok(g.bars[0].prov.height >= 0 && g.bars[0].prov.height <= full / 2 + 0.1, JSON.stringify(g.bars[0]));
  });

  test('gaps and bar widths follow the slot', () => {
    const many = (n) => Array.from({ length: n }, (_, i) => ({ from: i * 25, established: 1, provisional: 0 }));
    const cases = [
      // [buckets, chart width, slot, bar width]
      [many(2), 320, 139, 24], // wide slot: at most 24
      [many(40), 320, 7, 5], // slot above 6: gap 2
      [many(80), 320, 3.5, 2.5], // slot above 3: gap 1
      [many(80), 122, 1, 1], // slot of 1: no gap, one unit wide
      [many(80), 282, 3, 3], // slot of 3: no gap
      [many(200), 320, 1.4, 1.4],
      [many(400), 320, 0.7, 1], // never thinner than one unit
    ];
    eachRow(cases, ([buckets, width, slot, barWidth]) => {
      const g = barGeometry(buckets, 25, { width });
      assert.deepEqual({ slot: g.slot, bar: g.bars[0].width }, { slot: Math.round(slot * 10) / 10, bar: Math.round(barWidth * 10) / 10 }, `${buckets.length} buckets, width ${width}`);
    });
  });

  test('x labels fall on round ratings, never closer than one bucket', () => {
    const range = (from, to, step) => Array.from({ length: (to - from) / step }, (_, i) => ({ from: from + i * step, established: 1, provisional: 0 }));
    const labels = (buckets, step) => barGeometry(buckets, step).xLabels.map((x) => x.label);
    // 800 to 2800 in 100s: span 2000, every 500
    assert.deepEqual(labels(range(800, 2800, 100), 100), ['1000', '1500', '2000', '2500']);
    // a span of 400 in widths of 150: niceStep 100 is below the width, so every bucket on a multiple of 150
    assert.deepEqual(labels(range(1200, 1650, 150), 150), ['1200', '1350', '1500']);
    // width 25 over 1000 to 2000: niceStep(1000, 5) = 200
    assert.deepEqual(labels(range(1000, 2000, 25), 25), ['1000', '1200', '1400', '1600', '1800']);
    const g = barGeometry(range(1000, 1200, 100), 100);
    assert.deepEqual(g.xLabels, [{ x: 36, label: '1000' }, { x: 175, label: '1100' }]);
  });
});

describe('address', () => {
  test('reading the query', () => {
    const cases = [
      [{}, { chessType: 'std', step: 100, filter: 'established' }],
      [{ art: '960', schritt: '50' }, { chessType: 'c960', step: 50, filter: 'established' }],
      [{ art: 'std', schritt: '75', filter: 'all' }, { chessType: 'std', step: 100, filter: 'all' }],
      [{ schritt: '5e1', filter: 'nobody' }, { chessType: 'std', step: 100, filter: 'established' }],
    ];
    eachRow(cases, ([query, want]) => {
      assert.deepEqual(distParams(query), want, JSON.stringify(query));
    });
  });

  test('writing it keeps only what differs from the defaults', () => {
    assert.equal(distQuery({ chessType: 'c960', step: 50, filter: 'established' }), 'art=960&schritt=50');
    assert.equal(distQuery({ chessType: 'c960', step: 100, filter: 'established' }), 'art=960');
    assert.equal(distQuery({ chessType: 'std', step: 100, filter: 'established' }), '');
    assert.equal(distQuery({ chessType: 'std', step: 200, filter: 'withProvisional' }), 'schritt=200&filter=withProvisional');
  });
});
