// The registry of the stages mods add: one record per "<mod>:<name>", the
// game modes given out once every stage is known, the lookups between key,
// mode and stage number, the fallback stage of a save made in a missing
// stage, the visited marks, and the save chunk that remembers a mod stage.
#pragma once

#include <cstddef>
#include <cstdint>

enum {
    MS_KEY_MAX = 100,
    MS_STAGES_MAX = 256,
    MS_MODE_FIRST = 0x300,
    MS_MODE_LAST = 0x3FF,
    MS_NUMBER_OFFSET = 0xED00,
    MS_FALLBACK_MODE = 541,
    MS_FALLBACK_X = 900,
    MS_FALLBACK_Y = 1000,
    MS_FALLBACK_DIR = 0,
};

struct MsStage {
    char key[MS_KEY_MAX + 1];
    int32_t mode;     // 0 until sealed, then 0x300 + index
    int32_t refused;  // a later check refused it; it keeps its place and mode
    int32_t fallbackMode, fallbackX, fallbackY, fallbackDir;
    int32_t textFile;
    int32_t packFile, layerFile;
    int32_t imageEntry, imageFile;
    int32_t soundBank;
    int32_t music;
    int32_t startX, startY, startDir;
    int32_t spriteColor[4];
    char bannerArea[MS_KEY_MAX + 1], bannerPlace[MS_KEY_MAX + 1];
    int32_t bannerAreaEntry, bannerPlaceEntry;
    void* objects;
    void* slots;
    void* battles;
    void* events;
    void* actors;
    void* images;
};

int msReset();
MsStage* msRegister(const char* key, char* why, size_t whyCap);
int msSeal();
int msIsSealed();
int msCount();
MsStage* msAt(int index);
MsStage* msByKey(const char* key);
MsStage* msByMode(int32_t mode);
int msRefuse(const char* key);
// The key of the stage of key's mod, not refused, nearest to key (a name
// typed wrong), or null.
const char* msNearest(const char* key);
int msIsModMode(int32_t mode);
int32_t msModeOfKey(const char* key);
int32_t msNumberOfMode(int32_t mode);
int32_t msNumberOfKey(const char* key);
int32_t msModeOfNumber(int32_t number);
const char* msKeyOfNumber(int32_t number);
void msFallbackOf(const MsStage* stage, int32_t* mode, int32_t* x, int32_t* y, int32_t* dir);
int msSetFiles(MsStage* stage, const uint8_t* layers, int32_t layersLen, const uint8_t* pack, int32_t packLen);
int32_t msLayerRef(const MsStage* stage, int32_t entry);
int msVisitedName(const char* key, char* out, size_t cap);
int msMarkVisited(int32_t mode);
int msVisited(const char* key);
// The "EXTS" chunk of a save: its length (0 when the block stands on no
// installed mod stage); with room it is written and the block rewritten to
// the fallback stage.
size_t msEncodeSaved(uint8_t* game, size_t length, uint8_t* out, size_t cap);
// 1 restored, 0 no chunk or the stage is missing (the block keeps its
// fallback), -1 a damaged chunk (the block is left as it is).
int msRestoreSaved(uint8_t* game, size_t length, const uint8_t* chunk, size_t chunkLen);
