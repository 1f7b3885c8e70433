"""Builds a field map level entry (block grid, four cell tables, attribute
blocks) with sloped and mirrored cells, and answers points on it with an
evaluator of its own: writes the archive to argv[1] and one line per point
to standard output: x y cell stepx stepy (walk step of speed 37 in the
point's direction)."""
import random
import struct
import sys

rng = random.Random(int(sys.argv[2]) if len(sys.argv) > 2 else 5)
W, H = 3, 2
blocks = [rng.randrange(4) for _ in range(W * H)]
# Each coarser element has four children; tables are shared by random reuse.
c64 = [rng.randrange(6) for _ in range(4 * 4)]
c32 = [rng.randrange(8) for _ in range(4 * 6)]
c16 = [rng.randrange(10) for _ in range(4 * 8)]
c8 = [rng.randrange(12) for _ in range(4 * 10)]
values = [0, 1, 2, 3, 5, 7, 8, 15, 17, 18, 23, 31, 40, 200]
pixels = [rng.choice(values) for _ in range(64 * 12)]

grid = bytes([W, H] + blocks)
t64 = bytes(c64)
t32 = struct.pack("<%dh" % len(c32), *c32)
t16 = struct.pack("<%dh" % len(c16), *c16)
t8 = struct.pack("<%dh" % len(c8), *c8)
pix = bytes(pixels)
parts = [grid, t64, t32, t16, t8, pix]
offsets, at = [], 24
for p in parts:
    offsets.append(at)
    at += len(p)
entry = struct.pack("<6I", *offsets) + b"".join(parts)
# An archive: entry 0 is filler, entry 1 the level.
filler = b"\xAA" * 40
archive = struct.pack("<2I", 8, 8 + len(filler)) + filler + entry
open(sys.argv[1], "wb").write(archive)

VEC = [
    [(0, 2048), (-2896, 1448), (-4096, 0), (-2896, -1448), (0, -2048), (2896, -1448), (4096, 0), (2896, 1448)],
    [(599, 3405), (-2048, 3368), (-3496, 1358), (-2896, -1448), (-600, -3405), (2048, -3368), (3495, -1358), (2896, 1448)],
    [(155, 2865), (-2676, 2606), (-3940, 818), (-2896, -1448), (-156, -2866), (2676, -2606), (3939, -819), (2896, 1448)],
    [(68, 2616), (-2799, 2254), (-4027, 569), (-2896, -1448), (-69, -2618), (2797, -2254), (4026, -571), (2896, 1448)],
    [(273, 3081), (-2509, 2911), (-3822, 1034), (-2896, -1448), (-274, -3082), (2509, -2911), (3821, -1035), (2896, 1448)],
    [(344, 3178), (-2409, 3047), (-3751, 1130), (-2896, -1448), (-345, -3179), (2409, -3047), (3750, -1132), (2896, 1448)],
    [(9, 2271), (-2882, 1764), (-4086, 224), (-2896, -1448), (-10, -2272), (2882, -1764), (4085, -225), (2896, 1448)],
]
MIRROR = [0, 7, 6, 5, 4, 3, 2, 1]


def cell(x, y):
    if x < 0 or y < 0 or x >= 128 * W or y >= 128 * H:
        return 0
    b = blocks[(y // 128) * W + x // 128]
    q = lambda bit: (2 if (y >> bit) & 1 else 0) + ((x >> bit) & 1)
    a = c64[4 * b + q(6)]
    a = c32[4 * a + q(5)]
    a = c16[4 * a + q(4)]
    a = c8[4 * a + q(3)]
    return pixels[64 * a + 8 * (y & 7) + (x & 7)]


def trunc_div(a, b):
    q = abs(a) // b
    return q if a >= 0 else -q


for _ in range(2000):
    x, y = rng.randrange(-20, 128 * W + 20), rng.randrange(-20, 128 * H + 20)
    d = rng.randrange(8)
    c = cell(x, y)
    mirrored = bool(c & 16)
    dd = MIRROR[d] if mirrored else d
    row = (c & 15) - 1 if c & 15 else 0
    if row >= 7:
        row = 0
    vx, vy = VEC[row][dd]
    sx = trunc_div(37 * vx, 4096)
    sy = trunc_div(37 * vy, 4096)
    print(x, y, d, c, -sx if mirrored else sx, sy)
