// Tile packs of new stages: blocks of background pieces and an 8-bit TIM,
// each padded to whole sectors so the field finds a tile by one
// multiplication, and the run-length packing the blocks may use.
#include "pc/map_pack.h"

#include <cstdlib>
#include <cstring>

#include "engine/file.h"
#include "shared/le_bytes.h"

namespace {

// A CLUT block's length counts its own 12-byte header, and 256 colours of two bytes follow it: 12
// + 512 = 524.
const uint32_t TIM_ID = 0x10, TIM_8BIT_CLUT = 9, TIM_CLUT_BLOCK = 12 + 512;
// 8 bytes of TIM header, 524 of CLUT block and 12 of image block header make 544, so the image
// block starts at 532.
const size_t PACK_TIM_HEAD = 544;  // up to the pixels
// Six 16-bit values: x, y, u, v, w, h.
const size_t PIECE = 12;

// Rounds up to whole sectors: 1 byte takes one sector, an exact multiple stays as it is, and 0
// stays 0.
size_t padSector(size_t n) { return (n + MP_SECTOR - 1) / MP_SECTOR * MP_SECTOR; }

// Run before encoding. The counts are checked in a loop of their own first, because the second
// loop uses them to index the pieces.
int checkTile(const MpTile* t) {
    // The width must be even because the TIM stores it in 16-bit units, each holding two 8-bit
    // pixels.
    if (t->w < 1 || t->w > 256 || t->w % 2 || t->h < 1 || t->h > 128) return MP_BAD_SIZE;
    for (int l = 0; l < MP_LISTS; l++)
        if (t->count[l] < 0 || t->count[l] > MP_FIELD_PIECES) return MP_LIMIT;
    for (int l = 0; l < MP_LISTS; l++)
        for (int i = 0; i < t->count[l]; i++) {
            const MpSprite& s = t->sp[l][i];
            // Positions must fit a signed 16-bit field and the source rectangle must lie inside
            // the tile. Comparing u with t->w - s.w avoids a sum that could overflow: in a tile 64
            // wide, a piece 16 wide may start at u = 48 at most.
            if (s.x < -32768 || s.x > 32767 || s.y < -32768 || s.y > 32767 || s.u < 0 || s.v < 0 || s.w < 1 ||
                s.h < 1 || s.u > t->w - s.w || s.v > t->h - s.h)
                return MP_BAD_SIZE;
        }
    return MP_OK;
}

// Reads the unpacked block into t; 0 or MP_DAMAGED.
int readBlock(const uint8_t* b, size_t len, MpTile* t) {
    if (len < 20) return MP_DAMAGED;
    // T is the offset of the TIM from the start of the block; the piece lists fill the bytes
    // between 4 and T.
    const uint32_t T = leU32(b);
    if (T < 16 || T > len) return MP_DAMAGED;
    size_t at = 4;
    for (int l = 0; l < MP_LISTS; l++) {
        if (T - at < 4) return MP_DAMAGED;
        const uint32_t n = leU32(b + at);
        at += 4;
        // Dividing the room left instead of multiplying n keeps a huge count from overflowing. It
        // also keeps at from passing T, so T - at cannot wrap in the next round.
        if (n > MP_LIST_MAX || (T - at) / PIECE < n) return MP_DAMAGED;
        t->count[l] = (int32_t)n;
        for (uint32_t i = 0; i < n; i++, at += PIECE) {
            MpSprite& s = t->sp[l][i];
            // The cast brings back the sign: -8 is stored as 0xFFF8, reads as 65528 and becomes -8
            // again.
            s.x = (int16_t)leU16(b + at);
            s.y = (int16_t)leU16(b + at + 2);
            s.u = (int16_t)leU16(b + at + 4);
            s.v = (int16_t)leU16(b + at + 6);
            s.w = (int16_t)leU16(b + at + 8);
            s.h = (int16_t)leU16(b + at + 10);
        }
    }
    // The lists must end exactly where the TIM starts. T is already known to be within len, so len
    // - T does not wrap.
    if (at != T || len - T < PACK_TIM_HEAD) return MP_DAMAGED;
    const uint8_t* tim = b + T;
    const int units = leU16(tim + 540), h = leU16(tim + 542);
    // Just one layout is accepted: 8-bit pixels with a single row of 256 colours. With 32 units
    // and h = 64 the image length must be 32 * 2 * 64 + 12 = 4108. Bytes after the pixels are
    // allowed, since blocks are padded to whole sectors.
    if (leU32(tim) != TIM_ID || leU32(tim + 4) != TIM_8BIT_CLUT || leU32(tim + 8) != TIM_CLUT_BLOCK ||
        leU16(tim + 16) != 256 || leU16(tim + 18) != 1 || units < 1 || units > 128 || h < 1 || h > 128 ||
        leU32(tim + 532) != (uint32_t)(units * 2 * h + 12) || len - T - PACK_TIM_HEAD < (size_t)(units * 2 * h))
        return MP_DAMAGED;
    t->clutX = leU16(tim + 12);
    t->clutY = leU16(tim + 14);
    for (int i = 0; i < 256; i++) t->clut[i] = (uint16_t)leU16(tim + 20 + 2 * i);
    t->imgX = leU16(tim + 536);
    t->imgY = leU16(tim + 538);
    t->w = units * 2;
    t->h = h;
    // Allocated after the last check, so a damaged block never leaves pixels behind. The tile owns
    // them until mpTileFree.
    t->pix = (uint8_t*)malloc((size_t)t->w * (size_t)h);
    if (!t->pix) return MP_NO_MEMORY;
    memcpy(t->pix, tim + PACK_TIM_HEAD, (size_t)t->w * (size_t)h);
    return MP_OK;
}

}  // namespace

// Makes a tile of one piece that covers the whole image. The pixel pointer is kept, not copied, so
// it must come from malloc if mpTileFree is to release it. The palette and positions stay zero for
// the caller to fill in.
void mpTileSimple(MpTile* t, int w, int h, uint8_t* pixels) {
    memset(t, 0, sizeof *t);
    t->count[0] = 1;
    t->sp[0][0] = MpSprite{0, 0, 0, 0, w, h};
    t->w = w;
    t->h = h;
    t->pix = pixels;
}

// Lays out the offset T, the piece lists and the TIM, packs the result if t->rle is set, then pads
// it to whole sectors. The caller frees *out, which stays null on failure.
int mpTileEncode(const MpTile* t, uint8_t** out, size_t* outLen) {
    if (!out) return MP_BAD_ARG;
    *out = nullptr;
    if (!t || !outLen || !t->pix) return MP_BAD_ARG;
    *outLen = 0;
    const int rc = checkTile(t);
    if (rc) return rc;
    // T starts at 4 for its own field; each list then adds a 4-byte count and 12 bytes per piece,
    // so an empty list still takes 4 bytes.
    size_t T = 4;
    for (int l = 0; l < MP_LISTS; l++) T += 4 + PIECE * (size_t)t->count[l];
    const size_t pixels = (size_t)t->w * (size_t)t->h;
    const size_t size = T + PACK_TIM_HEAD + pixels;
    uint8_t* b = (uint8_t*)calloc(1, size);
    if (!b) return MP_NO_MEMORY;
    leSet32(b, (uint32_t)T);
    size_t at = 4;
    for (int l = 0; l < MP_LISTS; l++) {
        leSet32(b + at, (uint32_t)t->count[l]);
        at += 4;
        for (int i = 0; i < t->count[l]; i++, at += PIECE) {
            const MpSprite& s = t->sp[l][i];
            const int v[6] = {s.x, s.y, s.u, s.v, s.w, s.h};
            for (int k = 0; k < 6; k++) leSet16(b + at + 2 * k, v[k]);
        }
    }
    uint8_t* tim = b + T;
    leSet32(tim, TIM_ID);
    leSet32(tim + 4, TIM_8BIT_CLUT);
    leSet32(tim + 8, TIM_CLUT_BLOCK);
    leSet16(tim + 12, t->clutX);
    leSet16(tim + 14, t->clutY);
    leSet16(tim + 16, 256);
    leSet16(tim + 18, 1);
    for (int i = 0; i < 256; i++) leSet16(tim + 20 + 2 * i, t->clut[i]);
    // The image block's length includes its 12-byte header, which is what readBlock tests for.
    leSet32(tim + 532, (uint32_t)(pixels + 12));
    leSet16(tim + 536, t->imgX);
    leSet16(tim + 538, t->imgY);
    leSet16(tim + 540, t->w / 2);
    leSet16(tim + 542, t->h);
    memcpy(tim + PACK_TIM_HEAD, t->pix, pixels);
    const uint8_t* data = b;
    size_t dataLen = size;
    uint8_t* packed = nullptr;
    // Packing comes before padding, so the filler is not packed; the packed data carries its own
    // end byte, and the zeros after it are not decoded.
    if (t->rle) {
        const int prc = mpRlenPack(b, size, &packed, &dataLen);
        if (prc) {
            free(b);
            return prc;
        }
        data = packed;
    }
    const size_t room = padSector(dataLen);
    // An oversized block skips the allocation but still passes through both frees below; the two
    // tests after them tell the limit from a lack of memory.
    uint8_t* block = room > MP_BLOCK_MAX ? nullptr : (uint8_t*)calloc(1, room);
    if (block) memcpy(block, data, dataLen);
    free(b);
    free(packed);
    if (room > MP_BLOCK_MAX) return MP_LIMIT;
    if (!block) return MP_NO_MEMORY;
    *out = block;
    *outLen = room;
    return MP_OK;
}

// Reverses mpTileEncode for packed and plain blocks alike. t is cleared without being freed, so it
// must not own pixels on entry; on failure it is left all zero.
int mpTileDecode(const uint8_t* block, size_t len, MpTile* t) {
    if (!t) return MP_BAD_ARG;
    memset(t, 0, sizeof *t);
    if (!block) return MP_BAD_ARG;
    uint8_t* unpacked = nullptr;
    const int packed = rlenIsPacked(block, len);
    if (packed) {
        size_t n = 0;
        if (mpRlenUnpack(block, len, &unpacked, &n)) return MP_DAMAGED;
        block = unpacked;
        len = n;
    }
    const int rc = readBlock(block, len, t);
    // readBlock has copied everything it needs, so the unpacked buffer can go at once. It is null
    // for a plain block, which free accepts.
    free(unpacked);
    if (rc) {
        mpTileFree(t);
        memset(t, 0, sizeof *t);
        return rc;
    }
    // Remembered so that encoding the tile again packs it in the same way.
    t->rle = packed;
    return MP_OK;
}

// Frees just the pixels, not t itself. Clearing the pointer makes a second call harmless.
void mpTileFree(MpTile* t) {
    if (!t) return;
    free(t->pix);
    t->pix = nullptr;
}

// Writes one header sector, then equal slots of tileBytes, with tile i at MP_SECTOR + i *
// tileBytes. A null or zero-length block is an empty tile: its size stays 0 and its slot stays
// zeroed. Passing 0 for tileBytes picks the largest block's size.
int mpPackBuild(int width, int height, int tileBytes, const uint8_t* const* blocks, const size_t* lens, uint8_t** out,
                size_t* outLen) {
    if (!out) return MP_BAD_ARG;
    *out = nullptr;
    if (!blocks || !lens || !outLen) return MP_BAD_ARG;
    *outLen = 0;
    if (width < 1 || width > 255 || height < 1 || height > 255) return MP_BAD_SIZE;
    const int tiles = width * height;
    // 15 x 17 = 255 tiles pass, 16 x 16 = 256 do not.
    if (tiles >= 256) return MP_LIMIT;
    // Starting at one sector gives a pack of empty tiles a slot size that mpPackParse accepts, as
    // it refuses 0.
    size_t largest = MP_SECTOR;
    int count = 0;
    for (int i = 0; i < tiles; i++) {
        if (!blocks[i] || !lens[i]) continue;
        if (lens[i] % MP_SECTOR) return MP_BAD_SIZE;
        if (lens[i] > MP_BLOCK_MAX) return MP_LIMIT;
        count++;
        if (lens[i] > largest) largest = lens[i];
    }
    if (tileBytes == 0) tileBytes = (int)largest;
    // The negative test must come before the cast to size_t, which would turn a negative value
    // into a huge one.
    if (tileBytes < 0 || tileBytes % MP_SECTOR || (size_t)tileBytes < largest) return MP_BAD_SIZE;
    if (tileBytes > MP_BLOCK_MAX) return MP_LIMIT;
    const size_t total = MP_SECTOR + (size_t)tiles * (size_t)tileBytes;
    uint8_t* f = (uint8_t*)calloc(1, total);
    if (!f) return MP_NO_MEMORY;
    leSet32(f, (uint32_t)count);
    leSet32(f + 4, (uint32_t)width);
    leSet32(f + 8, (uint32_t)height);
    leSet32(f + 12, (uint32_t)tileBytes);
    for (int i = 0; i < tiles; i++) {
        if (!blocks[i] || !lens[i]) continue;
        leSet16(f + 16 + 2 * i, (int)lens[i]);
        // With slots of two sectors, tile 3 starts at sector 1 + 3 * 2 = 7.
        memcpy(f + MP_SECTOR + (size_t)i * (size_t)tileBytes, blocks[i], lens[i]);
    }
    *out = f;
    *outLen = total;
    return MP_OK;
}

// Checks the header and every tile size before it sets width and height. After a failure these
// stay 0, so mpPackTile refuses the pack.
int mpPackParse(const uint8_t* f, size_t len, MpPack* p) {
    if (!p) return MP_BAD_ARG;
    memset(p, 0, sizeof *p);
    if (!f) return MP_BAD_ARG;
    if (len < MP_SECTOR) return MP_DAMAGED;
    const uint32_t w = leU32(f + 4), h = leU32(f + 8), bytes = leU32(f + 12);
    // Each side is bounded before the product is tested, so w * h cannot wrap.
    if (w < 1 || w > MP_PACK_TILES || h < 1 || h > MP_PACK_TILES || w * h > MP_PACK_TILES || bytes < 1 ||
        bytes > MP_RLEN_MAX || bytes % MP_SECTOR)
        return MP_DAMAGED;
    for (uint32_t i = 0; i < w * h; i++) {
        const uint32_t size = (uint32_t)leU16(f + 16 + 2 * i);
        if (size % MP_SECTOR || size > bytes) return MP_DAMAGED;
        // Empty tiles need no bytes in the file, so it may end right after the last used tile.
        if (size && (size_t)MP_SECTOR + (size_t)i * bytes + size > len) return MP_DAMAGED;
        p->sizes[i] = (uint16_t)size;
    }
    p->tileCount = (int32_t)leU32(f);
    p->width = (int32_t)w;
    p->height = (int32_t)h;
    p->tileBytes = (int32_t)bytes;
    return MP_OK;
}

// Gives a pointer into f, not a copy, so f must outlive it. An empty tile returns MP_OK with a
// null block and size 0, which callers must test for.
int mpPackTile(const uint8_t* f, size_t len, const MpPack* p, int index, const uint8_t** block, size_t* size) {
    if (!block || !size) return MP_BAD_ARG;
    *block = nullptr;
    *size = 0;
    if (!f || !p || index < 0 || p->width < 1 || p->height < 1 || index >= p->width * p->height ||
        index >= MP_PACK_TILES || p->tileBytes < 0)
        return MP_BAD_ARG;
    const size_t n = p->sizes[index];
    if (!n) return MP_OK;
    const size_t at = MP_SECTOR + (size_t)index * (size_t)p->tileBytes;
    // Testing at first keeps len - at from wrapping.
    if (at > len || len - at < n) return MP_DAMAGED;
    *block = f + at;
    *size = n;
    return MP_OK;
}

// After the header come groups: 0x80 + n and one byte for a run of n, or a count of 1 to 127 and
// that many literal bytes; 0 ends the data. "AAAB" becomes 83 'A' 01 'B' 00 in hex. The caller
// frees *out.
int mpRlenPack(const uint8_t* d, size_t len, uint8_t** out, size_t* outLen) {
    if (!out) return MP_BAD_ARG;
    *out = nullptr;
    if (outLen) *outLen = 0;
    if (len < 1 || len > MP_RLEN_MAX) return MP_BAD_SIZE;
    if (!d || !outLen) return MP_BAD_ARG;
    // Runs of 2 between single bytes cost 4 bytes for every 3 ("AAB AAB"),
    // so the output can pass length + length / 127; room for half again.
    uint8_t* o = (uint8_t*)malloc(len + len / 2 + 16);
    if (!o) return MP_NO_MEMORY;
    memcpy(o, "RLEN", 4);
    leSet32(o + 4, (uint32_t)len);
    size_t n = RLEN_HEADER, lit = 0, litAt = 0;
    // Writes the waiting literals as one group. It does nothing when none wait, since a count of 0
    // would read as the end byte.
    auto flush = [&]() {
        if (!lit) return;
        o[n++] = (uint8_t)lit;
        memcpy(o + n, d + litAt, lit);
        n += lit;
        lit = 0;
    };
    for (size_t i = 0; i < len;) {
        // Runs stop at 127 so that 0x80 + run still fits in a byte; a longer run continues as
        // another group.
        size_t run = 1;
        while (i + run < len && run < 127 && d[i + run] == d[i]) run++;
        if (run >= 2) {
            // Literals that came before the run must be written before it to keep the order.
            flush();
            o[n++] = (uint8_t)(0x80 + run);
            o[n++] = d[i];
            i += run;
            continue;
        }
        // Only the start is noted: every run flushes first, so waiting literals are always
        // contiguous in d.
        if (!lit) litAt = i;
        lit++;
        i++;
        if (lit == 127) flush();
    }
    flush();
    o[n++] = 0;
    *out = o;
    *outLen = n;
    return MP_OK;
}

int mpRlenUnpack(const uint8_t* d, size_t len, uint8_t** out, size_t* outLen) {
    if (!out) return MP_BAD_ARG;
    *out = nullptr;
    if (!d || !outLen) return MP_BAD_ARG;
    *outLen = 0;
    if (len <= RLEN_HEADER || !rlenIsPacked(d, len)) return MP_DAMAGED;
    const uint32_t size = leU32(d + 4);
    // Bounded before the allocation, so a damaged header cannot ask for an arbitrary amount of
    // memory.
    if (size < 1 || size > MP_RLEN_MAX) return MP_DAMAGED;
    uint8_t* o = (uint8_t*)malloc(size);
    if (!o) return MP_NO_MEMORY;
    // The shared decoder stops at the end byte and never writes past size;
    // the end byte must also come exactly at size.
    if (rlenDecode(d, len, o, size) != (int64_t)size) {
        free(o);
        return MP_DAMAGED;
    }
    *out = o;
    *outLen = size;
    return MP_OK;
}

// Returns string literals, which must not be freed.
const char* mpErrorText(int code) {
    switch (code) {
    case MP_OK: return "ok";
    case MP_BAD_ARG: return "bad argument";
    case MP_BAD_SIZE: return "size is zero, not a whole number of sectors, or does not fit";
    case MP_LIMIT: return "past a limit of the map reader";
    case MP_DAMAGED: return "damaged or unsupported pack or tile";
    case MP_NO_MEMORY: return "out of memory";
    default: return "unknown error";
    }
}
