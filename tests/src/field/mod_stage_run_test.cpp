// A new stage of a mod entered in the running main loop: the field takes
// its tile pack and layer archive, marks it visited, and never reads the
// archive's empty sheet slot (whose offset is the floor layer's start) as a
// sprite sheet.
#include "engine/file.h"
#include "engine/game_state.h"
#include "field/field_map.h"
#include "field/field_mode.h"
#include "fixtures/field/field_run.h"
#include "pc/map_layers.h"
#include "pc/map_pack.h"
#include "pc/mod_stages.h"
#include "pc/mod_vars.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace {

using qzktest::FieldRun;
using Bytes = std::vector<uint8_t>;

// File numbers for the two generated files. An entry key holds the file number in its high 16 bits
// and the entry in its low 16, so the floor layer below is looked up as 900 << 16 | 1.
enum { LAYER_FILE = 900, MODDED_PACK_FILE = 901 };

std::vector<uint32_t> gKeys;
uint8_t* (*gGetEntry)(uint32_t);
// Notes the key, then passes the call on through gGetEntry, which must therefore be set before
// this function is installed in the cache.
uint8_t* recordEntry(uint32_t key) {
    gKeys.push_back(key);
    return gGetEntry(key);
}

// A 256 x 128 map: floor flat but for a closed border, one trigger cell.
Bytes layerArchive() {
    const int w = 256, h = 128;
    Bytes floor(size_t(w) * h, 1), zeros(size_t(w) * h, 0);
    // Cells lie row by row, so the first 256 bytes are the row y = 0.
    for (int x = 0; x < w; x++) floor[size_t(x)] = 0;
    Bytes trig = zeros;
    trig[size_t(60) * w + 70] = 0x40;
    uint8_t* enc[3] = {};
    size_t lens[3] = {};
    const Bytes* src[3] = {&floor, &trig, &zeros};
    // The encoded buffers belong to the caller and are freed once the archive is built. EXPECT is
    // used because ASSERT cannot leave a function that returns a value.
    for (int i = 0; i < 3; i++) EXPECT_EQ(mlEncode(src[i]->data(), w, h, &enc[i], &lens[i]), ML_OK);
    uint8_t* out = nullptr;
    size_t outLen = 0;
    const uint8_t* const slots[3] = {enc[0], enc[1], enc[2]};
    EXPECT_EQ(mlArchiveBuild(nullptr, 0, slots, lens, 3, &out, &outLen), ML_OK);
    Bytes archive(out, out + outLen);
    for (uint8_t* e : enc) free(e);
    free(out);
    return archive;
}

Bytes tilePack() {
    Bytes pixels(128 * 128);
    for (size_t i = 0; i < pixels.size(); i++) pixels[i] = uint8_t(i % 7);
    MpTile tile;
    mpTileSimple(&tile, 128, 128, pixels.data());
    tile.rle = 1;
    for (int c = 0; c < 256; c++) tile.clut[c] = uint16_t(0x8000 | c);
    uint8_t* block = nullptr;
    size_t blockLen = 0;
    EXPECT_EQ(mpTileEncode(&tile, &block, &blockLen), MP_OK);
    // One encoded tile serves both halves of the map: two tiles of 128 pixels cover its 256, and
    // the streamer later reports a width of 2.
    const uint8_t* blocks[2] = {block, block};
    const size_t lens[2] = {blockLen, blockLen};
    uint8_t* out = nullptr;
    size_t outLen = 0;
    EXPECT_EQ(mpPackBuild(2, 1, 0, blocks, lens, &out, &outLen), MP_OK);
    Bytes pack(out, out + outLen);
    free(block);
    free(out);
    return pack;
}

class ModStageRun : public FieldRun {
  protected:
    void TearDown() override {
        // gGetEntry is null when the test stopped before installing the recorder; the cache then
        // keeps the function it has.
        FILE_CACHE.getEntry = gGetEntry ? gGetEntry : FILE_CACHE.getEntry;
        gGetEntry = nullptr;
        FieldRun::TearDown();
        msReset();
        pcExtVarsReset();
    }
};

TEST_F(ModStageRun, TheFieldRunsAModStageFromItsFilesAndReadsNoSheetInTheArchive) {
    framesUntil("boot: mode", 1);
    files.set(LAYER_FILE, layerArchive());
    files.set(MODDED_PACK_FILE, tilePack());
    msReset();
    MsStage* s = msRegister("m:cave", nullptr, 0);
    ASSERT_TRUE(s);
    msSeal();
    s->layerFile = LAYER_FILE;
    s->packFile = MODDED_PACK_FILE;
    s->startX = 100;
    s->startY = 64;
    // The recorder goes in before the mode request, so the keys include the lookups made while the
    // stage is being entered.
    gGetEntry = FILE_CACHE.getEntry;
    FILE_CACHE.getEntry = recordEntry;
    GAME.funcs.requestMode(0x300, 0);
    framesUntil("boot: mode 0x300", 4);
    Task* f = field();
    ASSERT_NE(nullptr, f);
    for (int i = 0; i < 200 && f->state != TASK_RUNNING; i++) frames(1);
    EXPECT_EQ(TASK_RUNNING, f->state) << f->substate << " " << f->step;
    frames(60);
    EXPECT_EQ(FIELDSTG_state.mapFile, MODDED_PACK_FILE);
    // The sheet entry still names slot 0 of the archive; the loop at the end checks that this key
    // was not looked up.
    EXPECT_EQ(FIELDSTG_state.sheetEntry, LAYER_FILE << 16);
    EXPECT_EQ(FIELDSTG_map.files[0], LAYER_FILE << 16 | 1);
    EXPECT_EQ(FIELDSTG_map.files[FIELD_MAP_TRIGGER_LEVEL], LAYER_FILE << 16 | 2);
    EXPECT_EQ(msVisited("m:cave"), 1);
    Task* streamer = f->children[FIELD_CHILD_STREAMER];
    ASSERT_NE(nullptr, streamer);
    EXPECT_EQ(2, reinterpret_cast<MapStreamer*>(streamer)->width);
    EXPECT_FALSE(gKeys.empty());  // the field looks entries up as it runs
    for (uint32_t key : gKeys) EXPECT_NE(key, uint32_t(LAYER_FILE) << 16) << "the empty sheet slot was read";
}

}  // namespace
