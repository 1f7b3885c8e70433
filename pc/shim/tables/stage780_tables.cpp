// Stage 780's screen quads and texture cells, described for the table finder
// and looked for only in the stage's module file. Only two quads, three cells
// and the quads' kind counts are known; a place is taken only when it holds
// all of them, and only when no other place does.
#include "pc/stage780_tables.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "pc/data_report.h"
#include "pc/disc_finder.h"
#include "pc/pfs.h"
#include "shared/le_bytes.h"

namespace {

constexpr int QUAD_FIELDS = 9, CELL_FIELDS = 8;

// The array position is also the table row: the constructor below files these as rows 0 and 1, so
// their order matters.
const StageQuad kTellingQuads[2] = {{121, 76, 168, 53, 121, 123, 168, 100, 80},
                                    {121, 77, 160, 58, 121, 116, 160, 97, 0}};
const int16_t kKinds[] = {0, 1, 80, 81, 82};
// Runs parallel to kKinds: six quads of kind 0, fourteen of kind 1 and so on. The counts add up to
// 40, and each quad is counted once, so SCREEN_QUADS must agree with that sum for any place to
// pass.
const int kKindCounts[] = {6, 14, 1, 5, 14};

// The fields the drawing reads; where a cell lies in VRAM is not known.
struct TellingCell {
    // The cell's row in the disc table, not its position in this array.
    int index;
    int16_t tpageX, tpageY, u, v;
    uint16_t clutX, clutY;
};
const TellingCell kTellingCells[] = {
    {0, 384, 256, 456, 48, 368, 478}, {31, 448, 256, 512, 40, 368, 474}, {80, 384, 256, 384, 0, 368, 502}};

void readQuads(const uint8_t* p, StageQuad* out) {
    for (int i = 0; i < SCREEN_QUADS; i++, p += QUAD_FIELDS * 2)
        out[i] = {leS16(p), leS16(p + 2), leS16(p + 4), leS16(p + 6), leS16(p + 8), leS16(p + 10), leS16(p + 12),
                  leS16(p + 14), leS16(p + 16)};
}

// Each cell takes 16 bytes. All eight fields are copied, including the two at bytes 4 and 6 that
// no telling value covers.
void readCells(const uint8_t* p, StageQuadTexture* out) {
    for (int i = 0; i < SCREEN_CELLS; i++, p += CELL_FIELDS * 2)
        out[i] = {leS16(p), leS16(p + 2), leS16(p + 4), leS16(p + 6), leS16(p + 8), leS16(p + 10), (uint16_t)leS16(p + 12),
                  (uint16_t)leS16(p + 14)};
}

// Flattens the known rows into one telling value per field. The tables below keep pointers into
// these arrays, so the object has to live as long as they do.
struct Stage780Tells {
    DfTell quads[2 * QUAD_FIELDS];
    DfTell cells[3 * 6];
    Stage780Tells() {
        for (int q = 0; q < 2; q++) {
            const StageQuad& k = kTellingQuads[q];
            const int16_t v[QUAD_FIELDS] = {k.x0, k.y0, k.x1, k.y1, k.x2, k.y2, k.x3, k.y3, k.kind};
            // For q = 1 and f = 4 this fills slot 13 with row 1, byte 8, width 2, value 121. The
            // cast to 16 bits keeps a negative coordinate from being sign-extended past the two
            // bytes compared.
            for (int f = 0; f < QUAD_FIELDS; f++) quads[q * QUAD_FIELDS + f] = {q, (uint16_t)(f * 2), 2, (uint16_t)v[f]};
        }
        int n = 0;
        for (const TellingCell& c : kTellingCells) {
            // Offsets jump from 2 to 8 because the fields at bytes 4 and 6 are the unknown ones.
            const struct {
                uint16_t field;
                int16_t value;
            } fields[6] = {{0, c.tpageX}, {2, c.tpageY}, {8, c.u}, {10, c.v}, {12, (int16_t)c.clutX}, {14, (int16_t)c.clutY}};
            // n ends at 18; another known cell needs a larger cells array and a larger count in
            // kCells.
            for (const auto& f : fields) cells[n++] = {c.index, f.field, 2, (uint16_t)f.value};
        }
    }
};
const Stage780Tells kStage780Tells;

// Does no bounds check of its own, so the whole quad table must fit in the file from `at`. The
// static buffer is overwritten by each call.
int quadsPlace(const DfTable*, const uint8_t* file, size_t, size_t at, char* why, size_t cap) {
    static StageQuad quads[SCREEN_QUADS];
    readQuads(file + at, quads);
    return stage780QuadsCheck(quads, why, cap);
}

// Rows of 16-bit values, so the tables start on an even byte.
const DfTable kQuads = {"WSTAG780_screenQuads", QUAD_FIELDS * 2, SCREEN_QUADS, 2, kStage780Tells.quads, 2 * QUAD_FIELDS,
                        quadsPlace, nullptr, STAGE780_MODULE_FILE, "stage 780's screens draw nothing"};
// Has no place check, unlike the quads: the 18 telling values alone describe a match.
const DfTable kCells = {"WSTAG780_screenCells", CELL_FIELDS * 2, SCREEN_CELLS, 2, kStage780Tells.cells, 3 * 6,
                        nullptr, nullptr, STAGE780_MODULE_FILE, "stage 780's screens draw nothing"};

// One table in bytes: its place when exactly one holds it, else the reason.
bool scanOne(const DfTable* t, const char* what, const uint8_t* bytes, size_t len, size_t* at, char* why, size_t cap) {
    std::string nearest;
    const std::vector<size_t> places = dfScan(t, bytes, len, &nearest);
    if (places.size() == 1) {
        *at = places[0];
        return true;
    }
    // Two or more matches count as a failure, since nothing here can tell which is the real table.
    if (places.size() > 1)
        snprintf(why, cap, "%zu places hold the %s, at 0x%zx and 0x%zx; none taken", places.size(), what, places[0],
                 places[1]);
    else if (!nearest.empty())
        snprintf(why, cap, "the %s: %s", what, nearest.c_str());
    else
        snprintf(why, cap, "no place holds the %s' telling rows", what);
    return false;
}

}  // namespace

// Judges kinds only, never coordinates. One kind 1 quad read as kind 0 gives 7/13/1/5/14 and is
// refused, though every kind is a known one.
int stage780QuadsCheck(const StageQuad* quads, char* why, size_t cap) {
    int counts[5] = {};
    for (int i = 0; i < SCREEN_QUADS; i++) {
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

// Fills both tables or neither: out is written only after both scans succeed.
int stage780TablesScan(const uint8_t* bytes, size_t len, Stage780Tables* out, char* why, size_t cap) {
    char scratch[8];
    // scanOne writes its reason without testing the buffer, so a caller that passes none gets a
    // small one here.
    if (!why || !cap) why = scratch, cap = sizeof scratch;
    why[0] = 0;
    if (!bytes || !out) return 0;
    size_t quadsAt = 0, cellsAt = 0;
    // A failed quad scan skips the cell scan, so why keeps the first reason.
    if (!scanOne(&kQuads, "screen quads", bytes, len, &quadsAt, why, cap) ||
        !scanOne(&kCells, "texture cells", bytes, len, &cellsAt, why, cap))
        return 0;
    readQuads(bytes + quadsAt, out->quads);
    readCells(bytes + cellsAt, out->cells);
    return 1;
}

const DfTable* s780Table(int which) { return which == 0 ? &kQuads : which == 1 ? &kCells : nullptr; }

int pcStage780TablesInit(const char* cacheDir) {
    if (!pfsDiscIsOpen()) return 0;
    const DfTable* tables[2] = {&kQuads, &kCells};
    static DfFind finds[2];
    dfSearch(tables, 2, cacheDir, finds);
    dfReport(tables, 2, finds);
    static Stage780Tables found;
    std::string why;
    for (const DfFind& f : finds)
        if (f.state != DF_FOUND && why.empty()) why = f.why;
    if (why.empty()) {
        readQuads(finds[0].bytes.data() + finds[0].at, found.quads);
        readCells(finds[1].bytes.data() + finds[1].at, found.cells);
    }
    // The finds are static and would otherwise hold on to their file bytes after the return; the
    // rows must be copied out before this.
    for (DfFind& f : finds) f = DfFind();
    if (why.empty() && WSTAG780_installScreenTables(found.quads, SCREEN_QUADS, found.cells, SCREEN_CELLS) == 0)
        return 1;
    // Reached when a table is missing or the stage refuses them, so tables from an earlier call do
    // not stay installed. Only a refusal is noted below, as dfReport has already been given the
    // search results.
    WSTAG780_clearScreenTables();
    // Its screens draw nothing; the summary names the tables.
    if (why.empty())
        for (const DfTable* t : tables) dataReportNote(t->name, DATA_MISSING, "refused by stage 780");
    return 0;
}
