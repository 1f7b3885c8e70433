// The inns as a patchable table: keyed by their mode, applied at once, the
// default row out of reach, names as labels of the reference file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "pc/shim/codec_tools.h"
#include "engine/inn.h"
#include "fixtures/mods_fixture.h"
#include "pc/inn_tables.h"

namespace {

// Patches the inns by mode and checks the array, the log and the reference file. Registering does
// it all in one call: unlike the field, gym and report tables there is no separate apply step. The
// data folder and the name lookup must therefore both be set before it.
TEST(InnTables, RowsByModeAndLabelsByName) {
    InnInfo saved[INN_ROWS];
    memcpy(saved, INNS, sizeof saved);
    const std::string root = "/tmp/qzk-inns-" + std::to_string(getpid());
    std::filesystem::remove_all(root);
    modsFixtureAdd(root + "/mods", "a");
    modsFixtureInit(root + "/mods", {"a"});
    std::filesystem::create_directories(root + "/mods/a/tables");
    // Row 522 is met by its own key and by "*", and keeps both changes: price 10 and string 16.
    codec_test::writeFile(root + "/mods/a/tables/inns.json",
                          std::string(R"({"format": "inns-v1", "rows": {"522": {"price": 10}, "*": {"string": 16},
                              "0": {"price": 1}}})"));
    tmInit((root + "/data").c_str());
    // Knows a name for entry 1 alone, the number in row 522's string field before the patch, so
    // the file gets a single label.
    gameTablesSetInnNames([](int32_t entry) -> const char* { return entry == 1 ? "Harbour Inn" : nullptr; });
    testing::internal::CaptureStderr();
    EXPECT_EQ(1, gameTablesRegisterInns());
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(std::string::npos, log.find("inns.json row \"0\" rejected: no row with that key\n")) << log;
    // "*" reaches 21 rows, up to index 20, and leaves out the default row at the end.
    EXPECT_NE(std::string::npos, log.find("[tables] inns patched by mods/a (21 rows)\n")) << log;
    EXPECT_EQ(10, INNS[0].price);
    EXPECT_EQ(16, INNS[20].string);
    EXPECT_EQ(0, memcmp(&saved[INN_ROWS - 1], &INNS[INN_ROWS - 1], sizeof(InnInfo))) << "the default row";
    const codec_test::Bytes ref = codec_test::readFile(root + "/data/tables/inns.json");
    const std::string text(ref.begin(), ref.end());
    EXPECT_NE(std::string::npos, text.find("\"labels\": {\n    \"522\": \"Harbour Inn\"\n  },")) << text;
    // The reference file shows the game's own price 8 and string 1, not the patched 10 and 16.
    EXPECT_NE(std::string::npos, text.find("\"522\": { \"price\": 8, \"string\": 1 },")) << text;

    gameTablesSetInnNames(nullptr);
    tmClear();
    modsFixtureReset();
    memcpy(INNS, saved, sizeof saved);
    std::filesystem::remove_all(root);
}

}  // namespace
