#!/usr/bin/python3
"""Prints the outlines of a font's chess glyphs (U+2654 to U+265F) as JSON, for make.mjs.

Usage: glyphs.py FONT_FILE
Each glyph: its whole outline and its outer contours alone (those inside no other contour's box), as SVG path
data in font units with y pointing up, and the glyph's box. Needs Debian's python3-fonttools.
"""
import json
import sys

from fontTools.pens.boundsPen import BoundsPen
from fontTools.pens.recordingPen import DecomposingRecordingPen
from fontTools.pens.svgPathPen import SVGPathPen
from fontTools.ttLib import TTFont


def contours(recording):
    out, current = [], []
    for op, args in recording.value:
        current.append((op, args))
        if op in ('closePath', 'endPath'):
            out.append(current)
            current = []
    if current:
        out.append(current)
    return out


def replay(ops, pen):
    for op, args in ops:
        getattr(pen, op)(*args)


def main(path):
    font = TTFont(path)
    glyphs = font.getGlyphSet()
    cmap = font.getBestCmap()
    result = {}
    for cp in range(0x2654, 0x2660):
        name = cmap.get(cp)
        if name is None:
            sys.exit(f'{path} has no glyph for U+{cp:04X}')
        rec = DecomposingRecordingPen(glyphs)
        glyphs[name].draw(rec)
        parts = []
        for ops in contours(rec):
            bp = BoundsPen(glyphs)
            replay(ops, bp)
            sp = SVGPathPen(glyphs)
            replay(ops, sp)
            parts.append((bp.bounds, sp.getCommands()))
        inside = lambda a, b: a != b and a[0] >= b[0] and a[1] >= b[1] and a[2] <= b[2] and a[3] <= b[3]
        outer = [d for box, d in parts if box and not any(inside(box, other) for other, _ in parts if other)]
        whole = SVGPathPen(glyphs)
        glyphs[name].draw(whole)
        bp = BoundsPen(glyphs)
        glyphs[name].draw(bp)
        result[f'{cp:04X}'] = {'d': whole.getCommands(), 'outer': outer, 'box': bp.bounds}
    json.dump({'unitsPerEm': font['head'].unitsPerEm, 'glyphs': result}, sys.stdout)


if __name__ == '__main__':
    main(sys.argv[1])
