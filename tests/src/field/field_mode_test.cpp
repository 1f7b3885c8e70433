// The field mode in the running main loop: the stage tables and the build's
// stage tables, the stage pick, and a stage entered, run and left over files
// of random bytes.
#include "field/field_mode.h"

#include "engine/file.h"
#include "engine/gfx.h"
#include "engine/game_state.h"
#include "engine/heap.h"
#include "engine/pad.h"
#include "engine/system.h"
#include "field/field_data.h"
#include "field/field_map.h"
#include "field/stage.h"
#include "fixtures/field/field_run.h"
#include "fixtures/program_run.h"
#include "fixtures/served_files.h"
#include "engine/field_menu.h"
#include "field/hub.h"
#include "pc/plog.h"
#include "pc/stage_catches.h"

#include "qzk_test_paths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include "qzk_test_paths.h"

namespace {

using qzktest::FieldRun;
using qzktest::noise;


// The rows of both stage tables as "mode:stage/file", the hub as "hub".
std::string tableText(const StageEntry* table) {
    std::string out;
    // A row with mode 0 ends the table.
    for (const StageEntry* row = table; row->mode; row++) {
        // The label stays "hub" when no setup's start function equals the row's. Setups with a
        // null start are skipped, so they can't match a row by accident.
        std::string stage = "hub";
        for (const SdSetup* s = SD_SETUPS; s->name; s++)
            if (s->start && s->start == row->init) stage = std::to_string(s->number);
        char line[48];
        // Mode 0x2D7 of stage 780 with file 489 becomes "2D7:780/489". Even the widest hex mode
        // and decimal numbers stay well inside the 48 bytes.
        snprintf(line, sizeof line, "%X:%s/%d\n", (unsigned)row->mode, stage.c_str(), row->file);
        out += line;
    }
    return out;
}

// The script prints its own reading of the tables in the layout tableText builds, so the
// comparison covers the order and number of rows as well as their values.
TEST(FieldTables, MatchAnIndependentTranscription) {
    const std::string script = std::string(QZK_SOURCE_DIR) + "/tests/src/field/stage_tables.py";
    EXPECT_EQ(commandOutput("python3 " + script + " stages"), tableText(FIELDSTG_stages));
    EXPECT_EQ(commandOutput("python3 " + script + " extra"), tableText(FIELDSTG_extraStages));
    std::string ids;
    for (int16_t id : FIELDSTG_eventIds) ids += std::to_string(id) + "\n";
    EXPECT_EQ(commandOutput("python3 " + script + " events"), ids);
}

TEST(FieldTables, CountsAndTellingRows) {
    int rows = 0;
    // The main table's modes run without gaps from 0x200, so a row's index is its mode less 0x200:
    // mode 0x2D7 is row 0xD7. The fixed indexes below rely on this.
    for (const StageEntry* r = FIELDSTG_stages; r->mode; r++, rows++) EXPECT_EQ(0x200 + rows, r->mode);
    EXPECT_EQ(FIELD_STAGE_ROWS, rows);
    rows = 0;
    for (const StageEntry* r = FIELDSTG_extraStages; r->mode; r++) rows++;
    EXPECT_EQ(FIELD_EXTRA_STAGE_ROWS, rows);
    // Row 0x10, mode 0x210, starts with the function that the module test below accepts as the
    // hub's own start.
    EXPECT_EQ(FIELDSTG_createStoryEvents, FIELDSTG_stages[0x10].init);
    EXPECT_EQ(477, FIELDSTG_stages[0x10].file);
    EXPECT_EQ(489, FIELDSTG_stages[0xD7].file);
    int modes = 0;
    // This list ends at a 0 as well, so a mode of 0 couldn't be stored in it.
    for (const int32_t* m = FIELDSTG_file5DModes; *m; m++) modes++;
    EXPECT_EQ(FIELD_FILE5D_MODES, modes);
}

TEST(FieldTables, TheBuildListsEveryModuleOnce) {
    std::set<std::string> names;
    int ranges = 0;
    for (const StateScopeRange* r = PC_STAGE_SCOPE_RANGES; r->name; r++, ranges++) {
        // insert reports false for a name already in the set, which is how a module listed twice
        // is caught.
        EXPECT_TRUE(names.insert(r->name).second) << r->name;
        EXPECT_NE(nullptr, r->key);
        EXPECT_LT(r->begin, r->end) << r->name;
    }
    EXPECT_EQ(STAGE_MODULES, ranges);
    int setups = 0;
    for (const SdSetup* s = SD_SETUPS; s->name; s++, setups++) {
        EXPECT_EQ("WSTAG" + std::to_string(s->number), s->name);
        // Both directions are tested: the hub has no setup function, and a null setup on another
        // stage fails too.
        EXPECT_EQ(s->number == STAGE_HUB_NUMBER, s->setup == nullptr) << s->name;
        if (s->start) {
            // Setup names are in capitals and module names in small letters, so the key is rebuilt
            // from the number instead of taken from s->name.
            EXPECT_TRUE(names.count("wstag" + std::to_string(s->number))) << s->name;
        }
    }
    // The setups outnumber the modules by one, as the hub has a row here but needs no module.
    EXPECT_EQ(STAGE_MODULES + 1, setups);
    // Every stage-table start is a module's, or the hub's own.
    for (const StageEntry* table : {FIELDSTG_stages, FIELDSTG_extraStages})
        for (const StageEntry* row = table; row->mode; row++) {
            bool found = row->init == FIELDSTG_createStoryEvents;
            // A module's key is its stage's start function, so a table row is matched to its
            // module by comparing pointers.
            for (const StateScopeRange* r = PC_STAGE_SCOPE_RANGES; r->name && !found; r++) found = r->key == row->init;
            EXPECT_TRUE(found) << std::hex << row->mode;
        }
}

// The pick reads progress and mode from the global game state, so a new game before and after
// keeps a case's values out of other tests.
class FieldPick : public ::testing::Test {
  protected:
    void SetUp() override { GAME.funcs.newGame(); }
    void TearDown() override { GAME.funcs.newGame(); }
    // Gives the start function of a stage number, or null when no setup has that number.
    StageInitFn initOf(int32_t number) {
        for (const SdSetup* s = SD_SETUPS; s->name; s++)
            if (s->number == number) return s->start;
        return nullptr;
    }
};

// Progress has to be exactly 45: mode 0x270 gives file 1851 at 45, but 522 at both 44 and 46. At
// 45 mode 0x200 still gives its ordinary file 466. Modes 0x2EF and 0x1600 find no stage and leave
// file 0 and a null start.
TEST_F(FieldPick, ProgressFortyFiveTakesTheExtraTable) {
    struct Case {
        int32_t progress, mode, file, stage;
    } cases[] = {{45, 0x270, 1851, 920}, {44, 0x270, 522, 201}, {0, 0x270, 522, 201}, {46, 0x270, 522, 201},
                 {45, 0x2EE, 2271, 974}, {45, 0x200, 466, 200}, {0, 0x2EF, 0, 0},  {0, 0x1600, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        GAME.progress = c.progress;
        GAME.mode = c.mode;
        FIELDSTG_state.defaultStart = Vec2{11, 12};
        // File 99 and busy 1 are leftovers planted on purpose: init has to overwrite both, even
        // when it finds no stage.
        FIELDSTG_state.stageFile = 99;
        FIELDSTG_state.busy = 1;
        FIELDSTG_state.init();
        EXPECT_EQ(c.file, FIELDSTG_state.stageFile);
        // Stage 0 in a case means that no start function is expected, so initOf isn't asked.
        EXPECT_EQ(c.stage ? initOf(c.stage) : nullptr, FIELDSTG_state.stageInit);
        EXPECT_EQ(0, FIELDSTG_state.busy);
        EXPECT_EQ(11, FIELDSTG_state.defaultStart.x);  // kept by every pick
    }
}

TEST(FieldKinds, OutsideTheKindsThereIsNoEntryAndNoWidth) {
    int32_t entries[FIELD_ACTOR_KINDS] = {};
    uint8_t widths[FIELD_ACTOR_WIDTHS] = {};
    // The kind sits in the low half, so an answer for the wrong kind can't pass.
    for (int k = 0; k < FIELD_ACTOR_KINDS; k++) entries[k] = (500 << 16) | k;
    // Widths run from 1 to 200 and fit a byte. None is 0, which leaves 0 free to mean no width;
    // kind 405, for example, gets 405 % 200 + 1 = 6.
    for (int k = 0; k < FIELD_ACTOR_WIDTHS; k++) widths[k] = (uint8_t)(k % 200 + 1);
    FieldData data = {};
    data.fileEntries = entries;
    data.actorWidths = widths;
    char why[160];
    ASSERT_EQ(0, fieldDataInstall(&data, why, sizeof why)) << why;
    for (int32_t kind : {-1, 0, 405, 406, 407, 408}) {
        SCOPED_TRACE(kind);
        // One bound, FIELD_ACTOR_KINDS, decides both lookups, so a width is refused for the same
        // kinds as an entry.
        const bool in = kind >= 0 && kind < FIELD_ACTOR_KINDS;
        EXPECT_EQ(in ? (500 << 16) | kind : 0, FIELDSTG_state.getFileEntry(kind));
        EXPECT_EQ(in ? kind % 200 + 1 : 0, FIELDSTG_state.getActorWidth(kind));
    }
    // The installed data refers to arrays local to this test, so it is cleared before they go out
    // of scope. Kind 3, which had width 4, then answers 0.
    fieldDataClear();
    EXPECT_EQ(0, FIELDSTG_state.getActorWidth(3));
}

// The main loop over served files: a field mode requested as a new game or
// a warp would request it.
int gPatchRuns;
// Takes the place of the patch step and counts its runs. The counter is a global that the stage
// test sets to 0 before the stage is requested and reads after leaving.
void countPatchRun() { gPatchRuns++; }

TEST_F(FieldRun, StageSevenEightyEntersRunsAndLeaves) {
    framesUntil("boot: mode", 1);
    // The stage start runs the patch step once (the boot installs the real one).
    gPatchRuns = 0;
    pcSetStagePatchRun(countPatchRun);
    GAME.funcs.requestMode(0x02D7, 0);
    EXPECT_NE(std::string::npos, framesUntil("boot: mode 0x2D7 (FIELDSTG (the field))\n", 4).find("0x2D7"));
    const FieldState& s = FIELDSTG_state;
    EXPECT_EQ(489, s.stageFile);
    EXPECT_EQ(1 + 246, s.textFile);
    EXPECT_EQ(452, s.mapFile);
    // 0x01C5 is 453, so the sheet is entry 0 of file 453 and the first map slot below is entry 1
    // of the same file.
    EXPECT_EQ(0x01C50000, s.sheetEntry);
    EXPECT_EQ(800, s.imageFile);
    // Positions carry 8 fraction bits: the player starts at pixel (455, 300).
    EXPECT_EQ(455 * 256, s.start.x);
    EXPECT_EQ(300 * 256, s.start.y);
    EXPECT_EQ(0, s.startDir);
    EXPECT_EQ(41, s.soundBank);
    EXPECT_EQ(0x60A40000, s.music);
    EXPECT_EQ(0x01C50001, FIELDSTG_map.files[0]);
    EXPECT_EQ(0, FIELDSTG_map.files[7]);
    EXPECT_EQ(nullptr, s.slots);
    EXPECT_EQ(1, s.frozen);  // the banner holds the player
    Task* f = field();
    ASSERT_NE(nullptr, f);
    ASSERT_NE(nullptr, f->children[FIELD_CHILD_STAGE]);
    EXPECT_EQ(3, f->children[FIELD_CHILD_STAGE]->childCount);
    EXPECT_NE(nullptr, f->children[FIELD_CHILD_BANNER]);
    // Entering a stage other than the last field stage asks for the temporary flags to be cleared;
    // coming back to the same one leaves this at 0.
    EXPECT_EQ(1, GAME.clearTempFlags);
    EXPECT_EQ(0x02D7, GAME.lastFieldMode);
    // A new visit refills the supply of random fishing gauges.
    EXPECT_EQ(16, GAME.randomGauges);
    // The wait is bounded, so a load that gets stuck fails the check below with its substate and
    // step instead of hanging the run.
    for (int i = 0; i < 200 && f->state != TASK_RUNNING; i++) frames(1);
    EXPECT_EQ(TASK_RUNNING, f->state) << f->substate << " " << f->step;
    // Random bytes are no background pack: the streamer runs without tiles.
    Task* streamer = f->children[FIELD_CHILD_STREAMER];
    ASSERT_NE(nullptr, streamer);
    EXPECT_EQ(TASK_RUNNING, streamer->state);
    EXPECT_EQ(0, reinterpret_cast<MapStreamer*>(streamer)->width);
    for (int i = 0; i < 120 && s.frozen; i++) frames(1);
    EXPECT_EQ(0, s.frozen);
    EXPECT_EQ(nullptr, f->children[FIELD_CHILD_BANNER]);
    // Leaving is accepted at once but takes effect over later frames: the task goes to
    // TASK_LEAVING first, and the mode change is logged afterwards. The position and direction
    // given here become the default start, checked below.
    EXPECT_EQ(1, FIELDSTG_leaveField(0x0E00, 3, 100 << 8, 120 << 8, 2));
    EXPECT_EQ(TASK_LEAVING, f->state);
    const std::string out = framesUntil("boot: mode 0xE00", 80);
    EXPECT_NE(std::string::npos, out.find("boot: mode 0xE00 (STQZTITL (title screen / opening movies))\n")) << out;
    EXPECT_EQ(3, GAME.funcs.getModeArg());
    // fieldMode still names the stage that was left, although the running mode is now 0xE00.
    EXPECT_EQ(0x02D7, GAME.fieldMode);
    EXPECT_EQ(100 << 8, FIELDSTG_state.defaultStart.x);
    EXPECT_EQ(2, FIELDSTG_state.defaultStartDir);
    // Checked after the stage has been left, so the count covers the entry, the stay and the way
    // out.
    EXPECT_EQ(1, gPatchRuns);
    // The hook is taken out again so that later tests don't run the counter.
    pcSetStagePatchRun(nullptr);
}

// The story's rules are tested once, on the stage task's first frame: a
// progress set while the player is on the stage starts nothing until the
// stage is entered again. Stage 780's rule 0 always makes its command task;
// its rule 1 starts event 0 at progress 0.
TEST_F(FieldRun, TheStorysRulesRunOnTheStageTasksFirstFrameOnly) {
    // The destructor turns the trace log off even when a failed ASSERT returns early from the
    // test.
    struct Trace {
        Trace() { plogSetSettings(PLOG_TRACE, "field"); }
        ~Trace() { plogSetSettings(PLOG_OFF, ""); }
    } trace;
    framesUntil("boot: mode", 1);
    // Runs n frames and returns what they logged. A capture has to be closed before the next one
    // opens, so stay and enter each open and close their own.
    const auto stay = [&](int n) {
        testing::internal::CaptureStderr();
        frames(n);
        return testing::internal::GetCapturedStderr();
    };
    const auto enter = [&] {
        testing::internal::CaptureStderr();
        GAME.funcs.requestMode(0x02D7, 0);
        framesUntil("boot: mode 0x2D7", 4);
        // The mode line appears before the stage task has done its work; 60 more frames bring the
        // rules' lines into the same capture.
        frames(60);
        return testing::internal::GetCapturedStderr();
    };
    const auto count = [](const std::string& log, const std::string& line) {
        size_t n = 0;
        for (size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) n++;
        return n;
    };
    GAME.progress = 5;  // no rule of the chain holds
    std::string log = enter();
    EXPECT_EQ(1u, count(log, "field: story rule 0: task 801 with 0 child slots into slot 1\n")) << log;
    // The shorter text matches a line of any rule, so a count of 1 means that rule 0's line above
    // is the only one.
    EXPECT_EQ(1u, count(log, "field: story rule")) << log;
    Task* story = field() ? field()->children[FIELD_CHILD_STAGE] : nullptr;
    ASSERT_NE(nullptr, story);
    EXPECT_EQ(TASK_RUNNING, story->state);

    // Rule 1 would hold at this progress, yet 60 more frames log nothing and the stage task stays
    // the same object.
    GAME.progress = 0;
    log = stay(60);
    EXPECT_EQ(0u, count(log, "field: story")) << log;
    EXPECT_EQ(story, field()->children[FIELD_CHILD_STAGE]);

    // The same mode is requested again, which builds the stage anew and tests the rules with
    // progress 0: now rules 0 and 1 both log, two lines in all.
    log = enter();
    EXPECT_EQ(1u, count(log, "field: story rule 0: task 801 ")) << log;
    EXPECT_EQ(1u, count(log, "field: story rule 1: event 0 into slot 0")) << log;
    EXPECT_EQ(2u, count(log, "field: story rule")) << log;
    EXPECT_EQ(0u, count(log, "field: story slot")) << log;
}

TEST_F(FieldRun, StagesFiveFiftySevenAndSevenThirtyFourKeepTheCacheAndStreamNothing) {
    framesUntil("boot: mode", 1);
    for (int32_t mode : {557, 734}) {
        SCOPED_TRACE(mode);
        // File 646 is brought into the cache before the stage is requested, so that finding it
        // there afterwards shows that the entry kept it.
        FILE_CACHE.request(646);
        frames(1);
        GAME.funcs.requestMode(mode, 0);
        framesUntil("boot: mode", 4);
        EXPECT_EQ(1, FIELDSTG_keepsFileCache());
        EXPECT_NE(nullptr, fileCacheHeld(646, nullptr));  // not freed on entry
        Task* f = field();
        ASSERT_NE(nullptr, f);
        // These stages get no high buffer, and further down no streamer child even once the field
        // is running.
        EXPECT_EQ(nullptr, reinterpret_cast<FieldTask*>(f)->highBuffer);
        for (int i = 0; i < 200 && f->state != TASK_RUNNING; i++) frames(1);
        EXPECT_EQ(TASK_RUNNING, f->state);
        EXPECT_EQ(nullptr, f->children[FIELD_CHILD_STREAMER]);
    }
    // Mode 0x22E comes right after 557 (0x22D), so the answer depends on the exact mode and not on
    // a range around it.
    GAME.mode = 0x22E;
    EXPECT_EQ(0, FIELDSTG_keepsFileCache());
}

TEST_F(FieldRun, ReturningFromABattlePlacesThePlayerWhereTheFieldWasLeft) {
    framesUntil("boot: mode", 1);
    GAME.funcs.requestMode(0x02D7, 0);
    framesUntil("boot: mode 0x2D7", 4);
    GAME.funcs.requestMode(0x0600, 0);
    framesUntil("boot: mode 0x600", 4);
    // Position and direction are written by hand after the battle mode has begun, so the field
    // entry must take them from here and not from the stage's own start.
    GAME.fieldPos[0] = 300 << 8;
    GAME.fieldPos[1] = 200 << 8;
    GAME.fieldDir = 5;
    GAME.modeArg = 4;
    GAME.funcs.requestMode(0x02D7, 4);
    framesUntil("boot: mode 0x2D7", 4);
    // The entry uses up the argument: 4 brings the stored position back, and -1 is left behind.
    EXPECT_EQ(-1, GAME.modeArg);
    EXPECT_EQ(300 << 8, FIELDSTG_state.defaultStart.x);
    EXPECT_EQ(200 << 8, FIELDSTG_state.defaultStart.y);
    EXPECT_EQ(5, FIELDSTG_state.defaultStartDir);
    EXPECT_EQ(0, GAME.clearTempFlags);  // the same stage again
}

TEST_F(FieldRun, TheMenuOpensOnlyOnAnIdleFieldFromProgressFour) {
    framesUntil("boot: mode", 1);
    GAME.funcs.requestMode(0x02D7, 0);
    framesUntil("boot: mode 0x2D7", 4);
    Task* f = field();
    ASSERT_NE(nullptr, f);
    for (int i = 0; i < 200 && f->state != TASK_RUNNING; i++) frames(1);
    uint16_t (*savedPressed)(int32_t) = PAD.getPressed;
    // The button reads as newly pressed on every frame, so whether the menu opens depends on
    // progress and busy alone.
    PAD.getPressed = [](int32_t) -> uint16_t { return 0x0008; };
    struct Case {
        int32_t progress, busy;
        // The opening case comes last because its strip has to stay open for the checks after the
        // loop.
        bool opens;
    } cases[] = {{3, 0, false}, {4, 1, false}, {4, 0, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.progress);
        GAME.progress = c.progress;
        FIELDSTG_state.busy = c.busy;
        // Puts the field back into its idle step, so that a case doesn't start from where the
        // previous one left it.
        f->substate = 0;
        frames(1);
        Task* strip = f->children[FIELD_CHILD_MENU];
        // The strip is recognised by its update function, since a filled child slot alone wouldn't
        // prove that it holds the menu.
        EXPECT_EQ(c.opens, strip && strip->update == updateFieldMenu);
    }
    PAD.getPressed = savedPressed;
    // The strip holds the field until it ends.
    frames(1);
    EXPECT_EQ(1, f->substate);
    EXPECT_EQ(1, FIELDSTG_state.menuOpen);
}

}  // namespace
