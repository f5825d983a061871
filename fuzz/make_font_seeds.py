#!/usr/bin/env python3
"""Writes the hand-made seed fonts of the font fuzzer into fuzz/corpus/font_load_fuzz/.

Each seed is a tiny TrueType font built here from nothing (no third-party font data): a square,
a triangle with an off-curve point, a compound glyph made of both, and a character map in format
4, 12 or 6, in long or short glyph locations.   python3 fuzz/make_font_seeds.py
"""
import os
import struct

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus", "font_load_fuzz")


def simple_glyph(contours):
    """contours: lists of (x, y, on_curve)."""
    pts = [p for c in contours for p in c]
    xs, ys = [p[0] for p in pts], [p[1] for p in pts]
    out = struct.pack(">hhhhh", len(contours), min(xs), min(ys), max(xs), max(ys))
    end = -1
    for c in contours:
        end += len(c)
        out += struct.pack(">H", end)
    out += struct.pack(">H", 0)  # no instructions
    out += bytes(1 if p[2] else 0 for p in pts)  # flags: long x and y deltas
    px = py = 0
    for p in pts:
        out += struct.pack(">h", p[0] - px)
        px = p[0]
    for p in pts:
        out += struct.pack(">h", p[1] - py)
        py = p[1]
    return out


def compound_glyph(parts):
    """parts: (glyph, dx, dy, scale or None)."""
    out = struct.pack(">hhhhh", -1, 0, 0, 1000, 1000)
    for i, (g, dx, dy, scale) in enumerate(parts):
        flags = 0x0001 | 0x0002  # word arguments, xy values
        if i + 1 < len(parts):
            flags |= 0x0020
        if scale is not None:
            flags |= 0x0008
        out += struct.pack(">HHhh", flags, g, dx, dy)
        if scale is not None:
            out += struct.pack(">h", int(scale * 16384))
    return out


def cmap_format4(mapping):
    segs = [(cp, cp, (g - cp) & 0xFFFF) for cp, g in sorted(mapping.items())] + [(0xFFFF, 0xFFFF, 1)]
    n = len(segs)
    pow2 = 1
    log = 0
    while pow2 * 2 <= n:
        pow2 *= 2
        log += 1
    body = struct.pack(">HHHH", 2 * n, 2 * pow2, log, 2 * n - 2 * pow2)
    body += b"".join(struct.pack(">H", e) for _, e, _ in segs) + struct.pack(">H", 0)
    body += b"".join(struct.pack(">H", s) for s, _, _ in segs)
    body += b"".join(struct.pack(">H", d) for _, _, d in segs)
    body += b"".join(struct.pack(">H", 0) for _ in segs)
    return struct.pack(">HHH", 4, 6 + len(body), 0) + body


def cmap_format12(mapping):
    groups = b"".join(struct.pack(">III", cp, cp, g) for cp, g in sorted(mapping.items()))
    return struct.pack(">HHIII", 12, 0, 16 + len(groups), 0, len(mapping)) + groups


def cmap_format6(mapping):
    first = min(mapping)
    count = max(mapping) - first + 1
    ids = b"".join(struct.pack(">H", mapping.get(first + i, 0)) for i in range(count))
    return struct.pack(">HHHHH", 6, 10 + len(ids), 0, first, count) + ids


def font(cmap_sub, long_loca=False, platform=(3, 1)):
    square = simple_glyph([[(100, 0, 1), (100, 700, 1), (600, 700, 1), (600, 0, 1)]])
    curve = simple_glyph([[(0, 0, 1), (300, 900, 0), (600, 0, 1)], [(200, 100, 1), (400, 100, 1), (300, 300, 1)]])
    both = compound_glyph([(1, 0, 0, None), (2, 400, 50, 0.5)])
    glyphs = [b"", square, curve, both]
    glyf = b""
    offsets = []
    for g in glyphs:
        offsets.append(len(glyf))
        glyf += g + (b"\0" if len(g) % 2 else b"")
    offsets.append(len(glyf))
    loca = b"".join(struct.pack(">I" if long_loca else ">H", o if long_loca else o // 2) for o in offsets)
    n = len(glyphs)
    head = struct.pack(">IIIIHHqqhhhhHHhhh", 0x00010000, 0, 0, 0x5F0F3CF5, 0, 1000, 0, 0, 0, -200, 1000, 900,
                       0, 8, 2, 1 if long_loca else 0, 0)
    hhea = struct.pack(">Ihhh" + "H" + "hhhhhh" + "hhhhh" + "H", 0x00010000, 800, -200, 0, 1000,
                       0, 0, 900, 1, 0, 0, 0, 0, 0, 0, 0, n)
    hmtx = b"".join(struct.pack(">Hh", 700, 50) for _ in range(n))
    maxp = struct.pack(">IH", 0x00005000, n)
    cmap = struct.pack(">HHHHI", 0, 1, platform[0], platform[1], 12) + cmap_sub
    tables = {b"cmap": cmap, b"glyf": glyf, b"head": head, b"hhea": hhea, b"hmtx": hmtx, b"loca": loca,
              b"maxp": maxp}
    count = len(tables)
    out = struct.pack(">IHHHH", 0x00010000, count, 0, 0, 0)
    offset = 12 + 16 * count
    body = b""
    for tag in sorted(tables):
        data = tables[tag]
        out += struct.pack(">4sIII", tag, 0, offset + len(body), len(data))
        body += data + b"\0" * (-len(data) % 4)
    return out + body


def main():
    os.makedirs(OUT, exist_ok=True)
    mapping = {ord("H"): 1, ord("A"): 2, ord("B"): 3, 0xF005: 1}
    seeds = {
        "seed-format4.ttf": font(cmap_format4(mapping)),
        "seed-format4-long-loca.ttf": font(cmap_format4(mapping), long_loca=True),
        "seed-format12.ttf": font(cmap_format12(mapping), platform=(3, 10)),
        "seed-format6.ttf": font(cmap_format6({ord("A"): 2, ord("B"): 3, ord("H"): 1}), platform=(0, 3)),
    }
    for name, data in seeds.items():
        with open(os.path.join(OUT, name), "wb") as f:
            f.write(data)
    print("wrote %d seeds to %s" % (len(seeds), os.path.relpath(OUT)))


if __name__ == "__main__":
    main()
