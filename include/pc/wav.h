// RIFF WAVE files of 16-bit PCM: a mono writer with an optional "smpl" chunk
// (root note and loop), and a reader of 1 or 2 channels, whole or as a
// stream of mono frames at another rate.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

struct WavSmpl {
    uint32_t rootNote;
    uint32_t fraction;
    int hasLoop;
    uint32_t loopStart;
    uint32_t loopEnd;
};

struct WavInfo {
    int channels;
    int rate;
    uint32_t frames;
    uint64_t dataOfs;
    int hasSmpl;
    uint32_t rootNote;
    int hasLoop;
    uint32_t loopStart;
    uint32_t loopEnd;  // last frame of the loop
    // Bytes the data chunk's size claims past the file's end: a cut file
    // plays what it holds, and its reader says so.
    uint64_t dataMissing;
};

// The whole mono file in a calloc buffer (freed by the caller), or null.
uint8_t* wavBuild(const int16_t* pcm, uint32_t frames, int rate, const WavSmpl* smpl, size_t* len);

// 0, or -1 with the reason in err. The file position afterwards is unspecified.
int wavInfoRead(FILE* f, WavInfo* info, char* err, size_t errCap);
// Reads up to n interleaved frames from frame `first`; returns the frames read.
uint32_t wavReadFrames(FILE* f, const WavInfo* info, uint32_t first, int16_t* out, uint32_t n);
// Every frame of the file as interleaved samples in a malloc buffer, or null
// with the reason in err.
int16_t* wavLoad(const char* path, WavInfo* info, char* err, size_t errCap);
// Mono at rate `to` in a malloc buffer, or null.
int16_t* wavResampleMono(const int16_t* pcm, uint32_t frames, int channels, int from, int to, uint32_t* outFrames);

// The same mono frames made one at a time from the file, read a window at a
// time, so that a long recording is never held whole.
struct WavMonoStream {
    FILE* f;
    WavInfo info;
    int to;
    uint32_t frames;  // mono frames at rate `to`
    uint32_t next;    // the next one wavMonoNext makes
    double r, v;
    int16_t* window;  // input frames base.. (have of them), interleaved
    uint32_t base, have;
    int cut;  // a frame could not be read: the data chunk is cut
};
// 0 with the file open (s->info read as wavLoad reads it), or -1 with the
// reason wavLoad gives, or "out of memory" where wavResampleMono fails.
int wavMonoOpen(const char* path, int to, WavMonoStream* s, char* err, size_t errCap);
// The next mono frame (0 past the last, and where the file fell short).
int16_t wavMonoNext(WavMonoStream* s);
void wavMonoClose(WavMonoStream* s);
