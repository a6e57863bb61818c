#!/usr/bin/env python3
"""Draws the flag pictures in assets/flags/ from the flags' public-domain designs.

Plain Python, no dependencies: each flag is a function from a point (x, y) in flag units to a
colour, sampled 4 x 4 times per pixel and written as an 8-bit RGB PNG, 96 pixels high.
Usage: tools/flags.py [output folder]   (default: assets/flags beside this script's parent)
"""
import math
import os
import struct
import sys
import zlib

HEIGHT = 96
SAMPLES = 4


def png(path, width, height, rows):
    raw = b"".join(b"\x00" + bytes(row) for row in rows)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n")
        out.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)))
        out.write(chunk(b"IDAT", zlib.compress(raw, 9)))
        out.write(chunk(b"IEND", b""))


def hexrgb(text):
    return tuple(int(text[i:i + 2], 16) for i in (1, 3, 5))


def star_points(cx, cy, outer, rotation=-math.pi / 2, points=5, inner_ratio=0.381966):
    pts = []
    for i in range(points * 2):
        r = outer if i % 2 == 0 else outer * inner_ratio
        a = rotation + i * math.pi / points
        pts.append((cx + r * math.cos(a), cy + r * math.sin(a)))
    return pts


def inside(poly, x, y):
    hit = False
    j = len(poly) - 1
    for i in range(len(poly)):
        xi, yi = poly[i]
        xj, yj = poly[j]
        if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
            hit = not hit
        j = i
    return hit


def render(name, aspect, colour_at, folder):
    h = HEIGHT
    w = round(HEIGHT * aspect)
    rows = []
    for py in range(h):
        row = []
        for px in range(w):
            acc = [0, 0, 0]
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    # flag units: height 1, width aspect
                    x = (px + (sx + 0.5) / SAMPLES) / h
                    y = (py + (sy + 0.5) / SAMPLES) / h
                    c = colour_at(x, y)
                    acc[0] += c[0]
                    acc[1] += c[1]
                    acc[2] += c[2]
            n = SAMPLES * SAMPLES
            row.extend(round(v / n) for v in acc)
        rows.append(row)
    png(os.path.join(folder, name + ".png"), w, h, rows)


# Japan: a red disc of 3/5 the height, centred on white (3:2).
def japan(x, y):
    red, white = hexrgb("#BC002D"), (255, 255, 255)
    return red if (x - 0.75) ** 2 + (y - 0.5) ** 2 <= 0.3 ** 2 else white


# Taiwan: red field, blue canton (half by half) with a white twelve-rayed sun (3:2).
def taiwan(x, y):
    red, blue, white = hexrgb("#FE0000"), hexrgb("#000095"), (255, 255, 255)
    if x >= 0.75 or y >= 0.5:
        return red
    cx, cy = 0.375, 0.25
    d = math.hypot(x - cx, y - cy)
    unit = 0.5 / 40  # the canton is 40 units high
    if d <= 8.5 * unit:
        return white
    if d <= 9.5 * unit:
        return blue
    ray = _tw_sun
    return white if inside(ray, x, y) else blue


_tw_sun = star_points(0.375, 0.25, 0.5 / 40 * 15, rotation=-math.pi / 2, points=12, inner_ratio=0.5 / 40 * 8.5 / (0.5 / 40 * 15) * 1.1)


# Singapore: red over white, a white crescent and five white stars in the upper hoist (3:2).
def singapore(x, y):
    red, white = hexrgb("#EF3340"), (255, 255, 255)
    if y >= 0.5:
        return white
    if (x - 0.25) ** 2 + (y - 0.25) ** 2 <= 0.15 ** 2 and not (x - 0.31) ** 2 + (y - 0.25) ** 2 <= 0.14 ** 2:
        return white
    for poly in _sg_stars:
        if inside(poly, x, y):
            return white
    return red


_sg_stars = [star_points(0.34 + 0.075 * math.cos(-math.pi / 2 + i * 2 * math.pi / 5),
                         0.25 + 0.075 * math.sin(-math.pi / 2 + i * 2 * math.pi / 5), 0.03) for i in range(5)]


# United States: thirteen stripes, a blue canton of seven stripes and 0.76 of the height wide with
# fifty stars in nine rows (19:10).
def usa(x, y):
    red, white, blue = hexrgb("#B22234"), (255, 255, 255), hexrgb("#3C3B6E")
    stripe = int(y * 13)
    if x < 0.76 and y < 7 / 13:
        row = round((y / 0.0538) - 1)
        col = round((x / 0.063) - 1)
        for r in (row - 1, row, row + 1):
            for c in (col - 1, col, col + 1):
                if 0 <= r < 9 and 0 <= c < 11 and (r + c) % 2 == 0:
                    poly = _us_star(r, c)
                    if inside(poly, x, y):
                        return white
        return blue
    return red if stripe % 2 == 0 else white


_us_cache = {}


def _us_star(r, c):
    if (r, c) not in _us_cache:
        _us_cache[(r, c)] = star_points(0.063 * (c + 1), 0.0538 * (r + 1), 0.0616 / 2)
    return _us_cache[(r, c)]


# South Korea: white field, the red and blue taegeuk and four black trigrams (3:2).
def korea(x, y):
    white, red, blue, black = (255, 255, 255), hexrgb("#CD2E3A"), hexrgb("#0047A0"), (0, 0, 0)
    cx, cy = 0.75, 0.5
    # axis along the diagonal, pointing to the lower right
    ax, ay = 1.5, 1.0
    n = math.hypot(ax, ay)
    ax, ay = ax / n, ay / n
    u = (x - cx) * ax + (y - cy) * ay     # along the diagonal
    v = -(x - cx) * ay + (y - cy) * ax    # across it
    radius = 0.25
    if u * u + v * v <= radius * radius:
        # red above the S-curve, blue below
        if (u + radius / 2) ** 2 + v ** 2 <= (radius / 2) ** 2:
            return red
        if (u - radius / 2) ** 2 + v ** 2 <= (radius / 2) ** 2:
            return blue
        return red if v < 0 else blue
    # trigrams on the two diagonals; bars across each diagonal
    for (dx, dy), pattern in _kr_trigrams:
        n = math.hypot(dx, dy)
        dx, dy = dx / n, dy / n
        along = (x - cx) * dx + (y - cy) * dy
        across = -(x - cx) * dy + (y - cy) * dx
        start = 0.375
        bar, gap = 1 / 24, 1 / 48
        for i, solid in enumerate(pattern):
            lo = start + i * (bar + gap)
            if lo <= along <= lo + bar and abs(across) <= 0.125:
                if solid or abs(across) >= gap / 2 + 0.005:
                    return black
    return white


_kr_trigrams = [((-1.5, -1.0), (True, True, True)),     # geon, upper left
                ((1.5, 1.0), (False, False, False)),    # gon, lower right
                ((1.5, -1.0), (False, True, False)),    # gam, upper right
                ((-1.5, 1.0), (True, False, True))]     # ri, lower left


# Hong Kong: red field with a white five-petalled bauhinia, a red star and stroke on each petal (3:2).
def hongkong(x, y):
    red, white = hexrgb("#DE2910"), (255, 255, 255)
    cx, cy = 0.75, 0.5
    for k in range(5):
        a = -math.pi / 2 + k * 2 * math.pi / 5
        # a petal: a disc off the centre, cut on one side by a second disc (the notch)
        px, py = cx + 0.14 * math.cos(a), cy + 0.14 * math.sin(a)
        nx, ny = cx + 0.2 * math.cos(a + 0.9), cy + 0.2 * math.sin(a + 0.9)
        if (x - px) ** 2 + (y - py) ** 2 <= 0.13 ** 2 and (x - nx) ** 2 + (y - ny) ** 2 > 0.1 ** 2:
            sx, sy = cx + 0.17 * math.cos(a - 0.15), cy + 0.17 * math.sin(a - 0.15)
            if inside(star_points(sx, sy, 0.035, rotation=a), x, y):
                return red
            return white
    return red


FLAGS = {
    "hk": (1.5, hongkong),
    "jp": (1.5, japan),
    "kr": (1.5, korea),
    "sg": (1.5, singapore),
    "tw": (1.5, taiwan),
    "us": (1.9, usa),
}


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "assets", "flags")
    os.makedirs(folder, exist_ok=True)
    for name, (aspect, colour_at) in FLAGS.items():
        render(name, aspect, colour_at, folder)


if __name__ == "__main__":
    main()
