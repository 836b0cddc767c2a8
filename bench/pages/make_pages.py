#!/usr/bin/env python3
"""Writes the benchmark pages: a page of 10-point text, a complex filled path and cosmetic line
art, each an A4 page at 600 dpi. Run from this folder; the pages are kept in the repository."""
import json
import math
import random

PAGE = {"size": "A4", "resolution": 600, "band_height": 128, "format": "rgb"}

WORDS = ("the quick brown fox jumps over a lazy dog while printers stream bands of pixels "
         "through raster modules that halftone grey and colour into dots on paper").split()


def write(name, operations, driver=None):
    doc = {"page": PAGE, "driver": driver or {}, "operations": operations}
    with open(name, "w") as f:
        json.dump(doc, f, indent=1)
        f.write("\n")


def text_page():
    rng = random.Random(7)
    ops = []
    y = 20.0
    while y < 280:
        words, line = [], 0
        while line < 95:
            w = rng.choice(WORDS)
            words.append(w)
            line += len(w) + 1
        ops.append({"op": "text", "at": [15, round(y, 2)], "text": " ".join(words), "font": "Arial", "size": 10})
        y += 4.3
    write("text.json", ops)


def star(cx, cy, r_out, r_in, points, turn=0.0):
    pts = []
    for k in range(2 * points):
        r = r_out if k % 2 == 0 else r_in
        a = turn + math.pi * k / points
        pts.append([round(cx + r * math.sin(a), 3), round(cy - r * math.cos(a), 3)])
    return pts


def path_page():
    # One path of many self-intersecting figures: stars, a spiral of Beziers and a polygon with
    # hundreds of crossings per row.
    figures = []
    for row in range(6):
        for col in range(4):
            figures.append({"points": star(40 + 45 * col, 40 + 42 * row, 20, 8, 7 + row + col, 0.1 * col), "closed": True})
    rng = random.Random(11)
    zig = [[15, 280]]
    for k in range(400):
        zig.append([round(15 + 180 * rng.random(), 3), round(275 + (5 if k % 2 else -15) * rng.random(), 3)])
    figures.append({"points": zig, "closed": True})
    spiral = [[105, 150]]
    for k in range(60):
        a0, a1 = k * 0.5, (k + 1) * 0.5
        r0, r1 = 2 + 1.5 * a0, 2 + 1.5 * a1
        p = lambda a, r: [round(105 + r * math.cos(a), 3), round(150 + r * math.sin(a), 3)]
        spiral.append({"bezier": [p(a0 + 0.17, r0 + 0.3), p(a1 - 0.17, r1 - 0.3), p(a1, r1)]})
    figures.append({"points": spiral, "closed": True})
    write("path.json", [{"op": "path", "figures": figures, "fill": {"colour": "#204080"}, "fill_rule": "alternate"}])


def lineart_page():
    rng = random.Random(5)
    ops = []
    for k in range(0, 181, 3):  # a grid
        ops.append({"op": "path", "figures": [{"points": [[15 + k, 15], [15 + k, 282]]}], "stroke": {"colour": "#000000"}})
    for k in range(0, 268, 3):
        ops.append({"op": "path", "figures": [{"points": [[15, 15 + k], [195, 15 + k]]}], "stroke": {"colour": "#000000"}})
    for _ in range(400):  # lines at every angle
        x, y = 15 + 180 * rng.random(), 15 + 267 * rng.random()
        a, r = 2 * math.pi * rng.random(), 5 + 40 * rng.random()
        ops.append({"op": "path", "figures": [{"points": [[round(x, 3), round(y, 3)],
                    [round(min(195, max(15, x + r * math.cos(a))), 3), round(min(282, max(15, y + r * math.sin(a))), 3)]]}],
                    "stroke": {"colour": "#000000"}})
    write("lineart.json", ops, {"thin_line_mode": True})


text_page()
path_page()
lineart_page()
