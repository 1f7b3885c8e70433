#!/usr/bin/env python3
"""Decodes console GPU packets (one packet a line, its words in hex) as far as
the card battle's fader draws them: draw-mode settings and flat quads."""
import sys


def s16(v):
    v &= 0xFFFF
    return v - 0x10000 if v & 0x8000 else v


def xy(word):
    return "(%d,%d)" % (s16(word), s16(word >> 16))


for line in open(sys.argv[1]):
    words = [int(w, 16) for w in line.split()]
    if not words:
        continue
    code = words[0] >> 24
    if code == 0xE1:
        w = words[0]
        print("mode blend=%d dither=%d page=%d" % ((w >> 5) & 3, (w >> 9) & 1, w & 0xF))
    elif code & 0xFC == 0x28 and len(words) == 5:
        c = words[0]
        print("quad %s rgb=%d,%d,%d %s" % ("semi" if code & 2 else "opaque", c & 0xFF, (c >> 8) & 0xFF,
                                          (c >> 16) & 0xFF, " ".join(xy(w) for w in words[1:])))
    else:
        print("other %02x" % code)
