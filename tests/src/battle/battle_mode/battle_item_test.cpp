// Battle items: each acts by its base number, shows its line, and is taken
// from the stock at the end; a grid of cases is replayed by an independent
// python3 model of the item rules and the follow-up table.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "battle/battle_mode/action.h"
#include "engine/content.h"
#include "fixtures/disc_builder.h"
#include "src/battle/battle_mode/tech_play_env.h"
#include "qzk_test_paths.h"

namespace {

using namespace qzktest;
using Lines = std::vector<std::string>;

// The player's side gets a second fighter, a copy of the first under id 101, so that items for the
// whole party have someone besides the active fighter to act on. Tests give an item its data and
// stock, use it, and compare the shown lines and the fighters' fields with what they expect.
class BattleItems : public TechPlayEnv {
  protected:
    void SetUp() override {
        TechPlayEnv::SetUp();
        BattleState& s = FIGHTSTG_battle.state;
        s.fighters[0][1] = s.fighters[0][0];
        s.fighters[0][1].id = 101;
    }
    // Item `id` with this amount, `stock` of it held.
    void give(int32_t id, uint16_t amount, int8_t stock = 5) {
        // The address for ITEMS is taken after the push, so it points at where the new entry now
        // lives. Item ids start at 1 and the table at 0, hence the id - 1.
        effects.push_back(ItemEffect{0x03, 0, amount});
        ITEMS[id - 1].data = &effects.back();
        *pcItemCountRef(id) = stock;
    }
    // The active fighters' names by side, for the model's pages.
    std::string names() const {
        // The names go out with each record because the shown pages contain them and the model has
        // to build the same text.
        return "\"names\":[\"" + fighterName(SIDE_PLAYER, 0) + "\",\"" + fighterName(SIDE_ENEMY, 0) + "\"]";
    }
    int32_t use(int32_t id) { return runToEnd(FIGHTSTG_startItem(id)); }
    std::vector<ItemEffect> effects = std::vector<ItemEffect>();

  public:
    // ITEMS holds raw pointers into this vector, so it must not move its entries. Up to 64 gives
    // they stay put; past that, an item has to be given again right before it is used, as the grid
    // does.
    BattleItems() { effects.reserve(64); }
};

TEST_F(BattleItems, EachBaseActsShowsItsLineAndIsTaken) {
    struct Case {
        const char* name;
        int32_t item;
        uint16_t amount;
        std::function<void(BattleItems&)> setUp;
        Lines want;  // after the announcement
        std::function<void(BattleItems&)> check;
    } cases[] = {
        {"heal: the missing 120 of 500", 43, 500, [](BattleItems& t) { t.partner().hp = 380; }, {"8 0 120 0"},
         [](BattleItems& t) { EXPECT_EQ(t.partner().hp, 500); }},
        {"heal at full HP", 44, 500, [](BattleItems&) {}, {"1 47 0 0"}, [](BattleItems&) {}},
        {"poison cure on a paralysed partner", 66, 0, [](BattleItems& t) { t.partner().flags = STATUS_PARALYSIS; },
         {"1 47 0 0"}, [](BattleItems& t) { EXPECT_EQ(t.partner().flags, STATUS_PARALYSIS); }},
        {"the cure of all", 69, 0,
         [](BattleItems& t) {
             // Both statuses are inflicted through the battle's own functions, and the sleep flag
             // is then set directly, so the cure has a flag to clear as well as whatever events
             // the two calls queued.
             FIGHTSTG_inflictPoison(SIDE_PLAYER, 0, 9);
             FIGHTSTG_inflictSleep(SIDE_PLAYER, 0, 9);
             t.partner().flags |= STATUS_SLEEP;
         },
         {"2 44 0 0"},
         [](BattleItems& t) {
             EXPECT_EQ(t.partner().flags, 0);
             // Clearing the flags is not enough: an event left in the queue would still come due
             // for a status the fighter no longer has.
             EXPECT_EQ(t.queued(EVENT_POISON) + t.queued(EVENT_SLEEP_END), 0);
         }},
        {"half HP and MP", 71, 0,
         [](BattleItems& t) {
             t.partner().hp = 100;
             t.partner().mp = 150;
         },
         {"2 59 0 0"},
         [](BattleItems& t) {
             // Half of 500 is 250, so 100 becomes 350. MP rises by only 50, since it stops at 200.
             EXPECT_EQ(t.partner().hp, 350);
             EXPECT_EQ(t.partner().mp, 200);
         }},
        {"strength up, defense down", 73, 64,
         [](BattleItems&) {
             playRules().stats[0].stats[0] = 100;
             playRules().stats[0].stats[1] = 100;
         },
         {"2 60 0 0"},
         [](BattleItems& t) {
             // An amount of 128 would be the whole stat, so 64 gives 100 * 64 / 128 = 50. The
             // price is an eighth of the other stat: 12.5, cut toward zero to 12.
             EXPECT_EQ(t.partner().boosts[0], 50);
             EXPECT_EQ(t.partner().boosts[1], -12);
             EXPECT_EQ(t.queued(EVENT_BOOST_END) + t.queued(EVENT_BOOST_END + 1), 2);
         }},
        {"the special mark", 75, 0, [](BattleItems&) {}, {"2 62 0 0"},
         [](BattleItems& t) { EXPECT_EQ(t.partner().special, 1); }},
        {"gauge 900 + 200 stops at 999", 76, 200, [](BattleItems&) { BATTLE_SETUP.gauges[0] = 900; }, {"2 63 0 0"},
         [](BattleItems& t) {
             // 900 + 200 would be 1100, so the gauge is held at 999, and filling it by an item
             // queues no blast event.
             EXPECT_EQ(BATTLE_SETUP.gauges[0], 999);
             EXPECT_EQ(t.queued(EVENT_BLAST), 0);
         }},
        {"a fixed element", 79, 0, [](BattleItems&) {}, {"1 101 0 0"},
         [](BattleItems&) {
             // The element follows from the item's id: 79 - 75 = 4. The random element test relies
             // on the same offset.
             EXPECT_EQ(FIGHTSTG_battle.state.boost.element, 4);
             EXPECT_EQ(FIGHTSTG_battle.state.boost.amount, 64);
         }},
        {"drain 80 of 100/400 plays the second script", 85, 0,
         [](BattleItems& t) {
             t.foe().hp = 100;
             t.foe().maxHp = 400;
             t.partner().hp = 300;
         },
         {"20 16 80 0"},
         [](BattleItems& t) {
             // The drain is a fifth of the enemy's maximum, 400 / 5 = 80, not of its current HP.
             // The enemy survives with 20, so the partner gains the same 80 and a second script
             // plays.
             EXPECT_EQ(t.foe().hp, 20);
             EXPECT_EQ(t.partner().hp, 380);
             EXPECT_EQ(t.noted("script"), 2);
         }},
        {"drain of 80/400 knocks out", 85, 0,
         [](BattleItems& t) {
             t.foe().hp = 80;
             t.foe().maxHp = 400;
             t.partner().hp = 300;
         },
         {"4 16 80 0"},
         [](BattleItems& t) {
             EXPECT_EQ(t.foe().hp, 0);
             // Here the same 80 is all the enemy has. A drain that knocks out gives the user
             // nothing, shows the plain damage line and stops after the first script.
             EXPECT_EQ(t.partner().hp, 300);
             EXPECT_EQ(t.queued(EVENT_KNOCK_OUT), 1);
             EXPECT_EQ(t.noted("script"), 1);
         }},
        {"drain blocked", 85, 0, [](BattleItems&) { BATTLE_SETUP.blocks[5] = 1; }, {"1 47 0 0"},
         [](BattleItems& t) { EXPECT_EQ(t.foe().hp, 5000); }},
        {"weaken 100/80: +30, -40", 87, 0,
         [](BattleItems&) {
             playRules().stats[1].stats[0] = 100;
             playRules().stats[1].stats[1] = 80;
         },
         {"2 64 16 0"},
         [](BattleItems& t) {
             // The first stat goes up while the second goes down: with these numbers 30 is three
             // tenths of 100 and 40 is half of 80.
             EXPECT_EQ(t.foe().boosts[0], 30);
             EXPECT_EQ(t.foe().boosts[1], -40);
         }},
        {"swap 100/60: -40", 88, 0,
         [](BattleItems&) {
             // The swap lowers the first stat to the second: 60 - 100 = -40. The next case would
             // need 20 - 100 = -80 but is held at -50, half of the 100, and equal stats leave
             // nothing to lower.
             playRules().stats[1].stats[0] = 100;
             playRules().stats[1].stats[1] = 60;
         },
         {"2 51 16 0"}, [](BattleItems& t) { EXPECT_EQ(t.foe().boosts[0], -40); }},
        {"swap 100/20: -50", 88, 0,
         [](BattleItems&) {
             playRules().stats[1].stats[0] = 100;
             playRules().stats[1].stats[1] = 20;
         },
         {"2 51 16 0"}, [](BattleItems& t) { EXPECT_EQ(t.foe().boosts[0], -50); }},
        {"swap of equals lowers nothing", 88, 0,
         [](BattleItems&) {
             playRules().stats[1].stats[0] = 70;
             playRules().stats[1].stats[1] = 70;
         },
         {"1 47 0 0"}, [](BattleItems& t) { EXPECT_EQ(t.foe().boosts[0], 0); }},
        {"enemy speed down", 89, 64, [](BattleItems&) { playRules().stats[1].stats[4] = 90; }, {"2 53 16 0"},
         [](BattleItems& t) { EXPECT_EQ(t.foe().boosts[2], -45); }},
        {"magic hit", 90, 0, [](BattleItems&) { playRules().damage[137] = 300; }, {"4 16 300 0"},
         [](BattleItems& t) { EXPECT_EQ(t.foe().hp, 4700); }},
        {"magic hit of nothing", 90, 0, [](BattleItems&) { playRules().damage[137] = 0; }, {"2 29 16 0"},
         [](BattleItems&) {}},
        {"revive the party", 70, 0,
         [](BattleItems&) { FIGHTSTG_battle.state.fighters[0][1].hp = 0; }, {"9 0 5 0"},
         [](BattleItems&) { EXPECT_EQ(FIGHTSTG_battle.state.fighters[0][1].hp, 500); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        notes.clear();
        // The copies are taken before the case's own setup, so restoring them at the end also
        // undoes what the setup changed.
        BattleFighter p0 = partner(), e0 = foe();
        give(c.item, c.amount, 5);
        c.setUp(*this);
        Lines want = {"14 0 " + std::to_string(c.item) + " 0"};
        want.insert(want.end(), c.want.begin(), c.want.end());
        const Lines wantPages = pages(want);  // a list names the fighters as they were
        // The bound makes an item whose events never finish fail here instead of passing on a
        // half-run state.
        EXPECT_LT(use(c.item), 2000);
        EXPECT_EQ(shown(), wantPages);
        EXPECT_EQ(*pcItemCountRef(c.item), 4);  // taken, whatever it did
        c.check(*this);
        partner() = p0;
        foe() = e0;
        FIGHTSTG_battle.state.fighters[0][1].hp = 500;
        playRules().stats[0] = playRules().stats[1] = BattleStats{};
        // Knock-out and boost-end events would otherwise stay queued, act during the next case and
        // spoil the counts it checks.
        memset(FIGHTSTG_events.events, 0, sizeof FIGHTSTG_events.events);
        memset(BATTLE_SETUP.blocks, 0, sizeof BATTLE_SETUP.blocks);
        FIGHTSTG_battle.state.boost = {};
    }
}

// The random item's element is proved through its text: its line must equal that of the fixed item
// for the same element. The seven draws 0 to 6 cover elements 2 to 8, which are items 77 to 83.
TEST_F(BattleItems, RandomElementLineIsTheFixedItemsLine) {
    for (int32_t draw = 0; draw < 7; draw++) {
        SCOPED_TRACE(draw);
        notes.clear();
        give(84, 0);
        {
            // The scripted draw is confined to this block, so the fixed item used later does not
            // run on it.
            ScriptedRandom random({draw});
            use(84);
        }
        const int32_t element = draw + 2;
        ASSERT_EQ(shown().size(), 2u);
        const std::string randomLine = shown()[1];
        // This has to be checked before the fixed item is used, because that overwrites the same
        // boost with its own amount.
        EXPECT_EQ(FIGHTSTG_battle.state.boost.amount, 127);
        notes.clear();
        give(element + 75, 0);
        use(element + 75);
        EXPECT_EQ(shown().at(1), randomLine);
        EXPECT_EQ(FIGHTSTG_battle.state.boost.element, element);
    }
}

// One draw decides who is confused: 1 the enemy only, 3 both, 2 nobody. Further draws are scripted
// only where someone is confused, since setting the end of the confusion takes one.
TEST_F(BattleItems, ConfusionMayTurnOnThePartner) {
    give(86, 40);
    {
        ScriptedRandom random({1, 5, 5, 5});  // the enemy only (the confusion's end draws too)
        use(86);
    }
    EXPECT_EQ(shown(), pages(Lines{"14 0 86 0", "2 32 16 0"}));
    EXPECT_EQ(foe().confusion, 40);
    EXPECT_EQ(partner().flags & STATUS_CONFUSION, 0);
    notes.clear();
    {
        ScriptedRandom random({3, 8, 8, 8});  // both
        use(86);
    }
    EXPECT_EQ(shown(), pages(Lines{"14 0 86 0", "2 32 16 0", "2 32 0 0"}));
    EXPECT_NE(partner().flags & STATUS_CONFUSION, 0);
    notes.clear();
    {
        ScriptedRandom random({2});  // neither
        use(86);
    }
    EXPECT_EQ(shown(), pages(Lines{"14 0 86 0", "1 47 0 0"}));
    // Three uses from a stock of 5 leave 2: the last one is taken although it confused nobody.
    EXPECT_EQ(*pcItemCountRef(86), 2);
}

TEST_F(BattleItems, DrainInKindSixIsAnsweredAndModItemsActAsTheirBase) {
    FIGHTSTG_battle.state.kind = 6;
    const BattleTableEntry* entry = FIGHTSTG_battleTableFunc(foe().id);
    ASSERT_NE(entry, nullptr);
    // The row is blanked first so that no leftover effect of the technique adds lines to the
    // answer; with the damage fixed at 10, the enemy's reply must read "4 0 10 0".
    row(entry->techs[1]) = TechData{};
    row(entry->techs[1]).icon = 2;
    playRules().anyDamage = 10;
    give(85, 0);
    use(85);
    EXPECT_EQ(shown(), pages(Lines{"14 0 85 0", "20 16 1000 0", "6 16 0 0", "4 0 10 0"}));
    // Without this reset the enemy could answer the mod item below as well, and its pages would
    // not match.
    FIGHTSTG_battle.state.kind = 0;

    // An item a mod adds acts as the disc item it derives from: the poison cure.
    static const int32_t bases[1] = {66};
    // Entry 0 of the list belongs to EXT_ITEM_FIRST, id 403. The announcement and the stock use
    // that own id; only the effect comes from item 66.
    pcExtStateSetItemBases(bases, 1);
    notes.clear();
    partner().flags = STATUS_POISON;
    *pcItemCountRef(EXT_ITEM_FIRST) = 2;
    use(EXT_ITEM_FIRST);
    EXPECT_EQ(shown(), pages(Lines{"14 0 403 0", "2 40 0 0"}));
    EXPECT_EQ(partner().flags, 0);
    EXPECT_EQ(*pcItemCountRef(EXT_ITEM_FIRST), 1);
    // The bases are global, so they are taken out again before another test can see them.
    pcExtStateSetItemBases(nullptr, 0);
}

// ---- The model ----

struct Lcg {
    // The fixed seed makes each run write the same cases, so a mismatch can be reproduced.
    uint32_t s = 777;
    int32_t next(int32_t n) {
        s = s * 1103515245u + 12345u;
        // The low bits of such a generator repeat after short cycles, so the lowest 8 are dropped.
        // The result lies in 0 to n - 1, and n must be at least 1.
        return (int32_t)((s >> 8) % (uint32_t)n);
    }
};

// Each record holds the state before, the state after and the shown lines. The python model works
// out the result from the first part and compares it with the rest, so a new input to a rule must
// also be written to the record.
TEST_F(BattleItems, AGridOfItemsAndFollowUpsMatchesAnIndependentModel) {
    const std::string path = discScratch("battle_items.jsonl");
    FILE* out = fopen(path.c_str(), "w");
    ASSERT_NE(out, nullptr);
    Lcg g;
    const int32_t bases[] = {43, 71, 72, 73, 74, 76, 85, 87, 88, 89};
    for (int32_t n = 0; n < 400; n++) {
        const int32_t item = bases[g.next(10)];
        const uint16_t amount = (uint16_t)g.next(600);
        BattleFighter& p = partner();
        BattleFighter& e = foe();
        // A maximum is drawn before its current value, which then never exceeds it. The partner
        // may stand at 0 HP, but the enemy has at least 1.
        p.maxHp = (int16_t)(1 + g.next(999));
        p.hp = (int16_t)g.next(p.maxHp + 1);
        p.maxMp = (int16_t)(1 + g.next(500));
        p.mp = (int16_t)g.next(p.maxMp + 1);
        e.maxHp = (int16_t)(1 + g.next(3000));
        e.hp = (int16_t)(1 + g.next(e.maxHp));
        for (int32_t k = 0; k < 3; k++) {
            // Boosts begin anywhere from -40 to 40, so an item also meets fighters already raised
            // or lowered.
            p.boosts[k] = (int16_t)(g.next(81) - 40);
            e.boosts[k] = (int16_t)(g.next(81) - 40);
        }
        for (int32_t s = 0; s < 2; s++) {
            playRules().stats[s] = BattleStats{};
            // Only the three stats that have a boost are drawn, each at least 1; the rest stay
            // zero.
            for (int32_t k : {0, 1, 4}) playRules().stats[s].stats[k] = (int16_t)(1 + g.next(300));
        }
        memset(BATTLE_SETUP.blocks, 0, sizeof BATTLE_SETUP.blocks);
        // About one case in five has a block, in one of the entries 5 to 10 that the record
        // carries.
        if (g.next(5) == 0) BATTLE_SETUP.blocks[5 + g.next(6)] = 1;
        BATTLE_SETUP.gauges[0] = (int16_t)g.next(1001);
        // p and e refer to the live fighters, which the item changes, so the values before it need
        // copies.
        const BattleFighter p0 = p, e0 = e;
        const int16_t gauge0 = BATTLE_SETUP.gauges[0];
        notes.clear();
        give(item, amount);
        use(item);
        std::string lines;
        for (const std::string& l : shown()) lines += (lines.empty() ? "\"" : ",\"") + l + "\"";
        fprintf(out,
                "{\"t\":\"item\",\"base\":%d,\"amount\":%d,\"p\":[%d,%d,%d,%d,%d,%d,%d],\"e\":[%d,%d,%d,%d,%d],"
                "\"ps\":[%d,%d,%d],\"es\":[%d,%d,%d],\"blocks\":[%d,%d,%d,%d,%d,%d],\"gauge\":%d,"
                "\"outP\":[%d,%d,%d,%d,%d],\"outE\":[%d,%d,%d,%d],\"outGauge\":%d,\"lines\":[%s],%s}\n",
                item, amount, p0.hp, p0.maxHp, p0.mp, p0.maxMp, p0.boosts[0], p0.boosts[1], p0.boosts[2], e0.hp,
                e0.maxHp, e0.boosts[0], e0.boosts[1], e0.boosts[2], playRules().stats[0].stats[0],
                playRules().stats[0].stats[1], playRules().stats[0].stats[4], playRules().stats[1].stats[0],
                playRules().stats[1].stats[1], playRules().stats[1].stats[4], BATTLE_SETUP.blocks[5],
                BATTLE_SETUP.blocks[6], BATTLE_SETUP.blocks[7], BATTLE_SETUP.blocks[8], BATTLE_SETUP.blocks[9],
                BATTLE_SETUP.blocks[10], gauge0, p.hp, p.mp, p.boosts[0], p.boosts[1], p.boosts[2], e.hp, e.boosts[0],
                e.boosts[1], e.boosts[2], BATTLE_SETUP.gauges[0], lines.c_str(), names().c_str());
        memset(FIGHTSTG_events.events, 0, sizeof FIGHTSTG_events.events);
    }
    // Follow-ups: drains, steals and the raised amounts, in code order.
    const int32_t codes[] = {2, 8, 12, 29, 32, 33, 34};
    for (int32_t n = 0; n < 200; n++) {
        // Only the fields in front of start are cleared; start and what follows it keep their
        // values and are still needed to run the action.
        memset(&FIGHTSTG_action, 0, offsetof(BattleAction, start));
        const uint8_t side = g.next(2) ? SIDE_ENEMY : SIDE_PLAYER;
        std::string marks;
        for (int32_t code : codes)
            if (g.next(3) == 0) {
                // Code 33 takes 1 to 7, code 32 a single bit, 1 or 2, and the others 1 to 200. A
                // code that is skipped stays 0 and is missing from the marks.
                action().effects[code] = (uint8_t)(code == 33 ? 1 + g.next(7) : code == 32 ? 1 << g.next(2) : 1 + g.next(200));
                marks += (marks.empty() ? "" : ",") + ("[" + std::to_string(code) + "," +
                                                        std::to_string(action().effects[code]) + "]");
            }
        action().drain = g.next(300);
        action().tech = 5;
        // The user is one of the two active fighters, so its HP is drawn by side, while MP is
        // drawn for both because a follow-up can touch either one's.
        BattleFighter& user = *battleActive(side);
        user.maxHp = (int16_t)(1 + g.next(999));
        user.hp = (int16_t)g.next(user.maxHp + 1);
        partner().maxMp = (int16_t)(1 + g.next(300));
        partner().mp = (int16_t)g.next(partner().maxMp + 1);
        foe().maxMp = (int16_t)(1 + g.next(300));
        foe().mp = (int16_t)g.next(foe().maxMp + 1);
        foe().item = (int16_t)(1 + g.next(50));
        *pcItemCountRef(foe().item) = (int8_t)(90 + g.next(10));
        // The item's id is saved too: the stock is read again by it afterwards, even if a steal
        // has changed what the enemy carries.
        const int32_t hp0 = user.hp, pmp0 = partner().mp, emp0 = foe().mp, item = foe().item,
                      stock0 = *pcItemCountRef(item);
        notes.clear();
        runToEnd(FIGHTSTG_startActionEvents(side));
        std::string lines;
        for (const std::string& l : shown()) lines += (lines.empty() ? "\"" : ",\"") + l + "\"";
        fprintf(out,
                "{\"t\":\"follow\",\"side\":%d,\"marks\":[%s],\"drain\":%d,\"user\":[%d,%d],\"pmp\":[%d,%d],"
                "\"emp\":[%d,%d],\"item\":%d,\"stock\":%d,\"outUserHp\":%d,\"outPmp\":%d,\"outEmp\":%d,"
                "\"outStock\":%d,\"lines\":[%s],%s}\n",
                side, marks.c_str(), action().drain, hp0, user.maxHp, pmp0, partner().maxMp, emp0, foe().maxMp, item,
                stock0, user.hp, partner().mp, foe().mp, *pcItemCountRef(item), lines.c_str(), names().c_str());
        memset(FIGHTSTG_events.events, 0, sizeof FIGHTSTG_events.events);
        // A follow-up can leave a status behind, and the next record would start with it without
        // saying so.
        partner().flags = foe().flags = 0;
        FIGHTSTG_events.funcs.result = 0;
    }
    // Closing writes out what is still buffered; the model reads the file by its path and would
    // miss the last records otherwise.
    fclose(out);
    std::string report;
    EXPECT_EQ(qzktest::runModel(QZK_SOURCE_DIR, "tests/src/battle/battle_mode/items_model.py", path, &report), 0) << report;
    // The space in front matters: without it "10 mismatches" would pass as well.
    EXPECT_NE(report.find(" 0 mismatches"), std::string::npos) << report;
    remove(path.c_str());
}

}  // namespace
