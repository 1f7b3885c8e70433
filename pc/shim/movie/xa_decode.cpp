// CD-ROM XA ADPCM sectors: the classification of a raw sector by its
// subheader and the 4-bit decoder of its 18 sound groups.
#include <cstring>
#include <initializer_list>

#include "pc/snd_xa.h"

namespace {

// A raw sector is first matched by sndXaClassify, then sndXaDecodeAudio walks the sound groups and
// turns each 4-bit code into a 16-bit sample through xaNibble. The prediction rests on a channel's
// last two samples, kept in the caller's SndXaState across units, groups and sectors. Sectors of
// one stream must therefore be decoded in order, with sndXaResetState before the first.
constexpr int kPayload = 24, kGroups = 18, kGroupBytes = 128;
const int xaPos[4] = {0, 60, 115, 98};
const int xaNeg[4] = {0, 0, -52, -55};

int xaDiv64(int v) { return v >> 6; }  // arithmetic shift: toward minus infinity

int16_t xaNibble(int nibble, int param, SndXaChannel* h) {
    int shift = param & 0x0F;
    if (shift > 12) shift = 9;
    int filter = (param >> 4) & 3;
    // Sign-extends the nibble: 0x9 gives 9 - 16 = -7.
    int n = (nibble & 0x0F) - ((nibble & 0x08) << 1);
    int s = (n * (1 << 12)) >> shift;
    s += xaDiv64(h->old * xaPos[filter] + h->older * xaNeg[filter] + 32);
    if (s < -32768) s = -32768;
    if (s > 32767) s = 32767;
    // The clamped value enters the history, so later predictions build on what was really put out.
    h->older = h->old;
    h->old = s;
    return (int16_t)s;
}

int nibbleOf(const uint8_t* group, int unit, int j) {
    // Rows of four bytes follow the 16 header bytes, two units to a byte: unit 5 in row 2 is the
    // high half of group[26].
    uint8_t b = group[16 + j * 4 + unit / 2];
    return unit & 1 ? b >> 4 : b & 0x0F;
}

}  // namespace

int sndXaClassify(const uint8_t* raw, size_t length, SndXaSector* out) {
    if (!raw || length < SND_XA_RAW) return 0;
    if (raw[0] != 0 || raw[11] != 0) return 0;
    for (int i = 1; i <= 10; i++)
        if (raw[i] != 0xFF) return 0;
    if (memcmp(raw + 16, raw + 20, 4) != 0) return 0;
    if (out) {
        out->file = raw[16];
        out->channel = raw[17];
        out->submode = raw[18];
        out->coding = raw[19];
        out->kind = (raw[18] & 0x04) ? 1 : (raw[18] & 0x0A) ? 2 : 0;
    }
    return 1;
}

void sndXaResetState(SndXaState* state) {
    if (state) memset(state, 0, sizeof *state);
}

int sndXaDecodeAudio(const uint8_t* raw, size_t length, int16_t* pcm, int capacity, SndXaState* state) {
    SndXaSector sec;
    if (!pcm || !state || capacity < SND_XA_SECTOR_SAMPLES) return -1;
    if (!sndXaClassify(raw, length, &sec) || sec.kind != 1) return -1;
    bool stereo = sec.coding & 1;
    int16_t* o = pcm;
    for (int g = 0; g < kGroups; g++) {
        const uint8_t* group = raw + kPayload + g * kGroupBytes;
        for (int b = 0; b < 4; b++) {
            int lo = 2 * b, hi = 2 * b + 1;
            if (stereo) {
                // The two units alternate sample by sample, giving interleaved frames with a
                // history for each channel; mono runs them one after the other through channel[0].
                for (int j = 0; j < 28; j++) {
                    *o++ = xaNibble(nibbleOf(group, lo, j), group[4 + lo], &state->channel[0]);
                    *o++ = xaNibble(nibbleOf(group, hi, j), group[4 + hi], &state->channel[1]);
                }
            } else {
                for (int unit : {lo, hi})
                    for (int j = 0; j < 28; j++) *o++ = xaNibble(nibbleOf(group, unit, j), group[4 + unit], &state->channel[0]);
            }
        }
    }
    return SND_XA_SECTOR_SAMPLES;
}
