// The files two mods hold where each stands in for one file of the game, put
// on the ledger of overrides as the mods load: which files of each folder
// count, and that with three mods each that lost is told the last.
#include "pc/mod_overrides.h"

#include "pc/file_limits.h"
#include "pc/mods.h"
#include "pc/shim/codec_tools.h"
#include "fixtures/media_files.h"
#include "fixtures/mods_fixture.h"
#include "pc/png_write.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <strings.h>
#include <string>
#include <vector>

namespace {

using codec_test::TempDir;
using codec_test::writeFile;

class ModOverrides : public ::testing::Test {
  protected:
    TempDir dir;
    std::string root;
    void SetUp() override { root = dir.file("mods"); }
    void TearDown() override { modsFixtureReset(); }
    // A file the reader of its kind takes (a picture, a sound, a movie, a
    // text document), else the mod's name.
    void put(const std::string& mod, const std::string& rel) { put(mod, rel, taken(rel, mod)); }
    void put(const std::string& mod, const std::string& rel, const std::vector<uint8_t>& bytes) {
        const std::string path = root + "/" + mod + "/" + rel;
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        writeFile(path, bytes);
    }
    static bool endsWith(const std::string& s, const char* end) {
        const size_t n = strlen(end);
        return s.size() >= n && strcasecmp(s.c_str() + s.size() - n, end) == 0;
    }
    static std::vector<uint8_t> taken(const std::string& rel, const std::string& mod) {
        if (endsWith(rel, ".png")) {
            const uint8_t px[4] = {0, 1, 1, 0}, rgb[6] = {0, 0, 0, 255, 255, 255};
            uint8_t* png = nullptr;
            size_t len = 0;
            EXPECT_EQ(pngWriteIndexed(px, 2, 2, 4, rgb, 2, nullptr, 0, &png, &len), 0);
            std::vector<uint8_t> out(png, png + len);
            free(png);
            return out;
        }
        if (rel.rfind("audio/", 0) == 0) return wavBytes(1, 44100, std::vector<int16_t>(100, 300));
        if (rel.rfind("video/", 0) == 0) return aviOf({jpegOf(64, 48, 10)}, 64, 48);
        const std::string text = rel.rfind("text/", 0) == 0 && endsWith(rel, ".json") ? "{\"strings\": []}" : mod;
        return std::vector<uint8_t>(text.begin(), text.end());
    }
    // The ledger as "what: loser -> winner" lines.
    static std::vector<std::string> ledger() {
        std::vector<std::string> out;
        for (int i = 0; i < modsOverrideCount(); i++) {
            const ModsOverride* o = modsOverrideAt(i);
            out.push_back(std::string(o->what) + ": " + o->loser + " -> " + o->winner);
        }
        return out;
    }
};

// Each path held by mods a and b: said with b as the winner where its
// reader tells alone whether it takes the file (a sample, a movie, a disc
// file). A picture or a text file is not said as the mods load: its reader
// weighs it against the disc's as the game reads it, and says the winner
// then.
TEST_F(ModOverrides, AFileOfTheGameTwoModsHoldIsSaidWhereItsReaderTellsAlone) {
    const struct {
        std::string path;
        bool said;
    } cases[] = {
        {"audio/SE01/vag_001.wav", true},
        {"video/MOVIEOPN.avi", true},
        {"files/dat/field/stage/s200mask.bin", true},
        {"audio/SE01/notes.txt", false},
        {"images/screen/tlogo01/00.png", false},
        {"sprites/chara0/000.png", false},
        {"text/eng/esamtmap.json", false},
        {"cards/c001/face.png", false},
        {"menus/stfrpt/f027p00.png", false},
        {"stages/s780/tiles/03_03.png", false},
        {"stages/s210/objects/f001p00.png", false},
        {"partners/tovrik/icon.png", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        std::filesystem::remove_all(root);
        for (const char* m : {"a", "b"}) {
            modsFixtureAdd(root, m);
            put(m, c.path);
        }
        ASSERT_EQ(modsFixtureInit(root, {"a", "b"}), 2);
        EXPECT_EQ(ledger(), c.said ? std::vector<std::string>{c.path + ": a -> b"} : std::vector<std::string>{});
    }
}

// A file of files/ that the game refuses (empty, past the size limit) is
// read from the mod before it, or from the disc: it wins over no mod, and a
// mod whose file is refused loses nothing. The sizes are those of the file
// in mods a, b and c, in that order.
TEST_F(ModOverrides, ARefusedDiscFileWinsOverNoMod) {
    const uint64_t limit = fileLimit(FILE_DISC_FORM);
    const std::string what = "files/dat/field/stage/s210tmpk.bin";
    const struct {
        std::vector<uint64_t> sizes;
        std::vector<std::string> said;
    } cases[] = {
        {{1, 1}, {what + ": a -> b"}},
        {{1, 0}, {}},
        {{0, 1}, {}},
        {{1, limit}, {what + ": a -> b"}},
        {{1, limit + 1}, {}},
        {{limit + 1, 1}, {}},
        {{1, 1, 0}, {what + ": a -> b"}},
        {{1, 1, limit + 1}, {what + ": a -> b"}},
        {{1, 0, 1}, {what + ": a -> c"}},
    };
    const char* names[] = {"a", "b", "c"};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.sizes));
        std::filesystem::remove_all(root);
        std::vector<std::string> mods;
        for (size_t m = 0; m < c.sizes.size(); m++) {
            modsFixtureAdd(root, names[m]);
            put(names[m], what);
            std::filesystem::resize_file(root + "/" + names[m] + "/" + what, c.sizes[m]);
            mods.push_back(names[m]);
        }
        ASSERT_EQ(modsFixtureInit(root, mods), (int)mods.size());
        EXPECT_EQ(ledger(), c.said);
    }
}

// A later mod's file that its kind's reader refuses (here not a file of
// that kind at all) is passed over for the earlier mod's, which the game
// uses: no mod wins over another. Two files it takes: the later wins. Each
// kind's case is a file the readers take, in mods a and b, with b's or a's
// refused.
TEST_F(ModOverrides, AFileItsReaderRefusesWinsOverNoMod) {
    const char* const paths[] = {"audio/SE01/vag_001.wav", "audio/SE01/SEQ_0_05.WAV", "video/MOVIEOPN.avi"};
    const std::string bad = "not a picture";
    for (const char* path : paths)
        for (const char* refused : {"", "a", "b"}) {
            SCOPED_TRACE(std::string(path) + " refused in " + refused);
            std::filesystem::remove_all(root);
            for (const char* m : {"a", "b"}) {
                modsFixtureAdd(root, m);
                if (strcmp(m, refused) == 0)
                    put(m, path, std::vector<uint8_t>(bad.begin(), bad.end()));
                else
                    put(m, path);
            }
            ASSERT_EQ(modsFixtureInit(root, {"a", "b"}), 2);
            EXPECT_EQ(ledger(), refused[0] ? std::vector<std::string>{}
                                           : std::vector<std::string>{std::string(path) + ": a -> b"});
        }
}

// Where three mods hold one file, the two that lost are each told the last;
// a file two of them hold is said of those two alone, and a file in another
// case is the same file, named as the winner holds it.
TEST_F(ModOverrides, EachModThatLostIsToldTheLast) {
    for (const char* m : {"a", "b", "c"}) {
        modsFixtureAdd(root, m);
        put(m, "files/dat/field/stage/s210tmpk.bin");
    }
    put("a", "audio/SE01/vag_001.wav");
    put("b", "Audio/se01/VAG_001.WAV", taken("audio/se01/vag_001.wav", "b"));
    put("c", "video/MOVIEOPN.avi");
    ASSERT_EQ(modsFixtureInit(root, {"a", "b", "c"}), 3);
    EXPECT_EQ(ledger(), (std::vector<std::string>{"audio/se01/VAG_001.WAV: a -> b",
                                                  "files/dat/field/stage/s210tmpk.bin: a -> c",
                                                  "files/dat/field/stage/s210tmpk.bin: b -> c"}));
    // In another load order, another winner.
    ASSERT_EQ(modsFixtureInit(root, {"c", "b", "a"}), 3);
    EXPECT_EQ(ledger(), (std::vector<std::string>{"audio/SE01/vag_001.wav: b -> a",
                                                  "files/dat/field/stage/s210tmpk.bin: c -> a",
                                                  "files/dat/field/stage/s210tmpk.bin: b -> a"}));
}

// The log names the first three things one pair of mods both changes, as
// they are met, and the start's count says the rest in one line, at three
// things none, at four one more; another pair is counted apart.
TEST_F(ModOverrides, ThePairsThingsPastThreeAreCountedInOneLine) {
    const struct {
        int things;         // that b wins over a
        std::string count;  // the count's line, "" for none
    } cases[] = {
        {3, ""},
        {4, "[mods] and 1 more thing: mods/b wins over mods/a (the later in the load order)\n"},
        {15, "[mods] and 12 more things: mods/b wins over mods/a (the later in the load order)\n"},
    };
    for (const char* m : {"a", "b", "c"}) modsFixtureAdd(root, m);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.things);
        ASSERT_EQ(modsFixtureInit(root, {"a", "b", "c"}), 3);
        testing::internal::CaptureStderr();
        std::string said;
        for (int i = 0; i < c.things; i++) {
            const std::string what = "tables/t.json row " + std::to_string(i) + " \"v\"";
            modsOverride(what.c_str(), 0, 1);
            if (i < 3) said += "[mods] " + what + ": mods/b wins over mods/a (the later in the load order)\n";
            // The pair of b and c has three things of its own, met among a's.
            if (i < 3) modsOverride(("config/c.json \"k" + std::to_string(i) + "\"").c_str(), 1, 2);
            if (i < 3)
                said += "[mods] config/c.json \"k" + std::to_string(i) +
                        "\": mods/c wins over mods/b (the later in the load order)\n";
        }
        modsOverridesTally();
        EXPECT_EQ(testing::internal::GetCapturedStderr(), said + c.count);
    }
}

}  // namespace
