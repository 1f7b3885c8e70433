// The disc's pictures: TIM decoding and the art files that hold them, the
// extraction of editable PNGs into the data folder's images tree, and the
// layer that puts edited or modded PNGs back into the TIMs the game loads.
#pragma once

#include <cstddef>
#include <cstdint>

struct PngImage;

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

// Menu sprite sheets: which rectangles of a file's texture pages are drawn,
// with which palette, in which frames. A sheet file's first word is the
// offset of its sheet block; a refused sheet has no parts and no frames.
struct SpritePart {
    int16_t u, v, w, h, clutX, clutY, mode;
};
struct ImgPart {
    int u, v, w, h, clutX, clutY, mode;
};
struct ImgFrame {
    int id, parts, row, rate;  // rate -1: opaque
};
struct ImgPalAt {
    int page, x, y;  // -1 each: from the collected stage CLUT rows
};
int imgSheetPartCount(const uint8_t* f, size_t len);
int imgSheetPart(const uint8_t* f, size_t len, int index, ImgPart* out);
int imgSheetFrameCount(const uint8_t* f, size_t len);
int imgSheetFrame(const uint8_t* f, size_t len, int index, ImgFrame* out);
int imgSheetFramePart(const uint8_t* f, size_t len, int index, int k, int* part, int* x, int* y);
int imgSheetMode(const uint8_t* f, size_t len, int* mode);
int imgSheetClut(const uint8_t* f, size_t len, int page, int mode, int* clutX, int* clutY);
// The frame records by their slot in the block's offset list (every slot,
// whatever the id list says): the piece maps list them all.
int imgSheetSlots(const uint8_t* f, size_t len);
int imgSheetSlot(const uint8_t* f, size_t len, int slot, ImgFrame* out);
int imgSheetSlotPart(const uint8_t* f, size_t len, int slot, int k, int* part, int* x, int* y);

// The texture pages of one art file: page k is the first TIM whose chain
// ends in k (16-bit TIMs only, unless the file is a stage file).
struct ImgPages {
    int n;
    int w[8], h[8];
    uint16_t* px[8];
    int stage;
    uint16_t alt[16][256];
    int16_t altOwner[16][256];
    int clutTims, altRows, altCols;
};
ImgPages* imgPagesOpen(const uint8_t* file, size_t len);
ImgPages* imgStagePagesOpen(const uint8_t* file, size_t len);
void imgPagesFree(ImgPages* pg);
int imgPagesCount(const ImgPages* pg);
int imgPageSize(const ImgPages* pg, int k, int* w, int* h);
int imgPagesAltOwner(const ImgPages* pg, int r, int c);
int imgPartPalette(const ImgPages* pg, const ImgPart* part, int row, uint16_t* pal, ImgPalAt* at);
int imgPartPixels(const ImgPages* pg, const ImgPart* part, uint8_t* px, int* outside);

// Hints: how a TIM without a palette of its own is read.
struct HintCtx {
    const uint8_t* sheet;
    size_t sheetLen;
    int sheetMode;  // 0 4-bit sheet, 1 8-bit sheet, -1 no usable sheet
    const uint8_t* file;
    size_t fileLen;
    char sheetName[96];
    uint16_t pal8[256];
    int havePal8;
    int parent[3];
    int parentDepth;
    int screenSpace;
    ImgPages* pages;
    int pagesTried;
};
void hintInit(HintCtx* hc, const char* discPath, const uint8_t* file, size_t len, const uint8_t* sheet,
              size_t sheetLen);
// pal4 (room for 16 colours) may become the hints' palette: it must live as
// long as the hints are used.
int hintsFor(HintCtx* hc, const int* chain, int depth, const uint8_t* tim, size_t len, ImgHints* h, uint16_t* pal4);
// The menu sprite sheet of an art file read from the disc (imgSheetPathOf),
// or null with *len 0; *unread (may be null) then names the sheet when the
// disc holds it but failed to give it.
uint8_t* imgReadSheetOf(const char* discPath, size_t* len, const char** unread = nullptr);
// Frees the pages the context opened.
void hintFree(HintCtx* hc);

// Two files keep the sheets of their pictures as members of the same file.
struct FcCtx {
    const uint8_t* file;
    size_t len;
    int perEntry;  // "FIELDCOM.BIN": images of entries 2 and 3 take sheets 0 and 1
    int cardData;  // "CARDDATA.BIN": images of entries 0 and 1 take sheets 2 and 3
    const char* label;
    uint8_t* wrap;  // the paired member behind its block offset; freed with fcFree
};
void fcInit(FcCtx* fc, const char* discPath, const uint8_t* file, size_t len);
void fcFree(FcCtx* fc);
void pairSheet(HintCtx* hc, FcCtx* fc, int k);
// The pairing a member of chain[0] gets in either file (none elsewhere).
void pairFor(HintCtx* hc, FcCtx* fc, int first);

// Extraction.
int imgImageName(const char* discPath, const int* chain, int depth, char* out, size_t cap);
int imgSheetPathOf(const char* discPath, char* out, size_t cap);
char* imgAtlasJson(const char* pngName, int w, int h, int bits, int page, const char* sheetName, const uint8_t* sheet,
                   size_t sheetLen, size_t* outLen);
int imgStart(const TdDisc* disc, const char* dataDir);
typedef int (*ImgCardFn)(void* ud, int id, const uint8_t* png, size_t len);
int imgCardFaces(const char* discPath, const uint8_t* file, size_t len, ImgCardFn cb, void* ud);
// The data folder imgStart kept, or null (no extraction ran).
const char* imgDataDir();

// Overrides.
// A mod's or the data folder's picture as every reader of pictures takes it:
// its bytes (1), none (0: empty), or -1 with why (a link out of its folder
// or a pipe is said in the log, and with why null a file past the limit
// too); and decoded, 0 or -1 with why. A file that fails either is passed over for the
// layer below it.
int imgPictureRead(const char* path, uint8_t** png, size_t* len, char* why, size_t cap);
int imgPictureDecode(const uint8_t* png, size_t len, PngImage* p, char* why, size_t cap);
int imgSubstitute(const uint8_t* tim, size_t len, const ImgHints* hints, const uint8_t* png, size_t pngLen,
                  uint8_t** out, char* why, size_t whySize);
const uint8_t* imgOverrideTim(int32_t lba, int32_t off, int32_t* len);
int imgFileOverridden(int32_t lba);
// The extraction hands over: the layer serves from now on.
void imgOverridesStart(const char* dataDir);
void imgOverridesRescan();
// Forgets every loaded art file and the data folder (tests, restart).
void imgOverridesReset();

// The re-packers hook into every override pass. Menu screens and stage
// objects share one record type: begin takes a file (non-zero), patch changes
// the writable TIM copy it is given (non-zero when it did), end closes a
// file begin took.
struct AssetLayer;
struct ImgMenuHooks {
    int (*begin)(const char* discPath, const uint8_t* file, size_t len, const uint8_t* sheet, size_t sheetLen);
    int (*patch)(const char* discPath, const int* chain, int depth, uint8_t* tim, size_t len);
    void (*end)(const char* discPath);
};
struct ImgPartnerHooks {
    int (*begin)(const char* discPath);
    int (*patch)(const char* discPath, const int* chain, int depth, uint8_t* tim, size_t len, const uint8_t* sheet,
                 size_t sheetLen);
    // Non-zero with the path of partner's field-sprite frame file in layer.
    int (*fieldFile)(int partner, const AssetLayer* layer, const char* frameFile, char* path, size_t cap);
    // Non-zero with the path of partner's field folder in mod mod.
    int (*fieldDir)(int partner, int mod, char* path, size_t cap);
};
// Copies in (null clears).
void imgSetMenuHooks(const ImgMenuHooks* hooks);
void imgSetStageHooks(const ImgMenuHooks* hooks);
void imgSetPartnerHooks(const ImgPartnerHooks* hooks);
const ImgMenuHooks* imgGetMenuHooks();
const ImgMenuHooks* imgGetStageHooks();
const ImgPartnerHooks* imgGetPartnerHooks();
// Each active mod's sprite frames that name no image of their archive (in
// sprites/<name>/, or a disc partner's partners/<name>/field/), said at
// start in the words the validator gives them, before the game draws them.
void imgSayStrayFrames();
// The mod validator's pass over every art file: -1 without a disc, 0 when no
// active mod has a picture folder, else the art files built.
int imgValidateMods();
// After imgValidateMods, what the disc has for a picture name of a mod's
// images folder (lower case, such as "screen/tlogo01/05.png"): 1 a picture of
// that name, 0 none, -1 when the art files were not looked at (no disc, or no
// mod with pictures). *file tells the art file of its folder: 0 none, 1 one
// whose pictures are named, 2 one whose pictures are replaced by piece only,
// 3 a card pack (its pictures are the cards' faces).
int imgPictureNamed(const char* rel, int* file);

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
