// Stage setups over installed synthetic stage data: the refusals of the one
// data interface, the setups that depend on the game state, and the scope
// rule by which a stage's lists start again from the installed copy.
#include "field/stage.h"

#include "engine/conditions.h"
#include "engine/game_state.h"
#include "engine/pad.h"
#include "field/field_data.h"
#include "field/field_map.h"
#include "field/field_mode.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// Battle sets whose ids are 100 + their index, and other lists of bytes.
struct Lists {
    // Set 0 backs FL_BATTLES and sets 1 to 3 back FL_BATTLES0 and the lists after it, so a stage's
    // altBattles must not exceed 3.
    FieldBattles sets[4][3];
    StageSlot slots[3][2];
    // Objects, images, actors and events all point at this one array. It stays zero in every test,
    // which the last test relies on.
    uint8_t bytes[64];
};

// A row that keeps to every bound and to what the stage's catalog allows.
FieldStageRow validRow(int32_t stage, Lists* lists) {
    const StageCatalogRow* c = stageCatalog(stage);
    // Text base 218 is 197 + 7k with k = 3. A level of -1 means the stage does not store that
    // level; the lines below fill in those the catalog calls for.
    FieldStageRow r = {stage, 197 + 7 * 3, 500, 600, 1, 900, 100, 200, 10, {-1, -1, -1, -1, -1, -1, -1, -1}, {}};
    // These two stages have no background, so the general value 500 would be refused for 415.
    if (stage == 415 || stage == 815) r.mapFile = 0;
    if (stage == 295 || stage == 296) r.soundBank = 31;
    if (c->levelForm != STAGE_LEVELS_NONE) r.levels[0] = 1;
    if (c->levelForm == STAGE_LEVELS_REGULAR) r.levels[7] = 2;
    if (c->levelForm == STAGE_LEVELS_NATIVE) r.levels[4] = 3;
    if (c->secondWalk) r.levels[1] = 2;
    // A stage with a known row must match it, so that row replaces everything set so far. This has
    // to come before the lists are filled, or they would be overwritten too.
    if (const FieldStageRow* known = stageKnownRow(stage)) r = *known;
    for (int k = 0; k < 4; k++)
        for (int i = 0; i < 3; i++) lists->sets[k][i] = FieldBattles{0, 100 + 10 * k + i, 0, {}};
    // A blob is just an address and a byte count; nothing is copied here.
    auto blob = [](const void* p, size_t n) { return FieldBlob{p, n}; };
    r.lists[FL_OBJECTS] = blob(lists->bytes, 8);
    r.lists[FL_IMAGES] = blob(lists->bytes, 16);
    if (c->hasActors) r.lists[FL_ACTORS] = blob(lists->bytes, 8);
    if (stage == 506 || stage == 376 || stage == 780) r.lists[FL_EVENTS] = blob(lists->bytes, 4);
    if (c->hasSlots) r.lists[FL_SLOTS] = blob(lists->slots[0], sizeof lists->slots[0]);
    if (c->altSlots) {
        r.lists[FL_SLOTS0] = blob(lists->slots[1], sizeof lists->slots[1]);
        r.lists[FL_SLOTS1] = blob(lists->slots[2], sizeof lists->slots[2]);
    }
    if (c->altBattles) {
        // List k takes set k + 1, so FL_BATTLES2 gets set 3, whose ids run from 130 to 132.
        for (int k = 0; k < c->altBattles; k++) r.lists[FL_BATTLES0 + k] = blob(lists->sets[k + 1], sizeof lists->sets[k + 1]);
    } else {
        r.lists[FL_BATTLES] = blob(lists->sets[0], sizeof lists->sets[0]);
    }
    return r;
}

// Runs a stage's setup from the table, which ends at the entry with a null name. FAIL leaves this
// helper but not the calling test, which goes on to its next line.
void setup(int32_t stage) {
    for (const SdSetup* s = SD_SETUPS; s->name; s++)
        if (s->number == stage) {
            // Clears the state up to defaultStart, so a value left by an earlier setup cannot
            // satisfy a check. Members from defaultStart on keep what they hold.
            memset(&FIELDSTG_state, 0, offsetof(FieldState, defaultStart));
            memset(FIELDSTG_map.files, 0, sizeof FIELDSTG_map.files);
            s->setup();
            return;
        }
    FAIL() << "no stage " << stage;
}

// Gives each test a new game, language 2 and its own list storage, and drops the installed data
// afterwards so that one test's rows cannot reach the next.
class StageSetup : public ::testing::Test {
  protected:
    Lists lists = {};
    int32_t savedLanguage = LANGUAGE;
    void SetUp() override {
        // The modules' data is snapshotted before any stage runs, as at start-up.
        pcRegisterStateScopes();
        GAME.funcs.newGame();
        LANGUAGE = 2;
    }
    void TearDown() override {
        fieldDataClear();
        GAME.funcs.newGame();
        LANGUAGE = savedLanguage;
    }
    // The vector ends with this call, so later setups rely on the installer having taken what it
    // needs from the rows. A failed assertion leaves this helper, not the test.
    void install(std::vector<FieldStageRow> rows) {
        FieldData data = {};
        data.stages = rows.data();
        data.stageCount = (int32_t)rows.size();
        char why[200] = "";
        ASSERT_EQ(0, fieldDataInstall(&data, why, sizeof why)) << why;
    }
    // Gives the address of an entry in the working list of the stage in current, not in the test's
    // own lists, since the tests compare it with the pointer a setup stored. Set current first; a
    // stage with no installed data gives null.
    const FieldBattles* set(int list, int index) {
        const FieldStageData* s = fieldDataStage(current);
        return s ? static_cast<const FieldBattles*>(s->working[list]) + index : nullptr;
    }
    int32_t current = 0;
};

// Each case starts from a row meant to be accepted and spoils it, so the refusal can be traced to
// that change. The message is checked as well as the result, because a refusal for another reason
// would also return -1.
TEST_F(StageSetup, TheDataInterfaceRefusesWhatNoStageCouldHold) {
    struct Case {
        const char* what;
        int32_t stage;
        std::function<void(FieldStageRow&)> spoil;
        // Holds just the start of the message. Text base 267, for example, does fit 197 + 7k, but
        // with k = 10, so it tests the upper bound and not the spacing.
        const char* why;
    } cases[] = {
        {"no such module", 207, [](FieldStageRow&) {}, "stage 207: no such stage module"},
        {"text base", 506, [](FieldStageRow& r) { r.textBase = 198; }, "stage 506: text base 198 is not 197 + 7k"},
        {"text base past k 9", 201, [](FieldStageRow& r) { r.textBase = 197 + 70; }, "stage 201: text base 267"},
        {"background", 201, [](FieldStageRow& r) { r.mapFile = 1927; }, "stage 201: background 1927 is outside 406 to 1926"},
        {"415 has none", 415, [](FieldStageRow& r) { r.mapFile = 500; }, "stage 415: background 500 is outside its none"},
        {"start x", 201, [](FieldStageRow& r) { r.startX = 88; }, "stage 201: start (88, 200)"},
        {"start y", 201, [](FieldStageRow& r) { r.startY = 1284; }, "stage 201: start (100, 1284)"},
        {"bank", 201, [](FieldStageRow& r) { r.soundBank = 69; }, "stage 201: sound bank 69 is outside 4 to 68"},
        {"295 plays bank 31", 295, [](FieldStageRow& r) { r.soundBank = 30; }, "stage 295: sound bank 30 is outside its own 31"},
        {"sheet entry", 201, [](FieldStageRow& r) { r.sheetIndex = 2; }, "stage 201: sheet entry 2 is not 0, 1, 3 or 4"},
        {"level 7 needed", 201, [](FieldStageRow& r) { r.levels[7] = -1; }, "stage 201: map level 7 is missing"},
        {"level 7 range", 201, [](FieldStageRow& r) { r.levels[7] = 8; }, "stage 201: map level 7 entry 8 is outside 1 to 7"},
        {"level 1 only where stored", 201, [](FieldStageRow& r) { r.levels[1] = 2; }, "stage 201: map level 1 is not one it stores"},
        {"780 stores level 0 only", 780, [](FieldStageRow& r) { r.levels[4] = 2; }, "stage 780: map level 4 is not one it stores"},
        {"actors missing in 219", 219, [](FieldStageRow& r) { r.lists[FL_ACTORS] = FieldBlob{"a", 1}; },
         "stage 219: stageActors is not one the stage has"},
        {"alternative slots only in three", 201, [](FieldStageRow& r) { r.lists[FL_SLOTS1] = FieldBlob{"a", 1}; },
         "stage 201: stageSlots1 is not one the stage has"},
        {"a size without data", 201, [](FieldStageRow& r) { r.lists[FL_EVENTS] = FieldBlob{nullptr, 4}; },
         "stage 201: stageEvents has a size but no data"},
        {"full row", 780, [](FieldStageRow& r) { r.startX = 456; }, "stage 780: start x is 456, the stage's own is 455"},
        {"full row lists", 506, [](FieldStageRow& r) { r.lists[FL_BATTLES] = FieldBlob{}; r.lists[FL_EVENTS] = FieldBlob{}; },
         "stage 506: stageEvents is missing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FieldStageRow row;
        // A stage with a known row starts from that row, with one-byte lists standing for those it
        // needs; string literals keep the data alive.
        if (const FieldStageRow* known = stageKnownRow(c.stage)) {
            row = *known;
            row.lists[FL_OBJECTS] = row.lists[FL_IMAGES] = row.lists[FL_ACTORS] = FieldBlob{"a", 1};
            if (c.stage == 506) row.lists[FL_SLOTS] = row.lists[FL_EVENTS] = FieldBlob{"a", 1};
            if (c.stage == 780) row.lists[FL_EVENTS] = FieldBlob{"a", 1};
        } else if (stageCatalog(c.stage)) {
            row = validRow(c.stage, &lists);
        } else {
            // Stage 207 has no catalog row for validRow to read, so a row for 201 is built and
            // renumbered.
            row = validRow(201, &lists);
            row.stage = c.stage;
        }
        c.spoil(row);
        FieldData data = {};
        data.stages = &row;
        data.stageCount = 1;
        char why[200] = "";
        EXPECT_EQ(-1, fieldDataInstall(&data, why, sizeof why));
        // Searching backwards from position 0 can match just at the start, so a result of 0 means
        // the message begins with the expected text.
        EXPECT_EQ(0, std::string(why).rfind(c.why, 0)) << why;
    }
    // Nothing was installed by a refused call, and a good one replaces it whole.
    EXPECT_EQ(nullptr, fieldDataStage(201));
    install({validRow(201, &lists)});
    FieldStageRow bad = validRow(202, &lists);
    // 1 is not of the form 197 + 7k, so this row must be refused.
    bad.textBase = 1;
    FieldData data = {};
    data.stages = &bad;
    data.stageCount = 1;
    char why[200];
    EXPECT_EQ(-1, fieldDataInstall(&data, why, sizeof why));
    // Stage 201 is still there, so a refusal leaves the earlier installation in place.
    EXPECT_NE(nullptr, fieldDataStage(201));
}

TEST_F(StageSetup, ARowBecomesTheStageRecordAndItsLevels) {
    FieldStageRow row = validRow(376, &lists);
    // The row from validRow is replaced, but the call above is still needed: it fills the battle
    // sets used below.
    row = *stageKnownRow(376);
    row.lists[FL_OBJECTS] = row.lists[FL_IMAGES] = row.lists[FL_ACTORS] = row.lists[FL_SLOTS] = FieldBlob{"a", 1};
    row.lists[FL_EVENTS] = FieldBlob{"e", 1};
    row.lists[FL_BATTLES] = FieldBlob{lists.sets[0], sizeof lists.sets[0]};
    install({row});
    GAME.clearTempFlags = 1;
    GAME.mapIndex = 3;
    setup(376);
    // A reference to the global state, so the checks after each later setup see the new values.
    const FieldState& s = FIELDSTG_state;
    // The known text base is 225, which is 197 + 7 * 4, and the 2 is the language chosen in SetUp.
    EXPECT_EQ(2 + 225, s.textFile);
    EXPECT_EQ(1416, s.mapFile);
    // The file number sits in the upper 16 bits and the entry within it in the lower ones; the map
    // levels below are packed the same way.
    EXPECT_EQ((1417 << 16) | 0, s.sheetEntry);
    EXPECT_EQ(1415, s.imageFile);
    // Positions carry 8 fraction bits, so 282 is stored as 72192.
    EXPECT_EQ(282 << 8, s.start.x);
    EXPECT_EQ(941 << 8, s.start.y);
    EXPECT_EQ(11, s.soundBank);
    // The bank is shifted left by 18 and added to 0x60000000: 11 << 18 is 0x2C0000.
    EXPECT_EQ(0x602C0000, s.music);
    EXPECT_EQ(128, s.spriteColor.r);
    EXPECT_EQ(0, s.spriteColor.cd);
    EXPECT_EQ((1417 << 16) | 1, FIELDSTG_map.files[0]);
    EXPECT_EQ((1417 << 16) | 2, FIELDSTG_map.files[1]);
    EXPECT_EQ((1417 << 16) | 4, FIELDSTG_map.files[4]);
    EXPECT_EQ((1417 << 16) | 3, FIELDSTG_map.files[7]);
    EXPECT_EQ(0, GAME.mapIndex);  // a fresh entry starts on level 0
    EXPECT_NE(nullptr, s.events);
    EXPECT_NE(nullptr, s.battles);
    GAME.clearTempFlags = 0;
    GAME.mapIndex = 1;
    setup(376);
    EXPECT_EQ(1, GAME.mapIndex);  // a return keeps the level the player was on
    // Without installed data a stage still gets what its catalog gives.
    setup(825);
    EXPECT_EQ(84, s.spriteColor.r);
    EXPECT_EQ(1, s.spriteColor.cd);
    EXPECT_EQ(0x60740000, s.music);
    setup(200);
    EXPECT_EQ(1, s.startDir);
    EXPECT_EQ(0, s.textFile);
}

// Tests both sides of the progress values at which a setup changes its choice, so a limit that is
// off by one shows up.
TEST_F(StageSetup, ConditionalSetupsFollowTheGameState) {
    std::vector<FieldStageRow> rows;
    for (int32_t stage : {521, 200, 350, 480, 825, 810, 745, 530}) rows.push_back(validRow(stage, &lists));
    // Stages 521 and 200 get banks of their own, and 350 keeps 10 from validRow. All differ from
    // 31, the bank the setups switch to, so the two outcomes cannot be confused.
    rows[0].soundBank = 18;
    rows[1].soundBank = 4;
    install(rows);
    const FieldState& s = FIELDSTG_state;
    struct Music {
        int32_t stage, progress, flag, bank;
    } music[] = {
        {521, 38, 1, 18}, {521, 38, 0, 31}, {521, 37, 1, 31}, {200, 19, 0, 4},  {200, 20, 0, 31}, {200, 23, 0, 31},
        {200, 24, 0, 4},  {200, 38, 0, 4},  {200, 39, 0, 31}, {200, 40, 0, 31}, {200, 41, 0, 4},  {350, 39, 0, 31},
        {350, 38, 0, 10},
    };
    for (const Music& m : music) {
        SCOPED_TRACE(std::to_string(m.stage) + " at " + std::to_string(m.progress));
        GAME.progress = m.progress;
        // Set for every case, even where the stage's result does not turn on it, so the flag of
        // the case before does not carry over.
        FLAGS_00.applyAction(0x1A0A, (uint16_t)m.flag);
        setup(m.stage);
        EXPECT_EQ(m.bank, s.soundBank);
        EXPECT_EQ(0x60000000 + (m.bank << 18), s.music);
    }
    // Stage 350 chooses between whole lists, while 480 chooses an entry inside one list. Both
    // change at progress 11 or 10 and again at 24.
    struct Sets {
        int32_t stage, progress, list, index;
    } sets[] = {{350, 10, FL_BATTLES0, 0}, {350, 11, FL_BATTLES1, 0}, {350, 23, FL_BATTLES1, 0},
                {350, 24, FL_BATTLES2, 0}, {480, 9, FL_BATTLES, 0},   {480, 10, FL_BATTLES, 1},
                {480, 23, FL_BATTLES, 1},  {480, 24, FL_BATTLES, 2}};
    for (const Sets& c : sets) {
        SCOPED_TRACE(std::to_string(c.stage) + " at " + std::to_string(c.progress));
        GAME.progress = c.progress;
        current = c.stage;
        setup(c.stage);
        EXPECT_EQ(set(c.list, c.index), s.battles);
    }
    current = 825;
    for (int32_t place : {100, 102, 7}) {
        GAME.place = (uint16_t)place;
        setup(825);
        // Places 100 and 102 select entries 0 and 2; place 7 selects none and leaves the pointer
        // null.
        EXPECT_EQ(place == 7 ? nullptr : set(FL_BATTLES, place - 100), s.battles) << place;
    }
    const FieldStageData* d530 = fieldDataStage(530);
    // Progress 25 is the last value that gives the first slot list, and 26 already gives the
    // second.
    GAME.progress = 25;
    setup(530);
    EXPECT_EQ(d530->working[FL_SLOTS0], s.slots);
    GAME.progress = 26;
    setup(530);
    EXPECT_EQ(d530->working[FL_SLOTS1], s.slots);
    for (int32_t progress : {27, 28, 32, 39}) {
        GAME.progress = progress;
        setup(780);
        // Progress 28 falls back to track 0, which shows that 27 is matched exactly and is not a
        // lower limit.
        const int track = progress == 27 ? 1 : progress == 32 ? 2 : progress == 39 ? 3 : 0;
        EXPECT_EQ(0x60A40000 + track, s.music) << progress;
    }
    // A return to stage 745 keeps the dark setting, and a fresh entry clears it.
    GAME.dark = 1;
    GAME.clearTempFlags = 0;
    setup(745);
    EXPECT_EQ(1, GAME.dark);
    GAME.clearTempFlags = 1;
    setup(745);
    EXPECT_EQ(0, GAME.dark);
}

// A fresh entry takes the first slot list and clears altTriggers whatever it held. On a return, a
// nonzero value takes the second list and is rewritten as 32, so 5 becomes 32, while zero stays
// with the first.
TEST_F(StageSetup, StageEightTenPicksItsTriggerSetByEntry) {
    install({validRow(810, &lists)});
    const FieldStageData* d = fieldDataStage(810);
    struct Case {
        int32_t fresh, before;
        int second;
        int32_t after;
    } cases[] = {{1, 32, 0, 0}, {1, 0, 0, 0}, {0, 0, 0, 0}, {0, 32, 1, 32}, {0, 5, 1, 32}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.fresh) + "/" + std::to_string(c.before));
        GAME.clearTempFlags = c.fresh;
        GAME.altTriggers = c.before;
        setup(810);
        EXPECT_EQ(d->working[c.second ? FL_SLOTS1 : FL_SLOTS0], FIELDSTG_state.slots);
        // Level 7 moves from entry 3 to entry 4 together with the slot list, while level 4 stays
        // on entry 3.
        EXPECT_EQ((600 << 16) | (c.second ? 4 : 3), FIELDSTG_map.files[7]);
        EXPECT_EQ((600 << 16) | 3, FIELDSTG_map.files[4]);
        EXPECT_EQ(c.after, GAME.altTriggers);
    }
}

TEST_F(StageSetup, ListsStartFromTheInstalledCopyWhenTheStagesDataIsRestored) {
    install({validRow(201, &lists)});
    setup(201);
    // This pointer is used across all the setups below, so the test also depends on the working
    // copy staying at one address.
    uint8_t* objects = reinterpret_cast<uint8_t*>(FIELDSTG_state.objects);
    ASSERT_NE(nullptr, objects);
    EXPECT_NE(static_cast<void*>(lists.bytes), static_cast<void*>(objects));
    objects[0] = 0x5A;  // the stage's own code changes its data while it runs
    setup(201);
    EXPECT_EQ(0x5A, objects[0]);  // the same stage again: kept
    StateScope* scope = stateScopeFind("wstag201");
    ASSERT_NE(nullptr, scope);
    stateScopeEnter(scope);  // as loading the stage's file does
    stateScopeLeave(scope);
    setup(201);
    // The installed bytes were zero, so 0 here means the change to 0x5A was undone by the restore
    // and not by the setup, which kept it above.
    EXPECT_EQ(0, objects[0]);
}

}  // namespace
