// The help page's rules: the program's own topics, texts split into paragraphs, and the service's questions
// and answers with only those links that lead to a page of this application. DOM-free.

import { websitePathToApp } from '../links.js';

export const TOPICS = Object.freeze(['move', 'ezf', 'offline', 'push', 'install']);

/** The paragraphs of a text: one per line, blank lines dropped. */
export function paragraphs(text) {
  return String(text ?? '')
    .split(/\r\n|\r|\n/)
    .map((line) => line.trim())
    .filter((line) => line !== '');
}

/**
 * The questions of a FAQ answer that can be shown: {question, paragraphs, link}, where link is {path, text}
 * for a web-site link that maps to a page of the application and null otherwise.
 */
export function faqItems(answer, toApp = websitePathToApp) {
  const items = Array.isArray(answer?.items) ? answer.items : [];
  return items
    .filter((item) => item && typeof item.question === 'string' && item.question.trim() !== '')
    .map((item) => {
      const path = typeof item.link?.path === 'string' ? toApp(item.link.path) : null;
      const text = typeof item.link?.text === 'string' ? item.link.text.trim() : '';
      return {
        question: item.question.trim(),
        paragraphs: paragraphs(item.answer),
        link: path && text ? { path, text } : null,
      };
    });
}
