// Texture images of the model baker: a glTF image's bytes (its file or data
// URI, or a slice of a buffer) decoded from PNG into 8-bit RGBA, once per
// image and bake. Every colour type and depth is taken; interlaced, non-PNG
// and oversized pictures are refused with a message for the modder.
#include <cstring>

#include "pc/model_bake_internal.h"
#include "pc/png_read.h"
#include "shared/be_bytes.h"

namespace bake {

namespace {

// Turns the compressed bytes of one glTF image into an Img of four bytes a pixel. gltfImage is the
// way in: on the first request imageBytes finds the bytes, decodePng checks and unpacks them, and
// the result stays in the Gltf for later requests. Inside decodePng the order matters: walkChunks
// fills a Png, the header fields are checked, sizes are worked out from them, and then inflating,
// unfiltering and toRgba work on one row buffer. The checks rely on fail not returning, since the
// lines behind them use the values just tested.
constexpr uint8_t kSignature[8] = {137, 80, 78, 71, 13, 10, 26, 10};
// At this limit the RGBA result takes 8192 * 8192 * 4 = 268435456 bytes, so the size products in
// decodePng stay far from overflow.
constexpr uint32_t kSideMax = 8192;

// plte and trns point into the caller's bytes, while idat is a joined copy with idatCap bytes of
// room. header stays false until an IHDR of at least 13 bytes is met.
struct Png {
    bool header;
    uint32_t w, h;
    int depth, type, interlace;
    Bytes plte, trns, idat;
    size_t idatCap;
};

void joinIdat(Bk* b, Png* p, const uint8_t* d, size_t n) {
    if (n > p->idatCap - p->idat.n) {
        // Doubles until the piece fits: with 3000 bytes held in 4096 and 6000 more to come, 8192
        // leaves 5192, too few, so the room becomes 16384.
        size_t cap = p->idatCap ? p->idatCap : 4096;
        while (cap - p->idat.n < n) cap *= 2;
        uint8_t* to = static_cast<uint8_t*>(aalloc(b, cap));
        if (p->idat.n) memcpy(to, p->idat.p, p->idat.n);
        p->idat.p = to;
        p->idatCap = cap;
    }
    memcpy(p->idat.p + p->idat.n, d, n);
    p->idat.n += n;
}

void walkChunks(Bk* b, const uint8_t* d, size_t n, Png* p) {
    for (size_t pos = 8; n - pos >= 8;) {
        size_t len = beU32(d + pos), left = n - pos - 8;
        // A length that runs past the end is cut to what is left, so a truncated file still hands
        // over its last piece; whether enough pixels came is settled after inflating.
        if (len > left) len = left;
        const uint8_t* type = d + pos + 4;
        const uint8_t* data = d + pos + 8;
        if (!memcmp(type, "IHDR", 4) && len >= 13) {
            p->header = true;
            p->w = beU32(data), p->h = beU32(data + 4);
            p->depth = data[8], p->type = data[9], p->interlace = data[12];
        } else if (!memcmp(type, "PLTE", 4)) {
            p->plte = Bytes{const_cast<uint8_t*>(data), len};
        } else if (!memcmp(type, "tRNS", 4)) {
            p->trns = Bytes{const_cast<uint8_t*>(data), len};
        } else if (!memcmp(type, "IDAT", 4)) {
            joinIdat(b, p, data, len);
        } else if (!memcmp(type, "IEND", 4)) {
            return;
        }
        if (left - len < 4) return;  // no CRC behind the data
        // The test above keeps pos at or below n, so the unsigned n - pos in the loop condition
        // cannot wrap.
        pos += 8 + len + 4;
    }
}

int samplesOf(int type) {
    switch (type) {
        case 0:
        case 3: return 1;
        case 4: return 2;
        case 2: return 3;
        case 6: return 4;
        default: return 0;
    }
}

int sampleAt(const uint8_t* row, uint32_t i, int depth) {
    if (depth == 8) return row[i];
    if (depth == 16) return row[i * 2];  // the high byte
    // Packed samples start at the high bits: at depth 2, sample 5 lies in byte 1, shifted right by
    // 8 - 2 * 2 = 4 and masked with 3.
    int per = 8 / depth;
    return row[i / per] >> (8 - depth * int(i % per + 1)) & ((1 << depth) - 1);
}

void toRgba(Bk* b, const Png& p, const uint8_t* rows, size_t rb, Img* o, const char* what) {
    int ns = samplesOf(p.type);
    for (uint32_t y = 0; y < p.h; y++) {
        const uint8_t* r = rows + size_t(y) * (rb + 1) + 1;
        uint8_t* px = o->rgba + size_t(y) * p.w * 4;
        for (uint32_t x = 0; x < p.w; x++, px += 4) {
            int s[4];
            for (int k = 0; k < ns; k++) s[k] = sampleAt(r, x * uint32_t(ns) + uint32_t(k), p.depth);
            switch (p.type) {
                case 0: {
                    // Shallow greys are stretched to the full range: value 2 at depth 2 gives 2 *
                    // 255 / 3 = 170.
                    int v = p.depth < 8 ? s[0] * 255 / ((1 << p.depth) - 1) : s[0];
                    px[0] = px[1] = px[2] = uint8_t(v), px[3] = 255;
                    break;
                }
                case 4: px[0] = px[1] = px[2] = uint8_t(s[0]), px[3] = uint8_t(s[1]); break;
                case 2: px[0] = uint8_t(s[0]), px[1] = uint8_t(s[1]), px[2] = uint8_t(s[2]), px[3] = 255; break;
                case 6:
                    px[0] = uint8_t(s[0]), px[1] = uint8_t(s[1]), px[2] = uint8_t(s[2]), px[3] = uint8_t(s[3]);
                    break;
                default: {
                    size_t at = size_t(s[0]) * 3;
                    if (at + 3 > p.plte.n) fail(b, "%s: palette PNG: index outside PLTE", what);
                    memcpy(px, p.plte.p + at, 3);
                    // Palette entries beyond the end of tRNS are opaque.
                    px[3] = size_t(s[0]) < p.trns.n ? p.trns.p[s[0]] : 255;
                }
            }
        }
    }
}

Bytes imageBytes(Bk* b, const Gltf* g, int i) {
    const ExtJson* im = &g->images->v[i];
    const ExtJson* uri = extJsonGet(im, "uri");
    if (uri && uri->t == EXT_STRING) return g->imgRaw[i];
    int vi = jint(b, im, "bufferView", -1);
    if (!g->views || vi < 0 || vi >= g->views->n) fail(b, "glTF: %s %d does not exist", "bufferView", vi);
    const ExtJson* view = &g->views->v[vi];
    int bi = jint(b, view, "buffer", -1);
    const ExtJson* off = extJsonGet(view, "byteOffset");
    const ExtJson* len = extJsonGet(view, "byteLength");
    double o = off && off->t == EXT_NUMBER ? off->num : 0, n = len && len->t == EXT_NUMBER ? len->num : 0;
    // Whole, non-negative counts only: a fraction or a sign would read outside the buffer.
    if (bi < 0 || bi >= g->nbuf || !extWhole(o, 0, int64_t(1) << 40) || !extWhole(n, 0, int64_t(1) << 40) ||
        uint64_t(o) + uint64_t(n) > g->bufs[bi].n)
        fail(b, "glTF: an image bufferView is out of range");
    return Bytes{g->bufs[bi].p + size_t(o), size_t(n)};
}

}  // namespace

Img decodePng(Bk* b, const uint8_t* d, size_t n, const char* what) {
    if (n < 8 || memcmp(d, kSignature, 8) != 0) fail(b, "%s: the texture is not a PNG (convert it to PNG)", what);
    if (n < 16) fail(b, "%s: PNG without header", what);
    Png p{};
    walkChunks(b, d, n, &p);
    if (!p.header) fail(b, "%s: PNG without header", what);
    if (p.interlace != 0) fail(b, "%s: interlaced PNG is not supported (save it without interlacing)", what);
    int ns = samplesOf(p.type);
    bool depthOk = p.depth == 8 || p.depth == 16 || ((p.depth == 1 || p.depth == 2 || p.depth == 4) && ns == 1);
    if (!ns || !depthOk) fail(b, "%s: PNG colour type %d / depth %d is not supported", what, p.type, p.depth);
    if (p.w < 1 || p.w > kSideMax || p.h < 1 || p.h > kSideMax)
        fail(b, "%s: PNG size %ux%u is not supported (1..8192)", what, p.w, p.h);
    size_t bits = size_t(ns) * size_t(p.depth);
    // Rows are padded to whole bytes: 5 pixels of 1 bit take (5 + 7) / 8 = 1 byte. The filter byte
    // in front of a row is the + 1 below.
    size_t rb = (size_t(p.w) * bits + 7) / 8;
    size_t want = size_t(p.h) * (rb + 1);
    uint8_t* rows = static_cast<uint8_t*>(aalloc(b, want));
    size_t got = 0;
    // The joined data is a zlib stream: its 2 header bytes are skipped, and 6 is the least that
    // holds them and the 4-byte checksum.
    if (p.idat.n < 6 || pngInflate(p.idat.p + 2, p.idat.n - 2, rows, want, &got) != 0 || got < want)
        fail(b, "%s: the PNG data is corrupt", what);
    // Filters look back by whole bytes, so pixels smaller than a byte use a distance of 1.
    size_t bpp = bits / 8 ? bits / 8 : 1;
    if (int f = pngUnfilter(rows, p.h, rb, bpp)) fail(b, "%s: unknown PNG filter %d", what, f);
    if (p.type == 3 && !p.plte.p) fail(b, "%s: palette PNG without PLTE", what);
    Img o{int(p.w), int(p.h), static_cast<uint8_t*>(aalloc(b, size_t(p.w) * p.h * 4))};
    toRgba(b, p, rows, rb, &o, what);
    return o;
}

const Img* gltfImage(Bk* b, Gltf* g, int img) {
    if (img < 0 || img >= g->nimg) fail(b, "glTF: image %d does not exist", img);
    if (!g->imgDone[img]) {
        Bytes d = imageBytes(b, g, img);
        g->img[img] = decodePng(b, d.p, d.n, g->imgLead[img]);
        g->imgDone[img] = 1;
    }
    return &g->img[img];
}

}  // namespace bake
