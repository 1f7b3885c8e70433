#!/usr/bin/env python3
"""Checks the packets the mesh renderer wrote for the fixture cube against a
float projection: every front face (positive winding on screen) is there
with its points within 1 pixel, no other face is; codes, lengths, texture
coordinates, CLUT and texture page words follow the console's formulas, and
each packet sits at the mean depth's ordering-table index, rounded down
(within 2: the unit rounds down at each step).
Input: a dump of lines `W ...`, `M ...` (12 numbers: rotation rows, then the
translation), `H h`, `TEX x y`, `OTSHIFT s` and one `P ...` line per packet."""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), '../../../fixtures/battle'))
import make_models as mm  # noqa: E402


def matrix(nums):
    return [nums[0:3], nums[3:6], nums[6:9]], nums[9:12]


def transform(m, v):
    r, t = m
    return [sum(r[i][j] * v[j] for j in range(3)) / 4096.0 + t[i] for i in range(3)]


def main():
    packets, fails = [], []
    with open(sys.argv[1]) as f:
        for line in f:
            p = line.split()
            if not p:
                continue
            if p[0] == 'W':
                w = matrix([int(x) for x in p[1:]])
            elif p[0] == 'M':
                m = matrix([int(x) for x in p[1:]])
            elif p[0] == 'H':
                h = int(p[1])
            elif p[0] == 'TEX':
                tx, ty = int(p[1]), int(p[2])
            elif p[0] == 'OTSHIFT':
                shift = int(p[1])
            elif p[0] == 'P':
                packets.append([int(x) for x in p[1:]])
    screen, depth = [], []
    for v in mm.CUBE_VERTS:
        c = transform(w, transform(m, v))
        screen.append((h * c[0] / c[2], h * c[1] / c[2]))
        depth.append(c[2] / 4 / (1 << (14 - shift)))
    clut = ((ty + mm.CLUT_Y) << 6) | (((tx + mm.CLUT_X) >> 4) & 0x3F)
    tpage = ((mm.TEX_MODE << 7) & 0x180) | ((ty & 0x100) >> 4) | ((mm.TEX_PAGE + (tx >> 6)) & 0xF) | ((ty & 0x200) << 2)
    want = []
    for verts, _ in mm.CUBE_FACES:
        pts = [screen[i] for i in verts]
        (x0, y0), (x1, y1), (x2, y2) = pts[:3]
        if (x1 - x0) * (y2 - y0) - (x2 - x0) * (y1 - y0) > 0:
            want.append((pts, sum(depth[i] for i in verts) / 16))
    if len(packets) != len(want):
        fails.append('packets %d, front faces %d' % (len(packets), len(want)))
    for pk in packets:
        entry, code, length = pk[0], pk[1], pk[2]
        xy = [(pk[3 + 2 * i], pk[4 + 2 * i]) for i in range(4)]
        uv = [(pk[11 + 2 * i], pk[12 + 2 * i]) for i in range(4)]
        if code != 0x2C or length != 9:
            fails.append('code 0x%02X length %d' % (code, length))
        if pk[19] != clut or pk[20] != tpage:
            fails.append('clut 0x%04X tpage 0x%04X, want 0x%04X 0x%04X' % (pk[19], pk[20], clut, tpage))
        if uv != [((u + mm.TEX_U) & 255, (v + mm.TEX_V) & 255) for u, v in mm.CUBE_UV]:
            fails.append('uv %s' % uv)
        match = [f for f in want if all(abs(a - px) <= 1 and abs(b - py) <= 1 for (a, b), (px, py) in zip(f[0], xy))]
        if not match:
            fails.append('no front face at %s' % xy)
        elif not -0.5 <= match[0][1] - entry < 2:  # each fixed-point step rounds down
            fails.append('entry %d, mean depth index %.1f' % (entry, match[0][1]))
    for f in fails:
        print('FAIL', f)
    print('checked %d packets' % len(packets))
    return 1 if fails else 0


if __name__ == '__main__':
    sys.exit(main())
