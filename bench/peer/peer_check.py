#!/usr/bin/env python3
"""Helpers of bench/peer/peer.sh: the page variants it renders, and the check that riprender and the
peer drew the same page (same size, and alike region by region). Standard library only.

  peer_check.py variants PAGE.json FOLDER   page-blend.json, page-noblend.json, blank.json
  peer_check.py pnm PAGE.json RIP.pnm PEER.pnm  compares raw outputs region by region
  peer_check.py png RIP.png PEER.png            compares PNG sizes and kinds
"""
import json
import os
import struct
import sys

# Operations whose raster operation reads the page: the PDF approximates them (see
# bench/peer/page_pdf.h), so regions they touch are reported but not judged.
PAGE_READING = {"fill": 0xF0, "pattern": 0xF0, "image": 0xCC}
TOLERANCE = 12  # mean difference allowed in a region, levels of 255 per channel
# 1-bit pages: each renderer screens grey its own way, and the peer's default screen prints
# mid-tones lighter (a grey of 128 comes out 56 % white, 64 comes out 31 %; up to 40 levels on
# the example page), so there a region may differ by more, and the tones of all regions must
# rise and fall together (their correlation at least MONO_CORRELATION).
MONO_TOLERANCE = 56
MONO_CORRELATION = 0.9


def variants(page, folder):
    with open(page) as f:
        script = json.load(f)
    base = os.path.dirname(os.path.abspath(page))
    for op in script["operations"]:
        if "file" in op:
            op["file"] = os.path.join(base, op["file"])
    with open(os.path.join(folder, "page-blend.json"), "w") as f:
        json.dump(script, f, indent=1)
    script["operations"] = [op for op in script["operations"] if op["op"] != "blend"]
    with open(os.path.join(folder, "page-noblend.json"), "w") as f:
        json.dump(script, f, indent=1)
    blank = {"page": dict(script["page"]), "operations": []}
    with open(os.path.join(folder, "blank.json"), "w") as f:
        json.dump(blank, f, indent=1)


def read_pnm(path):
    """(kind, width, height, maxval, data offset, file bytes); kind P4, P5 or P6."""
    with open(path, "rb") as f:
        data = f.read()
    fields, at = [], 0
    while len(fields) < (3 if data[:2] == b"P4" else 4):
        while data[at:at + 1].isspace():
            at += 1
        if data[at:at + 1] == b"#":
            at = data.index(b"\n", at) + 1
            continue
        end = at
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[at:end].decode())
        at = end
    at += 1  # the single white space before the pixels
    kind, width, height = fields[0], int(fields[1]), int(fields[2])
    maxval = int(fields[3]) if kind != "P4" else 1
    return kind, width, height, maxval, at, data


def region_means(image, left, top, right, bottom):
    """Mean level (0 to 255) per channel of a region (of continuous tones, from every second row)."""
    kind, width, _, _, at, data = image
    if kind == "P4":
        stride = (width + 7) // 8
        l8, r8 = (left + 7) // 8, right // 8  # whole bytes only
        if r8 <= l8:
            return None
        ink = pixels = 0
        for y in range(top, bottom):  # every row: screens repeat over a few rows
            row = data[at + y * stride + l8:at + y * stride + r8]
            ink += int.from_bytes(row, "big").bit_count()
            pixels += 8 * len(row)
        return [255.0 * (1 - ink / pixels)]  # 1 is black
    channels = 3 if kind == "P6" else 1
    stride = width * channels
    sums, count = [0] * channels, 0
    for y in range(top, bottom, 2):
        row = data[at + y * stride + left * channels:at + y * stride + right * channels]
        for c in range(channels):
            sums[c] += sum(row[c::channels])
        count += right - left
    return [s / count for s in sums]


def pixels(mm, dpi):
    return int(mm * dpi / 25.4 + 0.5)


def reads_page(op):
    operand = PAGE_READING.get(op["op"])
    if operand is None or "rop4" not in op:
        return False
    rop = (int(op["rop4"], 16) if isinstance(op["rop4"], str) else op["rop4"]) & 0xFF
    return rop not in (operand, operand ^ 0xFF, 0x00, 0xFF, 0xAA)


def tone_correlation(pairs):
    """Pearson correlation of the regions' first channels; 1 when neither varies."""
    n = len(pairs)
    if n < 2:
        return 1.0
    ma, mb = sum(a for a, _ in pairs) / n, sum(b for _, b in pairs) / n
    sab = sum((a - ma) * (b - mb) for a, b in pairs)
    saa, sbb = sum((a - ma) ** 2 for a, _ in pairs), sum((b - mb) ** 2 for _, b in pairs)
    if saa == 0 and sbb == 0:
        return 1.0
    return sab / (saa * sbb) ** 0.5 if saa and sbb else 0.0


def compare_pnm(page, rip_path, peer_path):
    with open(page) as f:
        script = json.load(f)
    rip, peer = read_pnm(rip_path), read_pnm(peer_path)
    if rip[:3] != peer[:3]:
        print(f"  size or kind differs: riprender {rip[:3]}, peer {peer[:3]}")
        return False
    _, width, height = rip[:3]
    dpi = script.get("page", {}).get("resolution", 300)
    # Paths and text have no rectangle: the whole page judges them here (peer_check_drawn.py
    # compares such pages tile by tile).
    numbered = [(i, op) for i, op in enumerate(script["operations"]) if "rect" in op]
    operations = [op for _, op in numbered]
    boxes = []
    for op in operations:
        r = op["rect"]
        if len(r) == 2:  # a picture at its own size: compare its top-left corner
            r = [r[0], r[1], r[0] + 20, r[1] + 20]
        box = [pixels(v, dpi) for v in r]
        # Inside the edges, where a pixel's rounding cannot differ.
        boxes.append((box[0] + 8, box[1] + 8, box[2] - 8, box[3] - 8))
    approximated = [box for op, box in zip(operations, boxes) if reads_page(op)]

    def overlaps_approximation(box):
        return any(box[0] < a[2] and a[0] < box[2] and box[1] < a[3] and a[1] < box[3] for a in approximated)

    regions = [("whole page", (0, 0, width, height), bool(approximated))]
    for (i, op), box in zip(numbered, boxes):
        regions.append((f"operations[{i}] {op['op']}", box, overlaps_approximation(box)))
        # A block in each quarter catches a picture drawn upside down or a pattern shifted.
        mx, my = (box[0] + box[2]) // 2, (box[1] + box[3]) // 2
        for q, quarter in enumerate([(box[0], box[1], mx, my), (mx, box[1], box[2], my),
                                     (box[0], my, mx, box[3]), (mx, my, box[2], box[3])]):
            regions.append((f"operations[{i}] {op['op']} quarter {q + 1}", quarter, overlaps_approximation(quarter)))
    mono = rip[0] == "P4"
    tolerance = MONO_TOLERANCE if mono else TOLERANCE
    ok, worst, pairs = True, 0.0, []
    for name, box, approximated in regions:
        a, b = region_means(rip, *box), region_means(peer, *box)
        if a is None or b is None:
            continue
        diff = max(abs(x - y) for x, y in zip(a, b))
        judged = not approximated
        if judged:
            worst = max(worst, diff)
            pairs.append((a[0], b[0]))
        if diff > tolerance:
            note = "under an approximated ROP, not judged" if approximated else "DIFFERS"
            print(f"  {name}: riprender {[round(v) for v in a]}, peer {[round(v) for v in b]} ({note})")
            ok = ok and not judged
    correlation = tone_correlation(pairs)
    if mono and correlation < MONO_CORRELATION:
        ok = False
    print(f"  {width} x {height} {rip[0]}: {len(regions)} regions, largest mean difference {worst:.1f} levels "
          f"of 255, tones correlated {correlation:.3f} ({'alike' if ok else 'NOT alike'})")
    return ok


def png_header(path):
    with open(path, "rb") as f:
        head = f.read(33)
    if head[:8] != b"\x89PNG\r\n\x1a\n" or head[12:16] != b"IHDR":
        return None
    return struct.unpack(">IIBB", head[16:26])


def compare_png(rip_path, peer_path):
    a, b = png_header(rip_path), png_header(peer_path)
    same = a is not None and a == b
    print(f"  PNG {a[0]} x {a[1]}, depth {a[2]}, colour type {a[3]}" if same else
          f"  PNG headers differ: riprender {a}, peer {b}")
    return same


def main(argv):
    if len(argv) == 4 and argv[1] == "variants":
        variants(argv[2], argv[3])
        return 0
    if len(argv) == 5 and argv[1] == "pnm":
        return 0 if compare_pnm(argv[2], argv[3], argv[4]) else 1
    if len(argv) == 4 and argv[1] == "png":
        return 0 if compare_png(argv[2], argv[3]) else 1
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
