#!/usr/bin/env python3
"""Independent readers for the image layer's tests.

  images_reference.py same TIM PNG   -- decodes a 4- or 8-bit TIM (first CLUT
      row) and the indexed PNG, and compares every pixel's RGBA.
  images_reference.py json FILE...   -- every file must be valid JSON.
  images_reference.py magick TIM PNG -- ImageMagick's TIM reader (/usr/bin/convert)
      and Pillow's reading of the PNG give the same colours per pixel
      (ImageMagick keeps no transparency: only RGB is compared).
  images_reference.py indices PNG RAW -- Pillow reads the PNG's palette
      indices as the bytes of RAW, one per pixel.
  images_reference.py pieces FILE    -- the piece map's sheet and pieces, one
      line each: id x y w h palette draw_at frames read_as outside.
"""
import json
import struct
import sys
import zlib


def tim_rgba(data):
    assert struct.unpack_from('<I', data, 0)[0] == 0x10
    flags = struct.unpack_from('<I', data, 4)[0]
    mode = flags & 3
    assert mode in (0, 1) and flags & 8
    clen, = struct.unpack_from('<I', data, 8)
    cw, ch = struct.unpack_from('<HH', data, 16)
    clut = struct.unpack_from('<%dH' % cw, data, 20)
    at = 8 + clen
    iw, ih = struct.unpack_from('<HH', data, at + 8)
    words = struct.unpack_from('<%dH' % (iw * ih), data, at + 12)
    per = 4 if mode == 0 else 2
    out = []
    for y in range(ih):
        for x in range(iw * per):
            w = words[y * iw + x // per]
            i = (w >> ((x % 4) * 4)) & 15 if mode == 0 else (w >> ((x % 2) * 8)) & 255
            c = clut[i] if i < cw else None
            if c is None:
                out.append((0, 0, 0, 0))
                continue
            ch8 = [((c >> s) & 31) << 3 | ((c >> s) & 31) >> 2 for s in (0, 5, 10)]
            out.append(tuple(ch8) + ((0 if c == 0 else 255),))
    return iw * per, ih, out


def png_rgba(data):
    assert data[:8] == b'\x89PNG\r\n\x1a\n'
    pos, idat, plte, trns = 8, b'', b'', b''
    while pos < len(data):
        n, kind = struct.unpack_from('>I4s', data, pos)
        body = data[pos + 8:pos + 8 + n]
        if kind == b'IHDR':
            w, h, depth, ctype = struct.unpack_from('>IIBB', body)
            assert ctype == 3
        elif kind == b'PLTE':
            plte = body
        elif kind == b'tRNS':
            trns = body
        elif kind == b'IDAT':
            idat += body
        pos += 12 + n
    raw = zlib.decompress(idat)
    stride = (w * depth + 7) // 8
    prev = bytearray(stride)
    out = []
    p = 0
    for y in range(h):
        f = raw[p]
        row = bytearray(raw[p + 1:p + 1 + stride])
        p += 1 + stride
        bpp = 1
        for i in range(stride):
            a = row[i - bpp] if i >= bpp else 0
            b = prev[i]
            c = prev[i - bpp] if i >= bpp else 0
            if f == 1:
                row[i] = (row[i] + a) & 255
            elif f == 2:
                row[i] = (row[i] + b) & 255
            elif f == 3:
                row[i] = (row[i] + (a + b) // 2) & 255
            elif f == 4:
                pa, pb, pc = abs(b - c), abs(a - c), abs(a + b - 2 * c)
                pr = a if pa <= pb and pa <= pc else (b if pb <= pc else c)
                row[i] = (row[i] + pr) & 255
        prev = row
        for x in range(w):
            i = (row[x // 2] >> (4 if x % 2 == 0 else 0)) & 15 if depth == 4 else row[x]
            a = trns[i] if i < len(trns) else 255
            out.append((plte[3 * i], plte[3 * i + 1], plte[3 * i + 2], a))
    return w, h, out


def main():
    if sys.argv[1] == 'same':
        tw, th, t = tim_rgba(open(sys.argv[2], 'rb').read())
        pw, ph, p = png_rgba(open(sys.argv[3], 'rb').read())
        if (tw, th) != (pw, ph):
            print('size %dx%d vs %dx%d' % (tw, th, pw, ph))
            return 1
        for k, (a, b) in enumerate(zip(t, p)):
            if a != b:
                print('pixel %d: tim %s png %s' % (k, a, b))
                return 1
        print('same')
        return 0
    if sys.argv[1] == 'magick':
        import subprocess
        from PIL import Image
        png = Image.open(sys.argv[3])
        w, h = png.size
        rgb = subprocess.run(['/usr/bin/convert', 'tim:' + sys.argv[2], '-depth', '8', 'rgb:-'],
                             check=True, capture_output=True).stdout
        ours = png.convert('RGB').tobytes()
        if len(rgb) != w * h * 3 or rgb != ours:
            print('differ: %d vs %d bytes' % (len(rgb), len(ours)))
            return 1
        print('same')
        return 0
    if sys.argv[1] == 'indices':
        from PIL import Image
        png = Image.open(sys.argv[2])
        if png.mode != 'P' or png.tobytes() != open(sys.argv[3], 'rb').read():
            print('indices differ (mode %s)' % png.mode)
            return 1
        print('same')
        return 0
    if sys.argv[1] == 'pieces':
        m = json.load(open(sys.argv[2]))
        assert m['format'] == 'atlas-v1'
        print('sheet %s mode %s' % (m['sheet'], m['mode']))
        for p in m['pieces']:
            print('%s %d %d %d %d %s %d,%d %s %s %s' % (
                p['id'], p['x'], p['y'], p['w'], p['h'], p['palette'], p['draw_at'][0], p['draw_at'][1],
                ','.join(str(f) for f in p['frames']), p.get('read_as', '-'), p.get('outside', False)))
        return 0
    for name in sys.argv[2:]:
        json.load(open(name))
    print('json ok')
    return 0


sys.exit(main())
