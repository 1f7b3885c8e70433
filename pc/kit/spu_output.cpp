// The voices' mix goes to one streaming OpenAL source: a feeder thread keeps a
// few short buffers queued, rendering each as the source hands it back.
#include <AL/al.h>
#include <AL/alc.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <thread>

#include "libspu.h"
#include "spu_internal.h"

namespace {

// Streams the rendered mix in a loop: opening fills and queues the buffers and starts a feeder
// thread, which refills each buffer the source has finished and queues it again. One mutex orders
// opening and closing; a second is held by the feeder during each pass and by the streaming
// switch. Closing joins the feeder before it touches the OpenAL objects.
constexpr int kBuffers = 4;
constexpr int kFrames = 1024;  // about 23 ms each

struct Output {
    std::mutex m;  // open and close
    ALCdevice* device = nullptr;
    ALCcontext* context = nullptr;
    ALuint source = 0;
    ALuint buffers[kBuffers] = {};
    std::thread feeder;
    std::atomic<bool> stop{false};
    std::mutex feedM;  // held while the feeder renders
    bool streaming = true;

    // Closing at exit joins the feeder; destroying a thread that is still joinable would end the
    // program.
    ~Output() { close(); }

    void fill(ALuint buffer) {
        short pcm[kFrames * 2];
        PsyX_SPU_Render(pcm, kFrames);
        alBufferData(buffer, AL_FORMAT_STEREO16, pcm, sizeof pcm, SPU_RATE);
        alSourceQueueBuffers(source, 1, &buffer);
    }

    void feed() {
        while (!stop.load()) {
            std::unique_lock<std::mutex> lock(feedM);
            if (streaming) {
                ALint done = 0;
                alGetSourcei(source, AL_BUFFERS_PROCESSED, &done);
                while (done-- > 0) {
                    ALuint b;
                    alSourceUnqueueBuffers(source, 1, &b);
                    fill(b);
                }
                ALint state = 0;
                alGetSourcei(source, AL_SOURCE_STATE, &state);
                // A source that ran out of buffers stops by itself and must be started again once
                // refilled.
                if (state != AL_PLAYING) alSourcePlay(source);
            }
            // Unlocked before the sleep so that PsyX_SPU_SetStreaming can get in between passes.
            lock.unlock();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    int open() {
        if (device) return 1;
        device = alcOpenDevice(nullptr);
        if (!device) {
            fprintf(stderr, "snd: no OpenAL device: voices play silently\n");
            return 0;
        }
        context = alcCreateContext(device, nullptr);
        if (!context || !alcMakeContextCurrent(context)) {
            fprintf(stderr, "snd: OpenAL context refused: voices play silently\n");
            if (context) alcDestroyContext(context);
            alcCloseDevice(device);
            context = nullptr;
            device = nullptr;
            return 0;
        }
        alGenSources(1, &source);
        alGenBuffers(kBuffers, buffers);
        // All four are queued before the thread starts, about 93 ms of sound in hand.
        for (ALuint b : buffers) fill(b);
        alSourcePlay(source);
        stop = false;
        feeder = std::thread([this] { feed(); });
        return 1;
    }

    void close() {
        if (!device) return;
        stop = true;
        // The feeder uses the source and buffers, so it must be gone before they are deleted. It
        // locks feedM and not m, so joining it under m cannot deadlock.
        if (feeder.joinable()) feeder.join();
        alSourceStop(source);
        alDeleteSources(1, &source);
        alDeleteBuffers(kBuffers, buffers);
        alcMakeContextCurrent(nullptr);
        alcDestroyContext(context);
        alcCloseDevice(device);
        context = nullptr;
        device = nullptr;
    }
};

Output& output() {
    static Output o;
    return o;
}

}  // namespace

int spuOutputOpen() {
    Output& o = output();
    std::lock_guard<std::mutex> lock(o.m);
    return o.open();
}

void spuOutputClose() {
    Output& o = output();
    std::lock_guard<std::mutex> lock(o.m);
    o.close();
}

void PsyX_SPU_SetStreaming(int on) {
    Output& o = output();
    // Waits for a pass in progress, so once this returns with streaming off the feeder renders
    // nothing more; buffers already queued still play out.
    std::lock_guard<std::mutex> lock(o.feedM);
    o.streaming = on != 0;
}
