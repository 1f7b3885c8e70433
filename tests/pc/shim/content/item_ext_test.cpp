// Items of content mods over synthetic tables: ids by name, the members and
// their refusals, the extended item operations and saves that keep added
// items by name when the ids shift.
#include "pc/item_ext.h"

#include "engine/game_state.h"
#include "engine/items.h"
#include "pc/ext_chunks.h"
#include "pc/ext_tables.h"
#include "pc/item_tables.h"
#include "pc/plog.h"

#include "pc/shim/codec_tools.h"
#include "fixtures/mods_fixture.h"
#include "src/engine/game/content_fixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using codec_test::TempDir;
using qzktest::ITEM_POTION;
using qzktest::ITEM_SWORD;
// An item id, not a type number: item 40 is set up with type 31 below.
constexpr int32_t ODD_TYPE = 40;

// Runs the item loader over a synthetic game with a potion, a sword and an item of an odd type,
// and over mods written to a temporary folder. log holds the messages of a load for logged() to
// search.
class ItemExt : public ::testing::Test {
  protected:
    TempDir dir;
    std::string root, log;

    void SetUp() override {
        root = dir.file("mods");
        // The synthetic game goes in first; the content built below is installed over it once its
        // rows are filled.
        qzktest::installSyntheticGame();
        // The game's item kinds: 2 usable, 3 weapon.
        static auto tables = std::make_unique<qzktest::SyntheticContent>();
        // Flags 1, kind 3, amount 40: a stat boost. The tests of refused effects rely on these
        // values as what an item keeps. The item rows point into tables, which is static so that
        // it outlives the single test.
        tables->potion = ItemEffect{1, 3, 40};
        tables->item(ITEM_POTION, 0, 2, &tables->potion);
        tables->item(ITEM_SWORD, 2, 3, &tables->weapons[0]);
        tables->item(ODD_TYPE, 31, 2, &tables->potion);  // a type the category table does not reach
        GameContent c = tables->content();
        ASSERT_EQ(gameContentInstall(&c), 0);
    }
    void TearDown() override {
        // This comes first, so ITEM_FUNCS holds the game's operations again before the content
        // under the added items is replaced.
        itemExtReset();
        qzktest::installSyntheticGame();
        modsFixtureReset();
        plogSetSettings(0, "");
        pcExtStateReset();
    }
    // Returns the path of the written file, with which the loader's refusal lines begin.
    std::string items(const std::string& mod, const std::string& members) {
        return modsFixtureContentFile(root, mod, "items", members);
    }
    // Returns the number of items added and fills log with what the load said.
    int load(const std::vector<std::string>& order) { return modsFixtureLoad(root, order, itemExtLoad, &log); }
    bool logged(const std::string& line) const { return log.find(line) != std::string::npos; }
};

// Ids follow the full names, not the load order: aa:tonic is 403 and zz:blade 404 whichever mod
// comes first. The two members also show the two ways to write a base, as a number and as
// qzk:item/<id>.
TEST_F(ItemExt, AnItemCopiesItsBaseUnderItsNameWithIdsInNameOrder) {
    items("zz", "\"blade\": {\"base\": 10, \"name\": {\"eng\": \"Blade\"}, \"description\": {\"eng\": \"Sharp\"}}");
    items("aa", "\"tonic\": {\"base\": \"qzk:item/5\", \"name\": {\"eng\": \"Tonic\"}, \"price\": 0}");
    // The second round loads over the first without a reset between them, so it also shows that
    // ids start at 403 again and do not pile up.
    for (const auto& order : {std::vector<std::string>{"zz", "aa"}, {"aa", "zz"}}) {
        ASSERT_EQ(load(order), 2) << log;
        EXPECT_EQ(itemExtIdOf("aa:tonic"), 403);
        EXPECT_EQ(itemExtIdOf("zz:blade"), 404);
        const ItemInfo* blade = ITEM_FUNCS.get(404);
        const ItemInfo* sword = ITEM_FUNCS.get(ITEM_SWORD);
        ASSERT_NE(blade, nullptr);
        EXPECT_EQ(blade->kind, sword->kind);
        EXPECT_EQ(blade->type, sword->type);
        EXPECT_EQ(ITEM_FUNCS.getCategory(404), ITEM_FUNCS.getCategory(ITEM_SWORD));
        EXPECT_EQ(ITEM_FUNCS.isKind(404, sword->kind), 1);
        // The added item has its own copy of the weapon's values.
        ASSERT_NE(blade->data, sword->data);
        // The attack value shows that the separate copy was filled from the base and is not just a
        // new block.
        EXPECT_EQ(static_cast<const WeaponData*>(blade->data)->atk, 300);
        EXPECT_EQ(itemExtWeaponRow(404), blade->data);
        EXPECT_EQ(itemExtArmorRow(404), nullptr);
        EXPECT_EQ(itemExtEffectRow(403), ITEM_FUNCS.get(403)->data);
        EXPECT_EQ(ITEM_FUNCS.get(403)->price, 0);
        EXPECT_EQ(pcItemBase(403), ITEM_POTION);
        // Texts are asked for by position among the added items, here 404 - 403 = 1, not by id. A
        // language the mod lacks falls back to eng. The last argument picks the name (0) or the
        // description (1).
        EXPECT_STREQ(itemExtText(1, "fra", 0), "Blade");
        EXPECT_STREQ(itemExtText(1, "eng", 1), "Sharp");
        EXPECT_EQ(itemExtByName("zz:blade"), 404);
        // The game's own items resolve by name too, and an unknown name gives -1.
        EXPECT_EQ(itemExtByName("qzk:item/7"), 7);
        EXPECT_EQ(itemExtByName("zz:nothing"), -1);
        EXPECT_STREQ(pcExtItemNameOf()(404), "zz:blade");
    }
}

TEST_F(ItemExt, ABaseOfATypeOutsideTheCategoryTableHasNoCategory) {
    items("aa", "\"odd\": {\"base\": 40, \"name\": {\"eng\": \"Odd\"}}");
    ASSERT_EQ(load({"aa"}), 1) << log;
    ASSERT_NE(ITEM_FUNCS.get(403), nullptr);
    EXPECT_EQ(ITEM_FUNCS.get(403)->type, 31);
    // The type is copied from the base as it is; the category lookup must answer 0 for it and not
    // read past its table.
    EXPECT_EQ(ITEM_FUNCS.getCategory(403), 0);
}

// A refused field leaves the base's value in place and the item is still added, whereas a base
// that is no original item refuses the whole item. So a, b, c and e load, d does not, and the
// count is 4.
TEST_F(ItemExt, BadMembersAreRefusedEachWithItsLineAndTheItemStays) {
    const std::string path = items(
        "m", "\"a\": {\"base\": 5, \"name\": {\"eng\": \"A\"}, \"price\": 65536, \"sellPrice\": 12.5,"
             " \"effect\": {\"kind\": 18, \"amount\": 300, \"flags\": 8, \"power\": 1}, \"colour\": 1},"
             "\"b\": {\"base\": 10, \"name\": {\"eng\": \"B\"}, \"effect\": {\"amount\": 5}},"
             "\"c\": {\"base\": 5, \"name\": {\"eng\": \"C\"}, \"effect\": 3},"
             "\"e\": {\"base\": 5, \"name\": {\"eng\": \"E\"}, \"effect\": \"heal\"},"
             "\"d\": {\"base\": 403, \"name\": {\"eng\": \"D\"}}");
    ASSERT_EQ(load({"m"}), 4) << log;
    const std::vector<std::string> lines = {
        path + " item \"m:a\" field \"price\" rejected: a whole number 0..65535, not 65536\n",
        path + " item \"m:a\" field \"sellPrice\" rejected: a whole number 0..65535, not 12.5\n",
        path + " item \"m:a\" effect field \"kind\" rejected: a whole number 0..17, not 18\n",
        path + " item \"m:a\" effect field \"flags\" rejected: a whole number 0..7, not 8\n",
        path + " item \"m:a\" effect field \"power\" rejected: unknown (amount, kind, flags)\n",
        path + " item \"m:a\" field \"colour\" rejected: unknown field\n",
        // The base and the value at fault are named.
        path + " item \"m:b\" field \"effect\" rejected: its base qzk:item/10 is not a usable item (only the items "
               "data/content/items.json lists with an \"effect\" take one)\n",
        path + " item \"m:c\" field \"effect\" rejected: 3 is not an object {amount, kind, flags}\n",
        path + " item \"m:e\" field \"effect\" rejected: \"heal\" is not an object {amount, kind, flags}\n",
        path + " item \"m:d\" rejected: \"base\" must be an original item id (1..402), not 403\n",
    };
    // The lines are looked for one by one, so their order in the log is not fixed by this test.
    for (const std::string& line : lines) EXPECT_TRUE(logged("[items] " + line)) << line << log;
    const ItemInfo* a = ITEM_FUNCS.get(403);
    EXPECT_EQ(a->price, ITEM_FUNCS.get(ITEM_POTION)->price);
    // The effect's fields are refused one at a time: kind 18 falls back to the potion's 3 while
    // the amount of 300 next to it is kept.
    const ItemEffect* fx = static_cast<const ItemEffect*>(a->data);
    EXPECT_EQ(fx->amount, 300);  // taken although its neighbours were refused
    EXPECT_EQ(fx->kind, static_cast<const ItemEffect*>(ITEM_FUNCS.get(ITEM_POTION)->data)->kind);
}

// An effect is judged by what its members make together, by the rule of
// the item_effects table: an amount of 0-20000, and 1 or more for a stat
// boost (kinds 2-16, whose gain is drawn from 1 up to it), in any order of
// the members, and a kind of 0-17, 0 the one the status menu refuses (the
// game's battle items hold it); an effect outside it is refused and the
// base's kept (a kind 3 of amount 40).
TEST_F(ItemExt, AnEffectIsTakenAtTheEdgesOfTheGamesRuleAndRefusedPastThem) {
    // A copy by value, used below as the expected result where the whole effect is refused.
    const ItemEffect base = *static_cast<const ItemEffect*>(ITEM_FUNCS.get(ITEM_POTION)->data);
    ASSERT_EQ(base.kind, 3);
    const std::string boost = "field \"effect\" rejected: a stat boost (kind 2-16) needs an amount of 1 or more, the "
                              "game picks a random number up to it; the base's effect is kept\n";
    const std::string range = "effect field \"amount\" rejected: a whole number 0..20000, not 20001\n";
    const auto kinds = [](const char* given) {
        return std::string("effect field \"kind\" rejected: a whole number 0..17, not ") + given + "\n";
    };
    // Members left out come from the base, and the stat boost rule is applied to the finished
    // effect. {"amount": 0} alone is refused because the base's kind 3 joins it, while amount 0
    // followed by kind 1 passes. An amount of 20001 is dropped by itself: kind 1 is taken and the
    // amount stays 40. Kind 18 with amount 7 ends as the base's kind 3 with amount 7.
    const struct {
        const char* effect;
        ItemEffect want;
        std::string said;  // "" for nothing
    } cases[] = {
        {R"({"kind": 3, "amount": 0})", base, boost},
        {R"({"amount": 0})", base, boost},
        {R"({"kind": 16, "amount": 0})", base, boost},
        {R"({"amount": 0, "kind": 2})", base, boost},
        {R"({"kind": 3, "amount": 1})", {1, 3, 1}, ""},
        {R"({"amount": 0, "kind": 1})", {1, 1, 0}, ""},
        {R"({"kind": 17, "amount": 0})", {1, 17, 0}, ""},
        {R"({"kind": 1, "amount": 20000})", {1, 1, 20000}, ""},
        {R"({"kind": 1, "amount": 20001})", {1, 1, 40}, range},
        {R"({"kind": 0, "amount": 0})", {1, 0, 0}, ""},
        {R"({"kind": 18, "amount": 7})", {1, 3, 7}, kinds("18")},
        {R"({"kind": -1})", base, kinds("-1")},
    };
    std::string members;
    // One item per case, named by its index, so a single load covers the whole table.
    for (size_t i = 0; i < sizeof cases / sizeof *cases; i++)
        members += (i ? "," : "") + std::string("\"c") + std::to_string(i) + "\": {\"base\": " +
                   std::to_string(ITEM_POTION) + ", \"name\": {\"eng\": \"C\"}, \"effect\": " + cases[i].effect + "}";
    const std::string path = items("m", members);
    ASSERT_EQ(load({"m"}), (int)(sizeof cases / sizeof *cases)) << log;
    for (size_t i = 0; i < sizeof cases / sizeof *cases; i++) {
        SCOPED_TRACE(cases[i].effect);
        // Ids go by name order, where c10 and c11 sort before c2, so the item is found by its name
        // and not by counting up from 403.
        const std::string name = "m:c" + std::to_string(i);
        const ItemEffect* fx = static_cast<const ItemEffect*>(ITEM_FUNCS.get(itemExtIdOf(name.c_str()))->data);
        EXPECT_EQ(fx->kind, cases[i].want.kind);
        EXPECT_EQ(fx->amount, cases[i].want.amount);
        EXPECT_EQ(fx->flags, cases[i].want.flags);
        const std::string head = "[items] " + path + " item \"" + name + "\" ";
        // Where nothing is to be said, no line may begin with this item's name, whatever its
        // reason.
        if (cases[i].said.empty())
            EXPECT_EQ(log.find(head), std::string::npos) << log;
        else
            EXPECT_TRUE(logged(head + cases[i].said)) << log;
    }
    // The written notes say this rule: the items' reference copy, with the
    // items that take an effect, and the item_effects table's kind and amount.
    const std::string fields = itemExtType()->refNote;
    const char* kindZero = "What the status menu does: 0 nothing, it refuses the item, as it does the game's battle "
                           "items, which act by their item id; 1 heals amount HP;";
    for (const char* part : {"effect {amount 0..20000 (1 or more for a stat boost, kind 2..16), kind 0..17 (",
                             "kind 0..17 (what the status menu does: 0 nothing, it refuses the item, as it does the "
                             "game's battle items, which act by their item id; 1 heals amount HP;",
                             "only for an item based on one listed here with an \"effect\" (the usable items, which "
                             "begin at id 43 and take in the card boosters)"})
        EXPECT_NE(fields.find(part), std::string::npos) << part << "\n" << fields;
    const TmTable effects = gameTableItemEffects();
    // The fields are reached by position, so their names are asserted first; a field put in before
    // them would otherwise have the limits checked on the wrong one.
    const TmField& kind = effects.fields[1];
    ASSERT_STREQ(kind.name, "kind");
    EXPECT_EQ(kind.min, 0);
    EXPECT_EQ(kind.max, 17);
    // Position 0 means that the note begins with this text and does not merely contain it.
    EXPECT_EQ(std::string(kind.note).find(kindZero), 0u) << kind.note;
    const TmField& amount = effects.fields[2];
    ASSERT_STREQ(amount.name, "amount");
    EXPECT_EQ(amount.min, 0);
    EXPECT_EQ(amount.max, 20000);
    EXPECT_NE(std::string(amount.note).find("never 0 for kinds 2-16"), std::string::npos) << amount.note;
}

TEST_F(ItemExt, WithoutAddedItemsTheOperationsAnswerTheGamesWay) {
    ASSERT_EQ(load({}), 0);
    // With nothing added the table of operations keeps the game's own functions, which comparing
    // the addresses shows.
    EXPECT_EQ(ITEM_FUNCS.get, itemGet);
    EXPECT_EQ(itemExtIdOk(0), 1);
    EXPECT_EQ(itemExtIdOk(402), 1);
    EXPECT_EQ(itemExtIdOk(403), 0);
    items("m", "\"a\": {\"base\": 5, \"name\": {\"eng\": \"A\"}}");
    ASSERT_EQ(load({"m"}), 1);
    // An id nobody added is answered with item 1, not with null, so the returned row does not tell
    // whether the id exists; itemExtIdOk does.
    EXPECT_EQ(ITEM_FUNCS.get(404), ITEM_FUNCS.get(1));  // an id no mod added
    EXPECT_EQ(itemExtIdOk(403), 1);
    EXPECT_EQ(itemExtIdOk(404), 0);
    // A second load starts from the game's operations, never wrapping its own.
    ASSERT_EQ(load({"m"}), 1);
    itemExtReset();
    // This would fail if the second load had saved the first load's function as the game's own.
    EXPECT_EQ(ITEM_FUNCS.get, itemGet);
    EXPECT_EQ(ITEM_FUNCS.list, itemList);
}

TEST_F(ItemExt, ListsShowHeldAddedItemsAfterTheGamesOwn) {
    items("m", "\"a\": {\"base\": 5, \"name\": {\"eng\": \"A\"}}, \"b\": {\"base\": 5, \"name\": {\"eng\": \"B\"}},"
               "\"c\": {\"base\": 10, \"name\": {\"eng\": \"C\"}}");
    ASSERT_EQ(load({"m"}), 3);
    // The potion is counted in the game's array and 403 in the extended storage; the list joins
    // the two, the game's ids first. 404 is left out because none is held.
    GAME.itemsCard[ITEM_POTION] = 2;
    *pcItemCountRef(403) = 1;  // b (404) is held in zero count
    int32_t out[EXT_ITEM_FIRST];
    int32_t n = ITEM_FUNCS.list(ITEM_LIST_USABLE, out);
    ASSERT_EQ(n, 2);
    EXPECT_EQ(out[0], ITEM_POTION);
    EXPECT_EQ(out[1], 403);
    // A worn added weapon shows in the list that asks for worn items too.
    *pcItemEquippedRef(405) = 1;
    // 405 is worn while its count is 0, so it is missing here and appears when ITEM_LIST_WORN is
    // added.
    EXPECT_EQ(ITEM_FUNCS.list(ITEM_LIST_WEAPONS, out), 0);
    ASSERT_EQ(ITEM_FUNCS.list(ITEM_LIST_WEAPONS | ITEM_LIST_WORN, out), 1);
    EXPECT_EQ(out[0], 405);
}

TEST_F(ItemExt, ListsStopAtTheCallersRoom) {
    std::string members;
    // 420 held items are more than the EXT_ITEM_FIRST entries that callers provide. The list call
    // takes no size, so it has to stop at that number by itself.
    for (int i = 0; i < 420; i++)
        members += (i ? "," : "") + std::string("\"p") + std::to_string(1000 + i) + "\": {\"base\": 5, \"name\": {\"eng\": \"P\"}}";
    items("m", members);
    ASSERT_EQ(load({"m"}), 420);
    for (int i = 0; i < 420; i++) *pcItemCountRef(403 + i) = 1;
    // The eight spare entries hold -7, so a write past the limit shows up as a changed value
    // instead of landing outside the vector.
    std::vector<int32_t> out(EXT_ITEM_FIRST + 8, -7);
    EXPECT_EQ(ITEM_FUNCS.list(ITEM_LIST_USABLE, out.data()), EXT_ITEM_FIRST);
    EXPECT_EQ(out[EXT_ITEM_FIRST], -7);
}

// Ids are given out anew at each load, so a save cannot depend on them: the chunk has to find its
// item again by name.
TEST_F(ItemExt, ASaveKeepsItsAddedItemWhenAThirdModShiftsTheIds) {
    items("aa", "\"gem\": {\"base\": 5, \"name\": {\"eng\": \"Gem\"}}");
    items("cc", "\"orb\": {\"base\": 5, \"name\": {\"eng\": \"Orb\"}}");
    ASSERT_EQ(load({"aa", "cc"}), 2);
    ASSERT_EQ(itemExtIdOf("cc:orb"), 404);
    *pcItemCountRef(404) = 3;
    // The first call has no buffer and returns the size needed; the second one writes. Both must
    // run before the next load, while 404 still means cc:orb.
    std::vector<uint8_t> chunk(pcExtStateEncode(nullptr, 0));
    ASSERT_FALSE(chunk.empty());
    pcExtStateEncode(chunk.data(), chunk.size());
    // bb sorts between aa and cc, so the axe takes 404 and the orb moves to 405.
    items("bb", "\"axe\": {\"base\": 10, \"name\": {\"eng\": \"Axe\"}}");
    ASSERT_EQ(load({"aa", "bb", "cc"}), 3);
    ASSERT_EQ(itemExtIdOf("cc:orb"), 405);
    // Clears the counts in memory, so the 3 found at 405 can come from the chunk alone. 404 must
    // read 0, or the axe would inherit the orb's count.
    pcExtStateReset();
    EXPECT_EQ(pcExtStateDecode(chunk.data(), chunk.size()), 0);
    EXPECT_EQ(*pcItemCountRef(405), 3);
    EXPECT_EQ(*pcItemCountRef(404), 0);
}

TEST_F(ItemExt, TheIdLinesAtTheModsLevel) {
    items("m", "\"a\": {\"base\": 5, \"name\": {\"eng\": \"A\"}}");
    // Set before the load, because the line is written while the load gives out the ids.
    plogSetSettings(PLOG_MODS, "items");
    ASSERT_EQ(load({"m"}), 1);
    EXPECT_TRUE(logged("[items] item m:a = id 403 (based on 5)\n")) << log;
}

}  // namespace
