#!/usr/bin/env python3
"""Makes the installer's wizard picture, the 164 x 314 bitmap on the side of
its finish page, from the application icon: the icon's 128 px PNG, centred
in the upper part of a tinted panel, as a 24-bit BMP (what NSIS's Modern UI
takes).

    python3 wizard_picture.py <icons/128x128.png> <output.bmp>

Standard library only.
"""

import struct
import sys
import zlib

WIDTH, HEIGHT = 164, 314
BACKGROUND = (0xF7, 0xF0, 0xFB)
ICON_TOP = 56


def read_png(path):
    """The pixels of an 8-bit RGBA, non-interlaced PNG as rows of (r, g, b, a)."""
    data = open(path, 'rb').read()
    if data[:8] != b'\x89PNG\r\n\x1a\n':
        raise ValueError(f'{path}: not a PNG')
    offset, width, height, idat = 8, 0, 0, b''
    while offset < len(data):
        length, kind = struct.unpack('>I4s', data[offset:offset + 8])
        body = data[offset + 8:offset + 8 + length]
        offset += 12 + length
        if kind == b'IHDR':
            width, height, depth, colour, _, _, interlace = struct.unpack('>IIBBBBB', body)
            if (depth, colour, interlace) != (8, 6, 0):
                raise ValueError(f'{path}: not 8-bit RGBA without interlacing')
        elif kind == b'IDAT':
            idat += body
    raw = zlib.decompress(idat)
    stride = width * 4
    rows, previous = [], bytearray(stride)
    for y in range(height):
        start = y * (stride + 1)
        kind, line = raw[start], bytearray(raw[start + 1:start + 1 + stride])
        for x in range(stride):
            left = line[x - 4] if x >= 4 else 0
            up = previous[x]
            corner = previous[x - 4] if x >= 4 else 0
            if kind == 1:
                line[x] = (line[x] + left) & 0xFF
            elif kind == 2:
                line[x] = (line[x] + up) & 0xFF
            elif kind == 3:
                line[x] = (line[x] + (left + up) // 2) & 0xFF
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                predictor = left if pa <= pb and pa <= pc else up if pb <= pc else corner
                line[x] = (line[x] + predictor) & 0xFF
        rows.append([tuple(line[x:x + 4]) for x in range(0, stride, 4)])
        previous = line
    return rows


def over(pixel, background):
    r, g, b, a = pixel
    return tuple((c * a + bc * (255 - a) + 127) // 255 for c, bc in zip((r, g, b), background))


def picture(icon):
    """Rows of (r, g, b), top first."""
    size = len(icon)
    left = (WIDTH - size) // 2
    rows = [[BACKGROUND] * WIDTH for _ in range(HEIGHT)]
    for y, line in enumerate(icon):
        for x, pixel in enumerate(line):
            rows[ICON_TOP + y][left + x] = over(pixel, BACKGROUND)
    return rows


def write_bmp(path, rows):
    height, width = len(rows), len(rows[0])
    stride = (width * 3 + 3) & ~3
    pixels = bytearray()
    for line in reversed(rows):  # bottom-up
        for r, g, b in line:
            pixels += bytes((b, g, r))
        pixels += bytes(stride - width * 3)
    header = struct.pack('<2sIHHI', b'BM', 54 + len(pixels), 0, 0, 54)
    info = struct.pack('<IiiHHIIiiII', 40, width, height, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    with open(path, 'wb') as out:
        out.write(header + info + pixels)


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    write_bmp(sys.argv[2], picture(read_png(sys.argv[1])))


if __name__ == '__main__':
    main()
