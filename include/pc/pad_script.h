// The key script of automated runs: the command line's fifth argument, parsed
// once into the harness's state (steps, a battle press schedule, a walk
// route, armed warps, modes and battles, auto-play switches, end-of-run
// rules). One harness per process; the runner reads this state every frame.
#pragma once

#include <cstdint>

enum {
    PAD_KEY_COUNT = 14,
    PAD_MAX_STEPS = 128,
    PAD_MAX_BATTLE_PRESSES = 48,
    PAD_MAX_WALK_POINTS = 16,
    PAD_EXTRA_FLAGS = 4,
    PAD_TOKEN_MAX = 31,
    PAD_SCHEDULE_KEY_MAX = 15,
    PAD_NAME_MAX = 23,
};

enum PadStepKind {
    PAD_STEP_PRESS = 0,
    PAD_STEP_MODE_BARRIER = 1,
    PAD_STEP_TITLE_PROMPT = 2,
    PAD_STEP_TITLE_OPTIONS = 3,
    PAD_STEP_PRESS_UNTIL = 4,
    PAD_STEP_FIELD = 5,
    PAD_STEP_DRAIN = 6,
    PAD_STEP_NAME_DRIVE = 7,
    PAD_STEP_GYM_DRIVE = 8,
    PAD_STEP_STILL = 9,
    PAD_STEP_WALK_TO = 11,  // cond: the stage list's character
    PAD_STEP_KEY = 12,      // cond: a keyboard scancode
    PAD_STEP_PLAYERS = 13,  // the automatic players start, in a run that fires nothing
};

struct PadKey {
    const char* name;
    uint16_t bit;
};
extern const PadKey PAD_KEYS[PAD_KEY_COUNT];

struct PadStep {
    uint16_t keyBit;
    int kind;
    int cond;
};

struct PadBattlePress {
    char name[9];
    uint16_t bit;
    int rel;
    int hold;
};

struct PadWalkPoint {
    int x, y;
    int press;
};

extern PadStep padSteps[PAD_MAX_STEPS];
extern int padStepCount, padKeyTotal;
extern PadBattlePress padBattleSchedule[PAD_MAX_BATTLE_PRESSES];
extern int padBattleScheduleCount;
extern PadWalkPoint padWalkPts[PAD_MAX_WALK_POINTS];
extern int padWalkCount;

// Armed requests.
extern int padWarpStage, padWarpProgress, padWarpFlag, padWarpPlace;
extern int padExtraFlags[PAD_EXTRA_FLAGS], padExtraFlagCount;
extern int padModeArmed, padModeValue;
extern uint32_t padModeArg;  // "save" asks for bit 31 alone
extern int padBattleArmed, padBattleArg, padBattleImplicit;
extern int padControlsArmed, padControlsTab, padControlsRow, padControlsDevice, padControlsCapture;
extern int padEncIndex, padEncStage, padEncMusic;
extern int padPartnerMember, padPartnerForm, padPartnerLevel, padPartnerHpPercent;
// The battle pilot's commands turn by turn ("battleplan:"; t technique, a
// attack, i item, f a change into the first form slot, s a switch to a
// healthy partner, r run away) and the item the player holds when a battle
// fires ("hold:"), 0 for none.
extern char padBattlePlan[PAD_TOKEN_MAX + 1];
extern int padHoldItem;
extern char padPlayerName[PAD_NAME_MAX + 1];  // the name a warp gives the player, "" for none

// End of run. padUntilStay is PAD_STAY_ALL after "stay" (no rule ends the
// run), PAD_STAY_CARD after card play: the duel's implied until rule is off,
// so the run goes on back into the field, while the script's own reach and
// until rules still end it.
enum { PAD_STAY_ALL = 1, PAD_STAY_CARD = 2 };
extern int padUntilMode, padUntilExplicit, padReachMode, padUntilStay, padMovieSkipFrames;

// Switches.
extern int padBattleAuto, padCardAuto, padCardPlay, padCardArg, padBattlePlay, padFieldAuto, padFieldExit,
    padFieldSearch, padAskPick, padWalkEnd, padFieldBattles, padSettleGate, padSettleFrames, padNamePickTarget,
    padNamePickStop, padNameConfirmStop, padGymTarget, padTapTextHarness;
extern int padScriptArmed;

void pcBootPadInit(const char* script);
void padParseScript(const char* script);

uint16_t padKeyBit(const char* name);
int padTokenIs(const char* token, const char* word);
int padTokenStarts(const char* token, const char* prefix);
void padAddStep(uint16_t keyBit, int kind, int cond);
// Arms the options screen from "[tab[.]][row][k|p|w...]"; 0, with nothing
// armed, when the row number is too large to be one (*rowAt, when given,
// then points at its numerals).
int padControlsParse(const char* argument, int withTab, const char** rowAt = nullptr);
void padUntilImplied(int mode);
int padStarterSet();
void padWarpArm(const char* token);
int padEncounterValid(int n);
// 1 when any switch of the script is armed (steps, warp, battle, mode,
// options, auto-play, card play, a battle schedule, field battles).
int padAnySwitch();

// Forgets every parsed switch and the starter cache (tests).
void padScriptReset();
