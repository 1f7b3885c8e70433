/*
 * Turns packed RGB pixels into a baseline JPEG with halved chroma, written to a buffer the caller
 * supplies. The tables for the chosen quality are derived first, then the headers go out, then 16
 * x 16 macroblocks in raster order, where each block is transformed, quantised and Huffman-coded
 * straight into the output cursor. Headers are whole bytes while coded data passes through a bit
 * accumulator, so leftover bits must be flushed before the end marker. Running out of space stops
 * nothing midway; one flag is checked at the end.
 */
#include "pc/jpeg.h"
#include "pc/jpeg_tables.h"
#include "shared/le_bytes.h"

#include <cmath>
#include <cstring>

namespace {

// Output cursor: a byte that does not fit is dropped and marks the call failed.
struct Out {
    uint8_t* p;
    size_t n;
    size_t cap;
    int bad;
    // Only the low nbits bits are still pending; older bits stay above them until they shift out.
    // Between calls nbits is below 8, so a 16-bit code leaves at most 23 pending.
    uint32_t acc;
    int nbits;
};

struct HuffCodes {
    uint16_t code[256];
    // Zero for a symbol that has no code.
    uint8_t len[256];
};

struct Enc {
    float cosm[8][8];
    uint8_t q[2][64];
    HuffCodes dc[2];
    HuffCodes ac[2];
};

void putByte(Out* o, uint8_t b) {
    if (o->n < o->cap)
        o->p[o->n++] = b;
    else
        o->bad = 1;
}

// Through putByte, so that a field past the end of the output fails the call.
void putBe16(Out* o, int v) {
    putByte(o, uint8_t(v >> 8));
    putByte(o, uint8_t(v));
}

void putMarker(Out* o, uint8_t m) {
    putByte(o, 0xFF);
    putByte(o, m);
}

// Most significant bit first; every 0xFF of coded data gets a stuffed 0x00.
void putBits(Out* o, uint32_t code, int len) {
    o->acc = (o->acc << len) | (code & ((1u << len) - 1));
    o->nbits += len;
    while (o->nbits >= 8) {
        o->nbits -= 8;
        uint8_t b = uint8_t(o->acc >> o->nbits);
        putByte(o, b);
        if (b == 0xFF) putByte(o, 0);
    }
}

// Canonical codes: one more within a length, doubled for the next length.
void buildCodes(HuffCodes* hc, const uint8_t* bits, const uint8_t* vals) {
    memset(hc, 0, sizeof *hc);
    unsigned code = 0;
    int k = 0;
    for (int len = 1; len <= 16; len++) {
        for (int i = 0; i < bits[len - 1]; i++, k++) {
            hc->code[vals[k]] = uint16_t(code++);
            hc->len[vals[k]] = uint8_t(len);
        }
        code <<= 1;
    }
}

void putDqt(Out* o, int id, const uint8_t* q) {
    putMarker(o, 0xDB);
    putBe16(o, 67);
    putByte(o, uint8_t(id));
    // Tables are kept in row order in memory but stored in zigzag order in the file, the same
    // order in which the coefficients are sent.
    for (int i = 0; i < 64; i++) putByte(o, q[kZigzag[i]]);
}

void putDht(Out* o, int cls, int id, const uint8_t* bits, const uint8_t* vals) {
    int n = 0;
    for (int i = 0; i < 16; i++) n += bits[i];
    putMarker(o, 0xC4);
    // 19 covers the two length bytes, the class and id byte and the 16 counts.
    putBe16(o, 19 + n);
    putByte(o, uint8_t(cls * 16 + id));
    for (int i = 0; i < 16; i++) putByte(o, bits[i]);
    for (int i = 0; i < n; i++) putByte(o, vals[i]);
}

int bitLength(int v) {
    unsigned m = unsigned(v < 0 ? -v : v);
    int n = 0;
    while (m) {
        n++;
        m >>= 1;
    }
    return n;
}

// The category's code, then its low bits (one less for a negative value).
void putValue(Out* o, const HuffCodes* hc, int run, int v) {
    int cat = bitLength(v);
    int sym = run * 16 + cat;
    putBits(o, hc->code[sym], hc->len[sym]);
    // For -5 the category is 3 and -6 ends in the bits 010, the complement of 5 (101). A zero has
    // category 0 and sends no extra bits.
    if (cat) putBits(o, uint32_t(v < 0 ? v - 1 : v), cat);
}

// Applies the 8 x 8 cosine transform as two one-dimensional passes, rows then columns, which takes
// 1024 multiplications instead of 4096.
void encodeBlock(Out* o, const Enc* e, const float in[64], int table, int* pred) {
    float rows[64], coef[64];
    for (int y = 0; y < 8; y++)
        for (int u = 0; u < 8; u++) {
            float s = 0;
            for (int x = 0; x < 8; x++) s += e->cosm[u][x] * in[y * 8 + x];
            rows[y * 8 + u] = s;
        }
    for (int v = 0; v < 8; v++)
        for (int u = 0; u < 8; u++) {
            float s = 0;
            for (int y = 0; y < 8; y++) s += e->cosm[v][y] * rows[y * 8 + u];
            coef[v * 8 + u] = s;
        }
    int qv[64];
    for (int i = 0; i < 64; i++) {
        float d = coef[i] / float(e->q[table][i]);
        // Rounds halves away from zero, since the cast truncates: -2.5 becomes -3. The divisor is
        // at least 1 because initEnc clamps it.
        qv[i] = d >= 0 ? int(d + 0.5f) : int(d - 0.5f);
    }
    // The DC term is sent as the difference from the previous block of the same component, so
    // blocks must be encoded in file order with one predictor per component.
    putValue(o, &e->dc[table], 0, qv[0] - *pred);
    *pred = qv[0];
    int last = 0;
    for (int k = 63; k > 0; k--)
        if (qv[kZigzag[k]]) {
            last = k;
            break;
        }
    int run = 0;
    for (int k = 1; k <= last; k++) {
        int v = qv[kZigzag[k]];
        if (!v) {
            run++;
            continue;
        }
        // A symbol can carry a run of at most 15, so each 16 zeros beyond that take a 0xF0 code:
        // 20 zeros give one such code and a run of 4.
        for (; run > 15; run -= 16) putBits(o, e->ac[table].code[0xF0], e->ac[table].len[0xF0]);
        putValue(o, &e->ac[table], run, v);
        run = 0;
    }
    // The end-of-block code stands for the trailing zeros, so it is left out when the last
    // coefficient is nonzero.
    if (last != 63) putBits(o, e->ac[table].code[0x00], e->ac[table].len[0x00]);
}

void initEnc(Enc* e, int quality) {
    const double pi = 3.14159265358979323846;
    for (int u = 0; u < 8; u++)
        for (int x = 0; x < 8; x++)
            e->cosm[u][x] = float(0.5 * (u ? 1.0 : 1.0 / std::sqrt(2.0)) * std::cos((2 * x + 1) * u * pi / 16));
    // Quality must be at least 1 here, as it is a divisor. Quality 25 gives 200 percent, 50 gives
    // 100, and 100 gives 0, which turns every entry into 1.
    int scale = quality < 50 ? 5000 / quality : 200 - 2 * quality;
    for (int i = 0; i < 64; i++) {
        const uint8_t base[2] = {kLumQ[i], kChrQ[i]};
        for (int t = 0; t < 2; t++) {
            int bs = base[t] * scale;
            int v = (bs + 50) / 100;
            e->q[t][i] = uint8_t(bs < 50 ? 1 : v > 255 ? 255 : v);
        }
    }
    buildCodes(&e->dc[0], kDcLumBits, kDcVals);
    buildCodes(&e->ac[0], kAcLumBits, kAcLumVals);
    buildCodes(&e->dc[1], kDcChrBits, kDcVals);
    buildCodes(&e->ac[1], kAcChrBits, kAcChrVals);
}

void putHeaders(Out* o, const Enc* e, int w, int h) {
    static const uint8_t app0[16] = {'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0};
    putMarker(o, 0xD8);
    putMarker(o, 0xE0);
    putBe16(o, 16);
    for (int i = 0; i < 14; i++) putByte(o, app0[i]);
    putDqt(o, 0, e->q[0]);
    putDqt(o, 1, e->q[1]);
    putMarker(o, 0xC0);
    putBe16(o, 17);
    putByte(o, 8);
    putBe16(o, h);
    putBe16(o, w);
    putByte(o, 3);
    // Three bytes per component: id, sampling factors, quantisation table. 0x22 declares the two
    // by two luminance blocks that encodeMacroblock writes before each chroma pair.
    static const uint8_t comps[9] = {1, 0x22, 0, 2, 0x11, 1, 3, 0x11, 1};
    for (uint8_t b : comps) putByte(o, b);
    putDht(o, 0, 0, kDcLumBits, kDcVals);
    putDht(o, 1, 0, kAcLumBits, kAcLumVals);
    putDht(o, 0, 1, kDcChrBits, kDcVals);
    putDht(o, 1, 1, kAcChrBits, kAcChrVals);
    putMarker(o, 0xDA);
    putBe16(o, 12);
    static const uint8_t sos[10] = {3, 1, 0x00, 2, 0x11, 3, 0x11, 0, 63, 0};
    for (uint8_t b : sos) putByte(o, b);
}

// One 16 x 16 macroblock: four luminance blocks, then the two chroma blocks,
// each chroma sample the mean of its 2 x 2 pixels.
void encodeMacroblock(Out* o, const Enc* e, const uint8_t* rgb, int w, int h, int mx, int my, int pred[3]) {
    float y[4][64], cb[64], cr[64];
    for (int py = 0; py < 16; py++) {
        // Coordinates past the right or bottom edge repeat the last column or row, so sizes that
        // are not multiples of 16 still fill whole macroblocks.
        const uint8_t* row = rgb + size_t(my + py < h ? my + py : h - 1) * size_t(w) * 3;
        for (int px = 0; px < 16; px++) {
            const uint8_t* p = row + size_t(mx + px < w ? mx + px : w - 1) * 3;
            // The weights sum to 65536, so white gives 255, or 127 after the level shift.
            int l = 19595 * p[0] + 38470 * p[1] + 7471 * p[2];
            y[(py >> 3) * 2 + (px >> 3)][(py & 7) * 8 + (px & 7)] = float(l) / 65536.0f - 128.0f;
        }
    }
    for (int cy = 0; cy < 8; cy++)
        for (int cx = 0; cx < 8; cx++) {
            int sb = 0, sr = 0;
            for (int d = 0; d < 4; d++) {
                int yy = my + cy * 2 + (d >> 1), xx = mx + cx * 2 + (d & 1);
                const uint8_t* p = rgb + (size_t(yy < h ? yy : h - 1) * size_t(w) + size_t(xx < w ? xx : w - 1)) * 3;
                sb += -11059 * p[0] - 21709 * p[1] + 32768 * p[2];
                sr += 32768 * p[0] - 27439 * p[1] - 5329 * p[2];
            }
            // 262144 is 65536 times the four summed pixels. The chroma weights sum to zero, so
            // grey gives 0 and needs no level shift.
            cb[cy * 8 + cx] = float(sb) * (1.0f / 262144.0f);
            cr[cy * 8 + cx] = float(sr) * (1.0f / 262144.0f);
        }
    for (int i = 0; i < 4; i++) encodeBlock(o, e, y[i], 0, &pred[0]);
    encodeBlock(o, e, cb, 1, &pred[1]);
    encodeBlock(o, e, cr, 1, &pred[2]);
}

}  // namespace

size_t jpegMaxSize(int w, int h) {
    if (w < 1 || w > 65535 || h < 1 || h > 65535) return 0;
    // Allows 256 bytes for each of the six blocks in a macroblock, plus 1024 bytes: a 17 x 16
    // image has two macroblocks and gets 4096.
    return (size_t((h + 15) / 16) * size_t((w + 15) / 16) * 6 + 4) * 256;
}

size_t jpegEncodeRgb24(const uint8_t* rgb, int w, int h, int quality, uint8_t* out, size_t cap) {
    if (!rgb || !out || w < 1 || w > 65535 || h < 1 || h > 65535 || quality < 1 || quality > 100) return 0;
    Enc e;
    initEnc(&e, quality);
    Out o = {out, 0, cap, 0, 0, 0};
    putHeaders(&o, &e, w, h);
    int pred[3] = {0, 0, 0};
    for (int my = 0; my < h; my += 16)
        for (int mx = 0; mx < w; mx += 16) encodeMacroblock(&o, &e, rgb, w, h, mx, my, pred);
    // Fills the last byte with one bits: with 3 bits pending, 5 ones are added.
    if (o.nbits) putBits(&o, 0x7F, 8 - o.nbits);
    putMarker(&o, 0xD9);
    return o.bad ? 0 : o.n;
}
