/*
 * Runs lists of code and value pairs through FLAGS_00, as conditions to check and as actions to
 * apply, then covers refused flags, special conditions and the flag update on entering the field.
 * In the tables whose rows have a setup, a row resets the game, edits globals such as GAME and
 * pcPartners, makes the call and compares. Rows share those globals, so the reset has to come
 * first in each pass. Actions that reach the field leave their mark in a live field task, which
 * ActionLists turns into text lines before it takes the task down.
 */
#include "engine/conditions.h"

#include "engine/party.h"
#include "engine/heap.h"
#include "engine/inn.h"
#include "engine/task.h"
#include "field/field_events.h"
#include "field/encounters.h"
#include "field/field_mode.h"

#include "content_fixture.h"
#include "src/engine/task/output_capture.h"

#include "pc/mod_vars.h"
#include "pc/stage_mod_boot.h"
#include "pc/stage_mod_ops.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace {

// Writes the bank directly instead of through an action code, so that a condition check does not
// rest on the action code. Bit 53 is byte 6, mask 0x20. There is no range check: the caller keeps
// bit inside the bank.
void setFlag(uint8_t* bank, int bit) { bank[bit / 8] |= (uint8_t)(1u << (bit % 8)); }

class ConditionsTest : public ::testing::Test {
  protected:
    // Reset on both sides: the state is global and outlives the test, so one that fails midway
    // must not leave its values to the next.
    void SetUp() override { reset(); }
    void TearDown() override { reset(); }
    // Static, so that the table loops can call it for each row. installSyntheticGame zeroes the
    // saved block; the temporary bits and the pending flag live in FLAGS_00 instead and are
    // cleared here.
    static void reset() {
        qzktest::installSyntheticGame();
        memset(FLAGS_00.bits, 0, sizeof FLAGS_00.bits);
        FLAGS_00.pendingFlag10 = 0;
        GAME.clearTempFlags = 0;
        GAME.prevMode = 0;
    }
};

struct ConditionCase {
    const char* what;
    std::function<void()> setup;
    std::vector<CodePair> list;  // without its end
    int32_t holds;
};

TEST_F(ConditionsTest, ConditionLists) {
    // A flag code's high byte names the bank and its low byte the index; an odd high byte adds
    // 256. So 0x1D2C is bank 0x1C, index 256 + 44 = 300. An index may run on into a later bank:
    // 0x0305 is index 261 of bank 0x02, which is bit 53 of bank 0x0C. Progress and item codes use
    // the same bit: 0x6101 is progress 257, 0x8195 is item 405. The pair's second number is the
    // wanted state, so a pair with 0 holds when its test fails.
    const ConditionCase cases[] = {
        {"empty list", [] {}, {}, 1},
        {"bit 5 of bank 0x02 set, wanted set", [] { setFlag(GAME.flags02, 5); }, {{0x0205, 1}}, 1},
        {"bit 5 of bank 0x02 clear, wanted set", [] {}, {{0x0205, 1}}, 0},
        {"bit 5 of bank 0x02 clear, wanted clear", [] {}, {{0x0205, 0}}, 1},
        {"index 261 of bank 0x02 is bit 53 of bank 0x0C", [] { setFlag(GAME.flags0C, 53); }, {{0x0305, 1}}, 1},
        {"the odd high byte keeps the group", [] { setFlag(GAME.flags1C, 300); }, {{0x1D2C, 1}}, 1},
        {"temporary bank", [] { setFlag(FLAGS_00.bits, 31); }, {{0x001F, 1}}, 1},
        {"last bit of bank 0x40", [] { setFlag(GAME.flags40, 207); }, {{0x40CF, 1}}, 1},
        {"progress 1", [] { GAME.progress = 1; }, {{0x6001, 1}}, 1},
        {"progress 257 by the high byte's bit", [] { GAME.progress = 257; }, {{0x6101, 1}}, 1},
        {"progress differs, wanted different", [] { GAME.progress = 2; }, {{0x6001, 0}}, 1},
        {"item 3 by 0x80", [] { *pcItemCountRef(3) = 1; }, {{0x8003, 1}}, 1},
        {"item 3 by 0x82", [] { *pcItemCountRef(3) = 1; }, {{0x8203, 1}}, 1},
        {"item 3 only worn", [] { *pcItemEquippedRef(3) = 1; }, {{0x8E03, 1}}, 1},
        {"item 3 not held, wanted not held", [] {}, {{0x8003, 0}}, 1},
        {"added item 405", [] { *pcItemCountRef(405) = 2; }, {{0x8195, 1}}, 1},
        {"card 7 held", [] { *pcCardCountRef(7) = 1; }, {{0x9207, 1}}, 1},
        {"card 7 not held", [] {}, {{0x9207, 1}}, 0},
        {"place index 0 is place 1", [] { GAME.place = 1; }, {{0x7E00, 1}}, 1},
        {"place index 29 is place 30", [] { GAME.place = 30; }, {{0x7E1D, 1}}, 1},
        {"place index 30 is place argument 1", [] { GAME.placeArg = 1; }, {{0x7E1E, 1}}, 1},
        {"place index 30 ignores the place", [] { GAME.place = 31; }, {{0x7E1E, 1}}, 0},
        {"a code of no group", [] {}, {{0x5000, 0}}, 1},
        {"stage mod code without a stage mod", [] {}, {{0x6210, 1}}, 0},
        {"charisma below threshold 0", [] {}, {{0x7200, 1}}, 0},
        {"charisma below threshold 0, wanted below", [] {}, {{0x7200, 0}}, 1},
        {"charisma of the party reaches threshold 1",
         [] {
             // Party slot 1 stays at -1 and adds nothing. The sum is 105 + 40 + 5 from the sword's
             // record = 150, and the list expects it to reach threshold 1 and stay below threshold
             // 2.
             GAME.party[0] = 1;
             GAME.party[2] = 4;
             pcPartners[1].info.stats[11] = 105;
             pcPartners[4].info.stats[11] = 40;
             pcPartners[4].info.equip[0] = qzktest::ITEM_SWORD;  // charisma 5 more
         },
         {{0x7201, 1}, {0x7202, 0}},
         1},
        {"a threshold index past the table names no test", [] {}, {{0x7220, 1}}, 1},
        {"special condition 114 gives 0", [] {}, {{0x7072, 1}}, 0},
        {"special condition 114, wanted 0", [] {}, {{0x7072, 0}}, 1},
        {"the first failing pair stops the list", [] { GAME.progress = 3; }, {{0x6003, 1}, {0x0201, 1}, {0x6003, 1}}, 0},
    };
    for (const ConditionCase& c : cases) {
        reset();
        c.setup();
        std::vector<CodePair> list = c.list;
        // checkConditions is given no length, so this end pair is what stops it. The rows leave it
        // out, and it goes on a copy because the table is const.
        list.push_back({CODE_LIST_END, 0});
        EXPECT_EQ(c.holds, FLAGS_00.checkConditions(list.data())) << c.what;
    }
}

// calls holds what the field task was asked to do, as text. check looks at the remaining state and
// also puts back what the row left in FIELDSTG_state or the action runner.
struct ActionCase {
    const char* what;
    std::function<void()> setup;
    std::vector<CodePair> list;
    std::vector<std::string> calls;
    std::function<void()> check;
};

// The inn is open over the running field, which waits for it.
void expectInn() {
    // The inn does not make the field leave: it hangs in the field's awaited child slot while the
    // field sits in substate 2, so an inn row expects no calls. The field is looked up in the
    // registry, so this must run before the row's field is removed.
    Task* field = TASK_REGISTRY.funcs.find(TASK_ID_FIELD, -1, -1);
    ASSERT_NE(nullptr, field);
    Task* inn = field->children[FIELD_CHILD_AWAITED];
    ASSERT_NE(nullptr, inn);
    EXPECT_EQ(updateInn, inn->update);
    EXPECT_EQ(2, field->substate);
    EXPECT_EQ(1, FIELDSTG_state.busy);
    // Taken apart by hand for the next row. The slot is emptied before the inn is destroyed, so
    // the field is not left holding a pointer to it.
    FIELDSTG_state.busy = FIELDSTG_state.menuOpen = 0;
    field->children[FIELD_CHILD_AWAITED] = nullptr;
    inn->destroy(inn);
}

TEST_F(ConditionsTest, ActionLists) {
    // For a flag the pair's second number is the new state. Special codes count from 0x7000:
    // 0x7092 is id 146, money gain 7, 0x708B is id 139, gain 0, and 0x7087 is id 135, loss 9. Gain
    // 7 adds 8500, so 9995000 would become 10003500 and is cut to 9999999. Gain 0 adds its 100
    // even though its second number is 0.
    const ActionCase cases[] = {
        {"set and clear flags", [] { setFlag(GAME.flags04, 3); }, {{0x0401, 1}, {0x0403, 0}, {0x0305, 1}}, {},
         [] {
             EXPECT_EQ(0x02, GAME.flags04[0]);
             EXPECT_EQ(0x20, GAME.flags0C[6]);
         }},
        {"money gain 7 is capped", [] { GAME.money = 9995000; }, {{0x7092, 1}}, {},
         [] { EXPECT_EQ(9999999, GAME.money); }},
        {"money loss 9 stops at 0", [] { GAME.money = 1000; }, {{0x7087, 1}}, {}, [] { EXPECT_EQ(0, GAME.money); }},
        {"money gain 0", [] { GAME.money = 50; }, {{0x708B, 0}}, {}, [] { EXPECT_EQ(150, GAME.money); }},
        // A save may hold any amount: a gain never overflows on the way to the cap.
        {"money gain from the lowest amount", [] { GAME.money = INT32_MIN; }, {{0x7092, 1}}, {},
         [] { EXPECT_EQ(INT32_MIN + 8500, GAME.money); }},
        {"unlock partner 5 by special 51", [] {}, {{0x7033, 1}}, {}, [] { EXPECT_EQ(8, pcPartners[5].unlocked); }},
        {"event battle 5 of the stage's fourth list",
         [] {
             // Static because FIELDSTG_state keeps a pointer to the set after this setup returns;
             // locals would be gone by the time the action reads it. 0x7405 takes entry 5, counted
             // from 0, of the list in the fourth place.
             static AreaBattle battle = {0, 77, 0x60040002};
             static BattleList list = {0, {nullptr, nullptr, nullptr, nullptr, nullptr, &battle}};
             static FieldBattles set = {0, 0, 0, {nullptr, nullptr, nullptr, &list}};
             FIELDSTG_state.battles = &set;
         },
         {{0x7405, 1}},
         {"FIELDSTG_leaveField 0x0600 0 0 0 0"},
         [] {
             EXPECT_EQ(77, BATTLE_SETUP.stage);
             EXPECT_EQ(0x60040002, BATTLE_SETUP.music);
             EXPECT_EQ(1, FIELDSTG_state.battleStarting);
             FIELDSTG_state.battles = nullptr;
             FIELDSTG_state.busy = FIELDSTG_state.battleStarting = 0;
         }},
        {"card battle of kind 0", [] {}, {{0x7602, 1}},
         {"FIELDSTG_leaveField 0x0700 5 0 0 0"}, [] {
             // The action has noted which card battle begins, so ending it here with 1, a win, is
             // booked under 2, the index in the code.
             pcCardBattleEnd(1);
             EXPECT_EQ(1, pcExtVarGet("qzk:card-won/2"));
         }},
        {"card battle of kind 1", [] {}, {{0x7903, 1}},
         {"FIELDSTG_leaveField 0x0700 520 0 0 0"}, [] {
             pcCardBattleEnd(0);
             EXPECT_EQ(1, pcExtVarGet("qzk:card-played/103"));
             EXPECT_EQ(0, pcExtVarGet("qzk:card-won/103"));
         }},
        {"item shop", [] {}, {{0x7A05, 1}}, {"FIELDSTG_leaveField 0x0F00 5 0 0 0"}, [] {}},
        {"item shop 29", [] {}, {{0x7A1D, 1}}, {"FIELDSTG_leaveField 0x0F00 29 0 0 0"}, [] {}},
        {"index 30 opens the inn", [] {}, {{0x7A1E, 1}}, {}, expectInn},
        {"index 48 opens the inn", [] {}, {{0x7A30, 1}}, {}, expectInn},
        {"card shop 49", [] {}, {{0x7A31, 1}}, {"FIELDSTG_leaveField 0x1300 49 0 0 0"}, [] {}},
        {"card shop 67", [] {}, {{0x7A43, 1}}, {"FIELDSTG_leaveField 0x1300 67 0 0 0"}, [] {}},
        {"index 68 opens the inn", [] {}, {{0x7A44, 1}}, {}, expectInn},
        {"index 69 opens the inn", [] {}, {{0x7A45, 1}}, {}, expectInn},
        {"card shop 70", [] {}, {{0x7A46, 1}}, {"FIELDSTG_leaveField 0x1300 70 0 0 0"}, [] {}},
        {"card shop 74", [] {}, {{0x7A4A, 1}}, {"FIELDSTG_leaveField 0x1300 74 0 0 0"}, [] {}},
        {"index 75 opens the inn", [] {}, {{0x7A4B, 1}}, {}, expectInn},
        // The later request of one frame is the one the field leaves by.
        {"lab, naming, nothing", [] {}, {{0x7C00, 1}, {0x7C01, 1}, {0x7C02, 1}},
         {"FIELDSTG_leaveField 0x0B00 0 0 0 0"}, [] {}},
        {"listed event 7 is event 1514", [] {}, {{0x9007, 1}}, {"FIELDSTG_startEvent 1514"}, [] {}},
        {"gym", [] {}, {{0x9403, 1}}, {"FIELDSTG_leaveField 0x0A00 3 0 0 0"}, [] {}},
        {"an unregistered port action does nothing", [] {}, {{0x6C01, 4}}, {}, [] {}},
        {"a port action runs through the installed runner",
         [] {
             // The list spells the code as 0x6A00 instead of using smActCode's result, so it
             // relies on this registration receiving that code. The action gives 100: 5 + 100 =
             // 105.
             GAME.money = 5;
             const int32_t a[4] = {100, 0, 0, 0};
             smActCode(SM_ACT_GIVE_MONEY, a);
             smSetActRunner(pcActRun);
         },
         {{0x6A00, 1}}, {},
         [] {
             EXPECT_EQ(105, GAME.money);
             smOpsReset();
             smSetActRunner(nullptr);
         }},
        {"progress, charisma and place codes do nothing", [] { GAME.progress = 4; },
         {{0x6001, 1}, {0x7201, 1}, {0x7E01, 1}, {0x5000, 1}}, {}, [] { EXPECT_EQ(4, GAME.progress); }},
        {"items are capped at 99", [] { *pcItemCountRef(9) = 98; }, {{0x8009, 1}, {0x8009, 1}}, {},
         [] { EXPECT_EQ(99, *pcItemCountRef(9)); }},
        {"removing a held item", [] { *pcItemCountRef(9) = 2; *pcItemEquippedRef(9) = 1; }, {{0x8009, 0}}, {},
         [] {
             EXPECT_EQ(1, *pcItemCountRef(9));
             EXPECT_EQ(1, *pcItemEquippedRef(9));
         }},
        {"removing a worn item takes it off the first party member wearing it",
         [] {
             *pcItemEquippedRef(qzktest::ITEM_MAIL) = 2;
             // 0x8014 is item 20, the mail, with none held and two worn. Partner 2 has the lower
             // number and is unlocked but is not in the party; partner 6, in the second party
             // slot, loses the mail, which shows that the party is searched before the others.
             GAME.party[0] = 3;
             GAME.party[1] = 6;
             pcPartners[2].unlocked = 5;
             pcPartners[2].info.equip[1] = qzktest::ITEM_MAIL;
             pcPartners[6].info.equip[4] = qzktest::ITEM_MAIL;
         },
         {{0x8014, 0}}, {},
         [] {
             EXPECT_EQ(0, pcPartners[6].info.equip[4]);
             EXPECT_EQ(qzktest::ITEM_MAIL, pcPartners[2].info.equip[1]);
             EXPECT_EQ(1, *pcItemEquippedRef(qzktest::ITEM_MAIL));
         }},
        {"else off the first unlocked partner; a two-slot item clears slots 2 and 3",
         [] {
             *pcItemEquippedRef(qzktest::ITEM_TWO_SLOT) = 1;
             // With the party empty the search moves on to the unlocked partners. The item is
             // found in slot 3, yet slot 2 loses its 77 as well because this kind fills both; slot
             // 0 keeps its 78.
             pcPartners[1].info.equip[2] = qzktest::ITEM_TWO_SLOT;  // locked: not searched
             pcPartners[4].unlocked = 7;
             pcPartners[4].info.equip[3] = qzktest::ITEM_TWO_SLOT;
             pcPartners[4].info.equip[2] = 77;
             pcPartners[4].info.equip[0] = 78;
         },
         {{0x800C, 0}}, {},
         [] {
             EXPECT_EQ(qzktest::ITEM_TWO_SLOT, pcPartners[1].info.equip[2]);
             EXPECT_EQ(0, pcPartners[4].info.equip[2]);
             EXPECT_EQ(0, pcPartners[4].info.equip[3]);
             EXPECT_EQ(78, pcPartners[4].info.equip[0]);
             EXPECT_EQ(0, *pcItemEquippedRef(qzktest::ITEM_TWO_SLOT));
         }},
        {"removing an item held nowhere", [] {}, {{0x8009, 0}}, {},
         [] {
             EXPECT_EQ(0, *pcItemCountRef(9));
             EXPECT_EQ(0, *pcItemEquippedRef(9));
         }},
        {"cards change by one, not below 0", [] { *pcCardCountRef(8) = 1; }, {{0x9208, 0}, {0x9208, 0}, {0x9209, 1}},
         {},
         [] {
             EXPECT_EQ(0, *pcCardCountRef(8));
             EXPECT_EQ(1, *pcCardCountRef(9));
             EXPECT_EQ(1, *pcCardSeenRef(9));
         }},
    };
    for (const ActionCase& c : cases) {
        reset();
        c.setup();
        // A running field for the actions that reach it.
        Task* field = FIELDSTG_createField();
        ASSERT_NE(nullptr, field);
        field->state = TASK_RUNNING;
        std::vector<std::string> calls;
        std::vector<CodePair> list = c.list;
        list.push_back({CODE_LIST_END, 0});
        FLAGS_00.applyActions(list.data());
        // Leaving is a state of the task and not a call that could be counted, so only the last
        // request of a list shows. Shop code 0x7A05 gives mode 0x0F00 with argument 5.
        if (field->state == TASK_LEAVING) {
            const FieldTask* f = reinterpret_cast<FieldTask*>(field);
            char line[96];
            snprintf(line, sizeof line, "FIELDSTG_leaveField 0x%04X %d %d %d %d", f->nextMode, f->nextModeArg,
                     FIELDSTG_state.defaultStart.x, FIELDSTG_state.defaultStart.y, FIELDSTG_state.defaultStartDir);
            calls.push_back(line);
        }
        if (Task* event = field->children[FIELD_CHILD_EVENT]) {
            calls.push_back("FIELDSTG_startEvent " + std::to_string(reinterpret_cast<EventTask*>(event)->event));
            destroyTask(event);
        }
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.calls, calls);
        c.check();
        // remove leaves the field's memory to the caller. The children array is freed first
        // because its pointer is read from the field itself.
        TASK_REGISTRY.funcs.remove(field);
        HEAP.free(field->children);
        HEAP.free(field);
    }
}

TEST_F(ConditionsTest, FlagsOutsideTheBanksAreRefused) {
    // Snapshots of the flags record and the saved block: a write past the end of a bank would land
    // in its neighbours, and the comparisons after the loop would show it.
    const GameFlags before = FLAGS_00;
    uint8_t block[GAME_SAVED_SIZE];
    memcpy(block, &GAME, sizeof block);
    // The mode changes after the block was copied, yet the block must still compare equal at the
    // end: mode lies outside it and is therefore compared on its own.
    const int32_t mode = GAME.mode = 0x0205;
    GAME.nextMode = 0;
    struct Case {
        uint16_t code;
        const char* line;
    } cases[] = {
        {0x0020, "flag 32 of bank 0x00 lies outside the flag banks"},
        {0x01FF, "flag 511 of bank 0x00"},
        {0x40D0, "flag 208 of bank 0x40"},
        {0x41FF, "flag 511 of bank 0x40"},
        {0x21C0, "flag 448 of bank 0x20"},
    };
    for (const Case& c : cases) {
        // Each code is applied twice and checked twice, and reads as a clear flag both times.
        // Finding the same "[state]" from both ends of the log means that the four uses gave no
        // second line.
        std::string log = qzktest::captureFd(2, [&] {
            FLAGS_00.applyAction(c.code, 1);
            EXPECT_EQ(0, FLAGS_00.checkCondition(c.code, 1)) << std::hex << c.code;
            EXPECT_EQ(1, FLAGS_00.checkCondition(c.code, 0)) << std::hex << c.code;
            FLAGS_00.applyAction(c.code, 0);
        });
        EXPECT_NE(std::string::npos, log.find(c.line)) << log;
        EXPECT_EQ(log.find("[state]"), log.rfind("[state]")) << "one line per code: " << log;
    }
    EXPECT_EQ(0, memcmp(&before, &FLAGS_00, sizeof before)) << "the module's record is untouched";
    EXPECT_EQ(0, memcmp(block, &GAME, sizeof block));
    EXPECT_EQ(mode, GAME.mode);
    EXPECT_EQ(0, GAME.nextMode);

    // The last reachable bit of each end still works.
    FLAGS_00.applyAction(0x21BF, 1);  // bank 0x20, index 447: the block's last byte
    EXPECT_EQ(0x80, GAME.flags40[25]);
    FLAGS_00.applyAction(0x40CF, 0);
    EXPECT_EQ(0, GAME.flags40[25]);
}

TEST_F(ConditionsTest, SpecialConditionRows) {
    std::set<int> ids;
    int rows = 0;
    // The table ends at the row with id 255. The set drops repeats, so equal counts mean that no
    // id has two rows.
    for (const SpecialCondition* r = SPECIAL_CONDITIONS; r->id != 255; r++, rows++) ids.insert(r->id);
    EXPECT_EQ(120, rows);
    EXPECT_EQ(120u, ids.size()) << "each id has one row";

    struct Case {
        const char* what;
        std::function<void()> setup;
        int32_t id;
        int32_t result;
    } cases[] = {
        {"item set 0", [] { for (int i : {7, 89}) *pcItemCountRef(i) = 1; *pcItemEquippedRef(167) = 1; }, 58, 1},
        {"item set 0 missing one", [] { for (int i : {7, 89}) *pcItemCountRef(i) = 1; }, 58, 0},
        {"item set 1", [] { for (int i : {105, 119, 131, 144, 156}) *pcItemCountRef(i) = 1; }, 150, 1},
        {"starter team 2", [] { GAME.partySet = 2; }, 2, 1},
        {"starter team 1 is not 2", [] { GAME.partySet = 2; }, 1, 0},
        {"partner 3 unlocked", [] { pcPartners[3].unlocked = 6; }, 11, 1},
        {"partner 3 locked", [] {}, 11, 0},
        {"partner 7 in the party", [] { GAME.party[2] = 7; }, 72, 1},
        {"partner 0 not in an empty party", [] {}, 66, 0},
        {"partner 4 at level 45", [] { pcPartners[4].unlocked = 7; pcPartners[4].info.stats[0] = 45; }, 78, 1},
        {"partner 4 at level 44", [] { pcPartners[4].unlocked = 7; pcPartners[4].info.stats[0] = 44; }, 78, 0},
        {"party levels 75 reach 15 x 3 + 30",
         [] {
             // The levels of the party are added up: 40 + 35 = 75 just meets 15 x 3 + 30. The next
             // row has 74, one short.
             GAME.party[0] = 0;
             GAME.party[1] = 1;
             pcPartners[0].info.stats[0] = 40;
             pcPartners[1].info.stats[0] = 35;
         },
         40, 1},
        {"party levels 74 fall short", [] { GAME.party[0] = 0; pcPartners[0].info.stats[0] = 74; }, 40, 0},
        {"partner 6 not unlocked", [] {}, 54, 1},
        {"all unlocked partners grown", [] { pcPartners[2].unlocked = 5; pcPartners[2].info.stats[0] = 60; }, 149, 1},
        {"one unlocked partner still small", [] { pcPartners[2].unlocked = 5; pcPartners[2].info.stats[0] = 44; }, 149, 0},
        {"all eight disc partners", [] { for (int p = 0; p < 8; p++) pcPartners[p].unlocked = p + 3; }, 85, 1},
        {"seven of eight", [] { for (int p = 1; p < 8; p++) pcPartners[p].unlocked = p + 3; }, 85, 0},
        {"money 32000 reaches step 9", [] { GAME.money = 32000; }, 125, 1},
        {"money 799 misses step 0", [] { GAME.money = 799; }, 116, 0},
        {"a gain gives 0", [] {}, 139, 0},
        {"progress 18 in range 0 (2..18)", [] { GAME.progress = 18; }, 6, 1},
        {"progress 19 outside range 0", [] { GAME.progress = 19; }, 6, 0},
        {"progress 22 in range 32 (12..22)", [] { GAME.progress = 22; }, 62, 1},
        {"flag count: one on", [] { setFlag(GAME.flags1C, 45); }, 113, 1},
        {"flag count: none on", [] {}, 113, 0},
        {"flag count: two off", [] { for (int b = 39; b <= 43; b++) setFlag(GAME.flags1C, b); }, 112, 1},
        {"flag count: one off", [] { for (int b = 39; b <= 44; b++) setFlag(GAME.flags1C, b); }, 115, 1},
        {"flag count: mode 3", [] { for (int b = 39; b <= 44; b++) setFlag(GAME.flags1C, b); }, 114, 0},
        {"four flags", [] { for (int b = 13; b <= 16; b++) setFlag(GAME.flags10, b); }, 84, 1},
        {"three of four flags", [] { for (int b = 13; b <= 15; b++) setFlag(GAME.flags10, b); }, 84, 0},
        {"no row", [] {}, 27, 0},
        {"ids from 256 belong to the mods", [] {}, 300, 0},
    };
    for (const Case& c : cases) {
        reset();
        c.setup();
        // checkSpecialCondition tells whether the outcome equals the wanted value, so one id must
        // give 1 for the expected result and 0 for its opposite. Asking both ways catches an
        // answer that ignores the wanted value.
        EXPECT_EQ(1, checkSpecialCondition(c.id, c.result)) << c.what;
        EXPECT_EQ(0, checkSpecialCondition(c.id, !c.result)) << c.what;
    }
}

TEST_F(ConditionsTest, SpecialEffects) {
    GAME.party[0] = 2;
    GAME.party[2] = 5;
    for (int p : {2, 5, 6}) {
        // stats[3] and stats[5] are the amounts that stats[2] and stats[4] are filled up to. They
        // differ for each partner, so a value taken from the wrong one shows: partner 2 must end
        // at 302 and partner 5 at 45. Partner 6 starts just as low but is outside the party.
        pcPartners[p].info.stats[2] = 1;
        pcPartners[p].info.stats[3] = 300 + p;
        pcPartners[p].info.stats[4] = 2;
        pcPartners[p].info.stats[5] = 40 + p;
    }
    EXPECT_EQ(1, checkSpecialCondition(83, 1));
    EXPECT_EQ(302, pcPartners[2].info.stats[2]);
    EXPECT_EQ(45, pcPartners[5].info.stats[4]);
    EXPECT_EQ(1, pcPartners[6].info.stats[2]) << "only the party heals";

    EXPECT_EQ(1, checkSpecialCondition(57, 1));
    // Unlocking stores the partner's number plus 3, here 1 + 3; special 51 gives partner 5 an 8 in
    // the same way.
    EXPECT_EQ(4, pcPartners[1].unlocked);

    // The actor icon: a missing one is logged, a found one plays.
    testing::internal::CaptureStderr();
    EXPECT_EQ(1, checkSpecialCondition(19, 0));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("[field] the player icon was asked to play"),
              std::string::npos);
    // A task with an empty update is enough: the effect finds it by its id and sets its substate
    // to 3. Special condition 19 then yields 1, where it yielded 0 without the task.
    Task* icon = createTaskWithId([](Task*, Task**) {}, sizeof(Task), 0, 22);
    ASSERT_NE(nullptr, icon);
    testing::internal::CaptureStderr();
    EXPECT_EQ(1, checkSpecialCondition(19, 1));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(3, icon->substate);
    destroyTask(icon);
}

TEST_F(ConditionsTest, EnteringTheField) {
    struct Case {
        const char* what;
        int32_t clearTemp, prevMode, pending;
        // Flag n is bit n of the number on a little-endian host. A won card battle sets flags 16
        // to 18 (0x00070000); a lost one sets 17 and 18 and clears 16, turning 0x00010000 into
        // 0x00060000. In the last row the clearing must come before the card flags or it would
        // wipe them: 0x00FFFFFF becomes 0, then 0x00070000.
        uint32_t bitsBefore, bitsAfter;
        std::vector<const char*> varsSet;
    } cases[] = {
        {"nothing to do", 0, 0x0205, 0, 0xFFFFFFFF, 0xFFFFFFFF, {}},
        {"clearing keeps flags 24 to 31", 1, 0x0205, 0, 0xFFFFFFFF, 0xFF000000, {}},
        {"after a won battle", 0, 0x1400, 0, 0, 0, {"qzk:battle-played/k", "qzk:battle-won/k"}},
        {"after a battle left", 0, 0x0600, 0, 0, 0, {"qzk:battle-played/k"}},
        {"after a won card battle", 0, 0x0700, 1, 0, 0x00070000, {"qzk:card-played/5", "qzk:card-won/5"}},
        {"after a lost card battle", 0, 0x0700, 0, 0x00010000, 0x00060000, {"qzk:card-played/5"}},
        {"cleared, then the card flags", 1, 0x0700, 1, 0x00FFFFFF, 0x00070000, {"qzk:card-played/5", "qzk:card-won/5"}},
    };
    for (const Case& c : cases) {
        reset();
        GAME.clearTempFlags = c.clearTemp;
        GAME.prevMode = c.prevMode;
        FLAGS_00.pendingFlag10 = c.pending;
        memcpy(FLAGS_00.bits, &c.bitsBefore, 4);
        pcExtVarsReset();
        // Both kinds of battle are begun in each row, whichever mode it comes from, so an update
        // that booked the wrong kind would add a variable and break the count below.
        pcFieldBattleBegin("k");
        pcCardBattleBegin(5);
        testing::internal::CaptureStderr();
        FLAGS_00.updateModeFlags();
        testing::internal::GetCapturedStderr();
        uint32_t bits;
        memcpy(&bits, FLAGS_00.bits, 4);
        EXPECT_EQ(c.bitsAfter, bits) << c.what;
        EXPECT_EQ(0, FLAGS_00.pendingFlag10) << c.what;
        EXPECT_EQ(int(c.varsSet.size()), pcExtVarCount()) << c.what;
        for (const char* v : c.varsSet) EXPECT_EQ(1, pcExtVarGet(v)) << c.what << " " << v;
    }
    pcExtVarsReset();
}

}  // namespace
