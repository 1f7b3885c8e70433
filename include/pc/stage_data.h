// One field stage's data as the stage-mod layer holds it: header values,
// image placements, actors and their talks, trigger slots, events with their
// scripts, battle areas, the catch lists patches add, and notes; and its
// "stage-v1" JSON document. The record owns everything reachable from it.
#pragma once

#include <cstddef>
#include <cstdint>

struct StageCodeEnv;

// A code list's pairs without the end word; set 0 is an absent list.
struct SdList {
    uint16_t* w;
    int32_t n;
    int32_t set;
};

struct SdImage {
    int32_t x, y, imageX, imageY, u, v, clutX, clutY;
};

struct SdTalk {
    SdList cond;
    SdList actions;
    int32_t entry;
    char* preview;
};

struct SdActor {
    int32_t character, image, x, y, dir;
    SdList cond;
    SdTalk* talks;
    int32_t ntalks;
};

struct SdSlot {
    SdList cond;
    int32_t type, arg, x, y, dir, hideAnim, place, placeArg;
    int32_t hasArea, ax, ay, aw, ah, facing;
};

struct SdPreview {
    int32_t entry;
    char* text;
};

struct SdEvent {
    int32_t id;
    int32_t hasText, textFile, textEntry;
    int32_t hasScript;
    uint16_t* script;
    int32_t nscript;
    int32_t hasStart, hasEnd, isNew;
    SdPreview* previews;
    int32_t npreviews;
};

enum { SD_AREA_BATTLES = 8, SD_AREAS_MAX = 16, SD_NAME_CAP = 16 };

struct SdAreaBattle {
    int32_t encounter, stage, music;
};
struct SdArea {
    int32_t rate;
    SdAreaBattle b[SD_AREA_BATTLES];
};
struct SdBattles {
    int32_t present, place, serial, nareas;
    SdArea areas[SD_AREAS_MAX];
};

enum { SD_CATCH_NONE = 0, SD_CATCH_BATTLE = 1, SD_CATCH_ITEM = 2 };
struct SdCatch {
    int32_t kind, weight, encounter, stage, music, item;
};
struct SdCatchList {
    SdCatch* v;
    int32_t n;
    int32_t set;
};
struct SdFishSlot {
    int32_t slot;
    SdCatchList cell[2];
};
struct SdSpot {
    int32_t x, y;
};

struct SdStage {
    int32_t number;
    char name[SD_NAME_CAP];
    int32_t modes[4];
    int32_t nmodes;
    int32_t textFile;
    int32_t mapFile, sheetEntry, imageEntry, imageFile;
    int32_t soundBank, music;
    int32_t startX, startY, startDir;
    int32_t spriteColor[4];
    int32_t nobjects;
    SdImage* images;
    int32_t nimages;
    int32_t* extra;
    int32_t nextra;
    SdActor* actors;
    int32_t nactors;
    SdSlot* slots;
    int32_t nslots;
    SdEvent* events;
    int32_t nevents;
    SdBattles battles;
    SdFishSlot* fishing;
    int32_t nfishing;
    SdCatchList fishDefault[2];
    SdSpot* spots;
    int32_t nspots;
    SdCatchList prize[2];
    char** functions;
    int32_t nfunctions;
    char** notes;
    int32_t nnotes;
};

// A stage's totals, as the stage export reports them.
struct SdCounts {
    int32_t lists, pairs, scripts, words, talks;
};

void sdStageFree(SdStage* stage);
void sdActorFree(SdActor* actor);
void sdCatchListFree(SdCatchList* list);
int sdStageAddNote(SdStage* stage, const char* text);
int sdStageAddFunction(SdStage* stage, const char* name);
// Each grows its array by one zeroed element and returns it; null when out
// of memory (the array unchanged).
SdActor* sdStageAddActor(SdStage* stage);
SdSlot* sdStageAddSlot(SdStage* stage);
SdEvent* sdStageAddEvent(SdStage* stage);
SdImage* sdStageAddImage(SdStage* stage);
SdTalk* sdActorAddTalk(SdActor* actor);
// Copies a game code list (pairs ended by 0xFFFF, at most maxPairs); a null
// words leaves the list absent.
int sdListFromCodes(SdList* list, const uint16_t* words, int maxPairs);
// Copies a game script up to and including its end word; null clears it.
int sdEventSetScript(SdEvent* event, const uint16_t* words);
// The same within avail words (< 0: no limit): a script without its end word
// is copied up to avail.
int sdEventSetScriptIn(SdEvent* event, const uint16_t* words, int avail);
// Copies of a list, of talks (into a new array) and of a catch list; dst's
// old contents are freed. -1 when out of memory (nothing copied).
int sdListCopy(SdList* dst, const SdList* src);
int sdTalksCopy(SdTalk** out, int32_t* nout, const SdTalk* src, int32_t n);
int sdCatchListCopy(SdCatchList* dst, const SdCatchList* src);
int sdEventAddPreview(SdEvent* event, int32_t entry, const char* text);
int sdTalkSetPreview(SdTalk* talk, const char* text);
// The catch a random number picks by weight; null for an empty list.
const SdCatch* sdCatchPick(const SdCatchList* list, uint32_t r);
// 1 when both stages hold the same document data.
int sdStageEqual(const SdStage* a, const SdStage* b);
void sdStageCount(const SdStage* stage, SdCounts* counts);

// The "stage-v1" document as a new text the caller frees; null when it could
// not be built.
char* sdStageToJson(const StageCodeEnv* env, const SdStage* stage);
// Reads a "stage-v1" document into out; 0, or -1 with the reason in err and
// out freed.
int sdStageFromJson(const StageCodeEnv* env, const char* text, size_t length, SdStage* out, char* err,
                    size_t errCap);
