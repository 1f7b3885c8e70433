#!/usr/bin/env python3
"""A new stage of a mod, built and checked apart from the program.

make DIR     writes DIR/stage.json and the four layers of a 256 x 128 stage with
             Pillow: a background whose palette has a transparent entry (tRNS
             alpha 0), opaque black and a few colours; floor, trigger and area
             layers of varied values.
check PACK LAYERS DIR
             reads the tile pack and the layer archive the program built (the
             pack's header sector, each tile's RLEN block, its TIM; the
             archive's offset table and each layer's grid of shared blocks)
             and compares every pixel with the PNGs of DIR read by Pillow.
             Prints "same" or the first difference.
"""
import json
import os
import struct
import sys

from PIL import Image

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from map_layers_reference import offsets, pixel  # noqa: E402
from map_pack_reference import unrlen  # noqa: E402


def make(d):
    w, h = 256, 128
    pal = [0, 0, 0, 0, 0, 0, 200, 40, 16, 8, 250, 128, 255, 255, 255]
    bg = Image.new("P", (w, h))
    bg.putpalette(pal + [0] * (768 - len(pal)))
    bg.putdata([(x // 9 + y // 5) % 5 for y in range(h) for x in range(w)])
    bg.save(d + "/background.png", transparency=bytes([0, 255, 255, 255, 255]))
    layers = {
        "floor.png": lambda x, y: [0, 1, 2, 7, 16, 23][(x // 32 + y // 16) % 6] if x > 2 else 1,
        "triggers.png": lambda x, y: (2 << 5 | 1) if 100 <= x < 110 and 50 <= y < 60 else 0,
        "areas.png": lambda x, y: 1 if x >= 192 else 0,
    }
    for name, f in layers.items():
        img = Image.new("P", (w, h))
        img.putpalette(list(range(256)) * 3)
        img.putdata([f(x, y) for y in range(h) for x in range(w)])
        img.save(d + "/" + name)
    json.dump({"format": "stage-new-v1", "start": {"x": 40, "y": 10}}, open(d + "/stage.json", "w"))


def colour(rgb, alpha):
    if alpha == 0:
        return 0
    r, g, b = rgb
    return (r >> 3) | (g >> 3) << 5 | (b >> 3) << 10 | 0x8000


def check_pack(pack, d):
    img = Image.open(d + "/background.png")
    w, h = img.size
    px = img.load()
    pal = img.getpalette()
    trns = img.info.get("transparency", b"")
    if isinstance(trns, int):  # Pillow gives a lone transparent entry as its index
        trns = bytes([255] * trns + [0])
    npal = len(pal) // 3
    count, tw, th, tile_bytes = struct.unpack_from("<4I", pack, 0)
    if (tw * 128, th * 128) != (w, h) or count != tw * th:
        return "pack %dx%d tiles, count %d" % (tw, th, count)
    sizes = struct.unpack_from("<%dH" % count, pack, 16)
    for i, size in enumerate(sizes):
        start = 2048 + i * tile_bytes
        block = unrlen(pack[start:start + size])[0]
        t = struct.unpack_from("<I", block, 0)[0]
        clut = struct.unpack_from("<256H", block, t + 20)
        units, rows = struct.unpack_from("<2H", block, t + 540)
        if (units * 2, rows) != (128, 128):
            return "tile %d is %dx%d" % (i, units * 2, rows)
        for c in range(256):
            want = colour(pal[3 * c:3 * c + 3], trns[c] if c < len(trns) else 255) if c < npal else 0
            if clut[c] != want:
                return "tile %d colour %d: %04x, not %04x" % (i, c, clut[c], want)
        pixels = block[t + 544:t + 544 + 128 * 128]
        ox, oy = (i % tw) * 128, (i // tw) * 128
        for y in range(128):
            for x in range(128):
                if pixels[y * 128 + x] != px[ox + x, oy + y]:
                    return "tile %d pixel %d,%d" % (i, x, y)
    return None


def check_layers(arc, d):
    table = struct.unpack_from("<I", arc, 0)[0]
    if table != 16:
        return "the archive has %d slots" % (table // 4)
    slots = struct.unpack_from("<4I", arc, 0)
    for slot, name in ((1, "floor.png"), (2, "triggers.png"), (3, "areas.png")):
        end = slots[slot + 1] if slot < 3 else len(arc)
        entry = arc[slots[slot]:end]
        img = Image.open(d + "/" + name)
        w, h = img.size
        px = img.load()
        o = offsets(entry)
        for y in range(h):
            for x in range(w):
                if pixel(entry, o, x, y) != px[x, y]:
                    return "%s differs at %d,%d" % (name, x, y)
    return None


if sys.argv[1] == "make":
    make(sys.argv[2])
else:
    fault = check_pack(open(sys.argv[2], "rb").read(), sys.argv[4]) or \
        check_layers(open(sys.argv[3], "rb").read(), sys.argv[4])
    print(fault or "same")
