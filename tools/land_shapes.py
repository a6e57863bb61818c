#!/usr/bin/env python3
"""Generates src/map/land_shapes_data.cpp from the Natural Earth 1:50m layers.

Run by hand when the outlines should change; the output is committed. Standard library only.

    tools/land_shapes.py [DATA_DIR] [-o OUTPUT]

DATA_DIR defaults to ../shared/data/natural-earth beside the repository. Each layer is simplified
(Douglas-Peucker), shifted into the map's longitude range (from 25 W eastwards, a whole outline at
a time so that none crosses the seam), quantised to 0.01 degree and written as base64 of:
u16 shape count, then per shape u16 point count and u16 pairs (lng + 30) * 100, (lat + 90) * 100,
all little-endian. Closed outlines repeat their first point and all run the same way round, since
the map fills them with the non-zero rule.
"""

import argparse
import base64
import json
import math
import os
import struct
import sys

SEAM = -25.0  # the map's longitudes start here
CHUNK = 100   # characters per string literal in the output (keeps every literal small)

# Per layer: Douglas-Peucker tolerance in degrees, and for filled layers the smallest outline kept
# (area in square degrees, scaled by the cosine of the latitude).
LAND_TOLERANCE = 0.08
LAND_MIN_AREA = 0.008
LAKES_MAX_SCALERANK = 3
LAKES_TOLERANCE = 0.057
LAKES_MIN_AREA = 0.02
BORDERS_TOLERANCE = 0.08
PROVINCES_TOLERANCE = 0.08


def load(data_dir, name):
    with open(os.path.join(data_dir, name), encoding="utf-8") as f:
        return json.load(f)["features"]


def polygons(feature):
    geometry = feature["geometry"]
    if geometry["type"] == "Polygon":
        return [geometry["coordinates"]]
    if geometry["type"] == "MultiPolygon":
        return geometry["coordinates"]
    raise ValueError("unexpected geometry " + geometry["type"])


def lines(feature):
    geometry = feature["geometry"]
    if geometry["type"] == "LineString":
        return [geometry["coordinates"]]
    if geometry["type"] == "MultiLineString":
        return geometry["coordinates"]
    raise ValueError("unexpected geometry " + geometry["type"])


def _segment_distance(p, a, b):
    ax, ay = a
    bx, by = b
    px, py = p
    dx, dy = bx - ax, by - ay
    length2 = dx * dx + dy * dy
    if length2 == 0:
        return math.hypot(px - ax, py - ay)
    t = max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / length2))
    return math.hypot(px - (ax + t * dx), py - (ay + t * dy))


def simplify_open(points, tolerance):
    """Douglas-Peucker, iterative; keeps both ends."""
    if len(points) < 3:
        return list(points)
    keep = [False] * len(points)
    keep[0] = keep[-1] = True
    stack = [(0, len(points) - 1)]
    while stack:
        first, last = stack.pop()
        best, index = -1.0, -1
        for i in range(first + 1, last):
            d = _segment_distance(points[i], points[first], points[last])
            if d > best:
                best, index = d, i
        if index >= 0 and best > tolerance:
            keep[index] = True
            stack.append((first, index))
            stack.append((index, last))
    return [p for p, k in zip(points, keep) if k]


def simplify_ring(ring, tolerance):
    """Splits the ring at the point farthest from its start and simplifies both halves."""
    points = ring[:-1] if ring[0] == ring[-1] else list(ring)
    if len(points) < 4:
        return points + [points[0]]
    start = points[0]
    far = max(range(len(points)), key=lambda i: math.hypot(points[i][0] - start[0], points[i][1] - start[1]))
    first = simplify_open(points[: far + 1], tolerance)
    second = simplify_open(points[far:] + [start], tolerance)
    return first[:-1] + second


def shifted(points):
    """Moves a whole outline east by 360 degrees when any of it lies west of the seam."""
    if min(p[0] for p in points) < SEAM:
        points = [(x + 360.0, y) for x, y in points]
    assert min(p[0] for p in points) >= SEAM
    return points


def quantised(points):
    out = []
    for x, y in points:
        q = (round((x + 30.0) * 100), round((y + 90.0) * 100))
        assert 0 <= q[0] <= 0xFFFF and 0 <= q[1] <= 18000, (x, y)
        if not out or out[-1] != q:
            out.append(q)
    return out


def signed_area(points):
    return 0.5 * sum(a[0] * b[1] - b[0] * a[1] for a, b in zip(points, points[1:] + points[:1]))


def scaled_area(ring):
    mean_lat = sum(p[1] for p in ring) / len(ring)
    return abs(signed_area([tuple(p) for p in ring])) * math.cos(math.radians(mean_lat))


def closed_shape(ring, tolerance):
    points = quantised(shifted(simplify_ring([tuple(p) for p in ring], tolerance)))
    if len(points) > 1 and points[0] == points[-1]:
        points.pop()
    if len(points) < 3:
        return None
    if signed_area(points) < 0:  # counter-clockwise in longitude/latitude, like GeoJSON outers
        points.reverse()
    return points + [points[0]]


def open_shape(line, tolerance):
    points = quantised(shifted(simplify_open([tuple(p) for p in line], tolerance)))
    return points if len(points) >= 2 else None


def land_shapes(data_dir):
    shapes = []
    for feature in load(data_dir, "ne_50m_land.geojson"):
        for polygon in polygons(feature):
            outer = polygon[0]  # holes (the Caspian Sea) stay land
            if max(p[1] for p in outer) < -60:  # Antarctica
                continue
            if scaled_area(outer) < LAND_MIN_AREA:
                continue
            shape = closed_shape(outer, LAND_TOLERANCE)
            if shape:
                shapes.append(shape)
    return shapes


def lake_shapes(data_dir):
    shapes = []
    for feature in load(data_dir, "ne_50m_lakes.geojson"):
        if feature["properties"]["scalerank"] > LAKES_MAX_SCALERANK:
            continue
        for polygon in polygons(feature):
            if scaled_area(polygon[0]) < LAKES_MIN_AREA:
                continue
            shape = closed_shape(polygon[0], LAKES_TOLERANCE)
            if shape:
                shapes.append(shape)
    return shapes


def line_shapes(data_dir, name, tolerance):
    shapes = []
    for feature in load(data_dir, name):
        for line in lines(feature):
            shape = open_shape(line, tolerance)
            if shape:
                shapes.append(shape)
    return shapes


def encode(shapes):
    assert len(shapes) <= 0xFFFF
    data = bytearray(struct.pack("<H", len(shapes)))
    for shape in shapes:
        assert len(shape) <= 0xFFFF
        data += struct.pack("<H", len(shape))
        for c, d in shape:
            data += struct.pack("<HH", c, d)
    return data


def cpp_source(texts, notes):
    out = ["// Generated by tools/land_shapes.py from Natural Earth 1:50m data (public domain). Do not edit."]
    out += [f"// {note}" for note in notes]
    out += ['#include "map/land_shapes_data.h"', "", "namespace dorvika::land_shapes_data {", "", "namespace {", ""]
    out += [
        "// Each layer is kept as short literals: some compilers cap the length of one literal.",
        "template<size_t N>",
        "QByteArray joined(const char *const (&pieces)[N])",
        "{",
        "    QByteArray text;",
        "    for (const char *piece : pieces)",
        "        text += piece;",
        "    return text;",
        "}",
        "",
    ]
    for name, text in texts:
        out.append(f"const char *const {name}Pieces[] = {{")
        out += [f'    "{text[i : i + CHUNK]}",' for i in range(0, len(text), CHUNK)]
        out += ["};", ""]
    out += ["} // namespace", ""]
    for name, _ in texts:
        out += [f"QByteArray {name}Text()", "{", f"    return joined({name}Pieces);", "}", ""]
    out.append("} // namespace dorvika::land_shapes_data")
    return "\n".join(out) + "\n"


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("data_dir", nargs="?", default=os.path.join(root, "..", "shared", "data", "natural-earth"))
    parser.add_argument("-o", "--output", default=os.path.join(root, "src", "map", "land_shapes_data.cpp"))
    args = parser.parse_args()

    layers = [
        ("land", land_shapes(args.data_dir)),
        ("lakes", lake_shapes(args.data_dir)),
        ("borders", line_shapes(args.data_dir, "ne_50m_admin_0_boundary_lines_land.geojson", BORDERS_TOLERANCE)),
        ("provinces", line_shapes(args.data_dir, "ne_50m_admin_1_states_provinces_lines_v5.1.2_derived.geojson", PROVINCES_TOLERANCE)),
    ]

    texts, notes = [], []
    for name, shapes in layers:
        data = encode(shapes)
        text = base64.b64encode(bytes(data)).decode("ascii")
        points = sum(len(s) for s in shapes)
        notes.append(f"{name}: {len(shapes)} shapes, {points} points, {len(data)} bytes, {len(text)} characters")
        texts.append((name, text))
    with open(args.output, "w", encoding="ascii", newline="\n") as f:
        f.write(cpp_source(texts, notes))
    print("\n".join(notes))


if __name__ == "__main__":
    main()
