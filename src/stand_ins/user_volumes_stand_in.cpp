/*
 * Reports a fixed gain of 1000 permille, and opens the default OpenAL device with a current
 * context unless one is already current.
 */
#include "stand_ins/user_volumes_stand_in.h"

#include <AL/alc.h>

int standInUserGainPermille(int which) { return 1000; }

void standInVoiceLayerStart() {
    if (alcGetCurrentContext()) return;
    ALCdevice* dev = alcOpenDevice(nullptr);
    if (!dev) return;
    ALCcontext* ctx = alcCreateContext(dev, nullptr);
    if (!ctx || !alcMakeContextCurrent(ctx)) {
        // The context goes first, since OpenAL does not close a device that still has one.
        if (ctx) alcDestroyContext(ctx);
        alcCloseDevice(dev);
    }
}
