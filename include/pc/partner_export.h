// Partner export: the eight disc partners as editable bundles (portrait
// strip, memory-card icon, field sprite, gym training sets and partner.json)
// and the gym's shared effects, with the names, layouts and training-file
// reader that the art packer and the training-set loader share.
#pragma once

#include "pc/images.h"
#include "pc/raw_export.h"

#include <cstddef>
#include <cstdint>

enum {
    PE_PARTNERS = 8,
    PE_TRAININGS = 12,
    PE_SCREENS = 7,
    PE_CELLS = 29,
    PE_CELL = 32,
    PE_ICON_FIRST = 40,
    PE_ICON_W = 44,
    PE_ICON_H = 28,
    PE_KEY_MAX = 48,
    PE_NAME_CAP = 64,
    PE_TRAIN_SETS = 9,
    PE_TRAIN_ANIMS = 6,
    PE_TRAIN_IMAGES = 4,
    PE_TRAIN_PARTS_MAX = 64,
};

// ---- Training files: nine sprite sets, each composed into pictures ----

struct PeTrainSet {
    int present, nImages, sprites;
    uint8_t* buf[PE_TRAIN_IMAGES];  // null where the image is missing
    ImgTim tim[PE_TRAIN_IMAGES];
    uint32_t* spr;  // offset of each sprite record
    uint32_t anim[PE_TRAIN_ANIMS];
};
struct PeTrain {
    const uint8_t* bytes;
    size_t len;
    PeTrainSet set[PE_TRAIN_SETS];
};
struct PeTrainFrame {
    ImgPic pic;  // pic.px null: nothing could be drawn
    int ox, oy, parts, shared, semi, missing, nSlots, base;
    int slotBlend[16];  // 0 opaque, else blend mode + 1
};
struct PeTrainStats {
    int frames, empty, failed, missing;
};

// The number of sets present (the bytes are kept, not copied).
int peTrainOpen(PeTrain* t, const uint8_t* bytes, size_t len);
void peTrainClose(PeTrain* t);
// 0 only for a set or sprite out of range or an absent set.
int peTrainFrame(const PeTrain* t, int set, int sprite, PeTrainFrame* out);
void peTrainFrameFree(PeTrainFrame* f);
// Writes "NNN.png" per sprite and "training.json": 0, or -1.
int peTrainEmit(const PeTrain* t, int set, const char* format, const char* name, const char* discId,
                const char* discFile, SprEmitFn emit, void* ctx, PeTrainStats* st);

// ---- Names ----

// A key from a name: lower-case letters and numerals, other runs as one "-".
int peSlug(const char* text, char* out, int cap);
void peSlugsFromText(const uint8_t* bytes, size_t len, const int* entries, int n, char (*out)[PE_NAME_CAP]);
void peNamesFromText(const uint8_t* bytes, size_t len, char keys[PE_PARTNERS][PE_NAME_CAP]);
void peTrainFolders(const uint8_t* bytes, size_t len, char names[PE_TRAININGS][PE_NAME_CAP]);
int peTrainNameEntry(int i);
const char* peTrainFile(int i);

// ---- Layout of the partners' art on the menu screens ----

struct PeLayout {
    int portraitFirst, portraitCells, iconFrame;
    char fieldFile[9];  // "" when the disc's name is unknown or unusable
};
const PeLayout* peLayout(int partner);
int peScreenOfPages(const char* discPath, int* entry);
const char* peScreenName(int screen);
// The screen's sheet and pages files ("AAA/DAT/%s.BIN" names) and its sheet entry.
const char* peScreenSheet(int screen);
const char* peScreenPages(int screen);
int peScreenEntry(int screen);

struct PeFrame {
    int id, parts, u, v, w, h, clutX, clutY, mode, row, x, y;
};
int peSheetFrame(const uint8_t* block, size_t len, int id, PeFrame* out);

struct PePages {
    int n;
    const ImgTim* tim[4];
};
int peArtCell(const PePages* pages, const PeFrame* f, uint8_t* idx, uint16_t pal[16]);
int peStrip(const uint8_t* cells, int n, int cw, int ch, const uint16_t pal[16], ImgPic* out);

// ---- The exporter row ----

struct PartnerExportStats {
    int32_t partners, skipped, written, kept, newFiles, failed, mismatches;
    int64_t bytes;
};
void partnerExportSetup(const char* dataDir, const RawExportIo* io);
int partnerExportRun(const char* spec);
void partnerExportTotals(PartnerExportStats* out);
