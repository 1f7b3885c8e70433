// The battle pilot over synthetic menu tasks on the heap: the ranks between
// tasks, the technique menu stepping past techniques too dear back to an
// attack and to the technique again next turn, the switch menu's
// knocked-out partner, a key script's battle plan with the item menu, and a
// battle script that takes the command choice over.
#include "pc/pad_players.h"

#include "battle/battle_mode/menu.h"
#include "battle/battle_mode/message.h"
#include "engine/heap.h"
#include "engine/task.h"
#include "pc/battle_trace.h"
#include "pc/pad_script.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

class BattlePilot : public ::testing::Test {
  protected:
    Battle savedBattle;
    BattleFuncs savedFuncs;

    void SetUp() override {
        savedBattle = FIGHTSTG_battle;
        savedFuncs = FIGHTSTG_battleFuncs;
        FIGHTSTG_battle.state = BattleState{};
        FIGHTSTG_battleFuncs.getTechCost = [](uint8_t, int32_t tech) { return tech * 10; };
        padPlayersReset();
        battleTraceReset();
    }
    void TearDown() override {
        HEAP.freeByTag(HEAP_TAG_MODE);
        FIGHTSTG_battle = savedBattle;
        FIGHTSTG_battleFuncs = savedFuncs;
        padPlayersReset();
        padScriptReset();
        unsetenv("QZK_BATTLE_SCRIPT");
        battleTraceReset();
    }

    template <class T>
    T* task(TaskUpdate update, int children) {
        Task* t = createTask(update, sizeof(T), children * (int)sizeof(Task*));
        EXPECT_NE(t, nullptr);
        t->state = TASK_RUNNING;
        return reinterpret_cast<T*>(t);
    }
    MenuCursor* cursor(Task* owner, int sel, int count) {
        auto* c = static_cast<MenuCursor*>(HEAP.allocZeroed(sizeof(MenuCursor), HEAP_TAG_MODE));
        c->sel = sel;
        c->params.count = count;
        owner->children[0] = &c->task;
        return c;
    }
    std::string decide(std::string* reason = nullptr) {
        const char* key = nullptr;
        const char* why = padAutoDecide(&key);
        if (reason) *reason = why ? why : "";
        return key ? key : "";
    }
    void expectDecision(const char* key, const char* reason) {
        std::string why;
        EXPECT_EQ(decide(&why), key);
        EXPECT_EQ(why, reason);
    }
};

TEST_F(BattlePilot, AWaitingMessageOutranksTheCommandMenu) {
    auto* menu = task<CommandMenu>(FIGHTSTG_updateCommandMenu, 8);
    cursor(&menu->task, 0, COMMAND_ROWS);
    auto* box = task<BattleMessageBox>(FIGHTSTG_updateMessage, 2);
    std::string reason;
    EXPECT_EQ(decide(&reason), "down");
    box->task.substate = MESSAGE_WAIT_CONFIRM;
    EXPECT_EQ(decide(&reason), "cross");
    EXPECT_EQ(reason, "message waits");
    box->task.paused = 1;  // a held task proposes nothing
    EXPECT_EQ(decide(&reason), "down");
    EXPECT_EQ(reason, "command menu");
    menu->task.state = TASK_LEAVING;
    EXPECT_EQ(decide(), "");
}

TEST_F(BattlePilot, TechniquesTooDearLeadToAnAttackAndTechAgainNextTurn) {
    BattleFighter& f = FIGHTSTG_battle.state.fighters[0][0];
    f.id = 5, f.hp = 40, f.mp = 15;
    auto* menu = task<CommandMenu>(FIGHTSTG_updateCommandMenu, 8);
    MenuCursor* cmd = cursor(&menu->task, 0, COMMAND_ROWS);
    std::string reason;
    EXPECT_EQ(decide(&reason), "down");
    cmd->sel = 1;
    EXPECT_EQ(decide(&reason), "cross");
    EXPECT_EQ(reason, "command menu, Tech");
    menu->task.state = TASK_DESTROY;

    auto* tech = task<TechMenu>(FIGHTSTG_updateTechMenu, 24);
    tech->count = 3;
    tech->techs[0] = 2, tech->techs[1] = 3, tech->techs[2] = 4;  // costs 20, 30, 40
    MenuCursor* tc = cursor(&tech->task, 0, 3);
    const struct {
        int sel;
        const char* key;
        const char* reason;
    } steps[] = {{0, "down", "tech menu, not enough MP"},
                 {1, "down", "tech menu, not enough MP"},
                 {2, "triangle", "tech menu, none usable"}};
    for (const auto& s : steps) {
        tc->sel = tech->sel = s.sel;
        EXPECT_EQ(decide(&reason), s.key) << s.sel;
        EXPECT_EQ(reason, s.reason);
    }
    EXPECT_EQ(padAutoNoTech, 1);
    // A cursor that moved ahead of the menu's own row waits for the menu.
    tc->sel = 1;
    EXPECT_EQ(decide(), "");
    tech->task.state = TASK_DESTROY;

    menu->task.state = TASK_RUNNING;
    cmd->sel = 1;
    EXPECT_EQ(decide(&reason), "up");
    cmd->sel = 0;
    EXPECT_EQ(decide(&reason), "cross");
    EXPECT_EQ(reason, "command menu, Attack");
    EXPECT_EQ(padAutoNoTech, 0);
    EXPECT_EQ(decide(&reason), "down");  // next turn: Tech again

    // A fighter in a blast form pays nothing; a page moves the index by six.
    menu->task.state = TASK_DESTROY;
    tech->task.state = TASK_RUNNING;
    tc->sel = tech->sel = 0;
    f.temporary = 1;
    EXPECT_EQ(decide(&reason), "cross");
    EXPECT_EQ(reason, "tech menu, usable technique");
    f.temporary = 0;
    f.mp = 100;
    tech->page = 1;  // index 6 is past the count
    EXPECT_EQ(decide(&reason), "down");
}

TEST_F(BattlePilot, SwitchMenuSkipsAKnockedOutPartner) {
    auto* menu = task<SwitchMenu>(FIGHTSTG_updateSwitchMenu, 20);
    std::string reason;
    EXPECT_EQ(decide(&reason), "cross");
    EXPECT_EQ(reason, "no one to switch to");
    menu->count = 2;
    menu->others[0] = 1, menu->others[1] = 2;
    FIGHTSTG_battle.state.fighters[0][1].hp = 0;
    FIGHTSTG_battle.state.fighters[0][2].hp = 0;
    MenuCursor* c = cursor(&menu->task, 0, 2);
    EXPECT_EQ(decide(&reason), "down");
    EXPECT_EQ(reason, "switch menu, knocked-out partner");
    c->sel = 1;
    EXPECT_EQ(decide(&reason), "up");
    FIGHTSTG_battle.state.fighters[0][2].hp = 7;
    EXPECT_EQ(decide(&reason), "cross");
    EXPECT_EQ(reason, "switch menu, healthy partner");
    c->locked = 1;
    EXPECT_EQ(decide(), "");
    // A cursor outside the heap is skipped with its line.
    MenuCursor outside{};
    menu->task.children[0] = &outside.task;
    testing::internal::CaptureStderr();
    EXPECT_EQ(decide(), "");
    EXPECT_NE(testing::internal::GetCapturedStderr().find("is not a live heap block; skipped"), std::string::npos);
}

TEST_F(BattlePilot, SwitchInAndResultsMessages) {
    auto* in = task<SwitchInMenu>(FIGHTSTG_updateSwitchInMenu, 16);
    std::string reason;
    EXPECT_EQ(decide(), "");
    in->task.step = 1;
    EXPECT_EQ(decide(&reason), "cross");
    EXPECT_EQ(reason, "switch-in Vaskrel pick");
    in->task.substate = 1;
    EXPECT_EQ(decide(&reason), "cross");
    EXPECT_EQ(reason, "switch-in choice");
}

// Turn by turn: attack, item (an empty item menu is left, a usable item
// taken), run away, then the pilot's own choice; a proposal that loses to a
// waiting message does not spend the plan's turn.
TEST_F(BattlePilot, APlanNamesEachTurnsCommand) {
    snprintf(padBattlePlan, sizeof padBattlePlan, "%s", "air");
    auto* menu = task<CommandMenu>(FIGHTSTG_updateCommandMenu, 8);
    MenuCursor* cmd = cursor(&menu->task, 0, COMMAND_ROWS);
    auto* box = task<BattleMessageBox>(FIGHTSTG_updateMessage, 2);
    box->task.substate = MESSAGE_WAIT_CONFIRM;
    expectDecision("cross", "message waits");
    EXPECT_EQ(padBattlePlanAt, 0);
    box->task.state = TASK_DESTROY;
    expectDecision("cross", "command menu, Attack");
    EXPECT_EQ(padBattlePlanAt, 1);
    EXPECT_EQ(decide(), "down");
    cmd->sel = 4;
    expectDecision("cross", "command menu, Item");
    menu->task.state = TASK_DESTROY;

    auto* items = task<ItemMenu>(FIGHTSTG_updateItemMenu, 12);
    MenuCursor* ic = cursor(&items->task, 0, 1);
    expectDecision("triangle", "item menu, nothing usable");
    items->count = 1;
    expectDecision("cross", "item menu, usable item");
    ic->locked = 1;
    EXPECT_EQ(decide(), "");
    items->task.state = TASK_DESTROY;

    menu->task.state = TASK_RUNNING;
    EXPECT_EQ(decide(), "down");
    cmd->sel = 5;
    expectDecision("cross", "command menu, Run away");
    EXPECT_EQ(padBattlePlanAt, 3);
    EXPECT_EQ(decide(), "up");  // the plan is spent: a technique
    cmd->sel = 1;
    expectDecision("cross", "command menu, Tech");
}

// With QZK_BATTLE_SCRIPT the script picks each command: the pilot leaves the
// command row alone and still answers a waiting message.
TEST_F(BattlePilot, ABattleScriptChoosesTheCommands) {
    setenv("QZK_BATTLE_SCRIPT", "a", 1);
    battleTraceFrame();
    ASSERT_EQ(battleTraceScripted(), 1);
    auto* menu = task<CommandMenu>(FIGHTSTG_updateCommandMenu, 8);
    cursor(&menu->task, 1, COMMAND_ROWS);
    EXPECT_EQ(decide(), "");
    auto* box = task<BattleMessageBox>(FIGHTSTG_updateMessage, 2);
    box->task.substate = MESSAGE_WAIT_CONFIRM;
    EXPECT_EQ(decide(), "cross");
}

}  // namespace
