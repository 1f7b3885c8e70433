// Sprite banks: modded field-sprite folders ("sprite.json" and one PNG per
// frame) gathered into one field sprite archive, the measure of the largest
// frame a set shows, and the allocator that places sprite images and their
// palettes in the port's band of texture memory.
#pragma once

#include <cstddef>
#include <cstdint>

enum {
    SPR_BANK_MAX = 65535,  // entry numbers are 16-bit in the game's file-entry numbers
    SPR_VRAM_PAGES = 5,
    SPR_VRAM_SHELVES = 28,
    SPR_VRAM_CLUTS = 320,
};

struct SprBankEntry {
    uint8_t* data;  // owned
    size_t len;
};
struct SprBank {
    SprBankEntry* e;
    int n, cap;
};
// What a successful add read: the set table's entry, the actor width, the
// largest used frame (width rounded up to 4) and the counts; opaque counts
// the frames whose palette has no transparent colour (an entry of alpha 0),
// which are drawn whole, as a box, and opaqueImage names the first.
struct SprInfo {
    int entry, width, w, h, frames, anims, sets;
    int opaque;
    char opaqueImage[100];
};
// 0 with the bytes of the image `name` in *data (malloc'd; the bank frees
// them), non-zero when it cannot be read, with why naming the file where it
// was looked for (left empty, the bank names the image alone).
typedef int (*SprPngFn)(void* ctx, const char* name, uint8_t** data, size_t* len, char* why, size_t cap);

SprBank* sprBankNew();
void sprBankFree(SprBank* b);
int sprBankEntries(const SprBank* b);
// The set table's entry number, or -1 with the reason in w (room wcap); a
// failed add leaves the bank as it was.
int sprBankAdd(SprBank* b, const char* json, size_t jsonLen, SprPngFn png, void* ctx, SprInfo* info, char* w,
               size_t wcap);
int sprBankAddDir(SprBank* b, const char* dir, SprInfo* info, char* w, size_t wcap);
// The archive in a new buffer (size in *len), or null for an empty bank.
uint8_t* sprBankBuild(const SprBank* b, size_t* len);
// 0 with the largest frame width and height the animations of set table
// entry setEntry use; -1 when nothing could be measured.
int sprMaxFrame(const uint8_t* file, size_t len, int setEntry, int* w, int* h);

struct SprShelf {
    int y, h, x;  // first row, rows, halfwords used
};
struct SprVram {
    SprShelf shelf[SPR_VRAM_PAGES][SPR_VRAM_SHELVES];
    int nshelf[SPR_VRAM_PAGES];
    int rows[SPR_VRAM_PAGES];
    int cluts;
};
struct SprSlot {
    int x, y;            // the texture page, halfword column and row
    int imageX, imageY;  // where the image goes
    int u, v;            // its texel position in the page (4-bit texels)
    int clutX, clutY;    // where its 16-colour palette goes
};
void sprVramReset(SprVram* v);
// 0 with a slot for a w x h 4-bit image, or -1 with v unchanged.
int sprVramAlloc(SprVram* v, int w, int h, SprSlot* out);
// How many more w x h images would fit (v is not changed).
int sprVramCapacity(const SprVram* v, int w, int h);
