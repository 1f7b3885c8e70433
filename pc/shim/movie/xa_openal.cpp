// The XA stream's OpenAL output: one source with eight 20 ms buffers at
// 37800 Hz, opened at the first chunk and kept for the run (a failed opening
// is tried again at the next stream). The sound output is opened once a run,
// so the context the source lives in stays current. It is only used under
// the stream's lock.
#include <AL/al.h>
#include <AL/alc.h>

#include <cstdlib>

#include "pc/snd_debug.h"
#include "pc/snd_volume.h"
#include "pc/snd_xa.h"

namespace {

constexpr int kBufs = 8;

struct XaAl {
    ALuint source = 0;
    ALuint bufs[kBufs] = {};
    bool used[kBufs] = {};
    int frames[kBufs] = {};
    bool ready = false, failed = false;
    int channels = 0;
    long dropped = 0;
    ALCcontext* context = nullptr;  // the one the source lives in
    // Opened here when no sound output was there, given back by a close.
    ALCdevice* ownDevice = nullptr;
    ALCcontext* ownContext = nullptr;
};

XaAl xaAl;

void failNoSource(ALenum err) {
    sndDebugLine("xa openal: no source (al error 0x%x, no audio device?)\n", unsigned(err));
    xaAl.failed = true;
}

ALenum formatFor(int channels) { return channels == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16; }

float movieGain() { return float(sndUserGainPermille(SND_VOL_MOVIE)) / 1000.0f; }

// Without a context of the sound library's (tests, sound not started) the
// stream opens the default device itself.
bool haveContext() {
    if (alcGetCurrentContext()) return true;
    ALCdevice* dev = alcOpenDevice(nullptr);
    if (!dev) return false;
    ALCcontext* ctx = alcCreateContext(dev, nullptr);
    if (ctx && alcMakeContextCurrent(ctx)) {
        xaAl.ownDevice = dev;
        xaAl.ownContext = ctx;
        return true;
    }
    if (ctx) alcDestroyContext(ctx);
    alcCloseDevice(dev);
    return false;
}

void xaAlOpen(int channels) {
    if (getenv("QZK_SND_MUTE")) {
        sndDebugLine("xa openal: muted (QZK_SND_MUTE), acting as no device\n");
        xaAl.failed = true;
        return;
    }
    if (!haveContext()) {
        failNoSource(AL_INVALID_OPERATION);
        return;
    }
    alGetError();
    alGenSources(1, &xaAl.source);
    ALenum err = alGetError();
    if (err != AL_NO_ERROR) {
        failNoSource(err);
        return;
    }
    alGenBuffers(kBufs, xaAl.bufs);
    err = alGetError();
    if (err != AL_NO_ERROR) {
        alDeleteSources(1, &xaAl.source);
        sndDebugLine("xa openal: no buffers (al error 0x%x)\n", unsigned(err));
        xaAl.failed = true;
        return;
    }
    alSourcef(xaAl.source, AL_PITCH, 1.0f);
    alSourcef(xaAl.source, AL_GAIN, movieGain());
    alSourcei(xaAl.source, AL_LOOPING, AL_FALSE);
    xaAl.channels = channels;
    xaAl.context = alcGetCurrentContext();
    xaAl.ready = true;
    sndDebugLine("xa openal source=%u %d ch %d Hz\n", xaAl.source, channels, SND_XA_RATE);
}

void recycle() {
    ALint done = 0;
    alGetSourcei(xaAl.source, AL_BUFFERS_PROCESSED, &done);
    while (done-- > 0) {
        ALuint b = 0;
        alSourceUnqueueBuffers(xaAl.source, 1, &b);
        for (int i = 0; i < kBufs; i++)
            if (xaAl.bufs[i] == b) xaAl.used[i] = false;
    }
}

void dropQueue() {
    alSourceStop(xaAl.source);
    alSourcei(xaAl.source, AL_BUFFER, 0);
    for (int i = 0; i < kBufs; i++) xaAl.used[i] = false;
}

void xaAlSamples(void*, const int16_t* pcm, int count, int channels) {
    if (xaAl.failed) return;
    if (!xaAl.ready) xaAlOpen(channels);
    if (!xaAl.ready) return;
    alSourcef(xaAl.source, AL_GAIN, movieGain());
    recycle();
    // A queue holds one format only: a stream of the other channel count
    // starts its own queue.
    if (channels != xaAl.channels) {
        dropQueue();
        xaAl.channels = channels;
    }
    int slot = -1;
    for (int i = 0; i < kBufs && slot < 0; i++)
        if (!xaAl.used[i]) slot = i;
    if (slot < 0) {
        if (xaAl.dropped++ == 0)
            sndDebugLine("xa openal: queue full, dropping chunks (ch=%d frames=%d)\n", channels, count / channels);
        return;
    }
    alBufferData(xaAl.bufs[slot], formatFor(channels), pcm, ALsizei(count * 2), SND_XA_RATE);
    alSourceQueueBuffers(xaAl.source, 1, &xaAl.bufs[slot]);
    xaAl.used[slot] = true;
    xaAl.frames[slot] = count / channels;
    ALint state = 0;
    alGetSourcei(xaAl.source, AL_SOURCE_STATE, &state);
    if (state != AL_PLAYING) alSourcePlay(xaAl.source);
}

int xaAlSpace(void*) {
    if (xaAl.failed) return -1;
    if (!xaAl.ready) return SND_XA_CHUNK;
    recycle();
    int idle = 0;
    for (bool u : xaAl.used) idle += !u;
    return idle * SND_XA_CHUNK;
}

int xaAlQueued(void*) {
    if (xaAl.failed) return -1;
    if (!xaAl.ready) return 0;
    recycle();
    int frames = 0;
    for (int i = 0; i < kBufs; i++)
        if (xaAl.used[i]) frames += xaAl.frames[i];
    return frames;
}

void xaAlStop(void*) {
    if (xaAl.ready) dropQueue();
}

}  // namespace

const SndXaSink xaAlSink = {xaAlSamples, xaAlSpace, xaAlQueued, xaAlStop};

long xaAlDroppedChunks() { return xaAl.dropped; }

void xaAlRetry() { xaAl.failed = false; }

void xaAlClose() {
    // Names are the context's own: in another one they would be other objects.
    if (xaAl.ready && alcGetCurrentContext() == xaAl.context) {
        dropQueue();
        alDeleteSources(1, &xaAl.source);
        alDeleteBuffers(kBufs, xaAl.bufs);
    }
    if (xaAl.ownContext) {
        if (alcGetCurrentContext() == xaAl.ownContext) alcMakeContextCurrent(nullptr);
        alcDestroyContext(xaAl.ownContext);
        alcCloseDevice(xaAl.ownDevice);
    }
    xaAl = XaAl{};
}
