#!/usr/bin/env python3
"""The check of bench/peer/peer.sh for pages of text, paths and line art, whose marks have no
rectangle to compare by: two raw outputs of one page (PBM, PGM or PPM) compared tile by tile.
Standard library only.

  peer_check_drawn.py [--placed] RIP.pnm PEER.pnm

Judged: the same size and kind; every tile's ink (its mean darkness) alike; and where a tile
holds ink, with --placed, its marks in the same place: the shift that best lines up the tile's
column and row profiles of ink at most MAX_SHIFT pixels (pages of glyphs and lines; the large
repeating shapes of a filled path line up at several shifts, so there the shift is only
reported). Each renderer rasterises its own way: the peer marks every pixel a shape touches,
riprender those whose centre the shape covers (and its own hinted glyphs), so edges grow by up
to a pixel on every side, which darkens tiles of thin slivers and one-pixel lines; hence the
wide TOLERANCE.
"""
import sys

from peer_check import read_pnm

TILE = 256
TOLERANCE = 48      # mean difference of a tile's darkness allowed, levels of 255
MAX_SHIFT = 2       # pixels
SEARCH = 4          # shifts tried each way


def grey_rows(image, left, top, right, bottom):
    """The tile's rows as lists of darkness (0 white to 255 black, first channel)."""
    kind, width, _, _, at, data = image
    rows = []
    if kind == "P4":
        stride = (width + 7) // 8
        for y in range(top, bottom):
            bits = data[at + y * stride:at + (y + 1) * stride]
            rows.append([255 if bits[x >> 3] >> (7 - (x & 7)) & 1 else 0 for x in range(left, right)])
        return rows
    channels = 3 if kind == "P6" else 1
    stride = width * channels
    for y in range(top, bottom):
        row = data[at + y * stride + left * channels:at + y * stride + right * channels:channels]
        rows.append([255 - v for v in row])
    return rows


def best_shift(a, b):
    """The shift of profile b against a (a[i] ~ b[i + s]) with the least difference."""
    n = len(a)
    best, best_cost = 0, None
    for s in range(-SEARCH, SEARCH + 1):
        cost = sum(abs(a[i] - b[i + s]) for i in range(max(0, -s), min(n, n - s)))
        if best_cost is None or cost < best_cost:
            best, best_cost = s, cost
    return best


def compare(rip_path, peer_path, placed):
    rip, peer = read_pnm(rip_path), read_pnm(peer_path)
    if rip[:3] != peer[:3]:
        print(f"  size or kind differs: riprender {rip[:3]}, peer {peer[:3]}")
        return False
    _, width, height = rip[:3]
    ok, worst_tone, worst_shift, inked, total_a, total_b = True, 0.0, 0, 0, 0, 0
    for top in range(0, height - TILE + 1, TILE):
        for left in range(0, width - TILE + 1, TILE):
            a = grey_rows(rip, left, top, left + TILE, top + TILE)
            b = grey_rows(peer, left, top, left + TILE, top + TILE)
            sa, sb = sum(map(sum, a)), sum(map(sum, b))
            total_a, total_b = total_a + sa, total_b + sb
            tone = abs(sa - sb) / (TILE * TILE)
            worst_tone = max(worst_tone, tone)
            if tone > TOLERANCE:
                print(f"  tile at ({left}, {top}): darkness {sa / TILE ** 2:.1f} against {sb / TILE ** 2:.1f} (DIFFERS)")
                ok = False
            if sa < 255 * TILE or sb < 255 * TILE:
                continue  # too little ink to place
            inked += 1
            columns = best_shift([sum(c) for c in zip(*a)], [sum(c) for c in zip(*b)])
            rows = best_shift([sum(r) for r in a], [sum(r) for r in b])
            shift = max(abs(columns), abs(rows))
            worst_shift = max(worst_shift, shift)
            if shift > MAX_SHIFT and placed:
                print(f"  tile at ({left}, {top}): marks moved by ({columns}, {rows}) pixels (DIFFERS)")
                ok = False
    ink = total_b / total_a if total_a else 1.0
    print(f"  {width} x {height} {rip[0]}: {inked} inked tiles, largest darkness difference {worst_tone:.1f} "
          f"levels, largest shift {worst_shift} pixels{'' if placed else ' (not judged)'}, peer's ink {ink:.3f} of riprender's "
          f"({'alike' if ok else 'NOT alike'})")
    return ok


if __name__ == "__main__":
    args = sys.argv[1:]
    placed = args[:1] == ["--placed"]
    if placed:
        args = args[1:]
    if len(args) != 2:
        print(__doc__, file=sys.stderr)
        sys.exit(2)
    sys.exit(0 if compare(args[0], args[1], placed) else 1)
