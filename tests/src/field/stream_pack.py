"""Builds a streamed background pack of 6 x 4 tiles of 128 x 128 pixels, each
tile RLEN-packed (an offset to its TIM, three sprite layers, an 8-bit TIM
with a palette); tile 9 is empty (stored size 0). Writes the pack to argv[1]
and prints, per tile: number, stored size, first image row (64 words)."""
import struct
import sys

W, H, TILE_SIZE = 6, 4, 8 * 2048


def rlen(data):
    out = bytearray(b"RLEN" + struct.pack("<I", len(data)))
    i = 0
    while i < len(data):
        run = 1
        while i + run < len(data) and run < 127 and data[i + run] == data[i]:
            run += 1
        if run >= 3:
            out += bytes([0x80 | run, data[i]])
            i += run
        else:
            chunk = data[i:i + 127]
            # stop a literal where a run of three starts
            n = 1
            while n < len(chunk) and not (n + 2 < len(chunk) and chunk[n] == chunk[n + 1] == chunk[n + 2]):
                n += 1
            out += bytes([n]) + data[i:i + n]
            i += n
    out += b"\x00"
    return bytes(out)


def tim(tile):
    clut = struct.pack("<256H", *[(tile * 7 + k) & 0x7FFF for k in range(256)])
    clut_block = struct.pack("<IHHHH", 12 + len(clut), 0, 0, 256, 1) + clut
    pixels = bytes(((x // 8) + tile * 3 + (y // 16)) & 0xFF for y in range(128) for x in range(128))
    image_block = struct.pack("<IHHHH", 12 + len(pixels), 0, 0, 64, 128) + pixels
    return struct.pack("<II", 0x10, 0x09) + clut_block + image_block, pixels


def tile_data(tile):
    layers = b""
    for layer in range(3):
        count = (tile + layer) % 4
        layers += struct.pack("<i", count)
        for k in range(count):
            layers += struct.pack("<6h", 8 * k, 16 * layer, 8 * k, 16 * layer, 32, 16)
    body, pixels = tim(tile)
    return struct.pack("<I", 4 + len(layers)) + layers + body, pixels


header = bytearray(2048)
struct.pack_into("<4I", header, 0, W * H, W, H, TILE_SIZE)
tiles = []
rows = []
for n in range(W * H):
    if n == 9:
        tiles.append(b"")
        rows.append((n, 0, []))
        continue
    data, pixels = tile_data(n)
    packed = rlen(data)
    stored = (len(packed) + 2047) // 2048 * 2048
    assert stored <= TILE_SIZE
    struct.pack_into("<H", header, 16 + 2 * n, stored)
    tiles.append(packed + bytes(stored - len(packed)))
    rows.append((n, stored, list(struct.unpack("<64H", pixels[:128]))))
pack = bytes(header)
for t in tiles:
    pack += t + bytes(TILE_SIZE - len(t))
open(sys.argv[1], "wb").write(pack)
for n, stored, row in rows:
    print(n, stored, " ".join(map(str, row)))
