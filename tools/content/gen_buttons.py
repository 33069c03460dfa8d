#!/usr/bin/env python3
"""Draws the play and stop button pictures (25 x 25 RGBA PNG) into resources/pictures/, and the
same drawings at twice the pixels (50 x 50, *_2x.png) for layouts above 144 dpi.

A glossy disc filling the square with an anti-aliased rim and fully transparent corners: green
with a pale triangle for play, red with a white square for stop.  Run:  python3 tools/content/gen_buttons.py
"""

import math
import os
import sys

from raster import clamp, inside_triangle, mix, png_bytes, render_rgba, rgb

HERE = os.path.dirname(os.path.abspath(__file__))
OUT_DIR = os.path.normpath(os.path.join(HERE, "..", "..", "resources", "pictures"))

SIZE = 25
CENTRE = SIZE / 2
RADIUS = 12.35


def glossy_disc(light, dark, rim):
    def shade(x, y):
        dx, dy = x - CENTRE, y - CENTRE
        d = math.hypot(dx, dy)
        if d > RADIUS:
            return None
        # Body: lighter at the top, darker towards the rim.
        colour = mix(light, dark, clamp((dy + RADIUS) / (2 * RADIUS)))
        colour = mix(colour, rim, smooth(RADIUS - 3.0, RADIUS, d) * 0.7)
        # Gloss: a pale cap along the top edge.
        gy = (y - 1.2) / 10.0
        gx = dx / 9.5
        if gx * gx + ((y - 7.2) / 5.8) ** 2 < 1.0:
            colour = mix(colour, (1.0, 1.0, 1.0), 0.7 * clamp(1.0 - gy) ** 1.3)
        # Reflected light along the lower right of the rim.
        angle = math.atan2(dy, dx)
        if 0.0 < angle < math.pi / 2 and d > RADIUS - 3.2:
            strength = math.sin(angle * 2) * smooth(RADIUS - 3.2, RADIUS - 1.2, d) * (1 - smooth(RADIUS - 0.8, RADIUS, d))
            colour = mix(colour, (0.93, 1.0, 0.93) if light[1] > light[0] else (1.0, 0.9, 0.88), 0.55 * strength)
        return (*colour, 1.0)
    return shade


def smooth(e0, e1, x):
    t = clamp((x - e0) / (e1 - e0))
    return t * t * (3 - 2 * t)


def play_shade():
    disc = glossy_disc(rgb("6ee06a"), rgb("1c7a1f"), rgb("0e4a12"))
    tri = ((9.0, 6.6), (9.0, 18.4), (19.2, 12.5))       # centroid left of the centre
    pale = rgb("f2fcee")

    def shade(x, y):
        c = disc(x, y)
        if c is not None and inside_triangle(x, y, *tri):
            return (*pale, 1.0)
        return c
    return shade


def stop_shade():
    disc = glossy_disc(rgb("ff7a6a"), rgb("a8140f"), rgb("5c0806"))
    white = rgb("fbfbfb")

    def shade(x, y):
        c = disc(x, y)
        if c is not None and 8.5 <= x <= 16.5 and 8.5 <= y <= 16.5:
            return (*white, 1.0)
        return c
    return shade


def main():
    os.makedirs(OUT_DIR, exist_ok=True)
    for name, shade in (("button_play", play_shade()), ("button_stop", stop_shade())):
        # The shapes are given in the 25-pixel square; the larger picture samples them at half-pixel
        # steps, so it is the same drawing with finer edges, not an enlargement.
        for suffix, factor in (("", 1), ("_2x", 2)):
            side = SIZE * factor
            rgba = render_rgba(side, side, lambda x, y, f=factor, s=shade: s(x / f, y / f))
            path = os.path.join(OUT_DIR, name + suffix + ".png")
            with open(path, "wb") as f:
                f.write(png_bytes(side, side, rgba))
            print(f"{name}{suffix}: {os.path.getsize(path)} bytes")


if __name__ == "__main__":
    sys.exit(main())
