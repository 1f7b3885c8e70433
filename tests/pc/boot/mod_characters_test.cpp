// The mod sprite archive: a sprite folder added to the shared bank reports
// its entry and largest frame, the finished bank is reported with its size,
// and only game characters with a file entry count as characters.
#include "pc/mod_characters.h"

#include "fixtures/png_fixture.h"
#include "pc/plog.h"
#include "pc/stage_mods.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

void write(const std::string& path, const std::vector<uint8_t>& b) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), (std::streamsize)b.size());
}

TEST(ModCharacters, ASpriteFolderJoinsTheBankAndTheBankIsReported) {
    const std::string dir = std::filesystem::temp_directory_path().string() + "/qzk_modchars_" + std::to_string(getpid()) + "/ghost";
    std::filesystem::create_directories(dir);
    const std::vector<FixRgba> pal = {{0, 0, 0, 0}, {255, 255, 255, 255}};
    write(dir + "/a.png", fixIndexedPngOf(16, 24, pal, [](int x, int y) { return (x + y) & 1; }));
    const std::string json = R"({"format": "sprites-sprite-v1", "frames": [{"id": 0, "image": "a.png"}],
 "animations": [{"id": 1, "steps": [{"frame": 0, "time": 1, "x": 0, "y": 0}]}], "sets": [{"id": 2, "animations": [1]}]})";
    write(dir + "/sprite.json", std::vector<uint8_t>(json.begin(), json.end()));
    SmSprite s = {};
    char why[SM_WHY_CAP] = "";
    ASSERT_EQ(0, pcSpriteAdd(dir.c_str(), "m:ghost", &s, why, sizeof why)) << why;
    EXPECT_EQ(16, s.w);
    EXPECT_EQ(24, s.h);
    EXPECT_EQ(-1, pcSpriteAdd((dir + "/missing").c_str(), "m:missing", &s, why, sizeof why));
    EXPECT_STREQ("sprite.json could not be read", why);
    testing::internal::CaptureStderr();
    pcSpritesDone();
    const std::string log = testing::internal::GetCapturedStderr();
    // Whether the port's files have room depends on the disc an earlier test
    // of this process left open: the line says which, and the file agrees.
    EXPECT_EQ(0u, log.find("[stages] mod sprites: 3 entries, ")) << log;
    const bool placed = pcModSpriteFile() >= 0;
    EXPECT_NE(std::string::npos, log.find(placed ? " bytes, one file of the port (a single slot of the file cache)\n"
                                                 : " bytes, no room for the file: they are not shown\n"))
        << log;
    testing::internal::CaptureStderr();
    pcSpritesDone();  // an empty bank: no file, no line
    EXPECT_EQ("", testing::internal::GetCapturedStderr());
    std::filesystem::remove_all(std::filesystem::path(dir).parent_path());
}

TEST(ModCharacters, OnlyGameCharactersWithAFileEntryCount) {
    EXPECT_EQ(0, pcCharacterOk(-1));
    EXPECT_EQ(0, pcCharacterOk(406));
    EXPECT_EQ(0, pcCharacterOk(16384));
}

}  // namespace
