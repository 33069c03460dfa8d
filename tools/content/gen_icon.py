#!/usr/bin/env python3
"""Draws the program icon: a yellow speech bubble with a green play triangle.

Writes resources/icon/mainicon.ico (64, 48, 32, 16 px at 32 bpp, then the same at 24 bpp, each a
bottom-up DIB with its AND mask) and, for the desktop's hicolor theme, the same picture in
resources/desktop/ as PNGs from 16 to 256 px and as a scalable SVG drawn from the same shapes.
Run:  python3 tools/content/gen_icon.py
"""

import math
import os
import struct
import sys

from raster import clamp, mix, png_bytes, render_rgba, rgb, rounded_box_sdf, triangle_sdf

HERE = os.path.dirname(os.path.abspath(__file__))
RES = os.path.normpath(os.path.join(HERE, "..", "..", "resources"))
SIZES = (64, 48, 32, 16)
DESKTOP_SIZES = (16, 32, 48, 64, 128, 256)
# The desktop id: the file names of the desktop entry, the metainfo and these icons.
APP_ID = "io.github.tulv.AnekdotyTulv"

BUBBLE_TOP, BUBBLE_BOTTOM = rgb("ffe27a"), rgb("f2a623")
OUTLINE = rgb("5a3300")
PLAY_TOP, PLAY_BOTTOM = rgb("45c24a"), rgb("17701d")
GLOSS = (1.0, 1.0, 0.95)
# The bubble: a rounded box (centre, half sizes, corner radius) with a tail, in units of the size.
BOX = (0.5, 0.41, 0.46, 0.34, 0.17)
TAIL = ((0.2, 0.6), (0.5, 0.6), (0.1, 0.96))
PLAY = ((0.37, 0.21), (0.37, 0.61), (0.71, 0.41))
SVG_OUTLINE = 0.055


def shade_for(size):
    # The outline keeps at least one pixel at the smallest size.
    outline = max(0.055, 1.1 / size)

    def shade(x, y):
        u, v = x / size, y / size
        d = min(rounded_box_sdf(u, v, *BOX), triangle_sdf(u, v, *TAIL))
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
            colour = mix(colour, GLOSS, 0.35 * (1 - v / 0.3))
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


def bubble_outline():
    """The bubble's outer edge as points and arcs: the rounded box with the tail's two sides
    leaving it through its bottom edge and its bottom-left corner."""
    cx, cy, hw, hh, r = BOX
    x0, y0, x1, y1 = cx - hw, cy - hh, cx + hw, cy + hh
    inner, right, tip = TAIL
    # The tail's right side crosses the straight part of the bottom edge.
    t = (y1 - right[1]) / (tip[1] - right[1])
    leave = (right[0] + t * (tip[0] - right[0]), y1)
    assert x0 + r < leave[0] < x1 - r
    # Its left side comes back through the bottom-left corner's arc: the far root of
    # |inner + t (tip - inner) - centre| = r.
    ox, oy = x0 + r, y1 - r
    dx, dy = tip[0] - inner[0], tip[1] - inner[1]
    fx, fy = inner[0] - ox, inner[1] - oy
    a, b, c = dx * dx + dy * dy, 2 * (fx * dx + fy * dy), fx * fx + fy * fy - r * r
    t = (-b + math.sqrt(b * b - 4 * a * c)) / (2 * a)
    back = (inner[0] + t * dx, inner[1] + t * dy)
    assert back[0] < ox and back[1] > oy
    return [("M", (x0 + r, y0)), ("L", (x1 - r, y0)), ("A", (x1, y0 + r)), ("L", (x1, y1 - r)),
            ("A", (x1 - r, y1)), ("L", leave), ("L", tip), ("L", back), ("A", (x0, y1 - r)),
            ("L", (x0, y0 + r)), ("A", (x0 + r, y0))], r


def svg_icon(size=256):
    """The icon as SVG at nominal `size`: the same shapes and colours as the rasters; the outline
    is the bubble's own edge stroked twice as wide and clipped to the inside."""
    def n(v):
        return f"{v * size:.2f}".rstrip("0").rstrip(".")

    def colour(c):
        return "#" + "".join(f"{int(round(x * 255)):02x}" for x in c)

    steps, radius = bubble_outline()
    d = []
    for op, (x, y) in steps:
        if op == "A":
            d.append(f"A{n(radius)} {n(radius)} 0 0 1 {n(x)} {n(y)}")
        else:
            d.append(f"{op}{n(x)} {n(y)}")
    bubble = " ".join(d) + " Z"
    play = " ".join(f"{'M' if i == 0 else 'L'}{n(x)} {n(y)}" for i, (x, y) in enumerate(PLAY)) + " Z"
    return f"""<?xml version="1.0" encoding="UTF-8"?>
<!-- Generated by tools/content/gen_icon.py. -->
<svg xmlns="http://www.w3.org/2000/svg" width="{size}" height="{size}" viewBox="0 0 {size} {size}">
  <defs>
    <linearGradient id="bubble-fill" gradientUnits="userSpaceOnUse" x1="0" y1="{n(0.07)}" x2="0" y2="{n(0.77)}">
      <stop offset="0" stop-color="{colour(BUBBLE_TOP)}"/>
      <stop offset="1" stop-color="{colour(BUBBLE_BOTTOM)}"/>
    </linearGradient>
    <linearGradient id="gloss" gradientUnits="userSpaceOnUse" x1="0" y1="0" x2="0" y2="{n(0.3)}">
      <stop offset="0" stop-color="{colour(GLOSS)}" stop-opacity="0.35"/>
      <stop offset="1" stop-color="{colour(GLOSS)}" stop-opacity="0"/>
    </linearGradient>
    <linearGradient id="play-fill" gradientUnits="userSpaceOnUse" x1="0" y1="{n(0.21)}" x2="0" y2="{n(0.61)}">
      <stop offset="0" stop-color="{colour(PLAY_TOP)}"/>
      <stop offset="1" stop-color="{colour(PLAY_BOTTOM)}"/>
    </linearGradient>
    <clipPath id="inside">
      <path d="{bubble}"/>
    </clipPath>
  </defs>
  <path d="{bubble}" fill="url(#bubble-fill)"/>
  <rect x="{n(0.12)}" y="0" width="{n(0.76)}" height="{n(0.3)}" fill="url(#gloss)" clip-path="url(#inside)"/>
  <path d="{play}" fill="url(#play-fill)"/>
  <path d="{bubble}" fill="none" stroke="{colour(OUTLINE)}" stroke-width="{n(2 * SVG_OUTLINE)}" stroke-linejoin="round" clip-path="url(#inside)"/>
</svg>
"""


def main():
    pictures = {size: render_rgba(size, size, shade_for(size)) for size in sorted(set(SIZES + DESKTOP_SIZES))}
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
    for size in DESKTOP_SIZES:
        with open(os.path.join(RES, "desktop", f"{APP_ID}-{size}.png"), "wb") as f:
            f.write(png_bytes(size, size, pictures[size]))
    with open(os.path.join(RES, "desktop", f"{APP_ID}.svg"), "w", encoding="utf-8", newline="\n") as f:
        f.write(svg_icon())


if __name__ == "__main__":
    sys.exit(main())
