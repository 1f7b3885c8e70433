// The numbers stage mods give out (shared by every use, refused past their
// tables) and the interpreter's hooks over them: the condition truth table,
// variable writes, the question of a talk and the one pending request.
#include "pc/stage_mod_ops.h"

#include "engine/conditions.h"
#include "pc/mod_vars.h"
#include "pc/stage_codes.h"
#include "pc/stage_mods.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Codes, variables, the runner, the question and the pending request outlive a test, so each is
// cleared here. Without it, a test expecting its first operation to be 0x6200 would depend on what
// ran before it.
class StageModOps : public ::testing::Test {
  protected:
    void TearDown() override {
        smOpsReset();
        // Taking also clears the answered mark, so neither an open nor an answered question
        // reaches the next test.
        pcAskTake();
        // A null destination discards a waiting request.
        smTakeRequest(nullptr);
        smSetActRunner(nullptr);
        pcExtVarsReset();
    }
};

TEST_F(StageModOps, NumbersAreSharedAndGivenInOrderOfFirstUse) {
    const int flag = smOpCode(SM_OP_FLAG, "m:door", 0, 0);
    EXPECT_EQ(0x6200, flag);
    // A flag ignores the comparison it is given: the same operation.
    EXPECT_EQ(flag, smOpCode(SM_OP_FLAG, "m:door", 3, 9));
    // For a comparison, the operator and the number are part of its identity: "m:n" against 3 and
    // against 4 are two operations with two codes.
    const int eq3 = smOpCode(SM_OP_CMP, "m:n", 0, 3);
    const int eq4 = smOpCode(SM_OP_CMP, "m:n", 0, 4);
    EXPECT_EQ(0x6201, eq3);
    EXPECT_EQ(0x6202, eq4);
    EXPECT_EQ(eq3, smOpCode(SM_OP_CMP, "m:n", 0, 3));
    EXPECT_EQ(-1, smOpCode(5, "m:n", 0, 0));
    EXPECT_EQ(-1, smOpCode(SM_OP_SET, "no colon", 0, 0));
    int kind = 0, cmp = 0;
    int32_t n = 0;
    char name[8];
    ASSERT_EQ(1, smOpInfo(eq4, &kind, name, sizeof name, &cmp, &n));
    EXPECT_EQ(SM_OP_CMP, kind);
    EXPECT_STREQ("m:n", name);
    EXPECT_EQ(4, n);
    // Codes 0x6200 to 0x6202 are in use, so 0x6203 is the first free one; the two refused calls
    // above used up no number.
    EXPECT_EQ(0, smOpInfo(0x6203, nullptr, nullptr, 0, nullptr, nullptr));

    const int32_t a[4] = {5000, 0, 0, 0};
    // Actions count from their own base, and the kind belongs to the key along with the four
    // arguments: the same arguments under another kind get 0x6A01.
    EXPECT_EQ(0x6A00, smActCode(SM_ACT_GIVE_MONEY, a));
    EXPECT_EQ(0x6A00, smActCode(SM_ACT_GIVE_MONEY, a));
    EXPECT_EQ(0x6A01, smActCode(SM_ACT_TAKE_MONEY, a));
    EXPECT_EQ(-1, smActCode(8, a));
    EXPECT_EQ(30000, smEventId("m:intro"));
    EXPECT_EQ(30001, smEventId("m:outro"));
    EXPECT_EQ(30000, smEventId("m:intro"));
    EXPECT_EQ(-1, smEventId(nullptr));
    EXPECT_STREQ("m:outro", smEventName(30001));
    EXPECT_EQ(nullptr, smEventName(30002));
}

TEST_F(StageModOps, FullTablesRefuseTheNextName) {
    for (int i = 0; i < SM_OPS_MAX; i++)
        ASSERT_EQ(0x6200 + i, smOpCode(SM_OP_FLAG, ("m:f" + std::to_string(i)).c_str(), 0, 0));
    EXPECT_EQ(-1, smOpCode(SM_OP_FLAG, "m:one-more", 0, 0));
    EXPECT_EQ(0x6200, smOpCode(SM_OP_FLAG, "m:f0", 0, 0));  // known ones still answer
    for (int i = 0; i < SM_ACTS_MAX; i++) {
        // The changing first argument makes each action distinct; equal ones would share a code
        // and never fill the table.
        const int32_t a[4] = {i, 0, 0, 0};
        ASSERT_EQ(0x6A00 + i, smActCode(SM_ACT_EVENT, a));
    }
    const int32_t over[4] = {SM_ACTS_MAX, 0, 0, 0};
    EXPECT_EQ(-1, smActCode(SM_ACT_EVENT, over));
    for (int i = 0; i < SM_EVENTS_MAX; i++) ASSERT_EQ(30000 + i, smEventId(("m:e" + std::to_string(i)).c_str()));
    EXPECT_EQ(-1, smEventId("m:one-more"));
    // Codes handed out before a reset must not be kept, since the next new name gets 0x6200 again.
    smOpsReset();
    EXPECT_EQ(0, smOpCount() + smActCount() + smEventCount());
    EXPECT_EQ(0x6200, smOpCode(SM_OP_FLAG, "m:again", 0, 0));
}

TEST_F(StageModOps, ConditionTruthTable) {
    const uint16_t flag = (uint16_t)smOpCode(SM_OP_FLAG, "m:f", 0, 0);
    // Each operator has one row that holds and one that fails against the fixed number 2. Codes 0
    // to 5 act as ==, !=, >=, >, <= and <; for example {3, 2, false} is 2 > 2.
    struct Cmp {
        int cmp;
        int32_t v;
        bool holds;
    } const cmps[] = {{0, 2, true},  {0, 3, false}, {1, 3, true}, {1, 2, false}, {2, 2, true},  {2, 1, false},
                      {3, 3, true},  {3, 2, false}, {4, 2, true}, {4, 3, false}, {5, 1, true},  {5, 2, false}};
    // Unset, the flag tests clear and every variable reads 0.
    EXPECT_EQ(0, pcModCheck(flag, 1));
    // The second argument is the wanted outcome, so 0 passes when the test itself fails.
    EXPECT_EQ(1, pcModCheck(flag, 0));
    pcExtVarSet("m:f", 7);
    EXPECT_EQ(1, pcModCheck(flag, 1));
    EXPECT_EQ(0, pcModCheck(flag, 0));
    EXPECT_EQ(1, pcModCheck(flag, 0xFFFF));  // -1 as a signed value: "set"
    for (const Cmp& c : cmps) {
        // The code names the variable and does not freeze its value, so setting it afterwards
        // still decides the check.
        const uint16_t code = (uint16_t)smOpCode(SM_OP_CMP, "m:v", c.cmp, 2);
        pcExtVarSet("m:v", c.v);
        EXPECT_EQ(c.holds ? 1 : 0, pcModCheck(code, 1)) << c.cmp << " " << c.v;
        EXPECT_EQ(c.holds ? 0 : 1, pcModCheck(code, 0)) << c.cmp << " " << c.v;
    }
    // ">=" 2 with value 0 holds while the variable is 0 or 1.
    const uint16_t ge = (uint16_t)smOpCode(SM_OP_CMP, "m:w", 2, 2);
    EXPECT_EQ(1, pcModCheck(ge, 0));
    pcExtVarSet("m:w", 1);
    EXPECT_EQ(1, pcModCheck(ge, 0));
    EXPECT_EQ(1, pcModCheck((uint16_t)smOpCode(SM_OP_SET, "m:s", 0, 0), 0));
    EXPECT_EQ(1, pcModCheck((uint16_t)smOpCode(SM_OP_ASK, "m:a", 0, 0), 0));
    const int32_t a[4] = {};
    EXPECT_EQ(1, pcModCheck((uint16_t)smActCode(SM_ACT_GIVE_MONEY, a), 0));
    // Unknown codes differ by range: this one was never given out and still holds, while 0x69FF,
    // just below the first action code, does not.
    EXPECT_EQ(1, pcModCheck(0x6DFF, 0));  // any port action code holds
    EXPECT_EQ(0, pcModCheck(0x69FF, 1));  // an operation never given out
}

TEST_F(StageModOps, ActionsWriteVariablesAndRunPortActions) {
    // A flag stores 1 for the value 5.
    pcModApply((uint16_t)smOpCode(SM_OP_FLAG, "m:f", 0, 0), 5);
    EXPECT_EQ(1, pcExtVarGet("m:f"));
    // The 16-bit value is read as signed: 0xFFFD is 65533 - 65536 = -3.
    pcModApply((uint16_t)smOpCode(SM_OP_SET, "m:s", 0, 0), 0xFFFD);
    EXPECT_EQ(-3, pcExtVarGet("m:s"));
    const uint16_t cmp = (uint16_t)smOpCode(SM_OP_CMP, "m:c", 0, 1);
    // Applying a comparison writes nothing, so the variable still reads 0.
    pcModApply(cmp, 1);
    EXPECT_EQ(0, pcExtVarGet("m:c"));
    // Static because the runner is a lambda without captures, which cannot reach ordinary locals.
    static int runs, lastKind;
    static int32_t last[4];
    runs = 0;
    const int32_t args[4] = {4, 10, 20, 3};
    const uint16_t warp = (uint16_t)smActCode(SM_ACT_WARP, args);
    pcModApply(warp, 1);  // no runner yet: nothing
    smSetActRunner([](int kind, const int32_t a[4]) {
        runs++;
        lastKind = kind;
        // The size comes from the destination: the parameter a is really a pointer, so its sizeof
        // would not cover four numbers.
        memcpy(last, a, sizeof last);
    });
    pcModApply(warp, 1);
    pcModApply(0x6A05, 1);  // beyond the count
    EXPECT_EQ(1, runs);
    EXPECT_EQ(SM_ACT_WARP, lastKind);
    EXPECT_EQ(20, last[2]);
}

TEST_F(StageModOps, ATalkSetsThenAsksAndTheSecondChoiceStoresTwo) {
    const uint16_t set = (uint16_t)smOpCode(SM_OP_SET, "m:mood", 0, 0);
    const uint16_t ask = (uint16_t)smOpCode(SM_OP_ASK, "m:answer", 0, 0);
    const CodePair plain[] = {{set, 9}, {CODE_LIST_END, 0}};
    const CodePair asking[] = {{set, 9}, {ask, 1}, {CODE_LIST_END, 0}};
    // This only inspects a list, and accepts null; the pcAskTake below confirms that no question
    // was raised by looking.
    EXPECT_EQ(0, pcActionsAsk(nullptr));
    EXPECT_EQ(0, pcActionsAsk(plain));
    EXPECT_EQ(1, pcActionsAsk(asking));
    EXPECT_EQ(0, pcAskTake());
    applyActions(asking);
    EXPECT_EQ(9, pcExtVarGet("m:mood"));  // the set-var ran before the question
    EXPECT_EQ(1, pcAskTake());
    EXPECT_EQ(0, pcAskTake());  // taken once
    EXPECT_EQ(0, pcAskDone());
    // The answer goes to the variable named by the ask operation that applyActions ran.
    pcAskAnswered(2);
    EXPECT_EQ(2, pcExtVarGet("m:answer"));
    EXPECT_EQ(1, pcAskDone());
    pcAskTake();
    EXPECT_EQ(0, pcAskDone());
}

TEST_F(StageModOps, OnlyTheLastRequestWaits) {
    SmRequest r = {};
    EXPECT_EQ(0, smTakeRequest(&r));
    const SmRequest warp = {SM_REQ_LEAVE, 0x200, -1, 1, 2, 3};
    const SmRequest event = {SM_REQ_EVENT, 30001, 0, 0, 0, 0};
    smPostRequest(&warp);
    // There is one slot, so this post replaces the warp instead of queueing behind it.
    smPostRequest(&event);
    ASSERT_EQ(1, smTakeRequest(&r));
    EXPECT_EQ(SM_REQ_EVENT, r.kind);
    // For an event request, the mode field carries the event's number.
    EXPECT_EQ(30001, r.mode);
    EXPECT_EQ(0, smTakeRequest(&r));
}

TEST_F(StageModOps, TheCodeEnvironmentGivesOutThisModulesNumbers) {
    static int resolved;
    resolved = 0;
    StageCodeEnv base = {};
    base.resolve = [](void*, const char*, const char*) { return ++resolved; };
    StageCodeEnv env;
    smCodeEnv(&env, &base);
    // The result 1 shows that the base's resolver was carried over and called once.
    EXPECT_EQ(1, env.resolve(nullptr, "item", "m:x"));
    EXPECT_EQ(0x6200, env.modOp(nullptr, SM_OP_FLAG, "m:f", 0, 0));
    EXPECT_EQ(30000, env.eventId(nullptr, "m:e"));
    // Without a host the stage answers are "exists" and "no name".
    EXPECT_EQ(1, env.stageExists(nullptr, 5));
    EXPECT_EQ(-1, env.stageByName(nullptr, "m:s"));
    EXPECT_EQ(nullptr, env.encounterName(nullptr, 3));
    // A null base leaves resolve null, so it must be tested before use.
    smCodeEnv(&env, nullptr);
    EXPECT_EQ(nullptr, env.resolve);
}

}  // namespace
