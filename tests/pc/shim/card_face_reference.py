"""An independent model of a mod card's face: the 1568-byte TIM made from a
32x32 palette PNG, read with Pillow. Usage: card_face_reference.py PNG TIM
[magick]. Exits 0 when TIM is the model's bytes (and, with "magick", when
ImageMagick's TIM reader decodes it to the PNG's colours)."""
import struct
import subprocess
import sys
import tempfile

from PIL import Image


def model(png):
    im = Image.open(png)
    pal = im.getpalette() or []
    n = len(pal) // 3
    trans = im.info.get("transparency", b"")
    if isinstance(trans, int):
        alpha = [255] * n
        alpha[trans] = 0
    else:
        alpha = list(trans) + [255] * (n - len(trans))
    out = bytearray(1568)
    struct.pack_into("<IIIHHHH", out, 0, 16, 9, 524, 0, 0, 256, 1)
    for i in range(min(n, 256)):
        if alpha[i] == 0:
            continue
        r, g, b = pal[3 * i:3 * i + 3]
        struct.pack_into("<H", out, 20 + 2 * i, (r >> 3) | (g >> 3) << 5 | (b >> 3) << 10 | 0x8000)
    struct.pack_into("<IHHHH", out, 532, 1036, 0, 0, 16, 32)
    out[544:] = im.tobytes()
    return im, pal, alpha, bytes(out)


def main():
    im, pal, alpha, want = model(sys.argv[1])
    got = open(sys.argv[2], "rb").read()
    if got != want:
        diff = next(i for i in range(min(len(got), len(want))) if got[i] != want[i]) if len(got) == len(want) else -1
        print("TIM differs from the model (length %d vs %d, first byte %d)" % (len(got), len(want), diff))
        return 1
    if len(sys.argv) > 3:
        with tempfile.TemporaryDirectory() as d:
            subprocess.check_call(["convert", "tim:" + sys.argv[2], d + "/out.png"])
            dec = Image.open(d + "/out.png").convert("RGB")
            for y in range(32):
                for x in range(32):
                    i = im.getpixel((x, y))
                    if alpha[i] == 0:
                        continue
                    want_rgb = tuple(c >> 3 for c in pal[3 * i:3 * i + 3])
                    got_rgb = tuple(c >> 3 for c in dec.getpixel((x, y)))
                    if got_rgb != want_rgb:
                        print("pixel %d,%d decodes to %s, not %s" % (x, y, got_rgb, want_rgb))
                        return 1
    return 0


sys.exit(main())
