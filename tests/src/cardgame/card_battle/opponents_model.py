#!/usr/bin/env python3
"""Builds opponent rows (208 bytes each) and predicts, independently of the
C++ side, what the battle makes of them: the loaded opponent state, the deck
order and draw limits over three rounds of a scripted play, and the shuffle.

usage: opponents_model.py OUT_FOLDER
writes OUT_FOLDER/opponents.bin (the rows) and OUT_FOLDER/opponents.txt
(lines "key value value ...")."""
import struct
import sys

PRIZES = [91, 91] + list(range(361, 395))
BASES = {1: 400, 2: 300, 3: 500, 4: 200, 5: 600, 6: 100, 7: 700}
STANDARD = [7, 8, 24, 31, 32, 0, 6, 12, 18, 27, 30, 33, 37, 38, 255]


def row(places, counters, level, prize):
    out = b""
    for number, flag, group, kind in places:
        out += struct.pack("<HBB", number | (0x8000 if flag else 0), group, kind)
    counters = (counters + [0] * 20)[:20]
    out += struct.pack("<20h", *counters)
    out += struct.pack("<B3xi", level, prize)
    assert len(out) == 208
    return out


def load(places, counters, prize):
    deck = [(n & 0xFFF) - 1 for n, _, _, _ in places]
    plans = [(k, 1 if f else 0, BASES[k] + i if k in BASES else 0) for i, (_, f, _, k) in enumerate(places)]
    own = []
    for c in counters[:12]:
        if c == 0:
            break
        own.append(c - 1)
    lst = own + STANDARD
    return deck, plans, lst, PRIZES[prize] if 0 <= prize < 36 else PRIZES[0]


class Opp:
    def __init__(self, groups):
        self.deck = list(range(40, 80))
        self.draws = [[i, g] for i, g in enumerate(groups)]
        self.top = 0
        self.count = 40
        self.hand = []
        self.round = 0
        self.limits()

    def limits(self):
        end = self.top
        while end < 40 and self.draws[end][1] <= self.round * 2 + 2:
            end += 1
        self.drawEnd = end
        r = 40
        while r > 0 and self.draws[r - 1][1] == 7:
            r -= 1
        self.reserve = r

    def give_back(self):
        old = self.top
        while self.hand:
            self.top -= 1
            self.deck[self.top] = self.hand.pop()
            self.count += 1
        for p in range(self.top, old):
            self.draws[p][1] = self.round * 2 + 1
        for _ in range(40):
            if self.top >= 40 or self.draws[self.top][1] > self.round * 2 + 2:
                break
            to = self.reserve - 1
            if to < self.top:
                break
            card, draw = self.deck.pop(self.top), self.draws.pop(self.top)
            self.deck.insert(to, card)
            self.draws.insert(to, draw)
            self.draws[to][1] = 7
        for i in range(40):
            self.draws[i][0] = i


def play_rounds(groups, emit, name, force=0):
    """Each round: draw up to 5 due cards (or `force` cards, due or not),
    play the first one (it leaves for the discards), give the rest back,
    move on."""
    o = Opp(groups)
    for rnd in range(3):
        k = force or min(5, o.drawEnd - o.top)
        o.hand = o.deck[o.top:o.top + k]
        o.top += k
        o.count -= k
        if o.hand:
            o.hand.pop(0)
        o.give_back()
        o.round += 1
        o.limits()
        emit("%s.%d.deck" % (name, rnd), o.deck)
        emit("%s.%d.draws" % (name, rnd), [v for d in o.draws for v in d])
        emit("%s.%d.limits" % (name, rnd), [o.top, o.count, o.drawEnd, o.reserve])


def shuffle(table, index, base, n):
    deck = list(range(40))
    draws = 0
    if n >= 2:
        for _ in range(40):
            index = (index + 1) & 0xFFF
            a = table[index]
            index = (index + 1) & 0xFFF
            b = table[index]
            draws += 2
            i, j = base + a % n, base + b % n
            deck[i], deck[j] = deck[j], deck[i]
    return deck, draws


def main():
    folder = sys.argv[1]
    lines = []

    def emit(key, values):
        lines.append(key + " " + " ".join(str(v) for v in values))

    # Row 0: groups 1/3/5/7 with the reserve at the end, kinds 0-7, some flags.
    groups_a = [1] * 6 + [3] * 4 + [5] * 20 + [7] * 10
    places_a = [(100 + i, i % 5 == 0, groups_a[i], i % 8) for i in range(40)]
    # Row 1: the standard list; groups 1/3/7 interleaved.
    groups_b = [1, 3, 1, 7, 3, 1] * 6 + [7] * 4
    places_b = [(1 + (i * 7) % 300, False, groups_b[i], 1 + i % 7) for i in range(40)]
    # Row 2: broken: 20 counters without an end, every place in group 7, a
    # prize past the table.
    places_c = [(50 + i, True, 7, 3) for i in range(40)]
    rows = [
        (places_a, [5, 9, 0], 42, 7),
        (places_b, [0, 12], 3, 35),
        (places_c, list(range(1, 21)), 99, 99),
    ]
    with open(folder + "/opponents.bin", "wb") as fh:
        for places, counters, level, prize in rows:
            fh.write(row(places, counters, level, prize))
    for r, (places, counters, level, prize) in enumerate(rows):
        deck, plans, lst, item = load(places, counters, prize)
        emit("row%d.deck" % r, deck)
        emit("row%d.plans" % r, [v for p in plans for v in p])
        emit("row%d.counters" % r, lst)
        emit("row%d.level" % r, [level])
        emit("row%d.prize" % r, [item])
    play_rounds(groups_a, emit, "rounds0")
    play_rounds(groups_b, emit, "rounds1")
    play_rounds([7] * 40, emit, "rounds2", 2)
    # The shuffle over a scrambled table (the C++ side builds the same one),
    # drawing from index 100.
    table = [((i * 2654435761) >> 7) & 0xFFF for i in range(4096)]
    for base, n in ((0, 40), (3, 37), (10, 1), (39, 1)):
        deck, draws = shuffle(table, 100, base, n)
        emit("shuffle.%d.%d" % (base, n), deck + [draws])
    with open(folder + "/opponents.txt", "w") as fh:
        fh.write("\n".join(lines) + "\n")


main()
