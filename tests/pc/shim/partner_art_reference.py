#!/usr/bin/env python3
"""Independent colour reduction for the partner art tests.

  partner_art_reference.py IN MAX -- IN is a text file: a line "pal N", N lines
      "r g b a", a line "px" and the pixel indices on the following line. The
      picture is reduced to at most MAX palette entries by Ward merging (the
      cheapest pair of colour groups first, ties to the lowest pair), a
      transparent entry kept apart as entry 0. Prints "pal N", N lines
      "r g b a", and "px" with the new indices.
"""
import sys


def read(path):
    words = open(path).read().split()
    at = 1
    n = int(words[at]); at += 1
    pal = []
    for _ in range(n):
        pal.append(tuple(int(w) for w in words[at:at + 4])); at += 4
    at += 1  # "px"
    return pal, [int(w) for w in words[at:]]


def reduce(pal, px, most):
    used = [0] * len(pal)
    for p in px:
        used[p] += 1
    clear = [used[i] > 0 and pal[i][3] == 0 for i in range(len(pal))]
    first_clear = clear.index(True) if True in clear else None
    # Each group: [pixel count, sum r, sum g, sum b, lowest index, alive]
    groups, owner = [], {}
    for i, c in enumerate(pal):
        if used[i] and not clear[i]:
            w = float(used[i])
            owner[i] = len(groups)
            groups.append([w, w * c[0], w * c[1], w * c[2], i, True])
    room = most - (1 if first_clear is not None else 0)
    assert room >= 1
    while sum(1 for g in groups if g[5]) > room:
        best = None
        for i in range(len(groups)):
            if not groups[i][5]:
                continue
            for j in range(i + 1, len(groups)):
                if not groups[j][5]:
                    continue
                a, b = groups[i], groups[j]
                d = [a[k] / a[0] - b[k] / b[0] for k in (1, 2, 3)]
                dist = d[0] * d[0] + d[1] * d[1] + d[2] * d[2]
                cost = a[0] * b[0] / (a[0] + b[0]) * dist
                if best is None or cost < best[0]:
                    best = (cost, i, j)
        _, i, j = best
        for k in range(4):
            groups[i][k] += groups[j][k]
        groups[i][4] = min(groups[i][4], groups[j][4])
        groups[j][5] = False
        for e in owner:
            if owner[e] == j:
                owner[e] = i
    out, slot = [], {}
    if first_clear is not None:
        c = pal[first_clear]
        out.append((c[0], c[1], c[2], 0))
    for k in sorted((k for k, g in enumerate(groups) if g[5]), key=lambda k: groups[k][4]):
        g = groups[k]
        slot[k] = len(out)
        out.append(tuple(int(g[m] / g[0] + 0.5) for m in (1, 2, 3)) + (255,))
    return out, [slot[owner[p]] if p in owner else 0 for p in px]


def main():
    pal, px = read(sys.argv[1])
    out, pixels = reduce(pal, px, int(sys.argv[2]))
    print("pal", len(out))
    for c in out:
        print(*c)
    print("px")
    print(*pixels)


main()
