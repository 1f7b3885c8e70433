// Output streams of replacement songs: queued OpenAL buffers, or silence
// while the mod tools look at a mod.
#include "pc/audio_mod.h"
#include "pc/snd_voice.h"

#include <AL/al.h>

#include <cstdlib>
#include <cstring>

namespace {

enum { kStreams = 4, kBufs = 8 };

// A zeroed entry is a free one. busy[i] is set while bufs[i] sits in the source's queue, and
// frames[i] counts only during that time.
struct AmAl {
    int used;
    ALuint src;
    ALuint bufs[kBufs];
    int frames[kBufs];
    int busy[kBufs];
    int channels;
    int rate;
    int paused;
};

AmAl amAl[kStreams];

// An id out of range or already closed gives nullptr, and the calls below then do nothing or
// return 0.
AmAl* streamOf(int id) { return id >= 0 && id < kStreams && amAl[id].used ? &amAl[id] : nullptr; }

int alOpenStream(void*, int channels, int rate) {
    if (getenv("QZK_SND_MUTE")) return -1;
    sndInit();
    int id = -1;
    for (int i = 0; i < kStreams && id < 0; i++)
        if (!amAl[i].used) id = i;
    if (id < 0 || channels < 1 || channels > 2 || rate <= 0) return -1;
    AmAl* s = &amAl[id];
    memset(s, 0, sizeof *s);
    // Clears any older error, so that the check after alGenSources sees that call's result alone.
    alGetError();
    alGenSources(1, &s->src);
    if (alGetError() != AL_NO_ERROR) return -1;
    alGenBuffers(kBufs, s->bufs);
    if (alGetError() != AL_NO_ERROR) {
        alDeleteSources(1, &s->src);
        return -1;
    }
    alSourcei(s->src, AL_SOURCE_RELATIVE, AL_TRUE);
    alSourcei(s->src, AL_LOOPING, AL_FALSE);
    alSourcef(s->src, AL_GAIN, 0.0f);
    // The entry is claimed only once the source and its buffers exist; the failures above leave it
    // free.
    s->used = 1;
    s->channels = channels;
    s->rate = rate;
    return id;
}

// Takes the finished buffers off the source and frees their slots. OpenAL does not let a buffer be
// refilled while it is still queued.
void alRecycle(AmAl* s) {
    ALint done = 0;
    alGetSourcei(s->src, AL_BUFFERS_PROCESSED, &done);
    while (done-- > 0) {
        ALuint b = 0;
        alSourceUnqueueBuffers(s->src, 1, &b);
        for (int i = 0; i < kBufs; i++)
            if (s->bufs[i] == b) s->busy[i] = 0;
    }
}

int alRoom(void*, int id) {
    AmAl* s = streamOf(id);
    if (!s) return 0;
    alRecycle(s);
    int room = 0;
    // Room goes by whole buffers, since each alQueue call takes one however short its chunk is:
    // three free buffers give 3 * AM_TRACK_FRAMES.
    for (int i = 0; i < kBufs; i++) room += s->busy[i] ? 0 : AM_TRACK_FRAMES;
    return room;
}

// Copies one chunk into one free buffer. It does not recycle by itself, so alRoom has to come
// first; with no free buffer the chunk is dropped.
void alQueue(void*, int id, const int16_t* pcm, int frames) {
    AmAl* s = streamOf(id);
    if (!s || frames <= 0) return;
    int slot = -1;
    for (int i = 0; i < kBufs && slot < 0; i++)
        if (!s->busy[i]) slot = i;
    if (slot < 0) return;
    ALenum fmt = s->channels == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16;
    alBufferData(s->bufs[slot], fmt, pcm, frames * s->channels * 2, s->rate);
    alSourceQueueBuffers(s->src, 1, &s->bufs[slot]);
    s->busy[slot] = 1;
    s->frames[slot] = frames;
    ALint state = 0;
    alGetSourcei(s->src, AL_SOURCE_STATE, &state);
    // A source that ran dry has stopped by itself and needs a new start. A paused stream only
    // fills up.
    if (state != AL_PLAYING && !s->paused) alSourcePlay(s->src);
}

int alQueued(void*, int id) {
    AmAl* s = streamOf(id);
    if (!s) return 0;
    alRecycle(s);
    int n = 0;
    // A buffer counts in full until it has finished playing, so 0 means that nothing is left to
    // hear.
    for (int i = 0; i < kBufs; i++) n += s->busy[i] ? s->frames[i] : 0;
    return n;
}

void alGain(void*, int id, int permille) {
    if (AmAl* s = streamOf(id)) alSourcef(s->src, AL_GAIN, permille / 1000.0f);
}

void alPause(void*, int id, int on) {
    AmAl* s = streamOf(id);
    if (!s) return;
    s->paused = on != 0;
    if (s->paused) {
        alSourcePause(s->src);
        return;
    }
    ALint state = 0;
    alGetSourcei(s->src, AL_SOURCE_STATE, &state);
    if (state != AL_PLAYING && alQueued(nullptr, id) > 0) alSourcePlay(s->src);
}

void alCloseStream(void*, int id) {
    AmAl* s = streamOf(id);
    if (!s) return;
    alSourceStop(s->src);
    // Detaches the buffers first, because OpenAL refuses to delete buffers that a source still
    // holds.
    alSourcei(s->src, AL_BUFFER, 0);
    alDeleteSources(1, &s->src);
    alDeleteBuffers(kBufs, s->bufs);
    memset(s, 0, sizeof *s);
}

int vSinkOpen(void*, int, int) { return 1; }
// With no room reported, trackPump never reads or queues any audio, while opening a song still
// succeeds.
int vSinkRoom(void*, int) { return 0; }
void vSinkQueue(void*, int, const int16_t*, int) {}
int vSinkQueued(void*, int) { return 0; }
void vSinkGain(void*, int, int) {}
void vSinkPause(void*, int, int) {}
void vSinkClose(void*, int) {}

const AudioModSink amAlSink = {alOpenStream, alRoom, alQueue, alQueued, alGain, alPause, alCloseStream};
const AudioModSink amSilentSink = {vSinkOpen, vSinkRoom, vSinkQueue, vSinkQueued, vSinkGain, vSinkPause, vSinkClose};

const AudioModSink* gSink = &amAlSink;
void* gSinkCtx;

}  // namespace

void audioModSetSink(const AudioModSink* sink, void* ctx) {
    gSink = sink ? sink : &amAlSink;
    gSinkCtx = sink ? ctx : nullptr;
}

const AudioModSink* audioModSilentSink() { return &amSilentSink; }

const AudioModSink* audioModSinkInUse(void** ctx) {
    *ctx = gSinkCtx;
    return gSink;
}
