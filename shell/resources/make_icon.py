#!/usr/bin/env python3
"""Draws the program's icon, veldakorrin.png: a white rook on a rounded square, 256x256 RGBA.

Standard library only, so the committed PNG can be redrawn anywhere and comes out byte for byte the same:
    python3 make_icon.py [output.png [size]]
The web application's touch icon is the same drawing at 180 pixels:
    python3 make_icon.py ../../webapp/icons/icon-180.png 180
"""
import struct
import sys
import zlib
from pathlib import Path

SIZE = 256
SAMPLES = 4  # per axis; edges are smoothed by coverage
FIELD = (15, 118, 110)  # teal
PIECE = (255, 255, 255)

# The tile: a rounded square with a margin so the mark does not touch the edge of the image.
TILE = (8.0, 8.0, 248.0, 248.0)
TILE_RADIUS = 52.0


def in_rounded_rect(x, y, left, top, right, bottom, radius):
    if x < left or x > right or y < top or y > bottom:
        return False
    cx = min(max(x, left + radius), right - radius)
    cy = min(max(y, top + radius), bottom - radius)
    return (x - cx) ** 2 + (y - cy) ** 2 <= radius ** 2


def in_trapezoid(x, y, top, bottom, top_left, top_right, bottom_left, bottom_right):
    if y < top or y > bottom:
        return False
    t = (y - top) / (bottom - top)
    return top_left + t * (bottom_left - top_left) <= x <= top_right + t * (bottom_right - top_right)


def in_rook(x, y):
    return (
        in_rounded_rect(x, y, 66, 186, 190, 206, 6)  # foot
        or in_rounded_rect(x, y, 80, 170, 176, 190, 4)  # plinth
        or in_trapezoid(x, y, 104, 172, 98, 158, 88, 168)  # tower
        or in_rounded_rect(x, y, 82, 90, 174, 108, 4)  # collar
        or in_rounded_rect(x, y, 82, 52, 106, 94, 3)  # merlons
        or in_rounded_rect(x, y, 116, 52, 140, 94, 3)
        or in_rounded_rect(x, y, 150, 52, 174, 94, 3)
        or in_rounded_rect(x, y, 82, 74, 174, 94, 0)  # parapet below the merlons
    )


def pixel(px, py, scale=1.0):
    tile = piece = 0
    for sy in range(SAMPLES):
        y = (py + (sy + 0.5) / SAMPLES) * scale
        for sx in range(SAMPLES):
            x = (px + (sx + 0.5) / SAMPLES) * scale
            if in_rounded_rect(x, y, *TILE, TILE_RADIUS):
                tile += 1
                if in_rook(x, y):
                    piece += 1
    if tile == 0:
        return (0, 0, 0, 0)
    share = piece / tile
    rgb = tuple(round(f + share * (p - f)) for f, p in zip(FIELD, PIECE))
    return rgb + (round(255 * tile / SAMPLES ** 2),)


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))


def png(rows):
    raw = b"".join(b"\x00" + bytes(v for p in row for v in p) for row in rows)
    header = struct.pack(">IIBBBBB", len(rows[0]), len(rows), 8, 6, 0, 0, 0)
    return (
        b"\x89PNG\r\n\x1a\n"
        + chunk(b"IHDR", header)
        + chunk(b"IDAT", zlib.compress(raw, 9))
        + chunk(b"IEND", b"")
    )


def main():
    out = Path(sys.argv[1]) if len(sys.argv) > 1 else Path(__file__).with_name("veldakorrin.png")
    size = int(sys.argv[2]) if len(sys.argv) > 2 else SIZE
    rows = [[pixel(x, y, SIZE / size) for x in range(size)] for y in range(size)]
    out.write_bytes(png(rows))


if __name__ == "__main__":
    main()
