"""Builds the files a walking test stage needs, written to argv[1]:
f391.bin, the player's animation archive (entry 112 the animation list,
entries 1-5 a frame list per direction 0-4, entries 10-14 their 16 x 24
4-bit frames: left half colour 1, right half colour 2 of the direction's
palette) and f453.bin, the stage archive (entry 0 an empty sprite sheet,
entry 1 a 768 x 512 map level whose bottom 128-pixel row is wall)."""
import os
import struct
import sys

out = sys.argv[1]


def archive(entries):
    head = 4 * len(entries)
    offsets, at = [], head
    for e in entries:
        offsets.append(at)
        at += (len(e) + 3) & ~3
    return struct.pack("<%dI" % len(entries), *offsets) + b"".join(e + b"\0" * (-len(e) % 4) for e in entries)


def rgb15(r, g, b):
    return (r >> 3) | ((g >> 3) << 5) | ((b >> 3) << 10)


# Direction d's two colours; the PNG check reads them back (8-bit from 5-bit).
COLOURS = [((248, 0, 0), (0, 0, 248)), ((0, 248, 0), (248, 248, 0)), ((0, 248, 248), (248, 0, 248)),
           ((248, 128, 0), (128, 0, 248)), ((128, 248, 128), (248, 128, 128))]
W, H = 16, 24


def tim(d):
    clut = [0] * 16
    clut[1] = rgb15(*COLOURS[d][0])
    clut[2] = rgb15(*COLOURS[d][1])
    clut_block = struct.pack("<I4H", 12 + 32, 0, 0, 16, 1) + struct.pack("<16H", *clut)
    row = bytes([0x11] * (W // 4) + [0x22] * (W // 4))
    image = struct.pack("<I4H", 12 + len(row) * H, 0, 0, W // 4, H) + row * H
    return struct.pack("<II", 0x10, 8) + clut_block + image


entries = [b""] * 113
for d in range(5):
    # One frame held for 8 frames, then the list starts again.
    entries[1 + d] = struct.pack("<4i", 8, 10 + d, -8, -24) + struct.pack("<4i", 0, 0, 0, 0)
    entries[10 + d] = tim(d)
sets = b"".join(struct.pack("<6h", s, 1, 2, 3, 4, 5) for s in (1, 4, 5, 6)) + struct.pack("<6h", 0, 0, 0, 0, 0, 0)
entries[112] = sets
open(os.path.join(out, "f391.bin"), "wb").write(archive(entries))

# The level: block 0 open ground everywhere (cell 1), block 1 wall (cell 0).
BW, BH = 6, 4
grid = bytes([BW, BH] + [0] * (BW * 3) + [1] * BW)
t64 = bytes([0, 0, 0, 0, 1, 1, 1, 1])
t32 = struct.pack("<8h", 0, 0, 0, 0, 1, 1, 1, 1)
pix = bytes([1] * 64 + [0] * 64)
parts = [grid, t64, t32, t32, t32, pix]
offsets, at = [], 24
for p in parts:
    offsets.append(at)
    at += len(p)
level = struct.pack("<6I", *offsets) + b"".join(parts)
sheet = struct.pack("<I", 0)
open(os.path.join(out, "f453.bin"), "wb").write(archive([sheet, level]))
