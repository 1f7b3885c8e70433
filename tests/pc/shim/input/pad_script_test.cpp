/*
 * Feeds key scripts to the parser and checks both the exact lines it prints and the globals it
 * leaves for the harness. Most tests go through parse, which captures the two output streams, and
 * the tables go through expectParsed, which resets the harness before each script. The parser adds
 * to global state, so a reset has to come between two scripts that are to be judged apart. The
 * last tests leave the script text and cover the starter team variable, the warp rows read from a
 * data folder, and the whole start-up with its settings rows.
 */
#include "pc/pad_script.h"

#include "pc/cs_rows.h"
#include "pc/touch_glue.h"
#include "pc/opt_language.h"
#include "pc/pad_pipeline.h"
#include "pc/settings.h"
#include "pc/snd_sep.h"
#include "pc/speedup.h"
#include "pc/warp_stages.h"

#include "fixtures/disc_builder.h"
#include "psyx.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

// What one script printed, with the two streams apart: arming messages go to out, refused tokens
// and scripts without a key to err.
struct Parsed {
    std::string out, err;
};

// Runs one script with both streams captured. It does not reset anything, so steps, presses and
// taps of an earlier script remain unless the caller clears them. A caller must not have a capture
// of its own open, since googletest allows one for each stream at a time.
Parsed parse(const char* script) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    padParseScript(script);
    Parsed p;
    p.out = testing::internal::GetCapturedStdout();
    p.err = testing::internal::GetCapturedStderr();
    return p;
}

class PadScript : public ::testing::Test {
  protected:
    void SetUp() override {
        padScriptReset();
        padPipelineReset();
        // Rows loaded from a data folder outlive the test that read them, and a leftover row for
        // stage 202 would make the refused warp:202 pass.
        padWarpStagesReset();
    }
    void TearDown() override {
        padScriptReset();
        padPipelineReset();
        padWarpStagesReset();
        // The starter team test sets this variable in the process environment, where later tests
        // would see it.
        unsetenv("QZK_STARTER_SET");
    }
};

// One script with everything it is expected to print and, in check, the state it leaves. The texts
// are std::string because some rows build them from repeated characters.
struct ScriptCase {
    std::string script;
    std::string out;  // standard output, exactly
    std::string err;  // standard error, exactly
    std::function<void()> check;
};

// Each case from a fresh harness: its exact lines and its state.
void expectParsed(const ScriptCase& c) {
    // Names the failing script in the report, as all rows share the same expectations.
    SCOPED_TRACE(c.script);
    padScriptReset();
    padPipelineReset();
    Parsed p = parse(c.script.c_str());
    EXPECT_EQ(p.out, c.out);
    EXPECT_EQ(p.err, c.err);
    // Rows whose printed lines say enough pass nullptr here, and calling an empty std::function
    // would throw.
    if (c.check) c.check();
}

TEST_F(PadScript, TokensGiveTheirStateAndExactLines) {
    const ScriptCase cases[] = {
        {"cross,cross,start", "pad: scripted pad armed (in process, no XTest): cross,cross,start\n", "",
         [] {
             // Each key name becomes one step in script order, so start is step 2 with bit 0x0008,
             // and all three count as keys.
             EXPECT_EQ(padStepCount, 3);
             EXPECT_EQ(padKeyTotal, 3);
             EXPECT_EQ(padSteps[2].keyBit, 0x0008);
             EXPECT_EQ(padScriptArmed, 1);
         }},
        {"Cross", "", "pad: unknown scripted key 'Cross'\npad: the script 'Cross' names no key\n",
         [] { EXPECT_EQ(padStepCount, 0); }},
        {"battle@30:cross,10,circle",
         "pad: battle schedule armed: 2 presses, first 30 frame(s) after the fire\n", "",
         [] {
             // A number after a key is its hold time: cross is held for 10 frames, while circle
             // has no number and gets 4. Circle's rel is the 30 given after battle@, not raised by
             // the hold before it. The schedule also arms a battle by itself, marked as implicit,
             // and sets the end mode to 0x0600.
             ASSERT_EQ(padBattleScheduleCount, 2);
             EXPECT_STREQ(padBattleSchedule[0].name, "cross");
             EXPECT_EQ(padBattleSchedule[0].hold, 10);
             EXPECT_EQ(padBattleSchedule[1].bit, 0x2000);
             EXPECT_EQ(padBattleSchedule[1].hold, 4);
             EXPECT_EQ(padBattleSchedule[1].rel, 30);
             EXPECT_EQ(padBattleArmed, 1);
             EXPECT_EQ(padBattleImplicit, 1);
             EXPECT_EQ(padUntilMode, 0x0600);
         }},
        {"battle@30:cross,wait", "pad: battle schedule armed: 1 press, first 30 frame(s) after the fire\n",
         "pad: unknown battle schedule key 'wait'\n", [] { EXPECT_EQ(padStepCount, 0); }},
        {"battle@30:cross wait",
         "pad: battle schedule armed: 1 press, first 30 frame(s) after the fire\n"
         "pad: scripted pad armed (in process, no XTest): battle@30:cross wait\n",
         "",
         [] {
             // The blank ends the press list, so wait is read as a script step. After a comma, as
             // in the row above, it is taken for a schedule key and refused. A barrier is a step
             // but not a key, hence the key total of 0.
             ASSERT_EQ(padStepCount, 1);
             EXPECT_EQ(padSteps[0].kind, PAD_STEP_MODE_BARRIER);
             EXPECT_EQ(padKeyTotal, 0);
         }},
        {"battle@12,cross", "pad: scripted pad armed (in process, no XTest): battle@12,cross\n",
         "pad: the battle schedule 'battle@' has no ':<key>' press list; the token is a no-op\n",
         [] { EXPECT_EQ(padBattleScheduleCount, 0); }},
        {"battle@5:Cross0123456789abcdefgh", "pad: battle schedule armed: 0 presses, first 5 frame(s) after the fire\n",
         "pad: the battle schedule's key 'Cross0123456789' is not a PAD_KEYS name; it is skipped\n"
         "pad: the script 'battle@5:Cross0123456789abcdefgh' names no key\n",
         [] { EXPECT_EQ(padBattleArmed, 0); }},
        {"mode:A00,save", "", "",
         [] {
             // The word save stands for the argument 0x80000000. Written numbers stop at
             // -2147483647, so no number in a script can produce that value by accident. Without
             // an until token, the mode itself becomes the mode to end in.
             EXPECT_EQ(padModeArmed, 1);
             EXPECT_EQ(padModeValue, 0x0A00);
             EXPECT_EQ(padModeArg, 0x80000000u);
             EXPECT_EQ(padUntilMode, 0x0A00);
         }},
        {"battle,mode:501,7,until:600", "", "",
         [] {
             // The 7 belongs to the mode token before it and is not looked up as a key. The until
             // token then replaces the end mode that mode:501 would give and is marked as
             // explicit.
             EXPECT_EQ(padModeArg, 7u);
             EXPECT_EQ(padBattleArmed, 1) << "an explicit battle stays";
             EXPECT_EQ(padUntilMode, 0x0600);
             EXPECT_EQ(padUntilExplicit, 1);
         }},
        {"mode:C00,-1", "", "",
         [] {
             // The argument is stored unsigned, so it is cast back to compare it with the signed
             // number in the script.
             EXPECT_EQ(padModeValue, 0x0C00);
             EXPECT_EQ(static_cast<int32_t>(padModeArg), -1) << "the memory card's save direction";
         }},
        {"mode:C00,-,cross", "pad: scripted pad armed (in process, no XTest): mode:C00,-,cross\n",
         "pad: unknown scripted key '-'\n",
         [] {
             // A lone minus sign is no number, so the argument stays 0 and the sign is read as a
             // token of its own, which is an unknown key. The cross after it still becomes a step.
             EXPECT_EQ(padModeArg, 0u);
             EXPECT_EQ(padStepCount, 1);
         }},
        {"mode:0", "", "pad: the script 'mode:0' names no key\n", [] { EXPECT_EQ(padModeArmed, 0); }},

        {"warp:2000", "",
         "pad: unknown warp stage 2000 in 'warp:2000'; the map holds 293 stages; the token is a "
         "no-op\npad: the script 'warp:2000' names no key\n",
         [] { EXPECT_EQ(padWarpStage, 0); }},
        {"warp:920,12", "pad: warp token armed: stage 920 (mode 0x270)\n", "",
         [] {
             // The number after the stage is the story progress the warp sets; where none is given
             // or usable it stays -1.
             EXPECT_EQ(padWarpStage, 920);
             EXPECT_EQ(padWarpProgress, 12);
         }},
        {"place:65535,warp:920", "pad: warp token armed: stage 920 (mode 0x270)\n", "",
         [] { EXPECT_EQ(padWarpPlace, 65535); }},
        {"place:65536,warp:920", "pad: warp token armed: stage 920 (mode 0x270)\n",
         "pad: the number '65536' of the place token 'place:65536' is outside <place 0-65535>; the token is a no-op\n",
         [] { EXPECT_EQ(padWarpPlace, -1); }},
        {"warp:201,cross",
         "pad: warp token armed: stage 201 (mode 0x270)\npad: scripted pad armed (in process, no XTest): "
         "warp:201,cross\n",
         "pad: the warp token's progress is not a number\n",
         [] {
             // The word after the comma is not a number, so the progress stays unset and cross is
             // left in the script as the next step rather than swallowed.
             EXPECT_EQ(padWarpStage, 201);
             EXPECT_EQ(padWarpProgress, -1);
             EXPECT_EQ(padStepCount, 1);
         }},
        {"warp:20x", "", "pad: the warp token 'warp:20x' does not end in a stage number\n"
                         "pad: the script 'warp:20x' names no key\n",
         nullptr},
        {"warp:202", "",
         "pad: warp stage 202 has no row in the data folder's warp_stages.txt (mode, start, facing); the token is a "
         "no-op\npad: the script 'warp:202' names no key\n",
         nullptr},
        {"partner:1,5", "", "pad: the script 'partner:1,5' names no key\n",
         [] {
             // Member and form are enough: the level then falls back to 1 and the HP to 100
             // percent.
             EXPECT_EQ(padPartnerMember, 1);
             EXPECT_EQ(padPartnerForm, 5);
             EXPECT_EQ(padPartnerLevel, 1);
             EXPECT_EQ(padPartnerHpPercent, 100);
         }},
        {"partner:2,7,30,0,cross", "pad: scripted pad armed (in process, no XTest): partner:2,7,30,0,cross\n", "",
         [] {
             // An HP percent of 0 gives 100, the same as leaving it out, while the level of 30 is
             // taken as written.
             EXPECT_EQ(padPartnerLevel, 30);
             EXPECT_EQ(padPartnerHpPercent, 100);
             EXPECT_EQ(padStepCount, 1);
         }},
        {"partner:3,5", "",
         "pad: the number '3' of the partner token 'partner:3' is outside <member 0-2>; the token is a no-op\n"
         "pad: the script 'partner:3,5' names no key\n",
         [] { EXPECT_EQ(padPartnerMember, -1); }},
        {"stay", "", "pad: the script 'stay' names no key\n", [] { EXPECT_EQ(padUntilStay, 1); }},
        // A value the token cannot use: said, and the token skipped (no
        // battle, mode, end rule, flag or language choice armed).
        {"battle:-3,battle:abc,mode:zz,until:zzzz,reach:A0x,flag:ZZZZ,optlang:99,optlang:x,optlang:2:q", "",
         "pad: the battle token 'battle:-3' is not battle:<encounter number 0-2147483647>; the token is a no-op\n"
         "pad: the battle token 'battle:abc' is not battle:<encounter number 0-2147483647>; the token is a no-op\n"
         "pad: the mode token 'mode:zz' is not mode:<mode, hexadecimal 0-7FFFFFFF>[,save or ,<argument from "
         "-2147483647 to 2147483647>]; the token is a no-op\n"
         "pad: the until token 'until:zzzz' is not until:<mode, hexadecimal 0-7FFFFFFF>; the token is a no-op\n"
         "pad: the reach token 'reach:A0x' is not reach:<mode, hexadecimal 0-7FFFFFFF>; the token is a no-op\n"
         "pad: the flag token 'flag:ZZZZ' is not flag:<flag, hexadecimal 0-FFFF>; the token is a no-op\n"
         "pad: the number '99' of the optlang token 'optlang:99' is outside <language choice 0-5>; the token is a "
         "no-op\n"
         "pad: the optlang token 'optlang:x' is not optlang:<language choice 0-5>[:b, :t or :<mode, hexadecimal "
         "1-7FFFFFFF>]; the token is a no-op\n"
         "pad: the optlang token 'optlang:2:q' is not optlang:<language choice 0-5>[:b, :t or :<mode, hexadecimal "
         "1-7FFFFFFF>]; the token is a no-op\n"
         "pad: the script 'battle:-3,battle:abc,mode:zz,until:zzzz,reach:A0x,flag:ZZZZ,optlang:99,optlang:x,"
         "optlang:2:q' names no key\n",
         [] {
             // A refused token must leave each value as the reset set it. The flag's unset value
             // is -1 and not 0, because 0 is a flag number the token accepts.
             EXPECT_EQ(padBattleArmed, 0);
             EXPECT_EQ(padModeArmed, 0);
             EXPECT_EQ(padUntilMode, 0);
             EXPECT_EQ(padUntilExplicit, 0);
             EXPECT_EQ(padReachMode, 0);
             EXPECT_EQ(padWarpFlag, -1);
             EXPECT_EQ(padExtraFlagCount, 0);
             EXPECT_EQ(padControlsArmed, 0);
             EXPECT_EQ(padOptLangStage(), 0);
         }},
        {"battle:12,optlang:5:b", "", "",
         [] {
             // Two tokens of different kinds arm side by side: the encounter number goes to
             // padBattleArg, and the language choice waits at its first stage.
             EXPECT_EQ(padBattleArmed, 1);
             EXPECT_EQ(padBattleArg, 12);
             EXPECT_EQ(padOptLangStage(), 1);
         }},
        {"fieldwalk:10:20:press,fieldwalk:1:2:x", "",
         "pad: the fieldwalk token 'fieldwalk:1:2:x' is not fieldwalk:<x>:<y>[:press] (or the route is full); the "
         "token is a no-op\n",
         [] {
             // The second token ends in an unknown suffix and adds no point, but the first point,
             // with its press, stays and keeps the field pilot on.
             ASSERT_EQ(padWalkCount, 1);
             EXPECT_EQ(padWalkPts[0].press, 1);
             EXPECT_EQ(padFieldAuto, 1);
         }},
        {"walkto:char:3,walkto:char:,walkto:sign:1,walkto:char:2x",
         "pad: scripted pad armed (in process, no XTest): walkto:char:3,walkto:char:,walkto:sign:1,walkto:char:2x\n",
         "pad: the walkto token 'walkto:char:' is not walkto:char:<n>; the token is a no-op\n"
         "pad: the walkto token 'walkto:sign:1' is not walkto:char:<n>; the token is a no-op\n"
         "pad: the walkto token 'walkto:char:2x' is not walkto:char:<n>; the token is a no-op\n",
         [] {
             // The step keeps the character number in cond. The three malformed tokens add no
             // step, and the walk does not count as a key.
             ASSERT_EQ(padStepCount, 1);
             EXPECT_EQ(padSteps[0].kind, PAD_STEP_WALK_TO);
             EXPECT_EQ(padSteps[0].cond, 3);
             EXPECT_EQ(padKeyTotal, 0);
         }},
        {"key:F1,key:Return,key:NoSuchKey",
         "pad: scripted pad armed (in process, no XTest): key:F1,key:Return,key:NoSuchKey\n",
         "pad: the key token's 'NoSuchKey' names no keyboard key; the token is a no-op\n",
         [] {
             // Keyboard keys are stored by SDL scancode in cond, not as pad bits, so they are
             // steps that leave the key total at 0. The unknown name is skipped without ending the
             // script.
             ASSERT_EQ(padStepCount, 2);
             EXPECT_EQ(padSteps[0].kind, PAD_STEP_KEY);
             EXPECT_EQ(padSteps[0].cond, SDL_SCANCODE_F1);
             EXPECT_EQ(padSteps[1].cond, SDL_SCANCODE_RETURN);
             EXPECT_EQ(padKeyTotal, 0);
         }},
        {"battleenc:3:11", "",
         "pad: the battleenc token 'battleenc:3:11' names no encounter of FIELDSTG_encounters; the token is a "
         "no-op\npad: the script 'battleenc:3:11' names no key\n",
         [] { EXPECT_EQ(padBattleArmed, 0); }},
        {"battleplan:tirfs,hold:43", "", "",
         [] {
             // The plan is kept as its letters, one for each turn, and having a plan turns the
             // battle pilot on.
             EXPECT_STREQ(padBattlePlan, "tirfs");
             EXPECT_EQ(padBattleAuto, 1);
             EXPECT_EQ(padHoldItem, 43);
         }},
        {"battleplan:tx,hold:0,battleplan:", "",
         "pad: the battleplan token 'battleplan:tx' is not battleplan:<t, a, i, f, s or r for each turn>; the token is a "
         "no-op\npad: the number '0' of the hold token 'hold:0' is outside <item number 1-2147483647>; the token is a "
         "no-op\npad: the "
         "battleplan token 'battleplan:' is not battleplan:<t, a, i, f, s or r for each turn>; the token is a no-op\npad: "
         "the script 'battleplan:tx,hold:0,battleplan:' names no key\n",
         [] {
             // One wrong letter refuses the whole plan, so the valid t in tx is not kept either,
             // and the pilot stays off. An empty plan is refused in the same way.
             EXPECT_STREQ(padBattlePlan, "");
             EXPECT_EQ(padBattleAuto, 0);
             EXPECT_EQ(padHoldItem, 0);
         }},
        {"battle@1:cross cardauto:2,flag:1A,flag:2,flag:3,flag:4,flag:5,flag:6",
         "pad: battle schedule armed: 1 press, first 1 frame(s) after the fire\n", "",
         [] {
             // The card duel brings its own mode, 0x0700 with argument 2, and takes the place of
             // the battle armed by the schedule. Of the six flags, the last one, 6, goes to
             // padWarpFlag; the five before it leave the extra list at four entries, where it
             // stops.
             EXPECT_EQ(padBattleArmed, 0) << "the implicit battle gives way";
             EXPECT_EQ(padModeValue, 0x0700);
             EXPECT_EQ(padModeArg, 2u);
             EXPECT_EQ(padUntilMode, 0x0700);
             EXPECT_EQ(padWarpFlag, 6);
             EXPECT_EQ(padExtraFlagCount, 4);
         }},
        {"options:5.3kw", "", "",
         [] {
             // Read from left to right: tab 5, row 3 after the dot, k for device 0 and w to start
             // a capture.
             EXPECT_EQ(padControlsTab, 5);
             EXPECT_EQ(padControlsRow, 3);
             EXPECT_EQ(padControlsDevice, 0);
             EXPECT_EQ(padControlsCapture, 1);
         }},
        {"controls:7p", "", "",
         [] {
             // The controls form names a row without a tab, so the tab stays -1, and the p selects
             // device 1.
             EXPECT_EQ(padControlsTab, -1);
             EXPECT_EQ(padControlsRow, 7);
             EXPECT_EQ(padControlsDevice, 1);
         }},
        {"optlang:2:t", "", "",
         [] {
             // The :t ending opens the choice through tab 3 of the options and still counts as the
             // first language stage.
             EXPECT_EQ(padControlsTab, 3);
             EXPECT_EQ(padOptLangStage(), 1);
         }},
        {"settle:45,cardplay:win,skipmovie,newgame,talkdrain,gymdrive:2",
         "pad: scripted pad armed (in process, no XTest): settle:45,cardplay:win,skipmovie,newgame,talkdrain,"
         "gymdrive:2\n",
         "",
         [] {
             // The first two tokens set up state and take no step, so the step list starts at
             // skipmovie and gymdrive is step 3. Playing a duel to a forced win sets padCardPlay
             // to 2, leaves the card pilot off and picks the card form of staying.
             EXPECT_EQ(padSettleGate, 1);
             EXPECT_EQ(padSettleFrames, 45);
             EXPECT_EQ(padCardPlay, 2);
             EXPECT_EQ(padCardAuto, 0);
             EXPECT_EQ(padUntilStay, PAD_STAY_CARD);
             EXPECT_EQ(padSteps[0].cond, 1);
             EXPECT_EQ(padSteps[1].keyBit, 0x0010);
             EXPECT_EQ(padKeyTotal, 3);
             EXPECT_EQ(padGymTarget, 2);
             EXPECT_EQ(padSteps[3].kind, PAD_STEP_GYM_DRIVE);
         }},
        {"still,still:200,name:ALMA,players",
         "pad: scripted pad armed (in process, no XTest): still,still:200,name:ALMA,players\n", "",
         [] {
             // Three steps come from four tokens, since name stores its text and takes no step. A
             // still without a number keeps 0 in cond, where still:200 keeps its 200.
             ASSERT_EQ(padStepCount, 3);
             EXPECT_EQ(padKeyTotal, 0);
             EXPECT_EQ(padSteps[0].kind, PAD_STEP_STILL);
             EXPECT_EQ(padSteps[0].cond, 0);
             EXPECT_EQ(padSteps[1].cond, 200);
             EXPECT_EQ(padSteps[2].kind, PAD_STEP_PLAYERS);
             EXPECT_STREQ(padPlayerName, "ALMA");
         }},
        // A mode barrier with its own frame limit; waittitle is not one.
        {"wait,wait:1500,waittitle",
         "pad: scripted pad armed (in process, no XTest): wait,wait:1500,waittitle\n", "",
         [] {
             // Both waits are mode barriers and differ in cond alone: 0 where no limit was written
             // and 1500 where one was. The title prompt has a step kind of its own.
             ASSERT_EQ(padStepCount, 3);
             EXPECT_EQ(padSteps[0].kind, PAD_STEP_MODE_BARRIER);
             EXPECT_EQ(padSteps[0].cond, 0);
             EXPECT_EQ(padSteps[1].kind, PAD_STEP_MODE_BARRIER);
             EXPECT_EQ(padSteps[1].cond, 1500);
             EXPECT_EQ(padSteps[2].kind, PAD_STEP_TITLE_PROMPT);
         }},
        // A name the game's saves could not show is refused whole.
        {"name:alma,name:,name:ABCDEFGHIJKLMNOPQRSTUVWX,name:AL MA", "",
         "pad: the name token needs 1 to 23 capital letters; the token is a no-op\n"
         "pad: the name token needs 1 to 23 capital letters; the token is a no-op\n"
         "pad: the name token needs 1 to 23 capital letters; the token is a no-op\n"
         "pad: the name token needs 1 to 23 capital letters; the token is a no-op\n"
         "pad: the script 'name:alma,name:,name:ABCDEFGHIJKLMNOPQRSTUVWX,name:AL MA' names no key\n",
         [] { EXPECT_STREQ(padPlayerName, ""); }},
        // A token too long is refused whole: cut, its tail would run as a token.
        {"1234567890123456789012345678901234567890", "",
         "pad: the token '1234567890123456789012345678901234567890' is longer than 31 characters (40); the token is a "
         "no-op\npad: the script '1234567890123456789012345678901234567890' names no key\n",
         nullptr},
    };
    for (const ScriptCase& c : cases) expectParsed(c);
}

// Fills each fixed list past its end. What fits is kept, and what does not fit is reported, so a
// script that is too long cannot lose presses unnoticed.
TEST_F(PadScript, LimitsOfStepsPressesAndTaps) {
    std::string script;
    // 130 ups and one unknown word make 131 tokens. The first 128 fill the list, and the remaining
    // two ups and the word make the 3 that are dropped. They are counted without being parsed, so
    // there is no line about an unknown key.
    for (int i = 0; i < 130; i++) script += "up,";
    script += "bogus";
    Parsed p = parse(script.c_str());
    EXPECT_EQ(padStepCount, PAD_MAX_STEPS);
    EXPECT_EQ(p.err, "pad: the script holds 128 steps, the most it can; the 3 token(s) from 'up' on are dropped\n");

    // Without this reset the full step list would still be there when the next script is read.
    padScriptReset();
    std::string schedule = "battle@0:";
    // 49 crosses and one circle are two more than the 48 places. Unlike the step list, the
    // schedule names each dropped press on a line of its own.
    for (int i = 0; i < 49; i++) schedule += "cross,";
    schedule += "circle";
    p = parse(schedule.c_str());
    EXPECT_EQ(padBattleScheduleCount, PAD_MAX_BATTLE_PRESSES);
    EXPECT_EQ(p.err,
              "pad: the battle schedule is full (48 presses); 'cross' is dropped\n"
              "pad: the battle schedule is full (48 presses); 'circle' is dropped\n");

    padScriptReset();
    std::string route;
    // 17 plain points and one with a press are two too many for 16 places. Index 15 holds 150:15
    // as the last one kept, and 160:16 is the first refused. The values grow with i so that the
    // kept points can be told from the dropped ones.
    for (int i = 0; i < 17; i++) route += "fieldwalk:" + std::to_string(10 * i) + ":" + std::to_string(i) + ",";
    route += "fieldwalk:1:2:press";
    p = parse(route.c_str());
    ASSERT_EQ(padWalkCount, PAD_MAX_WALK_POINTS);
    EXPECT_EQ(padWalkPts[15].x, 150);
    EXPECT_EQ(padWalkPts[15].y, 15);
    EXPECT_EQ(padFieldAuto, 1);
    EXPECT_EQ(p.err,
              "pad: the fieldwalk token 'fieldwalk:160:16' is not fieldwalk:<x>:<y>[:press] (or the route is full); "
              "the token is a no-op\n"
              "pad: the fieldwalk token 'fieldwalk:1:2:press' is not fieldwalk:<x>:<y>[:press] (or the route is "
              "full); the token is a no-op\n");

    padScriptReset();
    std::string taps;
    // 18 taps are queued by their number, so the lines show that taps 16 and 17 were refused and
    // the first 16 kept.
    for (int i = 0; i < 18; i++) taps += "tapmenu:" + std::to_string(i) + "x5,";
    p = parse(taps.c_str());
    EXPECT_EQ(padTapMenuQueue(1, 1), 0) << "16 taps fill the queue; later ones are dropped";
    EXPECT_EQ(p.err,
              "pad: the tap queue is full (16 taps); 'tapmenu:16x5' is dropped\n"
              "pad: the tap queue is full (16 taps); 'tapmenu:17x5' is dropped\n"
              "pad: the script '" + taps + "' names no key\n");
}

// The last step the list holds, and what comes after it.
TEST_F(PadScript, TheStepListTakesItsLastStepAndSaysWhatItDrops) {
    // Each tail follows 127 steps, so exactly one place is free. Blanks and empty tokens after the
    // last step must not be counted as dropped, which the second row checks. In the fourth row the
    // count is 2, for stay and until:600, and the quoted name keeps its trailing blank but not its
    // leading one.
    const struct {
        std::string tail;  // after 127 steps
        int steps;
        const char* err;
    } cases[] = {
        {"cross", 128, ""},
        {"cross, ,, ", 128, ""},
        {"cross,circle", 128,
         "pad: the script holds 128 steps, the most it can; the 1 token(s) from 'circle' on are dropped\n"},
        {"cross, stay ,, until:600,", 128,
         "pad: the script holds 128 steps, the most it can; the 2 token(s) from 'stay ' on are dropped\n"},
        {"stay,cross", 128, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tail);
        padScriptReset();
        padPipelineReset();
        std::string script;
        // The comma after the last up joins the tail on as the 128th token.
        for (int i = 0; i < 127; i++) script += "up,";
        Parsed p = parse((script + c.tail).c_str());
        EXPECT_EQ(padStepCount, c.steps);
        // Index 127 is the last place, and in each row it must hold the cross. In the stay,cross
        // row that works because stay sets a flag and takes no step.
        EXPECT_EQ(padSteps[127].keyBit, 0x4000);
        EXPECT_EQ(p.err, c.err);
    }
}

// Every number of the script is read whole: a value past what its token
// takes is refused with its range, never cut to another value and used.
TEST_F(PadScript, NumbersAtAndPastTheirBoundsAndTokensAtTheirLength) {
    // A token may have 31 characters. This filler uses them all, so that adding mode:C00 makes 39.
    // The battleplan row stands right on the limit: its 11 character prefix with 20 letters makes
    // 31 and is taken, and 21 letters make 32 and are refused. A very long token is shortened in
    // the message, where 100 letters are shown as 64 and three dots.
    const std::string x31(31, 'x');
    // Many limits are tried from both sides: mode 7FFFFFFF is taken and 80000000 refused, and flag
    // FFFF is taken and 10000 refused. In the battleenc row, music bank 1024 fails on its range,
    // while 1023 passes it and fails later because no encounter matches.
    const ScriptCase cases[] = {
        {"mode:FFFFFFFFFFFFFFFF", "",
         "pad: the number 'FFFFFFFFFFFFFFFF' of the mode token 'mode:FFFFFFFFFFFFFFFF' is outside <mode, hexadecimal "
         "0-7FFFFFFF>; the token is a no-op\npad: the script 'mode:FFFFFFFFFFFFFFFF' names no key\n",
         [] { EXPECT_EQ(padModeArmed, 0); }},
        {"mode:80000000", "",
         "pad: the number '80000000' of the mode token 'mode:80000000' is outside <mode, hexadecimal 0-7FFFFFFF>; the "
         "token is a no-op\npad: the script 'mode:80000000' names no key\n",
         [] { EXPECT_EQ(padModeArmed, 0); }},
        {"mode:7FFFFFFF,2147483647", "", "",
         [] {
             // The largest mode and the largest argument in one token. Nothing is printed, since a
             // mode arms the run without adding a step.
             EXPECT_EQ(padModeValue, 0x7FFFFFFF);
             EXPECT_EQ(padModeArg, 2147483647u);
         }},
        {"mode:C00,-2147483647", "", "", [] { EXPECT_EQ(static_cast<int32_t>(padModeArg), -2147483647); }},
        {"mode:C00,2147483648,cross", "pad: scripted pad armed (in process, no XTest): mode:C00,2147483648,cross\n",
         "pad: the number '2147483648' after the mode token 'mode:C00' is outside <argument from -2147483647 to "
         "2147483647>; the token is a no-op\n",
         [] {
             // The refused argument disarms its mode as well. Left in the script, the number would
             // be read as another token and give a second error line.
             EXPECT_EQ(padModeArmed, 0);
             EXPECT_EQ(padStepCount, 1) << "the argument is taken with its token, the rest runs";
         }},
        {"hold:99999999999,hold:2147483648", "",
         "pad: the number '99999999999' of the hold token 'hold:99999999999' is outside <item number 1-2147483647>; "
         "the token is a no-op\n"
         "pad: the number '2147483648' of the hold token 'hold:2147483648' is outside <item number 1-2147483647>; the "
         "token is a no-op\n"
         "pad: the script 'hold:99999999999,hold:2147483648' names no key\n",
         [] { EXPECT_EQ(padHoldItem, 0); }},
        {"hold:2147483647,battlepilot", "", "", [] { EXPECT_EQ(padHoldItem, 2147483647); }},
        {"still:-5,still:,wait:99999999999999999999,wait:x", "",
         "pad: the still token 'still:-5' is not still:<frames 0-2147483647>; the token is a no-op\n"
         "pad: the still token 'still:' is not still:<frames 0-2147483647>; the token is a no-op\n"
         "pad: the number '99999999999999999999' of the wait token 'wait:99999999999999999999' is outside <frames "
         "0-2147483647>; the token is a no-op\n"
         "pad: the wait token 'wait:x' is not wait:<frames 0-2147483647>; the token is a no-op\n"
         "pad: the script 'still:-5,still:,wait:99999999999999999999,wait:x' names no key\n",
         [] { EXPECT_EQ(padStepCount, 0); }},
        {"still:0,wait:2147483647", "pad: scripted pad armed (in process, no XTest): still:0,wait:2147483647\n", "",
         [] {
             // Zero is a valid count for still, and the largest wait must reach cond unchanged.
             ASSERT_EQ(padStepCount, 2);
             EXPECT_EQ(padSteps[0].kind, PAD_STEP_STILL);
             EXPECT_EQ(padSteps[1].cond, 2147483647);
         }},
        // The game applies a flag by its low 16 bits: 10000 would be flag 0.
        {"flag:FFFF,flag:10000", "",
         "pad: the number '10000' of the flag token 'flag:10000' is outside <flag, hexadecimal 0-FFFF>; the token is a "
         "no-op\n"
         "pad: the script 'flag:FFFF,flag:10000' names no key\n",
         [] {
             // FFFF is kept, and the refused token must not push it into the extra flags, as a
             // second valid flag would.
             EXPECT_EQ(padWarpFlag, 0xFFFF);
             EXPECT_EQ(padExtraFlagCount, 0);
         }},
        {x31 + "mode:C00", "",
         "pad: the token '" + x31 + "mode:C00' is longer than 31 characters (39); the token is a no-op\n"
         "pad: the script '" + x31 + "mode:C00' names no key\n",
         [] { EXPECT_EQ(padModeArmed, 0); }},
        {"battleplan:tttttttttttttttttttt,battleplan:aaaaaaaaaaaaaaaaaaaaa", "",
         "pad: the token 'battleplan:aaaaaaaaaaaaaaaaaaaaa' is longer than 31 characters (32); the token is a no-op\n",
         [] { EXPECT_STREQ(padBattlePlan, "tttttttttttttttttttt"); }},
        {"cross," + std::string(100, 'y') + ",circle",
         "pad: scripted pad armed (in process, no XTest): cross," + std::string(100, 'y') + ",circle\n",
         "pad: the token '" + std::string(64, 'y') + "...' is longer than 31 characters (100); the token is a no-op\n",
         [] { EXPECT_EQ(padStepCount, 2); }},
        {"optlang:5,optlang:6", "",
         "pad: the number '6' of the optlang token 'optlang:6' is outside <language choice 0-5>; the token is a "
         "no-op\n",
         [] { EXPECT_EQ(padOptLangStage(), 1); }},
        {"battleenc:335,battleenc:0:10:1024,battleenc:0:10:1023", "",
         "pad: the number '335' of the battleenc token 'battleenc:335' is outside <encounter 0-334>; the token is a "
         "no-op\n"
         "pad: the number '1024' of the battleenc token 'battleenc:0:10:1024' is outside <music bank 0-1023>; the "
         "token is a no-op\n"
         "pad: the battleenc token 'battleenc:0:10:1023' names no encounter of FIELDSTG_encounters; the token is a "
         "no-op\npad: the script 'battleenc:335,battleenc:0:10:1024,battleenc:0:10:1023' names no key\n",
         [] { EXPECT_EQ(padBattleArmed, 0); }},
        {"warp:920,2147483648,cross",
         "pad: warp token armed: stage 920 (mode 0x270)\npad: scripted pad armed (in process, no XTest): "
         "warp:920,2147483648,cross\n",
         "pad: the warp token's progress '2147483648' is not 0-2147483647; the progress is not set\n",
         [] {
             // Unlike a mode with a bad argument, the warp stays armed here and just its progress
             // is left unset. The number is still used up with its token, so cross is the one
             // step.
             EXPECT_EQ(padWarpStage, 920);
             EXPECT_EQ(padWarpProgress, -1);
             EXPECT_EQ(padStepCount, 1);
         }},
        {"warp:920,2147483647", "pad: warp token armed: stage 920 (mode 0x270)\n", "",
         [] { EXPECT_EQ(padWarpProgress, 2147483647); }},
        {"warp:99999999999", "",
         "pad: unknown warp stage 99999999999 in 'warp:99999999999'; the map holds 293 stages; the token is a "
         "no-op\npad: the script 'warp:99999999999' names no key\n",
         [] { EXPECT_EQ(padWarpStage, 0); }},
        {"battle@99999999999:cross,circle wait,battle@2147483647:cross",
         "pad: battle schedule armed: 1 press, first 2147483647 frame(s) after the fire\n"
         "pad: scripted pad armed (in process, no XTest): battle@99999999999:cross,circle wait,battle@2147483647:cross\n",
         "pad: the battle schedule 'battle@99999999999:cross,circle' does not start in a frame count 0-2147483647; the "
         "token is a no-op\n",
         [] {
             // The refused schedule takes its whole press list with it, up to the blank, so cross
             // and circle do not turn into script steps. That leaves the wait as the one step, and
             // the second schedule starts with an empty press list and keeps its single press.
             ASSERT_EQ(padBattleScheduleCount, 1);
             EXPECT_EQ(padBattleSchedule[0].rel, 2147483647);
             EXPECT_EQ(padStepCount, 1) << "the blank ends the refused schedule";
         }},
        {"battle@5:cross,99999999999,circle,2147483647",
         "pad: battle schedule armed: 1 press, first 5 frame(s) after the fire\n",
         "pad: the battle schedule's hold '99999999999' is not a frame count 0-2147483647; the press is dropped\n",
         [] {
             // The bad hold drops the press it belongs to, so circle moves up to index 0 and keeps
             // its own hold.
             ASSERT_EQ(padBattleScheduleCount, 1);
             EXPECT_STREQ(padBattleSchedule[0].name, "circle");
             EXPECT_EQ(padBattleSchedule[0].hold, 2147483647);
         }},
        {"options:5.99999999999k,controls:2147483647p", "",
         "pad: the number '99999999999' of the options token 'options:5.99999999999k' is outside <row 0-2147483647>; "
         "the token is a no-op\n",
         [] {
             // The options token is refused as a whole, so its tab 5 is not kept and the tab stays
             // -1. Row and device come from the controls token after it.
             EXPECT_EQ(padControlsRow, 2147483647);
             EXPECT_EQ(padControlsTab, -1);
             EXPECT_EQ(padControlsDevice, 1);
         }},
        {"tapmenu:5,tapmenu:5x,tapmenu:5x99999999999,tapmenu:2147483647x0", "",
         "pad: the tapmenu token 'tapmenu:5' is not tapmenu:<x 0-2147483647>x<y 0-2147483647>; the token is a no-op\n"
         "pad: the tapmenu token 'tapmenu:5x' is not tapmenu:<x 0-2147483647>x<y 0-2147483647>; the token is a no-op\n"
         "pad: the number '99999999999' of the tapmenu token 'tapmenu:5x99999999999' is outside <y 0-2147483647>; the "
         "token is a no-op\npad: the script 'tapmenu:5,tapmenu:5x,tapmenu:5x99999999999,tapmenu:2147483647x0' names no "
         "key\n",
         nullptr},
        {"settle:abc,cardauto:x,gymdrive:y,namepick:99999999999,fieldbattles:99999999999,movieskip:-1", "",
         "pad: the settle token 'settle:abc' is not settle:<frames 0-2147483647>; the token is a no-op\n"
         "pad: the cardauto token 'cardauto:x' is not cardauto:<number 0-2147483647>; the token is a no-op\n"
         "pad: the gymdrive token 'gymdrive:y' is not gymdrive:<number 0-2147483647>; the token is a no-op\n"
         "pad: the number '99999999999' of the namepick token 'namepick:99999999999' is outside <number "
         "0-2147483647>; the token is a no-op\n"
         "pad: the number '99999999999' of the fieldbattles token 'fieldbattles:99999999999' is outside <number "
         "0-2147483647>; the token is a no-op\n"
         "pad: the movieskip token 'movieskip:-1' is not movieskip:<frames 0-2147483647>; the token is a no-op\n"
         "pad: the script 'settle:abc,cardauto:x,gymdrive:y,namepick:99999999999,fieldbattles:99999999999,"
         "movieskip:-1' names no key\n",
         [] {
             // Each token keeps its unset value after a refusal. For the name pick that is -1, as
             // 0 is in its accepted range.
             EXPECT_EQ(padSettleGate, 0);
             EXPECT_EQ(padModeArmed, 0);
             EXPECT_EQ(padStepCount, 0);
             EXPECT_EQ(padNamePickTarget, -1);
             EXPECT_EQ(padFieldBattles, 0);
         }},
        {"partner:1,5,99999999999,fieldwalk:99999999999:1,walkto:char:99999999999", "",
         "pad: the number '99999999999' after the partner token 'partner:1' is outside <level 0-2147483647>; the "
         "token is a no-op\n"
         "pad: the number '99999999999' of the fieldwalk token 'fieldwalk:99999999999:1' is outside <x 0-2147483647>; "
         "the token is a no-op\n"
         "pad: the number '99999999999' of the walkto token 'walkto:char:99999999999' is outside <character "
         "0-2147483647>; the token is a no-op\n"
         "pad: the script 'partner:1,5,99999999999,fieldwalk:99999999999:1,walkto:char:99999999999' names no key\n",
         [] {
             // The level is read after member and form, yet a level out of range cancels the whole
             // token, so no member stays selected with half its values.
             EXPECT_EQ(padPartnerMember, -1);
             EXPECT_EQ(padWalkCount, 0);
         }},
    };
    for (const ScriptCase& c : cases) expectParsed(c);
}

// Both calls return 0, so the result cannot show whether the second value was read. The printed
// text can: the first value is reported as no starter team, and no line for team 0 may follow it.
TEST_F(PadScript, StarterTeamFromTheEnvironmentIsReadOnce) {
    testing::internal::CaptureStderr();
    setenv("QZK_STARTER_SET", "no such team", 1);
    EXPECT_EQ(padStarterSet(), 0);
    setenv("QZK_STARTER_SET", "0", 1);
    EXPECT_EQ(padStarterSet(), 0);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("pad: QZK_STARTER_SET \"no such team\" is not a starter team (0.."), std::string::npos) << err;
    EXPECT_EQ(err.find("starter team 0\n"), std::string::npos) << "cached: " << err;
}

// Checks the row file in three parts: good files and the count they return, files with one fault
// each, and a folder that does not exist.
TEST_F(PadScript, WarpRowsComeFromTheDataFolderAndAreChecked) {
    std::string dir = discTempDir("warps");
    // Replaces the whole file. The stream is a temporary that closes at the end of the statement,
    // so the text is on disk before the loader opens it.
    auto write = [&](const std::string& text) {
        std::ofstream(dir + "/warp_stages.txt") << text;
    };
    // The mode is hexadecimal with or without 0x, so 271 is read as 0x0271. Positions are whole
    // units in the file and are scaled by 256 when loaded, which turns the y of 200 into 51200.
    write("# stage mode x y facing progress\n202 0x0201 100 200 0 -1\n921 271 10 20 0 45\n");
    EXPECT_EQ(padWarpStagesLoad(dir.c_str()), 2);
    ASSERT_NE(padWarpStageRow(202), nullptr);
    EXPECT_EQ(padWarpStageRow(202)->start.y, 200 * 256);
    EXPECT_EQ(padWarpStageRow(921)->mode, 0x0271);
    // A comment longer than any line buffer stays one comment, whatever its tail looks like.
    write("# " + std::string(300, '-') + " 203 0x0300 1 1 0 -1\n202 0x0201 100 200 0 -1\n");
    EXPECT_EQ(padWarpStagesLoad(dir.c_str()), 1);

    const char* faults[] = {
        "203 0x0300 1 1 0 -1\n",   // mode outside the field rows
        "203 0x0203 1 1 0 -1\n",   // the mode that shows stage 210, not 203's 0x0271
        "203 0x0271 1 1 1 -1\n",   // only 200 and 920 face 1
        "930 0x027B 1 1 0 -1\n",   // the late stages carry progress 45
        "203 0x0271 1 1 0 45\n",   // and only they
        "203 0x0271 1 1 0 -1\n203 0x0271 1 1 0 -1\n",  // listed twice
        "204 0x0271 1 1 0 -1\n",   // not a warp stage
        "200 0x0200 1 1 1 -1\n",   // differs from the fixed row
        "203 0x0271 1\n",          // short line
    };
    // Drops the rows of the good files, so that a row found for stage 203 below could have come
    // from a faulty file and nowhere else.
    padWarpStagesReset();
    for (const char* text : faults) {
        SCOPED_TRACE(text);
        write(text);
        // Starts empty, so a nonzero first character proves that the loader wrote its reason here.
        char why[160] = "";
        testing::internal::CaptureStderr();
        EXPECT_EQ(padWarpStagesLoad(dir.c_str(), why, sizeof why), -1);
        // The start's data report says it; the reader itself prints nothing.
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_NE(why[0], 0);
        // A faulty file must leave no row behind. This matters most for the file that lists 203
        // twice, as its first line is a good row by itself.
        EXPECT_EQ(padWarpStageRow(203), nullptr);
    }
    discRemoveTree(dir);
    // A missing folder gives 0 and not -1: having no file is not a fault, it just adds no rows.
    EXPECT_EQ(padWarpStagesLoad("/nonexistent"), 0);
    EXPECT_EQ(padWarpIsPreStarter(785), 1);
    // No file is loaded at this point, so the row for stage 974 is one of those built into the
    // program.
    EXPECT_NE(padWarpStageRow(974), nullptr);
}

// Runs the real start-up twice, without a script and then with one. It changes many globals
// outside the harness, so the second half of the test puts them back one by one.
TEST_F(PadScript, StartUpInstallsTheSettingsAndRowsBeforeTheScript) {
    std::string dir = discTempDir("padinit");
    // Points the settings at a path in a fresh folder, so the run neither depends on a settings
    // file of the machine nor writes to it.
    setenv("QZK_SETTINGS", (dir + "/settings.ini").c_str(), 1);
    inputCfgResetState();
    // Read before the start-up, because installing the settings rows can change it; it is put back
    // near the end.
    int bilinear = g_cfg_bilinearFiltering;
    // The start-up's settings rows set the speed-ups and the language choice
    // from the settings file; later tests find them as they were (a choice
    // left behind changes the language of the next stage's names).
    const int speedups[] = {autoTextSpeed(),    textSpeedMode(),        battleSpeedMode(), stageBannerMode(),
                            fastDoorMode(),     fastBattleEntryMode(), fastResultsMode(), fastMapMode()};
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    pcBootPadInit(nullptr);
    std::string out = testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
    EXPECT_NE(out.find("pad: interactive; click the window to give it the keyboard\n"), std::string::npos) << out;
    // The video module's three rows and the dialogue width, then Button icons,
    // then the three touch rows, on the Display tab.
    std::vector<std::string> display;
    // Collects the labels of tab 2 in row order. The whole list is compared, so a row that is
    // missing, added or installed in another order fails the test.
    for (int row = 0; row < csTabRowCount(2); row++) {
        char label[32];
        csRowLabel(2, row, label, sizeof label);
        display.push_back(label);
    }
    EXPECT_EQ(display, (std::vector<std::string>{"Show FPS", "Auto text", "Text speed", "Dialogue box width",
                                                 "Button icons", "Touch controls", "Touch opacity", "Touch size"}));
    // The option sections now belong to the row store: an entry of no row
    // waits unclaimed.
    EXPECT_EQ(extEntry("video", "sharpness", "on"), nullptr);
    std::vector<std::string> unknown;
    // The report callback has no context argument, so the lambda may not capture. A static pointer
    // can be used without a capture and is set to this run's vector on the next line.
    static std::vector<std::string>* sink;
    sink = &unknown;
    csSettingsReportUnknown([](const char* line) { sink->push_back(line); });
    EXPECT_EQ(unknown, (std::vector<std::string>{"[video] sharpness: unknown setting, ignored"}));
    // The first start-up was given no script, so the pad must still be in the player's hands.
    EXPECT_EQ(padScriptArmed, 0);

    // The second start-up installs its rows again, so those of the first are cleared before it.
    csWidgetsClear();
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    pcBootPadInit("cross");
    std::string armed = testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
    EXPECT_NE(armed.find("pad: scripted pad armed (in process, no XTest): cross\n"), std::string::npos) << armed;
    csWidgetsClear();
    g_cfg_bilinearFiltering = bilinear;
    // The array's order is the contract here: each index has to go to the setter that matches the
    // getter in the same place above.
    autoTextSetSpeed(speedups[0]);
    textSpeedSetMode(speedups[1]);
    battleSpeedSetMode(speedups[2]);
    stageBannerSetMode(speedups[3]);
    fastDoorSetMode(speedups[4]);
    fastBattleEntrySetMode(speedups[5]);
    fastResultsSetMode(speedups[6]);
    fastMapSetMode(speedups[7]);
    // The language choice, touch controls and input settings were also set by the start-up and
    // have their own resets.
    optLangReset();
    touchShutdown();
    inputCfgResetState();
    sndSepSetMusicQuery(nullptr);  // the start-up's query would keep later sequences from counting as music
    // Unset before the folder goes, so that no later test is sent to a settings path that no
    // longer exists.
    unsetenv("QZK_SETTINGS");
    discRemoveTree(dir);
}

}  // namespace
