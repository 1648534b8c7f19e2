#!/usr/bin/env python3
"""Checks the installer's wizard picture: a 164 x 314, 24-bit BMP whose
middle holds the application icon (every opaque pixel of the icon's PNG where
the picture puts it) on a plain panel.

    python3 wizard_picture_check.py <wizard.bmp> <icons/128x128.png>
"""

import os
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), '..', '..', 'tools', 'packaging', 'windows'))
import wizard_picture  # noqa: E402


def read_bmp(path):
    data = open(path, 'rb').read()
    magic, _, _, _, offset = struct.unpack('<2sIHHI', data[:14])
    size, width, height, planes, bits, compression = struct.unpack('<IiiHHI', data[14:34])
    if magic != b'BM' or bits != 24 or compression != 0 or height <= 0:
        raise SystemExit(f'{path}: not a bottom-up 24-bit BMP')
    stride = (width * 3 + 3) & ~3
    rows = []
    for y in range(height):
        start = offset + (height - 1 - y) * stride
        rows.append([tuple(reversed(data[start + 3 * x:start + 3 * x + 3])) for x in range(width)])
    return rows


def main():
    picture_path, icon_path = sys.argv[1:3]
    rows = read_bmp(picture_path)
    if (len(rows[0]), len(rows)) != (164, 314):
        raise SystemExit(f'wizard picture: {len(rows[0])} x {len(rows)}, not 164 x 314')
    icon = wizard_picture.read_png(icon_path)
    left, top = (164 - len(icon)) // 2, wizard_picture.ICON_TOP
    opaque = mismatched = 0
    for y, line in enumerate(icon):
        for x, (r, g, b, a) in enumerate(line):
            if a == 255:
                opaque += 1
                mismatched += rows[top + y][left + x] != (r, g, b)
    corners = {rows[0][0], rows[0][-1], rows[-1][0], rows[-1][-1]}
    if opaque < 1000 or mismatched or len(corners) != 1:
        raise SystemExit(f'wizard picture: {mismatched} of {opaque} icon pixels differ; corners {corners}')
    print(f'wizard picture: the icon\'s {opaque} opaque pixels are in place')


if __name__ == '__main__':
    main()
