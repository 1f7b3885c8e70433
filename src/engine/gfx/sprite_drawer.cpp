/*
 * Draws frames from sprite sheets, each frame being a list of parts cut from a texture. The
 * setters fill the bound SpriteDrawer, and a draw call finds how far the sheet's memory reaches,
 * checks the whole frame record against that bound and then emits one primitive per part. Parts
 * become plain sprites, or rotated and scaled quads when the drawer has a transform. A faulty or
 * absent frame is reported once and draws nothing. A drawer must be bound and given a layer before
 * drawing.
 */
#include "engine/sprite.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "engine/file.h"
#include "engine/heap.h"
#include "pc/log_channels.h"
#include "pc/plog.h"
#include "shared/le_bytes.h"

SpriteDrawer* SPRITE_DRAWER;

namespace {



// Where a sheet's bytes end: a sheet read from the disc lies in a cached
// file or another heap block, and nothing of it may be read past that block.
// Memory in neither is the program's own (a sheet it built), unbounded here.
struct Sheet {
    const uint8_t* bytes;
    // Bytes from the sheet to the end of the memory around it, not the sheet's own length;
    // INT64_MAX when no bound is known.
    int64_t size;
    int32_t file;    // the cached file holding it, or 0
    int64_t offset;  // from the start of that file or block
};

// Asks the file cache first, where a negative size means not found, then walks the heap blocks.
// For a block at address 1000 with 500 bytes, a sheet at 1200 gets size 300 and offset 200.
Sheet locate(const uint8_t* sheet) {
    Sheet s = {sheet, 0, 0, 0};
    s.size = fileCacheSpan(sheet, &s.file, &s.offset);
    if (s.size >= 0) return s;
    uintptr_t at = (uintptr_t)sheet;
    for (HostBlock* b = pcHeapFirstBlock(); b; b = pcHeapNextBlock(b)) {
        uintptr_t from = (uintptr_t)pcHeapBlockData(b), to = from + (uintptr_t)pcHeapBlockSize(b);
        if (at >= from && at < to) return Sheet{sheet, (int64_t)(to - at), 0, (int64_t)(at - from)};
    }
    return Sheet{sheet, INT64_MAX, 0, 0};
}

// Subtracts from the size instead of adding to the offset, since offset + bytes could overflow
// when the size is INT64_MAX. With 100 bytes, 4 bytes fit at offset 96 but not at 97.
bool holds(const Sheet& s, int64_t offset, int64_t bytes) {
    return offset >= 0 && bytes >= 0 && offset <= s.size - bytes;
}

// Faults already named: a screen draws the same frame every frame, so a bad
// one is named once per run; past the table further ones go unnamed. Frames
// a sheet lacks keep a table of their own, so they never crowd out faults.
enum { kFaultsKept = 64 };
struct FaultKey {
    int32_t file;
    int64_t offset;
    int32_t frameId;
    // Compared by address, not by text, so a given fault must pass the same string object each
    // time.
    const char* what;
};
struct Said {
    FaultKey keys[kFaultsKept];
    int count;
};
Said gFaults, gLacks;

// True the first time this fault of this sheet comes up.
bool firstTime(Said& said, const Sheet& s, int32_t frameId, const char* what) {
    // A sheet in a cached file is known by file and offset, which do not depend on where the file
    // was loaded; other sheets are known by address.
    FaultKey key = {s.file, s.file ? s.offset : (int64_t)(uintptr_t)s.bytes, frameId, what};
    for (int i = 0; i < said.count; i++) {
        const FaultKey& k = said.keys[i];
        if (k.file == key.file && k.offset == key.offset && k.frameId == key.frameId && k.what == key.what) return false;
    }
    if (said.count == kFaultsKept) return false;
    said.keys[said.count++] = key;
    return true;
}

void fault(const Sheet& s, int32_t frameId, const char* what) {
    if (!firstTime(gFaults, s, frameId, what)) return;
    if (s.file)
        fprintf(stderr, "sprite: the sheet at byte %lld of file %d (%lld bytes to its end): frame id %d %s; "
                "drawn as nothing (said once)\n",
                (long long)s.offset, (int)s.file, (long long)s.size, frameId, what);
    else
        fprintf(stderr, "sprite: the sheet at byte %lld of its %lld-byte block: frame id %d %s; "
                "drawn as nothing (said once)\n",
                (long long)s.offset, (long long)(s.offset + s.size), frameId, what);
}

// The header holds the part table's offset, the id list's offset and one
// offset per frame; it ends where the first of them points, which bounds the
// id list. Only offsets inside the sheet are read.
int32_t frameCount(const Sheet& s) {
    if (!holds(s, 0, 8)) return 0;
    int32_t first = leS32(s.bytes);
    int32_t ids = leS32(s.bytes + 4);
    if (ids < first) first = ids;
    if (first <= 8) return 0;
    int32_t n = 0;
    // The end moves down as smaller offsets turn up. If the id list starts at 20, entries at 8, 12
    // and 16 make three frames; if the first entry holds 16, the header ends there and two remain.
    // The second test on the end is needed because the entry just read may have moved it.
    for (int32_t at = 8; at + 4 <= first && holds(s, at, 4); at += 4) {
        int32_t off = leS32(s.bytes + at);
        if (off < first) first = off;
        if (at + 4 <= first) n++;
    }
    return n;
}

// The record of frameId when it lies whole in the sheet, every part index it
// names within the part table's bytes; else null, the fault named once.
const uint8_t* findFrame(const Sheet& s, int32_t frameId, bool* bad) {
    *bad = false;
    // The id list holds single bytes, so an id outside 0 to 255 cannot match. Null with bad left
    // false means an absent frame; with bad true, a fault already passed to fault().
    if (!s.bytes || frameId < 0 || frameId > 255) return nullptr;
    int32_t n = frameCount(s);
    int32_t ids = n ? leS32(s.bytes + 4) : 0;
    int32_t i = 0;
    for (; i < n; i++) {
        if (!holds(s, (int64_t)ids + i, 1)) {
            *bad = true;
            fault(s, frameId, "is looked up in an id list that runs past the sheet");
            return nullptr;
        }
        if (s.bytes[ids + i] == (uint8_t)frameId) break;
    }
    if (i == n) return nullptr;
    *bad = true;
    int64_t rec = leS32(s.bytes + 8 + 4 * i);
    // The six bytes are the part count, palette row and blend. The part entries, also six bytes
    // each, follow them.
    if (!holds(s, rec, 6)) {
        fault(s, frameId, "has a record offset past the sheet");
        return nullptr;
    }
    // A count of zero or less passes the checks and gives a frame that draws no parts.
    int32_t count = leS16(s.bytes + rec);
    if (count > 0 && !holds(s, rec + 6, 6 * (int64_t)count)) {
        fault(s, frameId, "has a part count that runs past the sheet");
        return nullptr;
    }
    int64_t parts = leS32(s.bytes);
    for (int32_t k = 0; k < count; k++) {
        int32_t index = leS16(s.bytes + rec + 6 + 6 * k);
        // The product is made in 64 bits so that a large index cannot wrap back inside the bound.
        if (index < 0 || !holds(s, parts + (int64_t)SPRITE_PART_BYTES * index, SPRITE_PART_BYTES)) {
            fault(s, frameId, "names a part that lies past the sheet");
            return nullptr;
        }
    }
    *bad = false;
    return s.bytes + rec;
}

struct Part {
    int32_t u, v, w, h, clutX, clutY, mode;
};

// Index is within the sheet: findFrame checked every index its frame names.
Part readPart(const uint8_t* sheet, int32_t index) {
    // The sheet's first word is the offset of the part table.
    const uint8_t* p = sheet + leS32(sheet) + SPRITE_PART_BYTES * index;
    return Part{leS16(p), leS16(p + 2), leS16(p + 4), leS16(p + 6), leS16(p + 8), leS16(p + 10), leS16(p + 12)};
}

// Builds the hardware palette id, row * 64 + x / 16. For row 480 and x 336 that is 30720 + 21 =
// 30741. The row adds up the base, the part, the drawer's own row and the frame's row.
uint16_t partClut(const SpriteDrawer* d, const Part& part, int32_t frameRow) {
    int32_t baseX = part.mode ? d->altClutX : d->clutX;
    int32_t baseY = part.mode ? d->altClutY : d->clutY;
    int32_t row = baseY + part.clutY + d->clutRow + frameRow;
    int32_t column = ((part.clutX + baseX) / 16) & 0x3F;
    return (uint16_t)(row * 64 + column);
}

// Cuts u to what is left after spritePartPage has moved to a later page. In 8-bit mode u = 200
// lies 100 words in: one page of 64 words on, with 36 words, or 72 texels, left over, which is 200
// & 127. In 4-bit mode a page step is 256 texels, so the cast does it.
uint8_t partU(const Part& part) { return (uint8_t)(part.mode ? part.u & 127 : part.u); }

template <typename T>
T* take(uint8_t** at) {
    T* p = (T*)*at;
    *at += sizeof(T);
    return p;
}

// The pivot is in the same coordinates as the draw position, not relative to the frame: corners
// are taken relative to it, transformed and moved back. The quad carries its own page, so it needs
// no page command.
void buildQuad(SpriteDrawer* d, uint8_t** at, const Part& part, int32_t px, int32_t py, Vec2 scroll, uint16_t page,
               uint16_t clut, bool semi) {
    POLY_FT4* q = take<POLY_FT4>(at);
    setPolyFT4(q);
    setSemiTrans(q, semi);
    setRGB0(q, d->color.r, d->color.g, d->color.b);
    int32_t x0 = px - d->pivotX, y0 = py - d->pivotY;
    const int32_t cx[4] = {x0, x0 + part.w, x0, x0 + part.w};
    const int32_t cy[4] = {y0, y0, y0 + part.h, y0 + part.h};
    short* xy[4][2] = {{&q->x0, &q->y0}, {&q->x1, &q->y1}, {&q->x2, &q->y2}, {&q->x3, &q->y3}};
    for (int k = 0; k < 4; k++) {
        SVECTOR in = {(short)cx[k], (short)cy[k], 0, 0};
        SVECTOR out;
        ApplyMatrixSV(&d->matrix, &in, &out);
        *xy[k][0] = (short)(out.vx + d->pivotX - scroll.x);
        *xy[k][1] = (short)(out.vy + d->pivotY - scroll.y);
    }
    // The far edge names the last texel: u0 = 224 with width 32 gives 255, where 256 would wrap to
    // 0 in a byte.
    uint8_t u0 = partU(part), u1 = (uint8_t)(u0 + part.w - 1);
    uint8_t v0 = (uint8_t)part.v, v1 = (uint8_t)(v0 + part.h - 1);
    setUV4(q, u0, v0, u1, v0, u0, v1, u1, v1);
    q->tpage = page;
    q->clut = clut;
    addPrim(d->ot, q);
}

void buildSprite(SpriteDrawer* d, uint8_t** at, const Part& part, int32_t px, int32_t py, Vec2 scroll, uint16_t clut,
                 bool semi) {
    SPRT* s = take<SPRT>(at);
    setSprt(s);
    setSemiTrans(s, semi);
    setRGB0(s, d->color.r, d->color.g, d->color.b);
    setXY0(s, (short)(px - scroll.x), (short)(py - scroll.y));
    setUV0(s, partU(part), (uint8_t)part.v);
    setWH(s, (short)part.w, (short)part.h);
    s->clut = clut;
    addPrim(d->ot, s);
}

// A plain sprite has no page field, so the page is set by a command. It must be added after the
// sprites it serves, because addPrim puts the newest primitive first.
void linkPage(SpriteDrawer* d, uint8_t** at, uint16_t page) {
    DR_TPAGE* t = take<DR_TPAGE>(at);
    SetDrawTPage(t, 0, 1, page);
    addPrim(d->ot, t);
}

// 4096 stands for a scale of 1.0; at that scale with no rotation the plain sprite path is enough.
bool needsTransform(const SpriteDrawer* d) {
    return d->scale.vx != 4096 || d->scale.vy != 4096 || d->scale.vz != 4096 || d->rot.vx != 0 || d->rot.vy != 0 ||
           d->rot.vz != 0;
}

}  // namespace

// Packs the page word: x in 64-word steps in bits 0 to 3, y in bits 4 and 11, blend rate in 5 and
// 6, colour mode in 7 and 8. For an opaque 4-bit part with tpageX 640, tpageY 256 and u 128, x is
// 672, page column 10, and the result is 16 + 10 = 26.
uint16_t spritePartPage(int32_t tpageX, int32_t tpageY, int32_t u, int32_t mode, int32_t blend) {
    int32_t x = tpageX + (mode ? u / 2 : u / 4);
    int32_t rate = blend == SPRITE_OPAQUE ? 0 : blend & 3;
    return (uint16_t)((mode & 3) << 7 | rate << 5 | ((tpageY >> 8) & 1) << 4 | ((x / 64) & 0xF) |
                      ((tpageY >> 9) & 1) << 11);
}

void initSpriteDrawer(SpriteDrawer* d) {
    memset(d, 0, sizeof *d);
    // Starts at scale 1.0 and at colour 128, which leaves texture colours unchanged. The matrix
    // stays zero, which is harmless because setting a scale or rotation marks it for rebuilding.
    d->scale = VECTOR{4096, 4096, 4096, 0};
    d->color = CVECTOR{128, 128, 128, 0};
    d->followScroll = 1;
    d->bind = bindSpriteDrawer;
    d->setTexture = spriteDrawerSetTexture;
    d->setAltClut = spriteDrawerSetAltClut;
    d->setLayerId = spriteDrawerSetLayerId;
    d->setLayer = spriteDrawerSetLayer;
    d->draw = spriteDrawerDraw;
    d->setClutRow = spriteDrawerSetClutRow;
    d->setScale = spriteDrawerSetScale;
    d->setRotation = spriteDrawerSetRotation;
    d->setPivot = spriteDrawerSetPivot;
    d->setFollowScroll = spriteDrawerSetFollowScroll;
    d->setColor = spriteDrawerSetColor;
    bindSpriteDrawer(d);
}

// Returns the drawer just bound, not the one before; a caller that wants to restore the old one
// must save SPRITE_DRAWER first.
SpriteDrawer* bindSpriteDrawer(SpriteDrawer* d) {
    SPRITE_DRAWER = d;
    return d;
}

void spriteDrawerSetTexture(int32_t x, int32_t y) {
    SPRITE_DRAWER->tpageX = SPRITE_DRAWER->clutX = x;
    SPRITE_DRAWER->tpageY = SPRITE_DRAWER->clutY = y;
}

void spriteDrawerSetAltClut(int32_t x, int32_t y) {
    SPRITE_DRAWER->altClutX = x;
    // Stored 256 lower than given, so y = 480 is kept as 224 and a part's clutY of 256 leads to
    // row 480.
    SPRITE_DRAWER->altClutY = y - 256;
}

void spriteDrawerSetLayer(Layer* layer, int32_t depth) {
    SPRITE_DRAWER->layer = layer;
    SPRITE_DRAWER->ot = layer ? layer->getOtEntry(layer, depth) : nullptr;
}

void spriteDrawerSetLayerId(int32_t layerId, int32_t depth) { spriteDrawerSetLayer(GFX.funcs.getLayer(layerId), depth); }

void spriteDrawerSetClutRow(int32_t row) { SPRITE_DRAWER->clutRow = row; }

void spriteDrawerSetScale(int32_t x, int32_t y, int32_t z) {
    SPRITE_DRAWER->scale = VECTOR{x, y, z, 0};
    SPRITE_DRAWER->transformDirty = 1;
}

void spriteDrawerSetRotation(int32_t x, int32_t y, int32_t z) {
    SPRITE_DRAWER->rot = SVECTOR{(short)x, (short)y, (short)z, 0};
    SPRITE_DRAWER->transformDirty = 1;
}

// Needs no matrix rebuild: the matrix holds rotation and scale, while the pivot is applied per
// corner.
void spriteDrawerSetPivot(int32_t x, int32_t y) {
    SPRITE_DRAWER->pivotX = x;
    SPRITE_DRAWER->pivotY = y;
}

void spriteDrawerSetFollowScroll(int32_t flag) { SPRITE_DRAWER->followScroll = flag; }

void spriteDrawerSetColor(CVECTOR color) { SPRITE_DRAWER->color = color; }

const uint8_t* spriteSheetFrame(const uint8_t* sheet, int32_t frameId) {
    bool bad;
    return findFrame(locate(sheet), frameId, &bad);
}

void spriteDrawerDraw(const uint8_t* sheet, int32_t frameId, int32_t x, int32_t y) {
    SpriteDrawer* d = SPRITE_DRAWER;
    if (!d->ot) return;
    bool bad;
    Sheet s = locate(sheet);
    const uint8_t* frame = findFrame(s, frameId, &bad);
    if (bad) return;
    if (!frame) {
        // A screen asks for the same frame every frame: an empty sheet is
        // said once, a frame it lacks once per frame id.
        static const char* const kEmpty = "holds no frames";
        static const char* const kAbsent = "is not in the sheet";
        const bool empty = sheet && frameCount(s) == 0;
        // An empty sheet is keyed with frame -1, so it is reported once whatever frames are asked
        // for.
        if (!firstTime(gLacks, s, empty ? -1 : frameId, empty ? kEmpty : kAbsent)) return;
        if (empty && s.file)
            plogLine(kLogGfx, "sprite: the sheet at byte %lld of file %d holds no frames; drawn as nothing (said once)\n",
                     (long long)s.offset, (int)s.file);
        else if (empty)
            plogLine(kLogGfx, "sprite: the sheet at byte %lld of its block holds no frames; drawn as nothing (said once)\n",
                     (long long)s.offset);
        else if (s.file)
            plogLine(kLogGfx, "sprite: frame id %d is not in the sheet at byte %lld of file %d (said once)\n", frameId,
                     (long long)s.offset, (int)s.file);
        else
            plogLine(kLogGfx, "sprite: frame id %d is not in the sheet (said once)\n", frameId);
        return;
    }
    bool transform = needsTransform(d);
    if (transform && d->transformDirty) {
        // RotMatrixYXZ overwrites the matrix, so the scale has to be applied after it.
        RotMatrixYXZ(&d->rot, &d->matrix);
        ScaleMatrix(&d->matrix, &d->scale);
        d->transformDirty = 0;
    }
    int32_t count = leS16(frame), row = leS16(frame + 2), blend = leS16(frame + 4);
    bool semi = blend != SPRITE_OPAQUE;
    Vec2 scroll = {0, 0};
    if (d->followScroll) d->layer->getScroll(d->layer, &scroll);
    uint8_t* at = (uint8_t*)GFX.funcs.getPrim();
    uint8_t* runStart = at;
    const uint8_t* entries = frame + 6;
    // Goes from the last part to the first because addPrim reverses the order: part 0 is drawn
    // first and later parts cover it.
    for (int32_t i = count - 1; i >= 0; i--) {
        // May commit a long run and fetch a new write position, so the returned pointer has to
        // replace the old one.
        at = gfxPrimRun(at, &runStart);
        const uint8_t* e = entries + 6 * i;
        Part part = readPart(sheet, leS16(e));
        int32_t px = x + leS16(e + 2), py = y + leS16(e + 4);
        uint16_t page = spritePartPage(d->tpageX, d->tpageY, part.u, part.mode, blend);
        uint16_t clut = partClut(d, part, row);
        if (transform) {
            buildQuad(d, &at, part, px, py, scroll, page, clut, semi);
            continue;
        }
        buildSprite(d, &at, part, px, py, scroll, clut, semi);
        // One page command serves a run of neighbouring parts on the same page, added once the
        // run's lowest part is in. With parts 0 and 1 on page A and 2 and 3 on page B, the drawing
        // order becomes A, 0, 1, B, 2, 3.
        bool runStarts = i == 0;
        if (!runStarts) {
            Part before = readPart(sheet, leS16(entries + 6 * (i - 1)));
            runStarts = spritePartPage(d->tpageX, d->tpageY, before.u, before.mode, blend) != page;
        }
        if (runStarts) linkPage(d, &at, page);
    }
    GFX.funcs.setPrim(at);
}
