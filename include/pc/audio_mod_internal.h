// State shared by the audio-mod modules.
#pragma once

#include "pc/audio_mod.h"
#include "pc/wav.h"

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <mutex>

struct AmState {
    int haveIo;
    AudioModIo io;
    uint32_t rejected[AM_REJECT_MAX];
    int rejectedCount;
    // While a mod is checked: its folder is the only one searched.
    const char* onlyDir;
    const char* onlyName;
};

extern AmState amState;
extern std::mutex amLock;

bool amBankNameUsable(const char* bank);
// Looks for rel in the audio folder of the i-th mod searched: 1 with the path
// and the mod's name, 0 when that mod lacks it, -1 past the last mod.
int amFindFile(int i, const char* rel, char* out, size_t cap, const char** modName);
// Reports an unusable file once per path.
void amReject(const char* path, const char* modName, const char* rel, const char* reason);
// Says once per path that a file's data chunk runs past its end (it plays
// what it holds), when it does.
void amSayCut(const char* path, const char* modName, const char* rel, const WavInfo& info);
// 1 when the song at path opens as the game plays it, else 0 with why.
int amSongTakes(const char* path, char* why, size_t cap);
// The loop of a JSON file beside a song: 1 with the frames, 0 with the reason.
int amJsonLoop(const char* text, size_t len, uint32_t frames, uint32_t* loopStart, uint32_t* loopEnd, char* why,
               size_t cap);

// What a kept conversion of a WAV is made for: the key of the program's build
// and the file's bytes, and the file as it was when they were read.
struct AmSource {
    uint64_t key;
    struct stat st;
};
// 1 with the source of the WAV at path, or 0 when nothing is kept (no
// folder to keep in) or the file cannot be read whole.
int amSourceOf(const char* path, AmSource* out);
// 1 with the sample kept for that source and the WAV's info its log lines
// give, or 0 when no whole kept file is made for it.
int amKeptTake(const char* path, const AmSource& src, AudioModVag* out, WavInfo* info);
// Keeps the sample converted from the source, unless the WAV changed since
// it was read (a folder that cannot be written is said once).
void amKeptPut(const char* path, const AmSource& src, const AudioModVag& vag, const WavInfo& info);
