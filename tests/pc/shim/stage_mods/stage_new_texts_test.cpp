// The validator's check of new stages' lines: a named text of a new stage is
// said when the stage has no text file the port can extend, and a "textFile"
// that is no stage text file of the game is said whatever the talks name.
#include "pc/stage_mods.h"

#include "pc/shim/codec_tools.h"
#include "fixtures/mods_fixture.h"
#include "pc/mod_stages.h"
#include "pc/plog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>

namespace {

int textFirst(int k) { return k == 29 ? 120 : -1; }  // file 204 grows; file 8 (k 1) cannot

class StageNewTexts : public ::testing::Test {
   protected:
    codec_test::TempDir dir;
    void TearDown() override {
        smUnload();
        msReset();
        modsFixtureReset();
        plogSetSettings(0, "");
    }
    std::string stage(const std::string& name, const std::string& sections) {
        const std::string d = dir.path + "/a/stages/" + name;
        std::filesystem::create_directories(d);
        codec_test::writeFile(d + "/stage.json", "{\"format\": \"stage-new-v1\"" + sections + "}");
        return d + "/stage.json";
    }
};

std::string talker(const std::string& key, const std::string& talks) {
    return "{\"key\": \"" + key + "\", \"character\": 1, \"x\": 0, \"y\": 0, \"talks\": [" + talks + "]}";
}

TEST_F(StageNewTexts, EachStageWhoseLinesCannotBeShownIsSaidOnce) {
    std::filesystem::create_directories(dir.path + "/a/text/eng");
    codec_test::writeFile(
        dir.path + "/a/text/eng/stages.json",
        "{\"format\": \"stage-text-v1\", \"texts\": {\"hi\": \"Hi\", \"bye\": \"Bye\", \"why\": \"Why\"}}");
    const std::string one = ", \"actors\": {\"add\": [" + talker("k", "{\"text\": \"a:hi\"}") + "]}";
    const std::string event =
        ", \"events\": {\"add\": [{\"key\": \"e\", \"script\": [[\"talk\", 0, \"a:why\", 1, 0], [\"end\"]]}]}";
    const struct {
        const char* name;
        int textFile;
        std::string sections;
        std::string line;  // after the document's path; "" for none
    } cases[] = {
        {"bare", 0, one,
         ": the named text \"a:hi\" cannot be shown: a new stage's named texts are added to its text file, and the "
         "stage gives no \"textFile\" (the number data/stages/s<nnn>/stage.json gives a stage of the game, such as "
         "204)\n"},
        // Every text the stage names, once, talks and events alike.
        {"many", 0,
         ", \"actors\": {\"add\": [" + talker("k", "{\"text\": \"a:hi\"}, {\"text\": \"a:bye\"}") + ", " +
             talker("j", "{\"text\": \"a:hi\"}") + "]}" + event,
         ": the named texts \"a:hi\" and 2 more cannot be shown: a new stage's named texts are added to its text file, "
         "and the stage gives no \"textFile\" (the number data/stages/s<nnn>/stage.json gives a stage of the game, "
         "such as 204)\n"},
        {"eventonly", 0, event, ": the named text \"a:why\" cannot be shown: a new stage's named texts are added"},
        {"fixed", 8, one,
         ": the named text \"a:hi\" cannot be shown: the text file 8 (ASKMAP) of \"textFile\" cannot be extended on "
         "this disc\n"},
        // 7k + 1 below 350: 344 is the last such file, 351 is past them.
        {"offby", 205, "",
         ": \"textFile\" 205 is not one of the game's text files (the first language's number, 7k + 1 below 350, "
         "such as 204): the stage's lines cannot be shown\n"},
        {"past", 351, "", ": \"textFile\" 351 is not one of the game's text files"},
        {"town", 204, one, ""},
        {"entries", 0, ", \"actors\": {\"add\": [" + talker("k", "{\"entry\": 3}") + "]}", ""},
        {"refused", 0, one, ""},
    };
    msReset();
    for (const auto& c : cases) {
        char why[200] = "";
        ASSERT_TRUE(msRegister(("a:" + std::string(c.name)).c_str(), why, sizeof why)) << why;
    }
    msSeal();
    for (const auto& c : cases) msByKey(("a:" + std::string(c.name)).c_str())->textFile = c.textFile;
    msRefuse("a:refused");
    std::map<std::string, std::string> paths;
    for (const auto& c : cases) paths[c.name] = stage(c.name, c.sections);
    modsFixtureAdd(dir.path, "a");
    modsFixtureInit(dir.path, {"a"});
    SmHost host = {};
    host.textFirst = textFirst;
    host.stageByName = msNumberOfKey;
    host.stageName = msKeyOfNumber;
    testing::internal::CaptureStderr();
    smLoad(&host);
    EXPECT_EQ("", testing::internal::GetCapturedStderr());

    testing::internal::CaptureStderr();
    EXPECT_EQ(6, smCheckNewStageTexts());
    const std::string log = testing::internal::GetCapturedStderr();
    size_t lines = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = paths[c.name];
        if (c.line.empty()) {
            EXPECT_EQ(std::string::npos, log.find(path + ":")) << log;
            continue;
        }
        EXPECT_NE(std::string::npos, log.find("[stages] " + path + c.line)) << log;
        lines++;
    }
    EXPECT_EQ(lines, (size_t)std::count(log.begin(), log.end(), '\n')) << log;
}

}  // namespace
