// The field's map grid: level files, the cell lookup through the block grid
// and its four cell tables, slope-following steps and the character boxes.
#include "field/field_map.h"

#include <cstring>

#include "engine/file.h"
#include "engine/game_state.h"
#include "engine/task.h"
#include "field/field_actors.h"
#include "field/field_mode.h"
#include "field/hidden_spots.h"
#include "pc/state_scope.h"
#include "shared/le_bytes.h"

namespace {


// The level entry a file value names, with the bytes from it to its file's end.
const uint8_t* levelEntry(int32_t value, size_t* size) {
    uint8_t* entry = FILE_CACHE.getEntry((uint32_t)value);
    if (!entry) return nullptr;
    int32_t sectors = 0;
    const uint8_t* data = fileCacheHeld(value >> 16, &sectors);
    // The cache holds files in sectors of 2048 bytes. An entry outside its file is refused,
    // because the size computed next is the bound for every later table read.
    if (!data || entry < data || entry >= data + (size_t)sectors * 2048) return nullptr;
    *size = (size_t)(data + (size_t)sectors * 2048 - entry);
    return entry;
}

// A table entry; -1 when it lies outside the entry.
int32_t tableAt(const uint8_t* entry, size_t size, uint32_t offset, uint64_t index, int wide) {
    // The sum is done in 64 bits so that a large offset cannot wrap round and pass the size test.
    // A wide index counts 2 byte values: offset 100 with index 3 reads bytes 106 and 107.
    uint64_t at = (uint64_t)offset + index * (wide ? 2 : 1);
    if (at + (wide ? 2 : 1) > size) return -1;
    if (!wide) return entry[at];
    int16_t v;
    memcpy(&v, entry + at, 2);
    return v;
}

// Publishes the level's tables in FIELDSTG_map. The caller has to check for a full header first,
// as six offsets are read unconditionally. A table offset past the end falls back to the entry's
// start, so those pointers are not null.
void selectLevel(const uint8_t* entry, size_t size) {
    FieldMap& m = FIELDSTG_map;
    uint32_t off[6];
    for (int i = 0; i < 6; i++) off[i] = leU32(entry + 4 * i);
    m.grid = off[0] + 2 <= size ? entry + off[0] : nullptr;
    m.width = m.grid ? m.grid[0] : 0;
    m.height = m.grid ? m.grid[1] : 0;
    // Steps over the width and height bytes to the first block number.
    if (m.grid) m.grid += 2;
    m.cells64 = entry + (off[1] < size ? off[1] : 0);
    m.cells32 = reinterpret_cast<const int16_t*>(entry + (off[2] < size ? off[2] : 0));
    m.cells16 = reinterpret_cast<const int16_t*>(entry + (off[3] < size ? off[3] : 0));
    m.cells8 = reinterpret_cast<const int16_t*>(entry + (off[4] < size ? off[4] : 0));
    m.pixels = entry + (off[5] < size ? off[5] : 0);
}

// Numbers the four quarters of a square as 0 and 1 on top, 2 and 3 below, using one bit of each
// coordinate. For (200, 70) and bit 6 both bits are set, which gives 3.
int32_t quarter(int32_t x, int32_t y, int bit) { return ((y >> bit) & 1) * 2 + ((x >> bit) & 1); }

}  // namespace

// Walks from the 128 pixel block down through 64, 32, 16 and 8 pixel cells to one pixel's value;
// each table's value picks the group of four in the next. For (200, 70) that is block column 1,
// quarters 3, 0, 0 and 1, then pixel 48 of the last cell. Positions off the map and broken tables
// give 0.
int32_t fieldMapCellIn(const uint8_t* entry, size_t size, int32_t x, int32_t y) {
    if (!entry || size < FIELD_MAP_LEVEL_HEADER) return 0;
    uint32_t off[6];
    for (int i = 0; i < 6; i++) off[i] = leU32(entry + 4 * i);
    if ((uint64_t)off[0] + 2 > size) return 0;
    int32_t w = entry[off[0]], h = entry[off[0] + 1];
    if (x < 0 || y < 0 || x >= 128 * w || y >= 128 * h) return 0;
    int32_t b = tableAt(entry, size, off[0] + 2, (uint64_t)(y / 128) * w + x / 128, 0);
    if (b < 0) return 0;
    int32_t c64 = tableAt(entry, size, off[1], 4ull * b + quarter(x, y, 6), 0);
    if (c64 < 0) return 0;
    int32_t c32 = tableAt(entry, size, off[2], 4ull * c64 + quarter(x, y, 5), 1);
    if (c32 < 0) return 0;
    int32_t c16 = tableAt(entry, size, off[3], 4ull * c32 + quarter(x, y, 4), 1);
    if (c16 < 0) return 0;
    int32_t c8 = tableAt(entry, size, off[4], 4ull * c16 + quarter(x, y, 3), 1);
    if (c8 < 0) return 0;
    int32_t v = tableAt(entry, size, off[5], 64ull * c8 + 8 * (y & 7) + (x & 7), 0);
    return v < 0 ? 0 : v;
}

// One row per slope and one x, y pair per direction, where 4096 stands for the full speed. On flat
// ground the vertical part is halved: 4096 along x but 2048 along y.
const int16_t FIELDSTG_dirVectors[7][8][2] = {
    {{0, 2048}, {-2896, 1448}, {-4096, 0}, {-2896, -1448}, {0, -2048}, {2896, -1448}, {4096, 0}, {2896, 1448}},
    {{599, 3405}, {-2048, 3368}, {-3496, 1358}, {-2896, -1448}, {-600, -3405}, {2048, -3368}, {3495, -1358}, {2896, 1448}},
    {{155, 2865}, {-2676, 2606}, {-3940, 818}, {-2896, -1448}, {-156, -2866}, {2676, -2606}, {3939, -819}, {2896, 1448}},
    {{68, 2616}, {-2799, 2254}, {-4027, 569}, {-2896, -1448}, {-69, -2618}, {2797, -2254}, {4026, -571}, {2896, 1448}},
    {{273, 3081}, {-2509, 2911}, {-3822, 1034}, {-2896, -1448}, {-274, -3082}, {2509, -2911}, {3821, -1035}, {2896, 1448}},
    {{344, 3178}, {-2409, 3047}, {-3751, 1130}, {-2896, -1448}, {-345, -3179}, {2409, -3047}, {3750, -1132}, {2896, 1448}},
    {{9, 2271}, {-2882, 1764}, {-4086, 224}, {-2896, -1448}, {-10, -2272}, {2882, -1764}, {4085, -225}, {2896, 1448}},
};

// Swaps the directions that differ only in the sign of x, such as 2 and 6; 0 and 4 stay.
const uint8_t FIELDSTG_mirrorDirs[8] = {0, 7, 6, 5, 4, 3, 2, 1};

PC_SCOPE_DATA(fieldstg) Box FIELDSTG_boxes[FIELD_MAP_BOXES];
PC_SCOPE_DATA(fieldstg) int32_t FIELDSTG_boxCount;
// Starts at -1 so that the first query does not match it and builds the boxes.
PC_SCOPE_DATA(fieldstg) int32_t FIELDSTG_boxFrame = -1;

void FIELDSTG_setMapFile(int32_t level, int32_t value) {
    if (level >= 0 && level < FIELD_MAP_LEVELS) FIELDSTG_map.files[level] = value;
}

// A level with no file set reads as 1 everywhere, while a file that cannot be used reads as 0. A
// successful lookup also leaves that level selected in FIELDSTG_map.
int32_t FIELDSTG_getMapCell(int32_t level, const Vec2* pos) {
    if (level < 0 || level >= FIELD_MAP_LEVELS || FIELDSTG_map.files[level] == 0) return 1;
    size_t size = 0;
    const uint8_t* entry = levelEntry(FIELDSTG_map.files[level], &size);
    if (!entry || size < FIELD_MAP_LEVEL_HEADER) return 0;
    selectLevel(entry, size);
    return fieldMapCellIn(entry, size, pos->x, pos->y);
}

// Answers 0 only when a readable grid shows the position to be outside; a level that is absent or
// unreadable counts as holding it. Unlike FIELDSTG_getMapCell it leaves the selected level alone.
int32_t fieldMapHolds(int32_t x, int32_t y) {
    const int32_t level = GAME.mapIndex;
    if (level < 0 || level >= FIELD_MAP_LEVELS || FIELDSTG_map.files[level] == 0) return 1;
    size_t size = 0;
    const uint8_t* entry = levelEntry(FIELDSTG_map.files[level], &size);
    if (!entry || size < FIELD_MAP_LEVEL_HEADER) return 1;
    const uint32_t grid = leU32(entry);
    if ((uint64_t)grid + 2 > size) return 1;
    return x >= 0 && y >= 0 && x < 128 * entry[grid] && y < 128 * entry[grid + 1];
}

// The cell's low four bits give the slope and bit 16 mirrors it. For cell 18, direction 6 and
// speed 256, the lookup uses row 1 and direction 2, (-3496, 1358), which scales to (-218, 84);
// turning x back gives (218, 84).
void FIELDSTG_getWalkStep(const Vec2* pos, int32_t speed, int32_t dir, Vec2* out) {
    int32_t c = FIELDSTG_map.getCell(GAME.mapIndex, pos);
    int mirrored = (c & 16) != 0;
    dir &= 7;
    if (mirrored) dir = FIELDSTG_mirrorDirs[dir];
    // Codes 0 and 1 both use the flat row 0, and code 2 is the first real slope.
    int32_t row = (c & 15) ? (c & 15) - 1 : 0;
    // Slope codes past the table's seven rows walk as flat ground.
    if (row >= 7) row = 0;
    int32_t x = (int32_t)((int64_t)speed * FIELDSTG_dirVectors[row][dir][0] / 4096);
    out->x = mirrored ? -x : x;
    out->y = (int32_t)((int64_t)speed * FIELDSTG_dirVectors[row][dir][1] / 4096);
}

// Uses the flat row whatever the ground is, so pos is not read.
void FIELDSTG_getFlyStep(const Vec2* pos, int32_t speed, int32_t dir, Vec2* out) {
    dir &= 7;
    out->x = (int32_t)((int64_t)speed * FIELDSTG_dirVectors[0][dir][0] / 4096);
    out->y = (int32_t)((int64_t)speed * FIELDSTG_dirVectors[0][dir][1] / 4096);
}

// Has an effect only while clearTempFlags is set; otherwise the current map index is kept.
void FIELDSTG_setFirstMap(int32_t level) {
    if (GAME.clearTempFlags) GAME.mapIndex = level;
}

void FIELDSTG_setMap(int32_t level) { GAME.mapIndex = level; }

int32_t fieldBoxBlocks(const Box* box, int32_t x, int32_t y) {
    if (x < box->left || x > box->right || y < box->top || y > box->bottom) return 0;
    int32_t w = box->right - box->left, h = box->bottom - box->top;
    // A box without height has no diamond: all of it blocks.
    if (h <= 0) return 1;
    int32_t hw = w / 2, hh = h / 2, k = w / h;
    int32_t dx = x - box->left, dy = y - box->top;
    // Folds the point into the upper left quarter, so one slanted edge serves all four. In a 32 by
    // 16 box hw is 16 and k is 2: (4, 2) needs dx of at least 12 and is free, while (8, 4) needs 8
    // and is blocked.
    if (dx > hw) dx = 2 * hw - dx;
    if (dy > hh) dy = 2 * hh - dy;
    return dx >= hw - dy * k;
}

int32_t FIELDSTG_isTileFree(const Vec2* pos) {
    int32_t frame = GFX.funcs.getFrameCount ? GFX.funcs.getFrameCount() : 0;
    // The boxes are collected once per frame number, so a character moving later in the same frame
    // is still tested at its earlier place.
    if (frame != FIELDSTG_boxFrame) {
        int32_t count = 0;
        for (Task* t = TASK_REGISTRY.funcs.find(TASK_ID_ACTOR, -1, 1); t; t = TASK_REGISTRY.funcs.findNext()) {
            Vec2 pos;
            int32_t kind, dir;
            // Characters past the table's 20 boxes do not block.
            if (count >= FIELD_MAP_BOXES || !fieldActorPlace(t, &pos, &kind, &dir)) continue;
            // A width of 48 gives a half width of 24 and a box of 48 by 24. Actor positions are in
            // 1/256 pixel, while the tested position is in whole pixels.
            int32_t w = FIELDSTG_state.getActorWidth(kind) >> 1, tx = pos.x >> 8, ty = pos.y >> 8;
            FIELDSTG_boxes[count++] = Box{tx - w, tx + w, ty - w / 2, ty + w / 2};
        }
        FIELDSTG_boxCount = count;
        FIELDSTG_boxFrame = frame;
    }
    for (int32_t i = 0; i < FIELDSTG_boxCount; i++)
        if (fieldBoxBlocks(&FIELDSTG_boxes[i], pos->x, pos->y)) return 0;
    return FIELDSTG_findHiddenSpot(pos, 0) ? 0 : 1;
}

// The functions are listed in the order of FieldMap's members, and FIELDSTG_getWalkStep reads
// cells through the getCell pointer set here.
PC_SCOPE_DATA(fieldstg) FieldMap FIELDSTG_map = {{}, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                         FIELDSTG_setMapFile, FIELDSTG_getMapCell, FIELDSTG_getWalkStep, FIELDSTG_getFlyStep,
                         FIELDSTG_setFirstMap, FIELDSTG_setMap, FIELDSTG_isTileFree};
