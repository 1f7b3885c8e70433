// Replaced samples play as PCM voices beside the sound chip's emulation.
#include "pc/audio_mod.h"
#include "pc/vag.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// One per voice. The source is made on the first play and then reused; buf remembers which buffer
// was last attached, so that a release can find it.
struct AmPcmAl {
    ALuint src;
    ALuint buf;
};

// Set by audioModPcmPlay and cleared by a stop or a change of backend. A sample that runs out by
// itself leaves it at 1.
uint8_t amPcmActive[AM_PCM_VOICES];
AmPcmAl amPcmAl[AM_PCM_VOICES];

bool haveContext() { return alcGetCurrentContext() != nullptr; }

int alPcmUpload(void*, const int16_t* pcm, uint32_t frames, long loopStart) {
    // The upper bound keeps frames * 2, the size in bytes, within a signed 32-bit ALsizei.
    if (!haveContext() || frames < 1 || frames > 0x3FFFFFFF) return 0;
    // Clears any older error, so that the checks below see only those of this upload.
    alGetError();
    ALuint b = 0;
    alGenBuffers(1, &b);
    if (alGetError() != AL_NO_ERROR) return 0;
    alBufferData(b, AL_FORMAT_MONO16, pcm, static_cast<ALsizei>(frames * 2), 44100);
    if (loopStart >= 0 && static_cast<uint32_t>(loopStart) < frames) {
        // The end point is exclusive, so the loop runs through the last frame. The points are set
        // here because OpenAL refuses to change them once the buffer is attached to a source.
        ALint points[2] = {static_cast<ALint>(loopStart), static_cast<ALint>(frames)};
        alBufferiv(b, AL_LOOP_POINTS_SOFT, points);
    }
    if (alGetError() != AL_NO_ERROR) {
        alDeleteBuffers(1, &b);
        return 0;
    }
    return static_cast<int>(b);
}

// OpenAL will not delete a buffer that a source still holds, so each voice using it is stopped and
// detached first.
void alPcmRelease(void*, int buffer) {
    if (!haveContext()) return;
    for (AmPcmAl& v : amPcmAl)
        if (v.src && v.buf == static_cast<ALuint>(buffer)) {
            alSourceStop(v.src);
            alSourcei(v.src, AL_BUFFER, 0);
            v.buf = 0;
        }
    ALuint b = static_cast<ALuint>(buffer);
    alDeleteBuffers(1, &b);
}

void alPcmGain(ALuint src, int left, int right) {
    float x, z, gain;
    audioModPcmPlace(left, right, &x, &z, &gain);
    alSource3f(src, AL_POSITION, x, 0.0f, z);
    alSourcef(src, AL_GAIN, gain);
}

void alPcmPlay(void*, int voice, int buffer, int loops, int pitch, int left, int right) {
    if (!haveContext()) return;
    AmPcmAl* v = &amPcmAl[voice];
    if (!v->src) {
        alGenSources(1, &v->src);
        alSourcei(v->src, AL_SOURCE_RESAMPLER_SOFT, 2);
        // Positions are relative to the listener, so the panning from audioModPcmPlace holds
        // wherever the listener is.
        alSourcei(v->src, AL_SOURCE_RELATIVE, AL_TRUE);
    }
    // A source must not be playing when its buffer is changed, so the stop comes first.
    alSourceStop(v->src);
    alSourcei(v->src, AL_BUFFER, 0);
    alSourcei(v->src, AL_BUFFER, buffer);
    v->buf = static_cast<ALuint>(buffer);
    alSourcei(v->src, AL_LOOPING, loops ? AL_TRUE : AL_FALSE);
    alPcmGain(v->src, left, right);
    // 4096 is normal speed; 2048 gives 0.5, an octave lower.
    alSourcef(v->src, AL_PITCH, pitch / 4096.0f);
    alSourcePlay(v->src);
}

void alPcmVolume(void*, int voice, int left, int right) {
    if (haveContext() && amPcmAl[voice].src) alPcmGain(amPcmAl[voice].src, left, right);
}

void alPcmPitch(void*, int voice, int pitch) {
    if (haveContext() && amPcmAl[voice].src) alSourcef(amPcmAl[voice].src, AL_PITCH, pitch / 4096.0f);
}

void alPcmStop(void*, int voice) {
    if (haveContext() && amPcmAl[voice].src) alSourceStop(amPcmAl[voice].src);
}

// Filled by position, so the order must match the members of AudioModPcmBackend.
const AudioModPcmBackend amAlPcm = {alPcmUpload, alPcmRelease, alPcmPlay, alPcmVolume, alPcmPitch, alPcmStop};
const AudioModPcmBackend* gPcm = &amAlPcm;
void* gPcmCtx;

bool voiceOk(int voice) { return voice >= 0 && voice < AM_PCM_VOICES; }

}  // namespace

// Null brings back the OpenAL backend. The flags are cleared without stopping any voice, so call
// audioModPcmStopAll first if sounds may be playing.
void audioModSetPcmBackend(const AudioModPcmBackend* backend, void* ctx) {
    gPcm = backend ? backend : &amAlPcm;
    gPcmCtx = backend ? ctx : nullptr;
    memset(amPcmActive, 0, sizeof amPcmActive);
}

void audioModPcmPlace(int left, int right, float* x, float* z, float* gain) {
    if (left <= 0 && right <= 0) {
        *x = 0;
        *z = -1;
        *gain = 0;
        return;
    }
    double l = left / 16384.0, r = right / 16384.0;
    // Clamping keeps acos and asin within their domain; a negative side counts as silent.
    l = l < 0 ? 0 : l > 1 ? 1 : l;
    r = r < 0 ? 0 : r > 1 ? 1 : r;
    // Equal volumes give p = 0, straight ahead, at any level. Left 16384 with right 0 gives p =
    // -0.5, so x is -1.5 and the gain 0.5; the right side alone mirrors it.
    double p = ((std::acos(l) + std::asin(r)) / M_PI * 2 - 1) * 0.5;
    *x = static_cast<float>(3 * p);
    *z = static_cast<float>(-std::sqrt(1 - p * p));
    *gain = static_cast<float>((l + r) / 2);
}

// Decodes 16-byte blocks into 28 samples each and uploads them. Returns a buffer id above 0, or 0
// on any failure.
int audioModPcmBuffer(const uint8_t* adpcm, size_t size, int loops) {
    if (!adpcm || size < 16) return 0;
    int16_t* pcm = static_cast<int16_t*>(malloc(size / 16 * 28 * sizeof(int16_t)));
    if (!pcm) return 0;
    size_t frames = vagDecodeBlocks(adpcm, size, pcm);
    long loopStart = -1;
    if (loops) {
        loopStart = 0;
        // Looks for the first block marked as loop start, up to the end block. A mark in the third
        // block, b = 32, gives frame 56; with no mark the loop starts at 0.
        for (size_t b = 0; b + 16 <= size; b += 16) {
            uint8_t flags = adpcm[b + 1];
            if (flags & VAG_LOOP_START) {
                loopStart = static_cast<long>(b / 16 * 28);
                break;
            }
            if (flags & VAG_END) break;
        }
    }
    int id = frames ? gPcm->upload(gPcmCtx, pcm, static_cast<uint32_t>(frames), loopStart) : 0;
    // Freed right after the upload, so a backend must have copied the samples by the time it
    // returns.
    free(pcm);
    return id < 0 ? 0 : id;
}

// Ignores 0, so the result of a failed audioModPcmBuffer can be passed in.
void audioModPcmRelease(int buffer) {
    if (buffer > 0) gPcm->release(gPcmCtx, buffer);
}

void audioModPcmPlay(int voice, int buffer, int loops, int pitch, int volL, int volR) {
    if (!voiceOk(voice) || buffer < 1) return;
    gPcm->play(gPcmCtx, voice, buffer, loops, pitch, volL, volR);
    amPcmActive[voice] = 1;
}

int audioModPcmActive(int voice) { return voiceOk(voice) && amPcmActive[voice]; }

void audioModPcmVolume(int voice, int volL, int volR) {
    if (audioModPcmActive(voice)) gPcm->volume(gPcmCtx, voice, volL, volR);
}

void audioModPcmPitch(int voice, int pitch) {
    if (audioModPcmActive(voice)) gPcm->pitch(gPcmCtx, voice, pitch);
}

// Returns 1 only if the voice was marked active, so a second stop gives 0 and does not reach the
// backend.
int audioModPcmStop(int voice) {
    if (!audioModPcmActive(voice)) return 0;
    gPcm->stop(gPcmCtx, voice);
    amPcmActive[voice] = 0;
    return 1;
}

void audioModPcmStopAll() {
    for (int v = 0; v < AM_PCM_VOICES; v++) audioModPcmStop(v);
}
