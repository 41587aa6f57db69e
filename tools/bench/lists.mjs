#!/usr/bin/env node
// How long a long game list takes to stand: the stand-in gives anna 200 more running games, Chromium opens
// "/partien?f=running", and each run measures from the end of the /api/games/mine answer (resource timing)
// to the animation frame after the 200th row entered the list, and on to the end of that frame's style, layout
// and paint (a task queued from the frame's callback runs after them); with the mini boards the board module plugs
// in, and without them (the row's empty square). Then the tournament page "/turniere/301": from the end of
// the /api/tournaments/301 answer to the animation frame after the crosstable of anna's 15-player group
// stands with every row (and the details of every row, where a copy draws them in advance).
//
// Besides the wall clock, each run is traced and the renderer's main-thread work in the same span is added
// up (its tasks, and of them style and layout, and paint): on a machine busy with other work the wall clock
// also counts the time the main thread waited for a processor, the work hardly grows.
// With --base, a second stand-in serves another copy of the web application (say main's, unpacked with
// `git archive main webapp | tar -x -C /tmp/base`) and the runs of both alternate, so both see the same load.
// With --profile, one crosstable run and one list run with boards are profiled and the functions that took
// the most time are printed.
//
//   node tools/bench/lists.mjs [runs] [--base <webapp dir>] [--only list|table] [--profile]
//                                                         # default 20 runs each; prints Markdown tables

import os from 'node:os';
import { launchChromium, startStandin } from '../../tests/browser/harness.mjs';
import { annaTokens, stats } from './harness.mjs';

const argv = process.argv.slice(2);
const option = (name) => {
  const i = argv.indexOf(name);
  if (i < 0) return null;
  const [, value] = argv.splice(i, 2);
  return value ?? '';
};
const baseDir = option('--base');
const only = option('--only');
const profile = argv.includes('--profile') ? (argv.splice(argv.indexOf('--profile'), 1), true) : false;
const runs = Number(argv[0] ?? 20);
const ROWS = 200;
const TABLE_ROWS = 15;
if (!Number.isInteger(runs) || runs < 1 || (only && !['list', 'table'].includes(only)) || baseDir === '') {
  console.error('usage: node tools/bench/lists.mjs [runs] [--base <webapp dir>] [--only list|table] [--profile]');
  process.exit(2);
}

// Records, from before the page's first script, the frame after the list first holds `rows` rows.
// Both run in the page alone: each marks the end of that frame with a task queued from the frame's callback, which
// runs after the frame's style, layout and paint.
function watchList(rows) {
  window.__list = null;
  const afterFrame = (done) => {
    const channel = new MessageChannel();
    channel.port1.onmessage = () => done(performance.mark('vk-drawn').startTime);
    channel.port2.postMessage(null);
  };
  const seen = () => {
    if (window.__list || document.querySelectorAll('[data-list] .game-row').length < rows) return;
    window.__list = { stood: performance.now(), frame: null, drawn: null };
    requestAnimationFrame(() => {
      window.__list.frame = performance.mark('vk-frame').startTime;
      afterFrame((at) => (window.__list.drawn = at));
    });
  };
  new MutationObserver(seen).observe(document, { childList: true, subtree: true });
}

// The same for the crosstable: every row, with its detail where the page draws details in advance (a row's
// detail drawn when it opens is not waited for).
function watchCrosstable(rows) {
  window.__table = null;
  const afterFrame = (done) => {
    const channel = new MessageChannel();
    channel.port1.onmessage = () => done(performance.mark('vk-drawn').startTime);
    channel.port2.postMessage(null);
  };
  const seen = () => {
    if (window.__table || document.querySelectorAll('[data-table="crosstable"] [data-toggle]').length < rows) return;
    window.__table = { stood: performance.now(), frame: null, drawn: null };
    requestAnimationFrame(() => {
      window.__table.frame = performance.mark('vk-frame').startTime;
      afterFrame((at) => (window.__table.drawn = at));
    });
  };
  new MutationObserver(seen).observe(document, { childList: true, subtree: true });
}

const TRACE_CATEGORIES = ['devtools.timeline', 'disabled-by-default-devtools.timeline', 'blink.user_timing'];
const STYLE_LAYOUT = new Set(['UpdateLayoutTree', 'RecalculateStyles', 'Layout']);
const PAINT = new Set(['PrePaint', 'Paint', 'Layerize', 'UpdateLayer', 'Commit', 'PaintImage', 'RasterTask']);

// The main thread's work between the answer's end and a mark of the page ("vk-frame" at the frame, "vk-drawn"
// after it), from a trace: the mark ties the page's clock (performance.now) to the trace's, and names the thread.
// Tasks count twice: by the wall clock (how long the thread was inside a task) and by its own processor time (the
// part of a task the thread ran).
function mainThreadWork(trace, answer, at, name = 'vk-frame') {
  const events = trace.traceEvents ?? trace;
  const mark = events.find((e) => e.name === name && String(e.cat).includes('blink.user_timing'));
  if (!mark) throw new Error(`the trace holds no mark ${name}`);
  const offset = mark.ts - at * 1000;
  const from = offset + answer * 1000;
  const to = mark.ts;
  const share = (e) => (e.dur > 0 ? Math.max(0, Math.min(e.ts + e.dur, to) - Math.max(e.ts, from)) / e.dur : 0);
  const sum = { task: 0, cpu: 0, styleLayout: 0, paint: 0, from, to };
  for (const e of events) {
    if (e.pid !== mark.pid || e.tid !== mark.tid || e.ph !== 'X' || !(e.dur >= 0)) continue;
    const part = share(e);
    if (part === 0) continue;
    const cpu = (Number.isFinite(e.tdur) ? e.tdur : e.dur) * part / 1000;
    if (e.name === 'RunTask') {
      sum.task += (e.dur * part) / 1000;
      sum.cpu += cpu;
    } else if (STYLE_LAYOUT.has(e.name)) sum.styleLayout += cpu;
    else if (PAINT.has(e.name)) sum.paint += cpu;
  }
  return sum;
}

// The functions that took the most of a CPU profile's time between from and to (trace clock), by their own time.
function topFunctions(profile, from, to, count = 15) {
  const self = new Map();
  const byId = new Map(profile.nodes.map((n) => [n.id, n]));
  let at = profile.startTime;
  profile.samples.forEach((id, i) => {
    at += profile.timeDeltas[i] ?? 0;
    const next = profile.timeDeltas[i + 1] ?? 0;
    if (at < from || at > to) return;
    const f = byId.get(id).callFrame;
    const key = `${f.functionName || '(anonymous)'} ${f.url ? `${f.url.replace(/^https?:\/\/[^/]+/, '')}:${f.lineNumber + 1}` : ''}`.trim();
    self.set(key, (self.get(key) ?? 0) + next / 1000);
  });
  const total = [...self.values()].reduce((a, b) => a + b, 0);
  return { total, top: [...self].sort((a, b) => b[1] - a[1]).slice(0, count) };
}

const browser = await launchChromium();
const builds = [];
try {
  for (const [name, webappDir] of baseDir ? [['base', baseDir], ['this', undefined]] : [['this', undefined]]) {
    const standin = await startStandin(webappDir ? { port: 0, webappDir } : { port: 0 });
    builds.push({ name, standin });
    await fetch(`${standin.url}/__standin/games`, { method: 'POST', body: JSON.stringify({ bulk: ROWS }) });
    const tokens = await annaTokens(standin);
    const context = await browser.newContext({ locale: 'de-DE' });
    await context.addInitScript(watchList, ROWS);
    await context.addInitScript(watchCrosstable, TABLE_ROWS);
    await context.addInitScript((set) => localStorage.setItem('vk.secure.tokens', JSON.stringify(set)), tokens);
    const page = await context.newPage();
    await page.goto(`${standin.url}/`);
    await page.waitForSelector('#view [data-view="home"] [data-to-move]');
    Object.assign(builds.at(-1), { context, page, results: { true: [], false: [], table: [] } });
  }

  // One measured step: wall clock from the page, main-thread work from a trace of the same step.
  async function traced(page, step, watch) {
    await browser.startTracing(page, { categories: TRACE_CATEGORIES });
    let trace;
    let result;
    try {
      result = await step();
    } finally {
      trace = JSON.parse((await browser.stopTracing()).toString('utf8'));
    }
    return { ...result, work: mainThreadWork(trace, result.answer, result.frame), toDrawn: mainThreadWork(trace, result.answer, result.drawn, 'vk-drawn'), watch };
  }

  async function list(page, boards) {
    await page.evaluate(async (b) => {
      const main = await import('/app/main.js');
      await main.navigate('/');
      (await import('/app/api.js')).clearCache();
      performance.clearResourceTimings();
      performance.clearMarks();
      if (!b) (await import('/app/ui/parts.js')).setMiniBoard(null);
      window.__list = null;
      await main.navigate('/partien?f=running');
    }, boards);
    await page.waitForFunction(() => window.__list?.drawn != null, null, { timeout: 60000 });
    return page.evaluate(() => {
      const mine = performance.getEntriesByType('resource').filter((e) => new URL(e.name).pathname === '/api/games/mine').at(-1);
      return { answer: mine.responseEnd, stood: window.__list.stood, frame: window.__list.frame, drawn: window.__list.drawn, boards: !!document.querySelector('[data-list] .game-row svg, [data-list] .game-row .mini-board[style], [data-list] vk-mini-board') };
    });
  }

  // The crosstable, each time from the service (the answer would otherwise come from the page's cache).
  async function table(page) {
    await page.evaluate(async () => {
      const main = await import('/app/main.js');
      await main.navigate('/');
      (await import('/app/api.js')).clearCache();
      performance.clearResourceTimings();
      performance.clearMarks();
      window.__table = null;
      await main.navigate('/turniere/301');
    });
    await page.waitForFunction(() => window.__table?.drawn != null, null, { timeout: 60000 });
    return page.evaluate(() => {
      const answer = performance.getEntriesByType('resource').filter((e) => new URL(e.name).pathname === '/api/tournaments/301').at(-1);
      return { answer: answer.responseEnd, stood: window.__table.stood, frame: window.__table.frame, drawn: window.__table.drawn };
    });
  }

  // Own processor time by function between the answer's end and the frame, summed over five runs.
  async function profiled(page, step) {
    const cdp = await page.context().newCDPSession(page);
    await cdp.send('Profiler.enable');
    await cdp.send('Profiler.setSamplingInterval', { interval: 100 });
    const sum = new Map();
    for (let i = 0; i < 5; i++) {
      await cdp.send('Profiler.start');
      const run = await traced(page, step);
      const { profile: p } = await cdp.send('Profiler.stop');
      for (const [fn, ms] of topFunctions(p, run.work.from, run.work.to, Infinity).top) sum.set(fn, (sum.get(fn) ?? 0) + ms);
    }
    await cdp.detach();
    return { total: [...sum.values()].reduce((a, b) => a + b, 0), top: [...sum].sort((a, b) => b[1] - a[1]).slice(0, 15) };
  }

  if (profile) {
    const { page } = builds.at(-1);
    for (const [label, step] of [['crosstable', () => table(page)], ['list with mini boards', () => list(page, true)]]) {
      await step(); // warm
      const { total, top } = await profiled(page, step);
      console.log(`CPU profile, ${label}, from the answer's end to the frame, five runs: ${total.toFixed(1)} ms sampled; own time:`);
      for (const [fn, ms] of top) console.log(`  ${ms.toFixed(1).padStart(7)} ms  ${fn}`);
      console.log('');
    }
  }

  // With boards first (the plug stays out once removed), each case after a warm-up run, the builds alternating.
  const cases = only === 'table' ? ['table'] : only === 'list' ? [true, false] : [true, false, 'table'];
  for (const c of cases) {
    const step = (b) => (c === 'table' ? table(b.page) : list(b.page, c));
    for (const b of builds) await step(b);
    for (let i = 0; i < runs; i++) {
      for (const b of builds) b.results[c].push(await traced(b.page, () => step(b)));
    }
  }

  const f = (v) => v.toFixed(1);
  const when = new Date().toISOString().slice(0, 16).replace('T', ' ');
  console.log(`${when} UTC, Chromium ${browser.version()}, ${runs} runs each, ${os.availableParallelism()} logical processors, load average ${os.loadavg().map((l) => l.toFixed(0)).join(' / ')} (1 / 5 / 15 min)`);
  console.log('');
  console.log("Medians in ms from the answer's end (p90 in brackets). Wall: to the 200th row or the table standing, and to the next frame. Main thread, in the same span (to the frame): the time it spent inside tasks, the processor time those tasks got, and of it style and layout, and paint. Drawn: to the end of that frame's style, layout and paint, by the wall clock, the main thread's processor time and of it style and layout.");
  console.log('');
  console.log('| case | build | wall: stands | wall: next frame | main thread: in tasks | main thread: processor | style + layout | paint | drawn: wall | drawn: processor | drawn: style + layout |');
  console.log('|---|---|---|---|---|---|---|---|---|---|---|');
  const label = { true: '200 rows with mini boards', false: '200 rows without mini boards', table: 'crosstable, 15 rows with details' };
  for (const c of cases) {
    for (const b of builds) {
      const rows = b.results[c];
      if (c !== 'table' && rows.some((r) => r.boards !== c)) throw new Error('the boards were not as asked');
      const cell = (xs) => {
        const s = stats(xs);
        return `${f(s.median)} (${f(s.p90)})`;
      };
      console.log(`| ${label[c]} | ${b.name} | ${cell(rows.map((r) => r.stood - r.answer))} | ${cell(rows.map((r) => r.frame - r.answer))} | ${cell(rows.map((r) => r.work.task))} | ${cell(rows.map((r) => r.work.cpu))} | ${cell(rows.map((r) => r.work.styleLayout))} | ${cell(rows.map((r) => r.work.paint))} | ${cell(rows.map((r) => r.drawn - r.answer))} | ${cell(rows.map((r) => r.toDrawn.cpu))} | ${cell(rows.map((r) => r.toDrawn.styleLayout))} |`);
    }
  }
} finally {
  for (const b of builds) await b.context?.close();
  await browser.close();
  for (const b of builds) await b.standin.close();
}
