// The drawing unit in software: polygons, rectangles and lines into the
// 16-bit video memory, with the console's fill rule (top-left edges, no last
// row or column), colour tables, texture window, modulation (128 neutral),
// dithering of shaded primitives, the four blend modes and the mask bit.
// Compiled once for each instruction set picked from at run time
// (gpu_raster_builds.h): each build's source includes it (no include
// guard) inside a namespace of its own, KIT_AVX2 telling whether it may
// use AVX2.

namespace {

constexpr int kFrac = 24;

constexpr int kDither[4][4] = {
    {-4, 0, -3, 1},
    {2, -2, 3, -1},
    {-3, 1, -4, 0},
    {3, -1, 2, -2},
};

#define KIT_INLINE inline __attribute__((always_inline))

// The body's own min and max (and no other function defined in a header
// outside it): a wide build compiles every function it emits with its
// instructions, and a shared inline copy (std::min<int>, say) left out of
// line could be the one the linker keeps for the baseline's callers too.
// The build checks the wide objects for such copies (cmake/raster_alone.cmake).
template <class T>
KIT_INLINE T lesser(T a, T b) {
    return b < a ? b : a;
}
template <class T>
KIT_INLINE T greater(T a, T b) {
    return a < b ? b : a;
}

enum TexMode { TEX_NONE = -1, TEX_4 = 0, TEX_8 = 1, TEX_15 = 2 };

struct Vtx {
    int x, y;
    int r, g, b;
    int u, v;
};

// What one primitive draws with, fixed before its pixels.
struct Prim {
    bool semi, raw, dither;
    int abr;
    int clutX;
    const uint16_t* clutRow;
    int pageX;
    const uint16_t* pageRows;      // row pageY; a page never runs past row 511
    const uint16_t* page0;         // column pageX of pageRows
    const uint16_t* clut0;         // entry 0 of the colour table
    int keepU, addU, keepV, addV;  // texture window: coordinate bits kept, bits set
    uint16_t setBit;
    bool check;
};

inline uint16_t* vram() {
    return kitGpu.vram;
}

constexpr int clamp31(int v) {
    return v < 0 ? 0 : (v > 31 ? 31 : v);
}

constexpr int clamp255(int v) {
    return v < 0 ? 0 : (v > 255 ? 255 : v);
}

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "texels are read as the bytes of their words");

// SIMPLE: coordinates of 0..255, no texture window, and neither the page's
// texels nor the colour table run past column 1023.
template <int TM, bool SIMPLE = false>
KIT_INLINE uint16_t fetch(const Prim& p, int u, int v) {
    if (!SIMPLE) u = (u & p.keepU) | p.addU, v = (v & p.keepV) | p.addV;
    // Video memory is little-endian words, so the texels of a row of 8-bit
    // texels are its bytes in order, and those of 4-bit texels the bytes'
    // low then high halves.
    const uint8_t* bytes = (const uint8_t*)p.page0 + (size_t)v * (VRAM_W * 2);
    // 64 words from a page at x 960 at most: no wrap, and 16 colour
    // entries from x 1008 at most: none either.
    if (TM == TEX_4) return p.clut0[(bytes[u >> 1] >> ((u & 1) * 4)) & 0xf];
    if (SIMPLE) return TM == TEX_8 ? p.clut0[bytes[u]] : p.page0[(size_t)v * VRAM_W + (size_t)u];
    const uint16_t* row = p.pageRows + (size_t)v * VRAM_W;
    if (TM == TEX_8) {
        uint16_t w = row[(p.pageX + (u >> 1)) & (VRAM_W - 1)];
        return p.clutRow[(p.clutX + ((w >> ((u & 1) * 8)) & 0xff)) & (VRAM_W - 1)];
    }
    return row[(p.pageX + u) & (VRAM_W - 1)];
}

// Whether a primitive's texels can be fetched the SIMPLE way.
bool simpleTex(const Prim& p, int tm) {
    if (p.keepU != 0xff || p.keepV != 0xff || p.addU || p.addV) return false;
    if (tm == TEX_8) return p.pageX + 128 <= VRAM_W && p.clutX + 256 <= VRAM_W;
    return tm != TEX_15 || p.pageX + 256 <= VRAM_W;
}

// A modulated channel, ((texel * colour) >> 4) plus the dither offset,
// clamped to 0..255 and cut to five bits, for colours of -256..511.
struct SatTable {
    static constexpr int kZero = 512;
    uint8_t v[1536];
    constexpr SatTable() : v() {
        for (int i = 0; i < 1536; i++) v[i] = (uint8_t)(clamp255(i - kZero) >> 3);
    }
};
constexpr SatTable kSat;

KIT_INLINE uint16_t blend(uint16_t back, uint16_t front, int abr) {
    int br = back & 31, bg = (back >> 5) & 31, bb = (back >> 10) & 31;
    int fr = front & 31, fg = (front >> 5) & 31, fb = (front >> 10) & 31;
    int r, g, b;
    switch (abr) {
    case 0:
        r = (br + fr) >> 1, g = (bg + fg) >> 1, b = (bb + fb) >> 1;
        break;
    case 1:
        r = clamp31(br + fr), g = clamp31(bg + fg), b = clamp31(bb + fb);
        break;
    case 2:
        r = clamp31(br - fr), g = clamp31(bg - fg), b = clamp31(bb - fb);
        break;
    default:
        r = clamp31(br + (fr >> 2)), g = clamp31(bg + (fg >> 2)), b = clamp31(bb + (fb >> 2));
        break;
    }
    return (uint16_t)(r | (g << 5) | (b << 10));
}

// Writes one finished pixel: mask test, blending, mask bit. PLAIN pixels
// (no blending, no mask test, no mask bit) are plain stores. Whether a
// texel blends follows its top bit, which a branch mispredicts often, so
// the blend is always worked out and taken or not by a mask.
// ABR: the blend mode, fixed for a primitive's rows (-1: the primitive's own).
template <bool PLAIN, int ABR = -1>
KIT_INLINE void put(const Prim& p, uint16_t* d, uint16_t c, bool blendIt) {
    if (PLAIN) {
        *d = c;
        return;
    }
    const uint16_t back = *d;
    if (p.check && (back & 0x8000)) return;
    const uint16_t mixed = (uint16_t)(blend(back, c, ABR < 0 ? p.abr : ABR) | (c & 0x8000));
    const uint16_t take = (uint16_t)-(int)blendIt;
    *d = (uint16_t)((mixed & take) | (c & ~take) | p.setBit);
}

// Colour of one pixel from the texel (when textured) and the vertex colour;
// MOD: the texel is modulated by the colour, 128 leaving it unchanged;
// DITHER: k is the pixel's dither offset.
// TABLE: the colour lies within the saturation table's reach.
template <int TM, bool MOD, bool PLAIN, bool DITHER, bool SIMPLE = false, bool TABLE = false, int ABR = -1>
KIT_INLINE void shadePixel(const Prim& p, uint16_t* d, int r, int g, int b, int u, int v, int k) {
    if (TM == TEX_NONE) {
        if (DITHER) r = clamp255(r + k), g = clamp255(g + k), b = clamp255(b + k);
        put<PLAIN, ABR>(p, d, (uint16_t)((r >> 3) | ((g >> 3) << 5) | ((b >> 3) << 10)), p.semi);
        return;
    }
    uint16_t t = fetch<TM, SIMPLE>(p, u, v);
    if (t == 0) return;
    bool semi = p.semi && (t & 0x8000);
    if (!MOD) {
        put<PLAIN, ABR>(p, d, t, semi);
        return;
    }
    int tr = t & 31, tg = (t >> 5) & 31, tb = (t >> 10) & 31;
    int orr, og, ob;
    if (TABLE) {
        const uint8_t* sat = kSat.v + SatTable::kZero + k;
        orr = sat[(tr * r) >> 4], og = sat[(tg * g) >> 4], ob = sat[(tb * b) >> 4];
    } else if (DITHER) {
        orr = clamp255(((tr * r) >> 4) + k) >> 3;
        og = clamp255(((tg * g) >> 4) + k) >> 3;
        ob = clamp255(((tb * b) >> 4) + k) >> 3;
    } else {
        orr = clamp31((tr * r) >> 7), og = clamp31((tg * g) >> 7), ob = clamp31((tb * b) >> 7);
    }
    put<PLAIN, ABR>(p, d, (uint16_t)(orr | (og << 5) | (ob << 10) | (t & 0x8000)), semi);
}

typedef uint16_t Lanes __attribute__((vector_size(16)));
constexpr int kLanes = (int)(sizeof(Lanes) / sizeof(uint16_t));
// The same lanes signed, for colour arithmetic that may go below zero.
typedef int16_t Wide __attribute__((vector_size(16)));

KIT_INLINE Wide wideLoad(const void* p) {
    Wide w;
    memcpy(&w, p, sizeof w);
    return w;
}

KIT_INLINE Wide clampWide(Wide v, int lo, int hi) {
    const Wide l = Wide{} + (int16_t)lo, h = Wide{} + (int16_t)hi;
    v = v < l ? l : v;
    return v > h ? h : v;
}

// Channel k (five bits) of each lane's 15-bit colour.
KIT_INLINE Wide channel(Wide c, int k) {
    return (Wide)((Lanes)c >> (5 * k)) & 31;
}

const Wide kLaneIndex = {0, 1, 2, 3, 4, 5, 6, 7};

// The dither offsets of kLanes pixels of row y from column x, by y & 3 and
// x & 3. Worked out by the compiler: code run at start-up would run in
// every build, on processors without the build's instructions too.
struct DitherLanes {
    Wide v[4][4];
    constexpr DitherLanes() : v() {
        static_assert(kLanes == 8, "two rounds of a dither row a group");
        for (int y = 0; y < 4; y++)
            for (int x = 0; x < 4; x++) {
                const int* k = kDither[y];
                const int16_t a = (int16_t)k[x & 3], b = (int16_t)k[(x + 1) & 3], c = (int16_t)k[(x + 2) & 3],
                              d = (int16_t)k[(x + 3) & 3];
                v[y][x] = Wide{a, b, c, d, a, b, c, d};
            }
    }
};
constexpr DitherLanes kDitherLanes;

// Whether the n columns from x of the h rows from y hold none of the
// texels or colour table entries (SIMPLE texels: the page's columns do not
// wrap), so a row's texels can all be fetched before any of its pixels is
// drawn. Asked of a primitive's box once, and of a row only when the box
// is not apart.
template <int TM>
bool boxApart(const Prim& p, int x, int y, int n, int h) {
    const int pageY = (int)((p.pageRows - vram()) / VRAM_W);
    const int pageW = TM == TEX_4 ? 64 : (TM == TEX_8 ? 128 : 256);
    if (y < pageY + 256 && pageY < y + h && x < p.pageX + pageW && p.pageX < x + n) return false;
    if (TM == TEX_15) return true;
    const int clutY = (int)((p.clutRow - vram()) / VRAM_W), clutN = TM == TEX_4 ? 16 : 256;
    return !(clutY >= y && clutY < y + h && x < p.clutX + clutN && p.clutX < x + n);
}

// kLanes pixels of a row at once, for the kinds a row of SIMPLE texels in
// the saturation table's reach draws: the texels (and colours) gathered
// first, then modulation, blending, the mask and the store worked out for
// all of them with the very operations of shadePixel and put. Lanes
// outside `live` keep what they hold.
template <int TM, bool SHADE, bool MOD, bool PLAIN, bool DITHER, int ABR>
KIT_INLINE void shadeWide(const Prim& p, uint16_t* d, const Wide t, const Wide rgb[3], Wide dither, Wide live) {
    const Wide back = wideLoad(d);
    const Wide top = (Wide)((t & (int16_t)0x8000) != 0), none = (Wide)(t == 0) | ~live;
    Wide c = t;
    if (MOD) {
        Wide out[3];
#pragma GCC unroll 3
        for (int k = 0; k < 3; k++) {
            // Lanes outside `live` may hold any colour: the product wraps
            // unsigned, and is exact for colours of the table's reach.
            Wide m = (Wide)((Lanes)channel(t, k) * (Lanes)rgb[k]) >> 4;
            if (DITHER) m += dither;
            // Clamped to 0..255 by packing to bytes with saturation and
            // back: no bound for the compiler to rebuild in every group.
            const __m128i bytes = _mm_packus_epi16((__m128i)m, (__m128i)m);
            out[k] = (Wide)((Lanes)_mm_unpacklo_epi8(bytes, _mm_setzero_si128()) >> 3);
        }
        c = out[0] | (Wide)(out[1] << 5) | (Wide)(out[2] << 10) | (t & (int16_t)0x8000);
    }
    Wide result;
    if (PLAIN) {
        result = c;
    } else {
        const Wide semi = p.semi ? top : Wide{};
        Wide mix[3];
#pragma GCC unroll 3
        for (int k = 0; k < 3; k++) {
            const Wide bk = channel(back, k), fk = channel(c, k);
            switch (ABR) {
            case 0: mix[k] = (Wide)((bk + fk) >> 1); break;
            case 1: mix[k] = clampWide(bk + fk, 0, 31); break;
            case 2: mix[k] = clampWide(bk - fk, 0, 31); break;
            default: mix[k] = clampWide(bk + (Wide)(fk >> 2), 0, 31); break;
            }
        }
        const Wide mixed = mix[0] | (Wide)(mix[1] << 5) | (Wide)(mix[2] << 10) | (c & (int16_t)0x8000);
        result = (Wide)((mixed & semi) | (c & ~semi) | (int16_t)p.setBit);
        // Pixels whose mask bit is set keep theirs when the mask is checked.
        const int16_t checked = p.check ? (int16_t)0x8000 : (int16_t)0;
        const Wide keep = (Wide)((back & checked) != 0);
        result = (result & ~keep) | (back & keep);
    }
    result = (result & ~none) | (back & none);
    memcpy(d, &result, sizeof result);
}

typedef uint32_t Lanes32 __attribute__((vector_size(4 * kLanes)));
const Lanes32 kLaneIndex32 = {0, 1, 2, 3, 4, 5, 6, 7};

// The three colour planes side by side (lane 3 unused): in the AVX2 build
// a row's start and a group's step are one vector operation for all of
// them; the baseline, short of 64-bit lanes, keeps them apart.
#if KIT_AVX2
typedef int64_t Quad __attribute__((vector_size(32)));
typedef uint64_t QuadU __attribute__((vector_size(32)));

// Adds a * b (mod 2^64) to each lane of `to`, for b of 0..2^32-1: two
// 32-bit products where a full 64-bit one would take three.
KIT_INLINE void addTimes(Quad& to, const Quad& a, uint32_t b) {
    const __m256i bs = _mm256_set1_epi64x(b);
    const __m256i low = _mm256_mul_epu32((__m256i)a, bs);
    const __m256i high = _mm256_mul_epu32(_mm256_srli_epi64((__m256i)a, 32), bs);
    to += (Quad)_mm256_add_epi64(low, _mm256_slli_epi64(high, 32));
}
#else
struct Quad {
    int64_t v[4];
    int64_t operator[](int k) const { return v[k]; }
    Quad& operator+=(const Quad& o) {
        v[0] += o.v[0], v[1] += o.v[1], v[2] += o.v[2];
        return *this;
    }
};

KIT_INLINE void addTimes(Quad& to, const Quad& a, uint32_t b) {
    to.v[0] += a.v[0] * (int64_t)b, to.v[1] += a.v[1] * (int64_t)b, to.v[2] += a.v[2] * (int64_t)b;
}
#endif

// A primitive's steps along a row: a pixel's, and for colours those of the
// first kLanes pixels from the row's start, split into whole part and
// fraction, so a lane's whole colour comes out of 32 bits.
struct RowSteps {
    int64_t dc[3];
    Quad group;  // the colours' steps over kLanes pixels
    uint32_t du, dv;
    Lanes32 whole[3], frac[3];
    Lanes32 uLanes, vLanes;  // the first kLanes pixels' texture coordinate steps

    // Colour lanes are made only for rows that step colours in them.
    RowSteps(const int64_t steps[3], uint32_t stepU, uint32_t stepV, bool colourLanes) {
        du = stepU, dv = stepV;
        uLanes = kLaneIndex32 * stepU, vLanes = kLaneIndex32 * stepV;
        group = Quad{steps[0] * kLanes, steps[1] * kLanes, steps[2] * kLanes, 0};
        for (int k = 0; k < 3; k++) {
            dc[k] = steps[k];
            if (!colourLanes) continue;
            whole[k] = kLaneIndex32 * (uint32_t)(steps[k] >> kFrac);
            frac[k] = kLaneIndex32 * (uint32_t)(steps[k] & ((1 << kFrac) - 1));
        }
    }
};

// The whole colours of kLanes pixels from colours `at` (lanes 0..2), one
// Wide a channel. Lanes whose colour lies in -32768..32767 are exact,
// others saturate (AVX2) or wrap.
KIT_INLINE void colourGroup(const Quad& at, const RowSteps& s, Wide rgb[3]) {
#if KIT_AVX2
    // The low 32 bits of each plane's whole part and of its fraction, lane
    // 2k of these holding plane k's.
    const Lanes32 whole = (Lanes32)((QuadU)at >> kFrac), frac = (Lanes32)(at & ((1 << kFrac) - 1));
    // Lane 2k of v in every lane, with no index vector for the compiler to
    // rebuild in every group of a loop that has no register left for it.
#define KIT_SPREAD(v, k)                                                                                             \
    (Lanes32)_mm256_broadcastd_epi32(k == 0   ? _mm256_castsi256_si128((__m256i)v)                                 \
                                     : k == 1 ? _mm_srli_si128(_mm256_castsi256_si128((__m256i)v), 8)              \
                                              : _mm256_extracti128_si256((__m256i)v, 1))
#define KIT_CHANNEL(k) (KIT_SPREAD(whole, k) + s.whole[k] + ((KIT_SPREAD(frac, k) + s.frac[k]) >> kFrac))
    const Lanes32 c[3] = {KIT_CHANNEL(0), KIT_CHANNEL(1), KIT_CHANNEL(2)};
#undef KIT_CHANNEL
#undef KIT_SPREAD
    // Two channels packed to 16 bits at once: lanes r0-3 g0-3 r4-7 g4-7, reordered.
    const __m256i rg = _mm256_permute4x64_epi64(_mm256_packs_epi32((__m256i)c[0], (__m256i)c[1]), 0xd8);
    const __m256i bb = _mm256_permute4x64_epi64(_mm256_packs_epi32((__m256i)c[2], (__m256i)c[2]), 0x08);
    rgb[0] = (Wide)_mm256_castsi256_si128(rg), rgb[1] = (Wide)_mm256_extracti128_si256(rg, 1);
    rgb[2] = (Wide)_mm256_castsi256_si128(bb);
#else
#pragma GCC unroll 3
    for (int k = 0; k < 3; k++) {
        const Lanes32 carry = ((uint32_t)(at[k] & ((1 << kFrac) - 1)) + s.frac[k]) >> kFrac;
        rgb[k] = __builtin_convertvector((uint32_t)(at[k] >> kFrac) + s.whole[k] + carry, Wide);
    }
#endif
}

// The kLanes words at(0) .. at(kLanes - 1), put together in a register:
// a vector load of as many separate stores would wait for all of them to
// reach memory.
template <class At>
KIT_INLINE Wide gatherLanes(At at) {
    __m128i v = _mm_cvtsi32_si128(at(0));
    v = _mm_insert_epi16(v, at(1), 1);
    v = _mm_insert_epi16(v, at(2), 2);
    v = _mm_insert_epi16(v, at(3), 3);
    v = _mm_insert_epi16(v, at(4), 4);
    v = _mm_insert_epi16(v, at(5), 5);
    v = _mm_insert_epi16(v, at(6), 6);
    v = _mm_insert_epi16(v, at(7), 7);
    return (Wide)v;
}

// Looks up kLanes colour table entries at once: those of the eight 4-bit
// texels in a 32-bit word or of eight indices of 0..15 (16 entries, read
// once a primitive), or of eight 8-bit texels in a row of bytes (256
// entries, from `clut` on). The
// AVX2 build keeps the 16 entries' low and high bytes in two registers to
// look up by nibble. (Gathering 8-bit entries, or texels, cuts the
// instructions but is slower on processors whose gathers are microcoded.)
struct ClutLanes {
    const uint16_t* clut;
#if KIT_AVX2
    __m128i low, high;
    ClutLanes(const uint16_t* c, int tm) : clut(c), low(), high() {
        if (tm != TEX_4) return;
        const __m128i split = _mm_setr_epi8(0, 2, 4, 6, 8, 10, 12, 14, 1, 3, 5, 7, 9, 11, 13, 15);
        const __m128i a = _mm_shuffle_epi8(_mm_loadu_si128((const __m128i*)c), split);
        const __m128i b = _mm_shuffle_epi8(_mm_loadu_si128((const __m128i*)(c + 8)), split);
        low = _mm_unpacklo_epi64(a, b), high = _mm_unpackhi_epi64(a, b);
    }
#else
    ClutLanes(const uint16_t* c, int) : clut(c) {}
#endif

    KIT_INLINE Wide nibbles(uint32_t w) const {
#if KIT_AVX2
        const __m128i in = _mm_cvtsi32_si128((int)w), m = _mm_set1_epi8(0xf);
        const __m128i at = _mm_unpacklo_epi8(_mm_and_si128(in, m), _mm_and_si128(_mm_srli_epi16(in, 4), m));
        return (Wide)_mm_unpacklo_epi8(_mm_shuffle_epi8(low, at), _mm_shuffle_epi8(high, at));
#else
        return gatherLanes([&](int k) -> int { return clut[(w >> (4 * k)) & 0xf]; });
#endif
    }

    // The entries of kLanes indices of 0..15, one a lane.
    KIT_INLINE Wide at(Wide i) const {
#if KIT_AVX2
        const __m128i at = _mm_packus_epi16((__m128i)i, (__m128i)i);
        return (Wide)_mm_unpacklo_epi8(_mm_shuffle_epi8(low, at), _mm_shuffle_epi8(high, at));
#else
        return gatherLanes([&](int k) -> int { return clut[(uint16_t)i[k]]; });
#endif
    }

    // Those of the kLanes 8-bit texels from `at` on.
    KIT_INLINE Wide bytes(const uint8_t* at) const {
        return gatherLanes([&](int k) -> int { return clut[at[k]]; });
    }
};

// The kLanes texels from texel t of a page row of SIMPLE texels (t even for
// 4-bit ones), none past the row.
template <int TM>
KIT_INLINE Wide unitTexels(const ClutLanes& table, const uint8_t* row, int t) {
    if (TM == TEX_4) {
        uint32_t w;
        memcpy(&w, row + (t >> 1), sizeof w);
        return table.nibbles(w);
    }
    if (TM == TEX_8) return table.bytes(row + t);
    return wideLoad(row + 2 * t);
}

// The kLanes SIMPLE texels from coordinates (u, v) on, stepping by the
// row's steps: their places in the page worked out for all lanes at once,
// then each texel (or 4-bit pair) read with one load.
template <int TM>
KIT_INLINE Wide steppedTexels(const Prim& p, const ClutLanes& table, uint32_t u, uint32_t v, const RowSteps& s) {
    const Lanes32 us = (u + s.uLanes) >> kFrac, vs = (v + s.vLanes) >> kFrac;
    const Lanes32 at = (vs << 11) + (TM == TEX_4 ? us >> 1 : (TM == TEX_8 ? us : us << 1));
    const uint8_t* page = (const uint8_t*)p.page0;
    if (TM == TEX_15) return gatherLanes([&](int k) -> int {
        uint16_t t;
        memcpy(&t, page + at[k], sizeof t);
        return t;
    });
    if (TM == TEX_8) return gatherLanes([&](int k) -> int { return p.clut0[page[at[k]]]; });
    // An odd texel is its byte's high half.
    const Wide pair = gatherLanes([&](int k) -> int { return page[at[k]]; });
    const Wide odd = -__builtin_convertvector(us & 1, Wide);
    return table.at(((pair >> 4) & odd) | (pair & ~odd & 15));
}

// A row of pixels one at a time, attributes stepped along it. Only the low
// eight bits of a texture coordinate reach a texel, so 32 bits of fixed
// point carry them exactly. Rows of SIMPLE texels that do not read
// themselves go kLanes pixels at a time where the colours stay within the
// saturation table (or are not used). `apart`: the primitive's whole box
// reads none of its own pixels.
template <int TM, bool SHADE, bool MOD, bool PLAIN, bool DITHER, bool SIMPLE, bool TABLE, int ABR>
KIT_INLINE void shadeRow(const Prim& p, uint16_t* d, int x, int y, int n, const Quad& c, const RowSteps& steps,
                         uint32_t u, uint32_t v, int flatR, int flatG, int flatB, bool apart, bool fits,
                         const ClutLanes& shared) {
    const uint32_t du = steps.du, dv = steps.dv;
    // The last group of a row runs past its end with those lanes left as
    // they are, which needs them inside video memory.
    const int groups = (n + kLanes - 1) / kLanes;
    if (TM != TEX_NONE && SIMPLE && (TABLE || !MOD) && (fits || d + groups * kLanes <= vram() + VRAM_W * VRAM_H) &&
        (apart || boxApart<TM>(p, x, y, n, 1))) {
        const Wide dither = DITHER ? kDitherLanes.v[y & 3][x & 3] : Wide{};
        // Entries held from before this row are stale where the primitive
        // has drawn over its colour table.
        const ClutLanes table = apart ? shared : ClutLanes(p.clut0, TM);
        // Shaded rows step their colours in each group.
        Wide rgb[3] = {};
        Quad at = c;
        if (!SHADE) rgb[0] += (int16_t)flatR, rgb[1] += (int16_t)flatG, rgb[2] += (int16_t)flatB;
        auto eachGroup = [&](auto texelsAt) {
            for (int left = n, i = 0; left > 0; left -= kLanes, i += kLanes, d += kLanes) {
                const Wide texels = texelsAt(i);
                if (SHADE) colourGroup(at, steps, rgb), at += steps.group;
                const Wide live = (Wide)(kLaneIndex < (int16_t)left);
                shadeWide<TM, SHADE, MOD, PLAIN, DITHER, ABR>(p, d, texels, rgb, dither, live);
            }
        };
        // Texels one a pixel along a row of the page, lanes past the row's
        // end included (rectangles, mostly): each group's from one load.
        const int u0 = (int)(u >> kFrac);
        if (du == 1u << kFrac && dv == 0 && u0 + groups * kLanes <= 256 && (TM != TEX_4 || (u0 & 1) == 0)) {
            const uint8_t* row = (const uint8_t*)p.page0 + (size_t)(v >> kFrac) * (VRAM_W * 2);
            eachGroup([&](int i) { return unitTexels<TM>(table, row, u0 + i); });
            return;
        }
        // Texel coordinates wrap within the page, so lanes past the row's
        // end read inside it too.
        eachGroup([&](int) {
            const Wide t = steppedTexels<TM>(p, table, u, v, steps);
            u += du * kLanes, v += dv * kLanes;
            return t;
        });
        return;
    }
    const int64_t dr = steps.dc[0], dg = steps.dc[1], db = steps.dc[2];
    const int* ks = kDither[y & 3];
    int64_t r = c[0], g = c[1], b = c[2];
    for (int i = 0; i < n; i++, d++) {
        int fr = flatR, fg = flatG, fb = flatB;
        if (SHADE) {
            fr = (int)(r >> kFrac), fg = (int)(g >> kFrac), fb = (int)(b >> kFrac);
            r += dr, g += dg, b += db;
        }
        shadePixel<TM, MOD, PLAIN, DITHER, SIMPLE, TABLE, ABR>(p, d, fr, fg, fb, (int)(u >> kFrac), (int)(v >> kFrac),
                                                        DITHER ? ks[(x + i) & 3] : 0);
        u += du, v += dv;
    }
}

// A primitive's rows, worked out before any pixel: each row's first and
// last column from the box's left (first > last: nothing on the row), the
// attributes at column 0 of its first row and their steps.
struct Span {
    int first, last;
};

// An attribute walked down the rows: its value at column 0 of the current row.
struct PlaneRows {
    int64_t row, stepX, stepY;
    int64_t at(int i) const { return row + stepX * i; }
    void next() { row += stepY; }
};

struct SpanJob {
    int x0, y0, width, rows;
    const Span* spans;
    int spanStep;  // 1, or 0 where one span serves every row
    PlaneRows r, g, b, u, v;
    int flatR, flatG, flatB;
    // An upright rectangle: every row spans the whole box from one texel
    // column, a texel row further down than the last.
    bool rect;
};

// All rows of one primitive through one row loop, picked once for it.
template <int TM, bool SHADE, bool MOD, bool PLAIN, bool DITHER, bool SIMPLE, bool TABLE, int ABR>
void fillSpans(const Prim& shared, const SpanJob& job) {
    // Private copies, which pixel stores cannot alias.
    const Prim p = shared;
    PlaneRows pu = job.u, pv = job.v;
    // The colours at column 0 of the row, their steps across and down.
    Quad cRow = {job.r.row, job.g.row, job.b.row, 0};
    const Quad cX = {job.r.stepX, job.g.stepX, job.b.stepX, 0}, cY = {job.r.stepY, job.g.stepY, job.b.stepY, 0};
    // The steps along a row come from the planes' steps across, here
    // where the rows use them rather than copied in with the job.
    const int64_t dc[3] = {job.r.stepX, job.g.stepX, job.b.stepX};
    const RowSteps steps(dc, (uint32_t)job.u.stepX, (uint32_t)job.v.stepX, SHADE && TM != TEX_NONE);
    const int x0 = job.x0, y0 = job.y0;
    const bool apart = TM != TEX_NONE && SIMPLE && boxApart<TM>(p, x0, y0, job.width, job.rows);
    // The colour table's entries, held for all rows when none draws over it.
    const ClutLanes table(p.clut0, apart ? TM : TEX_NONE);
    // Groups running past a row's end stay inside video memory above its last row.
    const bool fits = y0 + job.rows < VRAM_H;
    const Span* span = job.spans;
    const ptrdiff_t spanStep = job.spanStep;
    const int rows = job.rows, flatR = job.flatR, flatG = job.flatG, flatB = job.flatB;
    if constexpr (TM != TEX_NONE && SIMPLE && (TABLE || !MOD)) {
        // Where every row takes its texels kLanes at a time the same way,
        // all groups of all rows go through one loop: what its groups hold in
        // registers is set up once for the primitive, not again on each row.
        // UNIT: texels one a pixel along a page row from one column on, each
        // group's from one load (an upright rectangle's rows, all alike).
        auto allRows = [&](auto unitTag) {
            constexpr bool UNIT = decltype(unitTag)::value;
            const uint32_t du = steps.du * kLanes, dv = steps.dv * kLanes;
            Wide rgb[3] = {Wide{} + (int16_t)flatR, Wide{} + (int16_t)flatG, Wide{} + (int16_t)flatB};
            uint16_t* d = nullptr;
            const uint8_t* row = nullptr;
            Quad at = {};
            uint32_t u = 0, v = 0;
            Wide dither = {};
            int left = 0;
            for (int i = 0;;) {
                while (left <= 0) {
                    if (i == rows) return;
                    const int first = span->first, last = span->last;
                    if (SHADE) at = cRow, addTimes(at, cX, (uint32_t)first), cRow += cY;
                    u = (uint32_t)pu.at(first), v = (uint32_t)pv.at(first), pu.next(), pv.next();
                    const int y = y0 + i;
                    i++, span += spanStep;
                    if (first > last) continue;
                    d = vram() + (size_t)y * VRAM_W + (size_t)(x0 + first);
                    left = last - first + 1;
                    if (DITHER) dither = kDitherLanes.v[y & 3][(x0 + first) & 3];
                    if (UNIT) row = (const uint8_t*)p.page0 + (size_t)(v >> kFrac) * (VRAM_W * 2), u >>= kFrac;
                }
                Wide texels;
                if (UNIT) texels = unitTexels<TM>(table, row, (int)u), u += kLanes;
                else texels = steppedTexels<TM>(p, table, u, v, steps), u += du, v += dv;
                if (SHADE) colourGroup(at, steps, rgb), at += steps.group;
                const Wide live = (Wide)(kLaneIndex < (int16_t)left);
                shadeWide<TM, SHADE, MOD, PLAIN, DITHER, ABR>(p, d, texels, rgb, dither, live);
                left -= kLanes, d += kLanes;
            }
        };
        if (fits && apart) {
            if (!(steps.du == 1u << kFrac && steps.dv == 0)) {
                allRows(std::false_type{});
                return;
            }
            // Every row of a rectangle starts at its first texel column.
            const int n = span->last - span->first + 1, u0 = (int)((uint32_t)pu.at(span->first) >> kFrac);
            if (spanStep == 0 && u0 + (n + kLanes - 1) / kLanes * kLanes <= 256 && (TM != TEX_4 || (u0 & 1) == 0)) {
                allRows(std::true_type{});
                return;
            }
        }
    }
    for (int i = 0; i < rows; i++, span += spanStep) {
        const int first = span->first, last = span->last;
        Quad c = {};
        int64_t u = 0, v = 0;
        // A span's first column is 0..1023.
        if (SHADE) c = cRow, addTimes(c, cX, (uint32_t)first), cRow += cY;
        if (TM != TEX_NONE) u = pu.at(first), v = pv.at(first), pu.next(), pv.next();
        if (first > last) continue;
        const int y = y0 + i;
        uint16_t* d = vram() + (size_t)y * VRAM_W + (size_t)(x0 + first);
        shadeRow<TM, SHADE, MOD, PLAIN, DITHER, SIMPLE, TABLE, ABR>(p, d, x0 + first, y, last - first + 1, c, steps,
                                                               (uint32_t)u, (uint32_t)v, flatR, flatG, flatB,
                                                               apart, fits, table);
    }
}

typedef void (*FillFn)(const Prim&, const SpanJob&);

template <int TM, bool SHADE, bool MOD, bool PLAIN, int ABR>
FillFn pickFillOf(bool dither, bool simple, bool table) {
    static const FillFn kFills[8] = {
        fillSpans<TM, SHADE, MOD, PLAIN, false, false, false, ABR>,
        fillSpans<TM, SHADE, MOD, PLAIN, false, false, true, ABR>,
        fillSpans<TM, SHADE, MOD, PLAIN, false, true, false, ABR>,
        fillSpans<TM, SHADE, MOD, PLAIN, false, true, true, ABR>,
        fillSpans<TM, SHADE, MOD, PLAIN, true, false, false, ABR>,
        fillSpans<TM, SHADE, MOD, PLAIN, true, false, true, ABR>,
        fillSpans<TM, SHADE, MOD, PLAIN, true, true, false, ABR>,
        fillSpans<TM, SHADE, MOD, PLAIN, true, true, true, ABR>,
    };
    return kFills[(dither ? 4 : 0) + (simple ? 2 : 0) + (table ? 1 : 0)];
}

// The row loop for a primitive's dithering, texels, colour range and
// blend mode (which plain pixels never use).
template <int TM, bool SHADE, bool MOD, bool PLAIN>
FillFn pickFill(bool dither, bool simple, bool table, int abr) {
    if (PLAIN) return pickFillOf<TM, SHADE, MOD, PLAIN, 0>(dither, simple, table);
    switch (abr) {
    case 0: return pickFillOf<TM, SHADE, MOD, PLAIN, 0>(dither, simple, table);
    case 1: return pickFillOf<TM, SHADE, MOD, PLAIN, 1>(dither, simple, table);
    case 2: return pickFillOf<TM, SHADE, MOD, PLAIN, 2>(dither, simple, table);
    default: return pickFillOf<TM, SHADE, MOD, PLAIN, 3>(dither, simple, table);
    }
}

// kLanes texels over as many pixels, texel 0 keeping what is there;
// lanes outside `live` keep theirs too.
KIT_INLINE void opaqueLanes(uint16_t* d, Lanes t, Lanes live) {
    Lanes o;
    memcpy(&o, d, sizeof o);
    const Lanes keep = (Lanes)(t == 0) | ~live;
    o = (o & keep) | (t & ~keep);
    memcpy(d, &o, sizeof o);
}

// Direct texels over a row where texel 0 keeps what is there. A source
// that starts shortly before the destination reads pixels this run has
// drawn, so that case goes one texel at a time; so does a last group that
// would run past the end of video memory.
// fits: a group past the end lies inside video memory.
KIT_INLINE void copyOpaque(uint16_t* d, const uint16_t* s, int n, bool fits) {
    const uint16_t* end = vram() + VRAM_W * VRAM_H;
    int i = 0;
    if (d <= s || d >= s + n) {
        for (; i + kLanes <= n; i += kLanes) opaqueLanes(d + i, (Lanes)wideLoad(s + i), ~Lanes{});
        if (i < n && (fits || (d + i + kLanes <= end && s + i + kLanes <= end))) {
            opaqueLanes(d + i, (Lanes)wideLoad(s + i), (Lanes)((Wide)kLaneIndex < (int16_t)(n - i)));
            return;
        }
    }
    for (; i < n; i++) {
        uint16_t t = s[i];
        if (t) d[i] = t;
    }
}

KIT_INLINE void putOpaque(uint16_t* d, uint16_t t) {
    if (t) *d = t;
}

// n 4- or 8-bit texels from texel u of a page row (from its column 0, and
// u + n <= 256) drawn as they are, the first `lanes` of them kLanes at a time.
// The page's columns and colour table do not run past the right edge.
template <int TM>
KIT_INLINE void texelRun(const Prim& p, const ClutLanes& table, uint16_t* d, const uint16_t* row, int u, int n,
                         int lanes, bool fits) {
    const uint16_t* end = vram() + VRAM_W * VRAM_H;
    const uint16_t* clut = p.clut0;
    int i = 0;
    if (TM == TEX_4) {
        // From an even texel on, kLanes texels are four whole bytes, none
        // past the run's own.
        const uint8_t* bytes = (const uint8_t*)row;
        if (u & 1) putOpaque(d + i++, clut[bytes[u >> 1] >> 4]);
        auto group = [&](Lanes live) {
            uint32_t w;
            memcpy(&w, bytes + ((u + i) >> 1), sizeof w);
            opaqueLanes(d + i, (Lanes)table.nibbles(w), live);
        };
        for (; i + kLanes <= lanes; i += kLanes) group(~Lanes{});
        // The last few as a group whose lanes past the run keep their
        // pixels, where its pixels and bytes lie inside video memory.
        if (i < lanes && (fits || (d + i + kLanes <= end && bytes + ((u + i) >> 1) + 4 <= (const uint8_t*)end))) {
            group((Lanes)((Wide)kLaneIndex < (int16_t)(n - i)));
            i = n;
        }
        for (; i < n; i++) putOpaque(d + i, clut[(bytes[(u + i) >> 1] >> (((u + i) & 1) * 4)) & 0xf]);
    } else {
        const uint8_t* bytes = (const uint8_t*)row + u;
        auto group = [&](Lanes live) { opaqueLanes(d + i, (Lanes)table.bytes(bytes + i), live); };
        for (; i + kLanes <= lanes; i += kLanes) group(~Lanes{});
        if (i < lanes && (fits || (d + i + kLanes <= end && bytes + i + 8 <= (const uint8_t*)end))) {
            group((Lanes)((Wide)kLaneIndex < (int16_t)(n - i)));
            i = n;
        }
        for (; i < n; i++) putOpaque(d + i, clut[bytes[i]]);
    }
}

// n texels from texel u of a page row (from its column 0, and u + n <= 256)
// drawn as they are, all kLanes at a time: the last group's lanes past the
// run keep their pixels, which needs that group's pixels and texels inside
// video memory. The page's columns and colour table do not run past the
// right edge, and direct texels do not start shortly before their pixels.
template <int TM>
KIT_INLINE void groupRun(const ClutLanes& table, uint16_t* d, const uint16_t* row, int u, int n) {
    const uint8_t* bytes = (const uint8_t*)row;
    // From an even texel on, kLanes 4-bit texels are four whole bytes.
    if (TM == TEX_4 && (u & 1)) putOpaque(d++, table.clut[bytes[u >> 1] >> 4]), u++, n--;
    // Each group's lanes from the run's last texel on lie past it.
    Wide last = Wide{} + (int16_t)(n - 1);
    for (int i = 0; i < n; i += kLanes, last -= kLanes) {
        Wide t;
        if (TM == TEX_4) {
            uint32_t w;
            memcpy(&w, bytes + ((u + i) >> 1), sizeof w);
            t = table.nibbles(w);
        } else if (TM == TEX_8) {
            t = table.bytes(bytes + u + i);
        } else {
            t = wideLoad(row + u + i);
        }
        opaqueLanes(d + i, (Lanes)t, ~(Lanes)(kLaneIndex > last));
    }
}

// n texels drawn as they are (no modulation, blending or mask) from texel
// u of row v onwards, one texel a pixel: sprites and upright quads. Needs
// a texture window that leaves u alone.
template <int TM>
KIT_INLINE void rawRun(const Prim& p, const ClutLanes& shared, uint16_t* d, int u, int v, int n, bool boxClear) {
    const uint16_t* row = p.pageRows + (size_t)((v & p.keepV) | p.addV) * VRAM_W;
    const size_t rowAt = (size_t)(row - vram()) + (size_t)p.pageX;
    while (n > 0) {
        u &= 0xff;
        int len = lesser(n, 256 - u);
        // A word of texels is read once for all its pixels, so the run must
        // not draw over the words it reads.
        const int perWord = TM == TEX_4 ? 4 : 2;
        const size_t at = (size_t)(d - vram()), from = rowAt + (size_t)(u / perWord);
        const bool apart = boxClear || at >= rowAt + (size_t)((u + len - 1) / perWord + 1) || at + (size_t)len <= from;
        // Entries held from before this stretch are stale where the
        // primitive draws over its colour table.
        const ClutLanes table = boxClear ? shared : ClutLanes(p.clut0, TM);
        if (TM == TEX_15) {
            int sx = (p.pageX + u) & (VRAM_W - 1);
            len = lesser(len, VRAM_W - sx);
            copyOpaque(d, row + sx, len, false);
        } else if (TM == TEX_4 && apart) {
            // kLanes entries are looked up before any of their pixels is
            // drawn: not when the run draws over its colour table.
            texelRun<TM>(p, table, d, vram() + rowAt, u, len, boxClear || d + len <= p.clut0 || d >= p.clut0 + 16 ? len : 0, false);
        } else if (TM == TEX_8 && apart && p.clutX <= VRAM_W - 256 && p.pageX + 128 <= VRAM_W) {
            // Colour table and page clear of the right edge.
            texelRun<TM>(p, table, d, vram() + rowAt, u, len, boxClear || d + len <= p.clut0 || d >= p.clut0 + 256 ? len : 0, false);
        } else {
            for (int i = 0; i < len; i++) putOpaque(d + i, fetch<TM>(p, u + i, v));
        }
        d += len, u += len, n -= len;
    }
}

// The rows of an upright rectangle of texels drawn as they are from
// texel u of its first page row on, reading none of its own pixels or
// colour table entries, with the page and the table clear of the right
// edge: every row is the same run, so its groups and the last one's live
// lanes are worked out once. False, drawing nothing, where the last row's
// last group would reach past video memory.
template <int TM>
bool rawRect(const ClutLanes& table, uint16_t* d, const uint16_t* row, int u, int n, int rows) {
    const uint16_t* end = vram() + VRAM_W * VRAM_H;
    // A 4-bit run from an odd texel starts with that one alone, so that
    // each group's texels are whole bytes.
    const int lead = TM == TEX_4 ? (u & 1) : 0;
    const int full = (int)((unsigned)(n - lead) / kLanes), rest = (int)((unsigned)(n - lead) % kLanes);
    // Bytes of texels a group reads, and their offset in a row.
    const int groupBytes = TM == TEX_4 ? 4 : (TM == TEX_8 ? 8 : 16);
    const auto at = [&](int k) {
        const int t = u + lead + k * kLanes;
        return TM == TEX_4 ? t >> 1 : (TM == TEX_8 ? t : 2 * t);
    };
    const size_t lastRow = (size_t)(rows - 1) * VRAM_W;
    if (rest && (d + lastRow + lead + full * kLanes + kLanes > end ||
                 (const uint8_t*)(row + lastRow) + at(full) + groupBytes > (const uint8_t*)end))
        return false;
    const auto texels = [&](const uint8_t* bytes, int k) -> Wide {
        if (TM == TEX_4) {
            uint32_t w;
            memcpy(&w, bytes + at(k), sizeof w);
            return table.nibbles(w);
        }
        if (TM == TEX_8) return table.bytes(bytes + at(k));
        return wideLoad(bytes + at(k));
    };
    const Lanes tail = (Lanes)((Wide)kLaneIndex < (int16_t)rest);
    // The lone first column down all rows first: the rectangle reads none
    // of its own pixels, so the order they are drawn in changes nothing.
    if (lead) {
        for (int i = 0; i < rows; i++) {
            const uint8_t* bytes = (const uint8_t*)(row + (size_t)i * VRAM_W);
            putOpaque(d + (size_t)i * VRAM_W, table.clut[bytes[u >> 1] >> 4]);
        }
        d++;
    }
    for (int i = 0; i < rows; i++, d += VRAM_W, row += VRAM_W) {
        const uint8_t* bytes = (const uint8_t*)row;
        uint16_t* o = d;
        for (int k = 0; k < full; k++, o += kLanes) opaqueLanes(o, (Lanes)texels(bytes, k), ~Lanes{});
        if (rest) opaqueLanes(o, (Lanes)texels(bytes, full), tail);
    }
    return true;
}

// The rows of fillRaw one span at a time. GROUPS: every row that stays
// within a page row goes straight to its texels kLanes at a time (direct,
// and groups past a row's end inside video memory). WINDOW: a texture
// window moves the rows' texel rows.
template <int TM, bool GROUPS, bool WINDOW = true>
void rawRows(const Prim& p, const ClutLanes& table, const SpanJob& job, bool direct, bool fits, bool boxClear) {
    PlaneRows pu = job.u, pv = job.v;
    const uint16_t* page0 = p.page0;
    const int keepV = WINDOW ? p.keepV : 0xff, addV = WINDOW ? p.addV : 0;
    const Span* span = job.spans;
    const ptrdiff_t spanStep = job.spanStep;
    const int rows = job.rows;
    uint16_t* rowStart = vram() + (size_t)job.y0 * VRAM_W + (size_t)job.x0;
    for (int i = 0; i < rows; i++, span += spanStep, rowStart += VRAM_W) {
        const int first = span->first, n = span->last - first + 1;
        // The primitives drawn here step one texel a column along a row and
        // none down the page: no product per row.
        const int tu = ((int)(pu.row >> kFrac) + first) & 0xff, tv = (int)(pv.row >> kFrac);
        pu.next(), pv.next();
        if (n <= 0) continue;
        uint16_t* d = rowStart + first;
        if ((GROUPS || direct) && tu + n <= 256) {
            const uint16_t* row = page0 + (size_t)((tv & keepV) | addV) * VRAM_W;
            if (GROUPS && (TM != TEX_15 || d <= row + tu || d >= row + tu + n)) groupRun<TM>(table, d, row, tu, n);
            else if (TM == TEX_15) copyOpaque(d, row + tu, n, fits);
            else texelRun<TM>(p, table, d, row, tu, n, n, fits);
            continue;
        }
        if constexpr (TM != TEX_NONE) rawRun<TM>(p, table, d, tu, tv, n, boxClear);
    }
}

// The rows of a primitive whose texels run one a pixel along them, drawn as
// they are.
template <int TM>
void fillRaw(const Prim& p, const SpanJob& job) {
    // No copy of the primitive: the rows read what they use of it before
    // their first pixel.
    const PlaneRows pu = job.u, pv = job.v;
    // 4- and 8-bit pages whose columns do not wrap.
    const bool boxClear = (TM == TEX_4 || (TM == TEX_8 && p.pageX + 128 <= VRAM_W)) &&
                          boxApart<TM>(p, job.x0, job.y0, job.width, job.rows);
    // Rows that stay within a page row go straight to their texels where
    // neither the page nor the colour table runs past the right edge and
    // (looking up several texels at once) the box reads none of its pixels.
    const bool direct = TM == TEX_15 ? p.pageX + 256 <= VRAM_W
                                     : boxClear && (TM == TEX_4 || p.clutX <= VRAM_W - 256);
    const ClutLanes table(p.clut0, TM);
    // Groups past a row's end stay inside video memory, pixels and texels,
    // above the last row (the page's rows from row 0 end at row 255).
    const bool fits = job.y0 + job.rows < VRAM_H && p.pageRows == vram();
    if (job.rect && direct && p.keepV == 0xff && p.addV == 0) {
        // Straight down the page, clear of its right edge and bottom.
        const int tu = (int)(pu.row >> kFrac) & 0xff, tv = (int)(pv.row >> kFrac) & 0xff, n = job.width;
        if (tu + n <= 256 && tv + job.rows <= 256) {
            uint16_t* d = vram() + (size_t)job.y0 * VRAM_W + (size_t)job.x0;
            const uint16_t* row = p.page0 + (size_t)tv * VRAM_W;
            if ((TM != TEX_15 || boxApart<TM>(p, job.x0, job.y0, n, job.rows)) &&
                rawRect<TM>(table, d, row, tu, n, job.rows))
                return;
            for (int i = 0; i < job.rows; i++, d += VRAM_W, row += VRAM_W) {
                if (TM == TEX_15) copyOpaque(d, row + tu, n, false);
                else texelRun<TM>(p, table, d, row, tu, n, n, false);
            }
            return;
        }
    }
    if (direct && fits && p.keepV == 0xff && p.addV == 0) rawRows<TM, true, false>(p, table, job, true, true, boxClear);
    else if (direct && fits) rawRows<TM, true>(p, table, job, true, true, boxClear);
    else rawRows<TM, false>(p, table, job, direct, fits, boxClear);
}

inline int64_t edge(const Vtx& a, const Vtx& b, int px, int py) {
    return (int64_t)(b.x - a.x) * (py - a.y) - (int64_t)(b.y - a.y) * (px - a.x);
}

// Top and left edges own their pixels; with the winding used below a top
// edge runs right along a row and a left edge runs up.
inline bool topLeft(const Vtx& a, const Vtx& b) {
    return (a.y == b.y && b.x > a.x) || (b.y < a.y);
}

int64_t roundDiv(int64_t n, int64_t d) {
    return n >= 0 ? (n + d / 2) / d : -((-n + d / 2) / d);
}

// Rounding without library calls: these run a dozen times per triangle.
inline int64_t floorD(double v) {
#if KIT_AVX2
    // One rounding instruction where the processor has it.
    const __m128d x = _mm_set_sd(v);
    return (int64_t)_mm_cvtsd_f64(_mm_floor_sd(x, x));
#else
    int64_t t = (int64_t)v;
    return (double)t > v ? t - 1 : t;
#endif
}

// Half away from zero, without a branch on the sign: a plane's steps take
// either sign, which no predictor learns.
inline int64_t roundD(double v) {
    return (int64_t)(v + __builtin_copysign(0.5, v));
}

// An attribute over the triangle in fixed point from the box corner. The
// bias, larger than what the rounded steps can lose over a polygon, keeps
// whole values whole.
struct Plane {
    int64_t base, stepX, stepY;

    // e, dx, dy: the weights of corners 1 and 2 and their steps. The three
    // weights sum to the area everywhere, so corner 0's is not needed: the
    // others weigh their values' differences from its value.
    void init(int a0, int a1, int a2, int64_t area, const int64_t e[2], const int64_t dx[2], const int64_t dy[2],
              double scale) {
        const int64_t d1 = a1 - a0, d2 = a2 - a0;
        int64_t n0 = a0 * area + d1 * e[0] + d2 * e[1];
        int64_t dnx = d1 * dx[0] + d2 * dx[1];
        int64_t dny = d1 * dy[0] + d2 * dy[1];
        base = floorD((double)n0 * scale) + ((int64_t)1 << (kFrac - 10));
        stepX = roundD((double)dnx * scale);
        stepY = roundD((double)dny * scale);
    }

    PlaneRows rows() const { return {base, stepX, stepY}; }
};

// One edge's bound on a row's span, walked row by row without division:
// for an edge value f rising (or falling) by |d| a column, the bound is
// floor(f / |d|). Within the polygon size limit |f| stays below 2^20 over
// the box, so f + lift (lift a multiple of |d| above that) is a whole
// number n of 0..2^22, and n times m = ceil(2^40 / |d|) carries
// floor(n / |d|) exactly in its bits from 40 up (the rounding adds less
// than n / 2^40 < 1 / |d|). The product is linear in the row, so a row
// adds a fixed step to it. |d| is a change down the polygon, at most 511,
// so m comes from a table rather than a division per edge.
struct Reciprocals {
    int64_t m[512];
    constexpr Reciprocals() : m() {
        for (int64_t d = 1; d < 512; d++) m[d] = (((int64_t)1 << 40) + d - 1) / d;
    }
};
constexpr Reciprocals kReciprocals;

struct EdgeWalk {
    int32_t f, fStep;  // edge value at column 0 of the row, its change a row
    int32_t d;         // its change a column
    // (f + lift) * m less (lift / |d|) * 2^40, so that its bits from 40 up
    // are the bound itself; and its change a row
    int64_t x, step;

    void init(int64_t f0, int64_t df, int64_t dcol) {
        f = (int32_t)f0;
        fStep = (int32_t)df;
        d = (int32_t)dcol;
        if (d == 0) return;
        const int64_t ad = std::abs(d), m = kReciprocals.m[ad];
        // floor(2^20 / |d|), which m carries from bit 20 up: |d| < 2^20.
        const int64_t lifted = (m >> 20) + 1;
        x = (f0 + lifted * ad) * m - (lifted << 40);
        step = df * m;
    }

    // Rising and falling edges only: the bound moves on a row.
    int32_t bound() const { return (int32_t)(x >> 40); }
    void next() { x += step; }
};

// A polygon's edges by the way they bound a row.
struct EdgeSet {
    const EdgeWalk *rise, *fall, *level;
    int nRise, nFall, nLevel;
};

// Four rows' edge walks side by side: 64-bit products, 32-bit values.
typedef int64_t Rows64 __attribute__((vector_size(32)));
typedef int32_t Rows32 __attribute__((vector_size(16)));
typedef int32_t Rows32x8 __attribute__((vector_size(32)));

// The bounds of four rows from their products: bits 40 up, that is the
// high 32 bits shifted down by 8.
KIT_INLINE Rows32 rowBounds(Rows64 x) {
    const Rows32x8 halves = (Rows32x8)x;
    return __builtin_shufflevector(halves, halves, 1, 3, 5, 7) >> 8;
}

// Each row's span from its edges' bounds (width: the box's last column),
// four rows at a time: spans has room for the rows rounded up to four,
// which the polygon size limit keeps within VRAM_H. NR, NF, NL: how many
// edges rise, fall and stay level, fixed for the usual outlines so that the
// walk keeps them in registers; -1: as given.
template <int NR, int NF, int NL>
void walkSpans(const EdgeSet& edges, int width, int rows, Span* spans) {
    const int nRise = NR < 0 ? edges.nRise : NR, nFall = NF < 0 ? edges.nFall : NF;
    const int nLevel = NL < 0 ? edges.nLevel : NL;
    // Each walk at rows i .. i + 3, and its change over four rows.
    Rows64 rise[4], riseStep[4], fall[4], fallStep[4];
    Rows32 level[4], levelStep[4];
    auto lanes64 = [](const EdgeWalk& w, Rows64& at, Rows64& step) {
        at = Rows64{w.x, w.x + w.step, w.x + 2 * w.step, w.x + 3 * w.step};
        step = Rows64{} + 4 * w.step;
    };
    for (int k = 0; k < nRise; k++) lanes64(edges.rise[k], rise[k], riseStep[k]);
    for (int k = 0; k < nFall; k++) lanes64(edges.fall[k], fall[k], fallStep[k]);
    for (int k = 0; k < nLevel; k++) {
        const EdgeWalk& w = edges.level[k];
        level[k] = Rows32{w.f, w.f + w.fStep, w.f + 2 * w.fStep, w.f + 3 * w.fStep};
        levelStep[k] = Rows32{} + 4 * w.fStep;
    }
    for (int i = 0; i < rows; i += 4) {
        Rows32 start = {}, end = Rows32{} + width, empty = {};
        for (int k = 0; k < nRise; k++) {
            const Rows32 b = -rowBounds(rise[k]);
            start = b > start ? b : start, rise[k] += riseStep[k];
        }
        for (int k = 0; k < nFall; k++) {
            const Rows32 b = rowBounds(fall[k]);
            end = b < end ? b : end, fall[k] += fallStep[k];
        }
        for (int k = 0; k < nLevel; k++) empty |= level[k] < 0, level[k] += levelStep[k];
        end |= empty;  // -1 where a level edge leaves the row out
        static_assert(sizeof(Span) == 8, "four rows' spans are eight words");
        const Rows32x8 both = __builtin_shufflevector(start, end, 0, 4, 1, 5, 2, 6, 3, 7);
        memcpy(spans + i, &both, sizeof both);
    }
}

// Draws a convex polygon of N (3 or 4) corners in cyclic order whose
// attributes are one plane through corners 0, 1 and N-1: a triangle, or a
// parallelogram, which covers exactly the pixels of its two triangles (the
// fill rule samples each pixel at one consistent point) with their plane.
template <int TM, bool SHADE, bool MOD, bool PLAIN, int N>
void drawConvex(const Vtx* corners, const Prim& p) {
    GpuState& g = kitGpu;
    // The corners in the winding used below, by reference rather than copied.
    const Vtx* vs[N];
    int minX = corners[0].x, maxX = minX, minY = corners[0].y, maxY = minY;
    for (int k = 0; k < N; k++) {
        vs[k] = &corners[k];
        minX = lesser(minX, corners[k].x), maxX = greater(maxX, corners[k].x);
        minY = lesser(minY, corners[k].y), maxY = greater(maxY, corners[k].y);
    }
    if (maxX - minX > 1023 || maxY - minY > 511) return;
    int64_t area = edge(corners[0], corners[1], corners[N - 1].x, corners[N - 1].y);
    if (area == 0) return;
    if (area < 0) {
        std::reverse(vs + 1, vs + N);
        area = -area;
    }
    int x0 = greater(minX, g.clipX1), x1 = lesser(maxX, g.clipX2);
    int y0 = greater(minY, g.clipY1), y1 = lesser(maxY, g.clipY2);
    if (x0 > x1 || y0 > y1) return;

    // Each edge's value at the box corner and its changes across and down:
    // the outline's walks and the plane's weights share them.
    int64_t f[N], across[N], down[N];
    for (int k = 0; k < N; k++) {
        const Vtx &from = *vs[k], &to = *vs[k + 1 < N ? k + 1 : 0];
        f[k] = edge(from, to, x0, y0), across[k] = -(int64_t)(to.y - from.y), down[k] = to.x - from.x;
    }
    // Barycentric weights of the plane's corners 1 and 2 at the box corner
    // and their steps (the edges from corner N-1 and from corner 0); within
    // the size limit above they fit 32 bits.
    const Vtx &a = *vs[0], &b = *vs[1], &c = *vs[N - 1];
    const int64_t e[2] = {f[N - 1], f[0]};
    const int64_t dx[2] = {across[N - 1], across[0]};
    const int64_t dy[2] = {down[N - 1], down[0]};

    Plane pr{}, pg{}, pb{}, pu{}, pv{};
    double scale = (double)((int64_t)1 << kFrac) / (double)area;
    if (SHADE) {
        pr.init(a.r, b.r, c.r, area, e, dx, dy, scale);
        pg.init(a.g, b.g, c.g, area, e, dx, dy, scale);
        pb.init(a.b, b.b, c.b, area, e, dx, dy, scale);
    }
    if (TM != TEX_NONE) {
        pu.init(a.u, b.u, c.u, area, e, dx, dy, scale);
        pv.init(a.v, b.v, c.v, area, e, dx, dy, scale);
    }
    // Texture coordinates that step one texel a pixel along rows.
    const bool unitRuns = TM != TEX_NONE && !MOD && PLAIN && p.keepU == 0xff && p.addU == 0 &&
                          pu.stepX == ((int64_t)1 << kFrac) && pv.stepX == 0;
    // Only shaded polygons dither, so flat textures stay exact.
    const bool dither = p.dither && SHADE;
    const int width = x1 - x0;
    // The plane is linear: its extremes over the box are at the corners,
    // the least where each of its changes across and down is at its lowest.
    bool inTable = true;
    if (SHADE && MOD) {
        for (const Plane* pl : {&pr, &pg, &pb}) {
            const int64_t across = pl->stepX * width, down = pl->stepY * (y1 - y0);
            const int64_t low = pl->base + lesser<int64_t>(across, 0) + lesser<int64_t>(down, 0);
            const int64_t high = pl->base + greater<int64_t>(across, 0) + greater<int64_t>(down, 0);
            inTable = inTable && (low >> kFrac) >= -256 && (high >> kFrac) <= 511;
        }
    }
    const FillFn fill = unitRuns ? fillRaw<TM> : pickFill<TM, SHADE, MOD, PLAIN>(dither, simpleTex(p, TM), inTable, p.abr);
    // The outline's edges with the fill rule folded in as a bias: a pixel
    // is drawn when every edge value is >= 0. An edge rising along x bounds
    // a row's first column, a falling one its last; a level edge only
    // decides whether the row is drawn.
    EdgeWalk rise[N], fall[N], level[N];
    int nRise = 0, nFall = 0, nLevel = 0;
    for (int k = 0; k < N; k++) {
        const Vtx &from = *vs[k], &to = *vs[k + 1 < N ? k + 1 : 0];
        EdgeWalk w;
        w.init(f[k] + (topLeft(from, to) ? 0 : -1), down[k], across[k]);
        if (w.d > 0) rise[nRise++] = w;
        else if (w.d < 0) fall[nFall++] = w;
        else level[nLevel++] = w;
    }

    Span spans[VRAM_H];
    const int rows = y1 - y0 + 1;
    const EdgeSet edges{rise, fall, level, nRise, nFall, nLevel};
    switch (nRise * 16 + nFall * 4 + nLevel) {
    case 1 * 16 + 2 * 4: walkSpans<1, 2, 0>(edges, width, rows, spans); break;
    case 2 * 16 + 1 * 4: walkSpans<2, 1, 0>(edges, width, rows, spans); break;
    case 1 * 16 + 1 * 4 + 1: walkSpans<1, 1, 1>(edges, width, rows, spans); break;
    case 2 * 16 + 2 * 4: walkSpans<2, 2, 0>(edges, width, rows, spans); break;
    case 1 * 16 + 1 * 4 + 2: walkSpans<1, 1, 2>(edges, width, rows, spans); break;
    default: walkSpans<-1, -1, -1>(edges, width, rows, spans); break;
    }
    fill(p, SpanJob{x0, y0, width + 1, rows, spans, 1, pr.rows(), pg.rows(), pb.rows(), pu.rows(), pv.rows(), a.r, a.g,
                    a.b, false});
}

bool plainPrim(const Prim& p) {
    return !p.semi && !p.check && !p.setBit;
}

template <int TM, bool SHADE, int N>
void convexKind(const Vtx* vs, const Prim& p) {
    bool plain = plainPrim(p);
    if (TM != TEX_NONE && !p.raw) {
        if (plain) drawConvex<TM, SHADE, true, true, N>(vs, p);
        else drawConvex<TM, SHADE, true, false, N>(vs, p);
    } else {
        if (plain) drawConvex<TM, SHADE, false, true, N>(vs, p);
        else drawConvex<TM, SHADE, false, false, N>(vs, p);
    }
}

template <bool SHADE, int N>
void drawConvexTex(int depth, const Vtx* vs, const Prim& p) {
    switch (depth) {
    case -1: convexKind<TEX_NONE, SHADE, N>(vs, p); break;
    case 0: convexKind<TEX_4, SHADE, N>(vs, p); break;
    case 1: convexKind<TEX_8, SHADE, N>(vs, p); break;
    default: convexKind<TEX_15, SHADE, N>(vs, p); break;
    }
}

// A quadrilateral whose fourth corner and attributes continue the first
// three as a parallelogram (sprites drawn as quads, mostly) is one plane.
bool parallelogram(const Vtx* v, bool shade, bool tex) {
    auto same = [&](int a0, int a1, int a2, int a3) { return a3 == a1 + a2 - a0; };
    if (!same(v[0].x, v[1].x, v[2].x, v[3].x) || !same(v[0].y, v[1].y, v[2].y, v[3].y)) return false;
    if (tex && (!same(v[0].u, v[1].u, v[2].u, v[3].u) || !same(v[0].v, v[1].v, v[2].v, v[3].v))) return false;
    if (shade && (!same(v[0].r, v[1].r, v[2].r, v[3].r) || !same(v[0].g, v[1].g, v[2].g, v[3].g) ||
                  !same(v[0].b, v[1].b, v[2].b, v[3].b)))
        return false;
    int w = greater(greater(v[0].x, v[1].x), greater(v[2].x, v[3].x)) -
            lesser(lesser(v[0].x, v[1].x), lesser(v[2].x, v[3].x));
    int h = greater(greater(v[0].y, v[1].y), greater(v[2].y, v[3].y)) -
            lesser(lesser(v[0].y, v[1].y), lesser(v[2].y, v[3].y));
    return w <= 1023 && h <= 511;
}

template <int TM, bool MOD, bool PLAIN>
void drawRectT(int x, int y, int w, int h, int u0, int v0, int r, int g, int b, const Prim& p) {
    GpuState& gs = kitGpu;
    int xa = greater(x, gs.clipX1), xb = lesser(x + w - 1, gs.clipX2);
    int ya = greater(y, gs.clipY1), yb = lesser(y + h - 1, gs.clipY2);
    if (xa > xb) return;
    const bool runs = TM != TEX_NONE && !MOD && PLAIN && p.keepU == 0xff && p.addU == 0;
    if (TM == TEX_NONE && PLAIN) {
        const uint16_t fill = (uint16_t)((r >> 3) | ((g >> 3) << 5) | ((b >> 3) << 10));
        for (int yy = ya; yy <= yb; yy++) {
            uint16_t* d = vram() + (size_t)yy * VRAM_W + (size_t)xa;
            for (int x = xa; x <= xb; x++) *d++ = fill;
        }
        return;
    }
    if (ya > yb) return;
    // A flat colour of 0..255 lies within the saturation table.
    const FillFn fill = runs ? fillRaw<TM> : pickFill<TM, false, MOD, PLAIN>(false, simpleTex(p, TM), true, p.abr);
    const int64_t one = (int64_t)1 << kFrac;
    const int rows = yb - ya + 1;
    const Span all{0, xb - xa};
    const PlaneRows none{0, 0, 0}, u{(int64_t)(u0 + (xa - x)) * one, one, 0}, v{(int64_t)(v0 + (ya - y)) * one, 0, one};
    fill(p, SpanJob{xa, ya, xb - xa + 1, rows, &all, 0, none, none, none, u, v, r, g, b, true});
}

template <int TM>
void rectKind(int x, int y, int w, int h, int u0, int v0, int r, int g, int b, const Prim& p) {
    bool plain = plainPrim(p);
    if (TM != TEX_NONE && !p.raw) {
        if (plain) drawRectT<TM, true, true>(x, y, w, h, u0, v0, r, g, b, p);
        else drawRectT<TM, true, false>(x, y, w, h, u0, v0, r, g, b, p);
    } else {
        if (plain) drawRectT<TM, false, true>(x, y, w, h, u0, v0, r, g, b, p);
        else drawRectT<TM, false, false>(x, y, w, h, u0, v0, r, g, b, p);
    }
}

void drawRect(int depth, int x, int y, int w, int h, int u0, int v0, int r, int g, int b, const Prim& p) {
    switch (depth) {
    case -1: rectKind<TEX_NONE>(x, y, w, h, u0, v0, r, g, b, p); break;
    case 0: rectKind<TEX_4>(x, y, w, h, u0, v0, r, g, b, p); break;
    case 1: rectKind<TEX_8>(x, y, w, h, u0, v0, r, g, b, p); break;
    default: rectKind<TEX_15>(x, y, w, h, u0, v0, r, g, b, p); break;
    }
}

// A flat quadrilateral that is an upright rectangle whose texels run one
// a pixel to the right and down draws the pixels and texels of a
// rectangle: the fill rule leaves out its last column and row.
bool uprightRect(const Vtx* v, bool tex) {
    const int ex[2] = {v[1].x - v[0].x, v[2].x - v[0].x}, ey[2] = {v[1].y - v[0].y, v[2].y - v[0].y};
    if (!((ey[0] == 0 && ex[1] == 0) || (ex[0] == 0 && ey[1] == 0))) return false;
    for (int k = 0; k < 2 && tex; k++)
        if (v[k + 1].u - v[0].u != ex[k] || v[k + 1].v - v[0].v != ey[k]) return false;
    return true;
}

// A polygon as the console splits it: corners 0-1-2, then 1-2-3.
template <bool SHADE>
void drawPolygon(int depth, const Vtx* v, bool quad, bool tex, const Prim& p) {
    if (quad && parallelogram(v, SHADE, tex)) {
        if (!SHADE && uprightRect(v, tex)) {
            int x = lesser(v[0].x, v[3].x), y = lesser(v[0].y, v[3].y);
            drawRect(depth, x, y, std::abs(v[3].x - v[0].x), std::abs(v[3].y - v[0].y), v[0].u + (x - v[0].x),
                     v[0].v + (y - v[0].y), v[0].r, v[0].g, v[0].b, p);
            return;
        }
        const Vtx outline[4] = {v[0], v[1], v[3], v[2]};
        drawConvexTex<SHADE, 4>(depth, outline, p);
        return;
    }
    drawConvexTex<SHADE, 3>(depth, v, p);
    if (quad) drawConvexTex<SHADE, 3>(depth, v + 1, p);
}

void drawLine(const Vtx& a, const Vtx& b, bool shade, const Prim& p) {
    GpuState& g = kitGpu;
    int dx = b.x - a.x, dy = b.y - a.y;
    if (std::abs(dx) > 1023 || std::abs(dy) > 511) return;
    int steps = greater(std::abs(dx), std::abs(dy));
    for (int i = 0; i <= steps; i++) {
        int x = a.x, y = a.y, r = a.r, gg = a.g, bb = a.b;
        if (steps) {
            x += (int)roundDiv((int64_t)dx * i, steps);
            y += (int)roundDiv((int64_t)dy * i, steps);
            if (shade) {
                r += (int)roundDiv((int64_t)(b.r - a.r) * i, steps);
                gg += (int)roundDiv((int64_t)(b.g - a.g) * i, steps);
                bb += (int)roundDiv((int64_t)(b.b - a.b) * i, steps);
            }
        }
        if (x < g.clipX1 || x > g.clipX2 || y < g.clipY1 || y > g.clipY2) continue;
        uint16_t* d = vram() + (size_t)y * VRAM_W + (size_t)x;
        if (shade && p.dither) shadePixel<TEX_NONE, false, false, true>(p, d, r, gg, bb, 0, 0, kDither[y & 3][x & 3]);
        else shadePixel<TEX_NONE, false, false, false>(p, d, r, gg, bb, 0, 0, 0);
    }
}

// Inlined into each reader, which then builds the primitive in place.
KIT_INLINE Prim basePrim(bool semi, bool raw) {
    GpuState& g = kitGpu;
    Prim p{};
    p.semi = semi;
    p.raw = raw;
    p.dither = g.dither;
    p.abr = g.abr;
    p.pageX = g.pageX;
    p.pageRows = g.vram + (size_t)g.pageY * VRAM_W;
    p.page0 = p.pageRows + p.pageX;
    // The texture window's four fields side by side: masks {x, x, y, y}
    // times 8 give keepU and keepV (flipped in their low byte; a mask is
    // five bits) and, cut by the offsets, addU and addV.
    typedef int32_t Int4 __attribute__((vector_size(16)));
    static_assert(offsetof(GpuState, twOffY) == offsetof(GpuState, twMaskX) + 3 * sizeof(int), "window in order");
    static_assert(offsetof(Prim, addV) == offsetof(Prim, keepU) + 3 * sizeof(int), "window in order");
    Int4 tw;
    memcpy(&tw, &g.twMaskX, sizeof tw);
    const Int4 masks = __builtin_shufflevector(tw, tw, 0, 0, 1, 1);
    const Int4 cuts = __builtin_shufflevector(tw, Int4{} - 1, 4, 2, 4, 3);
    const Int4 win = ((cuts & masks) * 8) ^ Int4{0xff, 0, 0xff, 0};
    memcpy(&p.keepU, &win, sizeof win);
    p.clutRow = g.vram;
    p.clut0 = g.vram;
    p.setBit = g.setMask ? 0x8000 : 0;
    p.check = g.checkMask;
    return p;
}

void takeClut(Prim& p, uint32_t word) {
    uint32_t clut = word >> 16;
    p.clutX = (int)(clut & 0x3f) * 16;
    p.clutRow = kitGpu.vram + (size_t)((clut >> 6) & 0x1ff) * VRAM_W;
    p.clut0 = p.clutRow + p.clutX;
}

void readXY(Vtx& v, uint32_t w) {
    v.x = sext11(w) + kitGpu.offX;
    v.y = sext11(w >> 16) + kitGpu.offY;
}

void readRGB(Vtx& v, uint32_t w) {
    v.r = (int)(w & 0xff);
    v.g = (int)(w >> 8) & 0xff;
    v.b = (int)(w >> 16) & 0xff;
}

// Runs one polygon command of one shape; returns the words it used, 0
// when too few.
template <bool QUAD, bool TEX, bool SHADE>
int polygonOf(const uint32_t* w, int avail) {
    const uint32_t cmd = w[0] >> 24;
    constexpr bool quad = QUAD, tex = TEX, shade = SHADE;
    constexpr int n = quad ? 4 : 3;
    constexpr int need = 1 + n * (tex ? 2 : 1) + (shade ? n - 1 : 0);
    if (avail < need) return 0;
    // Every field is set below (a string fill of the array costs more).
    Vtx v[n];
    int k = 0;
    uint32_t clutWord = 0, pageWord = 0;
    for (int i = 0; i < n; i++) {
        if (i == 0 || shade) readRGB(v[i], w[k++]);
        else v[i].r = v[0].r, v[i].g = v[0].g, v[i].b = v[0].b;
        readXY(v[i], w[k++]);
        if (tex) {
            v[i].u = (int)(w[k] & 0xff);
            v[i].v = (int)(w[k] >> 8) & 0xff;
            if (i == 0) clutWord = w[k];
            if (i == 1) pageWord = w[k];
            k++;
        } else {
            v[i].u = v[i].v = 0;
        }
    }
    int depth = -1;
    if (tex) {
        // The polygon's page word becomes the current texture page.
        uint32_t page = pageWord >> 16;
        GpuState& g = kitGpu;
        g.pageX = (int)(page & 0xf) * 64;
        g.pageY = (int)((page >> 4) & 1) * 256;
        g.abr = (int)(page >> 5) & 3;
        g.depth = (int)(page >> 7) & 3;
        depth = g.depth > 2 ? 2 : g.depth;
    }
    // A flat colour of 128 leaves texels unchanged: draw them raw.
    bool neutral = !shade && v[0].r == 128 && v[0].g == 128 && v[0].b == 128;
    Prim p = basePrim(cmd & 0x02, tex && ((cmd & 0x01) || neutral));
    if (tex) takeClut(p, clutWord);
    drawPolygon<SHADE>(depth, v, quad, tex, p);
    return need;
}

// The shape's bits (texture 0x04, four corners 0x08, shading 0x10) pick
// the reader made for it.
int polygon(const uint32_t* w, int avail) {
    typedef int (*Reader)(const uint32_t*, int);
    static const Reader kShapes[8] = {
        polygonOf<false, false, false>, polygonOf<false, true, false>, polygonOf<true, false, false>,
        polygonOf<true, true, false>,   polygonOf<false, false, true>, polygonOf<false, true, true>,
        polygonOf<true, false, true>,   polygonOf<true, true, true>,
    };
    return kShapes[(w[0] >> 26) & 7](w, avail);
}

// Lines and rectangles keep their registers to themselves: the loop over a
// packet's commands then saves none of its own for each packet.
__attribute__((noinline)) int line(const uint32_t* w, int avail) {
    uint32_t cmd = w[0] >> 24;
    bool shade = cmd & 0x10, poly = cmd & 0x08;
    Prim p = basePrim(cmd & 0x02, false);
    int k = 0;
    Vtx prev = {};
    readRGB(prev, w[k++]);
    if (k >= avail) return 0;
    readXY(prev, w[k++]);
    int segments = 0;
    while (k < avail) {
        if (poly && segments > 0 && (w[k] & 0xF000F000u) == 0x50005000u) return k + 1;
        Vtx next = prev;
        if (shade) {
            readRGB(next, w[k++]);
            if (k >= avail) return avail;
        }
        readXY(next, w[k++]);
        drawLine(prev, next, shade, p);
        segments++;
        prev = next;
        if (!poly) return k;
    }
    return segments ? k : 0;
}

__attribute__((noinline)) int rect(const uint32_t* w, int avail) {
    uint32_t cmd = w[0] >> 24;
    bool tex = cmd & 0x04;
    int size = (int)(cmd >> 3) & 3;
    int need = 2 + (tex ? 1 : 0) + (size == 0 ? 1 : 0);
    if (avail < need) return 0;
    Vtx v = {};
    readRGB(v, w[0]);
    readXY(v, w[1]);
    int k = 2;
    bool neutral = v.r == 128 && v.g == 128 && v.b == 128;
    Prim p = basePrim(cmd & 0x02, tex && ((cmd & 0x01) || neutral));
    int u0 = 0, v0 = 0;
    if (tex) {
        u0 = (int)(w[k] & 0xff);
        v0 = (int)(w[k] >> 8) & 0xff;
        takeClut(p, w[k]);
        k++;
    }
    int rw, rh;
    if (size == 0) {
        rw = (int)(w[k] & 0x3ff);
        rh = (int)(w[k] >> 16) & 0x1ff;
        k++;
    } else {
        rw = rh = size == 1 ? 1 : (size == 2 ? 8 : 16);
    }
    int depth = tex ? (kitGpu.depth > 2 ? 2 : kitGpu.depth) : -1;
    drawRect(depth, v.x, v.y, rw, rh, u0, v0, v.r, v.g, v.b, p);
    return k;
}

}  // namespace

void runWords(const uint32_t* w, int count) {
    kitPictureStale = true;
    int i = 0;
    while (i < count) {
        uint32_t cmd = w[i] >> 24;
        int avail = count - i, used;
        if (cmd >= 0x20 && cmd <= 0x3f) {
            used = polygon(w + i, avail);
        } else if (cmd >= 0x40 && cmd <= 0x5f) {
            used = line(w + i, avail);
        } else if (cmd >= 0x60 && cmd <= 0x7f) {
            used = rect(w + i, avail);
        } else if (cmd == 0x02) {
            used = avail >= 3 ? 3 : 0;
            if (used) {
                int x = (int)(w[i + 1] & 0x3f0), y = (int)(w[i + 1] >> 16) & 0x1ff;
                int fw = (int)(((w[i + 2] & 0x3ff) + 0xf) & ~0xfu), fh = (int)(w[i + 2] >> 16) & 0x1ff;
                uint32_t c = w[i];
                gpuFill(x, y, fw, fh, (uint16_t)(((c & 0xff) >> 3) | (((c >> 8) & 0xff) >> 3) << 5 |
                                                  (((c >> 16) & 0xff) >> 3) << 10));
            }
        } else if (cmd >= 0x80 && cmd <= 0x9f) {
            used = avail >= 4 ? 4 : 0;
            if (used) {
                int w16 = (int)((w[i + 3] - 1) & 0x3ff) + 1, h16 = (int)(((w[i + 3] >> 16) - 1) & 0x1ff) + 1;
                gpuCopy((int)(w[i + 1] & 0x3ff), (int)(w[i + 1] >> 16) & 0x1ff, (int)(w[i + 2] & 0x3ff),
                        (int)(w[i + 2] >> 16) & 0x1ff, w16, h16);
            }
        } else if (cmd >= 0xe1 && cmd <= 0xe6) {
            gpuSetEnvWord(w[i]);
            used = 1;
        } else {
            used = 1;
        }
        if (used == 0) return;
        i += used;
    }
}
