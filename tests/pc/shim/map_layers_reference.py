#!/usr/bin/env python3
"""The field's rule for one pixel of a map grid entry, written separately
from the encoder: the cell id from the grid, then one quarter per level by the
pixel's bits 6, 5, 4 and 3, then the byte of the 8-px block. Reads every pixel
of ENTRY and compares with the raw layer bytes of LAYER (W x H, row by row).

usage: map_layers_reference.py ENTRY LAYER W H   -> prints "same" or the first difference
"""
import struct
import sys


def offsets(entry):
    return struct.unpack_from("<6I", entry, 0)


def pixel(entry, o, x, y):
    """The byte of (x, y) in a grid entry whose offsets are o."""
    gw = entry[o[0]]
    cell = entry[o[0] + 2 + (y >> 7) * gw + (x >> 7)]
    q = ((y >> 6) & 1) * 2 + ((x >> 6) & 1)
    b64 = entry[o[1] + 4 * cell + q]
    q = ((y >> 5) & 1) * 2 + ((x >> 5) & 1)
    b32 = struct.unpack_from("<h", entry, o[2] + 8 * b64 + 2 * q)[0]
    q = ((y >> 4) & 1) * 2 + ((x >> 4) & 1)
    b16 = struct.unpack_from("<h", entry, o[3] + 8 * b32 + 2 * q)[0]
    q = ((y >> 3) & 1) * 2 + ((x >> 3) & 1)
    b8 = struct.unpack_from("<h", entry, o[4] + 8 * b16 + 2 * q)[0]
    return entry[o[5] + 64 * b8 + (y & 7) * 8 + (x & 7)]


def main():
    entry = open(sys.argv[1], "rb").read()
    layer = open(sys.argv[2], "rb").read()
    w, h = int(sys.argv[3]), int(sys.argv[4])
    o = offsets(entry)
    gw, gh = entry[o[0]], entry[o[0] + 1]
    if (gw * 128, gh * 128) != (w, h):
        sys.exit("grid %dx%d" % (gw, gh))
    for y in range(h):
        for x in range(w):
            if pixel(entry, o, x, y) != layer[y * w + x]:
                sys.exit("differs at %d,%d" % (x, y))
    print("same")


if __name__ == "__main__":
    main()
