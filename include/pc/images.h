// The disc's pictures: TIM decoding and the art files that hold them, the
// extraction of editable PNGs into the data folder's images tree, and the
// layer that puts edited or modded PNGs back into the TIMs the game loads.
#pragma once

#include <cstddef>
#include <cstdint>

struct TdDisc;
struct PfsFile;

struct ImgTim {
    int mode;  // 0 4-bit, 1 8-bit, 2 16-bit
    const uint8_t* clut;
    int cw, ch;
    const uint8_t* img;
    int iw, ih;  // halfwords, rows
};
typedef ImgTim TimInfo;

struct ImgPic {
    int w, h, depth;
    uint8_t* px;
    int nColors;
    uint8_t rgb[768];
    uint8_t alpha[256];
    int guessed;
};

struct ImgHints {
    int pixelBits;
    const uint16_t* pal;
    int nPal;
    int palAt;
    int palX, palY;
};

int imgTimParse(const uint8_t* t, size_t len, ImgTim* o);
int imgDecodeTim(const uint8_t* tim, size_t len, const ImgHints* hints, ImgPic* out);
int imgPicToPng(const ImgPic* p, uint8_t** png, size_t* len);
void imgPicFree(ImgPic* p);
void imgColor(uint16_t c, uint8_t rgb[3], uint8_t* alpha);
uint16_t imgColor16(const uint8_t rgb[3], uint8_t alpha, uint16_t orig);
uint8_t* imgRlenUnpack(const uint8_t* s, size_t len, size_t* outLen);

// Visitor of the TIM members of an offset-table art file; non-zero stops.
typedef int (*ImgVisit)(void* ctx, const int* chain, int depth, const uint8_t* tim, size_t len);
int imgWalk(const uint8_t* file, size_t len, ImgVisit cb, void* ctx);
// The same with the member's byte offset in the walked data (for a packed
// member, the offset of the packed bytes): the key the loader asks by.
typedef int (*ImgVisitOff)(void* ctx, const int* chain, int depth, const uint8_t* tim, size_t len, size_t off);
int imgWalkOff(const uint8_t* file, size_t len, ImgVisitOff cb, void* ctx);

// Classification of disc paths ("AAA/DAT/...").
int imgIsCardFile(const char* path);
int imgCardId(const char* path, int index);
int imgCardFolder(int id, char* out, size_t cap);
int imgCardIdOf(const char* folder);
int imgIsStageMask(const char* path);
int imgIsStageBg(const char* path);
int imgIsScreenFile(const char* path);
int imgIsMenuScreen(const char* path);
int isArtFile(const char* path);
int oldCardPath(const char* rel);
int sprIsSpriteFile(const char* path);
// The disc files under "AAA/DAT/" (a new array the caller frees), their count
// in *out's length; -1 when no disc is open.
int listDat(PfsFile** out);

// Hints: how a TIM without a palette of its own is read.
struct HintCtx {
    int sheetMode;  // -1: no usable sheet
    const uint8_t* file;
    size_t fileLen;
    uint16_t pal8[256];
    int havePal8;
    int parent[3];
    int parentDepth;
    int stageBg;
};
void hintInit(HintCtx* hc, const char* discPath, const uint8_t* file, size_t len);
int hintsFor(HintCtx* hc, const int* chain, int depth, const uint8_t* tim, size_t len, ImgHints* h);

// Extraction.
int imgImageName(const char* discPath, const int* chain, int depth, char* out, size_t cap);
int imgSheetPathOf(const char* discPath, char* out, size_t cap);
char* imgAtlasJson(const char* pngName, int w, int h, int bits, int page, const char* sheetName, size_t* outLen);
int imgStart(const TdDisc* disc, const char* dataDir);
typedef int (*ImgCardFn)(void* ud, int id, const uint8_t* png, size_t len);
int imgCardFaces(const char* discPath, const uint8_t* file, size_t len, ImgCardFn cb, void* ud);
// The data folder imgStart kept, or null (no extraction ran).
const char* imgDataDir();

// Overrides.
int imgSubstitute(const uint8_t* tim, size_t len, const ImgHints* hints, const uint8_t* png, size_t pngLen,
                  uint8_t** out, char* why, size_t whySize);
const uint8_t* imgOverrideTim(int32_t lba, int32_t off, int32_t* len);
int imgFileOverridden(int32_t lba);
// The extraction hands over: the layer serves from now on.
void imgOverridesStart(const char* dataDir);
void imgOverridesRescan();
// Forgets every loaded art file and the data folder (tests, restart).
void imgOverridesReset();

// Field sprite archives ("AAA/DAT/FIELD/SPRT/<name>.BIN").
struct SprEntry {
    size_t off, len;
};
struct SprStats {
    int files, frames, unused, anims, sets, failed;
};
typedef int (*SprEmitFn)(void* ctx, const char* name, const uint8_t* bytes, size_t len);
int sprTable(const uint8_t* file, size_t len, SprEntry* out, int max);
int sprFolder(const char* discPath, char* out, size_t cap);
int sprDiscOf(const char* folder, char* out, size_t cap);
int sprName(const char* discPath, int entry, const char* what, char* out, size_t cap);
// The eight partners' archive names (without folder and ".BIN"), found on
// the player's disc and installed here; null clears them.
void sprSetPartnerFiles(const char* const names[8]);
const char* sprPartnerFile(int partner);
int sprPartnerOf(const char* p);
int sprExtractTo(SprEmitFn emit, void* ctx, const char* discPath, const uint8_t* file, size_t len, SprStats* st);
int sprExtractAs(const char* format, SprEmitFn emit, void* ctx, const char* discPath, const uint8_t* file, size_t len,
                 SprStats* st);
char* sprJson(const char* discPath, const uint8_t* file, size_t len, size_t* outLen, SprStats* st);
