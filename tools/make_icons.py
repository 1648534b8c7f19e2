#!/usr/bin/env python3
"""Draws VANTO's application icon from its vector description and writes every
icon file the package and the Windows executable carry:

  icons/icon.ico        six PNG images (16, 24, 32, 48, 64, 256 px) whose byte
                        sizes are fixed, so the executable's icon group is
                        byte-for-byte reproducible
  icons/32x32.png, icons/128x128.png, icons/128x128@2x.png
  icons/icon.icns       PNG entries from 16 to 512 px

    python3 tools/make_icons.py [output folder, default: icons/]

The picture lives in a 256 x 256 unit square (y grows downwards) and is
rasterised from signed distance fields: each pixel's coverage of a shape comes
from the distance of its centre to the shape's edge, which anti-aliases every
edge at every size without supersampling. Standard library only.
"""

import math
import os
import struct
import sys
import zlib

UNITS = 256.0

# The vector source.
TILE = dict(x0=8.0, y0=8.0, x1=248.0, y1=248.0, radius=56.0)
GRADIENT_TOP = (0xB5, 0x44, 0xEC)
GRADIENT_BOTTOM = (0x9B, 0x26, 0xB6)
BUBBLE = dict(x0=48.0, y0=56.0, x1=208.0, y1=176.0, radius=38.0)
BUBBLE_TAIL = ((70.0, 150.0), (122.0, 168.0), (52.0, 214.0))
BUBBLE_COLOUR = (0xFF, 0xFF, 0xFF)
PROMPT_COLOUR = (0x86, 0x1F, 0xA8)
PROMPT_STROKE = 10.0  # half the stroke width
CHEVRON = ((88.0, 92.0), (118.0, 116.0), (88.0, 140.0))
UNDERSCORE = ((134.0, 140.0), (168.0, 140.0))

# Byte size of each image in icon.ico; the executable's icon group lists them.
ICO_SIZES = ((16, 637), (24, 1141), (32, 1648), (48, 2688), (64, 3492), (256, 10028))
ICNS_TYPES = ((16, b"icp4"), (32, b"icp5"), (64, b"icp6"), (128, b"ic07"), (256, b"ic08"), (512, b"ic09"))


def rounded_box_distance(x, y, box):
    cx = (box["x0"] + box["x1"]) / 2
    cy = (box["y0"] + box["y1"]) / 2
    r = box["radius"]
    qx = abs(x - cx) - ((box["x1"] - box["x0"]) / 2 - r)
    qy = abs(y - cy) - ((box["y1"] - box["y0"]) / 2 - r)
    outside = math.hypot(max(qx, 0.0), max(qy, 0.0))
    return outside + min(max(qx, qy), 0.0) - r


def segment_distance(x, y, a, b):
    pax, pay = x - a[0], y - a[1]
    bax, bay = b[0] - a[0], b[1] - a[1]
    h = max(0.0, min(1.0, (pax * bax + pay * bay) / (bax * bax + bay * bay)))
    return math.hypot(pax - bax * h, pay - bay * h)


def triangle_distance(x, y, points):
    """Signed distance to a triangle (negative inside)."""
    nearest = min(segment_distance(x, y, points[i], points[(i + 1) % 3]) for i in range(3))
    signs = []
    for i in range(3):
        a, b = points[i], points[(i + 1) % 3]
        signs.append((b[0] - a[0]) * (y - a[1]) - (b[1] - a[1]) * (x - a[0]))
    inside = all(s >= 0 for s in signs) or all(s <= 0 for s in signs)
    return -nearest if inside else nearest


def bubble_distance(x, y):
    return min(rounded_box_distance(x, y, BUBBLE), triangle_distance(x, y, BUBBLE_TAIL))


def prompt_distance(x, y):
    chevron = min(segment_distance(x, y, CHEVRON[0], CHEVRON[1]), segment_distance(x, y, CHEVRON[1], CHEVRON[2]))
    underscore = segment_distance(x, y, UNDERSCORE[0], UNDERSCORE[1])
    return min(chevron, underscore) - PROMPT_STROKE


def coverage(distance, pixels_per_unit):
    return max(0.0, min(1.0, 0.5 - distance * pixels_per_unit))


def over(under, colour, alpha):
    """Source-over on premultiplied (r, g, b, a) in 0..1."""
    keep = 1.0 - alpha
    return tuple(colour[i] * alpha + under[i] * keep for i in range(3)) + (alpha + under[3] * keep,)


def gradient_at(y):
    t = max(0.0, min(1.0, (y - TILE["y0"]) / (TILE["y1"] - TILE["y0"])))
    return tuple((GRADIENT_TOP[i] + (GRADIENT_BOTTOM[i] - GRADIENT_TOP[i]) * t) / 255.0 for i in range(3))


def render(size):
    """Rows of non-premultiplied RGBA bytes, top-down."""
    pixels_per_unit = size / UNITS
    bubble = tuple(c / 255.0 for c in BUBBLE_COLOUR)
    prompt = tuple(c / 255.0 for c in PROMPT_COLOUR)
    rows = []
    for py in range(size):
        y = (py + 0.5) / pixels_per_unit
        tile_colour = gradient_at(y)
        row = bytearray()
        for px in range(size):
            x = (px + 0.5) / pixels_per_unit
            pixel = (0.0, 0.0, 0.0, 0.0)
            pixel = over(pixel, tile_colour, coverage(rounded_box_distance(x, y, TILE), pixels_per_unit))
            pixel = over(pixel, bubble, coverage(bubble_distance(x, y), pixels_per_unit))
            pixel = over(pixel, prompt, coverage(prompt_distance(x, y), pixels_per_unit))
            alpha = pixel[3]
            if alpha <= 0.0:
                row += b"\0\0\0\0"
                continue
            row += bytes(round(min(1.0, pixel[i] / alpha) * 255) for i in range(3))
            row.append(round(alpha * 255))
        rows.append(bytes(row))
    return rows


# PNG (ISO/IEC 15948) ---------------------------------------------------------

def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)


def paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    return b if pb <= pc else c


def filter_row(kind, row, previous):
    out = bytearray([kind])
    for i, value in enumerate(row):
        left = row[i - 4] if i >= 4 else 0
        up = previous[i]
        upper_left = previous[i - 4] if i >= 4 else 0
        predictor = (0, left, up, (left + up) // 2, paeth(left, up, upper_left))[kind]
        out.append((value - predictor) & 0xFF)
    return bytes(out)


def filtered_image(rows, strategy):
    """strategy: a filter type 0-4 for every row, or 'adaptive' (the minimum
    sum of absolute differences heuristic that the PNG standard, RFC 2083, recommends)."""
    previous = bytes(len(rows[0]))
    out = bytearray()
    for row in rows:
        if strategy == "adaptive":
            candidates = [filter_row(kind, row, previous) for kind in range(5)]
            out += min(candidates, key=lambda f: sum(v if v < 128 else 256 - v for v in f[1:]))
        else:
            out += filter_row(strategy, row, previous)
        previous = row
    return bytes(out)


def png_parts(rows, size):
    """Every encoding we try: (IHDR+IDAT chunk bytes) for each filter and zlib setting."""
    header = chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0))
    for strategy in ("adaptive", 0, 1, 2, 3, 4):
        raw = filtered_image(rows, strategy)
        for level in range(9, 0, -1):
            for zstrategy in (zlib.Z_DEFAULT_STRATEGY, zlib.Z_FILTERED):
                compressor = zlib.compressobj(level, zlib.DEFLATED, 15, 9, zstrategy)
                data = compressor.compress(raw) + compressor.flush()
                yield header + chunk(b"IDAT", data)


SIGNATURE = b"\x89PNG\r\n\x1a\n"
END = chunk(b"IEND", b"")
# A private, ancillary, safe-to-copy chunk that decoders skip: it fills an
# image up to its fixed byte size.
PADDING = b"paDd"
PADDING_OVERHEAD = 12


def png_of_exact_size(rows, size, target):
    """The smallest natural encoding that fits, padded to exactly `target` bytes."""
    best = None
    for body in png_parts(rows, size):
        natural = len(SIGNATURE) + len(body) + len(END)
        if natural == target:
            return SIGNATURE + body + END
        if natural + PADDING_OVERHEAD <= target and (best is None or len(body) < len(best)):
            best = body
    if best is None:
        smallest = min(len(SIGNATURE) + len(b) + len(END) for b in png_parts(rows, size))
        raise SystemExit(f"{size} px: the smallest encoding is {smallest} bytes, more than {target}; simplify the picture")
    fill = target - len(SIGNATURE) - len(best) - len(END) - PADDING_OVERHEAD
    return SIGNATURE + best + chunk(PADDING, bytes(fill)) + END


def png_natural(rows, size):
    return SIGNATURE + min(png_parts(rows, size), key=len) + END


# Containers ------------------------------------------------------------------

def ico(images):
    """ICONDIR of PNG-compressed entries; 256 is written as 0."""
    out = bytearray(struct.pack("<HHH", 0, 1, len(images)))
    offset = 6 + 16 * len(images)
    for size, data in images:
        edge = 0 if size == 256 else size
        out += struct.pack("<BBBBHHII", edge, edge, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    for _, data in images:
        out += data
    return bytes(out)


def icns(entries):
    body = b"".join(kind + struct.pack(">I", 8 + len(data)) + data for kind, data in entries)
    return b"icns" + struct.pack(">I", 8 + len(body)) + body


def main():
    out_dir = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "icons")
    os.makedirs(out_dir, exist_ok=True)
    rendered = {}

    def rows_for(size):
        if size not in rendered:
            rendered[size] = render(size)
        return rendered[size]

    ico_images = [(size, png_of_exact_size(rows_for(size), size, target)) for size, target in ICO_SIZES]
    outputs = {
        "icon.ico": ico(ico_images),
        "32x32.png": png_natural(rows_for(32), 32),
        "128x128.png": png_natural(rows_for(128), 128),
        "128x128@2x.png": png_natural(rows_for(256), 256),
        "icon.icns": icns([(kind, png_natural(rows_for(size), size)) for size, kind in ICNS_TYPES]),
    }
    for name, data in outputs.items():
        with open(os.path.join(out_dir, name), "wb") as f:
            f.write(data)
    for size, data in ico_images:
        print(f"icon.ico: {size} px, {len(data)} bytes")


if __name__ == "__main__":
    main()
