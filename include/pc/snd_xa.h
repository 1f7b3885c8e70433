// Streamed XA ADPCM sound: raw disc sectors filtered to one file and channel,
// decoded at 37800 Hz into a small ring and handed to an output sink from the
// vertical-blank tick. The frames played are the clock movies pace to.
#pragma once

#include <cstddef>
#include <cstdint>

enum { SND_XA_RAW = 2352, SND_XA_SECTOR_SAMPLES = 4032, SND_XA_CHUNK = 756, SND_XA_RATE = 37800 };

struct SndXaSector {
    int kind;  // 1 XA audio, 2 video or data, 0 other
    uint8_t file, channel, submode, coding;
};

struct SndXaChannel {
    int old, older;
};

struct SndXaState {
    SndXaChannel channel[2];
};

// samples: count is frames x channels; space: frames the sink takes now,
// negative without a device; queued: frames not yet played, negative when
// the sink cannot tell; stop: drop what is queued. space, queued and stop
// may be null.
struct SndXaSink {
    void (*samples)(void* ctx, const int16_t* pcm, int count, int channels);
    int (*space)(void* ctx);
    int (*queued)(void* ctx);
    void (*stop)(void* ctx);
};

typedef int (*SndXaReadFn)(void* ctx, int32_t sector, uint8_t* buf2352);
typedef int (*SndXaPcmFn)(void* ctx, int16_t* pcm, int frames);

extern const SndXaSink xaAlSink;
// Chunks the OpenAL sink dropped for a full queue.
long xaAlDroppedChunks();
// An output that could not be opened (no device, muted) is tried again when
// the next stream starts.
void xaAlRetry();
// Gives the output back (under the stream's lock): see sndXaCloseOpenAl.
void xaAlClose();

int sndXaClassify(const uint8_t* raw, size_t length, SndXaSector* out);
void sndXaResetState(SndXaState* state);
// Samples written (4032 a sector), or -1.
int sndXaDecodeAudio(const uint8_t* raw, size_t length, int16_t* pcm, int capacity, SndXaState* state);

void sndXaSetSource(SndXaReadFn read, void* ctx);
void sndXaSetPcm(int channels, SndXaPcmFn read, void* ctx);
void sndXaSetSink(const SndXaSink* sink, void* ctx);
void sndXaUseOpenAl();
// Gives the OpenAL output back: its source and buffers, and the device it
// opened itself when no sound output was there; the next stream opens it
// afresh, in the context current then and with the mute switch as it is then.
// A run keeps its output to the end; a test leaves the process as it found it.
void sndXaCloseOpenAl();

void sndXaArm(int32_t sector);
void sndXaStart();
void sndXaStop();
void sndXaTick();

long sndXaPosition();
long sndXaQueuedFrames();
long sndXaUnderruns();
int sndXaActive();
