// The stage data documents and the map objects cut by the sheet they name
// follow what they were made from, over the whole-game disc: field files
// installed after the first start make both again (stage 785's document
// then names its sheet, its objects are cut, and a mod's piece of them is
// drawn in play), a document the player edited is kept with the new one
// beside it; and each export is done again exactly when what it read
// changed, or when its record does not say what it read.
#include "fixtures/disc_builder.h"
#include "fixtures/game_disc.h"
#include "fixtures/mods_fixture.h"
#include "fixtures/program_run.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Power-on, a new game and the naming, into stage 785, whose one map object
// is the lift's platform.
#define AFTER_NAMING "start,wait,skipmovie,waittitle,startuntil,newgame,confirm,wait,wait,namedrive,field,"

// The lines each export says when it runs.
const char kStageData[] = " slots; read back: ";
const char kObjectsDone[] = "[stage objects] Done: ";

class StageDataInputsRun : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { gameDiscOnce(&disc, "stage_data_inputs_run"); }
    static void TearDownTestSuite() { discRemoveTree(disc.dir); }
    static GameDiscOnce disc;

    std::string tmp, data;
    void SetUp() override {
        ASSERT_TRUE(disc.ok) << disc.why;
        tmp = disc.dir + "/" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
        data = tmp + "/user/data";
    }
    void TearDown() override { fs::remove_all(tmp); }
    // The disc's data files, with or without those of the field's folder.
    void writeData(bool field) {
        std::vector<std::pair<std::string, std::string>> files;
        for (const auto& f : disc.files)
            if ((f.first.rfind("field/", 0) == 0) == field) files.push_back(f);
        fs::create_directories(data);
        gameDiscWriteData(files, data);
    }
    ProgramRun start(const std::string& env = "") { return runProgram(tmp, env, {disc.img.cue, "10"}); }
    std::map<std::string, fs::file_time_type> stamps() {
        std::map<std::string, fs::file_time_type> m;
        for (const auto& e : fs::recursive_directory_iterator(data + "/stages"))
            if (e.is_regular_file()) m[e.path().string()] = e.last_write_time();
        return m;
    }
};

GameDiscOnce StageDataInputsRun::disc;

// A copy of a folder whose files keep their modification times.
void copyKeepingTimes(const std::string& from, const std::string& to) {
    fs::copy(from, to, fs::copy_options::recursive);
    for (const auto& e : fs::recursive_directory_iterator(from))
        if (e.is_regular_file()) fs::last_write_time(to / fs::relative(e.path(), from), e.last_write_time());
}

TEST_F(StageDataInputsRun, FieldFilesInstalledAfterTheFirstStartMakeTheDocumentsAndObjectsAgain) {
    writeData(false);
    ProgramRun r = start();
    ASSERT_EQ(r.code, 0) << r.err;
    const std::string doc785 = data + "/stages/s785/stage.json", doc225 = data + "/stages/s225/stage.json";
    EXPECT_NE(fileText(doc785).find("\"sheetEntry\": 0,"), std::string::npos);
    EXPECT_NE(fileText(data + "/stages/s785/objects/objects.json").find("\"unexported\""), std::string::npos);
    EXPECT_FALSE(fs::exists(data + "/stages/s785/objects/f000p00.png"));
    // The player edits one document, then installs the field's files.
    const std::string edited = fileText(doc225) + " ";
    std::ofstream(doc225, std::ios::app) << " ";
    writeData(true);

    r = start();
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(fileText(doc785).find("\"sheetEntry\": 0,"), std::string::npos) << fileText(doc785).substr(0, 400);
    EXPECT_NE(fileText(doc785).find("\"sheetEntry\": "), std::string::npos);
    EXPECT_TRUE(fs::exists(data + "/stages/s785/objects/f000p00.png"));
    EXPECT_TRUE(fs::exists(data + "/stages/s210/objects/f001p00.png"));
    EXPECT_EQ(fileText(doc225), edited);
    EXPECT_NE(fileText(doc225 + ".new"), "");
    EXPECT_NE(r.err.find("s225/stage.json was edited, kept; the new version is s225/stage.json.new\n"),
              std::string::npos)
        << r.err;

    // A mod's piece of the lift's platform, its colour made blue: drawn in
    // stage 785, its sheet named by the document made again.
    const std::string mod = modsFixtureAdd(tmp + "/user/mods", "lift", R"({"format": "mod-v1"})");
    const std::string piece = "stages/s785/objects/f000p00.png";
    fs::create_directories(fs::path(mod + "/" + piece).parent_path());
    const std::string recolour = commandOutput(
        "/usr/bin/python3 -c \"import sys\nfrom PIL import Image\nim = Image.open(sys.argv[1])\ni = "
        "im.getpixel((1, 1))\np = im.getpalette()\np[3 * i:3 * i + 3] = [0, 0, 255]\nim.putpalette(p)\n"
        "im.save(sys.argv[2])\nprint('ok')\" '" +
        data + "/" + piece + "' '" + mod + "/" + piece + "' 2>&1");
    ASSERT_EQ(recolour, "ok\n");
    r = runProgram(tmp, "", {disc.img.cue, "8000", tmp + "/lift.png", "0", AFTER_NAMING "still:60,reach:2D8"});
    ASSERT_EQ(r.code, 0) << r.out;
    EXPECT_NE(r.out.find("end: reached mode 0x2D8 -> end of run\n"), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("[stage objects] override s785/objects/f000p00.png (colours) from mods/lift\n"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(r.err.find("objects ignored: no stage data"), std::string::npos) << r.err;
}

// After a whole start, one change and the next start: whether the stage
// data export and the objects' export ran again, and the documents' files
// otherwise untouched.
TEST_F(StageDataInputsRun, EachExportIsDoneAgainWhenWhatItReadChanges) {
    const struct {
        const char* name;
        void (*change)(const std::string& data);
        bool stageData, objects;
    } cases[] = {
        {"nothing changed", [](const std::string&) {}, false, false},
        // The field's files as they were: the documents are the same, so
        // the objects' export, which reads them, is not done again.
        {"a field file written again",
         [](const std::string& data) { std::ofstream(data + "/field/stage_rows.txt", std::ios::app) << "# again\n"; },
         true, false},
        // Written again as it was: the sheet it names is the same.
        {"a document deleted",
         [](const std::string& data) { fs::remove(data + "/stages/s785/stage.json"); }, true, false},
        // The player's edit is kept, and the objects are cut by it.
        {"a document's sheet edited",
         [](const std::string& data) {
             const std::string path = data + "/stages/s785/stage.json";
             std::string text = fileText(path);
             const size_t at = text.find("\"sheetEntry\": "), end = text.find(',', at);
             ASSERT_NE(at, std::string::npos) << text.substr(0, 400);
             text.replace(at, end - at, "\"sheetEntry\": 0");
             std::ofstream(path) << text;
         },
         false, true},
        // A record an earlier version wrote, which does not say what it read.
        {"the record without its inputs",
         [](const std::string& data) {
             const std::string path = data + "/stages/manifest.json";
             std::string text = fileText(path);
             const size_t at = text.find("  \"inputs\": {"), end = text.find("},\n", at);
             ASSERT_NE(at, std::string::npos) << text.substr(0, 400);
             text.erase(at, end + 3 - at);
             std::ofstream(path) << text;
         },
         true, true},
    };
    writeData(false);
    writeData(true);
    ASSERT_EQ(start().code, 0);
    // Each case starts from this user folder, its files' times and all.
    const std::string whole = tmp + "/whole";
    copyKeepingTimes(tmp + "/user", whole);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(tmp + "/user");
        copyKeepingTimes(whole, tmp + "/user");
        c.change(data);
        ProgramRun r = start();
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.err.find(kStageData) != std::string::npos, c.stageData) << r.err;
        EXPECT_EQ(r.err.find(kObjectsDone) != std::string::npos, c.objects) << r.err;
        // Done again or not, nothing is left to do at the start after.
        const auto before = stamps();
        r = start();
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.err.find(kStageData), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find(kObjectsDone), std::string::npos) << r.err;
        EXPECT_EQ(stamps(), before);
    }
}

}  // namespace
