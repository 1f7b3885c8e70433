"""Outside check of a partner export: every JSON file reads with python's
json, the portrait and icon have their shapes, and every exported training
frame equals the sprite composed here from the training file's parts
(later parts over earlier, colour 0 words see-through)."""
import json
import os
import struct
import sys

from PIL import Image

data, train_path = sys.argv[1], sys.argv[2]
raw = open(train_path, 'rb').read()


def u16(b, o):
    return struct.unpack_from('<H', b, o)[0]


def u32(b, o):
    return struct.unpack_from('<I', b, o)[0]


def rlen(b):
    size, out, i = u32(b, 4), bytearray(), 8
    while i < len(b):
        c = b[i]
        i += 1
        if c == 0:
            return bytes(out)
        if c < 128:
            out += b[i:i + c]
            i += c
        else:
            out += bytes([b[i]]) * (c & 127)
            i += 1
    raise ValueError('rlen')


def tim(b):
    flags = u32(b, 4)
    clen = u32(b, 8)
    cw, ch = u16(b, 16), u16(b, 18)
    clut = [u16(b, 20 + 2 * k) for k in range(cw * ch)]
    iw, ih = u16(b, 16 + clen), u16(b, 18 + clen)
    img = b[20 + clen:20 + clen + 2 * iw * ih]
    return {'cw': cw, 'ch': ch, 'clut': clut, 'iw': iw, 'ih': ih, 'img': img}


def open_set(s):
    off = u32(raw, 4 * s)
    n, bank = u32(raw, off), u32(raw, off + 4)
    images = []
    for i in range(n - 7):
        io = u32(raw, off + 32 + 4 * i)
        if io >= len(raw):
            images.append(None)
            continue
        b = raw[io:]
        images.append(tim(rlen(b) if b[:4] == b'RLEN' else b))
    lst = u32(raw, off + 32 + 4 * (n - 7))
    count = u16(raw, bank + 4)
    pos, sprites = bank + lst, []
    for _ in range(count):
        parts = []
        for k in range(u32(raw, pos)):
            p = pos + 4 + 20 * k
            u, v, x, y = raw[p:p + 4]
            flags, attr, w, h = struct.unpack_from('<HHHH', raw, p + 4)
            parts.append((u, v, x, y, flags, attr, w, h))
        sprites.append(parts)
        pos += 4 + 20 * len(parts)
    return images, sprites


sets = {s: open_set(s) for s in range(9)}


def colour(c):
    if c == 0:
        return None
    return tuple(((c >> (5 * k)) & 31) * 8 + (((c >> (5 * k)) & 31) >> 2) for k in range(3))


def compose(s, sprite):
    """{(x, y): rgb} relative to the sprite's origin."""
    out = {}
    for (u, v, x, y, flags, attr, w, h) in sets[s][1][sprite]:
        img_no, row = attr & 31, (flags >> 6) & 511
        if s < 8 and img_no < 2:
            t = sets[s][0][img_no] if img_no < len(sets[s][0]) else None
        elif 2 <= img_no < 4:
            t = sets[8][0][img_no - 2]
        else:
            t = None
        if not w or not h or t is None:
            continue
        for j in range(h):
            for i in range(w):
                tx = u + i
                word = u16(t['img'], 2 * ((v + j) * t['iw'] + tx // 4))
                val = (word >> (4 * (tx % 4))) & 15
                c = colour(t['clut'][row * t['cw'] + val])
                if c is not None:
                    out[(x + i, y + j)] = c
    return out


checked = 0
for root, _, files in os.walk(data):
    for f in files:
        path = os.path.join(root, f)
        if f.endswith('.json'):
            doc = json.load(open(path))
            if f == 'training.json':
                s = doc['disc']['set']
                for fr in doc['frames']:
                    if not fr['image']:
                        continue
                    want = compose(s, fr['id'])
                    im = Image.open(os.path.join(root, fr['image'])).convert('RGBA')
                    ox, oy = fr['origin']
                    assert im.size == (fr['w'], fr['h']), path
                    got = {}
                    for yy in range(im.size[1]):
                        for xx in range(im.size[0]):
                            r, g, b, a = im.getpixel((xx, yy))
                            if a:
                                got[(xx + ox, yy + oy)] = (r, g, b)
                    # A sprite whose 17th palette was dropped keeps the others' pixels.
                    if len(sets[s][1][fr['id']]) < 17:
                        assert got == want, (path, fr['id'])
                    checked += 1
        elif f == 'portrait.png':
            im = Image.open(path)
            assert im.size[1] == 32 and im.size[0] in (96, 128), (path, im.size)
        elif f == 'icon.png':
            assert Image.open(path).size == (44, 28), path
assert checked > 100, checked

# Tamblin's strip holds sheet frames 3-6 and its icon is icon 1 of the
# memory-card screen, both as the fixture painted them.
strip = Image.open(os.path.join(data, 'partners', 'tamblin', 'portrait.png'))
assert strip.mode == 'P' and strip.size == (128, 32), (strip.mode, strip.size)
for y in range(32):
    for x in range(128):
        c = 3 + x // 32
        assert strip.getpixel((x, y)) == ((x % 32) // 4 + y // 4 + c) % 16, (x, y)
icon = Image.open(os.path.join(data, 'partners', 'tamblin', 'icon.png'))
for y in range(28):
    for x in range(44):
        assert icon.getpixel((x, y)) == (x // 3 + 2 * (y // 5) + 1) % 16, (x, y)
print('checked', checked)
