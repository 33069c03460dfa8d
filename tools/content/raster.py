"""Small software rasteriser for the generated pictures: anti-aliased polygon coverage, value
noise, blending, and PPM/PNG writers. Python standard library only.

Colours are floats in 0..1, linear in sRGB code values (no gamma handling: these are moody
backgrounds and small icons, not photographs).
"""

import math
import struct
import zlib


def clamp(v, lo=0.0, hi=1.0):
    return lo if v < lo else hi if v > hi else v


def smoothstep(e0, e1, x):
    t = clamp((x - e0) / (e1 - e0))
    return t * t * (3 - 2 * t)


def mix(a, b, t):
    return tuple(x + (y - x) * t for x, y in zip(a, b))


def rgb(hex_colour):
    v = int(hex_colour.lstrip("#"), 16)
    return ((v >> 16) / 255, ((v >> 8) & 255) / 255, (v & 255) / 255)


# --- shapes: lists of (x, y) points in pixel coordinates (pixel centres at .5) ---

def rect(x0, y0, x1, y1):
    return [(x0, y0), (x1, y0), (x1, y1), (x0, y1)]


def ellipse(cx, cy, rx, ry, steps=48, start=0.0, end=2 * math.pi):
    return [(cx + rx * math.cos(start + (end - start) * i / steps),
             cy + ry * math.sin(start + (end - start) * i / steps)) for i in range(steps + (end - start < 2 * math.pi))]


def circle(cx, cy, r, steps=48):
    return ellipse(cx, cy, r, r, steps)


def line(x0, y0, x1, y1, width):
    dx, dy = x1 - x0, y1 - y0
    length = math.hypot(dx, dy) or 1.0
    nx, ny = -dy / length * width / 2, dx / length * width / 2
    return [(x0 + nx, y0 + ny), (x1 + nx, y1 + ny), (x1 - nx, y1 - ny), (x0 - nx, y0 - ny)]


def tapered(x0, y0, x1, y1, w0, w1):
    dx, dy = x1 - x0, y1 - y0
    length = math.hypot(dx, dy) or 1.0
    ux, uy = -dy / length / 2, dx / length / 2
    return [(x0 + ux * w0, y0 + uy * w0), (x1 + ux * w1, y1 + uy * w1),
            (x1 - ux * w1, y1 - uy * w1), (x0 - ux * w0, y0 - uy * w0)]


def rounded_rect(x0, y0, x1, y1, r, steps=8):
    pts = []
    for cx, cy, a in ((x1 - r, y0 + r, -math.pi / 2), (x1 - r, y1 - r, 0.0),
                      (x0 + r, y1 - r, math.pi / 2), (x0 + r, y0 + r, math.pi)):
        for i in range(steps + 1):
            t = a + (math.pi / 2) * i / steps
            pts.append((cx + r * math.cos(t), cy + r * math.sin(t)))
    return pts


def translate(poly, dx, dy):
    return [(x + dx, y + dy) for x, y in poly]


def _signed_area(poly):
    return sum(x0 * y1 - x1 * y0 for (x0, y0), (x1, y1) in zip(poly, poly[1:] + poly[:1])) / 2


class Mask:
    """Coverage in 0..1 of a union of polygons, over a bounding box of the canvas."""

    def __init__(self, x0, y0, w, h, data):
        self.x0, self.y0, self.w, self.h, self.data = x0, y0, w, h, data


def coverage(polys, width, height, sub=5):
    """Anti-aliased coverage of the union of polygons (nonzero winding): exact horizontally,
    `sub` samples per pixel vertically."""
    polys = [p if _signed_area(p) >= 0 else p[::-1] for p in polys if len(p) >= 3]
    xs = [x for p in polys for x, _ in p]
    ys = [y for p in polys for _, y in p]
    if not xs:
        return Mask(0, 0, 0, 0, [])
    bx0, by0 = max(0, int(math.floor(min(xs)))), max(0, int(math.floor(min(ys))))
    bx1, by1 = min(width, int(math.ceil(max(xs))) + 1), min(height, int(math.ceil(max(ys))) + 1)
    if bx1 <= bx0 or by1 <= by0:
        return Mask(0, 0, 0, 0, [])
    w, h = bx1 - bx0, by1 - by0
    edges = []
    for p in polys:
        for (xa, ya), (xb, yb) in zip(p, p[1:] + p[:1]):
            if ya == yb:
                continue
            direction = 1 if yb > ya else -1
            if ya > yb:
                xa, ya, xb, yb = xb, yb, xa, ya
            edges.append((ya, yb, xa, (xb - xa) / (yb - ya), direction))
    data = [0.0] * (w * h)
    weight = 1.0 / sub
    for row in range(h):
        acc = [0.0] * (w + 1)
        diff = [0.0] * (w + 2)
        for s in range(sub):
            yy = by0 + row + (s + 0.5) / sub
            hits = sorted((xa + (yy - ya) * slope, d) for ya, yb, xa, slope, d in edges if ya <= yy < yb)
            winding = 0
            for i, (x, d) in enumerate(hits):
                before = winding
                winding += d
                if before == 0 and winding != 0:
                    start = x
                elif before != 0 and winding == 0:
                    a = clamp(start - bx0, 0, w)
                    b = clamp(x - bx0, 0, w)
                    if b <= a:
                        continue
                    ia, ib = int(a), int(b)
                    if ia == ib:
                        acc[ia] += (b - a) * weight
                    else:
                        acc[ia] += (ia + 1 - a) * weight
                        diff[ia + 1] += weight
                        diff[ib] -= weight
                        if ib < w:
                            acc[ib] += (b - ib) * weight
        run = 0.0
        base = row * w
        for x in range(w):
            run += diff[x]
            data[base + x] = min(1.0, acc[x] + run)
    return Mask(bx0, by0, w, h, data)


# --- value noise ---

def _hash(ix, iy, salt):
    n = (ix * 374761393 + iy * 668265263 + salt * 982451653) & 0xFFFFFFFF
    n = ((n ^ (n >> 13)) * 1274126177) & 0xFFFFFFFF
    return ((n ^ (n >> 16)) & 0xFFFF) / 65535.0


def noise(x, y, salt):
    ix, iy = math.floor(x), math.floor(y)
    fx, fy = x - ix, y - iy
    fx, fy = fx * fx * (3 - 2 * fx), fy * fy * (3 - 2 * fy)
    a, b = _hash(ix, iy, salt), _hash(ix + 1, iy, salt)
    c, d = _hash(ix, iy + 1, salt), _hash(ix + 1, iy + 1, salt)
    return a + (b - a) * fx + (c - a) * fy + (a - b - c + d) * fx * fy


def fbm(x, y, salt, octaves=4):
    total, amp, norm = 0.0, 1.0, 0.0
    for o in range(octaves):
        total += noise(x, y, salt + o * 101) * amp
        norm += amp
        x, y, amp = x * 2.03, y * 2.03, amp * 0.5
    return total / norm


class Rng:
    """Deterministic pseudo-random numbers, so the generators give the same files every run."""

    def __init__(self, salt):
        self.state = salt & 0xFFFFFFFF or 1

    def next(self):
        x = self.state
        x ^= (x << 13) & 0xFFFFFFFF
        x ^= x >> 17
        x ^= (x << 5) & 0xFFFFFFFF
        self.state = x
        return x / 0xFFFFFFFF

    def uniform(self, a, b):
        return a + (b - a) * self.next()


class Canvas:
    def __init__(self, width, height, colour=(0.0, 0.0, 0.0)):
        self.w, self.h = width, height
        self.r = [colour[0]] * (width * height)
        self.g = [colour[1]] * (width * height)
        self.b = [colour[2]] * (width * height)

    def shade(self, fn):
        """Sets every pixel to fn(x, y) -> (r, g, b)."""
        i = 0
        for y in range(self.h):
            for x in range(self.w):
                self.r[i], self.g[i], self.b[i] = fn(x + 0.5, y + 0.5)
                i += 1

    def modulate(self, fn):
        """Multiplies every pixel by fn(x, y) -> factor."""
        i = 0
        for y in range(self.h):
            for x in range(self.w):
                f = fn(x + 0.5, y + 0.5)
                self.r[i] *= f
                self.g[i] *= f
                self.b[i] *= f
                i += 1

    def fill(self, polys, colour, opacity=1.0, texture=None):
        """Source-over fill of the union of polygons; texture(x, y) -> factor varies the colour."""
        m = coverage(polys, self.w, self.h)
        cr, cg, cb = colour
        for row in range(m.h):
            y = m.y0 + row
            base = y * self.w + m.x0
            mrow = row * m.w
            for col in range(m.w):
                a = m.data[mrow + col] * opacity
                if a <= 0.0:
                    continue
                i = base + col
                f = texture(m.x0 + col + 0.5, y + 0.5) if texture else 1.0
                self.r[i] += (cr * f - self.r[i]) * a
                self.g[i] += (cg * f - self.g[i]) * a
                self.b[i] += (cb * f - self.b[i]) * a

    def glow(self, cx, cy, rx, ry, colour, strength):
        """Adds light falling off smoothly to zero at the ellipse's rim."""
        x0, x1 = max(0, int(cx - rx)), min(self.w, int(cx + rx) + 1)
        y0, y1 = max(0, int(cy - ry)), min(self.h, int(cy + ry) + 1)
        for y in range(y0, y1):
            dy = (y + 0.5 - cy) / ry
            for x in range(x0, x1):
                dx = (x + 0.5 - cx) / rx
                d = dx * dx + dy * dy
                if d >= 1.0:
                    continue
                f = (1.0 - d) ** 2 * strength
                i = y * self.w + x
                self.r[i] += colour[0] * f
                self.g[i] += colour[1] * f
                self.b[i] += colour[2] * f

    def grain(self, amount, salt):
        rng = Rng(salt)
        for i in range(self.w * self.h):
            n = (rng.next() - 0.5) * amount
            self.r[i] += n
            self.g[i] += n
            self.b[i] += n

    def pixel_bytes(self):
        out = bytearray(self.w * self.h * 3)
        for i in range(self.w * self.h):
            out[3 * i] = int(clamp(self.r[i]) * 255 + 0.5)
            out[3 * i + 1] = int(clamp(self.g[i]) * 255 + 0.5)
            out[3 * i + 2] = int(clamp(self.b[i]) * 255 + 0.5)
        return bytes(out)

    def write_ppm(self, path):
        with open(path, "wb") as f:
            f.write(b"P6\n%d %d\n255\n" % (self.w, self.h))
            f.write(self.pixel_bytes())


def png_bytes(width, height, rgba):
    """A PNG of 8-bit RGBA pixels (colour type 6), not interlaced, filter 0 on every row."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    stride = width * 4
    raw = b"".join(b"\x00" + bytes(rgba[y * stride:(y + 1) * stride]) for y in range(height))
    ihdr = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + chunk(b"IDAT", zlib.compress(raw, 9))
            + chunk(b"IEND", b""))


def render_rgba(width, height, shade, n=8):
    """Straight-alpha RGBA bytes of a picture given by shade(x, y) -> (r, g, b, a) or None,
    evaluated on an n x n grid of samples in every pixel (x, y in pixels, 0..width)."""
    out = bytearray(width * height * 4)
    inv = 1.0 / (n * n)
    for py in range(height):
        for px in range(width):
            r = g = b = a = 0.0
            for sy in range(n):
                for sx in range(n):
                    c = shade(px + (sx + 0.5) / n, py + (sy + 0.5) / n)
                    if c is None:
                        continue
                    r += c[0] * c[3]
                    g += c[1] * c[3]
                    b += c[2] * c[3]
                    a += c[3]
            i = (py * width + px) * 4
            if a > 0.0:
                out[i:i + 3] = bytes(int(clamp(v / a) * 255 + 0.5) for v in (r, g, b))
            out[i + 3] = int(clamp(a * inv) * 255 + 0.5)
    return bytes(out)


def inside_triangle(x, y, a, b, c):
    def side(p, q):
        return (q[0] - p[0]) * (y - p[1]) - (q[1] - p[1]) * (x - p[0])
    d1, d2, d3 = side(a, b), side(b, c), side(c, a)
    return (d1 >= 0 and d2 >= 0 and d3 >= 0) or (d1 <= 0 and d2 <= 0 and d3 <= 0)


def segment_distance(x, y, a, b):
    dx, dy = b[0] - a[0], b[1] - a[1]
    t = clamp(((x - a[0]) * dx + (y - a[1]) * dy) / (dx * dx + dy * dy))
    return math.hypot(x - a[0] - t * dx, y - a[1] - t * dy)


def triangle_sdf(x, y, a, b, c):
    d = min(segment_distance(x, y, a, b), segment_distance(x, y, b, c), segment_distance(x, y, c, a))
    return -d if inside_triangle(x, y, a, b, c) else d


def rounded_box_sdf(x, y, cx, cy, hw, hh, r):
    qx, qy = abs(x - cx) - hw + r, abs(y - cy) - hh + r
    return math.hypot(max(qx, 0.0), max(qy, 0.0)) + min(max(qx, qy), 0.0) - r
