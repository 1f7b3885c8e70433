// Our zlib compressor for indexed PNG files: hash chains, one-step lazy
// matching and a per-block choice of stored, fixed or dynamic coding.
#include "pc/deflate.h"

#include "pc/checksum.h"
#include "shared/be_bytes.h"
#include "shared/le_bytes.h"

#include <array>
#include <cstdlib>
#include <cstring>

int bufReserve(Buf* b, size_t extra) {
    if (b->bad) return -1;
    size_t need = b->n + extra;
    if (need < b->n) {
        b->bad = 1;
        return -1;
    }
    if (need <= b->cap) return 0;
    size_t cap = b->cap;
    if (cap == 0) {
        cap = need <= 1024 ? 1024 : 2048;
    }
    while (cap < need) {
        if (cap > SIZE_MAX / 2) {
            b->bad = 1;
            return -1;
        }
        cap *= 2;
    }
    uint8_t* p = static_cast<uint8_t*>(realloc(b->p, cap));
    if (!p) {
        b->bad = 1;
        return -1;
    }
    b->p = p;
    b->cap = cap;
    return 0;
}

void bufPut(Buf* b, const void* data, size_t n) {
    if (n == 0 || bufReserve(b, n) != 0) return;
    memcpy(b->p + b->n, data, n);
    b->n += n;
}

void bufPutBe32(Buf* b, uint32_t v) {
    uint8_t field[4];
    beSet32(field, v);
    bufPut(b, field, 4);
}

void bufFree(Buf* b) {
    free(b->p);
    *b = Buf{};
}

namespace {

constexpr auto& LBASE = kDeflateLBase;
constexpr auto& LEXT = kDeflateLExt;
constexpr auto& DEXT = kDeflateDExt;
constexpr uint8_t CL_ORDER[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

constexpr int kWindow = 32768;
constexpr size_t kMaxMatch = 258;
// The search limits of zlib's level 6, the level PNG writers use: at most
// 128 candidates, a quarter of them when the match to beat is already 8
// long, none more once one reaches 128, and no lookahead past a match of 16.
constexpr int kChainSteps = 128;
constexpr uint32_t kGoodLength = 8;
constexpr size_t kNiceLength = 128;
constexpr uint32_t kMaxLazy = 16;
constexpr size_t kBlockTokens = 32768;
constexpr uint32_t kFirstMatch = 0x30000;  // every match token is at least length 3 << 16

struct Codes {
    uint8_t ll[288];
    uint8_t dl[30];
    uint16_t lc[288];
    uint16_t dc[30];
};

constexpr uint16_t reverseBits(uint32_t code, int len) {
    uint32_t r = 0;
    for (int i = 0; i < len; i++) r = (r << 1) | ((code >> i) & 1);
    return uint16_t(r);
}

constexpr void canonCodes(const uint8_t* len, int n, uint16_t* code) {
    int count[16] = {};
    for (int i = 0; i < n; i++)
        if (len[i]) count[len[i]]++;
    uint32_t next[16] = {};
    uint32_t c = 0;
    for (int b = 1; b <= 15; b++) {
        c = (c + uint32_t(count[b - 1])) << 1;
        next[b] = c;
    }
    for (int i = 0; i < n; i++) code[i] = len[i] ? reverseBits(next[len[i]]++, len[i]) : 0;
}

constexpr Codes makeFixedCodes() {
    Codes c{};
    for (int i = 0; i < 288; i++) c.ll[i] = i < 144 ? 8 : i < 256 ? 9 : i < 280 ? 7 : 8;
    for (int i = 0; i < 30; i++) c.dl[i] = 5;
    canonCodes(c.ll, 288, c.lc);
    canonCodes(c.dl, 30, c.dc);
    return c;
}

constexpr Codes kFixed = makeFixedCodes();

constexpr std::array<uint8_t, 259> makeLengthIndex() {
    std::array<uint8_t, 259> t{};
    for (int len = 3; len <= 258; len++) {
        int i = 28;
        while (LBASE[i] > len) i--;
        t[len] = uint8_t(i);
    }
    return t;
}

constexpr auto kLengthIndex = makeLengthIndex();

inline int distCode(uint32_t dist) { return deflateDistCode(dist); }
inline uint32_t distBase(int code) { return deflateDistBase(code); }

struct BitW {
    Buf* b;
    uint32_t acc;
    int n;
};

void pushByte(Buf* b, uint8_t v) {
    if (b->n < b->cap) {
        b->p[b->n++] = v;
        return;
    }
    bufPut(b, &v, 1);
}

inline void bits(BitW* w, uint32_t value, int n) {
    w->acc |= value << w->n;
    w->n += n;
    while (w->n >= 8) {
        pushByte(w->b, uint8_t(w->acc));
        w->acc >>= 8;
        w->n -= 8;
    }
}

void flushBits(BitW* w) {
    if (w->n > 0) pushByte(w->b, uint8_t(w->acc));
    w->acc = 0;
    w->n = 0;
}

// A head holds its bucket's newest position + 1, 0 when empty, so 32 bits
// cover inputs of up to 4 GiB - 2. A chain slot, one per window position,
// holds how far back the previous position of the same bucket lies, 0 when
// it is beyond the window: 16 bits, so both tables stay in the cache.
struct Match {
    const uint8_t* s;
    size_t n;
    size_t next;
    uint32_t* head;
    uint16_t* prev;
};

inline uint32_t hash3(const uint8_t* p) {
    return ((uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2]) * 0x9E3779B1u) >> 17;
}

// Enters position i, whose hash is h, at the head of its bucket.
inline void enterPos(uint32_t* head, uint16_t* prev, size_t i, uint32_t h) {
    uint32_t old = head[h];
    size_t back = i + 1 - old;
    prev[i & (kWindow - 1)] = uint16_t(old != 0 && back <= size_t(kWindow) ? back : 0);
    head[h] = uint32_t(i + 1);
}

inline size_t matchLength(const uint8_t* a, const uint8_t* b, size_t max) {
    size_t len = 0;
    while (len + 8 <= max) {
        uint64_t x = leU64(a + len), y = leU64(b + len);
        if (x != y) return len + size_t(__builtin_ctzll(x ^ y) >> 3);
        len += 8;
    }
    while (len < max && a[len] == b[len]) len++;
    return len;
}

// The longest match at `at` longer than `toBeat` (0 for any), nearest first
// among equals; 0 when there is none. Positions up to `at` are entered on
// the way, `at` itself once its chain has been read. Inlined at both of its
// calls: where few bytes match, the call itself cost a tenth of the time.
__attribute__((always_inline)) inline uint32_t findMatch(Match* m, size_t at, uint32_t toBeat, uint32_t* distOut) {
    const size_t n = m->n;
    if (at + 3 > n) return 0;
    const uint8_t* s = m->s;
    uint32_t* head = m->head;
    uint16_t* prev = m->prev;
    for (size_t i = m->next; i < at; i++) enterPos(head, prev, i, hash3(s + i));
    const uint8_t* cur = s + at;
    // The heads are looked up at random: the one a few places on is fetched
    // now so that it is in the cache by then.
    if (at + 11 <= n) __builtin_prefetch(&head[hash3(cur + 8)]);
    uint32_t h = hash3(cur);
    uint32_t slot = head[h];
    enterPos(head, prev, at, h);
    m->next = at + 1;

    size_t max = n - at < kMaxMatch ? n - at : kMaxMatch;
    size_t best = toBeat, bestDist = 0;
    if (best >= max || slot == 0 || at + 1 - slot > size_t(kWindow)) return 0;
    int steps = toBeat >= kGoodLength ? kChainSteps / 4 : kChainSteps;
    // A candidate can only be longer than the best if it agrees up to the
    // best length, so the four bytes ending there are compared first; while
    // there is none, a match shorter than 3 bytes cannot count, so the first
    // three are (`cur` may have no fourth).
    size_t from = best >= 3 ? best - 3 : 0;
    uint32_t mask = best >= 3 ? 0xFFFFFFFFu : 0xFFFFFFu;
    uint32_t end = best >= 3 ? leU32(cur + from) : uint32_t(cur[0] | cur[1] << 8 | cur[2] << 16);
    // When the chain reaches a slot the window has moved past, its distance
    // is at least the window's, and a slot at exactly the window's distance
    // (the one `at` has just taken) leads only farther back: both end it.
    size_t cand = slot - 1;
    for (;;) {
        if ((leU32(s + cand + from) & mask) == end) {
            size_t len = matchLength(s + cand, cur, max);
            if (len > best) {
                best = len;
                bestDist = at - cand;
                if (len >= max || len >= kNiceLength) break;
                from = best - 3;
                mask = 0xFFFFFFFFu;
                end = leU32(cur + from);
            }
        }
        size_t back = prev[cand & (kWindow - 1)];
        if (--steps == 0 || back == 0 || at - cand + back > size_t(kWindow)) break;
        cand -= back;
    }
    if (bestDist == 0 || (best == 3 && bestDist > 4096)) return 0;
    *distOut = uint32_t(bestDist);
    return uint32_t(best);
}

// The compressor's working memory, kept by each thread from one call to the
// next: the export jobs compress on threads of their own, and fresh tables
// on every call cost more in page faults than the search itself.
struct Work {
    uint32_t head[1 << 15];
    uint16_t prev[kWindow];
    uint32_t tok[kBlockTokens];
};

struct WorkHolder {
    Work* w = nullptr;
    ~WorkHolder() { free(w); }
};
thread_local WorkHolder tWork;

// The parse, resumable block by block: where it stands and the lookahead
// search at at + 1, which when it wins stands as the match there, as in
// zlib's lazy matching, rather than being searched again without its limits.
struct Parse {
    Match m;
    size_t at;
    size_t aheadAt;
    uint32_t aheadLen, aheadDist;
};

// Up to `cap` more tokens into `tok`; their count.
size_t tokenize(Parse* p, uint32_t* tok, size_t cap) {
    const uint8_t* s = p->m.s;
    size_t n = p->m.n, nt = 0, at = p->at;
    while (at < n && nt < cap) {
        uint32_t d0 = 0, l0;
        if (p->aheadAt == at) {
            l0 = p->aheadLen;
            d0 = p->aheadDist;
        } else {
            l0 = findMatch(&p->m, at, 0, &d0);
        }
        if (l0 >= 1 && l0 < kMaxLazy) {
            uint32_t d1 = 0;
            uint32_t l1 = findMatch(&p->m, at + 1, l0, &d1);
            if (l1) {
                l0 = 0;
                p->aheadAt = at + 1;
                p->aheadLen = l1;
                p->aheadDist = d1;
            }
        }
        if (l0) {
            tok[nt++] = l0 << 16 | d0;
            at += l0;
        } else {
            tok[nt++] = s[at];
            at++;
        }
    }
    p->at = at;
    return nt;
}

void huffLens(const uint32_t* freqIn, int n, int limit, uint8_t* len) {
    uint32_t f[288];
    int used = 0;
    for (int i = 0; i < n; i++) {
        f[i] = freqIn[i];
        if (f[i]) used++;
    }
    for (int i = 0; i < n && used < 2; i++)
        if (f[i] == 0) {
            f[i] = 1;
            used++;
        }
    // The list is scanned for its two smallest weights, the earlier place
    // winning a tie: as keys of weight and place, the two smallest keys. A
    // block has at most 32769 symbols, so weights need no more than 16 bits.
    constexpr int kPlaceBits = 9;
    for (;;) {
        int parent[2 * 288];
        uint32_t weight[288];
        int node[288];
        int m = 0;
        for (int i = 0; i < n; i++) {
            parent[i] = -1;
            if (f[i]) {
                weight[m] = f[i];
                node[m++] = i;
            }
        }
        int nodes = n;
        while (m > 1) {
            uint32_t k1 = UINT32_MAX, k2 = UINT32_MAX;
            for (int k = 0; k < m; k++) {
                uint32_t key = weight[k] << kPlaceBits | uint32_t(k);
                uint32_t lo = key < k1 ? key : k1, hi = key < k1 ? k1 : key;
                k1 = lo;
                k2 = hi < k2 ? hi : k2;
            }
            int a = int(k1 & ((1u << kPlaceBits) - 1)), b = int(k2 & ((1u << kPlaceBits) - 1));
            int joined = nodes++;
            parent[joined] = -1;
            parent[node[a]] = parent[node[b]] = joined;
            int lo = a < b ? a : b, hi = a < b ? b : a;
            weight[lo] = weight[a] + weight[b];
            node[lo] = joined;
            weight[hi] = weight[m - 1];
            node[hi] = node[m - 1];
            m--;
        }
        int longest = 0;
        for (int i = 0; i < n; i++) {
            int d = 0;
            if (f[i])
                for (int p = parent[i]; p >= 0; p = parent[p]) d++;
            len[i] = uint8_t(d);
            if (d > longest) longest = d;
        }
        if (longest <= limit) return;
        for (int i = 0; i < n; i++)
            if (f[i]) f[i] = (f[i] + 1) / 2;
    }
}

// The bits of the block's tokens under code `c`, from the symbols' counts:
// `lf` and `df` count the literal/length and distance symbols, the end of
// block included.
uint64_t tokenBits(const uint32_t* lf, const uint32_t* df, const Codes& c) {
    uint64_t total = 0;
    for (int i = 0; i < 257; i++) total += uint64_t(lf[i]) * c.ll[i];
    for (int i = 0; i < 29; i++) total += uint64_t(lf[257 + i]) * (c.ll[257 + i] + LEXT[i]);
    for (int i = 0; i < 30; i++) total += uint64_t(df[i]) * (c.dl[i] + DEXT[i]);
    return total;
}

void emitTokens(BitW* w, const uint32_t* tok, size_t nt, const Codes& c) {
    for (size_t i = 0; i < nt; i++) {
        uint32_t t = tok[i];
        if (t < kFirstMatch) {
            bits(w, c.lc[t], c.ll[t]);
            continue;
        }
        uint32_t len = t >> 16, dist = t & 0xFFFF;
        int li = kLengthIndex[len];
        bits(w, c.lc[257 + li], c.ll[257 + li]);
        if (LEXT[li]) bits(w, len - LBASE[li], LEXT[li]);
        int dc = distCode(dist);
        bits(w, c.dc[dc], c.dl[dc]);
        if (DEXT[dc]) bits(w, dist - distBase(dc), DEXT[dc]);
    }
    bits(w, c.lc[256], c.ll[256]);
}

struct LenRun {
    uint8_t sym;
    uint8_t extra;
};

constexpr int kRepeatBits[3] = {2, 3, 7};

// Run-length codes the literal/length and distance lengths as one sequence.
int runLengths(const uint8_t* seq, int total, LenRun* out) {
    int k = 0;
    for (int i = 0; i < total;) {
        uint8_t v = seq[i];
        int run = 1;
        while (i + run < total && seq[i + run] == v) run++;
        if (v != 0 && run >= 4) {
            int rep = run - 1 < 6 ? run - 1 : 6;
            out[k++] = {v, 0};
            out[k++] = {16, uint8_t(rep - 3)};
            i += 1 + rep;
        } else if (v == 0 && run >= 3) {
            int r = run < 138 ? run : 138;
            if (r <= 10)
                out[k++] = {17, uint8_t(r - 3)};
            else
                out[k++] = {18, uint8_t(r - 11)};
            i += r;
        } else {
            out[k++] = {v, 0};
            i++;
        }
    }
    return k;
}

void emitBlock(BitW* w, const uint8_t* src, size_t span, const uint32_t* tok, size_t nt, bool final) {
    uint32_t lf[286] = {}, df[30] = {};
    for (size_t i = 0; i < nt; i++) {
        uint32_t t = tok[i];
        if (t < kFirstMatch) {
            lf[t]++;
        } else {
            lf[257 + kLengthIndex[t >> 16]]++;
            df[distCode(t & 0xFFFF)]++;
        }
    }
    lf[256] = 1;
    Codes dyn{};
    huffLens(lf, 286, 15, dyn.ll);
    huffLens(df, 30, 15, dyn.dl);
    canonCodes(dyn.ll, 288, dyn.lc);
    canonCodes(dyn.dl, 30, dyn.dc);

    int hlit = 286;
    while (hlit > 257 && dyn.ll[hlit - 1] == 0) hlit--;
    int hdist = 30;
    while (hdist > 1 && dyn.dl[hdist - 1] == 0) hdist--;
    uint8_t seq[286 + 30];
    memcpy(seq, dyn.ll, size_t(hlit));
    memcpy(seq + hlit, dyn.dl, size_t(hdist));
    LenRun runs[286 + 30];
    int nr = runLengths(seq, hlit + hdist, runs);

    uint32_t cf[19] = {};
    for (int i = 0; i < nr; i++) cf[runs[i].sym]++;
    uint8_t cl[19];
    uint16_t cc[19];
    huffLens(cf, 19, 7, cl);
    canonCodes(cl, 19, cc);
    int hclen = 19;
    while (hclen > 4 && cl[CL_ORDER[hclen - 1]] == 0) hclen--;

    uint64_t dynBits = 3 + 5 + 5 + 4 + 3 * uint64_t(hclen);
    for (int i = 0; i < nr; i++) dynBits += cl[runs[i].sym] + (runs[i].sym >= 16 ? kRepeatBits[runs[i].sym - 16] : 0);
    dynBits += tokenBits(lf, df, dyn);
    uint64_t fixedBits = 3 + tokenBits(lf, df, kFixed);
    uint64_t huffBits = dynBits < fixedBits ? dynBits : fixedBits;

    bufReserve(w->b, size_t(span <= 65535 && span * 8 + 42 < huffBits ? span + 5 : huffBits / 8 + 2));
    if (span <= 65535 && span * 8 + 42 < huffBits) {
        bits(w, final ? 1 : 0, 1);
        bits(w, 0, 2);
        flushBits(w);
        uint8_t hdr[4] = {uint8_t(span), uint8_t(span >> 8), uint8_t(~span), uint8_t(~span >> 8)};
        bufPut(w->b, hdr, 4);
        bufPut(w->b, src, span);
        return;
    }
    if (dynBits < fixedBits) {
        bits(w, final ? 1 : 0, 1);
        bits(w, 2, 2);
        bits(w, uint32_t(hlit - 257), 5);
        bits(w, uint32_t(hdist - 1), 5);
        bits(w, uint32_t(hclen - 4), 4);
        for (int i = 0; i < hclen; i++) bits(w, cl[CL_ORDER[i]], 3);
        for (int i = 0; i < nr; i++) {
            bits(w, cc[runs[i].sym], cl[runs[i].sym]);
            if (runs[i].sym >= 16) bits(w, runs[i].extra, kRepeatBits[runs[i].sym - 16]);
        }
        emitTokens(w, tok, nt, dyn);
    } else {
        bits(w, final ? 1 : 0, 1);
        bits(w, 1, 2);
        emitTokens(w, tok, nt, kFixed);
    }
}

}  // namespace

int deflateZlib(const uint8_t* src, size_t n, Buf* out) {
    if (n > UINT32_MAX - 1) return -1;
    if (!tWork.w && !(tWork.w = static_cast<Work*>(malloc(sizeof(Work))))) return -1;
    Work* work = tWork.w;
    // Chain slots are written before they are read; only the heads start empty.
    memset(work->head, 0, sizeof work->head);
    Parse parse{{src, n, 0, work->head, work->prev}, 0, SIZE_MAX, 0, 0};
    static const uint8_t header[2] = {0x78, 0xDA};
    bufPut(out, header, 2);
    BitW w{out, 0, 0};
    size_t pos = 0;
    do {
        size_t count = tokenize(&parse, work->tok, kBlockTokens);
        size_t span = parse.at - pos;
        emitBlock(&w, src + pos, span, work->tok, count, parse.at == n);
        pos = parse.at;
    } while (pos < n);
    flushBits(&w);
    bufPutBe32(out, adler32Of(src, n));
    return 0;
}
