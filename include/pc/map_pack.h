// A field stage's background tile pack ("PACK"): the sector-aligned file of
// 128 x 128 tiles the field streams, the tile blocks inside it (three lists
// of background pieces and an 8-bit TIM), and the RLEN packing they use.
#pragma once

#include <cstddef>
#include <cstdint>

enum {
    MP_OK = 0,
    MP_BAD_ARG = -1,
    MP_BAD_SIZE = -2,
    MP_LIMIT = -3,
    MP_DAMAGED = -4,
    MP_NO_MEMORY = -5,
};

enum {
    MP_SECTOR = 2048,
    MP_LISTS = 3,
    MP_LIST_MAX = 64,        // pieces a decoded list keeps
    MP_FIELD_PIECES = 5,     // pieces the field has room for per list
    MP_BLOCK_MAX = 0xF800,   // largest stored tile block
    MP_PACK_TILES = 1016,    // sizes the header sector holds
    MP_RLEN_MAX = 0x100000,  // largest unpacked RLEN size
};

struct MpSprite {
    int32_t x, y, u, v, w, h;
};

struct MpTile {
    int32_t rle;
    int32_t count[MP_LISTS];
    MpSprite sp[MP_LISTS][MP_LIST_MAX];
    int32_t w, h;
    uint8_t* pix;
    uint16_t clut[256];
    int32_t clutX, clutY, imgX, imgY;
};

struct MpPack {
    int32_t tileCount, width, height, tileBytes;
    uint16_t sizes[MP_PACK_TILES];
};

// One piece over the whole w x h image in list 0; the pixels are borrowed.
void mpTileSimple(MpTile* tile, int w, int h, uint8_t* pixels);
int mpTileEncode(const MpTile* tile, uint8_t** out, size_t* outLen);
// Decodes a block (RLEN-packed or not); on error the tile is zeroed.
int mpTileDecode(const uint8_t* block, size_t len, MpTile* tile);
void mpTileFree(MpTile* tile);
// tileBytes 0 takes the largest block; blocks[i] null or lens[i] 0 is no tile.
int mpPackBuild(int width, int height, int tileBytes, const uint8_t* const* blocks, const size_t* lens, uint8_t** out,
                size_t* outLen);
int mpPackParse(const uint8_t* file, size_t len, MpPack* pack);
// The stored block of tile index (null and 0 for an absent tile).
int mpPackTile(const uint8_t* file, size_t len, const MpPack* pack, int index, const uint8_t** block, size_t* size);
int mpRlenPack(const uint8_t* data, size_t len, uint8_t** out, size_t* outLen);
int mpRlenUnpack(const uint8_t* data, size_t len, uint8_t** out, size_t* outLen);
const char* mpErrorText(int code);
