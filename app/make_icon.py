#!/usr/bin/env python3
"""Writes app/morvane.ico: a green shaded surface, seen from above at an angle, at 16, 32 and 48
pixels (32-bit images with their transparency mask). Run it again only to change the icon:

    python3 app/make_icon.py app/morvane.ico
"""
import math
import struct
import sys


def pixel(size, x, y):
    """The colour (b, g, r, a) at pixel (x, y) of the size x size image, y down."""
    # The surface is the unit square turned 45 degrees and flattened: a diamond, half as tall as wide.
    u = (x + 0.5) / size * 2 - 1
    v = ((y + 0.5) / size * 2 - 1) * 2 - 0.15
    if abs(u) + abs(v) > 0.98:
        return (0, 0, 0, 0)
    # The grid's coordinates across the diamond, and a few hills on it lit from the upper left.
    s, t = (u + v) / 2, (u - v) / 2
    height = math.sin(3.2 * s) * math.cos(2.6 * t)
    slope = 3.2 * math.cos(3.2 * s) * math.cos(2.6 * t) - 2.6 * math.sin(3.2 * s) * math.sin(2.6 * t)
    light = max(0.0, min(1.0, 0.62 + 0.22 * height - 0.12 * slope))
    edge = abs(u) + abs(v) > 0.98 - 2.2 / size
    if edge:
        return (20, 70, 20, 255)
    return (int(40 * light), int(90 + 165 * light), int(30 * light), 255)


def image(size):
    rows = []
    for y in reversed(range(size)):  # a BMP lists its rows bottom up
        rows.append(b"".join(struct.pack("<4B", *pixel(size, x, y)) for x in range(size)))
    mask_row = ((size + 31) // 32) * 4
    mask = []
    for y in reversed(range(size)):
        bits = bytearray(mask_row)
        for x in range(size):
            if pixel(size, x, y)[3] == 0:
                bits[x // 8] |= 0x80 >> (x % 8)
        mask.append(bytes(bits))
    header = struct.pack("<IiiHHIIiiII", 40, size, 2 * size, 1, 32, 0, 0, 0, 0, 0, 0)
    return header + b"".join(rows) + b"".join(mask)


def main():
    sizes = (16, 32, 48)
    images = [image(size) for size in sizes]
    out = struct.pack("<HHH", 0, 1, len(sizes))
    offset = 6 + 16 * len(sizes)
    for size, data in zip(sizes, images):
        out += struct.pack("<BBBBHHII", size, size, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    out += b"".join(images)
    with open(sys.argv[1], "wb") as f:
        f.write(out)


main()
