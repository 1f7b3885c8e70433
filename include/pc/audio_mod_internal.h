// State shared by the audio-mod modules.
#pragma once

#include "pc/audio_mod.h"
#include "pc/wav.h"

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
// The loop of a JSON file beside a song: 1 with the frames, 0 with the reason.
int amJsonLoop(const char* text, size_t len, uint32_t frames, uint32_t* loopStart, uint32_t* loopEnd, char* why,
               size_t cap);
