// Finds stage 780's screen quads and texture cells in the stage's module file.
// Only two quads, three cells and the quads' kind counts are known; a place is
// taken only when it holds all of them, and only when no other place does.
#include "pc/stage780_tables.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/file.h"
#include "pc/game_tables.h"
#include "pc/pfs.h"
#include "pc/port_paths.h"

namespace {

// Every field is 16 bits wide, so a quad row takes 18 bytes and a cell row 16.
constexpr int QUAD_FIELDS = 9, CELL_FIELDS = 8;
constexpr size_t QUADS_BYTES = SCREEN_QUADS * QUAD_FIELDS * 2, CELLS_BYTES = SCREEN_CELLS * CELL_FIELDS * 2;
constexpr size_t TABLES_BYTES = QUADS_BYTES + CELLS_BYTES;
// Module files are small; anything larger is not the stage's program.
enum { kMaxRead = 16 * 1024 * 1024 };
const char kMagic[8] = {'Q', 'Z', 'K', 'S', '7', '8', '0', 'T'};
const char kCacheName[] = "stage780-screens.bin";

// Rows 0 and 1 of the quad table, in that order.
const StageQuad kTellingQuads[2] = {{121, 76, 168, 53, 121, 123, 168, 100, 80},
                                    {121, 77, 160, 58, 121, 116, 160, 97, 0}};
// Runs parallel to kKindCounts: entry k there is how many quads must have kind kKinds[k].
const int16_t kKinds[] = {0, 1, 80, 81, 82};
// These add up to 40, so the check can pass only for a table of 40 quads.
const int kKindCounts[] = {6, 14, 1, 5, 14};

// The fields the drawing reads; where a cell lies in VRAM is not known.
struct TellingCell {
    // The row's place in the cell table. The first telling cell has index 0, which is what lets
    // startsCells test it at the very start of a candidate place.
    int index;
    int16_t tpageX, tpageY, u, v;
    uint16_t clutX, clutY;
};
const TellingCell kTellingCells[] = {
    {0, 384, 256, 456, 48, 368, 478}, {31, 448, 256, 512, 40, 368, 474}, {80, 384, 256, 384, 0, 368, 502}};

// Reads a little-endian value byte by byte, so neither alignment nor the host's byte order
// matters: 0x79 0x00 gives 121.
int16_t rd16(const uint8_t* p) { return (int16_t)(p[0] | (p[1] << 8)); }
void wr16(uint8_t* p, int16_t v) {
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)((uint16_t)v >> 8);
}

void readQuads1(const uint8_t* p, StageQuad* out) {
    *out = {rd16(p), rd16(p + 2), rd16(p + 4), rd16(p + 6), rd16(p + 8), rd16(p + 10), rd16(p + 12), rd16(p + 14),
            rd16(p + 16)};
}

// The caller must make sure that QUADS_BYTES can be read from p; scanOne and the cache's payload
// size see to that.
void readQuads(const uint8_t* p, StageQuad* out) {
    for (int i = 0; i < SCREEN_QUADS; i++, p += QUAD_FIELDS * 2) readQuads1(p, out + i);
}

void readCells(const uint8_t* p, StageQuadTexture* out) {
    for (int i = 0; i < SCREEN_CELLS; i++, p += CELL_FIELDS * 2)
        out[i] = {rd16(p), rd16(p + 2), rd16(p + 4), rd16(p + 6), rd16(p + 8), rd16(p + 10), (uint16_t)rd16(p + 12),
                  (uint16_t)rd16(p + 14)};
}

// The order must stay that of serialize: all quads, then all cells, with no gap.
void readTables(const uint8_t* p, Stage780Tables* out) {
    readQuads(p, out->quads);
    readCells(p + QUADS_BYTES, out->cells);
}

bool sameQuad(const StageQuad& a, const StageQuad& b) {
    return a.x0 == b.x0 && a.y0 == b.y0 && a.x1 == b.x1 && a.y1 == b.y1 && a.x2 == b.x2 && a.y2 == b.y2 &&
           a.x3 == b.x3 && a.y3 == b.y3 && a.kind == b.kind;
}

// Lays the tables out exactly as readTables expects them. The found flag travels in the frame
// beside the payload, so a search that found nothing can be stored too.
std::vector<uint8_t> serialize(uint64_t hash, const Stage780Tables* t, int found) {
    std::vector<uint8_t> pay(TABLES_BYTES);
    uint8_t* p = pay.data();
    for (const StageQuad& q : t->quads)
        for (int16_t v : {q.x0, q.y0, q.x1, q.y1, q.x2, q.y2, q.x3, q.y3, q.kind}) wr16(p, v), p += 2;
    for (const StageQuadTexture& c : t->cells)
        for (int16_t v : {c.tpageX, c.tpageY, c.vramX, c.vramY, c.u, c.v, (int16_t)c.clutX, (int16_t)c.clutY})
            wr16(p, v), p += 2;
    return pcDiscCacheFrame(kMagic, hash, found ? 1 : 0, pay);
}

// Whether a place begins with the first telling row, as far as it is known.
bool startsQuads(const uint8_t* p) {
    StageQuad q;
    readQuads1(p, &q);
    return sameQuad(q, kTellingQuads[0]);
}

// Leaves out bytes 4 to 7, the cell's place in VRAM, because the telling rows do not know it.
bool startsCells(const uint8_t* p) {
    const TellingCell& t = kTellingCells[0];
    return rd16(p) == t.tpageX && rd16(p + 2) == t.tpageY && rd16(p + 8) == t.u && rd16(p + 10) == t.v &&
           (uint16_t)rd16(p + 12) == t.clutX && (uint16_t)rd16(p + 14) == t.clutY;
}

// One table's search: every even place that begins with the first telling
// row is read and checked. Exactly one passing place is taken.
template <typename Row, int Count, int Fields>
int scanOne(const uint8_t* bytes, size_t len, const char* what, bool (*starts)(const uint8_t*),
            void (*read)(const uint8_t*, Row*), int (*check)(const Row*, char*, size_t), Row* out, char* why,
            size_t cap) {
    const size_t size = (size_t)Count * Fields * 2;
    // Static, so two scans of the same table must not run at the same time.
    static Row candidate[Count];
    size_t at[2] = {};
    int hits = 0;
    char miss[128] = "";
    // The bound keeps the whole table inside the data, so the readers cannot run past its end. The
    // step stays 2 after a hit as well, so overlapping places are also counted.
    for (size_t o = 0; o + size <= len; o += 2) {
        if (!starts(bytes + o)) continue;
        read(bytes + o, candidate);
        char reason[96];
        if (!check(candidate, reason, sizeof reason)) {
            // Only the first near miss is kept for the message.
            if (!miss[0]) snprintf(miss, sizeof miss, "the %s at 0x%zx: %s", what, o, reason);
            continue;
        }
        if (hits < 2) at[hits] = o;
        // Copies the first hit only. A later hit turns the result into a failure although out is
        // already filled, so the caller must not use out unless 1 comes back.
        if (hits++ == 0) memcpy(out, candidate, sizeof candidate);
    }
    if (hits == 1) return 1;
    // The most telling reason wins: several matches, then the first near miss, then no match at
    // all.
    if (why && cap) {
        if (hits > 1)
            snprintf(why, cap, "%d places hold the %s, at 0x%zx and 0x%zx; neither is taken", hits, what, at[0], at[1]);
        else if (miss[0])
            snprintf(why, cap, "%s", miss);
        else
            snprintf(why, cap, "no place begins with the %s' first telling row", what);
    }
    return 0;
}

// Reads the whole module file, in sectors of 2048 bytes, and scans it. Expects a usable why
// buffer, as it is written without a null check.
int searchDisc(Stage780Tables* out, char* why, size_t cap) {
    const int32_t sector = getFileSector(STAGE780_MODULE_FILE);
    const int32_t count = getFileSectorCount(STAGE780_MODULE_FILE);
    // The product is taken in 64 bits so that a wild sector count cannot wrap: 8192 sectors are
    // exactly the limit and pass, 8193 do not.
    if (sector <= 0 || count <= 0 || (int64_t)count * 2048 > kMaxRead) {
        snprintf(why, cap, "file %d is not on the disc", STAGE780_MODULE_FILE);
        return 0;
    }
    const size_t len = (size_t)count * 2048;
    uint8_t* bytes = pfsDiscRead((uint32_t)sector, (uint32_t)len);
    if (!bytes) {
        snprintf(why, cap, "file %d could not be read", STAGE780_MODULE_FILE);
        return 0;
    }
    const int found = stage780TablesScan(bytes, len, out, why, cap);
    free(bytes);
    return found;
}

}  // namespace

// Tests the two telling rows, then that every kind is a known one, then the count of each kind.
// Returns 1 if all hold; why may be null.
int stage780QuadsCheck(const StageQuad* quads, char* why, size_t cap) {
    for (int i = 0; i < 2; i++)
        if (!sameQuad(quads[i], kTellingQuads[i])) {
            if (why && cap) snprintf(why, cap, "quad %d is not the telling row", i);
            return 0;
        }
    int counts[5] = {};
    for (int i = 0; i < SCREEN_QUADS; i++) {
        // Ends at 5 when the kind is unknown; kind 81, for example, ends at 3, whose expected
        // count is 5.
        int k = 0;
        while (k < 5 && kKinds[k] != quads[i].kind) k++;
        if (k == 5) {
            if (why && cap) snprintf(why, cap, "quad %d has kind %d, not 0, 1, 80, 81 or 82", i, quads[i].kind);
            return 0;
        }
        counts[k]++;
    }
    if (memcmp(counts, kKindCounts, sizeof counts) != 0) {
        if (why && cap)
            snprintf(why, cap, "the kinds 0/1/80/81/82 count %d/%d/%d/%d/%d, not 6/14/1/5/14", counts[0], counts[1],
                     counts[2], counts[3], counts[4]);
        return 0;
    }
    return 1;
}

int stage780CellsCheck(const StageQuadTexture* cells, char* why, size_t cap) {
    for (const TellingCell& t : kTellingCells) {
        const StageQuadTexture& c = cells[t.index];
        if (c.tpageX != t.tpageX || c.tpageY != t.tpageY || c.u != t.u || c.v != t.v || c.clutX != t.clutX ||
            c.clutY != t.clutY) {
            if (why && cap) snprintf(why, cap, "cell %d is not the telling row", t.index);
            return 0;
        }
    }
    return 1;
}

// Succeeds only if both tables are found, each in exactly one place; they need not lie next to
// each other. On failure, why speaks of the first table that failed, and the cells are not
// searched if the quads fail.
int stage780TablesScan(const uint8_t* bytes, size_t len, Stage780Tables* out, char* why, size_t cap) {
    if (why && cap) why[0] = 0;
    if (!bytes || !out) return 0;
    // Collects both tables here first, so out stays untouched when one of them is missing.
    static Stage780Tables found;
    if (!scanOne<StageQuad, SCREEN_QUADS, QUAD_FIELDS>(bytes, len, "screen quads", startsQuads, readQuads,
                                                       stage780QuadsCheck, found.quads, why, cap) ||
        !scanOne<StageQuadTexture, SCREEN_CELLS, CELL_FIELDS>(bytes, len, "texture cells", startsCells, readCells,
                                                              stage780CellsCheck, found.cells, why, cap))
        return 0;
    memcpy(out, &found, sizeof found);
    return 1;
}

// Tells three cases apart: searched 0 means no usable cache and the disc must be read, searched 1
// with result 0 means an earlier search found nothing, and result 1 means the tables are good to
// check. out is filled in the last two cases.
int stage780TablesLoad(const char* path, uint64_t discHash, Stage780Tables* out, int* searched) {
    if (searched) *searched = 0;
    std::vector<uint8_t> pay;
    uint32_t found = 0;
    if (!pcDiscCacheRead(path, kMagic, discHash, TABLES_BYTES, &pay, &found)) return 0;
    readTables(pay.data(), out);
    if (searched) *searched = 1;
    return found == 1;
}

int stage780TablesSave(const char* path, uint64_t discHash, const Stage780Tables* t, int found) {
    return pcDiscCacheWrite(path, serialize(discHash, t, found));
}

// Takes the tables from the cache if it holds an answer for this disc, otherwise searches the disc
// and caches the outcome, then installs them. Returns 1 only when they are installed. Without an
// open disc it returns before touching the installed tables.
int pcStage780TablesInit(const char* cacheDir) {
    if (!pfsDiscIsOpen()) return 0;
    static Stage780Tables tables;
    const uint64_t hash = pcDiscTreeHash();
    const std::string cached = cacheDir ? pcDiscCachePath(cacheDir, kCacheName) : std::string();
    // This text survives only when the cache already says that nothing was found; a new search
    // that fails writes its own reason.
    char why[160] = "an earlier search of this disc found nothing";
    int searched = 0;
    int found = cached.empty() ? 0 : stage780TablesLoad(cached.c_str(), hash, &tables, &searched);
    // Cached tables must still hold every known property.
    if (found && !(stage780QuadsCheck(tables.quads, nullptr, 0) && stage780CellsCheck(tables.cells, nullptr, 0)))
        searched = found = 0;
    if (!searched) {
        found = searchDisc(&tables, why, sizeof why);
        // Drops whatever a rejected cache left in the tables, so that zeros are saved with the
        // failure.
        if (!found) memset(&tables, 0, sizeof tables);
        // A failure is saved as well, which spares the next start the same search on the same
        // disc.
        if (!cached.empty()) {
            portMkdirs(cacheDir);
            if (!stage780TablesSave(cached.c_str(), hash, &tables, found))
                fprintf(stderr, "disc: cannot write %s; the disc will be searched again next time\n", cached.c_str());
        }
    }
    // The install call reports success with 0.
    if (found && WSTAG780_installScreenTables(tables.quads, SCREEN_QUADS, tables.cells, SCREEN_CELLS) == 0) return 1;
    WSTAG780_clearScreenTables();
    fprintf(stderr, "disc: stage 780's screen quads and texture cells were not found in file %d (%s); its screens "
                    "draw nothing\n",
            STAGE780_MODULE_FILE, why);
    return 0;
}
