/*
 * Checks that entering a scope puts its registered memory back to the values it had when the range
 * was added, and that modes and sub-overlays choose which scopes are entered and left. The fixture
 * sets the globals, builds two parent scopes with one child each, and binds them to mode numbers
 * and sub-overlay files. The tests then spoil the globals, raise a mode or sub-overlay event, and
 * read back the data, the active flags and the hook trace. Scopes live in shared state, so they
 * are cleared before and after each test.
 */
#include "pc/state_scope.h"

#include "pc/plog.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

// Stand-ins for the data of a mode overlay (two carried fields inside it), a
// sub-overlay under it, and a second mode.
struct FieldData {
    int counter;
    int start[2];
    int startDir;
};
// Four ints, 16 bytes with 4-byte ints, which is the size the trace test expects for "fieldstg".
FieldData gField = {10, {1, 2}, 3};
int gStage[4] = {7, 7, 7, 7};
int gBattle[2] = {5, 6};
int gBattleMenu[3] = {9, 9, 9};

std::string gTrace;

// Appends the label passed as user data, "+" or "-" for the scope's active flag, and the counter
// at that moment. "fieldIn1+10 " therefore means that the hook ran with the scope active and the
// counter already restored to 10.
void note(StateScope* s, void* user) {
    gTrace += static_cast<const char*>(user);
    gTrace += s->active ? "+" : "-";
    gTrace += std::to_string(gField.counter);
    gTrace += " ";
}

class StateScopeTest : public ::testing::Test {
  protected:
    StateScope* field = nullptr;
    StateScope* stage = nullptr;
    StateScope* battle = nullptr;
    StateScope* menu = nullptr;

    void SetUp() override {
        // The globals get their start-up values before any range is added, since adding a range
        // takes the snapshot. Set later, the values left by the previous test would become the
        // ones restored.
        stateScopeClear();
        gTrace.clear();
        gField = {10, {1, 2}, 3};
        for (int& v : gStage) v = 7;
        gBattle[0] = 5;
        gBattle[1] = 6;
        for (int& v : gBattleMenu) v = 9;
        field = stateScopeCreate("fieldstg", nullptr);
        ASSERT_EQ(0, stateScopeAddRange(field, &gField, &gField + 1));
        ASSERT_EQ(0, stateScopeBindMode(2, field));
        ASSERT_EQ(0, stateScopeBindMode(3, field));
        // Twelve bytes from start cover start[0], start[1] and startDir but not counter, which
        // lies before them. The last argument is the mode being left: one carry serves 3 -> 2 and
        // the next serves 2 -> 3.
        ASSERT_EQ(0, stateScopeCarry(field, gField.start, 12, 3));
        ASSERT_EQ(0, stateScopeCarry(field, gField.start, 12, 2));
        stage = stateScopeCreate("wstag200", field);
        ASSERT_EQ(0, stateScopeAddRange(stage, gStage, gStage + 4));
        ASSERT_EQ(0, stateScopeBindSub(200, stage));
        battle = stateScopeCreate("fightstg", nullptr);
        ASSERT_EQ(0, stateScopeAddRange(battle, gBattle, gBattle + 2));
        ASSERT_EQ(0, stateScopeBindMode(6, battle));
        menu = stateScopeCreate("wfightmn", battle);
        ASSERT_EQ(0, stateScopeAddRange(menu, gBattleMenu, gBattleMenu + 3));
        ASSERT_EQ(0, stateScopeBindSub(520, menu));
    }
    void TearDown() override { stateScopeClear(); }

    // Gives every registered global a value different from its start-up value, so a restored one
    // can be told from one left alone.
    void dirtyAll() {
        gField = {99, {41, 42}, 43};
        for (int& v : gStage) v = 0;
        gBattle[0] = gBattle[1] = 0;
        for (int& v : gBattleMenu) v = 0;
    }
};

TEST_F(StateScopeTest, FindNameAndFailures) {
    EXPECT_EQ(stage, stateScopeFind("wstag200"));
    EXPECT_EQ(nullptr, stateScopeFind("wstag201"));
    EXPECT_STREQ("fightstg", stateScopeName(battle));
    int x = 0;
    EXPECT_EQ(-1, stateScopeAddRange(nullptr, &x, &x + 1));
    EXPECT_EQ(-1, stateScopeAddRange(field, nullptr, &x));
    EXPECT_EQ(-1, stateScopeAddRange(field, &x + 1, &x));
    // The refused ranges must leave no trace: the count is still the one range added in the
    // set-up.
    EXPECT_EQ(1, field->rangeCount);
    // The set-up already used two carries, so the loop starts at 2 and fills the rest. The next
    // call then fails for lack of room.
    for (int i = 2; i < STATE_SCOPE_MAX_CARRIES; i++) EXPECT_EQ(0, stateScopeCarry(field, &x, 4, 9));
    EXPECT_EQ(-1, stateScopeCarry(field, &x, 4, 9));
    EXPECT_EQ(-1, stateScopeCarry(field, nullptr, 4, 9));
    EXPECT_EQ(-1, stateScopeOnEnter(nullptr, note, nullptr));
    EXPECT_EQ(-1, stateScopeBindMode(4, nullptr));
}

TEST_F(StateScopeTest, EnteringRestoresStartupDataOfScopeAndDescendants) {
    dirtyAll();
    stateScopeEnter(battle);
    EXPECT_EQ(5, gBattle[0]);
    EXPECT_EQ(9, gBattleMenu[2]);  // sub-scope restored...
    EXPECT_EQ(1, stateScopeIsActive(battle));
    EXPECT_EQ(0, stateScopeIsActive(menu));  // ...but not entered
    EXPECT_EQ(99, gField.counter);           // other scopes untouched
    // A snapshot is taken when the range is added, not refreshed by a visit.
    gBattle[0] = 77;
    stateScopeEnter(battle);
    EXPECT_EQ(5, gBattle[0]);
}

TEST_F(StateScopeTest, ModeChangesCarryOnlyFromTheirMode) {
    struct Step {
        // The mode number is in the high byte: 0x0205 and 0x0210 are both mode 2, so moving
        // between them is not a change of mode.
        int mode;
        int counterBefore;  // written before the change
        int startBefore;
        int counterAfter;
        int startAfter;
    } steps[] = {
        {0x0205, 50, 60, 10, 1},    // first entry: from no mode, nothing carried
        {0x0210, 51, 61, 51, 61},   // same mode number: nothing restored
        {0x0301, 52, 62, 10, 62},   // 2 -> 3: carried from 2
        {0x0200, 53, 63, 10, 63},   // 3 -> 2: carried from 3
        {0x0600, 54, 64, 54, 64},   // battle: field data left alone
        {0x0200, 55, 65, 10, 1},    // from battle: no carry, start-up values
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.mode);
        gField.counter = s.counterBefore;
        gField.start[0] = s.startBefore;
        stateScopeModeEntered(s.mode);
        EXPECT_EQ(s.counterAfter, gField.counter);
        EXPECT_EQ(s.startAfter, gField.start[0]);
    }
}

TEST_F(StateScopeTest, HooksRunInOrderDeepestExitFirst) {
    stateScopeOnEnter(field, note, (void*)"fieldIn1");
    stateScopeOnEnter(field, note, (void*)"fieldIn2");
    stateScopeOnExit(field, note, (void*)"fieldOut");
    stateScopeOnEnter(stage, note, (void*)"stageIn");
    stateScopeOnExit(stage, note, (void*)"stageOut");
    gField.counter = 33;
    stateScopeModeEntered(0x0200);
    stateScopeSubLoaded(200);
    gField.counter = 34;
    // Mode 6 belongs to battle, so both field and stage are left. Field's data is not restored on
    // the way out, which is why the exit hooks still see 34.
    stateScopeModeEntered(0x0600);
    // Enter hooks see restored, active scopes; exit hooks inactive ones, the
    // stage before the field.
    EXPECT_EQ("fieldIn1+10 fieldIn2+10 stageIn+10 stageOut-34 fieldOut-34 ", gTrace);
    EXPECT_EQ(0, stateScopeIsActive(stage));
}

TEST_F(StateScopeTest, SubOverlaysSwitchOnlyOnANewFile) {
    stateScopeOnExit(stage, note, (void*)"stageOut");
    stateScopeSubLoaded(200);
    EXPECT_EQ(7, gStage[0]);
    gStage[0] = 1;
    stateScopeSubLoaded(200);  // same file: nothing restored
    EXPECT_EQ(1, gStage[0]);
    // File 520 is bound to menu, which lies under battle, yet no mode was entered here: a
    // sub-overlay event by itself leaves the old sub-scope and enters the new one.
    stateScopeSubLoaded(520);  // another file: the stage is left
    EXPECT_EQ("stageOut-10 ", gTrace);
    EXPECT_EQ(1, stateScopeIsActive(menu));
    // Goes through the game's loader rather than calling the scope function, to show that a load
    // reaches the scopes by that route too.
    OVERLAY_LOADER.loadSubOverlay(200);
    EXPECT_EQ(7, gStage[0]);
    EXPECT_EQ(0, stateScopeIsActive(menu));
    // A mode change forgets the sub-overlay, so the same file restores again.
    stateScopeModeEntered(0x0600);
    gStage[0] = 2;
    stateScopeSubLoaded(200);
    EXPECT_EQ(7, gStage[0]);
}

TEST_F(StateScopeTest, OverlappingRangesAreReported) {
    EXPECT_EQ(0, stateScopeCheckRanges());
    StateScope* wide = stateScopeCreate("wide", nullptr);
    // Range ends are exclusive: this range is only the last int of gStage, already inside the
    // stage's range, so exactly one overlap is expected.
    stateScopeAddRange(wide, gStage + 3, gStage + 4);
    stateScopeAddRange(wide, gStage + 4, gStage + 4);  // empty: overlaps nothing
    testing::internal::CaptureStderr();
    EXPECT_EQ(1, stateScopeCheckRanges());
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(std::string::npos, err.find("\"wstag200\" and \"wide\" overlap")) << err;
}

TEST_F(StateScopeTest, TracesSizesAndStageLoads) {
    setenv("QZK_LOG", "trace", 1);
    setenv("QZK_LOG_CHANNELS", "state,overlay", 1);
    // The log settings are read again only after a reset, so it must follow the setenv calls. The
    // same reset after the unsetenv calls keeps tracing from running on into later tests.
    plogReset();
    testing::internal::CaptureStderr();
    stateScopeCheckRanges();
    // No scope is bound to this number, yet the load must still be traced.
    OVERLAY_LOADER.loadSubOverlay(0x4D2);
    std::string err = testing::internal::GetCapturedStderr();
    unsetenv("QZK_LOG");
    unsetenv("QZK_LOG_CHANNELS");
    plogReset();
    EXPECT_NE(std::string::npos, err.find("[state] scope \"fieldstg\": 1 range(s), 16 byte(s)\n")) << err;
    EXPECT_NE(std::string::npos, err.find("[state] scope \"wfightmn\": 1 range(s), 12 byte(s)\n")) << err;
    EXPECT_NE(std::string::npos,
              err.find("[overlay] overlay: the game loads stage overlay 0x4D2; this build has it linked, nothing is "
                       "copied\n"))
        << err;
}

}  // namespace
