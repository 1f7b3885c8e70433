"""An independent model of technique scripts mirrored for the other battle
side. Reads lines "fromEnemy toEnemy fh fd th td w0 w1 ..." (words signed or
unsigned 16-bit) on standard input; writes per line either "ok w0 w1 ..."
(the converted script up to its closing word, unsigned) or "fail"."""
import sys


def s16(v):
    v &= 0xFFFF
    return v - 0x10000 if v >= 0x8000 else v


def length(w, at):
    """Words of the command at `at`, or None when the game has no such command."""
    c = w[at]
    get = lambda k: w[at + k] if at + k < len(w) else None
    if c in (0, 255, 8, 9):
        return 1
    if c == 1 or c == 11:
        return 2
    if c in (7, 10):
        return 3
    if c == 2:
        sub = get(1)
        if sub is None:
            return 3
        if sub in (1, 2, 9):
            return 3
        if sub in (0, 6, 7, 8):
            return 4
        if sub == 5:
            return 5 if get(3) == 4 else 4
        if sub in (3, 4):
            return 7
        return None
    if c == 3:
        return 3 if get(1) in (None, 1) else 6
    if c == 4:
        return 3 if get(1) is None or get(2) is None or get(1) == 1 or get(2) == 0xFFFF else 5
    if c == 5:
        return 17 if get(2) == 1 else 4
    if c == 6:
        return 3 if get(1) in (None, 1) else 9
    return None


def angle(a):
    a = -2048 - a
    while a > 2048:
        a -= 4096
    while a < -2047:
        a += 4096
    return a


def swap(v, lo):
    if 1 <= v <= 3:
        return v - 1 + lo
    if lo <= v <= lo + 2:
        return v - lo + 1
    return v


def convert(w, fe, te, fh, fd, th, td):
    at = 0
    out = None
    while True:
        if at >= len(w):
            return None
        n = length(w, at)
        if n is None or at + n > len(w):
            return None
        if w[at] in (0, 255):
            out = list(w[:at + 1])
            break
        at += n
    if fe == te:
        return out
    s = 1 if fe else -1
    moved = s * (fd - td)
    at = 0
    while True:
        c = out[at]
        n = length(out, at)
        if c in (0, 255):
            break
        x = [s16(v) for v in w[at:at + n]]
        if c == 2:
            ref = x[2]
            x[2] = swap(ref, 4)
            if x[1] == 3:
                if ref == 0:
                    x[4] = x[4] + th - fh
                    x[5] = -(x[5] + moved)
                else:
                    x[5] = -x[5]
            elif x[1] == 4:
                x[4] = angle(x[4])
                x[5] = -x[5]
        elif c == 3 and n == 6:
            if (x[5] & 0x7FFF) != 0x7FFF:
                if (x[5] > 0) if fe else (x[5] < 0):
                    x[4] = x[4] + fh - th
                    x[5] = moved - x[5]
                else:
                    x[5] = -x[5]
        elif c == 6 and n == 9:
            if (x[5] < 0) if fe else (x[5] > 0):
                x[4] = x[4] + th - fh
                x[5] = x[5] + moved
            x[5] = -x[5]
            x[7] = angle(x[7])
            x[8] = -x[8]
        elif c == 5:
            if n == 17 or x[3] == 4:
                return None
            x[3] = swap(x[3], 5)
        if any(v < -32768 or v > 32767 for v in x):
            return None
        out[at:at + n] = [v & 0xFFFF for v in x]
        at += n
    return out


for line in sys.stdin:
    f = [int(t) for t in line.split()]
    if not f:
        continue
    r = convert([v & 0xFFFF for v in f[6:]], f[0], f[1], f[2], f[3], f[4], f[5])
    print("fail" if r is None else "ok " + " ".join(str(v) for v in r))
