/*
 * Checks the battle's frame clock, its timed event queue and the delay rules that decide when an
 * event comes up. The clock tests swap in a fake frame time; the queue tests push events into an
 * emptied queue, pop or remove them, and then read the slots directly. Since pushes take free
 * slots in order, the slot numbers expected here follow from the order of the calls, so inserting
 * a push shifts the checks after it. Two tests replay the output of a Python model, while the
 * delay tests set fixed stats and script the random numbers to get exact times.
 */
#include "battle/battle_mode/battle.h"

#include <gtest/gtest.h>

#include <cstring>

#include "engine/gfx.h"
#include "src/battle/battle_env.h"
#include "qzk_test_paths.h"

namespace {

using qzktest::BattleEnv;
using qzktest::ScriptedRandom;

// What the fake frame time returns, and below how often it was asked. They are globals because the
// fake is a plain function pointer, whose lambda cannot capture locals.
int32_t frameUnits = 1;
int32_t frameAsks = 0;

TEST(BattleClock, ModesGiveTheirBattleFrames) {
    GfxFuncs saved = GFX.funcs;
    GFX.funcs.getFrameTime = [] {
        frameAsks++;
        return frameUnits;
    };
    // The first entry of frames is what setSpeed itself counts, the others come from countFrames.
    // At quarter speed with one unit per frame the first battle frame arrives on the fifth count
    // and the next one four counts later; mode 3 doubles 2 units to 4.
    struct Case {
        int32_t mode, units;
        std::vector<int32_t> frames;
    } cases[] = {
        {2, 1, {0, 0, 0, 0, 1, 0, 0, 0, 1}},
        {3, 2, {4, 4}},
        {0, 2, {2}},
        {7, 3, {3}},  // any other value runs at normal speed
        {1, 5, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        frameUnits = c.units;
        frameAsks = 0;
        FIGHTSTG_battle.setSpeed(c.mode);  // counts the first frame at once
        std::vector<int32_t> got = {FIGHTSTG_battle.frames};
        while (got.size() < c.frames.size()) {
            FIGHTSTG_battle.countFrames();
            got.push_back(FIGHTSTG_battle.frames);
        }
        EXPECT_EQ(got, c.frames);
        // Mode 1 must stand still without even reading the frame time, in setSpeed as well as in
        // countFrames.
        if (c.mode == 1) {
            EXPECT_EQ(frameAsks, 0);
        }
    }
    // Setting quarter speed again restarts its count.
    frameUnits = 1;
    // Three counts are carried by the time the speed is set again. A rest of 1 afterwards shows
    // that they were dropped and only the new first frame was counted.
    FIGHTSTG_setSpeed(2);
    FIGHTSTG_countFrames();
    FIGHTSTG_countFrames();
    FIGHTSTG_setSpeed(2);
    EXPECT_EQ(FIGHTSTG_battle.speed.rest, 1);
    // There is no fixture to undo the changes, so the global function table and speed are put back
    // by hand for the tests that follow.
    GFX.funcs = saved;
    FIGHTSTG_battle.speed = {0, 0};
}

class EventQueueTest : public BattleEnv {
  protected:
    void push(int32_t type, int32_t delay, int32_t side = -1, int32_t fighter = 0) {
        BattleEvent e = {type, delay, {side, fighter, 0, 0, 0, 0}};
        FIGHTSTG_pushEvent(&e);
    }
    // A type of 0 marks a free slot, so this counts the events still queued.
    int32_t occupied() {
        int32_t n = 0;
        for (const QueuedEvent& e : FIGHTSTG_events.events) n += e.type != 0;
        return n;
    }
};

// On equal times a non-turn event beats a turn, the lower slot wins among non-turn events, and of
// two different turns the one in the later slot wins. The table has each rule in both slot orders
// where the order could matter.
TEST_F(EventQueueTest, PopChoosesByTimeAndTheTurnTieRule) {
    struct Case {
        const char* name;
        std::vector<std::pair<int32_t, int32_t>> events;  // type, time in slot order
        int32_t popped;
        int32_t slot;
        // True when the event keeps its slot after the pop, as types 4, 6, 9 and 25 do; the others
        // are freed at once.
        bool stays;
    } cases[] = {
        {"player turn gives way to a later enemy turn", {{2, 500}, {3, 500}}, 3, 1, false},
        {"enemy turn gives way to a later player turn", {{3, 500}, {2, 500}}, 2, 1, false},
        {"poison before a turn at the same time", {{2, 300}, {9, 300}}, 9, 1, true},
        {"poison in the lower slot still first", {{9, 300}, {2, 300}}, 9, 0, true},
        {"the first non-turn event among equals", {{7, 40}, {5, 40}}, 7, 0, false},
        {"the smallest time wins", {{2, 10}, {5, 40}}, 2, 0, false},
        {"run away stays queued", {{4, 3}}, 4, 0, true},
        {"recovery stays queued", {{6, 3}}, 6, 0, true},
        {"type 25 pops nothing and stays", {{25, 3}}, 0, -1, true},
        {"type 8 is freed", {{8, 3}}, 8, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        qzktest::resetBattleRecords();
        // A marker that no case uses as a slot, so that a pop which yields nothing can be seen to
        // leave curIndex alone.
        FIGHTSTG_events.curIndex = 77;
        for (auto& e : c.events) push(e.first, e.second);
        int32_t before = occupied();
        EXPECT_EQ(FIGHTSTG_events.funcs.pop(), c.popped);
        EXPECT_EQ(FIGHTSTG_events.curIndex, c.slot >= 0 ? c.slot : 77);
        EXPECT_EQ(occupied(), c.stays ? before : before - 1);
        // Every queued time moved by the chosen event's time.
        const int32_t minTime = std::min_element(c.events.begin(), c.events.end(), [](auto a, auto b) {
                                    return a.second < b.second;
                                })->second;
        // Freed slots are skipped. With times 10 and 40 the first event is popped and the second
        // is left at 30; type 25 brings its own time down to 0 although nothing is popped.
        for (size_t i = 0; i < c.events.size(); i++) {
            if (FIGHTSTG_events.events[i].type) {
                EXPECT_EQ(FIGHTSTG_events.events[i].time, c.events[i].second - minTime);
            }
        }
    }
}

TEST_F(EventQueueTest, EmptyQueueFirstPushesAndFindsTheirEdges) {
    FIGHTSTG_events.curIndex = 5;
    FIGHTSTG_events.curType = 3;
    EXPECT_EQ(FIGHTSTG_popEvent(), 0);
    EXPECT_EQ(FIGHTSTG_events.curIndex, 5);
    EXPECT_EQ(FIGHTSTG_events.curType, 3);

    // pushFirst with delay 0 pushes the others back by 2 and goes in at 1.
    push(2, 100);
    push(3, 32766);
    BattleEvent first = {20, 0, {16, 0}};
    FIGHTSTG_pushEventFirst(&first);
    EXPECT_EQ(FIGHTSTG_events.events[0].time, 102);
    EXPECT_EQ(FIGHTSTG_events.events[1].time, 32767);  // the sum is held at 32767, not wrapped
    EXPECT_EQ(FIGHTSTG_events.events[2].time, 1);
    // This pop frees slot 2, which is why the next push is looked for there.
    EXPECT_EQ(FIGHTSTG_popEvent(), 20);

    // A delay past 16 bits is held at 32767.
    push(5, 40000);
    EXPECT_EQ(FIGHTSTG_events.events[2].time, 32767);

    // find and findNext; a miss restarts from slot 0; types outside 1-24 are never found.
    EXPECT_EQ(FIGHTSTG_findFirstEvent(3), 1);
    EXPECT_EQ(FIGHTSTG_findNextEvent(), -1);
    EXPECT_EQ(FIGHTSTG_findNextEvent(), 1);
    EXPECT_EQ(FIGHTSTG_findFirstEvent(25), -1);
    EXPECT_EQ(FIGHTSTG_findFirstEvent(0), -1);

    // A full queue drops the push.
    qzktest::resetBattleRecords();
    for (int i = 0; i < EVENT_SLOTS; i++) push(7, i);
    push(2, 0);
    EXPECT_EQ(FIGHTSTG_findFirstEvent(2), -1);
    EXPECT_EQ(occupied(), EVENT_SLOTS);
}

TEST_F(EventQueueTest, RemoveFindAndCure) {
    // The id is what makes this fighter count as present. Fighter 2 further down gets flags but no
    // id, and the cure passes it by.
    FIGHTSTG_battle.state.fighters[0][1].id = 100;
    FIGHTSTG_battle.state.fighters[0][1].flags = STATUS_SLEEP | STATUS_RESTRICT_0 | STATUS_RESTRICT_1 | STATUS_POISON;
    push(12, 50, 0, 1);
    push(16, 50, 0, 1);
    push(17, 50, 0, 1);
    push(12, 50, 0, 0);
    push(9, 50, 0, 1);
    push(2, 50);
    // Slot 0 has the same type and side but belongs to fighter 1, so the search must go on to slot
    // 3.
    EXPECT_EQ(FIGHTSTG_findEvent(12, 0, 0), 3);
    EXPECT_EQ(FIGHTSTG_events.found, 3);
    EXPECT_EQ(FIGHTSTG_findEvent(12, 16, 0), -1);

    FIGHTSTG_cureStatus(0, 1, 196);
    EXPECT_EQ(FIGHTSTG_battle.state.fighters[0][1].flags, 0);
    for (int slot : {0, 1, 2, 4}) EXPECT_EQ(FIGHTSTG_events.events[slot].type, 0) << slot;
    EXPECT_EQ(FIGHTSTG_events.events[3].type, 12);  // another fighter's

    // Cure kinds by item; an empty fighter is left alone.
    struct Cure {
        int32_t item;
        // The flags that remain of 63: item 1 takes away the bit worth 1, item 192 the bit worth
        // 2, item 195 the bit worth 4, and item 197 all six.
        uint8_t left;
    } cures[] = {{1, 62}, {192, 61}, {195, 59}, {197, 0}};
    for (const Cure& c : cures) {
        FIGHTSTG_battle.state.fighters[0][1].flags = 63;
        FIGHTSTG_cureStatus(0, 1, c.item);
        EXPECT_EQ(FIGHTSTG_battle.state.fighters[0][1].flags, c.left) << c.item;
    }
    FIGHTSTG_battle.state.fighters[0][2].flags = 63;
    FIGHTSTG_cureStatus(0, 2, 196);
    EXPECT_EQ(FIGHTSTG_battle.state.fighters[0][2].flags, 63);

    // Removal goes by side and fighter and ignores the type, so both the 12 and the 4 of fighter 0
    // go. The turn in slot 5 was pushed with side -1 and stays.
    EventKey key = {0, 0};
    push(4, 10, 0, 0);
    FIGHTSTG_removeEvents(&key);
    EXPECT_EQ(FIGHTSTG_findFirstEvent(12), -1);
    EXPECT_EQ(FIGHTSTG_findFirstEvent(4), -1);
    EXPECT_EQ(FIGHTSTG_findFirstEvent(2), 5);
}

// Each operation and the whole queue after it, against the Python model.
TEST_F(EventQueueTest, TenThousandRandomOperationsMatchTheModel) {
    std::vector<uint8_t> bytes = qzktest::queueModel(QZK_SOURCE_DIR, "queue 35 10000");
    // One record per operation: the operation in word 0, its event in words 1 to 8, the result in
    // word 10, four queue fields from word 11, then a type and a time for each slot from word 15.
    const size_t words = 11 + 4 + 2 * EVENT_SLOTS;
    ASSERT_EQ(bytes.size(), 10000 * words * 4);
    // The queue is never reset between operations, so one difference would spoil all later ones.
    // The assertions therefore stop at the first.
    for (size_t n = 0; n < 10000; n++) {
        int32_t w[words];
        memcpy(w, bytes.data() + n * words * 4, sizeof w);
        const int32_t op = w[0];
        BattleEvent e = {w[1], w[2], {w[3], w[4], w[5], w[6], w[7], w[8]}};
        int32_t r = 0;
        switch (op) {
            case 0: FIGHTSTG_events.funcs.push(&e); break;
            case 1: FIGHTSTG_events.funcs.pushFirst(&e); break;
            case 2: r = FIGHTSTG_events.funcs.pop(); break;
            case 3: r = FIGHTSTG_events.funcs.first(w[1]); break;
            case 4: r = FIGHTSTG_events.funcs.next(); break;
            case 5: r = FIGHTSTG_events.funcs.find(w[1], (uint8_t)w[3], w[4]); break;
            default: {
                EventKey key = {(uint8_t)w[3], w[4]};
                FIGHTSTG_events.funcs.remove(&key);
            }
        }
        // Operations without a result leave r at 0, and the model has to record 0 for them too.
        ASSERT_EQ(r, w[10]) << "operation " << n << " (" << op << ")";
        const EventQueue& q = FIGHTSTG_events;
        ASSERT_EQ(q.curType, w[11]) << n;
        ASSERT_EQ(q.curIndex, w[12]) << n;
        ASSERT_EQ(q.findType, w[13]) << n;
        ASSERT_EQ(q.found, w[14]) << n;
        for (int s = 0; s < EVENT_SLOTS; s++) {
            ASSERT_EQ(q.events[s].type, w[15 + 2 * s]) << n << " slot " << s;
            // The time of a free slot is left out of the comparison; only its type has to agree.
            if (q.events[s].type) {
                ASSERT_EQ(q.events[s].time, w[16 + 2 * s]) << n << " slot " << s;
            }
        }
    }
}

TEST(SpeedRule, IntegerNewtonMatchesTheModelOverTheGrid) {
    std::vector<uint8_t> bytes = qzktest::queueModel(QZK_SOURCE_DIR, "speed");
    const int32_t divs[] = {1000, 250, 2000, 2500, 3000, 3500, 4000};
    size_t n = 0;
    // Seven divisors, 1000 own speeds and 28 other speeds (0, 37, up to 999), four bytes each. The
    // loops below must keep this nesting, because n simply walks through the model's output.
    ASSERT_EQ(bytes.size(), 7u * 1000 * 28 * 4);
    for (int32_t div : divs)
        for (int32_t own = 0; own < 1000; own++)
            for (int32_t other = 0; other < 1000; other += 37, n++) {
                int32_t want;
                memcpy(&want, bytes.data() + n * 4, 4);
                ASSERT_EQ(FIGHTSTG_speedDelay(div, own, other), want) << div << " " << own << " " << other;
            }
    // Equal speeds give back the divisor itself, which the delay tests below rely on.
    for (int32_t s = 1; s < 1000; s++) ASSERT_EQ(FIGHTSTG_speedDelay(1000, s, s), 1000) << s;
}

// Both sides end up with speed 50 and spirit 30, so a delay that depends on speed comes out as its
// row's plain divisor.
class EventDelayTest : public BattleEnv {
  protected:
    void SetUp() override {
        BattleEnv::SetUp();
        partner(0, 0, 10, 100, 100, {20, 20, 30, 20, 50});
        FIGHTSTG_battle.state.fighters[0][0].id = 100;  // the base form
        enemy(0, 60, 10, 100, 16);                      // table stats 10, 20, 30, 40, 50
    }
};

TEST_F(EventDelayTest, KindsFollowTheirRows) {
    // Own spirit 30 for the partner; the enemy's resistances are 1..12.
    struct Case {
        uint8_t side;
        int32_t kind;
        // The one random number the kind may take, or -1 when it must take none.
        int32_t draw;
        uint8_t strength;
        // The sums are spelled out by their terms. Kind 2 with draw 2005 comes to 304 and is
        // raised to its floor of 1001; kind 9 is 499 + 320 - 112 + 3000 = 3707, the 40 being
        // spirit 30 plus strength 10.
        int32_t want;
    } cases[] = {
        {0, 0, -1, 0, 1000},   // equal speeds
        {0, 1, -1, 0, 250},
        {0, 3, -1, 0, 2000},
        {0, 7, -1, 0, 4000},
        {0, 2, 2005, 0, 4 + 300 > 1001 ? 4 + 300 : 1001},
        {0, 2, 1000, 0, 1300},
        {0, 8, 4095, 0, 4095},
        {0, 8, 100, 0, 2000},
        {0, 9, 499, 10, 499 + 8 * 40 - 8 * (9 + 5) + 3000},
        {0, 10, 0, 0, 8 * 30 - 8 * (10 + 4) + 3000},
        {0, 11, 0, 0, 1000 + 240 - 8 * (11 + 3)},
        {0, 12, 2000, 0, 2000 + 300 + 2000},
        {16, 12, 0, 0, 300 + 2000},  // the enemy's spirit is 30 too
        {0, 13, -1, 0, 1000},        // no row: row 0
        {0, -1, -1, 0, 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        ScriptedRandom random(c.draw >= 0 ? std::vector<int32_t>{c.draw} : std::vector<int32_t>{});
        // The strength is not an argument of getDelay: it is read from here, so it must be set
        // before the call.
        FIGHTSTG_events.funcs.statusStrength = c.strength;
        EXPECT_EQ(FIGHTSTG_events.funcs.getDelay(c.side, c.kind), c.want);
        EXPECT_EQ(random.draws(), c.draw >= 0 ? 1 : 0);
    }
    // Speed 0 (an enemy stat has no floor) waits as for a divisor of 1, and
    // extreme ratios are held at 16 bits.
    BATTLE_SETUP.enemies[0].strength = 1;  // speed 50 / 16 = 3
    EXPECT_EQ(FIGHTSTG_getEventDelay(16, 3), FIGHTSTG_speedDelay(2000, 3, 50));
    // Now the enemy's speed is 0: the partner waits 0 against it, while the enemy's own delay runs
    // into the 16-bit limit.
    BATTLE_SETUP.enemies[0].strength = 0;
    EXPECT_EQ(FIGHTSTG_getEventDelay(0, 7), 0);
    EXPECT_EQ(FIGHTSTG_getEventDelay(16, 7), 32767);
}

// Each new kind of event takes the next slot, from 0 for the player's turn to 8 for the enemy's
// weakness. A repeated call must reuse its event, and the checks for an empty next slot prove that
// it did.
TEST_F(EventDelayTest, QueueingOperationsFillTheirEvents) {
    ScriptedRandom random;
    FIGHTSTG_queuePlayerTurn(40);
    FIGHTSTG_queueEnemyTurn(50);
    FIGHTSTG_queueRecovery(0, 0, 0);
    FIGHTSTG_queueRecovery(0, 0, 0);  // already queued: only its heal grows
    EXPECT_EQ(FIGHTSTG_events.events[2].type, EVENT_RECOVERY);
    EXPECT_EQ(FIGHTSTG_events.events[2].time, 1000);
    EXPECT_EQ(FIGHTSTG_events.events[2].args[2], 189);
    EXPECT_EQ(FIGHTSTG_events.events[3].type, 0);

    FIGHTSTG_inflictPoison(16, 0, 7);
    FIGHTSTG_inflictPoison(16, 0, 9);
    // The second poisoning overwrites the 7 in the queued event instead of adding another one.
    EXPECT_EQ(FIGHTSTG_events.events[3].args[2], 9);
    EXPECT_EQ(FIGHTSTG_battle.state.fighters[1][0].flags, STATUS_POISON);

    random.add(0);
    FIGHTSTG_inflictSleep(16, 99, 12);
    const QueuedEvent& sleep = FIGHTSTG_events.events[4];
    EXPECT_EQ(sleep.type, EVENT_SLEEP_END);
    EXPECT_EQ(sleep.args[0], 16);
    // Fighter 99 does not exist; the event and the flags land on fighter 0.
    EXPECT_EQ(sleep.args[1], 0);
    EXPECT_EQ(FIGHTSTG_battle.state.fighters[1][0].sleep, 12);
    EXPECT_EQ(FIGHTSTG_battle.state.fighters[1][0].flags, STATUS_POISON | STATUS_SLEEP);
    EXPECT_EQ(FIGHTSTG_events.funcs.statusStrength, 12);

    FIGHTSTG_inflictConfusion(0, 0, 30);  // not from a technique: kind 8, strength kept
    EXPECT_EQ(FIGHTSTG_events.funcs.statusStrength, 12);
    EXPECT_EQ(FIGHTSTG_events.events[5].type, EVENT_CONFUSION_END);
    EXPECT_EQ(FIGHTSTG_events.events[5].time, 2000);

    // A restriction of effect power 255 would pass 16 bits: held at 32767.
    content->techs[40].effect = 14;
    content->techs[40].effectPower = 255;
    // The edited technique only counts once the content is built and installed again. Technique 41
    // is entry 40, as the numbers start from 1.
    GameContent c = content->content();
    gameContentInstall(&c);
    random.add(100);
    FIGHTSTG_startRestriction(41);
    EXPECT_EQ(FIGHTSTG_events.events[6].type, EVENT_RESTRICT_END + 1);
    EXPECT_EQ(FIGHTSTG_events.events[6].time, 32767);
    EXPECT_EQ(FIGHTSTG_events.events[6].args[2], 1);
    EXPECT_EQ(FIGHTSTG_battle.state.fighters[0][0].flags, STATUS_RESTRICT_1 | STATUS_CONFUSION);

    FIGHTSTG_queueClearField(50000);
    EXPECT_EQ(FIGHTSTG_events.events[7].time, 32767);
    // A later call replaces the time even when the new one is shorter.
    FIGHTSTG_queueClearField(5);
    EXPECT_EQ(FIGHTSTG_events.events[7].time, 5);
    EXPECT_EQ(FIGHTSTG_events.events[8].type, 0);

    FIGHTSTG_weakenEnemy();
    EXPECT_EQ(FIGHTSTG_battle.state.weakened, 1);
    EXPECT_EQ(FIGHTSTG_battle.state.fighters[1][0].boosts[1], -21);
    EXPECT_EQ(FIGHTSTG_battle.state.fighters[1][0].boosts[3], -17);
    EXPECT_EQ(FIGHTSTG_events.events[8].time, 3000);
    // Ending the weakness early does not remove its event but moves it up to time 1, so that it
    // still comes out through the queue.
    FIGHTSTG_endEnemyWeakness();
    EXPECT_EQ(FIGHTSTG_events.events[8].time, 1);

    FIGHTSTG_endBattle(2);
    EXPECT_EQ(FIGHTSTG_events.funcs.result, 2);
    // The battle's end must overtake everything queued, including the weakness at time 1 and the
    // field at 5.
    EXPECT_EQ(FIGHTSTG_popEvent(), EVENT_BATTLE_END);

    // Auto-recovery end: a second call only moves the first one's time.
    random.add(1000);
    random.add(1500);
    FIGHTSTG_queueAutoRecoverEnd(0);
    // The slot is looked up rather than assumed, since the pop above has changed which ones are
    // free.
    const int32_t at = FIGHTSTG_findFirstEvent(EVENT_AUTO_RECOVER_END);
    ASSERT_GE(at, 0);
    // The scripted 1000 plus 300; the second call draws 1500 and so moves the same event to 1800.
    EXPECT_EQ(FIGHTSTG_events.events[at].time, 1300);
    EXPECT_EQ(FIGHTSTG_events.events[at].args[2], 189);
    FIGHTSTG_queueAutoRecoverEnd(0);
    EXPECT_EQ(FIGHTSTG_events.events[at].time, 1800);
    EXPECT_EQ(FIGHTSTG_findNextEvent(), -1);

    // Blast tiers take rows 3-7; a tier past them takes the last.
    qzktest::resetBattleRecords();
    // The delay is worked out from both speeds, so the two fighters are set up again after the
    // reset.
    partner(0, 0, 10, 100, 100, {20, 20, 30, 20, 50});
    FIGHTSTG_battle.state.fighters[0][0].id = 100;
    enemy(0, 60, 10, 100, 16);
    FIGHTSTG_queueBlastEnd(9);
    // The same 4000 that kind 7 gives at equal speeds.
    EXPECT_EQ(FIGHTSTG_events.events[0].time, 4000);
}

}  // namespace
