"""Outside model of the art packer's page writes: the sheet block, the 16-bit
pages and the indexed PNGs are read here, the pages the packer should make
are composed (each 4-bit texel into its nibble of a page word, the 16 colours
into the frame's palette row on page 0) and compared byte for byte with the
packer's pages.

Arguments: sheet file, its entry, page 0 and page 1 as they were, page 0 and
page 1 as repacked, then pictures as kind:partner:png (kind portrait or icon).
"""
import struct
import sys
import zlib

from PIL import Image

# portraitFirst, portraitCells, iconFrame of partners 0-7.
LAYOUT = [(7, 4, 42), (14, 3, 44), (11, 3, 43), (3, 4, 41),
          (25, 4, 47), (0, 3, 40), (17, 4, 45), (21, 4, 46)]


def u32(b, o):
    return struct.unpack_from('<I', b, o)[0]


def s16(b, o):
    return struct.unpack_from('<h', b, o)[0]


def frame(block, fid):
    """The first part (u, v, w, h, clutX, clutY, mode), row and part count."""
    a, b = u32(block, 0), u32(block, 4)
    i = 0
    while block[b + i] != 255:
        if block[b + i] == fid:
            off = u32(block, 8 + 4 * i)
            count, row, part = s16(block, off), s16(block, off + 2), s16(block, off + 6)
            return struct.unpack_from('<7h', block, a + 14 * part), row, count
        i += 1
    return None


class Page:
    """A 16-bit TIM: its words, width in words and height."""

    def __init__(self, raw):
        flags = u32(raw, 4)
        assert flags & 7 == 2, 'not a 16-bit page'
        at = 8 + (u32(raw, 8) if flags & 8 else 0)
        self.iw, self.ih = struct.unpack_from('<HH', raw, at + 8)
        self.at = at + 12
        self.raw = bytearray(raw)

    def word(self, col, row):
        return struct.unpack_from('<H', self.raw, self.at + 2 * (row * self.iw + col))[0]

    def put(self, col, row, value):
        struct.pack_into('<H', self.raw, self.at + 2 * (row * self.iw + col), value)


def png_palette(path):
    """PLTE and tRNS straight from the chunks: (r, g, b, alpha) per entry."""
    data = open(path, 'rb').read()
    pos, plte, trns = 8, b'', b''
    while pos < len(data):
        n, kind = struct.unpack_from('>I4s', data, pos)
        body = data[pos + 8:pos + 8 + n]
        assert zlib.crc32(kind + body) == struct.unpack_from('>I', data, pos + 8 + n)[0]
        if kind == b'PLTE':
            plte = body
        elif kind == b'tRNS':
            trns = body
        pos += 12 + n
    return [(plte[3 * i], plte[3 * i + 1], plte[3 * i + 2], trns[i] if i < len(trns) else 255)
            for i in range(len(plte) // 3)]


def colour15(r, g, b, alpha):
    if alpha == 0:
        return 0
    c = (r >> 3) | (g >> 3) << 5 | (b >> 3) << 10
    return c if c else 0x8000


def write(pages, page, f, row, pix, x0, pal):
    u, v, w, h, clut_x, clut_y, mode = f
    p = pages[page]
    col = u % 256
    if u // 256 == page and u >= 0 and v >= 0 and col + w <= 4 * p.iw and v + h <= p.ih:
        for y in range(h):
            for x in range(w):
                shift = 4 * ((u + x) % 4)
                c, r = (col + x) // 4, v + y
                p.put(c, r, (p.word(c, r) & ~(15 << shift) & 0xFFFF) | pix[x0 + x, y] << shift)
    r = row + clut_y
    if page == 0 and 0 <= r < p.ih and clut_x >= 0 and clut_x + 16 <= p.iw:
        for k in range(16):
            p.put(clut_x + k, r, pal[k] if k < len(pal) else 0)


def main():
    sheet_file, entry = open(sys.argv[1], 'rb').read(), int(sys.argv[2])
    block = sheet_file[u32(sheet_file, 4 * entry):]
    before = [open(p, 'rb').read() for p in sys.argv[3:5]]
    after = [open(p, 'rb').read() for p in sys.argv[5:7]]
    for page in range(2):
        pages = [Page(b) for b in before]
        # The packer goes through the partners in order, portrait before icon.
        arts = sorted((a.split(':', 2) for a in sys.argv[7:]), key=lambda a: (int(a[1]), a[0] != 'portrait'))
        for kind, partner, path in arts:
            first, cells, icon_frame = LAYOUT[int(partner)]
            im = Image.open(path)
            assert im.mode == 'P', path
            pix = im.load()
            pal = [colour15(*e) for e in png_palette(path)][:16]
            if kind == 'portrait':
                assert im.size == (32 * cells, 32), path
                todo = [(first + c, 32 * c, (32, 32)) for c in range(cells)]
            else:
                assert im.size == (44, 28), path
                todo = [(icon_frame, 0, (44, 28))]
            for fid, x0, size in todo:
                got = frame(block, fid)
                if got and got[2] == 1 and got[0][6] == 0 and tuple(got[0][2:4]) == size:
                    write(pages, page, got[0], got[1], pix, x0, pal)
        if bytes(pages[page].raw) != after[page]:
            diff = next(i for i in range(len(after[page])) if pages[page].raw[i] != after[page][i])
            print('page %d differs from the model first at byte %d' % (page, diff))
            return 1
    print('pages equal the model')
    return 0


if __name__ == '__main__':
    sys.exit(main())
