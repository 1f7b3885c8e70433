// Map layers as the field reads them: a grid of 128-px cells over a
// quadtree (64, 32, 16 and 8 px) where identical blocks are stored once, and
// the archive of such entries a stage's layer file is.
#include "pc/map_layers.h"
#include "shared/le_bytes.h"

#include <cstdlib>
#include <cstring>

namespace {

// Packs a layer of one-byte pixels into a compact entry, unpacks it again, and joins entries into
// an archive addressed by slot. mlEncode works from the bottom up: buildBottom numbers the
// distinct 8-px blocks, then buildUpper describes each larger block by the four ids below it.
// mlDecode checks the section offsets first and then lets fillNode descend from each cell to the
// pixels. Buffers from mlEncode and mlArchiveBuild belong to the caller, while mlArchiveEntry
// returns a pointer into the file it was given.
const int HEADER = 24;
const int CELL = 128;
// Matches the area limit in mlEncode: 16384 cells of 128 * 128 bytes are 0x10000000.
const int MAX_CELLS = 16384;
const int MAX_SMALL_IDS = 32767;  // 32-, 16- and 8-px ids are read as signed 16-bit
const int MAX_BYTE_IDS = 256;     // 128- and 64-px ids are bytes
const int ARCHIVE_MAX_SLOTS = 32768;

// Rounds up to a multiple of 4: 5 becomes 8 and 8 stays 8.
size_t pad4(size_t n) { return (n + 3) & ~(size_t)3; }

// Gives each distinct key an id in order of first appearance.
struct Dict {
    size_t keyLen;
    // Keys lie back to back in id order, which lets mlEncode write them out as the entry's
    // records.
    uint8_t* keys;
    int count, keyCap;
    int32_t* slots;  // id + 1, 0 for an empty slot
    // Must stay a power of two, because probing wraps with nslots - 1 as a mask.
    uint32_t nslots;
};

// This is 32-bit FNV-1a. It only chooses where probing starts; dictAdd compares whole keys, so a
// collision costs time but never merges two blocks.
uint32_t fnv(const uint8_t* k, size_t n) {
    uint32_t h = 0x811C9DC5u;
    for (size_t i = 0; i < n; i++) h = (h ^ k[i]) * 16777619u;
    return h;
}

void dictFree(Dict* d) {
    free(d->keys);
    free(d->slots);
    memset(d, 0, sizeof *d);
}

// After -1 one of the arrays may still exist; dictFree copes because the struct was cleared first.
int dictInit(Dict* d, size_t keyLen) {
    memset(d, 0, sizeof *d);
    d->keyLen = keyLen;
    d->nslots = 512;
    d->keyCap = 64;
    d->slots = (int32_t*)calloc(d->nslots, sizeof(int32_t));
    d->keys = (uint8_t*)malloc(keyLen * (size_t)d->keyCap);
    return d->slots && d->keys ? 0 : -1;
}

// Does not look for duplicates: the key must be new and the table must have a free slot.
void dictPlace(int32_t* slots, uint32_t nslots, uint32_t h, int32_t id) {
    uint32_t i = h & (nslots - 1);
    while (slots[i]) i = (i + 1) & (nslots - 1);
    slots[i] = id + 1;
}

// The key's id, adding it when new; -1 when out of memory.
int dictAdd(Dict* d, const uint8_t* key) {
    const uint32_t h = fnv(key, d->keyLen);
    // Ends at a match or at an empty slot, and the growth rule below makes sure there is one.
    for (uint32_t i = h & (d->nslots - 1); d->slots[i]; i = (i + 1) & (d->nslots - 1))
        if (memcmp(d->keys + d->keyLen * (size_t)(d->slots[i] - 1), key, d->keyLen) == 0) return d->slots[i] - 1;
    if (d->count == d->keyCap) {
        uint8_t* grown = (uint8_t*)realloc(d->keys, d->keyLen * (size_t)d->keyCap * 2);
        if (!grown) return -1;
        d->keys = grown;
        d->keyCap *= 2;
    }
    memcpy(d->keys + d->keyLen * (size_t)d->count, key, d->keyLen);
    const int id = d->count++;
    // Keeps the table less than half full: with 512 slots the 256th key makes 514 and doubles it.
    // The new key is already counted, so the rehash places it too and only the other branch has to
    // do so itself.
    if ((uint32_t)(2 * d->count + 2) > d->nslots) {
        const uint32_t n = d->nslots * 2;
        int32_t* slots = (int32_t*)calloc(n, sizeof(int32_t));
        if (!slots) return -1;
        for (int k = 0; k < d->count; k++) dictPlace(slots, n, fnv(d->keys + d->keyLen * (size_t)k, d->keyLen), k);
        free(d->slots);
        d->slots = slots;
        d->nslots = n;
    } else {
        dictPlace(d->slots, d->nslots, h, id);
    }
    return id;
}

// One level of blocks: its dictionary and the id of each block in raster order.
struct Level {
    Dict dict;
    int32_t* ids;
    int bw, bh;
};

// Level 8 from the layer's bytes; 0, ML_TOO_MANY or ML_NO_MEMORY.
int buildBottom(const uint8_t* layer, int w, int h, Level* L) {
    L->bw = w / 8;
    L->bh = h / 8;
    L->ids = (int32_t*)malloc(sizeof(int32_t) * (size_t)L->bw * (size_t)L->bh);
    // A failure leaves the level partly built; mlEncode frees all levels in one place.
    if (!L->ids || dictInit(&L->dict, 64)) return ML_NO_MEMORY;
    uint8_t key[64];
    for (int by = 0; by < L->bh; by++)
        for (int bx = 0; bx < L->bw; bx++) {
            // The key is the block's 64 pixels row by row, the layout fillNode copies back out.
            for (int r = 0; r < 8; r++) memcpy(key + 8 * r, layer + (size_t)(by * 8 + r) * (size_t)w + (size_t)bx * 8, 8);
            const int id = dictAdd(&L->dict, key);
            if (id < 0) return ML_NO_MEMORY;
            // Tested after adding, so exactly 32767 distinct blocks pass, with ids 0 to 32766.
            if (L->dict.count > MAX_SMALL_IDS) return ML_TOO_MANY;
            L->ids[(size_t)by * (size_t)L->bw + (size_t)bx] = id;
        }
    return 0;
}

// A level of quarters over the level below; keys are four u16 ids.
int buildUpper(const Level* below, int limit, Level* L) {
    // Halving leaves no remainder, since mlEncode accepts only multiples of 128 px.
    L->bw = below->bw / 2;
    L->bh = below->bh / 2;
    L->ids = (int32_t*)malloc(sizeof(int32_t) * (size_t)L->bw * (size_t)L->bh);
    if (!L->ids || dictInit(&L->dict, 8)) return ML_NO_MEMORY;
    uint8_t key[8];
    for (int by = 0; by < L->bh; by++)
        for (int bx = 0; bx < L->bw; bx++) {
            for (int q = 0; q < 4; q++) {
                // Bit 0 of q means right and bit 1 means down, so q = 2 is the lower left quarter.
                // fillNode must use the same order.
                const size_t x = (size_t)(2 * bx + (q & 1)), y = (size_t)(2 * by + (q >> 1));
                // Equal ids below stand for equal pixels, so comparing four ids is as exact as
                // comparing the whole area.
                leSet16(key + 2 * q, below->ids[y * (size_t)below->bw + x]);
            }
            const int id = dictAdd(&L->dict, key);
            if (id < 0) return ML_NO_MEMORY;
            if (L->dict.count > limit) return ML_TOO_MANY;
            L->ids[(size_t)by * (size_t)L->bw + (size_t)bx] = id;
        }
    return 0;
}

// Sections of a decoded entry with their entry counts.
struct Entry {
    const uint8_t* p;
    // Starts of the cell grid, the 128-, 64-, 32- and 16-px records and the 8-px pixels, so the
    // records of level k begin at off[k + 1].
    uint32_t off[6];
    uint32_t count[5];  // 128, 64, 32, 16 and 8 px
    int gw, gh;
};

// Fills the 8-px blocks under a node of the given size at (x, y); 0 or -1.
int fillNode(const Entry* e, int level, int id, int x, int y, MlImage* img) {
    // Every id from the data passes through here before it is used as an index; the 16-bit ones
    // can also be negative.
    if (id < 0 || (uint32_t)id >= e->count[level]) return -1;
    if (level == 4) {
        const uint8_t* src = e->p + e->off[5] + 64 * (size_t)id;
        for (int r = 0; r < 8; r++) memcpy(img->v + (size_t)(y + r) * (size_t)img->w + (size_t)x, src + 8 * r, 8);
        return 0;
    }
    // Side of a child block, from 64 at level 0 to 8 at level 3.
    const int half = 64 >> level;
    for (int q = 0; q < 4; q++) {
        // A 128-px record is four unsigned bytes, the smaller sizes use four signed 16-bit ids,
        // hence 4 and 8 bytes per record.
        const int child = level == 0 ? e->p[e->off[1] + 4 * (size_t)id + (size_t)q]
                                     : leS16(e->p + e->off[level + 1] + 8 * (size_t)id + 2 * (size_t)q);
        if (fillNode(e, level + 1, child, x + (q & 1) * half, y + (q >> 1) * half, img)) return -1;
    }
    return 0;
}

}  // namespace

int mlEncode(const uint8_t* layer, int w, int h, uint8_t** out, size_t* outLen) {
    // Cleared before any check so that a failing call leaves null and 0 behind.
    if (out) *out = nullptr;
    if (outLen) *outLen = 0;
    if (!layer || !out || !outLen) return ML_BAD_ARG;
    // With whole cells, 32767 allows at most 255 * 128 = 32640 px, so both cell counts fit the
    // single bytes that store them.
    if (w < 1 || w > 32767 || h < 1 || h > 32767 || w % CELL || h % CELL || (int64_t)w * h > 0x10000000)
        return ML_BAD_SIZE;
    // Zeroed so that levels never reached after an error can be freed like the others.
    Level lv[5] = {};  // 8, 16, 32, 64, 128 px
    int rc = buildBottom(layer, w, h, &lv[0]);
    // Levels 3 and 4 are the 64- and 128-px blocks, whose ids are stored as bytes.
    for (int k = 1; k < 5 && rc == 0; k++) rc = buildUpper(&lv[k - 1], k >= 3 ? MAX_BYTE_IDS : MAX_SMALL_IDS, &lv[k]);
    if (rc == 0) {
        const int gw = w / CELL, gh = h / CELL;
        uint32_t off[6];
        off[0] = HEADER;
        // Only the grid needs padding, as the other sections are multiples of 4 already. A single
        // cell of one colour gives offsets 24, 28, 32, 40, 48 and 56, and 56 + 64 = 120 bytes in
        // total.
        off[1] = off[0] + (uint32_t)pad4(2 + (size_t)gw * (size_t)gh);
        off[2] = off[1] + 4 * (uint32_t)lv[4].dict.count;
        off[3] = off[2] + 8 * (uint32_t)lv[3].dict.count;
        off[4] = off[3] + 8 * (uint32_t)lv[2].dict.count;
        off[5] = off[4] + 8 * (uint32_t)lv[1].dict.count;
        const size_t total = off[5] + 64 * (size_t)lv[0].dict.count;
        uint8_t* buf = (uint8_t*)calloc(1, total);
        if (!buf) {
            rc = ML_NO_MEMORY;
        } else {
            for (int k = 0; k < 6; k++) leSet32(buf + 4 * k, off[k]);
            buf[off[0]] = (uint8_t)gw;
            buf[off[0] + 1] = (uint8_t)gh;
            for (int c = 0; c < gw * gh; c++) buf[off[0] + 2 + c] = (uint8_t)lv[4].ids[c];
            // The keys hold 16-bit ids, but 64-px ids stay below 256, so the low byte of each pair
            // is the whole id.
            for (int i = 0; i < lv[4].dict.count; i++)
                for (int q = 0; q < 4; q++) buf[off[1] + 4 * i + q] = lv[4].dict.keys[8 * i + 2 * q];
            for (int k = 3; k >= 1; k--)  // 64-px keys at O2, 32 at O3, 16 at O4
                memcpy(buf + off[5 - k], lv[k].dict.keys, 8 * (size_t)lv[k].dict.count);
            memcpy(buf + off[5], lv[0].dict.keys, 64 * (size_t)lv[0].dict.count);
            *out = buf;
            *outLen = total;
        }
    }
    for (Level& l : lv) {
        free(l.ids);
        dictFree(&l.dict);
    }
    return rc;
}

int mlDecode(const uint8_t* entry, size_t len, MlImage* out) {
    if (!out) return ML_BAD_ARG;
    memset(out, 0, sizeof *out);
    if (!entry) return ML_BAD_ARG;
    if (len < (size_t)HEADER || len > 0xFFFFFFFFu) return ML_DAMAGED;
    Entry e = {};
    e.p = entry;
    for (int k = 0; k < 6; k++) {
        e.off[k] = leU32(entry + 4 * k);
        // Offsets that never decrease keep the subtractions below from wrapping. An empty section
        // passes here; fillNode then refuses any id that refers to it.
        if (e.off[k] < (uint32_t)HEADER || e.off[k] > len || (k && e.off[k] < e.off[k - 1])) return ML_DAMAGED;
    }
    // The two size bytes must be inside the grid section before they are read.
    if (e.off[1] - e.off[0] < 2) return ML_DAMAGED;
    e.gw = entry[e.off[0]];
    e.gh = entry[e.off[0] + 1];
    if (!e.gw || !e.gh || e.off[1] - e.off[0] < (uint32_t)(e.gw * e.gh + 2)) return ML_DAMAGED;
    if (e.gw * e.gh > MAX_CELLS) return ML_BAD_SIZE;
    // The divisions round down, so padding or an incomplete record at the end of a section is not
    // counted.
    e.count[0] = (e.off[2] - e.off[1]) / 4;
    e.count[1] = (e.off[3] - e.off[2]) / 8;
    e.count[2] = (e.off[4] - e.off[3]) / 8;
    e.count[3] = (e.off[5] - e.off[4]) / 8;
    e.count[4] = (uint32_t)((len - e.off[5]) / 64);
    out->w = e.gw * CELL;
    out->h = e.gh * CELL;
    // Left uninitialised because a successful decode writes every pixel and a failed one frees the
    // buffer.
    out->v = (uint8_t*)malloc((size_t)out->w * (size_t)out->h);
    if (!out->v) {
        memset(out, 0, sizeof *out);
        return ML_NO_MEMORY;
    }
    for (int cy = 0; cy < e.gh; cy++)
        for (int cx = 0; cx < e.gw; cx++)
            if (fillNode(&e, 0, entry[e.off[0] + 2 + cy * e.gw + cx], cx * CELL, cy * CELL, out)) {
                mlImageFree(out);
                return ML_DAMAGED;
            }
    return ML_OK;
}

void mlImageFree(MlImage* img) {
    if (!img) return;
    free(img->v);
    memset(img, 0, sizeof *img);
}

// Slot 0 is the sheet and slot i + 1 is layer i; a null layer keeps its slot, with offset 0.
int mlArchiveBuild(const uint8_t* sheet, size_t sheetLen, const uint8_t* const* layers, const size_t* lens, int count,
                   uint8_t** out, size_t* outLen) {
    if (out) *out = nullptr;
    if (outLen) *outLen = 0;
    if (!out || !outLen || count < 0 || count > ARCHIVE_MAX_SLOTS - 2 || (count && (!layers || !lens)) ||
        (!sheet && sheetLen))
        return ML_BAD_ARG;
    // One offset for the sheet and one per layer: with two layers and a 5-byte sheet the table
    // takes 12 bytes and the first layer starts at 12 + 8 = 20.
    const size_t table = 4 * ((size_t)count + 1);
    size_t total = table + pad4(sheetLen);
    for (int i = 0; i < count; i++)
        if (layers[i]) total += pad4(lens[i]);
    if (total > 0xFFFFFFFFu) return ML_BAD_ARG;
    uint8_t* buf = (uint8_t*)calloc(1, total);
    if (!buf) return ML_NO_MEMORY;
    // Written even when the sheet is empty, because mlArchiveCount derives the number of slots
    // from this offset.
    leSet32(buf, (uint32_t)table);
    if (sheetLen) memcpy(buf + table, sheet, sheetLen);
    size_t at = table + pad4(sheetLen);
    for (int i = 0; i < count; i++) {
        if (!layers[i]) continue;
        leSet32(buf + 4 * (i + 1), (uint32_t)at);
        if (lens[i]) memcpy(buf + at, layers[i], lens[i]);
        at += pad4(lens[i]);
    }
    *out = buf;
    *outLen = total;
    return ML_OK;
}

int mlArchiveCount(const uint8_t* file, size_t len) {
    if (!file) return ML_DAMAGED;
    size_t i = 0;
    while (i < (size_t)ARCHIVE_MAX_SLOTS && 4 * i + 4 <= len && leU32(file + 4 * i) == 0) i++;
    // Also catches a file of nothing but zeros, which has no offset to measure the table by.
    if (i == (size_t)ARCHIVE_MAX_SLOTS || 4 * i + 4 > len) return ML_DAMAGED;
    const uint32_t first = leU32(file + 4 * i);
    // The first nonzero offset marks the end of the table, so it must lie beyond its own slot. The
    // upper bound allows at most 32767 slots.
    if (first % 4 || first < 4 || first > len || first > 0x1FFFF || first <= 4 * i) return ML_DAMAGED;
    const int slots = (int)(first / 4);
    uint32_t prev = first;
    for (int k = (int)i + 1; k < slots; k++) {
        const uint32_t o = leU32(file + 4 * (size_t)k);
        if (!o) continue;
        // An offset equal to the previous one is allowed and means an empty entry. The rising
        // order is what lets mlArchiveEntry use the next offset as an end.
        if (o < prev || o > len) return ML_DAMAGED;
        prev = o;
    }
    return slots;
}

int mlArchiveEntry(const uint8_t* file, size_t len, int slot, const uint8_t** entry, size_t* size) {
    if (!entry || !size) return ML_BAD_ARG;
    *entry = nullptr;
    *size = 0;
    const int slots = mlArchiveCount(file, len);
    if (slots < 0) return ML_DAMAGED;
    if (slot < 0 || slot >= slots) return ML_BAD_ARG;
    const uint32_t at = leU32(file + 4 * (size_t)slot);
    // An empty slot counts as success, so callers must check for a null entry as well as the code.
    if (!at) return ML_OK;
    // The entry runs to the next used slot, or to the end of the file. Its size therefore includes
    // padding: a 5-byte sheet comes back as 8 bytes.
    size_t end = len;
    for (int k = slot + 1; k < slots; k++) {
        const uint32_t o = leU32(file + 4 * (size_t)k);
        if (o) {
            end = o;
            break;
        }
    }
    *entry = file + at;
    *size = end - at;
    return ML_OK;
}

// Returns string literals, which must not be freed.
const char* mlErrorText(int code) {
    switch (code) {
    case ML_OK: return "ok";
    case ML_BAD_ARG: return "bad argument";
    case ML_BAD_SIZE: return "size must be 1..255 cells of 128 px each way (and within the area limit)";
    case ML_TOO_MANY: return "too many distinct blocks for the format's indices (256 at 128/64 px, 32767 below)";
    case ML_DAMAGED: return "damaged or truncated data";
    case ML_NO_MEMORY: return "out of memory";
    default: return "unknown error";
    }
}
