// The gameplay speed-up settings and the rules the pad pipeline, the frame
// drawing and the banner and transition hooks ask each frame.
#include "pc/speedup.h"

#include "pc/cs_rows.h"
#include "pc/log_channels.h"
#include "pc/plog.h"

namespace {

// Holds one small number per speed setting and answers the game's questions about it with frame
// counts, step sizes and yes/no results. The setters turn an unknown value into 0 before storing
// it, so the getters return known modes only. Most of the rules take the mode as an argument and
// leave the stored settings alone; stageBannerHidesMap reads them directly. autoTextTick keeps its
// count in the caller's AutoText. fastTransitionsRows connects four of the setters to option rows.
enum { BANNER_WAIT_MAX = 600, AUTO_CHARS_MAX = 400 };

// What 0 means differs: off for auto text, the original pace for text and battle speed, but fast
// for the banner, door, battle entry, results and map.
int gAutoSpeed, gTextMode, gBattleMode, gBannerMode, gDoorMode, gEntryMode, gResultsMode, gMapMode, gStageShown;

// The transitions and the banner know two modes: fast or classic.
int cleanMode(int mode) { return mode == 0 || mode == 1 ? mode : 0; }

}  // namespace

// Returns what was stored, so a caller can see a rejected value: 7 comes back as 0.
int autoTextSetSpeed(int speed) { return gAutoSpeed = speed >= 0 && speed <= 3 ? speed : 0; }
int autoTextSpeed() { return gAutoSpeed; }
// The pace taken is logged (channel settings, trace): the settings file's
// value is seen where the text windows read it.
int textSpeedSetMode(int mode) {
    // Only 1 selects fast typing; every other value becomes 0.
    gTextMode = mode == 1;
    if (plogOn(kLogSettings, PLOG_TRACE)) plogLine(kLogSettings, "text speed: %s\n", gTextMode ? "fast" : "the original pace");
    return gTextMode;
}
int textSpeedMode() { return gTextMode; }
int32_t battleSpeedSetMode(int32_t mode) { return gBattleMode = mode >= 0 && mode <= 2 ? mode : 0; }
int32_t battleSpeedMode() { return gBattleMode; }
int stageBannerSetMode(int mode) { return gBannerMode = cleanMode(mode); }
int stageBannerMode() { return gBannerMode; }
int fastDoorSetMode(int mode) { return gDoorMode = cleanMode(mode); }
int32_t fastDoorMode() { return gDoorMode; }
int fastBattleEntrySetMode(int mode) { return gEntryMode = cleanMode(mode); }
int fastBattleEntryMode() { return gEntryMode; }
int fastResultsSetMode(int mode) { return gResultsMode = cleanMode(mode); }
int fastResultsMode() { return gResultsMode; }
int fastMapSetMode(int mode) { return gMapMode = cleanMode(mode); }
int fastMapMode() { return gMapMode; }

int autoTextDelayFrames(int speed, int chars) {
    if (speed < 1 || speed > 3) return -1;
    // The upper limit bounds the wait, 400 characters at normal speed being 630 frames, and keeps
    // the multiplication from overflowing.
    chars = chars < 0 ? 0 : chars > AUTO_CHARS_MAX ? AUTO_CHARS_MAX : chars;
    // 40 characters give 60 + 30 = 90 frames at normal speed, 180 at slow and 45 at fast. An empty
    // page at fast gives 15, which the minimum raises to 20.
    int d = chars * 3 / 2 + 30;
    if (speed == 1) d *= 2;
    if (speed == 3) d /= 2;
    return d < 20 ? 20 : d;
}

int autoTextTick(AutoText* at, int speed, int waiting, uint32_t key, int chars) {
    int delay = autoTextDelayFrames(speed, chars);
    // One frame without waiting, or a speed that is off, discards the count, so the full delay
    // must pass without a break.
    if (!waiting || delay < 0) {
        at->waited = 0;
        return 0;
    }
    // A new key restarts the count, so a page does not inherit the frames waited on the one
    // before.
    if (at->key != key) {
        at->key = key;
        at->waited = 0;
    }
    // Fires on the call that reaches the delay: with 90 frames, on the 90th. The count then
    // restarts, so a caller still waiting with the same key gets another 1 after another 90.
    if (++at->waited < delay) return 0;
    at->waited = 0;
    return 1;
}

int textSpeedDelay(int mode, int gameDelay) { return mode == 1 ? 1 : gameDelay; }
// A boost overrides the mode, so the page types at one frame per step even at the original pace.
int textSpeedPageDelay(int mode, int gameDelay, int boosted) { return boosted ? 1 : textSpeedDelay(mode, gameDelay); }

// Staying in state 1 with the same start and fresh at 0 gives 0, so a page under way is not
// reported as a new start.
int textSpeedPageStart(int prevState, int state, int prevStart, int start, int fresh) {
    return state == 1 && (fresh || prevState == 2 || prevStart != start);
}

// State 1 must hold in the previous frame too, so a press on the very frame that enters it does
// not boost.
int textSpeedBoost(int prevState, int state, int pressed) { return pressed && prevState == 1 && state == 1; }

int32_t battleSpeedStep(int32_t mode, int32_t gate, int32_t baseStep) {
    if (!gate) return baseStep;
    // Whole-number halving rounds toward zero: a step of 5 becomes 7, and a step of 1 stays 1.
    if (mode == 1) return baseStep + baseStep / 2;
    if (mode == 2) return 2 * baseStep;
    return baseStep;
}

void stageBannerSetShown(int shown) { gStageShown = shown != 0; }
// In classic mode the answer is 1 whatever gStageShown holds. In fast mode it turns 0 once
// stageBannerSetShown receives a non-zero value.
int32_t stageBannerHidesMap() { return gBannerMode == 1 || !gStageShown; }
int stageBannerMayShow(int pendingTiles, int framesWaited) {
    // The frame limit lets the banner through even if some tiles stay pending.
    return pendingTiles == 0 || framesWaited >= BANNER_WAIT_MAX;
}

int32_t stageExitCoverHidden(int32_t fieldClosing, int32_t battleStarting, int32_t fastDoor) {
    // A field that closes for a battle keeps its cover. fastDoor is read as a flag, while the
    // stored door mode uses 0 for fast.
    return fastDoor && fieldClosing && !battleStarting;
}

void fastTransitionsRows() {
    static const char* const kModes[2] = {"Fast", "Classic"};
    struct Row {
        const char *label, *desc, *key, *comment;
        void (*apply)(int);
    };
    static const Row kRows[4] = {
        {"Door transition", "Fast: the screen closes quickly. Classic: original.", "door_transition",
         "Leaving a stage through a door: fast (the same closing, in about a third of the time) or classic (the "
         "original pace).",
         [](int v) { fastDoorSetMode(v); }},
        {"Battle transition", "Fast: shorter tile spiral into battle. Classic: original.", "battle_transition",
         "Entering a battle from the field: fast (the same tile spiral, in less than half the time) or classic (the "
         "original pace).",
         [](int v) { fastBattleEntrySetMode(v); }},
        {"Battle results", "Fast: shorter report animations. Classic: original.", "battle_results",
         "Victory report: fast (its opening and closing animations are shorter; every message still waits for your "
         "button, rewards unchanged) or classic (the original pace).",
         [](int v) { fastResultsSetMode(v); }},
        {"Map loading", "Fast: the map shows at once. Classic: original.", "map_loading",
         "Field map tiles: fast (every tile in view is unpacked in the same frame, so the blue grid does not show on "
         "entering a stage or scrolling) or classic (one tile a frame, as on the console).",
         [](int v) { fastMapSetMode(v); }},
    };
    // No value is set, so these rows start at index 0, "Fast", which is also where cleanMode sends
    // unknown modes.
    for (const Row& r : kRows) {
        CsWidget w = {};
        w.kind = CS_CHOICE;
        w.label = r.label;
        w.desc = r.desc;
        w.key = r.key;
        w.comment = r.comment;
        w.names = kModes;
        w.count = 2;
        w.apply = r.apply;
        w.section = "enhancements";
        csWidgetAdd(5, &w);
    }
}
