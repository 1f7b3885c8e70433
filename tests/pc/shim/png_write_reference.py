"""A plain, slow transcription of the PNG writer's rules, used by the tests
as an oracle: the C++ writer must produce the same file byte for byte.

usage: png_write_reference.py RAW W H DEPTH PALETTE ALPHA|- OUT
       png_write_reference.py --zlib IN OUT   (the compressor alone)
"""
import struct
import sys
import zlib

LBASE = [3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 15, 17, 19, 23, 27, 31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258]
LEXT = [0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0]
DBASE = [1, 2, 3, 4, 5, 7, 9, 13, 17, 25, 33, 49, 65, 97, 129, 193, 257, 385, 513, 769, 1025, 1537, 2049, 3073,
         4097, 6145, 8193, 12289, 16385, 24577]
DEXT = [0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13]
CL_ORDER = [16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15]


def paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    if pb <= pc:
        return b
    return c


def filter_row(f, row, up):
    out = []
    for i, x in enumerate(row):
        a = row[i - 1] if i else 0
        b = up[i]
        c = up[i - 1] if i else 0
        pred = [0, a, b, (a + b) // 2, paeth(a, b, c)][f]
        out.append((x - pred) & 255)
    return out


def row_cost(bytes_):
    cost, last = 0, 0
    for v in bytes_:
        if v != last:
            cost += 1
        last = v
    return cost


def scanlines(px, w, h, depth):
    rb = w if depth == 8 else (w + 1) // 2
    rows = [[0] * rb for _ in range(h + 1)]
    for y in range(h):
        for x in range(w):
            v = px[y * w + x]
            if depth == 8:
                rows[y][x] = v
            else:
                rows[y][x // 2] |= (v & 15) << (4 if x % 2 == 0 else 0)
    out = bytearray()
    for y in range(h):
        up = rows[y - 1] if y else rows[h]
        best = None
        for f in range(5):
            fr = filter_row(f, rows[y], up)
            c = row_cost(fr) * (2 if f == 0 else 1)
            if best is None or c < best[0]:
                best = (c, f, fr)
        out.append(best[1])
        out += bytes(best[2])
    return bytes(out)


class Match:
    def __init__(self, s):
        self.s, self.n, self.next = s, len(s), 0
        self.head = [-1] * 32768
        self.prev = [-1] * 32768


def hash3(s, i):
    return ((((s[i] << 16) | (s[i + 1] << 8) | s[i + 2]) * 0x9E3779B1) & 0xFFFFFFFF) >> 17


def find_match(m, at, to_beat=0):
    """The longest match at `at` longer than `to_beat`, nearest first among
    equals, within zlib level 6's limits (128 candidates, 32 when the match
    to beat is 8 or longer, none more once one reaches 128)."""
    s, n = m.s, m.n
    if at + 3 > n:
        return 0, 0
    for i in range(m.next, at):
        if i + 3 <= n:
            h = hash3(s, i)
            m.prev[i % 32768] = m.head[h]
            m.head[h] = i
    m.next = max(m.next, at)
    cand = m.head[hash3(s, at)]
    limit = min(n - at, 258)
    best, best_dist, tried = 0, 0, 0
    steps = 32 if to_beat >= 8 else 128
    while cand >= 0 and tried < steps:
        tried += 1
        if at - cand > 32768:
            break
        length = 0
        while length < limit and s[cand + length] == s[at + length]:
            length += 1
        if length > best:
            best, best_dist = length, at - cand
            if length >= limit or length >= 128:
                break
        nxt = m.prev[cand % 32768]
        if not nxt < cand:
            break
        cand = nxt
    if best < 3 or (best == 3 and best_dist > 4096) or best <= to_beat:
        return 0, 0
    return best, best_dist


def tokenize(s):
    m = Match(s)
    toks, at, ahead = [], 0, None
    while at < len(s):
        # A lookahead match that won stands as the match at its place.
        if ahead and ahead[0] == at:
            l0, d0 = ahead[1], ahead[2]
        else:
            l0, d0 = find_match(m, at)
        if 1 <= l0 < 16:
            l1, d1 = find_match(m, at + 1, l0)
            if l1:
                l0 = 0
                ahead = (at + 1, l1, d1)
        if l0:
            toks.append((l0, d0))
            at += l0
        else:
            toks.append(s[at])
            at += 1
    return toks


def huff_lens(freq, limit):
    f = list(freq)
    n = len(f)
    for i in range(n):
        if sum(1 for x in f if x) >= 2:
            break
        if f[i] == 0:
            f[i] = 1
    while True:
        weight = {}
        parent = {}
        lst = []
        for i in range(n):
            if f[i]:
                weight[i] = f[i]
                lst.append(i)
        nxt = n
        while len(lst) > 1:
            a = b = None
            for k in range(len(lst)):
                w = weight[lst[k]]
                if a is None or w < weight[lst[a]]:
                    a, b = k, a
                elif b is None or w < weight[lst[b]]:
                    b = k
            node = nxt
            nxt += 1
            weight[node] = weight[lst[a]] + weight[lst[b]]
            parent[lst[a]] = parent[lst[b]] = node
            lo, hi = min(a, b), max(a, b)
            lst[lo] = node
            lst[hi] = lst[-1]
            lst.pop()
        lens = []
        for i in range(n):
            d, p = 0, i
            if f[i]:
                while p in parent:
                    p = parent[p]
                    d += 1
            lens.append(d)
        if max(lens) <= limit:
            return lens
        f = [(x + 1) // 2 if x else 0 for x in f]


def canon(lens):
    count = [0] * 16
    for l in lens:
        if l:
            count[l] += 1
    first = [0] * 16
    code = 0
    for b in range(1, 16):
        code = (code + count[b - 1]) << 1 if b > 1 else 0
        first[b] = code
    out = []
    for l in lens:
        if l:
            c = first[l]
            first[l] += 1
            out.append(int(format(c, '0%db' % l)[::-1], 2))
        else:
            out.append(0)
    return out


def len_code(length):
    i = max(k for k in range(29) if LBASE[k] <= length)
    return i


def dist_code(d):
    return max(k for k in range(30) if DBASE[k] <= d)


class Bits:
    def __init__(self):
        self.out = bytearray()
        self.acc = 0
        self.n = 0

    def put(self, v, k):
        self.acc |= v << self.n
        self.n += k
        while self.n >= 8:
            self.out.append(self.acc & 255)
            self.acc >>= 8
            self.n -= 8

    def align(self):
        if self.n:
            self.out.append(self.acc & 255)
        self.acc = self.n = 0


FIXED_LL = [8] * 144 + [9] * 112 + [7] * 24 + [8] * 8
FIXED_DL = [5] * 30


def token_bits(toks, ll, dl):
    total = ll[256]
    for t in toks:
        if isinstance(t, int):
            total += ll[t]
        else:
            li, dc = len_code(t[0]), dist_code(t[1])
            total += ll[257 + li] + LEXT[li] + dl[dc] + DEXT[dc]
    return total


def emit_tokens(w, toks, ll, lc, dl, dc_):
    for t in toks:
        if isinstance(t, int):
            w.put(lc[t], ll[t])
        else:
            li, dc = len_code(t[0]), dist_code(t[1])
            w.put(lc[257 + li], ll[257 + li])
            w.put(t[0] - LBASE[li], LEXT[li])
            w.put(dc_[dc], dl[dc])
            w.put(t[1] - DBASE[dc], DEXT[dc])
    w.put(lc[256], ll[256])


def run_lengths(seq):
    out, i = [], 0
    while i < len(seq):
        v = seq[i]
        run = 1
        while i + run < len(seq) and seq[i + run] == v:
            run += 1
        if v and run >= 4:
            rep = min(run - 1, 6)
            out += [(v, 0, 0), (16, rep - 3, 2)]
            i += 1 + rep
        elif v == 0 and run >= 3:
            r = min(run, 138)
            out.append((17, r - 3, 3) if r <= 10 else (18, r - 11, 7))
            i += r
        else:
            out.append((v, 0, 0))
            i += 1
    return out


def emit_block(w, src, toks, final):
    lf, df = [0] * 286, [0] * 30
    for t in toks:
        if isinstance(t, int):
            lf[t] += 1
        else:
            lf[257 + len_code(t[0])] += 1
            df[dist_code(t[1])] += 1
    lf[256] += 1
    ll = huff_lens(lf, 15) + [0, 0]
    dl = huff_lens(df, 15)
    hlit = max(257, max(i for i in range(286) if ll[i]) + 1)
    nz = [i for i in range(30) if dl[i]]
    hdist = max(1, max(nz) + 1 if nz else 0)
    runs = run_lengths(ll[:hlit] + dl[:hdist])
    cf = [0] * 19
    for r in runs:
        cf[r[0]] += 1
    cl = huff_lens(cf, 7)
    hclen = max(4, max(i for i in range(19) if cl[CL_ORDER[i]]) + 1)
    dyn = 3 + 5 + 5 + 4 + 3 * hclen + sum(cl[r[0]] + r[2] for r in runs) + token_bits(toks, ll, dl)
    fixed = 3 + token_bits(toks, FIXED_LL, FIXED_DL)
    span = len(src)
    if span <= 65535 and span * 8 + 42 < min(dyn, fixed):
        w.put(final, 1)
        w.put(0, 2)
        w.align()
        w.out += struct.pack('<HH', span, span ^ 0xFFFF) + src
    elif dyn < fixed:
        w.put(final, 1)
        w.put(2, 2)
        w.put(hlit - 257, 5)
        w.put(hdist - 1, 5)
        w.put(hclen - 4, 4)
        for i in range(hclen):
            w.put(cl[CL_ORDER[i]], 3)
        cc = canon(cl)
        for sym, extra, nbits in runs:
            w.put(cc[sym], cl[sym])
            w.put(extra, nbits)
        emit_tokens(w, toks, ll, canon(ll), dl, canon(dl))
    else:
        w.put(final, 1)
        w.put(1, 2)
        emit_tokens(w, toks, FIXED_LL, canon(FIXED_LL), FIXED_DL, canon(FIXED_DL))


def zlib_stream(s):
    toks = tokenize(s)
    w = Bits()
    pos, first = 0, 0
    while True:
        block = toks[first:first + 32768]
        span = sum(1 if isinstance(t, int) else t[0] for t in block)
        final = 1 if first + len(block) == len(toks) else 0
        emit_block(w, s[pos:pos + span], block, final)
        pos += span
        first += len(block)
        if first >= len(toks):
            break
    w.align()
    return b'\x78\xda' + bytes(w.out) + struct.pack('>I', zlib.adler32(s))


def chunk(t, data):
    return struct.pack('>I', len(data)) + t + data + struct.pack('>I', zlib.crc32(t + data))


def main():
    if sys.argv[1] == '--zlib':
        open(sys.argv[3], 'wb').write(zlib_stream(open(sys.argv[2], 'rb').read()))
        return
    raw, w, h, depth, pal, alpha, out = sys.argv[1:8]
    w, h, depth = int(w), int(h), int(depth)
    px = open(raw, 'rb').read()
    rgb = open(pal, 'rb').read()
    png = b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, depth, 3, 0, 0, 0))
    png += chunk(b'PLTE', rgb)
    if alpha != '-':
        a = open(alpha, 'rb').read()
        if a:
            png += chunk(b'tRNS', a)
    png += chunk(b'IDAT', zlib_stream(scanlines(px, w, h, depth)))
    png += chunk(b'IEND', b'')
    open(out, 'wb').write(png)


main()
