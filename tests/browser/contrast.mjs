// Contrast as WCAG measures it, read in the page from computed styles: every shown text against what it stands
// on, and the marks that carry meaning (colour dots, stones, result bars) against theirs, by fill or outline. Runs inside the page
// through page.evaluate, so it holds no references outside itself.

/**
 * Answers {texts, marks, found}: texts and marks below their least contrast as {what, ratio, need}, and how many
 * of each mark were found. Chips and badges need 4.5:1, any other text 3:1, a mark 3:1 by its fill or by a line
 * around it. Board coordinates are left out: they are drawn in the board's own colours.
 */
export function measureContrast(markSelectors) {
  const ctx = document.createElement('canvas').getContext('2d', { willReadFrequently: true });
  ctx.canvas.width = ctx.canvas.height = 1;
  // Any colour the engine knows (hex, rgb, color(srgb …), color-mix) as [r, g, b, alpha 0..1].
  const parse = (css) => {
    ctx.clearRect(0, 0, 1, 1);
    ctx.fillStyle = 'rgba(0, 0, 0, 0)';
    ctx.fillStyle = css;
    ctx.fillRect(0, 0, 1, 1);
    const [r, g, b, a] = ctx.getImageData(0, 0, 1, 1).data;
    return [r, g, b, a / 255];
  };
  // Source-over compositing of two colours with alpha.
  const over = (top, under) => {
    const a = top[3] + under[3] * (1 - top[3]);
    if (a === 0) return [0, 0, 0, 0];
    return [0, 1, 2].map((i) => (top[i] * top[3] + under[i] * under[3] * (1 - top[3])) / a).concat(a);
  };
  const channel = (c) => {
    const s = c / 255;
    return s <= 0.03928 ? s / 12.92 : ((s + 0.055) / 1.055) ** 2.4;
  };
  const luminance = ([r, g, b]) => 0.2126 * channel(r) + 0.7152 * channel(g) + 0.0722 * channel(b);
  const ratio = (a, b) => {
    const [x, y] = [luminance(a), luminance(b)].sort((p, q) => q - p);
    return (x + 0.05) / (y + 0.05);
  };

  // The colours an element's own background may show: its colour, or each stop of a gradient over it.
  const COLOUR = /(rgba?|hsla?|color|oklch|oklab|lab|lch)\((?:[^()]|\([^()]*\))*\)|#[0-9a-f]{3,8}\b/gi;
  const layers = (el) => {
    const s = getComputedStyle(el);
    const base = parse(s.backgroundColor);
    const stops = (s.backgroundImage.match(COLOUR) ?? []).map(parse);
    return stops.length ? stops.map((stop) => over(stop, base)) : [base];
  };
  // Every opaque colour the element may stand on, from the canvas up through its ancestors' backgrounds.
  const backgrounds = (el) => {
    const chain = [];
    for (let e = el; e; e = e.parentElement) chain.push(e);
    let under = [[255, 255, 255, 1]];
    for (const e of chain.reverse()) {
      const own = layers(e).filter((c) => c[3] > 0);
      if (own.length) under = own.flatMap((c) => under.map((u) => over(c, u))).slice(0, 16);
    }
    return under;
  };
  const opacity = (el) => {
    let o = 1;
    for (let e = el; e; e = e.parentElement) o *= Number(getComputedStyle(e).opacity);
    return o;
  };
  const shown = (el) => {
    const r = el.getBoundingClientRect();
    if (r.width < 2 || r.height < 2 || r.bottom + scrollY <= 0 || r.right + scrollX <= 0) return false;
    if (getComputedStyle(el).visibility !== 'visible') return false;
    for (let e = el; e; e = e.parentElement) {
      const s = getComputedStyle(e);
      if (s.clipPath !== 'none' || (s.clip !== 'auto' && s.position === 'absolute')) return false;
    }
    return true;
  };
  const name = (el) => {
    const cls = typeof el.className === 'string' ? el.className.trim().split(/\s+/).filter(Boolean).join('.') : '';
    return el.tagName.toLowerCase() + (cls ? '.' + cls : '');
  };
  const path = (el) => [el.parentElement, el].filter(Boolean).map(name).join(' > ');

  const texts = [];
  const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
  const seen = new Set();
  for (let node = walker.nextNode(); node; node = walker.nextNode()) {
    const el = node.parentElement;
    if (!node.textContent.trim() || !el || seen.has(el)) continue;
    seen.add(el);
    if (el.closest('.co, script, style, template, option, [disabled], [aria-disabled="true"], .btn:disabled') || !shown(el)) continue;
    const s = getComputedStyle(el);
    const svg = el instanceof SVGElement;
    const ink = parse(svg ? s.fill : s.color);
    ink[3] *= opacity(el) * (svg ? Number(s.fillOpacity) : 1);
    const need = el.closest('.chip, .badge') ? 4.5 : 3;
    const worst = Math.min(...backgrounds(el).map((bg) => ratio(over(ink, bg), bg)));
    if (worst < need) texts.push({ what: `${path(el)} "${node.textContent.trim().slice(0, 30)}"`, ratio: Number(worst.toFixed(2)), need });
  }

  // The lines that outline a mark, each with the element it stands on: the mark's own border, and the border of
  // a frame that the mark fills from its top edge to its bottom edge (a share of a result bar).
  const edges = (el) => {
    const lines = [];
    const own = getComputedStyle(el);
    for (const side of ['Top', 'Right', 'Bottom', 'Left']) {
      if (parseFloat(own[`border${side}Width`]) >= 1) lines.push([own[`border${side}Color`], el.parentElement]);
    }
    const frame = el.parentElement;
    if (frame?.parentElement) {
      const f = getComputedStyle(frame);
      const [top, bottom] = [parseFloat(f.borderTopWidth), parseFloat(f.borderBottomWidth)];
      const [r, fr] = [el.getBoundingClientRect(), frame.getBoundingClientRect()];
      if (top >= 1 && bottom >= 1 && Math.abs(r.top - fr.top - top) < 1 && Math.abs(fr.bottom - bottom - r.bottom) < 1) {
        lines.push([f.borderTopColor, frame.parentElement]);
      }
    }
    return lines;
  };
  const against = (colour, el) => Math.min(...backgrounds(el).map((bg) => ratio(over(parse(colour), bg), bg)));

  const marks = [];
  const found = {};
  for (const selector of markSelectors) {
    found[selector] = 0;
    for (const el of document.querySelectorAll(selector)) {
      if (!shown(el)) continue;
      found[selector]++;
      // Apart by its fill, or by its best line.
      const best = Math.max(against(getComputedStyle(el).backgroundColor, el.parentElement), ...edges(el).map(([c, on]) => against(c, on)));
      if (best < 3) marks.push({ what: `${selector}: ${path(el)}`, ratio: Number(best.toFixed(2)), need: 3 });
    }
  }
  return { texts, marks, found };
}
