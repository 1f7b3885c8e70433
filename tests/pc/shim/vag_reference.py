"""A plain transcription of the ADPCM encoder's search in single precision,
used by the tests as an oracle for the C++ encoder's exact output.

usage: vag_reference.py PCM_S16LE LOOP_START(-1 for none) OUT
"""
import math
import struct
import sys

K0 = [0.0, 60 / 64, 115 / 64, 98 / 64, 122 / 64]
K1 = [0.0, 0.0, -52 / 64, -55 / 64, -60 / 64]


def f32(x):
    return struct.unpack('<f', struct.pack('<f', x))[0]


def round_away(x):
    return int(math.floor(abs(x) + 0.5)) * (1 if x >= 0 else -1)


def clamp16(x):
    return max(-32768, min(32767, round_away(x)))


def try_block(xs, flt, shift, s1, s2):
    scale = f32(2.0 ** (12 - shift))
    err, nibs = 0.0, []
    for x in xs:
        f = f32(f32(K0[flt] * s1) + f32(K1[flt] * s2))
        v = round_away(f32(f32(x - f) / scale))
        v = max(-8, min(7, v))
        r = f32(f + f32(v * scale))
        e = float(x - clamp16(r))
        err += e * e
        nibs.append(v & 15)
        s2, s1 = s1, r
    return err, nibs, s1, s2


def encode(pcm, loop):
    frames = len(pcm)
    blocks = (frames + 27) // 28
    out = bytearray(16 * blocks)
    s1 = s2 = 0.0
    for b in range(blocks):
        xs = []
        for i in range(28):
            p = b * 28 + i
            if p < frames:
                xs.append(pcm[p])
            elif loop >= 0:
                xs.append(pcm[loop + (p - frames) % (frames - loop)])
            else:
                xs.append(0)
        best = None
        for flt in range(5):
            for shift in range(13):
                t = try_block(xs, flt, shift, s1, s2)
                if best is None or t[0] < best[0][0]:
                    best = (t, flt, shift)
        (err, nibs, s1, s2), flt, shift = best
        out[16 * b] = flt << 4 | shift
        for i, n in enumerate(nibs):
            out[16 * b + 2 + i // 2] |= n << (4 * (i & 1))
    if loop >= 0:
        out[16 * (loop // 28) + 1] |= 4
        out[16 * (blocks - 1) + 1] |= 3
    else:
        out[16 * (blocks - 1) + 1] |= 1
    return bytes(out)


raw = open(sys.argv[1], 'rb').read()
pcm = list(struct.unpack('<%dh' % (len(raw) // 2), raw))
open(sys.argv[3], 'wb').write(encode(pcm, int(sys.argv[2])))
