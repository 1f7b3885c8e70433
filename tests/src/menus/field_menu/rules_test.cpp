// The field menu's item, equipment and area rules, and the dispatch from the
// strip's choice to a screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <set>
#include <vector>

#include "engine/conditions.h"
#include "engine/content.h"
#include "engine/game_state.h"
#include "engine/heap.h"
#include "engine/items.h"
#include "engine/task.h"
#include "menus/field_menu.h"
#include "menus/field_menu_items.h"
#include "pc/ext_tables.h"
#include "src/engine/game/content_fixture.h"
#include "stand_ins/field_menu_parts_stand_in.h"

namespace {

// Equipment items of the test: id, type (2 weapon, 21 accessory), kind, group.
enum { ONE = 50, TWO = 51, PAIR = 52, PAIR2 = 53, RING_A = 54, RING_B = 55, RING_C = 56, BAND = 57 };

// Small equipment set on top of the synthetic game. SetUp gives eight items their type, kind and
// group and puts three of each in the bag, so a test reads a move as a change from 3. The tests
// then call the STSTATUS_ functions directly, without running the menu's tasks.
class FieldMenuRulesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        qzktest::installSyntheticGame();
        const struct {
            int32_t id;
            uint8_t type, kind, group;
        } rows[] = {{ONE, 2, 1, 0},    {TWO, 2, 2, 0},    {PAIR, 2, 7, 0},   {PAIR2, 2, 7, 0},
                    {RING_A, 21, 8, 3}, {RING_B, 21, 8, 3}, {RING_C, 21, 8, 4}, {BAND, 21, 5, 3}};
        int k = 0;
        for (const auto& r : rows) {
            // Rows and records run in step, so records[0] belongs to ONE. Item ids start at 1,
            // hence the r.id - 1 index into ITEMS.
            records[k] = {};
            records[k].kind = r.kind;
            records[k].group = r.group;
            records[k].partners = 0xFF;
            ITEMS[r.id - 1].type = r.type;
            ITEMS[r.id - 1].data = &records[k++];
            *pcItemCountRef(r.id) = 3;
        }
        // Weapons and armour as the kind filters read them.
        const int16_t weapons[] = {ONE, TWO, PAIR, PAIR2, 0}, armour[] = {BAND, RING_A, 0};
        // Both lists end with a 0 id, which has to be copied along with the items.
        std::copy(std::begin(weapons), std::end(weapons), ITEM_LISTS[ITEM_LIST_WEAPONS]);
        std::copy(std::begin(armour), std::end(armour), ITEM_LISTS[ITEM_LIST_ARMOR]);
        savedCheck = FLAGS_00.checkCondition;
    }
    void TearDown() override {
        FLAGS_00.checkCondition = savedCheck;
        // ITEMS points into this fixture's records, which die with the test, so the synthetic game
        // is installed afresh.
        qzktest::installSyntheticGame();
    }
    int16_t* equip() { return pcPartners[0].info.equip; }
    // Bag count and worn count are separate: equipping one of three leaves 2 held and 1 worn.
    int held(int32_t id) { return *pcItemCountRef(id); }
    int worn(int32_t id) { return *pcItemEquippedRef(id); }

    WeaponData records[8];
    int32_t (*savedCheck)(uint16_t, uint16_t) = nullptr;
};

TEST_F(FieldMenuRulesTest, EquippingMovesItemsBetweenSlotsAndBag) {
    // A two-slot item over two one-slot items returns both, once each.
    STSTATUS_equip(0, 2, ONE);
    STSTATUS_equip(0, 3, TWO);
    EXPECT_EQ(2, held(ONE));
    // PAIR fills slots 2 and 3 with the same id but counts as a single piece: held drops from 3 to
    // 2 and worn rises to 1, not 2.
    STSTATUS_equip(0, 2, PAIR);
    EXPECT_EQ(PAIR, equip()[2]);
    EXPECT_EQ(PAIR, equip()[3]);
    EXPECT_EQ(3, held(ONE));
    EXPECT_EQ(3, held(TWO));
    EXPECT_EQ(0, worn(ONE) + worn(TWO));
    EXPECT_EQ(2, held(PAIR));
    EXPECT_EQ(1, worn(PAIR));
    // Another two-slot item in slot 3 takes the first off, once.
    STSTATUS_equip(0, 3, PAIR2);
    EXPECT_EQ(3, held(PAIR));
    EXPECT_EQ(0, worn(PAIR));
    EXPECT_EQ(PAIR2, equip()[2]);
    // Taking it off (item -1 or 0) empties both slots and returns one item.
    for (int32_t off : {-1, 0}) {
        // Puts the pair back on for each pass, since the previous pass left both slots empty. It
        // is removed through slot 2 although it was equipped through slot 3.
        STSTATUS_equip(0, 3, PAIR2);
        STSTATUS_equip(0, 2, off);
        EXPECT_EQ(0, equip()[2]);
        EXPECT_EQ(0, equip()[3]);
        EXPECT_EQ(3, held(PAIR2)) << off;
        EXPECT_EQ(0, worn(PAIR2)) << off;
    }
    // A kind-8 item takes off one of its group in the accessory slots only.
    STSTATUS_equip(0, 5, RING_A);
    // RING_A and RING_B share group 3, so equipping B in slot 4 empties slot 5; RING_C is of group
    // 4 and can sit beside B.
    STSTATUS_equip(0, 4, RING_B);
    EXPECT_EQ(0, equip()[5]);
    EXPECT_EQ(3, held(RING_A));
    STSTATUS_equip(0, 5, RING_C);
    EXPECT_EQ(RING_B, equip()[4]) << "another group stays";
    EXPECT_EQ(RING_C, equip()[5]);
}

TEST_F(FieldMenuRulesTest, CanEquipByKindAndSlot) {
    // Kind 1 fits slot 2 but not 3, kind 2 the reverse, and the two-slot kind 7 is accepted at
    // slot 2. Item -1, taking off, is allowed, while 399 is an id SetUp doesn't configure.
    struct Case {
        int32_t slot, item, want;
    } cases[] = {{3, ONE, 0}, {2, ONE, 1}, {2, TWO, 0}, {3, TWO, 1}, {0, -1, 1}, {5, -1, 1}, {2, PAIR, 1}, {2, 399, 0}};
    for (const Case& c : cases) EXPECT_EQ(c.want, STSTATUS_canEquip(0, c.slot, c.item)) << c.slot << " " << c.item;
    // The partners byte is a bit mask: 0xFE clears bit 0 and leaves bit 1 set, so partner 1 can
    // still wear ONE.
    records[0].partners = 0xFE;  // not partner 0's
    EXPECT_EQ(0, STSTATUS_canEquip(0, 2, ONE));
    EXPECT_EQ(1, STSTATUS_canEquip(1, 2, ONE));
}

TEST_F(FieldMenuRulesTest, KindFiltersStopAtTheCallersRoom) {
    int16_t out[STATUS_LIST_IDS] = {};
    const int32_t all = STSTATUS_listItems(5, out);
    std::set<int32_t> ids(out, out + all);
    EXPECT_TRUE(ids.count(ONE) && ids.count(TWO) && ids.count(PAIR));
    EXPECT_EQ(4, all) << "kinds 1, 2 and 7 of both lists";
    EXPECT_EQ(all, STSTATUS_listItems(9, out)) << "any list of 8 or more is the equipment list";
    int16_t small[2] = {};
    // Four items match, but the listing stops at the room given; with room for 0 the next call
    // returns 0.
    EXPECT_EQ(2, STSTATUS_listEquipItems(small, 2));
    EXPECT_EQ(0, STSTATUS_listItemsOfKind(4, small, 0));
    const int32_t kind5 = STSTATUS_listItems(7, out);
    // Only the first kind5 entries are compared, because out still holds ids from the earlier
    // listings behind them. RING_A is in the armour list too, but its kind 8 is filtered out.
    EXPECT_EQ(std::vector<int16_t>{BAND}, std::vector<int16_t>(out, out + kind5));
}

TEST_F(FieldMenuRulesTest, GameHalfAreaAndVisitedAreas) {
    // The modes sit on the borders: 0x26F is the last of half 0, 0x270 to 0x2D6 are half 1, and
    // from 0x2D7 there is no half (-1) and the area is 127.
    struct Case {
        int32_t mode, half, area;
    } cases[] = {{0x26F, 0, 5}, {0x270, 1, 19}, {0x2D6, 1, 5}, {0x2D7, -1, 127}, {0x2F0, -1, 127}, {0x3FF, -1, 127}};
    for (const Case& c : cases) {
        GAME.fieldMode = c.mode;
        EXPECT_EQ(c.half, STSTATUS_getGameHalf()) << c.mode;
        EXPECT_EQ(c.area, STSTATUS_getArea()) << c.mode;
    }
    // Visited flags 0x2000 + the stage's low byte, of the current half only.
    FLAGS_00.checkCondition = [](uint16_t code, uint16_t value) -> int32_t {
        return value == 1 && (code == 0x2000 + 0x23 || code == 0x2000 + 0x90 || code == 0x2000 + 0x66);
    };
    int32_t out[47] = {};
    // A marker value: entry 40 must come back as it was, so a caller has to zero the array before
    // the call.
    out[40] = 7;  // not cleared
    GAME.fieldMode = 0x205;
    STSTATUS_getVisitedAreas(out);
    EXPECT_EQ(1, out[11]);  // 0x223
    EXPECT_EQ(1, out[1]);   // 0x266
    EXPECT_EQ(0, out[20]);  // 0x290 is the other half's
    EXPECT_EQ(7, out[40]);
    int32_t second[47] = {};
    // Half -1 reads the second half's flags. Stage 0x290 lands on 148 & 0x7F = 20, the same index
    // that stayed 0 for the first half above.
    GAME.fieldMode = 0x2D7;
    STSTATUS_getVisitedAreas(second);
    EXPECT_EQ(1, second[148 & 0x7F]);  // 0x290
    EXPECT_EQ(0, second[11]);
}

TEST_F(FieldMenuRulesTest, TownsOutsideTheTableAreEmpty) {
    EXPECT_EQ(STSTATUS_townList3, STSTATUS_getTowns(0, 4));
    EXPECT_EQ(STSTATUS_noTowns, STSTATUS_getTowns(1, 0));
    EXPECT_EQ(STSTATUS_townList2, STSTATUS_getTowns(1, 3));
    // List 2 or -1 and index 5 or -1 lie outside the table; the result can still be read, and its
    // first entry is 0.
    for (auto [l, i] : {std::pair{2, 0}, {-1, 0}, {0, 5}, {0, -1}}) EXPECT_EQ(0, STSTATUS_getTowns(l, i)[0]);
}

TEST(FieldMenuDispatch, ChoicesOpenTheirScreensAndAnythingElseTheItemScreen) {
    // With extra 1 the card screen takes option 5 and the demo screen moves to 6; with extra 0 the
    // demo screen is at 5 and 6 falls back to the item screen. Extras 2 and -1 fall back as well.
    struct Case {
        int32_t extra, option;
        StatusScreenFn want;
    } cases[] = {
        {0, 6, STSTATUS_createItemScreen},  {0, 5, STSTATUS_createDemoScreen}, {1, 6, STSTATUS_createDemoScreen},
        {1, 5, STSTATUS_createCardScreen},  {0, 2, STSTATUS_createMapScreen},  {2, 0, STSTATUS_createItemScreen},
        {0, 7, STSTATUS_createItemScreen},  {-1, 3, STSTATUS_createItemScreen}, {1, -4, STSTATUS_createItemScreen},
    };
    for (const Case& c : cases) EXPECT_EQ(c.want, STSTATUS_screenFor(c.extra, c.option)) << c.extra << " " << c.option;
}

int32_t secondHalf() { return 1; }

TEST(FieldMenuFrame, TheMapFilesFollowTheGameHalfThroughTheAreaRecord) {
    // Mode 0x2D7 has half -1 yet gets the same files as the second half.
    struct Case {
        int32_t mode, file, file2;
    } cases[] = {{0x2D6, 1948, 1947}, {0x2D7, 1948, 1947}, {0x205, 1946, 1945}};
    for (const Case& c : cases) {
        GAME.fieldMode = c.mode;
        FieldMenuScreen* menu = STSTATUS_createMenu();
        ASSERT_NE(nullptr, menu);
        EXPECT_EQ(c.file, menu->bgFile) << c.mode;
        EXPECT_EQ(c.file2, menu->bgFile2);
        // The archive id keeps the file number in the upper 16 bits and 2 in the lower: 1946 gives
        // 127533058.
        EXPECT_EQ(c.file * 65536 + 2, menu->bgArchive2);
        TASK_REGISTRY.funcs.kill(&menu->task);
    }
    // The record's slot is read at each call.
    StatusAreaFuncs saved = STSTATUS_areaFuncs;
    // fieldMode is still 0x205 from the last case, which gave 1946, so 1948 can only come from the
    // replaced function.
    STSTATUS_areaFuncs.getGameHalf = secondHalf;
    FieldMenuScreen* menu = STSTATUS_createMenu();
    EXPECT_EQ(1948, menu->bgFile);
    TASK_REGISTRY.funcs.kill(&menu->task);
    // The record is global, so it is put back for the tests that follow.
    STSTATUS_areaFuncs = saved;
    HEAP.freeByTag(HEAP_TAG_MODE);
}

}  // namespace
