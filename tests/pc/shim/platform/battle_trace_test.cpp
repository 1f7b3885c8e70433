// The battle trace and forcing: the settings' number forms, the script, which
// settings wrap what, the forcing at a default battle request, the queue
// trace with its repeat rule, the re-wrap at each battle entry and the
// scripted turns over a synthetic player turn task.
#include "pc/battle_trace.h"

#include "battle/battle_mode/battle.h"
#include "battle/battle_mode/menu.h"
#include "battle/normal_battle/turn_loop.h"
#include "engine/game_state.h"
#include "engine/heap.h"
#include "fixtures/gfx/served_files.h"
#include "engine/party.h"
#include "engine/random.h"
#include "engine/task.h"
#include "pc/partner_registry.h"
#include "pc/state_scope.h"
#include "shared/battle_records.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The fixture unsets these before and after each test, so a value from the shell or an earlier
// test can't change a result. A test that sets another variable must add it here.
const char* const kVars[] = {"QZK_BATTLE_EVENT_LOG", "QZK_BATTLE_LEAD",  "QZK_BATTLE_FORM",
                             "QZK_BATTLE_ENEMY",     "QZK_BATTLE_SEED",  "QZK_BATTLE_PARALYZE",
                             "QZK_BATTLE_SCRIPT",    "QZK_BATTLE_PARTY_HP", "QZK_BATTLE_ENEMY_LIST",
                             "QZK_TRACE_TEST"};

std::vector<std::pair<int, int>> gRequests;
std::vector<int> gSeeds;
int gPopType, gParalysisLost;
VaskrelData gForm;

// Saves the game's global tables by value and puts recording functions in their place. The trace
// wraps whatever pointers it finds at its first frame after a reset, so a test sets its variables
// first, then calls frame(), then goes through the wrapped pointers.
class BattleTrace : public ::testing::Test {
  protected:
    GameState savedGame;
    EventQueue savedEvents;
    BattleFuncs savedFuncs;
    Battle savedBattle;
    Random savedRandom;
    TaskRegistry savedRegistry;
    VaskrelData* (*savedGet)(int32_t) = nullptr;
    std::vector<Partner> savedPartners;

    void SetUp() override {
        savedGame = GAME;
        savedEvents = FIGHTSTG_events;
        savedFuncs = FIGHTSTG_battleFuncs;
        savedBattle = FIGHTSTG_battle;
        savedRandom = RANDOM;
        savedRegistry = TASK_REGISTRY;
        savedGet = GET_VASKREL;
        savedPartners.assign(pcPartners, pcPartners + pcPartnerCount());
        for (const char* v : kVars) unsetenv(v);
        gRequests.clear();
        gSeeds.clear();
        GAME.funcs.requestMode = [](int32_t mode, int32_t arg) { gRequests.push_back({mode, arg}); };
        RANDOM.seed = [](int32_t v) { gSeeds.push_back(v); };
        FIGHTSTG_events.funcs.pop = [] { return (int32_t)gPopType; };
        FIGHTSTG_battleFuncs.testParalysis = [](uint8_t) { return (int32_t)gParalysisLost; };
        FIGHTSTG_battle.state = BattleState{};
        battleTraceReset();
    }
    // Copies every saved table back whole, which also undoes wrapped pointers, forced party
    // members and enemies. Partners are copied into the live array, since pcPartners itself is not
    // saved as a pointer.
    void TearDown() override {
        battleTraceReset();
        for (const char* v : kVars) unsetenv(v);
        HEAP.freeByTag(HEAP_TAG_MODE);
        std::copy(savedPartners.begin(), savedPartners.end(), pcPartners);
        GET_VASKREL = savedGet;
        TASK_REGISTRY = savedRegistry;
        RANDOM = savedRandom;
        FIGHTSTG_battle = savedBattle;
        FIGHTSTG_battleFuncs = savedFuncs;
        FIGHTSTG_events = savedEvents;
        GAME = savedGame;
    }
    // Runs one frame of the trace and returns what it wrote to standard error; an empty string
    // means that it stayed silent.
    std::string frame() {
        testing::internal::CaptureStderr();
        battleTraceFrame();
        return testing::internal::GetCapturedStderr();
    }
    // Calls through the pointer as it stands now, so the request meets the trace's wrapper if
    // there is one and the plain recorder if not.
    std::string request(int mode, int arg) {
        testing::internal::CaptureStderr();
        GAME.funcs.requestMode(mode, arg);
        return testing::internal::GetCapturedStderr();
    }
    std::string pop() {
        testing::internal::CaptureStderr();
        FIGHTSTG_events.funcs.pop();
        return testing::internal::GetCapturedStderr();
    }
};

bool has(const std::string& s, const char* text) { return s.find(text) != std::string::npos; }

TEST_F(BattleTrace, SettingsReadWithBasePrefixesAndSaturated) {
    // The prefix picks the base, so "010" is octal 8. Unset and empty both give the fallback -7.
    // 4000000000 is clamped to INT_MAX; cut to 32 bits it would turn into -294967296.
    const struct {
        const char* value;
        int want;
    } cases[] = {{nullptr, -7}, {"", -7},   {"12", 12},  {"0x1F", 31}, {"010", 8}, {"-3", -3},
                 {"99999999999999999999", INT_MAX}, {"-99999999999999999999", INT_MIN}, {"4000000000", INT_MAX}};
    for (const auto& c : cases) {
        if (c.value)
            setenv("QZK_TRACE_TEST", c.value, 1);
        else
            unsetenv("QZK_TRACE_TEST");
        EXPECT_EQ(battleTraceEnvInt("QZK_TRACE_TEST", -7), c.want) << (c.value ? c.value : "(unset)");
    }
}

TEST_F(BattleTrace, ScriptCommandsKeepAtMostSixteen) {
    BattleScriptCommand cmds[BATTLE_SCRIPT_MAX];
    // The first letter decides: "d" and "dd5" are form commands, "a" and "attack" are not. The
    // number after the colon counts for forms alone, so "attack:5" keeps -1 while "dd5:7" gives 7.
    // The trailing comma adds no sixth command.
    ASSERT_EQ(battleTraceParseScript("a,d:0x21,d,attack:5,dd5:7,", cmds), 5);
    const struct {
        bool form;
        int nameId;
    } want[] = {{false, -1}, {true, 0x21}, {true, -1}, {false, -1}, {true, 7}};
    for (int i = 0; i < 5; i++) {
        EXPECT_EQ(cmds[i].form, want[i].form) << i;
        EXPECT_EQ(cmds[i].nameId, want[i].nameId) << i;
    }
    std::string many;
    // Forty commands for an array of BATTLE_SCRIPT_MAX: the parser has to stop at the array's end
    // and return the number it stored.
    for (int i = 0; i < 40; i++) many += "d:1,";
    EXPECT_EQ(battleTraceParseScript(many.c_str(), cmds), BATTLE_SCRIPT_MAX);
    EXPECT_EQ(battleTraceParseScript(nullptr, cmds), 0);
    EXPECT_EQ(battleTraceParseScript("", cmds), 0);
}

TEST_F(BattleTrace, OnlyASeedWrapsTheRequestAndPrintsNothing) {
    setenv("QZK_BATTLE_SEED", "77", 1);
    // Kept to show that a seed alone leaves the event queue unwrapped; only the event log needs
    // that wrapper.
    auto* pop = FIGHTSTG_events.funcs.pop;
    EXPECT_EQ(frame(), "");
    EXPECT_EQ(FIGHTSTG_events.funcs.pop, pop);
    // Mode 0x0600 with argument 0 is the default battle request, the one kind that is forced. It
    // seeds once, and all three requests still reach the recorder with their arguments unchanged.
    EXPECT_EQ(request(0x0600, 0), "");
    EXPECT_EQ(gSeeds, std::vector<int>{77});
    EXPECT_EQ(request(0x0600, 3), "");  // another battle: passed through untouched
    EXPECT_EQ(request(0x0200, 0), "");
    EXPECT_EQ(gSeeds.size(), 1u);
    EXPECT_EQ(gRequests, (std::vector<std::pair<int, int>>{{0x0600, 0}, {0x0600, 3}, {0x0200, 0}}));
}

TEST_F(BattleTrace, NothingSetWrapsNothing) {
    auto* request = GAME.funcs.requestMode;
    setenv("QZK_BATTLE_PARALYZE", "3", 1);  // needs the event trace
    EXPECT_EQ(frame(), "");
    EXPECT_EQ(GAME.funcs.requestMode, request);
    // A player event is the kind that would bring on the forced paralysis, so the flags staying 0
    // shows that the setting did nothing.
    gPopType = 2;
    EXPECT_EQ(pop(), "");
    EXPECT_EQ(FIGHTSTG_battle.state.fighters[0][0].flags, 0);
}

TEST_F(BattleTrace, LeadSwapsIntoFirstPlace) {
    // The test writes to partner 2, so partners 0 to 2 must exist.
    ASSERT_GE(pcPartnerCount(), 3);
    setenv("QZK_BATTLE_LEAD", "2", 1);
    setenv("QZK_BATTLE_PARTY_HP", "0x30", 1);
    frame();
    // Set after frame() because the party is changed at the request, not at the frame. Lead 2
    // trades places with the first member, so 0/1/2 becomes 2/1/0 and not 2/0/1.
    GAME.party[0] = 0, GAME.party[1] = 1, GAME.party[2] = 2;
    EXPECT_TRUE(has(request(0x0600, 0), "battle-trace: party 2/1/0\n"));
    EXPECT_EQ(pcPartners[2].unlocked, 5);
    // The party hit points setting 0x30 goes into both stats[2] and stats[3].
    EXPECT_EQ(pcPartners[2].info.stats[2], 0x30);
    EXPECT_EQ(pcPartners[2].info.stats[3], 0x30);
    // Already first: it stays.
    EXPECT_TRUE(has(request(0x0600, 0), "battle-trace: party 2/1/0\n"));
    // Not a partner number: the party is left alone.
    battleTraceReset();
    // A fresh recorder, so that the next frame wraps this one and not whatever pointer the first
    // half of the test left behind.
    GAME.funcs.requestMode = [](int32_t mode, int32_t arg) { gRequests.push_back({mode, arg}); };
    setenv("QZK_BATTLE_LEAD", "999999", 1);
    frame();
    EXPECT_FALSE(has(request(0x0600, 0), "party"));
    EXPECT_EQ(GAME.party[0], 2);
}

TEST_F(BattleTrace, QueueTraceOncePerEventAndForcedParalysisOnce) {
    setenv("QZK_BATTLE_EVENT_LOG", "1", 1);
    setenv("QZK_BATTLE_PARALYZE", "4", 1);
    auto* unwrapped = FIGHTSTG_events.funcs.pop;
    frame();
    ASSERT_NE(FIGHTSTG_events.funcs.pop, unwrapped);
    request(0x0600, 0);
    // The events sit in slots 3 and 9 with gaps between, so the log has to skip empty slots. An
    // entry prints as [type@time:args], which makes {2, 40, {7, 8}} into [2@40:7,8].
    FIGHTSTG_events.events[3] = QueuedEvent{2, 40, {7, 8}};
    FIGHTSTG_events.events[9] = QueuedEvent{3, 90, {1, 0}};
    FIGHTSTG_events.curIndex = 3;
    gPopType = 2;
    std::string log = pop();
    EXPECT_TRUE(has(log, "forced paralysis strength 4\n")) << log;
    // The forced paralysis marks the fighter and queues its end first.
    EXPECT_TRUE(has(log, "#1 POP PLAYER type=2 idx=3 args=7,8 | P id=0 hp=0 fl=02 ")) << log;
    EXPECT_TRUE(has(log, "spd=-1 | E id=0")) << log;
    EXPECT_TRUE(has(log, "| q=[10@")) << log;
    EXPECT_TRUE(has(log, "][2@40:7,8][3@90:1,0]\n")) << log;
    EXPECT_EQ(pop(), "");  // the same event again, and the paralysis only once a battle
    // Another index makes this a new event, so it gets number 2; the silent repeat before it used
    // up no number.
    FIGHTSTG_events.curIndex = 9;
    gPopType = 3;
    EXPECT_TRUE(has(pop(), "#2 POP ENEMY type=3 idx=9")) << log;
    // Type 0 is no event and leaves no line.
    gPopType = 0;
    EXPECT_EQ(pop(), "");
    gParalysisLost = 1;
    testing::internal::CaptureStderr();
    // The wrapper must hand back the original's answer unchanged, besides logging the lost turn.
    EXPECT_EQ(FIGHTSTG_battleFuncs.testParalysis(0), 1);
    EXPECT_TRUE(has(testing::internal::GetCapturedStderr(), "paralysis roll side=0 turn LOST\n"));
    gParalysisLost = 0;
}

TEST_F(BattleTrace, EveryBattleEntryWrapsTheRestoredOperationsAgain) {
    // The battle overlay's scope is the program's once a main loop has run in
    // this process (its data then comes back as start-up left it), else a
    // stand-in over the queue alone.
    FIGHTSTG_events.funcs.pop = FIGHTSTG_popEvent;
    StateScope* scope = stateScopeFind("fightstg");
    // Only a scope made here may be cleared at the end; clearing the program's own would take it
    // from the tests that follow in this process.
    const bool standIn = !scope;
    if (standIn) {
        scope = stateScopeCreate("fightstg", nullptr);
        ASSERT_NE(scope, nullptr);
        stateScopeAddRange(scope, &FIGHTSTG_events, &FIGHTSTG_events + 1);
    }
    setenv("QZK_BATTLE_EVENT_LOG", "1", 1);
    frame();
    stateScopeEnter(scope);  // the overlay's data comes back, then the hook
    EXPECT_NE(FIGHTSTG_events.funcs.pop, FIGHTSTG_popEvent);
    // The game's real pop runs here, so the queue is emptied first and the single enemy event is
    // the one it can find.
    for (QueuedEvent& e : FIGHTSTG_events.events) e = QueuedEvent{};
    FIGHTSTG_events.events[0] = QueuedEvent{3, 5, {0, 0}};
    EXPECT_TRUE(has(pop(), "POP ENEMY"));
    stateScopeLeave(scope);
    // A reset trace leaves its hook in the scope, and the hook wraps nothing.
    battleTraceReset();
    stateScopeEnter(scope);
    EXPECT_EQ(FIGHTSTG_events.funcs.pop, FIGHTSTG_popEvent);
    stateScopeLeave(scope);
    if (standIn) stateScopeClear();
}

void noUpdate(Task*, Task**) {}

TEST_F(BattleTrace, AFormPickThatNeverMatchesRepeatsEveryFrame) {
    // Two commands: change into a form with name id 9, then attack. The form on offer starts with
    // name id 5, so the first can't be carried out yet.
    setenv("QZK_BATTLE_SCRIPT", "d:9,a", 1);
    GAME.mode = 0x0600;
    gForm = VaskrelData{};
    gForm.id = 40, gForm.nameId = 5;
    GET_VASKREL = [](int32_t id) { return id == 40 ? &gForm : nullptr; };
    // frame() runs the trace and not the task's update, so the test moves the turn on by hand
    // through its step, result and children.
    Task* turn = createTaskWithId(FIGHTSTG_updatePlayerTurn, sizeof(PlayerTurn), TURN_CHILDREN * sizeof(Task*),
                                  PLAYER_TURN_TASK_ID);
    ASSERT_NE(turn, nullptr);
    auto* t = reinterpret_cast<PlayerTurn*>(turn);
    turn->state = TASK_RUNNING, turn->substate = 1, turn->counter = 1;
    t->result = MENU_OPEN;
    // The result stays MENU_OPEN until a choice is made; the script waits for the menu child
    // before it writes one.
    EXPECT_EQ(frame(), "");  // no command menu yet
    turn->children[TURN_COMMANDS] = createTask(noUpdate, sizeof(Task), 0);
    EXPECT_TRUE(has(frame(), "script: player turn 1 command VASKVOLVE\n"));
    // The script answers by writing the result a menu would give: 2 for the form command, 0 for
    // attack.
    EXPECT_EQ(t->result, 2);
    // Step 1 is where the form menu is read; step 0, used again below, is where a command is
    // chosen.
    turn->step = 1;
    t->result = MENU_OPEN;
    auto* menu = reinterpret_cast<VaskvolveMenu*>(createTask(FIGHTSTG_updateVaskvolveMenu, sizeof(VaskvolveMenu), 0));
    menu->count = 2;
    menu->ids[0] = 40;  // the base form is never offered by the script
    menu->ids[1] = 40;
    turn->children[TURN_MENU] = &menu->task;
    // With no match the script neither picks another form nor goes on to the next command; the
    // result stays open.
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(frame(), "");
        EXPECT_EQ(t->result, MENU_OPEN);
    }
    // A wanted form that is offered: picked, and the attack comes next.
    gForm.nameId = 9;
    EXPECT_TRUE(has(frame(), "script: vaskvolve into vaskrel 40\n"));
    // The result is the form's id from the menu, not its position there.
    EXPECT_EQ(t->result, 40);
    turn->step = 0;
    t->result = MENU_OPEN;
    EXPECT_TRUE(has(frame(), "script: player turn 2 command ATTACK\n"));
    EXPECT_EQ(t->result, 0);
    t->result = MENU_OPEN;  // past the last command the last one repeats
    EXPECT_TRUE(has(frame(), "script: player turn 3 command ATTACK\n"));
}

// The enemy table served as file 463: rows of the chosen name id listed, the
// first one becomes the first enemy; a row after the end row is never read.
TEST_F(BattleTrace, TheEnemyComesFromTheFirstTableRowOfItsNameId) {
    ServedFiles* served = serveFilesBegin();
    // Five zeroed rows; row 3 is never filled and so serves as the end row.
    std::vector<uint8_t> file(5 * BATTLE_TABLE_RECORD, 0);
    auto row = [&](int i, int id, int nameId, int target) {
        BattleTableEntry e{};
        e.id = (int16_t)id, e.nameId = (int16_t)nameId;
        // A different target in each row shows in the log which row was taken; the -2 in the last
        // action shows that the argument is printed with its sign.
        e.actions[0].target = (uint8_t)target;
        e.actions[3].conditionArg = -2;
        memcpy(&file[i * BATTLE_TABLE_RECORD], &e, sizeof e);
    };
    row(0, 50, 7, 1);
    row(1, 51, 33, 2);
    row(2, 52, 33, 3);
    row(4, 60, 34, 4);  // after the end row (3)
    served->files[BATTLE_TABLE_FILE] = file;
    setenv("QZK_BATTLE_ENEMY", "33", 1);
    setenv("QZK_BATTLE_ENEMY_LIST", "1", 1);
    frame();
    // Left over from an earlier battle: the forcing has to clear the second enemy and the ambush
    // chance, checked below.
    BATTLE_SETUP.enemies[1].fighter = 9;
    BATTLE_SETUP.ambushChance = 4;
    std::string log = request(0x0600, 0);
    EXPECT_TRUE(has(log, "battle-trace: table entry 1 id 51 techs 0,0,0 eff -1,-1,-1\n")) << log;
    EXPECT_TRUE(has(log, "battle-trace: table entry 2 id 52 techs 0,0,0 eff -1,-1,-1\n")) << log;
    EXPECT_TRUE(has(log, "battle-trace: enemy table entry 1 (id 51, nameId 33) level 5\n")) << log;
    EXPECT_TRUE(has(log, "battle-trace: enemy techs:; actions: [t2 c0 a0] [t0 c0 a0] [t0 c0 a0] [t0 c0 a-2]\n")) << log;
    const BattleEnemy& e = BATTLE_SETUP.enemies[0];
    EXPECT_EQ(e.fighter, 51);
    EXPECT_EQ(e.level, 5);
    // Hit points follow the level: 5 * 48 + 48 = 288.
    EXPECT_EQ(e.hp, 5 * 48 + 48);
    EXPECT_EQ(e.mp, 9999);
    EXPECT_EQ(e.strength, 16);
    EXPECT_EQ(BATTLE_SETUP.enemies[1].fighter, 0);
    EXPECT_EQ(BATTLE_SETUP.ambushChance, 0);
    battleTraceReset();
    GAME.funcs.requestMode = [](int32_t mode, int32_t arg) { gRequests.push_back({mode, arg}); };
    setenv("QZK_BATTLE_ENEMY", "34", 1);
    frame();
    // Row 4 has name id 34 but lies behind the end row, so the search must report nothing found.
    EXPECT_TRUE(has(request(0x0600, 0), "battle-trace: no battle table entry with nameId 34\n"));
    serveFilesEnd();
}

}  // namespace
