// The DOM kit: the escaping template, the cleaner for HTML from the API, notices and the confirmation
// dialog. Markup is built only with html; values are escaped unless marked raw.

import { t } from '../i18n.js';
import { classifyLink } from '../links.js';

const MARKUP = Symbol('markup');
const ESCAPES = { '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' };

// One class for every piece of markup: the objects share their shape, and a page draws thousands of them.
class Markup {
  constructor(s) {
    this[MARKUP] = s;
    Object.freeze(this);
  }

  toString() {
    return this[MARKUP];
  }
}

function markup(s) {
  return new Markup(s);
}

function isMarkup(v) {
  return v !== null && typeof v === 'object' && typeof v[MARKUP] === 'string';
}

const SPECIAL = /[&<>"']/;

export function esc(value) {
  const s = String(value ?? '');
  // Most values hold nothing to escape; testing is far cheaper than replacing.
  return SPECIAL.test(s) ? s.replace(/[&<>"']/g, (c) => ESCAPES[c]) : s;
}

export function raw(s) {
  return markup(String(s ?? ''));
}

function insert(v) {
  if (v === null || v === undefined || v === false) return '';
  // A number's text never needs escaping.
  if (typeof v === 'number') return String(v);
  if (Array.isArray(v)) return v.map(insert).join('');
  if (isMarkup(v)) return v[MARKUP];
  return esc(v);
}

export function html(strings, ...values) {
  let out = strings[0];
  for (let i = 0; i < values.length; i++) out += insert(values[i]) + strings[i + 1];
  return markup(out);
}

export function toString(tpl) {
  return isMarkup(tpl) ? tpl[MARKUP] : esc(tpl);
}

export function render(el, tpl) {
  el.innerHTML = toString(tpl);
  return el;
}

// The element and its ancestors below `top`, outermost first.
function lineage(node, top) {
  const line = [];
  for (let n = node; n && n !== top; n = n.parentNode) line.unshift(n);
  return line;
}

/**
 * Renders like `render`, but `keep` (an element inside `el`) never leaves the document: it takes the place of the
 * new content's first element that matches `selector`, and everything around it is replaced. What the user is doing
 * with that element lives on: a drag with its pointer capture, the focus, the element's own state. Without such an
 * element at the same place in the new content, a plain render.
 */
export function renderKeeping(el, tpl, keep, selector) {
  const fresh = el.ownerDocument.createElement('template');
  fresh.innerHTML = toString(tpl);
  const twin = keep && keep !== el && el.contains(keep) ? fresh.content.querySelector(selector) : null;
  const was = twin ? lineage(keep, el) : [];
  const now = twin ? lineage(twin, fresh.content) : [];
  if (!twin || was.length !== now.length || was.some((n, i) => n.localName !== now[i].localName)) return render(el, tpl);
  was.forEach((kept, i) => {
    const place = now[i];
    for (const old of [...kept.parentNode.childNodes]) if (old !== kept) old.remove();
    const around = [...place.parentNode.childNodes];
    const at = around.indexOf(place);
    kept.before(...around.slice(0, at));
    kept.after(...around.slice(at + 1));
    if (kept === keep) return;
    for (const { name } of [...kept.attributes]) if (!place.hasAttribute(name)) kept.removeAttribute(name);
    for (const { name, value } of place.attributes) if (kept.getAttribute(name) !== value) kept.setAttribute(name, value);
  });
  return el;
}

export function $(selector, root = globalThis.document) {
  return root.querySelector(selector);
}

export function $$(selector, root = globalThis.document) {
  return [...root.querySelectorAll(selector)];
}

// ---------------------------------------------------------------------------------------------------
// sanitize

const HTML_NS = 'http://www.w3.org/1999/xhtml';
const ALLOWED = new Set(
  'b strong i em u br p ul ol li a img span div h2 h3 h4 h5 small table thead tbody tr td th font center hr'.split(' '),
);
const DROPPED = new Set(['script', 'style', 'iframe', 'object', 'embed', 'form']);
const ELEMENT = 1;
const TEXT = 3;

function cleanChildren(parent) {
  for (const node of [...parent.childNodes]) cleanNode(node);
}

function unwrap(el) {
  cleanChildren(el);
  el.replaceWith(...el.childNodes);
}

function isList(el) {
  return el.nodeType === ELEMENT && el.namespaceURI === HTML_NS && (el.localName === 'ul' || el.localName === 'ol');
}

function cleanNode(node) {
  if (node.nodeType === TEXT) return;
  if (node.nodeType !== ELEMENT) {
    node.remove();
    return;
  }
  // Decided by namespace and local name: an SVG or MathML element is never taken for its HTML namesake,
  // and foreign subtrees go with their content, since their text is parsed by other rules.
  if (node.namespaceURI !== HTML_NS || DROPPED.has(node.localName)) {
    node.remove();
    return;
  }
  const name = node.localName;
  if (!ALLOWED.has(name)) {
    unwrap(node);
    return;
  }
  for (const attr of [...node.attributes]) {
    const keep =
      attr.namespaceURI === null &&
      ((name === 'a' && attr.localName === 'href') ||
        (name === 'img' && (attr.localName === 'src' || attr.localName === 'alt')));
    if (!keep) node.removeAttributeNode(attr);
  }
  let external = false;
  if (name === 'a') {
    const link = classifyLink(node.getAttribute('href') ?? '', node.textContent);
    node.removeAttribute('href');
    if (link.kind === 'text') {
      unwrap(node);
      return;
    }
    if (link.kind === 'app') {
      node.setAttribute('href', link.path);
    } else {
      external = true;
      node.setAttribute('href', link.href);
      node.setAttribute('target', '_blank');
      node.setAttribute('rel', 'noopener noreferrer');
      node.setAttribute('class', 'ext-link');
      node.setAttribute('title', t('common.opensBrowser'));
    }
  }
  if (name === 'img') {
    if (!/^https:\/\//i.test(node.getAttribute('src') ?? '')) {
      node.remove();
      return;
    }
    node.setAttribute('loading', 'lazy');
  }
  cleanChildren(node);
  if (isList(node)) {
    // Screen readers read a nested list correctly only inside a list item.
    for (const child of [...node.children]) {
      if (!isList(child)) continue;
      const prev = child.previousElementSibling;
      if (prev && prev.localName === 'li') {
        prev.appendChild(child);
      } else {
        const li = node.ownerDocument.createElement('li');
        child.replaceWith(li);
        li.appendChild(child);
      }
    }
  }
  if (external) {
    const hint = node.ownerDocument.createElement('span');
    hint.className = 'sr-only';
    hint.textContent = ` (${t('common.opensBrowser')})`;
    node.appendChild(hint);
  }
}

export function sanitize(htmlText) {
  const tpl = globalThis.document.createElement('template');
  tpl.innerHTML = String(htmlText ?? '');
  cleanChildren(tpl.content);
  return tpl.innerHTML;
}

// ---------------------------------------------------------------------------------------------------
// Notices and the confirmation dialog

function toastBox(doc) {
  let box = doc.getElementById('toasts');
  if (!box) {
    box = doc.createElement('div');
    box.id = 'toasts';
    box.setAttribute('role', 'status');
    box.setAttribute('aria-live', 'polite');
    doc.body.appendChild(box);
  }
  return box;
}

export function toast(text, { error = false, action = null, actions = null, ms = 3500 } = {}) {
  const doc = globalThis.document;
  const note = doc.createElement('div');
  note.className = error ? 'toast toast-error' : 'toast';
  const label = doc.createElement('span');
  label.textContent = String(text ?? '');
  note.appendChild(label);
  for (const a of actions ?? (action ? [action] : [])) {
    const button = doc.createElement('button');
    button.type = 'button';
    button.textContent = a.label;
    button.addEventListener('click', () => {
      try {
        a.run?.();
      } finally {
        note.remove();
      }
    });
    note.appendChild(button);
  }
  toastBox(doc).appendChild(note);
  if (ms > 0) setTimeout(() => note.remove(), ms);
  return note;
}

// The confirmation dialog lives with the other dialogs' life (dialog.js).
export { confirmDialog } from './dialog.js';
