// The piece packers: edited or mod PNG pieces of menu screens and of field
// stages' map objects patched into the pages and palettes of the file as the
// image layer loads it.
#pragma once

#include <cstddef>
#include <cstdint>

// What a hook hands to the packer: the log channel, the layer's top folder
// ("menus" or "stages"), the plan's name, the pieces' folder under the topic,
// and 1 for stage pages (8-bit palettes in the CLUT of the MASK file).
struct PackSource {
    const char* tag;
    const char* topic;
    const char* name;
    const char* dir;
    int stage;
};
struct MenuPackStats {
    int32_t screens, pieces, equal, rejected, reduced, conflicts;
    int64_t texelsWritten, halfwordsWritten, texelsChanged, halfwordsChanged;
};
struct StageObjPackStats {
    int32_t edited, built;
};

void menuPackStart();
void menuPackReset();
void menuPackTotals(MenuPackStats* out);
void menuPackWriteUnchanged(int on);
void menuPackValidating(int on);
// Names each folder of the mods' menus/ that no screen looked up while the
// image layer went over the disc's files in the validation (call after it).
void menuPackValidateFolders();
// 1 when the plan has something to write (it stays active), else 0.
int menuPackBegin(const PackSource* src, const uint8_t* file, size_t len, const uint8_t* sheet, size_t sheetLen);
// Patches one TIM of the file being loaded: 1 when it changed anything.
int menuPackPatch(const int* chain, int depth, uint8_t* tim, size_t len);
void menuPackEnd();
// 1 when a data folder file counts as edited: its hash differs from the one
// the export recorded (or none was recorded).
int menuPackDataFileEdited(const char* tag, const char* topic, const char* rel, const uint8_t* bytes, size_t len);

void stageObjPackStart();
// Names what the mods' stage folders hold that is never read: entries other
// than objects/, tiles/ and stage.json, and the objects and tiles of a stage
// whose map objects (discHas of its MASK file) or tiles (tilesOnDisc) the
// disc lacks, or whose stage data names no sheet for the pieces (as the
// game's log says them, in the same words).
void stageObjPackValidate(int (*discHas)(const char* discPath), int (*tilesOnDisc)(int stage));
void stageObjPackReset();
void stageObjPackTotals(StageObjPackStats* out);
