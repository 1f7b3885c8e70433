// The stage data export over synthetic setup tables: the documents against
// golden files, the note on what varies with the story, the hub row, the
// up-to-date skip and what makes the next start export again, an edited
// document kept beside its new version, the manifest entries of the old
// layout, and everything the setups touch put back (the build's own table
// too: game state, field state and map, language, statics, the random
// position, tasks, heap and cached files).
#include "pc/stage_data_export.h"

#include "engine/file.h"
#include "engine/game_state.h"
#include "engine/heap.h"
#include "engine/pad.h"
#include "engine/random.h"
#include "engine/task.h"
#include "field/encounters.h"
#include "field/field_actors.h"
#include "field/field_events.h"
#include "field/field_map.h"
#include "field/field_mode.h"
#include "field/stage.h"
#include "pc/opt_language.h"
#include "pc/plog.h"
#include "pc/stage_data.h"
#include "qzk_test_paths.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

StageTile gObjects[4] = {{}, {}, {}, {}};
AreaBattle gBattle = {36, 10, 2};
BattleList gEarlyList = {1, {&gBattle}}, gLateList = {2, {&gBattle}};
FieldBattles gEarly[1] = {{0, 0, 0, {&gEarlyList}}}, gLate[1] = {{5, 12, 0, {&gLateList}}};
FieldImages gImages;
// Two event lists alike in all but their address, as a setup's heap gives.
FieldEvent gEventsOdd[1] = {{-1, nullptr, 0, nullptr, nullptr}};
FieldEvent gEventsEven[1] = {{-1, nullptr, 0, nullptr, nullptr}};

// Battles and the start change with the progress; the rest does not.
void setupVaries() {
    FieldState& f = FIELDSTG_state;
    f.textFile = 300 + LANGUAGE;
    f.mapFile = 77;
    f.sheetEntry = 78 << 16;
    f.objects = gObjects;
    f.images = &gImages;
    f.music = 0x60000000 | 3 << 18 | 2;
    f.soundBank = 3;
    f.spriteColor = CVECTOR{128, 100, 90, 1};
    f.battles = GAME.progress >= 40 ? gLate : gEarly;
    f.start = GAME.progress >= 60 ? Vec2{100 << 8, 200 << 8} : Vec2{300 << 8, 400 << 8};
    f.startDir = 3;
    RANDOM.next();
    GAME.place = 12;
}

int32_t gSeenLanguage;

void setupPlain() {
    gSeenLanguage = LANGUAGE;
    FieldState& f = FIELDSTG_state;
    f.mapFile = 90;
    f.start = Vec2{16 << 8, 32 << 8};
    f.events = GAME.progress % 2 ? gEventsOdd : gEventsEven;
    FIELDSTG_map.setFile(0, 91 << 16 | 1);
}

const SdSetup kSdRows[] = {
    {"WSTAG260", 260, nullptr, nullptr, ""},
    {"WSTAG501", 501, setupVaries, nullptr, "WSTAG501_updateStage,WSTAG501_endEvent7,,WSTAG501_x"},
    {"WSTAG502", 502, setupPlain, nullptr, ""},
    {nullptr, 0, nullptr, nullptr, nullptr},
};

std::string sdSlurp(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

int64_t heapUse() {
    int64_t n = 0;
    for (HostBlock* b = pcHeapFirstBlock(); b; b = pcHeapNextBlock(b)) n += pcHeapBlockSize(b);
    return n;
}

int taskCount() {
    int n = 0;
    for (Task* t : TASK_REGISTRY.tasks) n += t != nullptr;
    return n;
}

std::vector<int32_t> cachedFiles() {
    std::vector<int32_t> v;
    for (const FileSlot& s : FILE_CACHE.slots) v.push_back(s.file);
    return v;
}

// The tests set the language, the progress, the random position and field
// state the setups see; the process gets its own back after each.
class StageDataExport : public ::testing::Test {
  protected:
    std::string dir;
    int32_t savedLanguage = LANGUAGE;
    int32_t savedRandom = RANDOM.index;
    GameState savedGame = GAME;
    FieldState savedState = FIELDSTG_state;
    FieldMap savedMap = FIELDSTG_map;
    void SetUp() override {
        char t[] = "/tmp/qzk-stage-data-XXXXXX";
        ASSERT_TRUE(mkdtemp(t));
        dir = t;
        for (int i = 0; i < 3; i++) gObjects[i].margin = uint8_t(8 + i);
        gImages.actors[0] = ActorImage{1, 2, 3, 4, 5, 6, 7, 8};
    }
    void TearDown() override {
        sdExportSetup(nullptr);
        LANGUAGE = savedLanguage;
        RANDOM.index = savedRandom;
        GAME = savedGame;
        FIELDSTG_state = savedState;
        FIELDSTG_map = savedMap;
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    std::string doc(int n) {
        char rel[40];
        snprintf(rel, sizeof rel, "/stages/s%03d/stage.json", n);
        return dir + rel;
    }
    std::string run(const SdSetup* rows = kSdRows) {
        testing::internal::CaptureStderr();
        pcExportStageTable(dir.c_str(), rows);
        return testing::internal::GetCapturedStderr();
    }
};

TEST_F(StageDataExport, DocumentsEqualTheGoldenFilesAndPythonReadsThem) {
    const std::string log = run();
    EXPECT_NE(log.find("[stages] 3 stages: 0 actors, 0 talks, 0 code lists (0 codes), 66 events (0 scripts, 0 "
                       "words), 4 slots; read back: 0 mismatches; files: 3 written, 0 kept, 0 beside edited ones, 0 "
                       "failed; the setups wrote "),
              std::string::npos)
        << log;
    const std::string golden = QZK_SOURCE_DIR "/tests/pc/boot/stage_data_golden/";
    std::string list;
    for (int n : {260, 501, 502}) {
        const std::string name = "s" + std::to_string(n) + ".json";
        if (getenv("QZK_WRITE_GOLDEN")) std::ofstream(golden + name, std::ios::binary) << sdSlurp(doc(n));
        EXPECT_EQ(sdSlurp(doc(n)), sdSlurp(golden + name)) << name;
        list += " " + doc(n);
    }
    const std::string script = dir + "/read.py";
    std::ofstream(script) << "import json, sys\n"
                             "for p in sys.argv[1:]:\n"
                             "    d = json.load(open(p))\n"
                             "    print(d['stage'], d['modes'], len(d['notes']))\n";
    FILE* p = popen(("/usr/bin/python3 " + script + list + " 2>&1").c_str(), "r");
    ASSERT_TRUE(p);
    std::string out;
    char line[512];
    while (fgets(line, sizeof line, p)) out += line;
    EXPECT_EQ(pclose(p), 0) << out;
    EXPECT_EQ(out, "260 [528] 4\n501 [] 2\n502 [] 0\n");
}

TEST_F(StageDataExport, TheNotesNameWhatVariesAndTheHubRow) {
    run();
    const std::string varies = sdSlurp(doc(501));
    EXPECT_NE(varies.find("setup varies with the story progress: battles, start (this file is progress 0)."),
              std::string::npos)
        << varies;
    // Progress 0's values are the ones written: the early start.
    EXPECT_NE(varies.find("\"start\": {\"x\": 76800, \"y\": 102400, \"dir\": 3}"), std::string::npos) << varies;
    EXPECT_NE(varies.find("\"objects\": 3"), std::string::npos);
    EXPECT_NE(varies.find("\"WSTAG501_endEvent7\""), std::string::npos);
    EXPECT_NE(varies.find("3 native function(s)"), std::string::npos);
    const std::string hub = sdSlurp(doc(260));
    EXPECT_NE(hub.find("WSTAG260 is the field's own stage (mode 528)"), std::string::npos) << hub;
    // Stage 502's events lie at two addresses but hold the same: it does not vary.
    EXPECT_EQ(sdSlurp(doc(502)).find("varies"), std::string::npos) << sdSlurp(doc(502));
}

TEST_F(StageDataExport, AnUpToDateExportIsSkippedAndOneMissingFileExportsAll) {
    run();
    const auto stamp = fs::last_write_time(doc(502));
    const std::string manifest = sdSlurp(dir + "/stages/manifest.json");
    EXPECT_EQ(run(), "");
    EXPECT_EQ(fs::last_write_time(doc(502)), stamp);
    EXPECT_EQ(sdSlurp(dir + "/stages/manifest.json"), manifest);
    fs::remove(doc(501));
    const std::string log = run();
    EXPECT_NE(log.find("files: 1 written, 2 kept, 0 beside edited ones, 0 failed"), std::string::npos) << log;
    EXPECT_EQ(fs::last_write_time(doc(502)), stamp);
}

// An edited document is kept; as the export writes what it wrote before,
// nothing is set aside beside it (a changed export's ".new" is tested with
// the start's update of an earlier export).
TEST_F(StageDataExport, AnEditedDocumentStaysAndNothingGoesBesideItWhenTheExportIsTheSame) {
    run();
    std::ofstream(doc(502), std::ios::app) << " ";
    const std::string edited = sdSlurp(doc(502));
    fs::remove(doc(501));
    const std::string log = run();
    EXPECT_EQ(log.find("was edited"), std::string::npos) << log;
    EXPECT_NE(log.find("files: 1 written, 2 kept, 0 beside edited ones, 0 failed"), std::string::npos) << log;
    EXPECT_EQ(sdSlurp(doc(502)), edited);
    EXPECT_FALSE(fs::exists(doc(502) + ".new"));
}

TEST_F(StageDataExport, OldLayoutEntriesAreDroppedWithOneLine) {
    fs::create_directories(dir + "/stages");
    std::ofstream(dir + "/stages/manifest.json")
        << "{\"format\": \"asset-manifest-v1\", \"topic\": \"stages\", \"disc\": \"\", \"exporter\": {}, \"files\": "
           "{\"501.json\": \"0123456789abcdef\", \"012.json\": \"0123456789abcdef\", \"s012/tiles/00_00.png\": "
           "\"0123456789abcdef\"}}";
    const std::string log = run();
    EXPECT_NE(log.find("[stages] 2 stages/<nnn>.json file(s) of the old layout are not read any more (the data is "
                       "stages/s<nnn>/stage.json); you can delete them\n"),
              std::string::npos)
        << log;
    std::string manifest = sdSlurp(dir + "/stages/manifest.json");
    EXPECT_EQ(manifest.find("\"501.json\""), std::string::npos) << manifest;
    EXPECT_NE(manifest.find("s012/tiles/00_00.png"), std::string::npos) << manifest;
    // Over an export already up to date, which writes nothing else, the line
    // still comes once and not again at the next start.
    const size_t files = manifest.find("\"files\": {");
    ASSERT_NE(files, std::string::npos) << manifest;
    manifest.insert(files + strlen("\"files\": {"), "\"260.json\": \"0123456789abcdef\", ");
    std::ofstream(dir + "/stages/manifest.json") << manifest;
    EXPECT_EQ(run(), "[stages] 1 stages/<nnn>.json file(s) of the old layout are not read any more (the data is "
                     "stages/s<nnn>/stage.json); you can delete them\n");
    EXPECT_EQ(run(), "");
}

// The build's own table names each native function of a stage once, as one
// element of "functions": its update, then its end handlers.
TEST_F(StageDataExport, TheBuildsTableGivesEachFunctionAsOneName) {
    int many = 0;
    for (const SdSetup* row = SD_SETUPS; row->name; row++) {
        SdStage s = {};
        pcStageFunctions(row, &s);
        const std::string lead = std::string(row->name) + "_";
        for (int32_t i = 0; i < s.nfunctions; i++) {
            const std::string f = s.functions[i];
            EXPECT_EQ(f.find_first_of(" ,"), std::string::npos) << row->name << ": " << f;
            EXPECT_EQ(f.rfind(lead, 0), 0u) << row->name << ": " << f;
        }
        if (row->number == 675) {
            ASSERT_GE(s.nfunctions, 4);
            EXPECT_STREQ(s.functions[0], "WSTAG675_updateStage");
            EXPECT_STREQ(s.functions[1], "WSTAG675_endEvent390");
        }
        many += s.nfunctions > 1;
        sdStageFree(&s);
    }
    EXPECT_GT(many, 80) << "the stages with end handlers list them";
}

// A data folder too long to hold is said, and every document fails rather
// than going to a shorter path.
TEST_F(StageDataExport, ADataFolderTooLongIsSaidAndEachDocumentFails) {
    const std::string far = dir + "/" + std::string(1100, 'd');
    testing::internal::CaptureStderr();
    pcExportStageTable(far.c_str(), kSdRows);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(log.rfind("[stages] " + far + ": the data folder's path is longer than 1023 characters: the stage data is "
                        "not exported\n",
                        0),
              0u)
        << log;
    EXPECT_NE(log.find("files: 0 written, 0 kept, 0 beside edited ones, 3 failed"), std::string::npos) << log;
}

// The previews are read in the options' language (English when none is
// chosen yet), and the game's own language comes back afterwards.
TEST_F(StageDataExport, TheSetupsRunInTheOptionsLanguage) {
    optLangReset();
    LANGUAGE = 4;
    gSeenLanguage = -1;
    run();
    EXPECT_EQ(gSeenLanguage, 2);
    EXPECT_EQ(LANGUAGE, 4);
}

// What the export saved is put back byte for byte: the synthetic table's
// setups draw random numbers and move the game's place; the build's own
// setups run on whatever this process holds.
TEST_F(StageDataExport, EverythingTheSetupsTouchIsPutBack) {
    for (const SdSetup* rows : {kSdRows, SD_SETUPS}) {
        fs::remove_all(dir + "/stages");
        GAME.progress = 17;
        LANGUAGE = 1;
        RANDOM.index = 321;
        FIELDSTG_state.mapFile = 4242;
        const GameState game = GAME;
        const FieldState state = FIELDSTG_state;
        const FieldMap map = FIELDSTG_map;
        std::vector<uint8_t> statics(pcStaticsWalk(nullptr, 0, nullptr));
        pcStaticsWalk(statics.data(), 0, nullptr);
        const int64_t heap = heapUse();
        const int tasks = taskCount();
        const std::vector<int32_t> files = cachedFiles();
        const std::string log = run(rows);
        EXPECT_NE(log.find("read back: 0 mismatches"), std::string::npos) << log;
        EXPECT_EQ(memcmp(&GAME, &game, sizeof game), 0);
        EXPECT_EQ(memcmp(&FIELDSTG_state, &state, sizeof state), 0);
        EXPECT_EQ(memcmp(&FIELDSTG_map, &map, sizeof map), 0);
        std::vector<uint8_t> after(statics.size());
        pcStaticsWalk(after.data(), 0, nullptr);
        EXPECT_TRUE(after == statics);
        EXPECT_EQ(LANGUAGE, 1);
        EXPECT_EQ(RANDOM.index, 321);
        EXPECT_EQ(heapUse(), heap);
        EXPECT_EQ(taskCount(), tasks);
        EXPECT_EQ(cachedFiles(), files);
    }
}

}  // namespace
