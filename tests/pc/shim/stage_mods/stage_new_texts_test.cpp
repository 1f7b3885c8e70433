// The validator's check of stage documents' lines: a named text of a new
// stage, or of a patch of a stage of the game whose setup gives its text
// file, is said when the stage has no text file the port can extend, and a
// new stage's "textFile" that is no stage text file of the game is said
// whatever the talks name.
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
#include <utility>
#include <vector>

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
    // Loads the mods' documents, which refuse nothing, and checks them: the
    // number of faults, and for each document (by its path) its one line
    // after the path, or none when it is "".
    void check(const SmHost& host, int faults, const std::vector<std::pair<std::string, std::string>>& said) {
        testing::internal::CaptureStderr();
        smLoad(&host);
        EXPECT_EQ("", testing::internal::GetCapturedStderr());
        testing::internal::CaptureStderr();
        EXPECT_EQ(faults, smCheckStageTexts());
        const std::string log = testing::internal::GetCapturedStderr();
        size_t lines = 0;
        for (const auto& [path, line] : said) {
            SCOPED_TRACE(path);
            if (line.empty()) {
                EXPECT_EQ(std::string::npos, log.find(path + ":")) << log;
                continue;
            }
            EXPECT_NE(std::string::npos, log.find("[stages] " + path + line)) << log;
            lines++;
        }
        EXPECT_EQ(lines, (size_t)std::count(log.begin(), log.end(), '\n')) << log;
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
        "{\"format\": \"stage-text-v1\", \"texts\": {\"hi\": \"Hi{fin}\", \"bye\": \"Bye{fin}\", \"why\": \"Why{fin}\"}}");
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
         ", \"actors\": {\"add\": [" + talker("k", "{\"text\": \"a:hi\", \"conditions\": [[\"flag\", \"1A:1F\", 1]]}, {\"text\": \"a:bye\"}") + ", " +
             talker("j", "{\"text\": \"a:hi\"}") + "]}" + event,
         ": the named texts \"a:hi\" and 2 more cannot be shown: a new stage's named texts are added to its text file, "
         "and the stage gives no \"textFile\" (the number data/stages/s<nnn>/stage.json gives a stage of the game, "
         "such as 204)\n"},
        {"eventonly", 0, event, ": the named text \"a:why\" cannot be shown: a new stage's named texts are added"},
        {"fixed", 8, one,
         ": the named text \"a:hi\" cannot be shown: the text file 8 (ASKMAP) of \"textFile\" cannot be extended on "
         "this disc\n"},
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
    std::vector<std::pair<std::string, std::string>> said;
    for (const auto& c : cases) said.push_back({stage(c.name, c.sections), c.line});
    modsFixtureAdd(dir.path, "a");
    modsFixtureInit(dir.path, {"a"});
    SmHost host = {};
    host.textFirst = textFirst;
    host.stageByName = msNumberOfKey;
    host.stageName = msKeyOfNumber;
    check(host, 4, said);
}

// A patch of a stage of the game: its named texts (the talks it gives the
// characters it patches, those it puts before theirs, those of the ones it
// adds, and its events') are said when the text file the stage's setup gives
// cannot take them; a stage whose setup gives it none is not guessed at.
TEST_F(StageNewTexts, APatchOfAGameStageIsSaidWhenItsTextFileCannotTakeItsLines) {
    std::filesystem::create_directories(dir.path + "/a/text/eng");
    codec_test::writeFile(
        dir.path + "/a/text/eng/stages.json",
        "{\"format\": \"stage-text-v1\", \"texts\": {\"hi\": \"Hi{fin}\", \"bye\": \"Bye{fin}\", \"why\": \"Why{fin}\"}}");
    auto patch = [](const std::string& sections) { return "{\"format\": \"stage-patch-v1\"" + sections + "}"; };
    const std::string patched = ", \"actors\": {\"patch\": [{\"index\": 0, \"talks\": [{\"text\": \"a:hi\"}]}]}";
    const std::string before =
        ", \"actors\": {\"patch\": [{\"index\": 1, \"prependTalks\": [{\"text\": \"a:bye\", \"conditions\": [[\"flag\", "
        "\"1A:1F\", 1]]}]}]}";
    const std::string added = ", \"actors\": {\"add\": [" + talker("k", "{\"text\": \"a:why\"}") + "]}";
    const std::string event =
        ", \"events\": {\"add\": [{\"key\": \"e\", \"script\": [[\"talk\", 0, \"a:why\", 1, 0], [\"end\"]]}]}";
    const std::string unshown = " cannot be extended on this disc (the talks say entry 0 of it)\n";
    // Stage s1xx's setup gives it text file `file`; -1: no setup row.
    const struct {
        int stage, file;
        std::string sections;
        std::string line;  // after the document's path; "" for none
    } cases[] = {
        {100, 204, patched, ""},
        {101, 8, patched, ": the named text \"a:hi\" cannot be shown: the text file 8 (ASKMAP) of stage 101" + unshown},
        {102, 8, before, ": the named text \"a:bye\" cannot be shown: the text file 8 (ASKMAP) of stage 102" + unshown},
        {103, 8, added, ": the named text \"a:why\" cannot be shown: the text file 8 (ASKMAP) of stage 103" + unshown},
        {104, 8, event, ": the named text \"a:why\" cannot be shown: the text file 8 (ASKMAP) of stage 104" + unshown},
        {105, 8, patched + event,
         ": the named texts \"a:hi\" and 1 more cannot be shown: the text file 8 (ASKMAP) of stage 105" + unshown},
        {106, 205, patched,
         ": the named text \"a:hi\" cannot be shown: stage 106 shows its talks from text file 205, which is no stage "
         "text file the port can extend (the talks say entry 0 of it)\n"},
        {107, 0, patched,
         ": the named text \"a:hi\" cannot be shown: the setup of stage 107 gives it no text file (the talks say "
         "entry 0)\n"},
        {108, -1, patched, ""},
        {109, 8, ", \"actors\": {\"patch\": [{\"index\": 0, \"talks\": [{\"entry\": 3}]}]}", ""},
    };
    static std::map<int, int> files;
    files.clear();
    std::vector<std::pair<std::string, std::string>> said;
    for (const auto& c : cases) {
        files[c.stage] = c.file;
        const std::string d = dir.path + "/a/stages/s" + std::to_string(c.stage);
        std::filesystem::create_directories(d);
        codec_test::writeFile(d + "/stage.json", patch(c.sections));
        said.push_back({d + "/stage.json", c.line});
    }
    modsFixtureAdd(dir.path, "a");
    modsFixtureInit(dir.path, {"a"});
    msReset();
    msSeal();
    SmHost host = {};
    host.textFirst = textFirst;
    host.stageTextFile = [](int number) { return files.count(number) ? files[number] : -1; };
    check(host, 7, said);
    files.clear();
}

}  // namespace
