#!/usr/bin/env python3
"""Checks a dumped saved game block byte by byte, independently of the C++
structure: the offsets are the block's documented ones and the values are
the ones the dumping test wrote (a new game plus a few marked fields)."""
import struct
import sys

EXPECT = [
    # offset, struct format, value
    (2, "<B", 4),                 # version
    (4, "<B", 1),                 # vaskvolveDemo after a new game
    (12, "<i", -1),               # unusedC after a new game
    (40, "<i", 0x11),             # stageSelectTop
    (44, "<i", 0x12),             # stageSelectCursor
    (48, "<i", 608),              # battleSteps from the draw 3168
    (52, "<i", 0x0205),           # fieldMode
    (56, "<ii", (1280, -2560)),   # fieldPos
    (64, "<i", 6),                # fieldDir
    (68, "<HH", (41, 42)),        # place, placeArg
    (72, "<ihhhh", (255, 999, 59, 58, 1)),  # playTime
    (84, "<24s", b"ABC" + bytes(21)),       # name
    (108, "<i", 9999999),         # money
    (112, "<iii", (-1, -1, -1)),  # party after a new game
    (124 + 402, "<b", 99),        # itemsCard[402]
    (527, "<b", 3),               # equippedItemsCard[0]
    (930 + 316, "<b", 9),         # cardsCard[316]
    (1247 + 328, "<B", 1),        # cardsSeenCard[328]
    (1576 + 2 * 102 + 22 + 39 * 2, "<h", 314),       # decks[2].cards[39]
    (1884 + 7 * 988 + 4, "<i", 10),                  # partnersCard[7].unlocked
    (1884 + 7 * 988 + 8, "<i", 0x33),                # .battleVaskvolve
    (1884 + 7 * 988 + 12 + 24, "<i", 123456),        # .info.exp
    (1884 + 7 * 988 + 12 + 28 + 18 * 2, "<h", 999),  # .info.stats[18]
    (1884 + 7 * 988 + 12 + 80 + 43 * 20 + 8 + 5 * 2, "<h", 0x2000 | 77),  # entries[43].skills[5]
    (1884 + 7 * 988 + 12 + 960 + 5 * 2, "<h", 402),  # .info.equip[5]
    (1884 + 7 * 988 + 12 + 972, "<B", 7),            # .info.lastBonus
    (9788, "<i", 45),             # progress
    (9792, "<i", 2),              # partySet
    (9796, "<B", 0x01),           # flags02
    (9814, "<B", 0x04),           # flags04
    (9816, "<B", 0x06),           # flags06
    (9817, "<B", 0x08),           # flags08
    (9818, "<B", 0x0A),           # flags0A
    (9822, "<B", 0x0C),           # flags0C
    (9830, "<B", 0x0E),           # flags0E
    (9842, "<B", 0x10),           # flags10
    (9846, "<B", 0x18),           # flags18
    (9848, "<B", 0x1A),           # flags1A
    (9857, "<B", 0x1C),           # flags1C
    (9868, "<B", 0x20),           # flags20
    (9898, "<B", 0x40),           # flags40
    (9923, "<B", 0x80),           # flags40[25], the block's last byte
]


def main():
    data = open(sys.argv[1], "rb").read()
    bad = []
    if len(data) != 9924:
        bad.append("size %d, expected 9924" % len(data))
    else:
        x = 0
        for b in data[4:]:
            x ^= b
        if data[0] != x:
            bad.append("checksum byte %d, XOR of bytes 4-9923 is %d" % (data[0], x))
        for off, fmt, want in EXPECT:
            got = struct.unpack_from(fmt, data, off)
            got = got[0] if len(got) == 1 else got
            if got != want:
                bad.append("offset %d: %r, expected %r" % (off, got, want))
    for line in bad:
        print(line)
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
