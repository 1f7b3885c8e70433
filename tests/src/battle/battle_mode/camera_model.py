#!/usr/bin/env python3
"""A float transcription of the battle camera's view: the frame's rotation
(Y, then X, then Z angles, 4096 to a turn) and origin carry the viewpoint
and the reference point into the scene; the view matrix looks from the one
at the other (yaw about y, then pitch about x). Each input line holds
vpx vpy vpz vrx vry vrz rx ry rz tx ty tz, then the fixed-point matrix built
(nine rotation elements and three translation words); prints FAIL lines."""
import math
import sys


def rot_yxz(rx, ry, rz):
    def ang(a):
        return a * 2 * math.pi / 4096
    cx, sx, cy, sy, cz, sz = (math.cos(ang(rx)), math.sin(ang(rx)), math.cos(ang(ry)),
                              math.sin(ang(ry)), math.cos(ang(rz)), math.sin(ang(rz)))
    X = [[1, 0, 0], [0, cx, -sx], [0, sx, cx]]
    Y = [[cy, 0, sy], [0, 1, 0], [-sy, 0, cy]]
    Z = [[cz, -sz, 0], [sz, cz, 0], [0, 0, 1]]
    return mul(mul(Y, X), Z)


def mul(a, b):
    return [[sum(a[i][k] * b[k][j] for k in range(3)) for j in range(3)] for i in range(3)]


def apply(m, v):
    return [sum(m[i][j] * v[j] for j in range(3)) for i in range(3)]


def main():
    fails = 0
    for line in open(sys.argv[1]):
        n = [int(x) for x in line.split()]
        if not n:
            continue
        vp, vr, rot, t, got = n[0:3], n[3:6], n[6:9], n[9:12], n[12:]
        d = [vr[i] - vp[i] for i in range(3)]
        h = math.hypot(d[0], d[2])
        r = math.sqrt(d[0] ** 2 + d[1] ** 2 + d[2] ** 2)
        sp, cp = d[1] / r, h / r
        pitch = [[1, 0, 0], [0, cp, -sp], [0, sp, cp]]
        sy, cy = (d[0] / h, d[2] / h) if h else (0, 1)
        yaw = [[cy, 0, -sy], [0, 1, 0], [sy, 0, cy]]
        look = mul(pitch, yaw)
        frame = rot_yxz(*rot)
        inv = [[frame[j][i] for j in range(3)] for i in range(3)]
        ws = mul(look, inv)
        tl = apply(ws, t)
        lv = apply(look, vp)
        trans = [-tl[i] - lv[i] for i in range(3)]
        for i in range(3):
            for j in range(3):
                if abs(ws[i][j] * 4096 - got[3 * i + j]) > 12:
                    print('FAIL %s: element %d,%d is %d, want %.1f' % (line.strip(), i, j, got[3 * i + j], ws[i][j] * 4096))
                    fails += 1
            if abs(trans[i] - got[9 + i]) > 4 + abs(trans[i]) / 200:
                print('FAIL %s: translation %d is %d, want %.1f' % (line.strip(), i, got[9 + i], trans[i]))
                fails += 1
    print('checked')
    return 1 if fails else 0


if __name__ == '__main__':
    sys.exit(main())
