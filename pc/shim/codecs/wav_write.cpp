/*
 * Builds a mono 16-bit PCM WAV file in one allocated block, with an optional smpl chunk after the
 * samples. The size is worked out first, then a cursor writes the fields in file order, so the two
 * must agree.
 */
#include "pc/wav.h"

#include <cstdlib>
#include <cstring>

#include "shared/le_bytes.h"

namespace {

// At two bytes a frame this keeps the chunk sizes within 32 bits.
constexpr uint32_t kWavWriteMaxFrames = 0x20000000;

// The header is written front to back: each field returns where the next one goes.
uint8_t* wavField32(uint8_t* p, uint32_t v) {
    leSet32(p, v);
    return p + 4;
}

uint8_t* wavField16(uint8_t* p, uint16_t v) {
    leSet16(p, v);
    return p + 2;
}

uint8_t* tag(uint8_t* p, const char* t) {
    memcpy(p, t, 4);
    return p + 4;
}

}  // namespace

uint8_t* wavBuild(const int16_t* pcm, uint32_t frames, int rate, const WavSmpl* smpl, size_t* len) {
    if (rate <= 0 || (!pcm && frames > 0) || frames > kWavWriteMaxFrames || !len) return nullptr;
    size_t smplData = !smpl ? 0 : smpl->hasLoop ? 60 : 36;
    // 100 frames with a loop take 44 + 200 + 8 + 60 = 312 bytes.
    size_t size = 44 + size_t(frames) * 2 + (smpl ? 8 + smplData : 0);
    // Zeroed memory matters: the fields the cursor skips, and the loop's last two, are never
    // written.
    uint8_t* file = static_cast<uint8_t*>(calloc(size, 1));
    if (!file) return nullptr;
    uint8_t* p = tag(file, "RIFF");
    p = wavField32(p, uint32_t(size - 8));
    p = tag(p, "WAVE");
    p = tag(p, "fmt ");
    p = wavField32(p, 16);
    p = wavField16(p, 1);
    p = wavField16(p, 1);
    p = wavField32(p, uint32_t(rate));
    p = wavField32(p, uint32_t(rate) * 2);
    p = wavField16(p, 2);
    p = wavField16(p, 16);
    p = tag(p, "data");
    p = wavField32(p, frames * 2);
    for (uint32_t i = 0; i < frames; i++) p = wavField16(p, uint16_t(pcm[i]));
    if (smpl) {
        p = tag(p, "smpl");
        p = wavField32(p, uint32_t(smplData));
        p += 8;  // manufacturer, product
        // The sample period in nanoseconds, rounded down: 44100 Hz gives 22675.
        p = wavField32(p, uint32_t(1000000000u / uint32_t(rate)));
        p = wavField32(p, smpl->rootNote);
        p = wavField32(p, smpl->fraction);
        p += 8;  // SMPTE format and offset
        p = wavField32(p, smpl->hasLoop ? 1 : 0);
        p += 4;  // sampler data
        if (smpl->hasLoop) {
            p += 8;  // cue point id, forward loop
            p = wavField32(p, smpl->loopStart);
            wavField32(p, smpl->loopEnd);
        }
    }
    *len = size;
    return file;
}
