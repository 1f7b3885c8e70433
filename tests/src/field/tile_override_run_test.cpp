// Replaced background tiles in the running field: the stage's pack is served
// as its file, a mod's tile PNGs and tiles the player edited in the data
// folder's tile export stand in for some of its tiles, and image memory holds
// their pixels where the map streamer unpacked them.
#include "field/field_mode.h"

#include "fixtures/field/field_run.h"
#include "fixtures/stage/tile_packs.h"
#include "pc/shim/codec_tools.h"
#include "psyx.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using tile_packs::Bytes;

enum { OVERRIDE_PACK_FILE = 452, ACROSS = 8, DOWN = 6, TILE_W = 32, TILE_H = 16 };

// Stage 780's pack, at the sector the served files give its file.
Bytes gPack;
int packAt(void*, int64_t lba, char* name, size_t cap) {
    if (lba != FILE_TABLE.getSector(OVERRIDE_PACK_FILE)) return 0;
    snprintf(name, cap, "s780pack");
    return 1;
}
int headerAt(void*, int64_t lba, uint8_t* out) {
    if (lba != FILE_TABLE.getSector(OVERRIDE_PACK_FILE) || gPack.size() < 2048) return 0;
    memcpy(out, gPack.data(), 2048);
    return 1;
}

// The seed whose pixels tile n shows: a mod's for tiles 0, 3, 6 ..., the
// player's edited export for 1, 4, 7 ..., the disc's own for the others.
int seedOf(int n) { return n % 3 == 0 ? 100 + n : n % 3 == 1 ? 200 + n : n; }

class TileOverrideRun : public qzktest::FieldRun {
  protected:
    codec_test::TempDir dir;
    void SetUp() override {
        FieldRun::SetUp();
        std::vector<Bytes> tiles;
        for (int n = 0; n < ACROSS * DOWN; n++) tiles.push_back(tile_packs::simpleTile(TILE_W, TILE_H, n, true));
        gPack = tile_packs::packOf(ACROSS, DOWN, 2048, tiles);
        files.set(OVERRIDE_PACK_FILE, gPack);
        const std::string data = dir.path + "/data";
        for (int n = 0; n < ACROSS * DOWN; n++) {
            char name[16];
            snprintf(name, sizeof name, "%02d_%02d.png", n / ACROSS, n % ACROSS);
            const std::string folder = n % 3 == 0 ? dir.path + "/mods/a/stages/s780/tiles"
                                       : n % 3 == 1 ? data + "/stages/s780/tiles"
                                                    : "";
            if (folder.empty()) continue;
            std::filesystem::create_directories(folder);
            codec_test::writeFile(folder + "/" + name, tile_packs::tilePng(TILE_W, TILE_H, seedOf(n)));
        }
        static const StageModIo io = {packAt, headerAt, nullptr};
        tile_packs::overridesOn(dir.path + "/mods", {"a"}, data, &io);
    }
    void TearDown() override {
        tile_packs::overridesOff();
        FieldRun::TearDown();
    }
};

TEST_F(TileOverrideRun, ModAndEditedTilesReachImageMemory) {
    ASSERT_EQ(1, PsyX_Initialise("tile override test", 320, 240, 0));
    framesUntil("boot: mode", 1);
    GAME.funcs.requestMode(0x02D7, 0);
    framesUntil("boot: mode 0x2D7", 4);
    testing::internal::CaptureStderr();
    for (int i = 0; i < 300 && (!field() || field()->state != TASK_RUNNING); i++) frames(1);
    frames(30);
    testing::internal::GetCapturedStderr();
    Task* streamer = TASK_REGISTRY.funcs.find(TASK_ID_MAP_STREAMER, -1, -1);
    ASSERT_NE(nullptr, streamer);
    int seen[3] = {};
    for (int n = 0; n < ACROSS * DOWN; n++) {
        SCOPED_TRACE(n);
        StreamTask* s = FIELDSTG_findStream(streamer->children, n);
        if (!s || s->loadedSlot < 0) continue;
        std::vector<uint16_t> rows((size_t)TILE_W / 2 * TILE_H);
        RECT r = {(short)FIELDSTG_slotImages[s->loadedSlot][0], (short)FIELDSTG_slotImages[s->loadedSlot][1],
                  (short)(TILE_W / 2), (short)TILE_H};
        StoreImage(&r, rows.data());
        DrawSync(0);
        int wrong = 0;
        for (int y = 0; y < TILE_H; y++)
            for (int x = 0; x < TILE_W; x++) {
                const uint16_t hw = rows[(size_t)y * (TILE_W / 2) + x / 2];
                wrong += (uint8_t)(x & 1 ? hw >> 8 : hw) != tile_packs::tilePixel(x, y, seedOf(n));
            }
        EXPECT_EQ(0, wrong);
        seen[n % 3]++;
    }
    EXPECT_GT(seen[0], 0) << "no tile a mod replaces was streamed";
    EXPECT_GT(seen[1], 0) << "no tile the player edited was streamed";
    EXPECT_GT(seen[2], 0) << "no tile of the disc was streamed";
}

}  // namespace
