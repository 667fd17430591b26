#!/usr/bin/python3
"""Writes the land of a TopoJSON file (npm's world-atlas) as the map's compact outline.

    make_land.py LAND.json OUT.bin

The rings of the "land" object are decoded from their shared arcs, made continuous across the
180th meridian (a ring that steps from 179.9 to -180 goes on at 180), and the rings around a pole
(Antarctica) closed along that pole, so that on a plain longitude-latitude plot every ring is an
ordinary polygon; drawn again 360 degrees to either side, the copies meet at the meridian.

The file (all integers little-endian):
    8 bytes  b"SXLAND1\\n"
    u32      ring count
    per ring: u32 point count, then the points as zigzag LEB128 varints of the difference to the
             point before (the first from 0, 0): longitude then latitude, in 1/180 of a degree.
A ring is closed: its last point joins its first.
"""
import json
import sys

UNIT = 180  # steps a degree: 20 arc-seconds, finer than the 1:50m outline's own points
MAGIC = b"SXLAND1\n"


def decode_arcs(topology):
    (sx, sy), (tx, ty) = topology["transform"]["scale"], topology["transform"]["translate"]
    arcs = []
    for arc in topology["arcs"]:
        x = y = 0
        points = []
        for dx, dy in arc:
            x += dx
            y += dy
            points.append((x * sx + tx, y * sy + ty))
        arcs.append(points)
    return arcs


def ring_points(arcs, indices):
    points = []
    for i in indices:
        arc = arcs[i] if i >= 0 else arcs[~i][::-1]
        points.extend(arc if not points else arc[1:])
    return points


def unwrapped(points):
    out = [points[0]]
    for lon, lat in points[1:]:
        previous = out[-1][0]
        while lon - previous > 180:
            lon -= 360
        while lon - previous < -180:
            lon += 360
        out.append((lon, lat))
    return out


def plane_ring(points):
    """The ring as a polygon of the plate carree, or None for one of no area."""
    ring = unwrapped(points)
    if all(abs(lat) > 89.99 for _, lat in ring):
        return None  # a seam along the pole left by merging: no land one could see
    turn = ring[-1][0] - ring[0][0]
    if abs(turn) > 180:
        # Around a pole: closed along it, on the side the ring's latitudes lie.
        pole = -90.0 if sum(lat for _, lat in ring) < 0 else 90.0
        ring += [(ring[-1][0], pole), (ring[0][0], pole)]
    return ring


def quantised(ring):
    out = []
    for lon, lat in ring:
        point = (round(lon * UNIT), round(lat * UNIT))
        if not out or out[-1] != point:
            out.append(point)
    if len(out) > 1 and out[-1] == out[0]:
        out.pop()
    return out if len(out) >= 3 else None


def varint(value):
    zigzag = (value << 1) ^ (value >> 63)
    out = bytearray()
    while True:
        byte = zigzag & 0x7F
        zigzag >>= 7
        if zigzag:
            out.append(byte | 0x80)
        else:
            out.append(byte)
            return out


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: make_land.py LAND.json OUT.bin")
    with open(sys.argv[1], encoding="utf-8") as f:
        topology = json.load(f)
    arcs = decode_arcs(topology)
    rings = []
    for geometry in topology["objects"]["land"]["geometries"]:
        polygons = geometry["arcs"] if geometry["type"] == "MultiPolygon" else [geometry["arcs"]]
        for polygon in polygons:
            for indices in polygon:
                ring = plane_ring(ring_points(arcs, indices))
                ring = quantised(ring) if ring else None
                if ring:
                    rings.append(ring)
    out = bytearray(MAGIC)
    out += len(rings).to_bytes(4, "little")
    for ring in rings:
        out += len(ring).to_bytes(4, "little")
        x = y = 0
        for lon, lat in ring:
            out += varint(lon - x) + varint(lat - y)
            x, y = lon, lat
    with open(sys.argv[2], "wb") as f:
        f.write(out)
    print(f"{sys.argv[2]}: {len(rings)} rings, {sum(len(r) for r in rings)} points, "
          f"{len(out)} bytes")


if __name__ == "__main__":
    main()
