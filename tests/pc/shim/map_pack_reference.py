#!/usr/bin/env python3
"""Reads a tile pack the way the field's map streamer does, written
separately from the builder: the header sector's words and sizes, each tile's
sectors, and inside each (unpacked) block T, the three piece lists and the
TIM's fields, and zeros after the block. Prints one line per present tile.

usage: map_pack_reference.py PACK
"""
import struct
import sys


def unrlen(b):
    if b[:4] != b"RLEN":
        return b, 0
    size = struct.unpack_from("<I", b, 4)[0]
    out, i = bytearray(), 8
    while b[i] != 0:
        c = b[i]
        if c & 0x80:
            out += bytes([b[i + 1]]) * (c & 0x7F)
            i += 2
        else:
            out += b[i + 1:i + 1 + c]
            i += 1 + c
    assert len(out) == size, "unpacked size"
    return bytes(out), 1


def main():
    f = open(sys.argv[1], "rb").read()
    count, width, height, tile_bytes = struct.unpack_from("<4I", f, 0)
    sizes = struct.unpack_from("<%dH" % (width * height), f, 16)
    assert all(b == 0 for b in f[16 + 2 * width * height:2048]), "header padding"
    assert len(f) == 2048 + width * height * tile_bytes, "file size"
    print("pack %d %d %d %d" % (count, width, height, tile_bytes))

    for i, size in enumerate(sizes):
        if size == 0:
            assert f[2048 + i * tile_bytes:2048 + (i + 1) * tile_bytes] == bytes(tile_bytes), "absent tile room"
            continue
        sectors = tile_bytes // 2048
        start = 2048 + i * sectors * 2048
        block, packed = unrlen(f[start:start + size])
        t = struct.unpack_from("<I", block, 0)[0]
        at, lists = 4, []
        for _ in range(3):
            n = struct.unpack_from("<I", block, at)[0]
            lists.append(n)
            at += 4 + 12 * n
        assert at == t, "T"
        tim_id, flags, clut_len, cx, cy, colours, rows = struct.unpack_from("<3I4H", block, t)
        img_len, ix, iy, units, h = struct.unpack_from("<I4H", block, t + 532)
        assert (tim_id, flags, clut_len, colours, rows) == (0x10, 9, 524, 256, 1), "TIM head"
        assert img_len == units * 2 * h + 12, "image block length"
        end = t + 544 + units * 2 * h
        assert end <= len(block) and all(b == 0 for b in block[end:]), "block end"
        print("tile %d size %d packed %d T %d lists %s clut %d,%d image %d,%d %dx%d block %d" %
              (i, size, packed, t, ",".join(map(str, lists)), cx, cy, ix, iy, units * 2, h, end))


if __name__ == "__main__":
    main()
