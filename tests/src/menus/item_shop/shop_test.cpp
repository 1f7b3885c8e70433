/*
 * Checks the shop at two levels. The first tests call the equip, stat and table functions directly
 * on made-up item records, and the ShopRun tests drive the whole shop as a task in the main loop.
 * There each step presses buttons, then runs until the shop or its dialog reaches a numbered
 * substate, and only then reads windows, sounds, money and item counts. Money, party, equipment,
 * item counts and the STITSHOP tables are globals that the shop and the tests both write. Item
 * records have to be edited and installed before the shop reads them.
 */
#include "menus/item_shop.h"

#include "engine/game_state.h"
#include "engine/items.h"
#include "engine/pad.h"
#include "engine/system.h"
#include "engine/text_window.h"
#include "fixtures/gfx/served_files.h"
#include "fixtures/menus/lab_scene.h"
#include "pc/ext_tables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "src/engine/game/content_fixture.h"

using qzktest::LabScene;
using qzktest::setPartner;

namespace {

// Substates of the buy dialog, and on the next line those of the sell dialog. The two sets
// overlap: 32 is MEMBER_CHOICE in one and SELL_CONFIRMING in the other, so a number means
// something only together with the dialog that is open.
enum { PICKING = 3, QUANTITY = 8, CONFIRMING = 17, EQUIP_QUESTION = 27, MEMBER_CHOICE = 32, REFUSAL = 47 };
enum { KIND_CHOICE = 2, SELL_PICKING = 6, SELL_QUANTITY = 23, SELL_CONFIRMING = 32, EMPTY_KIND = 202 };

// Synthetic items for the shop: ids free in the content fixture, each with
// its own record.
struct ShopItems {
    // Item entries made below point into the arrays of this same object. It has to stay alive and
    // in place while its tables are in use, which is why the tests hold it through a unique_ptr.
    qzktest::SyntheticContent tables;
    WeaponData weapons[8];
    ArmorData armours[4];
    AccessoryData accessories[4];

    // Ids count from 1, so id 92 is entry 91. Id 0 stands for an empty slot or the end of a list
    // and must not be passed here.
    ItemInfo& item(int32_t id) { return tables.items[id - 1]; }
    // k picks the record to fill. Using one k for two ids would make both items share the later
    // record. partners is a bit mask by member number: 0xFF sets all eight bits, and 0x02 leaves
    // only member 1. The price starts at 0, so a test that charges for the item sets it
    // afterwards.
    void weapon(int32_t id, int k, uint8_t type, uint8_t kind, uint16_t atk, uint8_t partners = 0xFF) {
        weapons[k] = WeaponData{};
        weapons[k].kind = kind;
        weapons[k].atk = atk;
        weapons[k].partners = partners;
        item(id) = ItemInfo{&weapons[k], 0, 0, 3, type};
    }
    void armour(int32_t id, int k, uint8_t type, uint8_t kind, int16_t def) {
        armours[k] = ArmorData{};
        armours[k].kind = kind;
        armours[k].def = def;
        armours[k].partners = 0xFF;
        item(id) = ItemInfo{&armours[k], 0, 0, 4, type};
    }
    // The item type is fixed at 21. kind, group and amount are what the equip tests vary, and stat
    // matters only to the info panel test.
    void accessory(int32_t id, int k, uint8_t kind, uint8_t group, uint16_t amount, uint8_t stat = 0) {
        accessories[k] = AccessoryData{};
        accessories[k].kind = kind;
        accessories[k].group = group;
        accessories[k].amount = amount;
        accessories[k].stat = stat;
        accessories[k].partners = 0xFF;
        item(id) = ItemInfo{&accessories[k], 0, 0, 5, 21};
    }
    // Needed after the last record is changed. A failing ASSERT leaves only this function, so the
    // calling test would carry on.
    void install() {
        GameContent c = tables.content();
        ASSERT_EQ(0, gameContentInstall(&c));
    }
};

// The synthetic game is installed here already, and the returned object keeps its tables for
// editing. Records added later need install() again.
std::unique_ptr<ShopItems> freshItems() {
    auto items = std::make_unique<ShopItems>();
    items->tables = qzktest::installSyntheticGame();
    return items;
}

// Gives the live array of six slots, so writing through it changes what the member wears. Slots 2
// and 3 are the right and left hand, 4 and 5 the accessories, and 0 means empty.
int16_t* equipOf(int32_t partner) { return GAME.funcs.getPartnerStats(partner)->equip; }

TEST(ShopEquipRules, SlotsEquippingAndStats) {
    auto it = freshItems();
    // The ids run on from 200 in this order, so RING is 207 and BONUS7 is 210. R and L only say
    // which hand a weapon is put in: R30, L50 and R50 have the same type and kind.
    enum { R30 = 200, L50, R50, SHIELD, ROBE, TWO_HANDS, EITHER, RING, GROUP_A, GROUP_B, BONUS7 };
    it->weapon(R30, 0, 2, 3, 30);
    it->weapon(L50, 1, 2, 3, 50);
    it->weapon(R50, 2, 2, 3, 50);
    it->armour(SHIELD, 0, 20, 2, 5);
    it->armour(ROBE, 1, 15, 2, 5);
    it->weapon(TWO_HANDS, 3, 3, 7, 90);
    it->weapon(EITHER, 4, 2, 3, 40);
    it->accessory(RING, 0, 6, 0, 1);
    it->accessory(GROUP_A, 1, 8, 3, 10);
    it->accessory(GROUP_B, 2, 8, 3, 20);
    it->weapon(BONUS7, 5, 2, 1, 0);
    // stats and amounts form pairs by index: bonus code 7 with an amount of 5.
    it->weapons[5].stats[0] = 7;
    it->weapons[5].amounts[0] = 5;
    it->install();

    // Expected slots for EITHER, attack 40. The weaker hand gives way, so 30 against 50 gives slot
    // 2, and a tie at 50 gives slot 3. An empty hand is taken before a filled one, so R30 with
    // nothing on the left gives 3. SHIELD and ROBE share kind 2 and defence 5, so their types, 20
    // and 15, make the difference between slot 2 and -1.
    struct Case {
        int16_t right, left;
        int32_t slot;
    } hands[] = {{R30, L50, 2}, {R50, L50, 3}, {R30, SHIELD, 2}, {R30, ROBE, -1}, {TWO_HANDS, TWO_HANDS, 2}, {0, L50, 2},
                 {R30, 0, 3}};
    for (const Case& c : hands) {
        equipOf(0)[2] = c.right;
        equipOf(0)[3] = c.left;
        EXPECT_EQ(c.slot, STITSHOP_compareEquip(0, EITHER)) << c.right << "/" << c.left;
    }

    // The two-handed weapon goes back to the bag once and leaves both hands.
    equipOf(0)[2] = equipOf(0)[3] = TWO_HANDS;
    *pcItemEquippedRef(TWO_HANDS) = 1;
    *pcItemCountRef(EITHER) = 1;
    // The slot is worked out before the equipment changes, as an argument of the call. TWO_HANDS
    // fills two slots but has an equipped count of 1, so the count is of weapons, not slots.
    // Returning it once per slot would put two copies in the bag.
    STITSHOP_equip(0, STITSHOP_compareEquip(0, EITHER), EITHER, 1);
    EXPECT_EQ(EITHER, equipOf(0)[2]);
    EXPECT_EQ(0, equipOf(0)[3]);
    EXPECT_EQ(1, *pcItemCountRef(TWO_HANDS));
    EXPECT_EQ(0, *pcItemEquippedRef(TWO_HANDS));
    EXPECT_EQ(0, *pcItemCountRef(EITHER));
    EXPECT_EQ(1, *pcItemEquippedRef(EITHER));

    // A both-hands weapon returns both one-handed ones.
    equipOf(1)[2] = R30;
    equipOf(1)[3] = L50;
    STITSHOP_equip(1, STITSHOP_compareEquip(1, TWO_HANDS), TWO_HANDS, 1);
    EXPECT_EQ(TWO_HANDS, equipOf(1)[2]);
    EXPECT_EQ(TWO_HANDS, equipOf(1)[3]);
    EXPECT_EQ(1, *pcItemCountRef(R30));
    EXPECT_EQ(1, *pcItemCountRef(L50));

    // A group accessory replaces its group in slot 5 over a lower slot 4.
    equipOf(2)[4] = RING;
    equipOf(2)[5] = GROUP_A;
    // RING has amount 1 and GROUP_A amount 10, so picking the weaker accessory would give slot 4.
    // GROUP_A and GROUP_B share group 3, and that decides for slot 5.
    EXPECT_EQ(5, STITSHOP_compareEquip(2, GROUP_B));
    equipOf(2)[5] = RING;
    EXPECT_EQ(5, STITSHOP_compareEquip(2, RING));  // equal amounts: the second

    // No slot: nothing is written, not even before the first slot.
    int16_t before[6];
    std::copy(equipOf(0), equipOf(0) + 6, before);
    STITSHOP_equip(0, -1, EITHER, 1);
    EXPECT_TRUE(std::equal(before, before + 6, equipOf(0)));

    // Bonus code 7 raises six stats, none above 999; a reduction stops at 0.
    PartnerStats* p = GAME.funcs.getPartnerStats(3);
    // Stats 6 to 11. The first becomes 10 + 5 = 15, and the last would be 997 + 5 = 1002 but stays
    // at 999.
    const int16_t base[6] = {10, 20, 30, 40, 50, 997};
    std::copy(base, base + 6, p->stats + 6);
    // All slots are emptied so that BONUS7 is the only item adding to the result.
    std::fill(p->equip, p->equip + 6, 0);
    p->equip[2] = BONUS7;
    StatBlock out;
    STITSHOP_computeStats(3, &out);
    const int16_t want[6] = {15, 25, 35, 45, 55, 999};
    for (int i = 0; i < 6; i++) EXPECT_EQ(want[i], out.stats[6 + i]) << i;
    p->equip[2] = 0;
    p->stats[6] = 20;
    // The reduction of 30 is larger than the stat of 20, so the stat comes out as 0 rather than
    // -10. The penalty is still reported in full as 30.
    p->status[0] = 30;
    STITSHOP_computeStats(3, &out);
    EXPECT_EQ(0, out.stats[6]);
    EXPECT_EQ(30, out.penalties[0]);

    // -1 is also what an empty party place holds, so it has to give 0 like an item that can't be
    // worn.
    EXPECT_EQ(0, STITSHOP_canEquip(-1, EITHER));
    EXPECT_EQ(1, STITSHOP_canEquip(0, EITHER));
    EXPECT_EQ(0, STITSHOP_canEquip(0, qzktest::ITEM_POTION));
}

TEST(ShopTables, StockRowsAndTitles) {
    // The call also stores the length of the list in STITSHOP_funcs.count, so the count read next
    // belongs to the shop asked for last.
    const int16_t* items = STITSHOP_getShopItems(19);
    ASSERT_NE(nullptr, items);
    EXPECT_EQ(15, STITSHOP_funcs.count);
    for (int i = 0; i < 15; i++) EXPECT_EQ(47 + i, items[i]);
    EXPECT_EQ(0, items[15]);
    // This is an entry number in the shop name table. The run of shop 19 below shows it as the
    // title s8.
    EXPECT_EQ(8, STITSHOP_shopNames[19]);
    items = STITSHOP_getShopItems(30);
    EXPECT_EQ(52, STITSHOP_funcs.count);
    EXPECT_EQ(360, items[42]);
    EXPECT_EQ(402, items[51]);
    // Shops 0 to 30 exist, and these two ids lie one step outside either end.
    EXPECT_EQ(nullptr, STITSHOP_getShopItems(-1));
    EXPECT_EQ(nullptr, STITSHOP_getShopItems(31));
    // Shops sharing a list still own separate arrays.
    EXPECT_NE(STITSHOP_shops[1].items, STITSHOP_shops[8].items);
    // The stored count and the ending 0 both tell where a list stops, so in each row the two have
    // to agree.
    for (int s = 0; s < SHOP_COUNT; s++) {
        int n = 0;
        while (STITSHOP_shops[s].items[n]) n++;
        EXPECT_EQ(STITSHOP_shops[s].count, n) << s;
    }
    // The calls above changed this global, so it is cleared for the tests that follow.
    STITSHOP_funcs.count = 0;
}

// The shop run in the main loop over served files.
class ShopRun : public ::testing::Test {
  protected:
    void TearDown() override { scene.end(); }
    // Every test of the class calls this first, and TearDown ends the scene it begins. Tests that
    // change items do so after it and call items->install() before they go to the item list.
    void open(int32_t shop, int32_t money = 1000) {
        items = std::make_unique<ShopItems>();
        items->tables = qzktest::installSyntheticGame();  // a copy to change
        scene.begin(0x0F00, shop);
        scene.served->files[SHOP_MENU_SHEET_FILE] = qzktest::entryFile({qzktest::sheetOf(qzktest::SHEET_LAB)});
        scene.served->files[SHOP_ICON_FILE] = qzktest::entryFile({qzktest::sheetOf(qzktest::SHEET_ICON)});
        scene.served->files[SHOP_ARCHIVE_FILE] = qzktest::entryFile({std::vector<uint8_t>(4, 0)});
        // A named table gives each entry its letter and number as text. A window showing t18
        // therefore proves that entry 18 of the shop texts was used. The 410 names and
        // descriptions reach past 402, the last id in shop 30.
        scene.served->files[SHOP_TEXT_BASE + LANGUAGE] = qzktest::namedTable('t', 50);
        scene.served->files[SHOP_ITEM_NAME_BASE + LANGUAGE] = qzktest::namedTable('n', 410);
        scene.served->files[SHOP_ITEM_DESC_BASE + LANGUAGE] = qzktest::namedTable('d', 410);
        scene.served->files[SHOP_NAME_BASE + LANGUAGE] = qzktest::namedTable('s', 40);
        GAME.money = money;
    }
    // Looks the shop up in the task tree on each call instead of keeping a pointer, because the
    // task goes away when the mode changes. The null checks let a wait run through the frames
    // before the shop exists.
    ItemShop* shop() {
        if (GAME.mode != 0x0F00 || !ROOT_TASK || !ROOT_TASK->children[0]) return nullptr;
        Task* s = ROOT_TASK->children[0];
        return s->children ? (ItemShop*)s->children[0] : nullptr;
    }
    Task* dialog() { return shop() ? shop()->task.children[SHOP_WIN_DIALOG] : nullptr; }
    // buy() and sell() cast the same window slot to different types. Which one is valid depends on
    // whether Buy or Sell was confirmed.
    ShopBuy* buy() { return (ShopBuy*)dialog(); }
    ShopSell* sell() { return (ShopSell*)dialog(); }
    // Finds the list in the buy dialog only. The sell tests take theirs from SELL_WIN_LIST.
    ShopItemList* list() { return dialog() ? (ShopItemList*)dialog()->children[BUY_WIN_LIST] : nullptr; }
    ShopInfo* info() { return dialog() ? (ShopInfo*)dialog()->children[BUY_WIN_INFO] : nullptr; }
    // A missing task counts as not there yet, so dialog() can be passed while no dialog is open.
    bool at(Task* t, int32_t substate) { return t && t->state == TASK_RUNNING && t->substate == substate; }
    void toChoice() {
        // Substate 3 of the shop is the choice between Buy and Sell. A failed ASSERT in these
        // helpers ends only the helper.
        ASSERT_TRUE(scene.until([&] { return shop() && at(&shop()->task, 3); }));
    }
    void toBuyPicking() {
        toChoice();
        scene.press(SHOP_CONFIRM);
        ASSERT_TRUE(scene.until([&] { return at(dialog(), PICKING); }));
    }
    void toSellKinds() {
        toChoice();
        // The choice starts on Buy, so one Down reaches Sell.
        scene.press(SHOP_DOWN);
        scene.press(SHOP_CONFIRM);
        ASSERT_TRUE(scene.until([&] { return at(dialog(), KIND_CHOICE); }));
    }
    void pickKind(int32_t kind) {
        // Starts from the kind now selected and only moves down: from kind 0, kind 2 takes two
        // presses. With the cursor already at or past the wanted kind, it just confirms.
        for (int i = sell()->type; i < kind; i++) scene.press(SHOP_DOWN);
        scene.press(SHOP_CONFIRM);
    }
    size_t soundCount(int32_t code) { return (size_t)std::count(scene.sounds.begin(), scene.sounds.end(), code); }
    static std::string shown(Task* w) { return LabScene::shown(w); }
    LabScene scene;
    std::unique_ptr<ShopItems> items;
};

TEST_F(ShopRun, ShopNineteenListsItsStockUnderItsTitle) {
    open(19, 4321);
    toChoice();
    Task** w = shop()->task.children;
    EXPECT_EQ("s8", shown(w[SHOP_WIN_TITLE]));
    EXPECT_EQ("4321", shown(w[SHOP_WIN_MONEY]));
    EXPECT_EQ("t3", shown(w[SHOP_WIN_BUY]));
    EXPECT_EQ("t4", shown(w[SHOP_WIN_SELL]));
    // The four panel frames at depth 1 and the backdrop at depth 7.
    scene.frame();
    // Each row is depth, frame, x and y. A negative x means that the position is not checked, as
    // for the backdrop.
    const int32_t frames[5][4] = {{1, 1, 22, 18}, {1, 2, 214, 15}, {1, 5, 169, 38}, {1, 0, 198, 196}, {7, 20, -1, -1}};
    for (const auto& f : frames) {
        bool seen = false;
        for (const qzktest::Drawn& d : scene.drawn)
            if (d.depth == f[0] && d.sheet == qzktest::SHEET_LAB && d.frame == f[1] && (f[2] < 0 || (d.x == f[2] && d.y == f[3])))
                seen = true;
        EXPECT_TRUE(seen) << "frame " << f[1];
    }
    // Up on Buy plays nothing; Down twice moves once.
    scene.press(SHOP_UP);
    scene.press(SHOP_DOWN);
    scene.press(SHOP_DOWN);
    EXPECT_EQ(1u, soundCount(MENU_SOUND_CURSOR));
    EXPECT_EQ(1, shop()->choice);
    scene.press(SHOP_UP);
    scene.press(SHOP_CONFIRM | SHOP_CANCEL);  // confirm wins
    ASSERT_TRUE(scene.until([&] { return at(dialog(), PICKING); }));
    EXPECT_EQ(15, list()->count);
    // The buy list shows 8 items to a page, so 15 items need 2 pages. The eighth window holds id
    // 47 + 7 = 54.
    EXPECT_EQ(2, list()->pages);
    EXPECT_EQ("n47", shown(list()->task.children[LIST_WIN_ITEMS]));
    EXPECT_EQ("n54", shown(list()->task.children[LIST_WIN_ITEMS + 7]));
    // Leaving the list brings the choice back, panels reopening with their sound.
    size_t opened = soundCount(PANEL_OPEN_SOUND);
    scene.press(SHOP_CANCEL);
    ASSERT_TRUE(scene.until([&] { return !dialog() && at(&shop()->task, 3); }));
    EXPECT_EQ(opened + 2, soundCount(PANEL_OPEN_SOUND));
    EXPECT_EQ("t3", shown(shop()->task.children[SHOP_WIN_BUY]));
}

TEST_F(ShopRun, LastShopHasNoTitleAndLeavingFadesToTheField) {
    open(30);
    toChoice();
    EXPECT_EQ("", shown(shop()->task.children[SHOP_WIN_TITLE]));
    scene.press(SHOP_CONFIRM);
    ASSERT_TRUE(scene.until([&] { return at(dialog(), PICKING); }));
    EXPECT_EQ(52, list()->count);
    // 52 items at 8 to a page fill 6 pages and leave 4 items for a seventh.
    EXPECT_EQ(7, list()->pages);
    scene.press(SHOP_CANCEL);
    ASSERT_TRUE(scene.until([&] { return !dialog() && at(&shop()->task, 3); }));
    scene.press(SHOP_CANCEL);
    // The loop keeps the strongest fade value seen before the mode changes. The limit of 120
    // frames makes a fade that never ends fail the mode check instead of hanging the test.
    int32_t darkest = 0, frames = 0;
    while (GAME.mode == 0x0F00 && frames < 120) {
        for (const qzktest::Drawn& d : scene.drawn)
            if (d.depth == 6 && d.code == 0x2A) darkest = std::max(darkest, d.r);
        scene.frame();
        frames++;
    }
    EXPECT_EQ(0x0205, GAME.mode);
    EXPECT_GT(darkest, 200);
}

TEST_F(ShopRun, ShopOutsideTheTableReturnsToTheField) {
    open(40);
    // The result of the wait isn't used because the next line checks the mode. The limit of 20
    // frames ends the wait if the shop never leaves.
    scene.until([&] { return GAME.mode == 0x0205; }, 20);
    EXPECT_EQ(0x0205, GAME.mode);
}

TEST_F(ShopRun, PatchedRowsReachTheList) {
    open(5);
    // Static because the rows put into the global shop table still point at these arrays after the
    // test returns.
    static int16_t patched[] = {92, 106, 0};
    static int16_t empty[] = {0};
    toChoice();
    // The row is replaced while the shop already stands at its choice, so this also shows that the
    // stock is read when Buy is confirmed, not when the shop opens.
    STITSHOP_shops[5] = ShopList{2, patched};
    scene.press(SHOP_CONFIRM);
    ASSERT_TRUE(scene.until([&] { return at(dialog(), PICKING); }));
    EXPECT_EQ(2, list()->count);
    EXPECT_EQ(2, STITSHOP_funcs.count);
    scene.press(SHOP_CANCEL);
    ASSERT_TRUE(scene.until([&] { return !dialog() && at(&shop()->task, 3); }));
    // A count past the list's ending 0 reads no further than the 0.
    STITSHOP_shops[5] = ShopList{40, patched};
    scene.press(SHOP_CONFIRM);
    ASSERT_TRUE(scene.until([&] { return at(dialog(), PICKING); }));
    // The shop's count repeats the 40 from the row, while the list counts the ids before the 0 and
    // gets 2. Code that walks the items has to go by the list's count.
    EXPECT_EQ(40, STITSHOP_funcs.count);
    EXPECT_EQ(2, list()->count);
    EXPECT_EQ(1, list()->pages);
    scene.press(SHOP_CANCEL);
    ASSERT_TRUE(scene.until([&] { return !dialog() && at(&shop()->task, 3); }));
    // An empty row: confirming picks nothing.
    STITSHOP_shops[5] = ShopList{0, empty};
    scene.press(SHOP_CONFIRM);
    ASSERT_TRUE(scene.until([&] { return at(dialog(), PICKING); }));
    EXPECT_EQ(0, list()->count);
    scene.press(SHOP_CONFIRM);
    // One more frame lets the dialog act on the press, so the check below would notice a move to
    // the quantity step.
    scene.frame();
    EXPECT_TRUE(at(dialog(), PICKING));
}

TEST_F(ShopRun, ListTurnsPagesAndMovesWithoutWrapping) {
    open(0);
    toBuyPicking();
    ShopItemList* l = list();
    EXPECT_EQ(11, l->count);
    EXPECT_EQ(2, l->pages);
    // The items stand in two columns: Down adds 2 and Right adds 1. From 0, Down gives 2, and Left
    // has nowhere to go in the left column.
    scene.press(SHOP_DOWN | SHOP_LEFT);  // a row only
    EXPECT_EQ(2, l->selection);
    // Up from 2 gives 0, and the Right pressed with it is dropped, or this would be 1. Down with
    // Right uses both: 0 + 2 + 1 = 3.
    scene.press(SHOP_UP | SHOP_RIGHT);
    EXPECT_EQ(0, l->selection);
    scene.press(SHOP_DOWN | SHOP_RIGHT);  // a row, then right
    EXPECT_EQ(3, l->selection);
    // L1 has no page to turn back to here, yet R1 isn't taken either when both are pressed.
    scene.press(SHOP_L1 | SHOP_R1);
    EXPECT_EQ(0, l->page);
    scene.press(SHOP_R1);
    EXPECT_EQ(1, l->page);
    // Turning the page puts the cursor on its first item, not on the same place as before.
    EXPECT_EQ(8, l->selection);
    // Window 2 of page 1 holds item 8 + 2 = 10, the last of 11, so the window after it is blank.
    // The R1 hint is blank too, as no page follows.
    EXPECT_EQ("n275", shown(l->task.children[LIST_WIN_ITEMS + 2]));
    EXPECT_EQ("", shown(l->task.children[LIST_WIN_ITEMS + 3]));
    EXPECT_EQ("t25", shown(l->task.children[LIST_WIN_L1]));
    EXPECT_EQ("", shown(l->task.children[LIST_WIN_R1]));
    scene.press(SHOP_DOWN);
    EXPECT_EQ(10, l->selection);
    // Item 11 doesn't exist, so Right stays on 10 even though the row has a second column.
    scene.press(SHOP_RIGHT);
    EXPECT_EQ(10, l->selection);
    size_t sounds = soundCount(MENU_SOUND_CURSOR);
    scene.press(SHOP_R1);
    EXPECT_EQ(1, l->page);
    EXPECT_EQ(sounds, soundCount(MENU_SOUND_CURSOR));
}

TEST_F(ShopRun, BuyingCapsTheQuantityByMoneyAndBag) {
    open(0, 250);
    items->item(92) = ItemInfo{nullptr, 100, 50, 2, 0};
    items->item(106) = ItemInfo{nullptr, 30, 10, 2, 0};
    items->install();
    toBuyPicking();
    scene.press(SHOP_CONFIRM);
    ASSERT_TRUE(scene.until([&] { return at(dialog(), QUANTITY); }));
    // 250 pays for two at 100 each, with 50 left over.
    EXPECT_EQ(2, buy()->max);
    // Right adds ten, but 1 + 10 is cut to the maximum of 2.
    scene.press(SHOP_RIGHT);
    EXPECT_EQ(2, buy()->quantity);
    scene.press(SHOP_UP);
    EXPECT_EQ(2, buy()->quantity);
    EXPECT_EQ("200", shown(info()->task.children[INFO_WIN_PRICE]));
    scene.press(SHOP_CONFIRM);
    ASSERT_TRUE(scene.until([&] { return at(dialog(), CONFIRMING); }));
    // Only the start is compared because more text follows the t18 in this window.
    EXPECT_EQ("t18", shown(dialog()->children[BUY_WIN_TOTAL]).substr(0, 3));
    scene.press(SHOP_CONFIRM);
    EXPECT_EQ(50, GAME.money);
    EXPECT_EQ(2, *pcItemCountRef(92));
    EXPECT_EQ("50", shown(shop()->task.children[SHOP_WIN_MONEY]));
    // Not equipment: straight back to the list, cursor in place.
    ASSERT_TRUE(scene.until([&] { return at(dialog(), PICKING); }));
    EXPECT_EQ(0, list()->selection);
    EXPECT_EQ("2", shown(info()->task.children[INFO_WIN_OWNED]));

    // Too little money for one: text 27.
    scene.press(SHOP_CONFIRM);
    ASSERT_TRUE(scene.until([&] { return at(dialog(), REFUSAL); }));
    EXPECT_EQ("t27", shown(dialog()->children[BUY_WIN_TOTAL]));
    scene.press(SHOP_CANCEL);
    ASSERT_TRUE(scene.until([&] { return at(dialog(), PICKING); }));

    // Price 30, bag 95: four fit.
    GAME.money = 10000;
    *pcItemCountRef(106) = 95;
    scene.press(SHOP_RIGHT);
    scene.press(SHOP_CONFIRM);
    ASSERT_TRUE(scene.until([&] { return at(dialog(), QUANTITY); }));
    // 95 + 4 reaches the bag's limit of 99. The money would pay for 333, so the bag decides.
    EXPECT_EQ(4, buy()->max);
    scene.press(SHOP_CANCEL);
    ASSERT_TRUE(scene.until([&] { return at(dialog(), PICKING); }));

    // A full bag (or one past full, from a save): text 28.
    for (int8_t count : {99, 120}) {
        *pcItemCountRef(106) = count;
        // With 120 in the bag the room left would be 99 - 120 = -21, which has to count as none,
        // just like the 0 left at 99.
        scene.press(SHOP_CONFIRM);
        ASSERT_TRUE(scene.until([&] { return at(dialog(), REFUSAL); }));
        EXPECT_EQ("t28", shown(dialog()->children[BUY_WIN_TOTAL]));
        scene.press(SHOP_CONFIRM);
        ASSERT_TRUE(scene.until([&] { return at(dialog(), PICKING); }));
    }
}

TEST_F(ShopRun, QuantityStepsAndAFreeItem) {
    open(0, 1000);
    items->item(92) = ItemInfo{nullptr, 0, 0, 2, 0};  // a patched price of 0
    items->install();
    toBuyPicking();
    scene.press(SHOP_CONFIRM);
    ASSERT_TRUE(scene.until([&] { return at(dialog(), QUANTITY); }));
    // A price of 0 can't limit the quantity, and dividing the money by it must not happen. The
    // empty bag alone sets the 99.
    EXPECT_EQ(99, buy()->max);
    scene.press(SHOP_RIGHT);
    EXPECT_EQ(11, buy()->quantity);
    scene.press(SHOP_UP);
    EXPECT_EQ(12, buy()->quantity);
    // Left takes off ten from 35 and from 25, but from 15 and from 12 it goes straight to 1, not
    // to 5 or 2.
    scene.press(SHOP_LEFT);
    EXPECT_EQ(1, buy()->quantity);
    // Three presses give 1 + 30 = 31, and the four Ups make it 35.
    for (int i = 0; i < 3; i++) scene.press(SHOP_RIGHT);
    scene.press(SHOP_UP);
    scene.press(SHOP_UP);
    scene.press(SHOP_UP);
    scene.press(SHOP_UP);
    EXPECT_EQ(35, buy()->quantity);
    scene.press(SHOP_LEFT);
    EXPECT_EQ(25, buy()->quantity);
    scene.press(SHOP_LEFT);
    EXPECT_EQ(15, buy()->quantity);
    scene.press(SHOP_LEFT);
    EXPECT_EQ(1, buy()->quantity);
}

TEST_F(ShopRun, BoughtSwordGoesOnTheOnlyMemberWhoCanWearIt) {
    open(0, 1000);
    setPartner(0, true);
    setPartner(1, true);
    items->weapon(157, 0, 2, 1, 25, 0x02);  // right hand, member 1 only
    items->item(157).price = 10;
    items->install();
    toChoice();
    GAME.party[0] = 0;
    GAME.party[1] = 1;
    scene.press(SHOP_CONFIRM);
    ASSERT_TRUE(scene.until([&] { return at(dialog(), PICKING); }));
    // Goes round to item 2 by way of 1 and 3, which tries both columns and the row step.
    scene.press(SHOP_RIGHT);
    scene.press(SHOP_DOWN);
    scene.press(SHOP_LEFT);
    ASSERT_EQ(2, list()->selection);
    scene.press(SHOP_CONFIRM);
    ASSERT_TRUE(scene.until([&] { return at(dialog(), QUANTITY); }));
    // Buys two, so that one copy is still in the bag after the first is put on. The member prompt
    // coming back at the end depends on it.
    scene.press(SHOP_UP);
    scene.press(SHOP_CONFIRM);
    ASSERT_TRUE(scene.until([&] { return at(dialog(), CONFIRMING); }));
    scene.press(SHOP_CONFIRM);
    // The question comes up while the panel turns to its partner page.
    ASSERT_TRUE(scene.until([&] { return at(dialog(), EQUIP_QUESTION) && at(&info()->task, INFO_HELD); }));
    EXPECT_EQ("t21", shown(dialog()->children[BUY_WIN_TOTAL]));
    // The partner page: member 0 cannot wear it.
    Task** m0 = info()->task.children + INFO_WIN_PARTNERS;
    EXPECT_EQ("P0", shown(m0[INFO_PARTNER_NAME]));
    // Palette 7 marks the name of a member who can't wear the item, and the values stay blank.
    EXPECT_EQ(7, LabScene::palette(m0[INFO_PARTNER_NAME]));
    EXPECT_EQ("", shown(m0[INFO_PARTNER_VALUES]));
    scene.press(SHOP_CONFIRM);
    ASSERT_TRUE(scene.until([&] { return at(dialog(), MEMBER_CHOICE); }));
    // The marker starts on member 1, the first who can wear the sword. Left would lead to member
    // 0, so it neither moves nor makes a sound.
    EXPECT_EQ(1, buy()->partner);
    EXPECT_EQ(1, buy()->markerShown);
    size_t moves = soundCount(MENU_SOUND_MOVE);
    scene.press(SHOP_LEFT);
    EXPECT_EQ(1, buy()->partner);
    EXPECT_EQ(moves, soundCount(MENU_SOUND_MOVE));
    scene.press(SHOP_CONFIRM);
    EXPECT_EQ(157, equipOf(1)[2]);
    // Of the two bought, one is now worn and one is left in the bag.
    EXPECT_EQ(1, *pcItemCountRef(157));
    EXPECT_EQ(1, *pcItemEquippedRef(157));
    ASSERT_TRUE(scene.until([&] { return at(dialog(), 39); }));
    EXPECT_EQ("t9", shown(dialog()->children[BUY_WIN_TOTAL]));
    scene.press(SHOP_CONFIRM);
    // Another copy left: the member prompt again, the marker where it was.
    ASSERT_TRUE(scene.until([&] { return at(dialog(), MEMBER_CHOICE); }));
    EXPECT_EQ(1, buy()->partner);
    scene.press(SHOP_CANCEL);
    ASSERT_TRUE(scene.until([&] { return at(dialog(), PICKING); }));
    // Leaving the member choice also has to turn the info panel back from its partner page, or the
    // list would reopen beside the wrong page.
    EXPECT_EQ(0, info()->page);
    EXPECT_EQ(INFO_IDLE, info()->task.substate);
}

TEST_F(ShopRun, InfoPanelComparesEveryMember) {
    open(0, 1000);
    setPartner(0, true);
    setPartner(1, true);
    items->armour(190, 0, 15, 5, 15);  // body armour, no bonuses
    items->accessory(215, 0, 6, 0, 4, 9);  // the second resistance
    items->armour(226, 1, 15, 5, 1);       // five other stats change
    items->armours[1].stats[0] = 7;
    items->armours[1].amounts[0] = 2;
    items->armours[1].stats[1] = 8;
    items->armours[1].amounts[1] = 3;
    items->install();
    toChoice();
    GAME.party[0] = -1;  // a gap before a filled place
    GAME.party[1] = 0;
    GAME.party[2] = 1;
    PartnerStats* p0 = GAME.funcs.getPartnerStats(0);
    p0->stats[7] = 40;
    p0->stats[11] = 12;
    // An empty slot 4 gives the accessory somewhere to go without replacing anything.
    p0->equip[4] = 0;
    scene.press(SHOP_CONFIRM);
    ASSERT_TRUE(scene.until([&] { return at(dialog(), PICKING); }));
    // The party is -1, 0, 1. The gap is not counted and takes no box, so member 0 appears in the
    // first one.
    EXPECT_EQ(2, info()->partyCount);
    // In this stock item 4 is 190, item 5 is 215 and item 6 is 226. The presses in this test go 4,
    // 5, 4, 6, 4, 5.
    scene.press(SHOP_DOWN);
    scene.press(SHOP_DOWN);
    ASSERT_EQ(190, list()->getSelected(list()));
    // The panel works out the stats a member would have with the item on. That must not change
    // what the member really wears, so the slots are compared with this copy after each preview.
    int16_t kept[6];
    std::copy(p0->equip, p0->equip + 6, kept);
    scene.press(SHOP_TRIANGLE);
    ASSERT_TRUE(scene.until([&] { return at(dialog(), PICKING) && info()->shown; }));
    EXPECT_EQ(1, info()->page);
    Task** m0 = info()->task.children + INFO_WIN_PARTNERS;
    EXPECT_EQ("P0", shown(m0[INFO_PARTNER_NAME]));
    EXPECT_EQ("40", shown(m0[INFO_PARTNER_VALUES + 0]));
    EXPECT_EQ(0, LabScene::palette(m0[INFO_PARTNER_VALUES + 0]));
    EXPECT_EQ("t12", shown(m0[INFO_PARTNER_MARKS]));
    // 40 + 15 defence = 55. Within a box, values 0 and 1 are the present stats of the first two
    // rows and 2 and 3 the new ones. Palette 1 marks a raised value, and an unchanged one such as
    // the 12 reads the same on both sides.
    EXPECT_EQ("55", shown(m0[INFO_PARTNER_VALUES + 2]));
    EXPECT_EQ(1, LabScene::palette(m0[INFO_PARTNER_VALUES + 2]));
    EXPECT_EQ("12", shown(m0[INFO_PARTNER_VALUES + 1]));
    EXPECT_EQ("12", shown(m0[INFO_PARTNER_VALUES + 3]));
    for (int k = 4; k < 8; k++) EXPECT_EQ("", shown(m0[INFO_PARTNER_VALUES + k])) << k;
    EXPECT_EQ(2, info()->partners[0].changes);
    EXPECT_TRUE(std::equal(kept, kept + 6, p0->equip));
    // The accessory: charisma in row 0, the second resistance in row 1.
    scene.press(SHOP_RIGHT);
    ASSERT_EQ(215, list()->getSelected(list()));
    EXPECT_EQ(6, info()->partners[0].rows[0]);
    EXPECT_EQ(8, info()->partners[0].rows[1]);
    EXPECT_TRUE(std::equal(kept, kept + 6, p0->equip));
    // More than four other changes: the first four show.
    scene.press(SHOP_LEFT);
    scene.press(SHOP_DOWN);
    ASSERT_EQ(226, list()->getSelected(list()));
    const ShopPartnerInfo& more = info()->partners[0];
    // The count stops at 6, the two leading rows and four others, so the fifth changed stat gets
    // no row.
    EXPECT_EQ(6, more.changes);
    const int32_t rows[6] = {2, 6, 1, 3, 4, 5};
    for (int r = 0; r < 6; r++) EXPECT_EQ(rows[r], more.rows[r]) << r;
    EXPECT_EQ("2", shown(m0[INFO_PARTNER_VALUES + 4]));
    EXPECT_EQ(1, LabScene::palette(m0[INFO_PARTNER_VALUES + 7]));
    scene.press(SHOP_UP);
    scene.press(SHOP_RIGHT);
    ASSERT_EQ(215, list()->getSelected(list()));
    // The label icons of the rows are drawn in member 0's box.
    scene.frame();
    // The frame looked for is 8 + 36 = 44, where 8 is the number rows[1] held for this accessory.
    bool icon = false;
    for (const qzktest::Drawn& d : scene.drawn)
        if (d.sheet == qzktest::SHEET_ICON && d.frame == 8 + 36 && d.x == 23 && d.y == 186) icon = true;
    EXPECT_TRUE(icon);
}

TEST_F(ShopRun, SellingPaysUpToTheCapAndEndsASoldOutKind) {
    // Two swords at 10 each would bring the money to 10000009, past the cap.
    open(3, 9999989);
    int32_t sword = items->tables.lists[ITEM_LIST_WEAPONS][0];
    items->item(sword).sellPrice = 10;
    items->install();
    *pcItemCountRef(sword) = 2;
    toSellKinds();
    pickKind(1);
    ASSERT_TRUE(scene.until([&] { return at(dialog(), SELL_PICKING); }));
    ShopItemList* l = (ShopItemList*)dialog()->children[SELL_WIN_LIST];
    // Two copies of one sword make a single entry.
    EXPECT_EQ(1, l->count);
    // No: nothing changes.
    scene.press(SHOP_CONFIRM);
    ASSERT_TRUE(scene.until([&] { return at(dialog(), SELL_QUANTITY); }));
    scene.press(SHOP_UP);
    scene.press(SHOP_CONFIRM);
    ASSERT_TRUE(scene.until([&] { return at(dialog(), SELL_CONFIRMING); }));
    // The question starts on Yes, so Down is needed to answer No.
    scene.press(SHOP_DOWN);
    scene.press(SHOP_CONFIRM);
    ASSERT_TRUE(scene.until([&] { return at(dialog(), SELL_PICKING); }));
    EXPECT_EQ(9999989, GAME.money);
    EXPECT_EQ(2, *pcItemCountRef(sword));
    // Yes: the excess above the cap is lost and the sold-out kind ends.
    scene.press(SHOP_CONFIRM);
    ASSERT_TRUE(scene.until([&] { return at(dialog(), SELL_QUANTITY); }));
    // The quantity of 2 chosen before the No is not kept.
    EXPECT_EQ(1, sell()->quantity);
    scene.press(SHOP_UP);
    scene.press(SHOP_CONFIRM);
    ASSERT_TRUE(scene.until([&] { return at(dialog(), SELL_CONFIRMING); }));
    scene.press(SHOP_CONFIRM);
    EXPECT_EQ(SHOP_MONEY_MAX, GAME.money);
    EXPECT_EQ(0, *pcItemCountRef(sword));
    ASSERT_TRUE(scene.until([&] { return at(dialog(), KIND_CHOICE); }));
    // With nothing of the kind left to list, both windows are closed before the kind choice
    // returns.
    EXPECT_EQ(nullptr, dialog()->children[SELL_WIN_LIST]);
    EXPECT_EQ(nullptr, dialog()->children[SELL_WIN_INFO]);
}

TEST_F(ShopRun, SellingTheLastItemOfPageTwoMovesBack) {
    open(3);
    for (int i = 0; i < 15; i++) {
        int32_t id = items->tables.lists[ITEM_LIST_ARMOR][i];
        items->item(id).sellPrice = 1;
    }
    items->install();
    for (int i = 0; i < 15; i++) *pcItemCountRef(items->tables.lists[ITEM_LIST_ARMOR][i]) = 1;
    // Only 0-priced items of a kind: the empty-kind message.
    *pcItemCountRef(qzktest::ITEM_POTION) = 3;
    toSellKinds();
    // Kind 0 is selected at first, so confirming without moving picks the potion's kind. Holding
    // three potions isn't enough, because items that sell for 0 are not offered.
    scene.press(SHOP_CONFIRM);
    ASSERT_TRUE(scene.until([&] { return at(dialog(), EMPTY_KIND); }));
    EXPECT_EQ("t1", shown(dialog()->children[SELL_WIN_MESSAGE]));
    scene.press(SHOP_CONFIRM);
    ASSERT_TRUE(scene.until([&] { return at(dialog(), KIND_CHOICE); }));
    pickKind(2);
    ASSERT_TRUE(scene.until([&] { return at(dialog(), SELL_PICKING); }));
    ShopItemList* l = (ShopItemList*)dialog()->children[SELL_WIN_LIST];
    EXPECT_EQ(15, l->count);
    EXPECT_EQ(2, l->pages);
    scene.press(SHOP_R1);
    // The sell list puts 14 items on a page, not 8 as the buy list does, so item 14 is both the
    // first of page 1 and the last of all 15.
    EXPECT_EQ(14, l->selection);
    scene.press(SHOP_CONFIRM);
    ASSERT_TRUE(scene.until([&] { return at(dialog(), SELL_QUANTITY); }));
    scene.press(SHOP_CONFIRM);
    ASSERT_TRUE(scene.until([&] { return at(dialog(), SELL_CONFIRMING); }));
    scene.press(SHOP_CONFIRM);
    ASSERT_TRUE(scene.until([&] { return at(dialog(), SELL_PICKING); }));
    // Selling the single copy removes its entry. The 14 left fit on one page, so selection 14 no
    // longer exists and the cursor falls back to 13 on page 0.
    EXPECT_EQ(14, l->count);
    EXPECT_EQ(1, l->pages);
    EXPECT_EQ(13, l->selection);
    EXPECT_EQ(0, l->page);
}

}  // namespace
