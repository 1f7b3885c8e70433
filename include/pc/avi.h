// AVI 1.0 files of Motion-JPEG video with optional 16-bit PCM sound: a
// streaming writer (index and final header written at the end, every file
// kept under 2,000,000,000 bytes) and a reader that walks the movie data of
// any such file, whoever made it, and hands out pictures and sound.
#pragma once

#include <cstddef>
#include <cstdint>

// ---- writer ----

struct AviParams {
    int width;
    int height;
    int fps;         // 1-1000
    int channels;    // 0 for no sound, 1 or 2
    int sampleRate;  // Hz, above 0 with sound
    int aspectW;     // display aspect; stored only when both are above 0
    int aspectH;
};

struct AviWriter;

// Creates `path` new (a part file its caller renames into place: what stands
// at the name is removed first, portCreateTemp) and writes a provisional
// header; null for bad parameters or any failure (the file is removed again).
AviWriter* aviOpen(const char* path, const AviParams* p);
// Appends one JPEG picture; 0, or -1 (bad arguments, or the writer is or
// becomes failed: a failed writer refuses every later add).
int aviAddVideo(AviWriter* w, const uint8_t* jpeg, size_t len);
// Appends `frames` interleaved 16-bit sound frames; 0 or -1 as above. A
// writer without sound refuses without becoming failed.
int aviAddAudio(AviWriter* w, const int16_t* pcm, uint32_t frames);
// Writes the index and the final header, closes and frees; -1 when anything
// failed on the way (the incomplete file stays).
int aviClose(AviWriter* w);
// Closes and deletes the file and frees the writer; null is accepted.
void aviAbort(AviWriter* w);
uint32_t aviVideoFrames(const AviWriter* w);
uint64_t aviAudioFrames(const AviWriter* w);
uint64_t aviBytes(const AviWriter* w);

// ---- reader ----

struct AviInfo {
    int width;
    int height;
    uint32_t rate;  // frames per second = rate / scale
    uint32_t scale;
    int videoFrames;
    int hasAudio;
    int channels;
    int sampleRate;
    int64_t audioFrames;
};

struct AviReader;

// The reader, with its info copied to `info` when given; null with the
// reason in `err` (when given) for a file it cannot use.
AviReader* aviReadOpen(const char* path, AviInfo* info, char* err, size_t errCap);
const AviInfo* aviReadInfo(const AviReader* r);
// Size of picture `index`, or -1 for a bad reader or index.
long aviReadVideoSize(const AviReader* r, int index);
// Reads picture `index` into buf; its size, or -1 (bad index, cap too small,
// failed read).
long aviReadVideo(AviReader* r, int index, uint8_t* buf, size_t cap);
// Up to `frames` interleaved sound frames from frame `start`; the frames read.
int aviReadAudio(AviReader* r, int64_t start, int frames, int16_t* out);
void aviReadClose(AviReader* r);
