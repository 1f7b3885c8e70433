// A content mod in the program itself, run headless over a fixture disc:
// items, techniques and cards load at start-up with their id lines, each bad
// member is refused with its line, and a card whose disc base cannot be read
// (the fixture disc has no card packs) is skipped.
#include "fixtures/disc_builder.h"
#include "fixtures/disc_tables.h"
#include "fixtures/mods_fixture.h"
#include "fixtures/program_run.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

TEST(ContentModRun, ItemsTechniquesAndCardsLoadAtStartUp) {
    const std::string tmp = discTempDir("content_run"), user = tmp + "/user";
    const std::string mod = modsFixtureAdd(user + "/mods", "kit", "{\"format\": \"mod-v1\", \"kind\": \"content\"}");
    std::filesystem::create_directories(mod + "/content");
    std::ofstream(mod + "/content/items.json")
        << "{\"format\": \"items-v1\", \"new\": {\"gem\": {\"base\": 5, \"name\": {\"eng\": \"Gem\"}, \"price\": 12.5},"
           " \"orb\": {\"base\": \"qzk:item/9\", \"name\": {\"eng\": \"Orb\"}}}}";
    std::ofstream(mod + "/content/techs.json")
        << "{\"format\": \"techs-v1\", \"new\": {\"zap\": {\"base\": 3, \"name\": {\"eng\": \"Zap\"}, \"script\": 18}}}";
    for (const char* key : {"ace", "c007"}) {
        std::filesystem::create_directories(mod + "/cards/" + key);
        std::ofstream(mod + "/cards/" + key + "/card.json")
            << "{\"format\": \"cards-card-v1\", \"base\": 5, \"title\": {\"eng\": \"Ace\"}}";
    }
    SynthTables t = synthTables(5);
    DiscImage img;
    std::string err;
    ASSERT_TRUE(discBuild(synthStartDisc(t), tmp + "/disc", &img, &err)) << err;
    ProgramRun r = runProgram(tmp, "QZK_LOG=mods", {img.cue, "10"});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    for (const std::string& line : {
             std::string("[items] item kit:gem = id 403 (based on 5)\n"),
             std::string("[items] item kit:orb = id 404 (based on 9)\n"),
             "[items] " + mod + "/content/items.json item \"kit:gem\" field \"price\" rejected: a whole number 0..65535, not 12.5\n",
             std::string("[techs] tech kit:zap = id 444 (based on 3)\n"),
             "[techs] " + mod + "/content/techs.json tech \"kit:zap\" field \"script\" rejected: a whole number 0..17, not 18\n",
             "[cards] " + mod + "/cards/ace/card.json card \"kit:ace\" rejected: \"base\" card 5 is unavailable (the "
                 "disc's CARDPAK file could not be read)\n",
         })
        EXPECT_NE(r.err.find(line), std::string::npos) << line << r.err;
    EXPECT_EQ(r.err.find("kit:c007"), std::string::npos) << r.err;  // a disc card's face folder
    discRemoveTree(tmp);
}

}  // namespace
