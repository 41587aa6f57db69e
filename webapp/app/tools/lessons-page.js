// The chess lessons: a list with the progress of each, and a lesson's text with diagrams and its tasks played
// on the board. Open to everyone; the progress stays on this device and nothing is sent.

import { sanText } from '../chess.js';
import { getLang, t } from '../i18n.js';
import {
  SOLVED_KEY,
  describeDiagram,
  isSolution,
  moveUci,
  neighbours,
  normalizeLessons,
  playTask,
  progress,
  sideToMove,
  solvedList,
  taskKey,
  uciMove,
  withSolved,
} from './lessons.js';
import '../ui/board.js';
import { html, render } from '../ui/dom.js';
import { empty, errorText, loading } from '../ui/parts.js';

const TTL = 3600000;

const draw = (ctx, tpl) => render(ctx.el, html`<div data-view="lessons">${tpl}</div>`);
const lessonPath = (id) => `/lernen/${encodeURIComponent(id)}`;

function listPage(lessons, solved) {
  if (!lessons.length) return html`<p>${t('learn.intro')}</p>${empty(t('learn.none'))}`;
  return html`<p>${t('learn.intro')}</p><ol class="card lesson-list">${lessons.map((l, i) => {
    const p = progress(l, solved);
    return html`<li><a class="link-row" href="${lessonPath(l.id)}" data-link><span class="lesson-no">${i + 1}</span><span class="row-main"><strong>${l.title}</strong>${
      p.tasks ? html`<small class="muted" data-progress>${t('learn.progress', { n: p.solved, m: p.tasks })}${p.solved === p.tasks ? ' ✓' : ''}</small>` : ''
    }</span></a></li>`;
  })}</ol>`;
}

function textSection(s, i) {
  return html`<section class="card lesson-text"><p>${s.text}</p>${s.fen ? html`<vk-board class="lesson-diagram" role="img" data-diagram="${i}"></vk-board>` : ''}</section>`;
}

function taskSection(s, i, solvedBefore) {
  return html`<section class="card lesson-task" data-task="${i}">
    <h2 class="card-title">${t('learn.task')}</h2>
    <p>${s.text}</p>
    <p class="muted">${t(sideToMove(s.fen) === 'b' ? 'learn.blackToMove' : 'learn.whiteToMove')}</p>
    <vk-board class="lesson-board"></vk-board>
    <p class="lesson-feedback" role="status" aria-live="polite" data-feedback>${solvedBefore ? t('learn.solvedBefore') : ''}</p>
    <div class="btn-row"><button type="button" class="btn btn-secondary" data-solution>${t('learn.showSolution')}</button><button type="button" class="btn btn-secondary" data-again hidden>${t('learn.again')}</button></div>
  </section>`;
}

function lessonPage(lessons, lesson, solved) {
  const { index, prev, next } = neighbours(lessons, lesson.id);
  return html`<p class="muted">${t('learn.lessonOf', { n: index + 1, m: lessons.length })}</p>
    ${lesson.sections.map((s, i) => (s.type === 'task' ? taskSection(s, i, solved.includes(taskKey(lesson.id, i))) : textSection(s, i)))}
    <nav class="lesson-nav btn-row" aria-label="${t('learn.navLabel')}">${
      prev ? html`<a class="btn btn-secondary" rel="prev" href="${lessonPath(prev.id)}" data-link>‹ ${prev.title}</a>` : html`<span></span>`
    }${next ? html`<a class="btn btn-secondary" rel="next" href="${lessonPath(next.id)}" data-link>${next.title} ›</a>` : html`<a class="btn btn-secondary" href="/lernen" data-link>${t('learn.all')}</a>`}</nav>`;
}

const coords = (platform) => platform.prefs.get('coords', true) !== false;

function setUpDiagrams(ctx, lesson) {
  for (const board of ctx.el.querySelectorAll('[data-diagram]')) {
    const s = lesson.sections[Number(board.dataset.diagram)];
    board.coords = coords(ctx.platform);
    board.setPosition(s.fen, 'std');
    board.marks = s.squares;
    board.interactive = false;
    board.label = `${t('learn.diagram')}: ${describeDiagram(s.fen, s.squares, t)}`;
  }
}

// A task's pieces on the page.
const partsOf = (lesson, box) => ({
  task: lesson.sections[Number(box.dataset.task)],
  key: taskKey(lesson.id, Number(box.dataset.task)),
  board: box.querySelector('vk-board'),
  feedback: box.querySelector('[data-feedback]'),
  solution: box.querySelector('[data-solution]'),
  again: box.querySelector('[data-again]'),
});

function setBoard(p, fen, last, interactive) {
  p.board.setPosition(fen, 'std');
  p.board.lastMove = last ? { from: last.from, to: last.to } : null;
  p.board.interactive = interactive;
  p.board.label = `${t('learn.taskBoard')} ${describeDiagram(fen, [], t)}`;
}

function feedback(p, text, state) {
  p.feedback.textContent = text;
  p.feedback.classList.toggle('is-correct', state === 'correct');
  p.feedback.classList.toggle('is-wrong', state === 'wrong');
}

function finished(p, played, move, text, state) {
  setBoard(p, played.fen, move, false);
  feedback(p, text, state);
  p.again.hidden = false;
  p.solution.hidden = true;
}

function reset(p) {
  setBoard(p, p.task.fen, null, true);
  feedback(p, '', null);
  p.again.hidden = true;
  p.solution.hidden = false;
}

function setUpTasks(ctx, lesson) {
  for (const box of ctx.el.querySelectorAll('[data-task]')) {
    const p = partsOf(lesson, box);
    p.board.coords = coords(ctx.platform);
    p.board.orientation = sideToMove(p.task.fen) === 'b' ? 'black' : 'white';
    setBoard(p, p.task.fen, null, true);
  }
}

// A move on a task's board: the solution is kept as solved on this device, any other is taken back.
function onMove(ctx, lesson, e) {
  const box = e.target.closest?.('[data-task]');
  if (!box) return;
  const { prefs } = ctx.platform;
  const p = partsOf(lesson, box);
  const move = e.detail;
  const played = playTask(p.task, move);
  if (played && isSolution(p.task, move)) {
    prefs.set(SOLVED_KEY, withSolved(solvedList(prefs.get(SOLVED_KEY, [])), p.key));
    finished(p, played, move, t('learn.correct', { san: sanText(played.san, 'en') }), 'correct');
    return;
  }
  setBoard(p, p.task.fen, null, true);
  feedback(p, t('learn.tryAgain', { san: played ? sanText(played.san, 'en') : moveUci(move) }), 'wrong');
}

function onClick(ctx, lesson, e) {
  const box = e.target.closest?.('[data-task]');
  if (!box) return;
  const p = partsOf(lesson, box);
  if (e.target.closest('[data-solution]')) {
    const move = uciMove(p.task.solutions[0]);
    const played = playTask(p.task, move);
    if (!played) return;
    finished(p, played, move, t('learn.solution', { san: sanText(played.san, 'en') }), null);
    p.again.focus({ preventScroll: true });
  } else if (e.target.closest('[data-again]')) {
    reset(p);
    p.board.focus({ preventScroll: true });
  }
}

export default async function lessons(ctx) {
  const id = ctx.params.id;
  ctx.setHeader(t('learn.title'), id === undefined ? '/hilfsmittel' : '/lernen');
  draw(ctx, loading());
  let answer;
  try {
    answer = await ctx.api.get('/api/site/lessons', { lang: getLang() }, { auth: false, ttl: TTL, offline: true });
  } catch (err) {
    if (!ctx.isCurrent()) return;
    draw(ctx, empty(err?.code === 'lessons_unavailable' ? t('learn.unavailable') : errorText(err)));
    return;
  }
  if (!ctx.isCurrent()) return;
  const all = normalizeLessons(answer);
  const solved = solvedList(ctx.platform.prefs.get(SOLVED_KEY, []));

  if (id === undefined) {
    draw(ctx, listPage(all, solved));
    return;
  }
  const lesson = all.find((l) => l.id === id);
  if (!lesson) {
    draw(ctx, html`<section class="card" data-state="not-found"><p>${t('learn.notFound')}</p><p><a class="btn btn-secondary" href="/lernen" data-link>${t('learn.all')}</a></p></section>`);
    return;
  }
  ctx.setHeader(lesson.title, '/lernen');
  draw(ctx, lessonPage(all, lesson, solved));
  setUpDiagrams(ctx, lesson);
  setUpTasks(ctx, lesson);
  ctx.listen(ctx.el, 'vk-move', (e) => onMove(ctx, lesson, e));
  ctx.el.onclick = (e) => onClick(ctx, lesson, e);
}
