// Mods that replace the game's sounds with WAV recordings: single bank
// samples ("vag_NNN.wav", played as PCM voices) and whole sequence records
// ("seq_<package>_<record>.wav", streamed songs), with their two outputs.
#pragma once

#include "pc/wav.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>

// ---- Replacement samples and songs ----

struct AudioModIo {
    // Writes the folder name of the bank in slot 0-2; non-zero when it did.
    int (*slotBank)(void* ud, int slot, char* name, size_t cap);
    void* ud;
};

struct AudioModVag {
    uint8_t* adpcm;  // malloc'd, owned by the receiver
    size_t size;
    int loops;
    unsigned long frames;
};

enum { AM_TRACKS = 4, AM_TRACK_FRAMES = 4096, AM_BANK_NAME = 24, AM_REJECT_MAX = 64 };

struct AmReader {
    FILE* f;          // open while streamed, else null
    WavInfo info;
    int16_t* pcm;     // the whole song when it is held in memory
    uint32_t pos;     // next frame
    int loop;
    uint32_t loopStart;
    uint32_t loopEnd;  // last frame of the loop
};

struct AmTrack {
    int used;
    int serial;
    int id;  // output stream
    int music;
    int permille;
    int paused;
    int eof;
    AmReader rd;
    int16_t* buf;  // AM_TRACK_FRAMES interleaved frames
};

// Installs the bank-name callback (null clears it); empties the bank names
// and the list of rejected files.
void audioModSetup(const AudioModIo* io);
void audioModBankOpened(int slot);
void audioModBankClosed(int slot);
// The bank folder of a slot; "" when none or outside 0-2.
const char* audioModBankOf(int slot);
// 1 with the sample's replacement in out, else 0.
int audioModVagReplacement(const char* bank, int sample, AudioModVag* out);
// The folder where converted samples are kept from one run to the next (made
// when first written); null or "" keeps none, and each is converted whenever
// its bank opens.
void audioModKeepIn(const char* dir);

// A handle above 0 for a song that replaces the record, else 0.
int audioModTrackStart(const char* bank, int ordinal, int record, int loopForever, int music, int permille);
void audioModTrackLevel(int handle, int permille);
void audioModTrackPause(int handle, int on);
void audioModTrackStop(int handle);
int audioModTrackActive(int handle);
// Feeds every track's stream; called from the vertical-blank hook.
void audioModPump();
// The most bytes of PCM a song holds in memory; 0 means 8 MiB.
void audioModSetMemLimit(size_t bytes);
// 1 when the file at path (rel from the audio folder: "<BANK>/<name>") is a
// sample or a song the game plays in place of the disc's, as its reader
// converts or opens it; else 0 with why (empty for a name never read).
int audioModFileTakes(const char* path, const char* rel, char* why, size_t cap);
// Recognised replacement files in a mod's audio folder; each is tried. A
// bank folder whose name bankNamed does not know (when given) is named as
// ignored, and nothing in it is tried.
int audioModValidate(const char* modDir, const char* modName, int (*bankNamed)(const char* folder));

// ---- Outputs ----

struct AudioModPcmBackend {
    int (*upload)(void* ctx, const int16_t* pcm, uint32_t frames, long loopStart);
    void (*release)(void* ctx, int buffer);
    void (*play)(void* ctx, int voice, int buffer, int loops, int pitch, int left, int right);
    void (*volume)(void* ctx, int voice, int left, int right);
    void (*pitch)(void* ctx, int voice, int pitch);
    void (*stop)(void* ctx, int voice);
};

struct AudioModSink {
    int (*open)(void* ctx, int channels, int rate);
    int (*room)(void* ctx, int id);
    void (*queue)(void* ctx, int id, const int16_t* pcm, int frames);
    int (*queued)(void* ctx, int id);
    void (*setGain)(void* ctx, int id, int permille);
    void (*pause)(void* ctx, int id, int on);
    void (*close)(void* ctx, int id);
};

enum { AM_PCM_VOICES = 32 };

// Null selects OpenAL. Installing a backend clears every voice's active flag.
void audioModSetPcmBackend(const AudioModPcmBackend* backend, void* ctx);
void audioModSetSink(const AudioModSink* sink, void* ctx);
// The silent sink the mod check plays songs on.
const AudioModSink* audioModSilentSink();
// The sink in force and its context (for a caller that swaps it for a while).
const AudioModSink* audioModSinkInUse(void** ctx);

int audioModPcmBuffer(const uint8_t* adpcm, size_t size, int loops);
void audioModPcmRelease(int buffer);
void audioModPcmPlay(int voice, int buffer, int loops, int pitch, int volL, int volR);
int audioModPcmActive(int voice);
void audioModPcmVolume(int voice, int volL, int volR);
void audioModPcmPitch(int voice, int pitch);
int audioModPcmStop(int voice);
void audioModPcmStopAll();

// Where a PCM voice sits for its two volumes (0-0x3FFF): x and z of the
// source position and its gain.
void audioModPcmPlace(int left, int right, float* x, float* z, float* gain);
