// Menu screens and the map objects of field stages cut into PNG pieces: one
// indexed PNG per distinct rectangle and palette of a sprite sheet, with a
// JSON document that says where each piece lies in the pages and where each
// frame draws it. The start-time exporters of data/menus and of
// data/stages/s<nnn>/objects, and the piece model the packer reads back.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pc/images.h"

enum { MENU_LIST_MAX = 4096, MENU_DISC_PATH_MAX = 111, MENU_DATA_MAX = 1023, MENU_NAME_MAX = 47 };

// The disc access of the start-time exporters (the shape of RawExportIo).
struct MenuExportIo {
    int (*list)(void* ud, int i, char* path, int cap, int32_t* lba, int32_t* size);
    int (*read)(void* ud, int32_t lba, uint8_t frame[2352]);
    void* ud;
};
struct StageObjIo {
    MenuExportIo disc;
    // 1 and the disc path of engine file `file`, 0 when it names none.
    int (*fileName)(void* ud, int32_t file, char* path, int cap);
};

// One piece: a rectangle and palette of the sheet, named after the frame and
// slot that first draw it; row is that frame's CLUT row offset.
struct MenuPiece {
    ImgPart part;
    int32_t row, frame, slot;
};
struct MenuPieceDoc {
    const char* format;
    const char* name;
    const char* disc;        // a JSON fragment, written between braces
    const char* unexported;  // null, or why there are no pieces
    const char* jsonFile;
    const char* notes;
};
struct MenuStats {
    int32_t pieces, unexported, outside, failed;
};
struct MenuExportStats {
    int32_t screens, skipped, written, kept, newFiles, failed;
    int64_t bytes;
    int32_t pieces, unexported, outside;
};
struct StageObjStats {
    int32_t stages, noObjects, skipped, written, kept, newFiles, failed;
    int64_t bytes;
    int32_t pieces, unexported, outside;
};
// (context, path relative to the exporter's folder, bytes, length): 0 or -1.
typedef int (*MenuEmitFn)(void* ctx, const char* rel, const uint8_t* bytes, size_t len);

// The pieces of a sheet in a new array (the caller frees it): their number,
// 0 with no array when there are none, -1 on failure.
int menuSheetPieces(const uint8_t* sheet, size_t len, MenuPiece** out);
int menuPieceFile(const MenuPiece* piece, char* out, size_t cap);
// Null when the piece can be cut from the pages, else why not.
const char* menuPieceReason(const ImgPages* pages, const MenuPiece* piece);
int menuScreenName(const char* discPath, char* out, size_t cap);
int menuPiecesExport(const ImgPages* pages, const uint8_t* sheet, size_t len, const MenuPieceDoc* doc,
                     MenuEmitFn emit, void* ctx, MenuStats* stats);
int menuScreenExport(const char* name, const char* imagePath, const char* sheetPath, const uint8_t* image,
                     size_t imageLen, const uint8_t* sheet, size_t sheetLen, MenuEmitFn emit, void* ctx,
                     MenuStats* stats);
// A whole disc file read sector by sector in a new buffer (size rounded up
// to whole sectors), or null.
uint8_t* menuDiscRead(const MenuExportIo* io, int64_t lba, int64_t size);

void menuExportSetup(const char* dataDir, const MenuExportIo* io);
// Screens exported, 0 when up to date, -1 when nothing could be done.
int menuExportRun(const char* spec);
void menuExportTotals(MenuExportStats* out);

// The stage of a stage's MASK or TMPK disc path, or -1.
int stageObjNumber(const char* discPath);
// The sheet reference ("sheetEntry") of a stage document: 0, or -1.
int stageObjSheetRef(const char* text, size_t len, int32_t* ref);
int stageObjSheetRefIn(const char* dataDir, int stage, int32_t* ref);
// Entry `entry` of a TMPK archive as a sheet file (new buffer), or null.
uint8_t* stageObjSheetFile(const uint8_t* tmpk, size_t len, int entry, size_t* outLen);
int stageObjExport(int stage, const char* maskPath, const char* tmpkPath, const uint8_t* mask, size_t maskLen,
                   const uint8_t* tmpk, size_t tmpkLen, int entry, MenuEmitFn emit, void* ctx, MenuStats* stats,
                   const char** reason);
int stageObjUnexported(int stage, const char* reason, MenuEmitFn emit, void* ctx);
void stageObjExportSetup(const char* dataDir, const StageObjIo* io);
// Stages handled (with or without objects), 0 when up to date, -1 when
// nothing could be done.
int stageObjExportRun(const char* spec);
void stageObjExportTotals(StageObjStats* out);

// The setups of the two rows.
void pcSetupMenus(const char* dataDir);
void pcSetupStageObjects(const char* dataDir);
