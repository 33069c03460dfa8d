#!/usr/bin/env python3
"""Draws the program icon: a yellow speech bubble with a green play triangle.

Writes resources/icon/mainicon.ico (64, 48, 32, 16 px at 32 bpp, then the same at 24 bpp, each a
bottom-up DIB with its AND mask) and the same picture as PNGs for the desktop in resources/desktop/.
Run:  python3 tools/content/gen_icon.py
"""

import os
import struct
import sys

from raster import clamp, mix, png_bytes, render_rgba, rgb, rounded_box_sdf, triangle_sdf

HERE = os.path.dirname(os.path.abspath(__file__))
RES = os.path.normpath(os.path.join(HERE, "..", "..", "resources"))
SIZES = (64, 48, 32, 16)

BUBBLE_TOP, BUBBLE_BOTTOM = rgb("ffe27a"), rgb("f2a623")
OUTLINE = rgb("5a3300")
PLAY_TOP, PLAY_BOTTOM = rgb("45c24a"), rgb("17701d")
TAIL = ((0.2, 0.6), (0.5, 0.6), (0.1, 0.96))
PLAY = ((0.37, 0.21), (0.37, 0.61), (0.71, 0.41))


def shade_for(size):
    # The outline keeps at least one pixel at the smallest size.
    outline = max(0.055, 1.1 / size)

    def shade(x, y):
        u, v = x / size, y / size
        d = min(rounded_box_sdf(u, v, 0.5, 0.41, 0.46, 0.34, 0.17), triangle_sdf(u, v, *TAIL))
        if d > 0.0:
            return None
        if d > -outline:
            return (*OUTLINE, 1.0)
        if triangle_sdf(u, v, *PLAY) < 0.0:
            colour = mix(PLAY_TOP, PLAY_BOTTOM, clamp((v - 0.21) / 0.4))
            return (*colour, 1.0)
        colour = mix(BUBBLE_TOP, BUBBLE_BOTTOM, clamp((v - 0.07) / 0.7))
        # A pale gloss across the bubble's upper part.
        if v < 0.3 and 0.12 < u < 0.88:
            colour = mix(colour, (1.0, 1.0, 0.95), 0.35 * (1 - v / 0.3))
        return (*colour, 1.0)
    return shade


def dib(size, rgba, bpp):
    """BITMAPINFOHEADER, bottom-up pixels (BGRA or BGR), then the AND mask (1 = transparent)."""
    row_bytes = (size * bpp // 8 + 3) & ~3
    mask_row = ((size + 31) // 32) * 4
    pixels = bytearray()
    mask = bytearray()
    for y in range(size - 1, -1, -1):
        row = bytearray()
        bits = bytearray(mask_row)
        for x in range(size):
            r, g, b, a = rgba[(y * size + x) * 4:(y * size + x) * 4 + 4]
            if bpp == 32:
                row += bytes((b, g, r, a))
                transparent = a == 0
            else:
                # No alpha channel: the mask alone cuts the shape, at half coverage.
                transparent = a < 128
                row += bytes((0, 0, 0) if transparent else (b, g, r))
            if transparent:
                bits[x // 8] |= 0x80 >> (x % 8)
        pixels += row + bytes(row_bytes - len(row))
        mask += bits
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, bpp, 0, len(pixels) + len(mask), 0, 0, 0, 0)
    return header + bytes(pixels) + bytes(mask)


def main():
    pictures = {size: render_rgba(size, size, shade_for(size)) for size in SIZES}
    images = [(size, bpp, dib(size, pictures[size], bpp)) for bpp in (32, 24) for size in SIZES]
    directory = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, bpp, data in images:
        directory += struct.pack("<BBBBHHII", size, size, 0, 0, 1, bpp, len(data), offset)
        offset += len(data)
    os.makedirs(os.path.join(RES, "icon"), exist_ok=True)
    with open(os.path.join(RES, "icon", "mainicon.ico"), "wb") as f:
        f.write(directory + b"".join(data for _, _, data in images))
    print("mainicon.ico:", ", ".join(f"{s}px/{b}bpp {len(d)}" for s, b, d in images))
    os.makedirs(os.path.join(RES, "desktop"), exist_ok=True)
    for size in SIZES:
        with open(os.path.join(RES, "desktop", f"anekdoty-tulv-{size}.png"), "wb") as f:
            f.write(png_bytes(size, size, pictures[size]))


if __name__ == "__main__":
    sys.exit(main())
