#!/usr/bin/env python3
"""The Windows game's icon, drawn from the desktop icon's SVG.

    python3 tools/icon.py            writes game/viselica.ico
    python3 tools/icon.py --check    fails when game/viselica.ico is not what
                                     the SVG draws now
    python3 tools/icon.py --png N F  writes the N-pixel picture to F, to look at
    python3 tools/icon.py --web      writes the web page's icons to console/web/page/:
                                     192 and 512 pixels, and a maskable 512 (the
                                     tile's colour to the edges, the drawing in
                                     the middle 80%, where every mask keeps it)
    python3 tools/icon.py --apple F  writes the home-screen icon of iOS to F (the web
                                     build does): 180 pixels, opaque, the tile's
                                     colour to the edges, since iOS rounds the
                                     corners itself and fills what is transparent
                                     with black

The SVG holds only rect (with rx), line (round caps) and circle, filled or
stroked in #rrggbb colours, in a viewBox from 0 0: this draws them in order,
sampled 4 by 4 in every pixel, and packs each size as a PNG in the .ico, as
Windows Vista and later read it. Only the standard library is needed.
"""

import math
import os
import struct
import sys
import xml.etree.ElementTree as ET
import zlib

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SVG = os.path.join(ROOT, "share", "icons", "hicolor", "scalable", "apps", "viselica.svg")
ICO = os.path.join(ROOT, "game", "viselica.ico")
PAGE = os.path.join(ROOT, "console", "web", "page")
SIZES = (16, 24, 32, 48, 64, 128)
SAMPLES = 4  # a side of the grid of samples in a pixel


def colour(text):
    if text in (None, "none"):
        return None
    if not (len(text) == 7 and text[0] == "#"):
        raise ValueError(f"colour {text!r}: only #rrggbb is drawn")
    return tuple(int(text[i:i + 2], 16) for i in (1, 3, 5))


def shapes(svg_text):
    """(viewBox side, [(inside(x, y), rgb)]) in painting order."""
    root = ET.fromstring(svg_text)
    _, _, width, height = (float(v) for v in root.get("viewBox").split())
    if width != height:
        raise ValueError("the icon must be square")
    drawn = []
    for node in root:
        tag = node.tag.split("}")[-1]
        f = lambda name, default=0.0: float(node.get(name, default))  # noqa: E731
        fill, stroke = colour(node.get("fill")), colour(node.get("stroke"))
        half = f("stroke-width", 1.0) / 2
        if tag == "rect":
            x, y, w, h, r = f("x"), f("y"), f("width"), f("height"), f("rx")

            def inside(px, py, x=x, y=y, w=w, h=h, r=r):
                # The distance from the rectangle shrunk by r, at most r.
                dx = max(x + r - px, 0.0, px - (x + w - r))
                dy = max(y + r - py, 0.0, py - (y + h - r))
                return x <= px <= x + w and y <= py <= y + h and dx * dx + dy * dy <= r * r
            drawn.append((inside, fill))
        elif tag == "line":
            x1, y1, x2, y2 = f("x1"), f("y1"), f("x2"), f("y2")

            def inside(px, py, x1=x1, y1=y1, x2=x2, y2=y2, half=half):
                dx, dy = x2 - x1, y2 - y1
                t = max(0.0, min(1.0, ((px - x1) * dx + (py - y1) * dy) / (dx * dx + dy * dy)))
                return math.hypot(px - x1 - t * dx, py - y1 - t * dy) <= half
            drawn.append((inside, stroke))
        elif tag == "circle":
            cx, cy, r = f("cx"), f("cy"), f("r")
            if fill:
                drawn.append((lambda px, py, cx=cx, cy=cy, r=r: math.hypot(px - cx, py - cy) <= r,
                              fill))
            if stroke:
                drawn.append((lambda px, py, cx=cx, cy=cy, r=r, half=half:
                              abs(math.hypot(px - cx, py - cy) - r) <= half, stroke))
        elif tag != "title":
            raise ValueError(f"<{tag}> is not drawn here")
    return width, drawn


def maskable(side, drawn):
    """The shapes drawn in the middle 80%, over the first shape's colour to the edges."""
    inset = side * 0.1
    moved = [(lambda px, py, inside=inside: inside((px - inset) / 0.8, (py - inset) / 0.8), rgb)
             for inside, rgb in drawn[1:]]
    return [(lambda px, py: True, drawn[0][1])] + moved


def opaque(drawn):
    """The shapes over the first shape's colour to the edges."""
    return [(lambda px, py: True, drawn[0][1])] + drawn[1:]


def pixels(side, size, drawn):
    """RGBA rows of the icon at `size` pixels."""
    scale = side / size
    rows = []
    for row in range(size):
        line = bytearray()
        for column in range(size):
            r = g = b = a = 0
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    px = (column + (sx + 0.5) / SAMPLES) * scale
                    py = (row + (sy + 0.5) / SAMPLES) * scale
                    for inside, rgb in reversed(drawn):  # the topmost shape that covers it
                        if inside(px, py):
                            r, g, b, a = r + rgb[0], g + rgb[1], b + rgb[2], a + 1
                            break
            n = SAMPLES * SAMPLES
            line += bytes((r // a, g // a, b // a, a * 255 // n) if a else (0, 0, 0, 0))
        rows.append(bytes(line))
    return rows


def png(size, rows):
    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data +
                struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))
    raw = b"".join(b"\0" + row for row in rows)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def ico(svg_text):
    side, drawn = shapes(svg_text)
    images = [png(size, pixels(side, size, drawn)) for size in SIZES]
    head = struct.pack("<HHH", 0, 1, len(images))
    offset = len(head) + 16 * len(images)
    entries = b""
    for size, image in zip(SIZES, images):
        entries += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(image), offset)
        offset += len(image)
    return head + entries + b"".join(images)


def main():
    with open(SVG, encoding="utf-8") as f:
        svg_text = f.read()
    if sys.argv[1:2] == ["--png"]:
        side, drawn = shapes(svg_text)
        size = int(sys.argv[2])
        with open(sys.argv[3], "wb") as f:
            f.write(png(size, pixels(side, size, drawn)))
        return 0
    if sys.argv[1:2] == ["--apple"]:
        side, drawn = shapes(svg_text)
        with open(sys.argv[2], "wb") as f:
            f.write(png(180, pixels(side, 180, opaque(drawn))))
        return 0
    if sys.argv[1:2] == ["--web"]:
        side, drawn = shapes(svg_text)
        for name, size, shown in (("icon-192.png", 192, drawn), ("icon-512.png", 512, drawn),
                                  ("icon-maskable-512.png", 512, maskable(side, drawn))):
            with open(os.path.join(PAGE, name), "wb") as f:
                f.write(png(size, pixels(side, size, shown)))
        return 0
    made = ico(svg_text)
    if sys.argv[1:] == ["--check"]:
        with open(ICO, "rb") as f:
            if f.read() != made:
                print("game/viselica.ico is behind the SVG: python3 tools/icon.py", file=sys.stderr)
                return 1
        return 0
    with open(ICO, "wb") as f:
        f.write(made)
    return 0


if __name__ == "__main__":
    sys.exit(main())
