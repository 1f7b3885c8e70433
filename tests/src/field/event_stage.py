"""Builds the stage archive of an event test stage, written to argv[1] as
f1474.bin: entry 0 an empty sprite sheet, entry 1 a 1024 x 768 map level of
open ground, entry 2 its trigger layer: the 128-pixel block (2, 2) names
slot 1 (any facing), the block (2, 3) slot 2 approached facing 0, the rest
no slot."""
import os
import struct
import sys

W, H = 8, 6


def archive(entries):
    offsets, at = [], 4 * len(entries)
    for e in entries:
        offsets.append(at)
        at += (len(e) + 3) & ~3
    return struct.pack("<%dI" % len(entries), *offsets) + b"".join(e + b"\0" * (-len(e) % 4) for e in entries)


def level(blocks, cells):
    """blocks: W x H block kinds; cells: the one cell value of each kind."""
    n = len(cells)
    grid = bytes([W, H] + blocks)
    t64 = bytes(k for k in range(n) for _ in range(4))
    t = struct.pack("<%dh" % (4 * n), *[k for k in range(n) for _ in range(4)])
    pix = b"".join(bytes([c] * 64) for c in cells)
    parts = [grid, t64, t, t, t, pix]
    offsets, at = [], 24
    for p in parts:
        offsets.append(at)
        at += len(p)
    return struct.pack("<6I", *offsets) + b"".join(parts)


ground = level([0] * (W * H), [1])
kinds = [0] * (W * H)
kinds[2 * W + 2] = 1
kinds[3 * W + 2] = 2
triggers = level(kinds, [0, 1, 2 | (0 << 5)])
open(os.path.join(sys.argv[1], "f1474.bin"), "wb").write(archive([struct.pack("<I", 0), ground, triggers]))
