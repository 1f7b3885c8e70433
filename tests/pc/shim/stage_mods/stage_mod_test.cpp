// Stage tile overrides: mod tiles, edited exports against the manifest, the
// order of the layers, refused PNGs, the check epochs of hot reload, crafted
// pack names, and the validator's lines.
#include "pc/stage_mod.h"

#include "pc/shim/codec_tools.h"
#include "fixtures/mods_fixture.h"
#include "fixtures/reload_clock.h"
#include "fixtures/stage/tile_packs.h"
#include "pc/images.h"
#include "pc/manifest.h"
#include "pc/mods.h"
#include "pc/plog.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

namespace {

using codec_test::Bytes;

// Checks which layer supplies a stage tile when the disc, the player's data folder and two mods
// can all offer one. packAt and headerAt answer for the disc, and gPackName is the name packAt
// reports, so a test can change it between setups. Tests write PNGs under the mods or the data
// folder, then ask answer() whose pixels came back. An answer already given stays until
// stageModRecheck() or a hot reload look, so the order of writing, rechecking and asking matters.
const char* gPackName = "s233pack";

// A pack is found at block 100 and nowhere else; 0 means there is none.
int packAt(void*, int64_t lba, char* name, size_t cap) {
    if (lba != 100) return 0;
    snprintf(name, cap, "%s", gPackName);
    return 1;
}

// The header describes 8 columns by 3 rows, so tile i is row i / 8, column i % 8: tile 8 is
// 01_00.png. The 2048 bytes are written for other blocks too, and the result tells whether they
// count.
int headerAt(void*, int64_t lba, uint8_t* out) {
    const Bytes pack = tile_packs::packOf(8, 3, 2048, std::vector<Bytes>(24));
    memcpy(out, pack.data(), 2048);
    return lba == 100;
}

Bytes timOf(int seed, int w = 16, int h = 8) { return tile_packs::tileTim(w, h, seed); }
Bytes pngOf(int seed, int w = 16, int h = 8) { return tile_packs::tilePng(w, h, seed); }

class StageMod : public ::testing::Test {
  protected:
    codec_test::TempDir dir;
    std::string data;
    // Seed 0 is the disc's own picture; tests that expect an override use other seeds.
    const Bytes disc = timOf(0);
    void SetUp() override {
        data = dir.path + "/data";
        std::filesystem::create_directories(data);
        gPackName = "s233pack";
        // Static, since its address is handed on and lookups made after SetUp has returned may
        // still read it.
        static const StageModIo io = {packAt, headerAt, nullptr};
        tile_packs::overridesOn(dir.path + "/mods", {"a", "b"}, data, &io);
    }
    void TearDown() override {
        tile_packs::overridesOff();
        plogSetSettings(0, "");
    }
    void put(const std::string& rel, const Bytes& png) {
        std::filesystem::create_directories(std::filesystem::path(rel).parent_path());
        codec_test::writeFile(rel, png);
    }
    std::string modTile(const char* mod, const char* name) {
        return dir.path + "/mods/" + mod + "/stages/s233/tiles/" + name;
    }
    // The seed whose pixels the answer for tile i carries; -1 for the disc's.
    int answer(int tile) {
        const uint8_t* t = static_cast<const uint8_t*>(stageModTim(100, tile, disc.data()));
        if (!t) return -1;
        // The comparison starts at byte 544 (8 + 524 + 12) and covers 128 bytes, one for each
        // pixel of a 16 x 8 tile. A seed from 16 up would come back as -2, pixels that match no
        // seed tried.
        for (int seed = 0; seed < 16; seed++)
            if (memcmp(t + 8 + 524 + 12, timOf(seed).data() + 8 + 524 + 12, 128) == 0) return seed;
        return -2;
    }
};

TEST_F(StageMod, AModTileReplacesTheDiscTile) {
    put(modTile("a", "00_01.png"), pngOf(7));
    plogSetSettings(PLOG_TRACE, "images");
    testing::internal::CaptureStderr();
    EXPECT_EQ(7, answer(1));
    EXPECT_EQ(-1, answer(0));
    EXPECT_EQ(7, answer(1));
    // The override line comes once, when the tile is first found; the load line comes with each
    // answer, so asking for tile 1 twice gives two of them.
    EXPECT_EQ(
        "[images] override stages/s233/tiles/00_01.png from mods/a\n"
        "[images] load stages/s233/tiles/00_01.png (override)\n"
        "[images] load stages/s233/tiles/00_00.png (disc)\n"
        "[images] load stages/s233/tiles/00_01.png (override)\n",
        testing::internal::GetCapturedStderr());
    // The null disc picture gives null even though mod a has a tile 1.
    EXPECT_EQ(nullptr, stageModTim(100, -1, disc.data()));
    EXPECT_EQ(nullptr, stageModTim(100, 1, nullptr));
    EXPECT_EQ(nullptr, stageModTim(200, 1, disc.data()));
}

TEST_F(StageMod, AnExportedTileCountsOnlyOnceEdited) {
    const Bytes exported = pngOf(0);
    put(data + "/stages/s233/tiles/00_02.png", exported);
    ExpManifest em;
    // The manifest records the hash of the file as exported. While the file still has that hash it
    // counts as untouched and the disc's tile is used; seed 4 changes the hash and so makes it an
    // override.
    expManOpen(&em, "stages", (data + "/stages/manifest.json").c_str(), "stages");
    char hash[17];
    tdHashHex(tdHash(exported.data(), exported.size()), hash);
    expManSet(&em, "s233/tiles/00_02.png", hash);
    ASSERT_EQ(0, expManSave(&em, 0));
    expManFree(&em);
    EXPECT_EQ(-1, answer(2));
    put(data + "/stages/s233/tiles/00_02.png", pngOf(4));
    EXPECT_EQ(-1, answer(2));  // no new epoch: the first answer stays
    stageModRecheck();
    EXPECT_EQ(4, answer(2));
    // A tile the manifest does not list is the player's own.
    put(data + "/stages/s233/tiles/00_03.png", pngOf(5));
    EXPECT_EQ(5, answer(3));
}

TEST_F(StageMod, TheLaterModWinsAndARefusedPngLetsTheNextLayerAnswer) {
    put(modTile("a", "00_04.png"), pngOf(2));
    put(modTile("b", "00_04.png"), pngOf(3));
    put(data + "/stages/s233/tiles/00_04.png", pngOf(6));
    EXPECT_EQ(3, answer(4));
    // Mod b's 8 x 8 picture is refused, so a's seed 2 answers, ahead of the data folder's seed 6.
    // Tile 5 has no other layer, and its three bytes are no PNG, which leaves the disc's tile.
    put(modTile("b", "00_04.png"), pngOf(3, 8, 8));
    put(modTile("a", "00_05.png"), Bytes{'n', 'o', 't'});
    stageModRecheck();
    testing::internal::CaptureStderr();
    EXPECT_EQ(2, answer(4));
    EXPECT_EQ(-1, answer(5));
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(std::string::npos,
              log.find("[images] " + modTile("b", "00_04.png") + " rejected: size 8x8, the original is 16x8\n"))
        << log;
    EXPECT_NE(std::string::npos, log.find("[images] " + modTile("a", "00_05.png") + " rejected: ")) << log;
}

TEST_F(StageMod, HotReloadSeesAnEditWithinTheSameSecond) {
    qzktest::ReloadClock clock;
    put(modTile("a", "01_00.png"), pngOf(1));
    modsSetHotReload(1);
    EXPECT_EQ(1, answer(8));
    // The same size, written again in the same second: the nanoseconds tell,
    // at the first look a second after the last.
    put(modTile("a", "01_00.png"), pngOf(9));
    EXPECT_EQ(1, answer(8)) << "looked at less than a second ago";
    clock.advance(0.5);
    EXPECT_EQ(1, answer(8)) << "looked at half a second ago";
    // The two halves add up to the full second after which the file is looked at again.
    clock.advance(0.5);
    EXPECT_EQ(9, answer(8));
}

TEST_F(StageMod, OnlyPackNamesOfTheStageRuleGetOverrides) {
    put(dir.path + "/mods/a/stages/x/tiles/00_01.png", pngOf(7));
    for (const char* name : {"../x", "x", "s2"}) {
        // Setting up without a reader and then with one makes the lookup start over under the new
        // name. Mod a does have a tile for "x", so that refusal comes from the name and not from a
        // missing file.
        stageModSetup(data.c_str(), nullptr);
        static const StageModIo io = {packAt, headerAt, nullptr};
        gPackName = name;
        stageModSetup(data.c_str(), &io);
        EXPECT_EQ(-1, answer(1)) << name;
    }
}

TEST_F(StageMod, TheValidatorCountsTileFilesAndNamesEachFault) {
    const std::string mod = dir.path + "/mods/a";
    put(mod + "/stages/S233/tiles/00_00.png", pngOf(1));
    put(mod + "/stages/S233/tiles/00_01.png", pngOf(1, 8, 8));
    put(mod + "/stages/S233/tiles/00_02.png", Bytes{'x'});
    put(mod + "/stages/S233/tiles/0_00.png", pngOf(1));
    put(mod + "/stages/S233/tiles/.hidden", Bytes{'x'});
    put(mod + "/stages/notes/tiles/00_00.png", pngOf(1));
    // This export supplies the original size, 16 x 8, for 00_01.png. It lies under s233 and the
    // mod's tile under S233, so the letter's case must not matter.
    put(data + "/stages/s233/tiles/00_01.png", pngOf(0));
    testing::internal::CaptureStderr();
    // The three files with tile names are counted even when their picture is refused. 0_00.png
    // gets a line but no count; .hidden and the notes folder get neither.
    EXPECT_EQ(3, stageModValidate(mod.c_str(), "a", data.c_str(), nullptr));
    std::string log = testing::internal::GetCapturedStderr();
    const std::string tiles = mod + "/stages/S233/tiles/";
    EXPECT_NE(std::string::npos, log.find("[images] a: stages/S233/tiles/0_00.png ignored: a tile is <RR>_<CC>.png\n"));
    EXPECT_NE(std::string::npos, log.find("[images] " + tiles + "00_01.png rejected: size 8x8, the original is 16x8\n"));
    EXPECT_NE(std::string::npos, log.find("[images] " + tiles + "00_02.png rejected: ")) << log;
    EXPECT_EQ(3, std::count(log.begin(), log.end(), '\n')) << log;
    testing::internal::CaptureStderr();
    // Without a data folder there is no original size to compare with, so the line about 00_01.png
    // goes and two are left.
    EXPECT_EQ(3, stageModValidate(mod.c_str(), "a", "", nullptr));
    log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(2, std::count(log.begin(), log.end(), '\n')) << log;
}

// A path too long to hold is said and left unchecked, never cut short into
// a path that names another file.
TEST_F(StageMod, TheValidatorSaysWhichPathsAreTooLong) {
    const std::string mod = dir.path + "/mods/a";
    put(mod + "/stages/s233/tiles/00_00.png", pngOf(1));
    const std::string far = data + "/" + std::string(1400, 'd');
    testing::internal::CaptureStderr();
    // The tile is counted although it could not be compared.
    EXPECT_EQ(1, stageModValidate(mod.c_str(), "a", far.c_str(), nullptr));
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(log, "[images] " + mod + "/stages/s233/tiles/00_00.png not checked: the path of its exported tile is "
                                       "longer than 1363 characters\n");
    const std::string farMod = dir.path + "/" + std::string(1400, 'm');
    testing::internal::CaptureStderr();
    EXPECT_EQ(0, stageModValidate(farMod.c_str(), "a", data.c_str(), nullptr));
    log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(log, "[images] " + farMod + "/stages not checked: the path is longer than 1299 characters\n");
    testing::internal::CaptureStderr();
    stageModSetup(far.c_str(), nullptr);
    log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(log, "[images] " + far + ": the data folder's path is longer than 1299 characters: its "
                                       "stages/manifest.json is not read\n");
}

}  // namespace
