#!/usr/bin/env python3
"""Draws the Quillvane icon set into icons/ (PNG sizes, .ico, .icns).

The artwork is procedural: a rounded square in a teal-to-indigo gradient carrying a white
quill whose vane curves like a weather vane's. Each size is rendered on its own with 4x4
supersampling, so small sizes stay crisp. Run it again after changing the drawing; the
outputs are committed so that the build needs no Python.
"""
import math
import os
import struct
import sys
import zlib

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "icons")
SS = 4  # supersampling per axis


def lerp(a, b, t):
    return a + (b - a) * t


def inside_rounded_square(x, y, r):
    # unit square [0,1]^2 with corner radius r
    cx = min(max(x, r), 1 - r)
    cy = min(max(y, r), 1 - r)
    return (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def quill_shape(x, y):
    """1 inside the feather's vane, 2 on the shaft, 0 elsewhere. Unit coordinates, y down."""
    # Shaft: a line from the nib (0.24, 0.80) to the tip (0.78, 0.20).
    ax, ay, bx, by = 0.24, 0.80, 0.78, 0.20
    dx, dy = bx - ax, by - ay
    length = math.hypot(dx, dy)
    ux, uy = dx / length, dy / length
    px, py = x - ax, y - ay
    along = px * ux + py * uy          # distance along the shaft
    across = -px * uy + py * ux        # signed distance from it
    t = along / length
    if t < -0.02 or t > 1.02:
        return 0
    if abs(across) < 0.018 and 0.0 <= t <= 1.0:
        return 2
    # The vane: wider on one side, tapering at both ends, starting a third of the way up.
    if 0.28 <= t <= 1.0:
        s = (t - 0.28) / 0.72
        width = math.sin(math.pi * s) ** 0.8
        left = 0.20 * width
        right = 0.11 * width
        # notches in the vane, like the barbs of a feather
        notch = 0.018 * (1 if int(s * 7) % 2 == 0 else 0) * width
        if -right + notch <= across <= left - notch * 0.5:
            return 1
    return 0


def pixel(x, y):
    """RGBA (floats 0..1) at unit coordinates."""
    if not inside_rounded_square(x, y, 0.22):
        return (0.0, 0.0, 0.0, 0.0)
    t = (x + y) / 2
    r = lerp(0.05, 0.22, t)
    g = lerp(0.55, 0.24, t)
    b = lerp(0.62, 0.58, t)
    shape = quill_shape(x, y)
    if shape == 1:
        return (0.97, 0.97, 0.99, 1.0)
    if shape == 2:
        return (0.86, 0.90, 0.98, 1.0)
    return (r, g, b, 1.0)


def render(size):
    rows = []
    for py in range(size):
        row = bytearray()
        for px in range(size):
            acc = [0.0, 0.0, 0.0, 0.0]
            for sy in range(SS):
                for sx in range(SS):
                    x = (px + (sx + 0.5) / SS) / size
                    y = (py + (sy + 0.5) / SS) / size
                    r, g, b, a = pixel(x, y)
                    acc[0] += r * a
                    acc[1] += g * a
                    acc[2] += b * a
                    acc[3] += a
            n = SS * SS
            a = acc[3] / n
            if a > 0:
                rgb = [c / acc[3] for c in acc[:3]]
            else:
                rgb = [0, 0, 0]
            row += bytes([round(c * 255) for c in rgb] + [round(a * 255)])
        rows.append(bytes(row))
    return rows


def png(size, rows):
    def chunk(kind, data):
        c = struct.pack(">I", len(data)) + kind + data
        return c + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    raw = b"".join(b"\x00" + r for r in rows)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def ico(images):
    # ICONDIR, then one ICONDIRENTRY per image; each image stored as PNG.
    header = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    entries = b""
    blobs = b""
    for size, data in images:
        dim = 0 if size >= 256 else size
        entries += struct.pack("<BBBBHHII", dim, dim, 0, 0, 1, 32, len(data), offset)
        blobs += data
        offset += len(data)
    return header + entries + blobs


def icns(images):
    kinds = {16: b"icp4", 32: b"icp5", 64: b"icp6", 128: b"ic07", 256: b"ic08", 512: b"ic09"}
    body = b""
    for size, data in images:
        if size in kinds:
            body += kinds[size] + struct.pack(">I", len(data) + 8) + data
    return b"icns" + struct.pack(">I", len(body) + 8) + body


def main():
    os.makedirs(OUT, exist_ok=True)
    sizes = [16, 24, 32, 48, 64, 128, 256, 512]
    pngs = {}
    for s in sizes:
        pngs[s] = png(s, render(s))
        sys.stderr.write(f"rendered {s}\n")
    for s in [16, 24, 32, 48, 64, 256]:
        with open(os.path.join(OUT, f"icon-{s}.png"), "wb") as f:
            f.write(pngs[s])
    with open(os.path.join(OUT, "32x32.png"), "wb") as f:
        f.write(pngs[32])
    with open(os.path.join(OUT, "128x128.png"), "wb") as f:
        f.write(pngs[128])
    with open(os.path.join(OUT, "128x128@2x.png"), "wb") as f:
        f.write(pngs[256])
    with open(os.path.join(OUT, "icon.ico"), "wb") as f:
        f.write(ico([(s, pngs[s]) for s in [16, 24, 32, 48, 64, 256]]))
    with open(os.path.join(OUT, "icon.icns"), "wb") as f:
        f.write(icns([(s, pngs[s]) for s in [16, 32, 64, 128, 256, 512]]))


if __name__ == "__main__":
    main()
