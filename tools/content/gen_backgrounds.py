#!/usr/bin/env python3
"""Draws the six tab backgrounds and writes them as progressive JPEGs to resources/pictures/.

Each is a dark, muted scene of its faction in the Zone. Only the top-left ~405 x 433 is ever
seen, and the white titles stand over most of it (x 8..330), so every picture is toned down
there until a white bold title stays legible (see finish()).

Needs cjpeg (libjpeg-turbo-progs).  Run:  python3 tools/content/gen_backgrounds.py
"""

import math
import os
import subprocess
import sys
import tempfile

from raster import (Canvas, Rng, circle, clamp, ellipse, fbm, line, mix, rect, rgb, rounded_rect,
                    smoothstep, tapered)

HERE = os.path.dirname(os.path.abspath(__file__))
OUT_DIR = os.path.normpath(os.path.join(HERE, "..", "..", "resources", "pictures"))

# Largest luma (0..1 code values) allowed for the brightest 1% of the title area.
TITLE_AREA = (0, 0, 335, 433)
TITLE_AREA_P99 = 0.34


def sky_and_ground(c, horizon, top, low, ground, ground_far, salt, cloud=0.35, cloud_scale=90.0):
    def fn(x, y):
        if y < horizon:
            t = (y / horizon) ** 1.6
            base = mix(top, low, t)
            n = fbm(x / cloud_scale, y / (cloud_scale * 0.45), salt)
            f = 1.0 + (n - 0.5) * 2 * cloud
            return tuple(v * f for v in base)
        t = smoothstep(horizon, horizon + 160, y)
        base = mix(ground_far, ground, t)
        n = fbm(x / 25.0, y / 12.0, salt + 7)
        return tuple(v * (0.75 + 0.5 * n) for v in base)
    c.shade(fn)


def stalker(cx, feet, h, facing=1, rifle=True, pack=True):
    """A standing figure in a hooded coat, feet at (cx, feet), h pixels tall."""
    s = h / 100.0
    f = facing
    parts = [
        circle(cx + 2 * f * s, feet - 88 * s, 7 * s, 20),                       # head / hood
        [(cx - 11 * s, feet - 80 * s), (cx + 12 * s, feet - 80 * s),            # coat
         (cx + 15 * s, feet - 38 * s), (cx - 14 * s, feet - 38 * s)],
        tapered(cx - 6 * s, feet - 40 * s, cx - 9 * s * f, feet, 10 * s, 7 * s),  # legs
        tapered(cx + 6 * s, feet - 40 * s, cx + 10 * s * f, feet, 10 * s, 7 * s),
        tapered(cx + 11 * s * f, feet - 76 * s, cx + 14 * s * f, feet - 44 * s, 7 * s, 5 * s),  # arm
    ]
    if pack:
        px = cx - 15 * s * f
        parts.append(rounded_rect(px - 9 * s, feet - 78 * s, px + 9 * s, feet - 46 * s, 4 * s))
    if rifle:
        parts.append(line(cx - 14 * s * f, feet - 84 * s, cx + 12 * s * f, feet - 36 * s, 3.2 * s))
    return parts


def pine(cx, base, h, w):
    polys = [rect(cx - w * 0.05, base - h * 0.2, cx + w * 0.05, base)]
    tiers = 5
    for i in range(tiers):
        top = base - h + i * h * 0.16
        bottom = top + h * 0.34
        half = w * (0.18 + 0.16 * i)
        polys.append([(cx, top), (cx + half, bottom), (cx - half, bottom)])
    return polys


def dead_tree(x, y, length, angle, width, depth, rng, out):
    x1 = x + math.cos(angle) * length
    y1 = y - math.sin(angle) * length
    out.append(tapered(x, y, x1, y1, width, width * 0.6))
    if depth == 0:
        return
    for spread in (-0.5, 0.45):
        dead_tree(x1, y1, length * rng.uniform(0.55, 0.75), angle + spread + rng.uniform(-0.2, 0.2),
                  width * 0.6, depth - 1, rng, out)


def ruined_block(x0, x1, top, base, rng, step=12):
    """A building whose roof line is broken into jagged steps."""
    pts = [(x0, base)]
    x = x0
    while x < x1:
        pts.append((x, top + rng.uniform(0, 30)))
        x = min(x1, x + rng.uniform(step * 0.6, step * 1.6))
    pts.append((x1, top + rng.uniform(0, 30)))
    pts.append((x1, base))
    return pts


def windows(x0, x1, y0, y1, cols, rows, size, rng, chance):
    out = []
    for r in range(rows):
        for k in range(cols):
            if rng.next() < chance:
                wx = x0 + (x1 - x0) * (k + 0.5) / cols
                wy = y0 + (y1 - y0) * (r + 0.5) / rows
                out.append(rect(wx - size / 2, wy - size * 0.7, wx + size / 2, wy + size * 0.7))
    return out


def finish(c, tint_seed):
    """Darkens the left, where the titles stand, adds a vignette and grain, then tones the whole
    picture down if the brightest part under the titles is still too light."""
    w, h = c.w, c.h

    def factor(x, y):
        left = 0.55 + 0.45 * smoothstep(60, 420, x)
        vx, vy = (x / w - 0.62) * 1.3, (y / min(h, 433) - 0.45) * 1.1
        vignette = 1.0 - 0.35 * clamp(vx * vx + vy * vy)
        return left * vignette
    c.modulate(factor)
    c.grain(0.035, tint_seed)
    x0, y0, x1, y1 = TITLE_AREA
    lumas = sorted(0.299 * c.r[i] + 0.587 * c.g[i] + 0.114 * c.b[i]
                   for y in range(y0, min(y1, h)) for x in range(x0, min(x1, w)) for i in (y * w + x,))
    p99 = lumas[int(len(lumas) * 0.99)]
    if p99 > TITLE_AREA_P99:
        scale = TITLE_AREA_P99 / p99
        c.modulate(lambda x, y: scale)


def bandit():
    c = Canvas(400, 679)
    rng = Rng(11)
    horizon = 318
    sky_and_ground(c, horizon, rgb("0c0908"), rgb("5a3119"), rgb("1a120c"), rgb("2b1d13"), 3, cloud=0.45)
    c.glow(335, 300, 170, 70, rgb("7a3a12"), 0.35)                    # low sun through smoke
    far = rgb("1d130e")
    c.fill([ruined_block(0, 160, 262, horizon + 4, rng, 16), ruined_block(150, 260, 280, horizon + 4, rng)], far)
    near = rgb("0a0707")
    c.fill([ruined_block(245, 325, 175, 340, rng), ruined_block(300, 400, 118, 345, rng, 18)], near)
    c.fill(windows(305, 398, 160, 320, 4, 6, 9, rng, 0.45), rgb("3a1d0c"))
    c.fill(windows(250, 322, 215, 320, 3, 4, 8, rng, 0.3), rgb("2a160b"))
    # A burnt-out car on the road.
    car = [[(110, 388), (118, 368), (150, 366), (168, 348), (205, 348), (222, 366), (240, 370), (242, 388)],
           circle(135, 390, 10), circle(220, 390, 10)]
    c.fill(car, rgb("0c0908"))
    c.fill([rect(170, 353, 185, 364), rect(190, 353, 206, 364)], rgb("2b1a10"))
    # Chain-link fence posts and a sagging wire.
    for i, x in enumerate(range(12, 260, 48)):
        c.fill([line(x, 330 + i * 2, x + 2, 292 + i * 2, 3)], rgb("0e0a08"))
    c.fill([line(x, 300 + i * 2, x + 48, 302 + i * 2, 1.2) for i, x in enumerate(range(12, 212, 48))], rgb("120d0a"), 0.8)
    # Campfire with a hooded bandit and barrels.
    c.glow(350, 430, 120, 80, rgb("ff7a1a"), 0.45)
    c.fill([[(338, 432), (350, 400), (356, 418), (362, 404), (370, 432)]], rgb("ffb347"), 0.9)
    c.fill([[(344, 432), (352, 414), (360, 432)]], rgb("fff0b0"), 0.8)
    c.fill(stalker(305, 448, 62, facing=1, rifle=False, pack=False), rgb("090605"))
    c.fill([rounded_rect(378, 392, 400, 440, 3), rounded_rect(385, 440, 405, 480, 3)], rgb("120c08"))
    # Rubble in the foreground of the unseen lower part.
    for _ in range(40):
        x, y = rng.uniform(0, 400), rng.uniform(470, 679)
        s = rng.uniform(4, 16)
        c.fill([[(x - s, y), (x - s * 0.3, y - s * 0.8), (x + s * 0.7, y - s * 0.5), (x + s, y)]],
               rgb("0e0a07"), 0.8)
    finish(c, 101)
    return c


def dolg():
    c = Canvas(405, 438)
    rng = Rng(22)
    horizon = 285
    sky_and_ground(c, horizon, rgb("080505"), rgb("3d1413"), rgb("140c0b"), rgb("1f1110"), 5, cloud=0.3)
    # A searchlight beam sweeping the sky from the tower. The tower stands right of the titles
    # and left of the button column, so its lamp, the picture's brightest spot, is seen.
    lamp = (262, 97)
    c.fill([[lamp, (60, 0), (0, 0), (0, 18)]], rgb("6a4a44"), 0.16)
    c.fill([[lamp, (40, 0), (0, 30)]], rgb("8a6a60"), 0.10)
    # Concrete wall of the base.
    wall = rgb("1b1312")
    c.fill([rect(0, 228, 405, 330)], wall, texture=lambda x, y: 0.8 + 0.4 * fbm(x / 9, y / 14, 9))
    c.fill([rect(x, 228, x + 2, 330) for x in range(38, 405, 44)], rgb("0b0707"))
    c.fill([rect(0, 226, 405, 232)], rgb("241a18"))
    # Coils of barbed wire along the top.
    wire = []
    for k in range(18):
        cx = 12 + k * 23
        wire.extend(line(*a, *b, 1.0) for a, b in zip(ellipse(cx, 214, 13, 10, 16)[:-1], ellipse(cx, 214, 13, 10, 16)[1:]))
    c.fill(wire, rgb("2e2220"), 0.9)
    # Watchtower with its lamp.
    lx, ly = lamp
    tower = [line(lx - 22, 330, lx - 14, 110, 4), line(lx + 24, 330, lx + 16, 110, 4), line(lx - 22, 330, lx + 16, 110, 2),
             line(lx + 24, 330, lx - 14, 110, 2), rect(lx - 30, 86, lx + 32, 112), [(lx - 36, 88), (lx + 1, 62), (lx + 38, 88)]]
    c.fill(tower, rgb("080505"))
    c.glow(lx, ly, 22, 13, rgb("ffd9b0"), 0.9)
    # The faction's banner: dark red cloth with a pale shield.
    bx = 291
    c.fill([rect(bx, 238, bx + 38, 318)], rgb("5a1412"), texture=lambda x, y: 0.85 + 0.3 * fbm(x / 6, y / 20, 4))
    c.fill([[(bx + 8, 252), (bx + 30, 252), (bx + 30, 272), (bx + 19, 290), (bx + 8, 272)]], rgb("8a7a70"), 0.7)
    c.fill([[(bx + 12, 256), (bx + 26, 256), (bx + 26, 271), (bx + 19, 284), (bx + 12, 271)]], rgb("5a1412"), 0.9)
    # A heavy-armoured sentry at the gate, under the tower.
    c.fill(stalker(200, 352, 70, facing=1), rgb("060404"))
    c.glow(230, 380, 200, 60, rgb("40100e"), 0.3)                     # red puddle reflections
    finish(c, 202)
    return c


def svoboda():
    c = Canvas(401, 680)
    rng = Rng(33)
    horizon = 300
    sky_and_ground(c, horizon, rgb("040806"), rgb("1d3a25"), rgb("0c140e"), rgb("142419"), 7, cloud=0.3)
    c.glow(318, 82, 90, 90, rgb("5a7a4a"), 0.35)                       # hazy moon
    c.fill([circle(318, 82, 17, 40)], rgb("b8c9a0"), 0.75)
    # Two layers of pine forest.
    far = []
    for i in range(22):
        x = i * 19 + rng.uniform(-6, 6)
        far.extend(pine(x, horizon + 6, rng.uniform(70, 120), rng.uniform(26, 38)))
    c.fill(far, rgb("0f2115"))
    near = []
    for x in (-10, 40, 372, 410):
        near.extend(pine(x, horizon + 60, rng.uniform(190, 240), rng.uniform(70, 90)))
    c.fill(near, rgb("030704"))
    # Green flag on a pole.
    c.fill([line(372, 330, 372, 168, 2.5)], rgb("050806"))
    c.fill([[(373, 170), (400, 176), (396, 190), (401, 204), (373, 200)]], rgb("2f6a34"), 0.85)
    # Campfire, a barrel, and a guitar leaning on it.
    c.glow(330, 405, 130, 90, rgb("e0801a"), 0.38)
    c.fill([[(318, 410), (328, 382), (333, 396), (340, 378), (348, 410)]], rgb("ffb040"), 0.9)
    c.fill([[(324, 410), (332, 392), (341, 410)]], rgb("fff2b0"), 0.8)
    c.fill([rounded_rect(362, 378, 392, 424, 4)], rgb("0a120b"))
    guitar = [circle(352, 412, 10, 28), circle(355, 398, 7.5, 24), line(357, 392, 368, 352, 3.2),
              rect(365, 346, 372, 356)]
    c.fill(guitar, rgb("0d0a06"))
    c.fill([circle(353, 404, 2.5, 12)], rgb("2a2214"))
    c.fill(stalker(290, 430, 58, facing=1, rifle=True, pack=False), rgb("040704"))
    for _ in range(26):                                                  # sparks and fireflies
        x, y = rng.uniform(250, 400), rng.uniform(250, 400)
        c.glow(x, y, 3, 3, rgb("c8e070"), rng.uniform(0.3, 0.8))
    for _ in range(30):
        x, y = rng.uniform(0, 401), rng.uniform(470, 680)
        c.fill([ellipse(x, y, rng.uniform(8, 24), rng.uniform(3, 7), 16)], rgb("07100a"), 0.8)
    finish(c, 303)
    return c


def voenie():
    c = Canvas(403, 569)
    rng = Rng(44)
    horizon = 322
    sky_and_ground(c, horizon, rgb("101208"), rgb("4a4a2c"), rgb("161710"), rgb("262818"), 11, cloud=0.4, cloud_scale=120)
    # Helicopter in the sky.
    hx, hy = 292, 112
    heli = [ellipse(hx, hy, 34, 13, 32), [(hx - 28, hy - 4), (hx - 100, hy - 9), (hx - 100, hy - 3), (hx - 26, hy + 6)],
            [(hx - 98, hy - 8), (hx - 106, hy - 24), (hx - 101, hy - 24), (hx - 92, hy - 6)],
            rect(hx - 4, hy - 19, hx + 4, hy - 11), line(hx - 70, hy - 21, hx + 70, hy - 17, 1.8),
            [(hx + 24, hy - 4), (hx + 44, hy + 2), (hx + 26, hy + 9)], line(hx - 10, hy + 5, hx - 18, hy + 16, 2),
            line(hx + 10, hy + 5, hx + 16, hy + 16, 2), line(hx - 22, hy + 17, hx + 24, hy + 17, 1.6),
            rect(hx - 14, hy + 2, hx + 14, hy + 7)]
    c.fill(heli, rgb("0c0d07"))
    c.fill([ellipse(hx + 24, hy - 2, 8, 5, 16)], rgb("3a3b26"), 0.8)
    # Watchtower, fence and the checkpoint's sandbags.
    tower = [line(352, 336, 358, 150, 4), line(398, 336, 392, 150, 4), line(352, 336, 392, 150, 2),
             rect(344, 130, 403, 152), [(338, 132), (375, 110), (410, 132)]]
    c.fill(tower, rgb("0b0c07"))
    c.glow(372, 141, 24, 12, rgb("f0e0a0"), 0.7)
    posts = [line(x, 346, x, 300, 3) for x in range(6, 340, 40)]
    wires = [line(0, y, 340, y + 6, 1.0) for y in (306, 318, 330)]
    c.fill(posts, rgb("0e0f09"))
    c.fill(wires, rgb("14150d"), 0.8)
    bags = []
    for row in range(4):
        for k in range(6):
            x = 240 + k * 28 + (14 if row % 2 else 0)
            y = 392 - row * 13
            bags.append(rounded_rect(x, y, x + 27, y + 13, 5, 4))
    c.fill(bags, rgb("3a3b2a"), texture=lambda x, y: 0.7 + 0.6 * fbm(x / 5, y / 5, 12))
    c.fill([line(240 + k * 28, 353, 268 + k * 28, 353, 1.2) for k in range(6)], rgb("0b0c07"), 0.6)
    c.fill(stalker(300, 352, 58, facing=-1), rgb("080905"))
    c.fill([rect(315, 341, 340, 345)], rgb("080905"))                 # rifle on the parapet
    for _ in range(24):
        x, y = rng.uniform(0, 403), rng.uniform(440, 569)
        c.fill([rect(x, y, x + rng.uniform(20, 60), y + rng.uniform(2, 5))], rgb("10110b"), 0.7)
    finish(c, 404)
    return c


def monolith():
    c = Canvas(400, 426)
    rng = Rng(55)
    horizon = 300
    sky_and_ground(c, horizon, rgb("06050e"), rgb("201d45"), rgb("0a0914"), rgb("14122a"), 13, cloud=0.35)
    for _ in range(60):                                                  # faint stars
        c.glow(rng.uniform(0, 400), rng.uniform(0, 200), 1.6, 1.6, rgb("8a8ac0"), rng.uniform(0.2, 0.6))
    # Distant power station: a striped chimney and its blocks.
    plant = [[(40, horizon), (52, 120), (66, 120), (78, horizon)], rect(0, 236, 150, horizon + 4),
             rect(130, 210, 215, horizon + 4), rect(150, 190, 190, 212), rect(215, 250, 290, horizon + 4)]
    c.fill(plant, rgb("0d0c1c"))
    c.fill([rect(48 + i * 1.2, 140 + i * 36, 70 - i * 1.2, 148 + i * 36) for i in range(4)], rgb("17152b"))
    c.fill(windows(0, 150, 244, 296, 8, 3, 5, rng, 0.25), rgb("2a2750"))
    # The glowing crystal stands in the foreground below the last title and left of the button
    # column, so nothing hides it; its light stops short of the titles above.
    cx, base = 178, 414
    c.glow(cx, base - 50, 80, 70, rgb("3050c0"), 0.5)
    c.glow(cx, base - 50, 30, 55, rgb("8ab0ff"), 0.4)
    shard = [(cx - 8, base), (cx - 16, base - 56), (cx - 4, base - 106), (cx + 7, base - 94), (cx + 16, base - 50), (cx + 9, base)]
    c.fill([shard], rgb("6f8fe0"), texture=lambda x, y: 0.7 + 0.6 * (1 - (y - (base - 106)) / 106))
    c.fill([[(cx - 4, base - 106), (cx, base - 52), (cx - 8, base), (cx - 16, base - 56)]], rgb("b8ccff"), 0.55)
    c.fill([[(cx - 4, base - 106), (cx + 7, base - 94), (cx + 2, base - 52)]], rgb("e8f0ff"), 0.6)
    c.glow(cx, base + 2, 70, 10, rgb("6080e0"), 0.5)                    # light on the ground
    # Kneeling believers on either side of it.
    for x in (cx - 52, cx - 30, cx + 34, cx + 56):
        c.fill([circle(x, base - 26, 5, 16), [(x - 9, base + 2), (x - 6, base - 22), (x + 6, base - 22), (x + 10, base + 2)]],
               rgb("07060f"))
    for _ in range(40):                                                  # drifting motes
        x, y = rng.uniform(cx - 70, cx + 70), rng.uniform(base - 110, base)
        c.glow(x, y, 2.2, 2.2, rgb("b0c8ff"), rng.uniform(0.3, 0.9))
    finish(c, 505)
    return c


def odinochka():
    c = Canvas(405, 537)
    rng = Rng(66)
    horizon = 300
    sky_and_ground(c, horizon, rgb("0a0d0f"), rgb("3c4240"), rgb("111411"), rgb("22261f"), 17, cloud=0.4, cloud_scale=110)
    c.glow(360, 296, 200, 34, rgb("6a4a22"), 0.4)                       # last light of dusk
    # The road to the horizon.
    c.fill([[(250, horizon), (262, horizon), (405, 537), (140, 537)]], rgb("1c1e1a"),
           texture=lambda x, y: 0.8 + 0.4 * fbm(x / 7, y / 4, 18))
    # Power line pylons marching away, wires sagging between them.
    pylons = []
    tops = []
    for k, (x, base, h) in enumerate(((372, 360, 300), (214, horizon + 8, 110), (120, horizon + 2, 60), (62, horizon, 34))):
        w = h * 0.16
        pylons += [line(x - w, base, x - w * 0.25, base - h, max(1.0, h / 60)),
                   line(x + w, base, x + w * 0.25, base - h, max(1.0, h / 60)),
                   line(x - w * 1.5, base - h * 0.8, x + w * 1.5, base - h * 0.8, max(1.0, h / 70)),
                   line(x - w * 1.1, base - h * 0.62, x + w * 1.1, base - h * 0.62, max(1.0, h / 80))]
        for f in (0.25, 0.5, 0.75):
            pylons.append(line(x - w * (1 - f * 0.75), base - h * f, x + w * (1 - (f + 0.25) * 0.75), base - h * (f + 0.25), max(0.8, h / 120)))
        tops.append((x, base - h * 0.8, w * 1.5))
    c.fill(pylons, rgb("0b0d0d"))
    wires = []
    for (xa, ya, wa), (xb, yb, wb) in zip(tops, tops[1:]):
        for side in (-1, 1):
            prev = (xa + side * wa, ya)
            for i in range(1, 13):
                t = i / 12
                p = (xa + side * wa + (xb + side * wb - xa - side * wa) * t, ya + (yb - ya) * t + 18 * math.sin(math.pi * t) * (ya - yb) / 200 + 6 * math.sin(math.pi * t))
                wires.append(line(*prev, *p, 0.9))
                prev = p
    c.fill(wires, rgb("0f1212"), 0.85)
    # Dead trees.
    trees = []
    dead_tree(30, horizon + 40, 70, math.pi / 2 + 0.08, 7, 4, rng, trees)
    dead_tree(300, horizon + 4, 30, math.pi / 2 - 0.1, 3, 3, rng, trees)
    c.fill(trees, rgb("0b0d0d"))
    # Fog over the horizon, then the lone stalker walking away on the road.
    c.glow(200, horizon + 4, 260, 22, rgb("4a5050"), 0.35)
    c.fill(stalker(282, 350, 52, facing=-1), rgb("070808"))
    finish(c, 606)
    return c


BACKGROUNDS = {
    "background_bandit": bandit,
    "background_dolg": dolg,
    "background_svoboda": svoboda,
    "background_voenie": voenie,
    "background_monolith": monolith,
    "background_odinochka": odinochka,
}


def main():
    os.makedirs(OUT_DIR, exist_ok=True)
    only = set(sys.argv[1:])
    with tempfile.TemporaryDirectory() as work:
        for name, draw in BACKGROUNDS.items():
            if only and name not in only:
                continue
            canvas = draw()
            ppm = os.path.join(work, name + ".ppm")
            canvas.write_ppm(ppm)
            out = os.path.join(OUT_DIR, name + ".jpg")
            subprocess.run(["cjpeg", "-progressive", "-quality", "85", "-optimize", "-outfile", out, ppm], check=True)
            print(f"{name}: {canvas.w}x{canvas.h}, {os.path.getsize(out)} bytes")


if __name__ == "__main__":
    sys.exit(main())
