/*
 * Encodes 16-bit samples into 16-byte blocks of 28 samples each and decodes such blocks again. The
 * encoder pulls its samples one at a time, tries each filter and shift on a block and keeps the
 * pair with the least squared error. The winner's last two reconstructed samples become the next
 * block's history, so blocks must be made in order. Encoder and decoder share the coefficient
 * tables and the prediction formula, and a change to one side must be made on the other.
 */
#include "pc/vag.h"

#include <cmath>
#include <cstdlib>

namespace {

constexpr float kK0[5] = {0.0f, 60.0f / 64.0f, 115.0f / 64.0f, 98.0f / 64.0f, 122.0f / 64.0f};
constexpr float kK1[5] = {0.0f, 0.0f, -52.0f / 64.0f, -55.0f / 64.0f, -60.0f / 64.0f};
constexpr int kBlockSamples = 28;

int16_t clamp16(float v) {
    float r = roundf(v);
    return int16_t(r < -32768.0f ? -32768 : r > 32767.0f ? 32767 : int(r));
}

// s1 and s2 are the last two reconstructed samples, newest first and unclamped, ready to be the
// next block's history.
struct Trial {
    double err;
    float s1, s2;
    uint8_t nib[kBlockSamples];
};

// One filter and shift over one block from the given history.
void tryBlock(const int16_t* x, int filter, int shift, float s1, float s2, Trial* t) {
    float scale = float(1 << (12 - shift));
    double err = 0;
    for (int i = 0; i < kBlockSamples; i++) {
        float f = kK0[filter] * s1 + kK1[filter] * s2;
        // Predicting from reconstructed samples, not the input, keeps rounding errors from piling
        // up in the decoder. With filter 0 and shift 8 the scale is 16: sample 100 gives 6.25,
        // stored as 6, and plays as 96.
        long v = lroundf((float(x[i]) - f) / scale);
        if (v < -8) v = -8;
        if (v > 7) v = 7;
        float r = f + float(v) * scale;
        double e = double(x[i]) - double(clamp16(r));
        err += e * e;
        t->nib[i] = uint8_t(v & 15);
        s2 = s1;
        s1 = r;
    }
    t->err = err;
    t->s1 = s1;
    t->s2 = s2;
}

}  // namespace

// Needs room in out for 28 samples per whole block. A block with the end flag is still decoded,
// and a tail under 16 bytes is ignored.
size_t vagDecodeBlocks(const uint8_t* vag, size_t size, int16_t* out) {
    if (!vag || !out) return 0;
    float s1 = 0, s2 = 0;
    size_t written = 0;
    for (size_t ofs = 0; ofs + 16 <= size; ofs += 16) {
        const uint8_t* b = vag + ofs;
        int filter = b[0] >> 4;
        int shift = b[0] & 15;
        if (filter > 4) filter = 4;
        if (shift > 12) shift = 12;
        float scale = float(1 << (12 - shift));
        for (int i = 0; i < kBlockSamples; i++) {
            int nib = (b[2 + i / 2] >> ((i & 1) * 4)) & 15;
            int v = nib >= 8 ? nib - 16 : nib;
            float s = float(v) * scale + kK0[filter] * s1 + kK1[filter] * s2;
            out[written++] = clamp16(s);
            s2 = s1;
            s1 = s;
        }
        if (b[1] & VAG_END) break;
    }
    return written;
}

uint8_t* vagEncodeFrom(int16_t (*next)(void* ud), void* ud, size_t frames, long loopStart, size_t* size) {
    // The upper limit keeps blocks * 16 at or below 0x7FFFFFF0.
    if (!next || !size || frames == 0 || (loopStart >= 0 && size_t(loopStart) >= frames) || frames + 27 > 0xDFFFFFFFu)
        return nullptr;
    size_t blocks = (frames + kBlockSamples - 1) / kBlockSamples;
    uint8_t* out = static_cast<uint8_t*>(calloc(blocks, 16));
    if (!out) return nullptr;
    // The loop's first samples, for the tail of the last block.
    int16_t head[kBlockSamples] = {};
    const size_t loop = loopStart >= 0 ? size_t(loopStart) : 0, loopLen = frames - loop;
    float s1 = 0, s2 = 0;
    for (size_t b = 0; b < blocks; b++) {
        int16_t x[kBlockSamples];
        for (int i = 0; i < kBlockSamples; i++) {
            size_t p = b * kBlockSamples + size_t(i);
            if (p < frames) {
                x[i] = next(ud);
                if (loopStart >= 0 && p >= loop && p - loop < size_t(kBlockSamples)) head[p - loop] = x[i];
            } else if (loopStart >= 0) {
                // The tail runs on into the loop, as the voice will play it.
                x[i] = head[(p - frames) % loopLen];
            } else {
                x[i] = 0;
            }
        }
        Trial best{}, t{};
        int bestFilter = 0, bestShift = 0;
        best.err = -1;
        for (int filter = 0; filter < 5; filter++) {
            for (int shift = 0; shift <= 12; shift++) {
                tryBlock(x, filter, shift, s1, s2, &t);
                // Strictly less, so a tie keeps the earlier pair; -1 marks that nothing has been
                // tried yet.
                if (best.err < 0 || t.err < best.err) {
                    best = t;
                    bestFilter = filter;
                    bestShift = shift;
                }
            }
        }
        uint8_t* o = out + b * 16;
        o[0] = uint8_t(bestFilter << 4 | bestShift);
        for (int i = 0; i < kBlockSamples; i++) o[2 + i / 2] |= uint8_t(best.nib[i] << ((i & 1) * 4));
        s1 = best.s1;
        s2 = best.s2;
    }
    if (loopStart >= 0) {
        // The flag marks a whole block: loop start 30 lies in block 1, so byte 17 is set.
        out[size_t(loopStart) / kBlockSamples * 16 + 1] |= VAG_LOOP_START;
        out[(blocks - 1) * 16 + 1] |= VAG_END | VAG_REPEAT;
    } else {
        out[(blocks - 1) * 16 + 1] |= VAG_END;
    }
    *size = blocks * 16;
    return out;
}

// The lambda captures nothing, as a plain function pointer requires; its read position travels
// through ud.
uint8_t* vagEncode(const int16_t* pcm, size_t frames, long loopStart, size_t* size) {
    if (!pcm) return nullptr;
    const int16_t* at = pcm;
    return vagEncodeFrom([](void* ud) { return *(*static_cast<const int16_t**>(ud))++; }, &at, frames, loopStart, size);
}
