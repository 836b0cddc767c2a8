#!/usr/bin/python3
"""Writes the one-feature PDF pages of tests/data/pdf/ (README.md beside this file lists them).

Run from anywhere: `tests/data/pdf/make_fixtures.py [OUTDIR]` (default: this folder). Needs
Debian's python3-fonttools (for subsetting the embedded fonts), fonts-liberation2 and
fonts-urw-base35; everything else is the standard library. The output is deterministic: running
it again rewrites the same bytes.

Every page is 170 x 170 points (60 mm). Colours are mixed and tones are mid-grey on purpose, so
that grey bands and the 1-bit screen have something to reduce.
"""
import hashlib
import io
import math
import os
import re
import struct
import sys
import zlib

from fontTools import subset
from fontTools.ttLib import TTFont

LIBERATION = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf"
URW_OTF = "/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf"
URW_T1 = "/usr/share/fonts/type1/urw-base35/NimbusRoman-Regular.t1"
NAMES = dict(zip("0123456789", ("zero one two three four five six seven eight nine").split()))
URW_AFM = "/usr/share/fonts/type1/urw-base35/NimbusRoman-Regular.afm"

SIZE = 170  # points, about 60 mm


class Pdf:
    """A PDF under construction: numbered objects, written with a classic cross-reference table."""

    def __init__(self):
        self.objects = []  # bodies as bytes; object n is objects[n - 1]

    def reserve(self):
        self.objects.append(None)
        return len(self.objects)

    def add(self, body, num=None):
        if isinstance(body, str):
            body = body.encode("latin-1")
        if num is None:
            self.objects.append(body)
            return len(self.objects)
        self.objects[num - 1] = body
        return num

    def stream(self, entries, data, compress=True, num=None):
        """A stream object; `entries` is the dictionary's inside without Length or Filter."""
        if compress:
            data = zlib.compress(data, 9)
            entries += " /Filter /FlateDecode"
        return self.add(StreamBody(entries, data), num)

    def pages(self, contents, resources):
        """A page tree of SIZE x SIZE pages, one per content stream, sharing one resource dict."""
        tree = self.reserve()
        res = self.add(resources)
        kids = []
        for content in contents:
            c = self.stream("", content.encode("latin-1"))
            kids.append(self.add(f"<< /Type /Page /Parent {tree} 0 R /MediaBox [0 0 {SIZE} {SIZE}] "
                                 f"/Resources {res} 0 R /Contents {c} 0 R >>"))
        self.add(f"<< /Type /Pages /Kids [{' '.join(f'{k} 0 R' for k in kids)}] /Count {len(kids)} >>", tree)
        return self.add(f"<< /Type /Catalog /Pages {tree} 0 R >>")

    def serialise(self, root, encryption=None):
        out = io.BytesIO()
        out.write(b"%PDF-1.4\n%\xe2\xe3\xcf\xd3\n")
        offsets = []
        file_id = hashlib.md5(b"".join(body.data if isinstance(body, StreamBody) else body
                                       for body in self.objects)).digest()
        encrypt_ref = None
        if encryption:
            encrypt_ref = len(self.objects) + 1
        for n, body in enumerate(self.objects, start=1):
            offsets.append(out.tell())
            out.write(f"{n} 0 obj\n".encode())
            if isinstance(body, StreamBody):
                data = encryption.crypt(n, body.data, file_id) if encryption else body.data
                out.write(f"<< {body.entries} /Length {len(data)} >>\nstream\n".encode("latin-1"))
                out.write(data)
                out.write(b"\nendstream")
            else:
                out.write(body)
            out.write(b"\nendobj\n")
        count = len(self.objects) + 1
        if encryption:
            offsets.append(out.tell())
            out.write(f"{encrypt_ref} 0 obj\n".encode() + encryption.dictionary(file_id) + b"\nendobj\n")
            count += 1
        xref = out.tell()
        out.write(f"xref\n0 {count}\n0000000000 65535 f \n".encode())
        for off in offsets:
            out.write(f"{off:010d} 00000 n \n".encode())
        trailer = f"<< /Size {count} /Root {root} 0 R /ID [<{file_id.hex()}> <{file_id.hex()}>]"
        if encryption:
            trailer += f" /Encrypt {encrypt_ref} 0 R"
        out.write(f"trailer\n{trailer} >>\nstartxref\n{xref}\n%%EOF\n".encode())
        return out.getvalue()


class StreamBody:
    def __init__(self, entries, data):
        self.entries, self.data = entries, data


# --- The standard security handler, revision 2 (40-bit RC4), written out by hand. ---

PASSWORD_PAD = bytes.fromhex("28BF4E5E4E758A4164004E56FFFA01082E2E00B6D0683E802F0CA9FE6453697A")


def rc4(key, data):
    s = list(range(256))
    j = 0
    for i in range(256):
        j = (j + s[i] + key[i % len(key)]) & 0xFF
        s[i], s[j] = s[j], s[i]
    out = bytearray()
    i = j = 0
    for byte in data:
        i = (i + 1) & 0xFF
        j = (j + s[i]) & 0xFF
        s[i], s[j] = s[j], s[i]
        out.append(byte ^ s[(s[i] + s[j]) & 0xFF])
    return bytes(out)


class Rc4Encryption:
    """Streams encrypted with a user password (and a different owner password); the pages hold
    no strings outside their content streams, so streams are all there is to encrypt."""

    PERMISSIONS = -4  # everything allowed

    def __init__(self, user, owner):
        self.user = (user.encode() + PASSWORD_PAD)[:32]
        owner_key = hashlib.md5((owner.encode() + PASSWORD_PAD)[:32]).digest()[:5]
        self.owner_entry = rc4(owner_key, self.user)

    def key(self, file_id):
        h = hashlib.md5(self.user + self.owner_entry + struct.pack("<i", self.PERMISSIONS) + file_id)
        return h.digest()[:5]

    def crypt(self, num, data, file_id):
        object_key = hashlib.md5(self.key(file_id) + struct.pack("<I", num)[:3] + b"\0\0").digest()[:10]
        return rc4(object_key, data)

    def dictionary(self, file_id):
        user_entry = rc4(self.key(file_id), PASSWORD_PAD)
        return (f"<< /Filter /Standard /V 1 /R 2 /O <{self.owner_entry.hex()}> "
                f"/U <{user_entry.hex()}> /P {self.PERMISSIONS} >>").encode()


# --- Fonts ---

def subset_font(path, text, keep_names=False):
    font = TTFont(path, recalcTimestamp=False)
    options = subset.Options()
    options.notdef_outline = True
    options.glyph_names = keep_names
    options.name_IDs = [0, 1, 2, 3, 4, 5, 6]  # names and the copyright notice
    options.name_languages = [0x409]
    options.layout_features = []
    options.hinting = True
    options.desubroutinize = False
    s = subset.Subsetter(options)
    s.populate(text=text)
    s.subset(font)
    buf = io.BytesIO()
    font.save(buf)
    buf.seek(0)
    return TTFont(buf, recalcTimestamp=False), buf.getvalue()


def widths_from_font(font, first, last):
    scale = 1000.0 / font["head"].unitsPerEm
    cmap = font.getBestCmap()
    hmtx = font["hmtx"]
    widths = []
    for code in range(first, last + 1):
        name = cmap.get(code)
        widths.append(round(hmtx[name][0] * scale) if name else 0)
    return widths


def descriptor(pdf, font_name, bbox, file_key, file_ref, flags=32):
    return pdf.add(f"<< /Type /FontDescriptor /FontName /{font_name} /Flags {flags} "
                   f"/FontBBox [{' '.join(str(v) for v in bbox)}] /ItalicAngle 0 /Ascent 800 "
                   f"/Descent -200 /CapHeight 700 /StemV 80 /{file_key} {file_ref} 0 R >>")


def truetype_font(pdf, text):
    font, data = subset_font(LIBERATION, text)
    ref = pdf.stream(f"/Length1 {len(data)}", data)
    head = font["head"]
    scale = 1000.0 / head.unitsPerEm
    bbox = [round(v * scale) for v in (head.xMin, head.yMin, head.xMax, head.yMax)]
    desc = descriptor(pdf, "MVAAAA+LiberationSans", bbox, "FontFile2", ref)
    first, last = 32, 126
    widths = widths_from_font(font, first, last)
    return pdf.add(f"<< /Type /Font /Subtype /TrueType /BaseFont /MVAAAA+LiberationSans "
                   f"/FirstChar {first} /LastChar {last} /Widths [{' '.join(map(str, widths))}] "
                   f"/Encoding /WinAnsiEncoding /FontDescriptor {desc} 0 R >>")


def cff_font(pdf, text):
    font, _ = subset_font(URW_OTF, text, keep_names=True)
    data = font.getTableData("CFF ")
    ref = pdf.stream("/Subtype /Type1C", data)
    top = font["CFF "].cff.topDictIndex[0]
    desc = descriptor(pdf, "MVAAAB+NimbusSans-Regular", [round(v) for v in top.FontBBox], "FontFile3", ref)
    first, last = 32, 126
    widths = widths_from_font(font, first, last)
    return pdf.add(f"<< /Type /Font /Subtype /Type1 /BaseFont /MVAAAB+NimbusSans-Regular "
                   f"/FirstChar {first} /LastChar {last} /Widths [{' '.join(map(str, widths))}] "
                   f"/Encoding /WinAnsiEncoding /FontDescriptor {desc} 0 R >>")


def eexec(data, decrypt):
    """The Type 1 eexec cipher (key 55665) either way."""
    r, out = 55665, bytearray()
    for byte in data:
        plain = byte ^ (r >> 8)
        cipher = byte if decrypt else plain
        r = ((cipher + r) * 52845 + 22719) & 0xFFFF
        out.append(plain)
    return bytes(out)


def subset_type1_charstrings(private, keep):
    """The decrypted private part with only the charstrings named in `keep` (and .notdef)."""
    start = private.index(b"/CharStrings")
    head = re.match(rb"/CharStrings (\d+) dict dup begin\s*", private[start:])
    pos = start + head.end()
    kept = []
    entry = re.compile(rb"/(\S+) (\d+) (\S+) ")
    while True:
        m = entry.match(private, pos)
        if not m:
            break
        data_end = m.end() + int(m.group(2))
        tail = re.match(rb" *(\S+)\s*", private[data_end:])
        if m.group(1) in keep or m.group(1) == b".notdef":
            kept.append(private[pos:data_end + tail.end()])
        pos = data_end + tail.end()
    return (private[:start] + b"/CharStrings %d dict dup begin\n" % len(kept) + b"".join(kept) +
            private[pos:])


def type1_font(pdf, text):
    """The Type 1 program (cleartext part, binary eexec part, trailer of zeros) with only the
    charstrings `text` needs; its subroutines are all kept."""
    raw = open(URW_T1, "rb").read()
    clear_end = raw.index(b"eexec") + len(b"eexec")
    while raw[clear_end:clear_end + 1] in (b"\r", b"\n"):
        clear_end += 1
    trailer = raw.rindex(b"cleartomark")
    zeros_start = trailer
    while raw[zeros_start - 1:zeros_start] in (b"0", b"\r", b"\n"):
        zeros_start -= 1
    names = {b"space"} | {NAMES.get(ch, ch).encode() for ch in text if ch != " "}
    private = subset_type1_charstrings(eexec(raw[clear_end:zeros_start], True), names)
    encrypted = eexec(private, False)
    program = raw[:clear_end] + encrypted + raw[zeros_start:]
    ref = pdf.stream(f"/Length1 {clear_end} /Length2 {len(encrypted)} /Length3 {len(raw) - zeros_start}", program)
    widths, bbox = {}, [0, 0, 1000, 1000]
    for line in open(URW_AFM, encoding="latin-1"):
        if line.startswith("FontBBox"):
            bbox = [int(float(v)) for v in line.split()[1:5]]
        if line.startswith("C "):
            fields = dict(f.strip().split(" ", 1) for f in line.split(";") if f.strip())
            code = int(fields["C"])
            if 32 <= code <= 126:
                widths[code] = round(float(fields["WX"]))
    desc = descriptor(pdf, "MVAAAC+NimbusRoman-Regular", bbox, "FontFile", ref, flags=34)
    return pdf.add(f"<< /Type /Font /Subtype /Type1 /BaseFont /MVAAAC+NimbusRoman-Regular /FirstChar 32 "
                   f"/LastChar 126 /Widths [{' '.join(str(widths.get(c, 0)) for c in range(32, 127))}] "
                   f"/FontDescriptor {desc} 0 R >>")


def type3_font(pdf):
    """Three glyphs drawn as paths: a (triangle), b (square with a hole), c (a disc of Beziers)."""
    k = 0.5523
    disc = (f"500 50 m {500 + 450 * k:.0f} 50 950 {500 - 450 * k:.0f} 950 500 c "
            f"950 {500 + 450 * k:.0f} {500 + 450 * k:.0f} 950 500 950 c "
            f"{500 - 450 * k:.0f} 950 50 {500 + 450 * k:.0f} 50 500 c "
            f"50 {500 - 450 * k:.0f} {500 - 450 * k:.0f} 50 500 50 c f")
    procs = {
        "a": "1000 0 0 0 1000 1000 d1 50 0 m 950 0 l 500 950 l h f",
        "b": "1000 0 0 0 1000 1000 d1 50 50 900 900 re 300 300 400 400 re f*",
        "c": "1000 0 0 0 1000 1000 d1 " + disc,
    }
    refs = {name: pdf.stream("", body.encode()) for name, body in procs.items()}
    charprocs = " ".join(f"/{n} {r} 0 R" for n, r in refs.items())
    return pdf.add(f"<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] "
                   f"/FontMatrix [0.001 0 0 0.001 0 0] /CharProcs << {charprocs} >> "
                   f"/Encoding << /Type /Encoding /Differences [97 /a /b /c] >> "
                   f"/FirstChar 97 /LastChar 99 /Widths [1000 1000 1000] /Resources << >> >>")


# --- Images ---

def rgb_picture(w, h):
    """A small picture: a colour ramp with a dark diagonal and a light disc."""
    rows = bytearray()
    for y in range(h):
        for x in range(w):
            r, g, b = 40 + 200 * x // w, 60 + 160 * y // h, 200 - 150 * x // w
            if abs(x * h - y * w) < w * 1.5:
                r, g, b = 30, 30, 60
            if (x - w * 0.7) ** 2 + (y - h * 0.3) ** 2 < (h * 0.2) ** 2:
                r, g, b = 250, 230, 120
            rows += bytes((r, g, b))
    return bytes(rows)


def image(pdf, w, h, extra=""):
    return pdf.stream(f"/Type /XObject /Subtype /Image /Width {w} /Height {h} /ColorSpace /DeviceRGB "
                      f"/BitsPerComponent 8 {extra}", rgb_picture(w, h))


def soft_mask(pdf, w, h):
    """Opaque in the middle, fading out to the edges."""
    data = bytearray()
    for y in range(h):
        for x in range(w):
            d = max(abs(x - (w - 1) / 2) / (w / 2), abs(y - (h - 1) / 2) / (h / 2))
            data.append(max(0, min(255, round(255 * (1.2 - d) / 0.7))))
    return pdf.stream(f"/Type /XObject /Subtype /Image /Width {w} /Height {h} /ColorSpace /DeviceGray "
                      f"/BitsPerComponent 8", bytes(data))


def stencil(pdf, w, h):
    """A 1-bit stencil: a ring with a bar through it (0 bits paint)."""
    row_bytes = (w + 7) // 8
    data = bytearray(row_bytes * h)
    for y in range(h):
        for x in range(w):
            r = math.hypot(x - w / 2 + 0.5, y - h / 2 + 0.5)
            paint = (w * 0.3 < r < w * 0.45) or abs(y - h / 2 + 0.5) < h * 0.08
            if not paint:
                data[y * row_bytes + x // 8] |= 0x80 >> (x % 8)
    return pdf.stream(f"/Type /XObject /Subtype /Image /Width {w} /Height {h} /ImageMask true "
                      f"/BitsPerComponent 1", bytes(data))


# --- Shadings, patterns, groups ---

def axial(pdf, coords, c0, c1, extend="true true"):
    fn = pdf.add(f"<< /FunctionType 2 /Domain [0 1] /C0 [{c0}] /C1 [{c1}] /N 1 >>")
    return pdf.add(f"<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [{coords}] /Function {fn} 0 R "
                   f"/Extend [{extend}] >>")


def radial(pdf):
    fn = pdf.add("<< /FunctionType 2 /Domain [0 1] /C0 [1 0.95 0.6] /C1 [0.1 0.2 0.5] /N 1 >>")
    return pdf.add(f"<< /ShadingType 3 /ColorSpace /DeviceRGB /Coords [70 100 5 85 85 75] "
                   f"/Function {fn} 0 R /Extend [true true] >>")


def tiling(pdf):
    cell = b"0.8 0.2 0.2 rg 0 0 10 10 re f 0.2 0.3 0.7 rg 10 10 10 10 re f 0.95 0.85 0.3 rg 13 3 4 4 re f"
    return pdf.stream("/Type /Pattern /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 20 20] "
                      "/XStep 20 /YStep 20 /Resources << >>", cell)


def group(pdf):
    body = b"0.9 0.2 0.1 rg 20 20 90 90 re f 0.1 0.4 0.9 rg 60 60 90 90 re f"
    return pdf.stream(f"/Type /XObject /Subtype /Form /BBox [0 0 {SIZE} {SIZE}] "
                      f"/Group << /S /Transparency /CS /DeviceRGB >> /Resources << >>", body)


# --- Pages: each returns (content, resources-inside) given the document under construction ---

TEXT = "Morvane bands 0123"


def page_truetype(pdf):
    f = truetype_font(pdf, TEXT + " Grey")
    return ("BT /F1 18 Tf 10 120 Td (Morvane bands) Tj 0.1 0.2 0.6 rg 0 -40 Td (0123 Grey) Tj "
            "0.5 g /F1 30 Tf 0 -50 Td (Morvane) Tj ET", f"/Font << /F1 {f} 0 R >>")


def page_cff(pdf):
    f = cff_font(pdf, TEXT + " Grey")
    return ("BT /F1 18 Tf 10 120 Td (Morvane bands) Tj 0.6 0.1 0.1 rg 0 -40 Td (0123 Grey) Tj "
            "0.45 g /F1 30 Tf 0 -50 Td (Morvane) Tj ET", f"/Font << /F1 {f} 0 R >>")


def page_type1(pdf):
    f = type1_font(pdf, TEXT + " Grey")
    return ("BT /F1 18 Tf 10 120 Td (Morvane bands) Tj 0.1 0.5 0.2 rg 0 -40 Td (0123 Grey) Tj "
            "0.55 g /F1 30 Tf 0 -50 Td (Morvane) Tj ET", f"/Font << /F1 {f} 0 R >>")


def page_type3(pdf):
    f = type3_font(pdf)
    return ("BT /F3 30 Tf 10 120 Td (abcabc) Tj 0.2 0.4 0.8 rg 0 -50 Td (cab) Tj "
            "0.5 g /F3 50 Tf 0 -60 Td (bca) Tj ET", f"/Font << /F3 {f} 0 R >>")


def page_text_matrix(pdf):
    f = truetype_font(pdf, TEXT)
    c, s = math.cos(math.radians(30)), math.sin(math.radians(30))
    return (f"BT /F1 16 Tf {c:.4f} {s:.4f} {-s:.4f} {c:.4f} 15 20 Tm (Morvane bands) Tj ET "
            f"0.6 0.2 0.5 rg BT /F1 16 Tf 1 0 0.5 1 15 130 Tm (Morvane 0123) Tj ET "
            f"0.4 g BT /F1 14 Tf 0 1 -1 0 160 20 Tm (bands 0123) Tj ET", f"/Font << /F1 {f} 0 R >>")


def page_invisible(pdf):
    f = truetype_font(pdf, TEXT)
    return ("BT /F1 18 Tf 10 110 Td (Morvane) Tj 3 Tr 0 -40 Td (bands 0123) Tj "
            "0 Tr 0.2 0.3 0.7 rg 0 -40 Td (bands) Tj ET", f"/Font << /F1 {f} 0 R >>")


def star(cx, cy, r):
    pts = [(cx + r * math.sin(i * 4 * math.pi / 5), cy + r * math.cos(i * 4 * math.pi / 5)) for i in range(5)]
    return f"{pts[0][0]:.2f} {pts[0][1]:.2f} m " + " ".join(f"{x:.2f} {y:.2f} l" for x, y in pts[1:]) + " h"


def page_fills(pdf):
    return ("0.85 0.3 0.1 rg " + star(45, 110, 40) + " f 0.1 0.35 0.8 rg " + star(125, 110, 40) + " f* "
            "0.5 g 10 10 70 50 re 25 20 40 30 re f 0.3 0.6 0.3 rg 90 10 70 50 re 105 20 40 30 re f*", "")


def page_strokes(pdf):
    parts = ["0.1 0.2 0.6 RG 8 w"]
    for i, join in enumerate((0, 1, 2)):  # miter, round, bevel
        x = 15 + 52 * i
        parts.append(f"{join} j {x} 125 m {x + 20} 155 l {x + 40} 125 l S")
    parts.append("0.7 0.2 0.1 RG 10 w")
    for i, cap in enumerate((0, 1, 2)):  # butt, round, square
        y = 100 - 18 * i
        parts.append(f"{cap} J 20 {y} m 100 {y} l S")
    parts.append("0 J 0.45 G 3 w [9 4 2 4] 0 d 10 35 m 160 35 l S [] 0 d")
    parts.append("0 G 0 w 10 20 m 160 28 l S")  # the thinnest line the device can draw
    parts.append("0.2 0.5 0.3 RG 22 w 0 J 120 60 m 160 95 l S")  # a thick line
    parts.append("0.6 0.1 0.5 RG 1.5 w 1 j 0 J 115 10 m 125 30 135 0 160 15 c S")
    return (" ".join(parts), "")


def page_clips(pdf):
    f = truetype_font(pdf, "MORVANE")
    stripes = " ".join(f"{0.2 + 0.07 * (i % 10):.2f} 0.3 {0.9 - 0.07 * (i % 10):.2f} rg {i * 8} 0 8 {SIZE} re f"
                       for i in range(22))
    k = 0.5523 * 50
    circle = (f"85 35 m {85 + k:.2f} 35 135 {85 - k:.2f} 135 85 c 135 {85 + k:.2f} {85 + k:.2f} 135 85 135 c "
              f"{85 - k:.2f} 135 35 {85 + k:.2f} 35 85 c 35 {85 - k:.2f} {85 - k:.2f} 35 85 35 c h")
    content = ("0.85 g 0 0 170 170 re f q BT /F1 52 Tf 7 Tr 5 60 Td (MORV) Tj ET "   # text clip
               "20 20 130 130 re W n "                                                # rectangle inside it
               f"{circle} W n {stripes} Q "                                            # path inside that
               "0.3 g q 10 140 150 20 re W n 0.9 0.5 0.1 rg 0 145 170 10 re f Q")
    return content, f"/Font << /F1 {f} 0 R >>"


def page_image_axis(pdf):
    im = image(pdf, 24, 18)
    return ("q 120 0 0 90 25 40 cm /Im1 Do Q", f"/XObject << /Im1 {im} 0 R >>")


def page_image_rotated(pdf):
    im = image(pdf, 24, 18)
    c, s = math.cos(math.radians(25)), math.sin(math.radians(25))
    return (f"q {100 * c:.3f} {100 * s:.3f} {-75 * s:.3f} {75 * c:.3f} 65 25 cm /Im1 Do Q",
            f"/XObject << /Im1 {im} 0 R >>")


def page_image_skewed(pdf):
    im = image(pdf, 24, 18)
    return ("q 100 0 40 80 15 45 cm /Im1 Do Q", f"/XObject << /Im1 {im} 0 R >>")


def page_image_smask(pdf):
    mask = soft_mask(pdf, 24, 18)
    im = image(pdf, 24, 18, f"/SMask {mask} 0 R")
    return ("0.2 0.5 0.3 rg 0 70 170 30 re f q 130 0 0 100 20 35 cm /Im1 Do Q", f"/XObject << /Im1 {im} 0 R >>")


def page_stencil(pdf):
    st = stencil(pdf, 40, 40)
    return ("0.6 0.15 0.5 rg q 120 0 0 120 25 25 cm /Im1 Do Q 0.5 g q 40 0 0 40 5 5 cm /Im1 Do Q",
            f"/XObject << /Im1 {st} 0 R >>")


def page_axial(pdf):
    sh = axial(pdf, "20 0 150 0", "0.1 0.2 0.7", "0.95 0.8 0.3")
    return ("q 20 20 130 130 re W n /Sh1 sh Q", f"/Shading << /Sh1 {sh} 0 R >>")


def page_radial(pdf):
    return ("/Sh1 sh", f"/Shading << /Sh1 {radial(pdf)} 0 R >>")


def page_axial_rotated(pdf):
    sh = axial(pdf, "30 20 140 150", "0.8 0.1 0.2", "0.2 0.7 0.9", "false false")
    return ("q 10 10 150 150 re W n /Sh1 sh Q", f"/Shading << /Sh1 {sh} 0 R >>")


def page_group(pdf):
    g = group(pdf)
    gs = pdf.add("<< /Type /ExtGState /ca 0.6 /CA 0.6 /BM /Multiply >>")
    return ("0.95 0.9 0.4 rg 0 0 170 85 re f 0.4 0.7 0.4 rg 0 85 170 85 re f /GS1 gs /Fm1 Do",
            f"/XObject << /Fm1 {g} 0 R >> /ExtGState << /GS1 {gs} 0 R >>")


def page_pattern(pdf):
    p = tiling(pdf)
    return ("/Pattern cs /P1 scn " + star(85, 85, 80) + " f 0 G 2 w " + star(85, 85, 80) + " S",
            f"/Pattern << /P1 {p} 0 R >>")


def single(builder):
    pdf = Pdf()
    content, resources = builder(pdf)
    return pdf, pdf.pages([content], f"<< {resources} >>")


def mixed():
    """Three pages: text over a shading, strokes and an image, a clip and a pattern."""
    pdf = Pdf()
    f = truetype_font(pdf, TEXT)
    sh = axial(pdf, "0 0 170 0", "0.9 0.9 0.6", "0.3 0.5 0.8")
    im = image(pdf, 24, 18)
    p = tiling(pdf)
    pages = [
        "/Sh1 sh 0.1 0.1 0.3 rg BT /F1 20 Tf 10 80 Td (Morvane bands) Tj ET",
        page_strokes(pdf)[0] + " q 60 0 0 45 100 110 cm /Im1 Do Q",
        "q " + star(85, 85, 80) + " W n /Pattern cs /P1 scn 0 0 170 170 re f Q "
        "0.2 g BT /F1 14 Tf 10 10 Td (0123) Tj ET",
    ]
    return pdf, pdf.pages(pages, f"<< /Font << /F1 {f} 0 R >> /Shading << /Sh1 {sh} 0 R >> "
                                 f"/XObject << /Im1 {im} 0 R >> /Pattern << /P1 {p} 0 R >> >>")


FIXTURES = {
    "text_truetype.pdf": page_truetype,
    "text_cff.pdf": page_cff,
    "text_type1.pdf": page_type1,
    "text_type3.pdf": page_type3,
    "text_matrix.pdf": page_text_matrix,
    "text_invisible.pdf": page_invisible,
    "fill_rules.pdf": page_fills,
    "strokes.pdf": page_strokes,
    "clip_nested.pdf": page_clips,
    "image_axis.pdf": page_image_axis,
    "image_rotated.pdf": page_image_rotated,
    "image_skewed.pdf": page_image_skewed,
    "image_smask.pdf": page_image_smask,
    "image_stencil.pdf": page_stencil,
    "shading_axial.pdf": page_axial,
    "shading_radial.pdf": page_radial,
    "shading_axial_rotated.pdf": page_axial_rotated,
    "group_alpha_blend.pdf": page_group,
    "pattern_tiling.pdf": page_pattern,
}


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    os.makedirs(out, exist_ok=True)

    def write(name, data):
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)

    for name, builder in FIXTURES.items():
        pdf, root = single(builder)
        write(name, pdf.serialise(root))

    pdf, root = mixed()
    good = pdf.serialise(root)
    write("mixed_3pages.pdf", good)

    # Every cross-reference offset off by 7 and the startxref pointing nowhere: the objects are
    # whole, so a reader that scans for them rebuilds the table.
    xref = good.rindex(b"\nxref\n") + 1
    table_end = good.index(b"trailer", xref)
    lines = good[xref:table_end].split(b"\n")
    shifted = [l if not l.endswith(b" n ") else b"%010d 00000 n " % (int(l[:10]) + 7) for l in lines]
    damaged = good[:xref] + b"\n".join(shifted) + good[table_end:]
    damaged = damaged.replace(b"startxref\n%d" % xref, b"startxref\n%d" % (xref + 12345))
    write("damaged_xref.pdf", damaged)

    # The header and the start of the first object, then nothing: no page survives.
    write("damaged_truncated.pdf", good[:good.index(b"1 0 obj") + 30])

    pdf, root = single(page_fills)
    write("encrypted_rc4.pdf", pdf.serialise(root, Rc4Encryption("morvane", "owner-of-morvane")))


if __name__ == "__main__":
    main()
