// The harness's field players: the field player (questions, dialogue,
// fishing gauges, hidden spots, slot areas), the route walker with its quiet
// end, the area-battle starter, and the field probes they and the runner use.
#include "pc/pad_players.h"

#include <cstdio>
#include <cstdlib>

#include "engine/game_state.h"
#include "field/encounters.h"
#include "field/field_actors.h"
#include "field/field_events.h"
#include "field/field_map.h"
#include "field/field_mode.h"
#include "field/hidden_spots.h"
#include "pc/ext_tables.h"
#include "pc/gfx_dump.h"
#include "pc/mod_vars.h"
#include "pc/pad_harness.h"
#include "pc/pad_pipeline.h"
#include "pc/pad_script.h"
#include "pc/log_channels.h"
#include "pc/plog.h"
#include "shared/battle_records.h"
#include "pc/stage_catches.h"

// Plays the field parts of the game without a person: it answers questions, turns dialogue pages,
// works spots, walks a route of points and starts area battles. padFieldAutoRun, padFieldWalkRun
// and padFieldBattlesRun are separate players, each meant to be called once a frame. The first two
// wait until padBattleFireFrame is set and share one press timer, so just one of them may advance
// it in a frame. The probes pcFieldPlayer and pcSpotFaced supply the positions they act on, in
// whole pixels. padFieldPlayersReset returns the progress of all three to its start values.
int padFieldAutoMode = -1, padAskDown;
// padWalkLastX is only a flag: -1 means no distance is known for this point yet, 0 that
// padWalkLastY holds the best distance so far.
int padWalkIdx, padWalkWait, padWalkStill, padWalkFrames, padWalkDone, padWalkQuiet, padWalkLastX = -1, padWalkLastY;
int padFieldBattlesMode = -1, padFieldBattlesSince;

namespace {

// The span, near and better values are pixels; the wait, stuck, quiet and after values count
// frames.
enum {
    CROSS = 0x4000,
    SEARCH_SPAN = 11,
    WALK_NEAR = 3,
    WALK_BETTER = 3,
    WALK_BLOCKED_WAIT = 20,
    WALK_PRESS_WAIT = 40,
    WALK_STUCK = 150,
    WALK_LOG_EVERY = 10,
    WALK_QUIET = 90,
    STOP_AFTER = 30,
    AREA_BATTLE_AFTER = 240,
};

// -1000 stands for "no earlier position", far enough from ordinary coordinates for the first spot
// to count as new.
int gSearchX = -1000, gSearchY = -1000;
int gSpotLogX = -1000, gSpotLogY = -1000;
bool gRouteStarted;

const FieldState& F() { return FIELDSTG_state; }

bool anyTextWindow(bool* paused) {
    int p = 0, windows = 0, kind = 0;
    *paused = padPausedWindow(&p, &windows, &kind) != nullptr;
    return windows > 0;
}

// A press that the field player's questions make: timed, but not counted.
void pressUncounted(uint16_t bit) {
    padAutoPress(bit);
    padAutoActions--;
}

// Yes takes one press, no takes two: Down on one call, then Cross on a later one. padAskDown
// remembers that Down was given, and padFieldAutoRun clears it once the panel is gone. True means
// that this frame's press is used up.
bool answerQuestion(int frame) {
    if (!padAskPick || !pcAskPanelReady) return false;
    if (padAskPick == 2 && !padAskDown) {
        padAskDown = 1;
        pressUncounted(padKeyBit("down"));
        printf("fieldauto %d: the question waits -> Down (answer no)\n", frame);
        return true;
    }
    pressUncounted(CROSS);
    printf("fieldauto %d: the question waits -> cross (answer %s)\n", frame, padAskPick == 1 ? "yes" : "no");
    return true;
}

// Resets the progress measures for the new point but leaves padWalkWait alone, so the pause after
// an arrival press still holds.
void nextWalkPoint() {
    padWalkIdx++;
    padWalkLastX = -1;
    padWalkStill = padWalkFrames = 0;
    if (padWalkIdx < padWalkCount) return;
    printf("fieldwalk %d: route done\n", padFrameNumber);
    padWalkDone = 1;
}

void walkQuietEnd() {
    bool paused = false;
    const bool windows = anyTextWindow(&paused);
    const bool quiet = !paused && !windows && padAutoPhase == 0 && !F().busy && !F().acting && !F().battleStarting &&
                       isFieldMode(GAME.mode);
    if (!quiet) {
        padWalkQuiet = 0;
        return;
    }
    // The frames must follow each other: one busy frame puts the count back to 0. The stop is
    // requested on the 90th, and clearing padWalkEnd keeps this from running again.
    if (++padWalkQuiet != WALK_QUIET) return;
    pcHarnessState("route done");
    padWalkEnd = 0;
    pcBootStopInMode(GAME.mode, STOP_AFTER);
}

void walkStep(int frame, const PadWalkPoint& pt, int px, int py, int cell, int facing) {
    const int dx = pt.x - px, dy = pt.y - py;
    const bool needX = abs(dx) > WALK_NEAR;
    // While x still matters, y joins in only when the way is steep enough. For dx 40 the bound is
    // 40 / 2 + 6 = 26, so dy 20 walks straight right and dy 30 walks diagonally.
    const bool needY = needX ? abs(dy) > abs(dx) / 2 + 6 : abs(dy) > WALK_NEAR;
    if (!gRouteStarted) {
        gRouteStarted = true;
        pcHarnessState("route start");
    }
    if (needX || needY) {
        padWalkFrames++;
        const int dist = abs(dx) + abs(dy);
        // Progress is measured against the best distance, not the last one. From a best of 50 the
        // player must come to 47 or less; 48 still counts as standing, so jitter against a wall
        // does not hide that the walker is stuck.
        if (padWalkLastX == -1 || dist <= padWalkLastY - WALK_BETTER) {
            padWalkLastX = 0;
            padWalkLastY = dist;
            padWalkStill = 0;
        } else if (++padWalkStill >= WALK_STUCK) {
            printf("fieldwalk %d: stuck at (%d, %d), floor cell %d, toward #%d (%d, %d): skipped\n", frame, px, py, cell,
                   padWalkIdx, pt.x, pt.y);
            // The direction keys must be let go here, or the player would go on walking while the
            // next point is prepared.
            padFakeKey(0, 0);
            nextWalkPoint();
            return;
        }
        uint16_t held = 0;
        if (needX) held |= padKeyBit(dx > 0 ? "right" : "left");
        if (needY) held |= padKeyBit(dy > 0 ? "down" : "up");
        padFakeKey(held, 1);
        // Logs on frames 1, 11, 21 and so on of each point, as padWalkFrames starts again with
        // every point.
        if (padWalkFrames % WALK_LOG_EVERY == 1)
            printf("fieldwalk %d: at (%d, %d), floor cell %d, toward #%d (%d, %d)\n", frame, px, py, cell, padWalkIdx,
                   pt.x, pt.y);
        return;
    }
    printf("fieldwalk %d: reached #%d (%d, %d) at (%d, %d), floor cell %d, facing %d\n", frame, padWalkIdx, pt.x, pt.y,
           px, py, cell, facing);
    // The press replaces the held direction, so the keys need a release of their own only when
    // there is no press.
    if (pt.press) {
        padAutoPress(CROSS);
        padWalkWait = WALK_PRESS_WAIT;
        printf("fieldwalk %d: press cross\n", frame);
    } else {
        padFakeKey(0, 0);
    }
    nextWalkPoint();
}

}  // namespace

// Keeps the player from pressing again and again at one spot. After a press at (100, 100), (111,
// 95) gives 0, while (112, 100) gives 1 and becomes the new reference. A 0 leaves the reference
// where it was, so small steps add up. With no player found the answer is 1.
int padSearchNew() {
    int x = 0, y = 0, cell = 0, facing = 0;
    if (!pcFieldPlayer(&x, &y, &cell, &facing)) return 1;
    if (abs(x - gSearchX) <= SEARCH_SPAN && abs(y - gSearchY) <= SEARCH_SPAN) return 0;
    gSearchX = x, gSearchY = y;
    return 1;
}

// Positions are in 1/256 pixel, hence the divisions. On a 0 return the outputs are left untouched.
// The cell is 0 when the map has no getCell.
int pcFieldPlayer(int* x, int* y, int* cell, int* facing) {
    Actor* a = FIELDSTG_findPlayer();
    if (!a) return 0;
    *x = a->pos.x / 256;
    *y = a->pos.y / 256;
    // The map answers for whole pixels: the tile, not the fine position.
    *cell = FIELDSTG_map.getCell ? FIELDSTG_map.getCell(GAME.mapIndex, &a->tile) : 0;
    *facing = a->dir;
    return 1;
}

int pcSpotFaced() {
    Actor* a = FIELDSTG_findPlayer();
    if (!a || !a->getFacingTile) return 0;
    Vec2 front;
    a->getFacingTile(a, &front);
    if (!FIELDSTG_findHiddenSpot(&front, 0)) return 0;
    const int x = a->pos.x / 256, y = a->pos.y / 256;
    // Logs once per pixel position, so standing in front of a spot does not fill the log.
    if ((x != gSpotLogX || y != gSpotLogY) && plogOn(kLogStages, PLOG_TRACE)) {
        gSpotLogX = x, gSpotLogY = y;
        plogLine(kLogStages, "harness: a hidden spot is within 10 px of the facing tile (%d, %d) of the player at (%d, %d), "
                 "facing %d\n", front.x / 256, front.y / 256, x, y, a->dir);
    }
    return 1;
}

void pcHarnessState(const char* tag) {
    if (!plogOn(kLogStages, PLOG_TRACE)) return;
    // An item that has no count is reported as 0.
    auto count = [](int id) {
        const int8_t* n = pcItemCountRef(id);
        return n ? *n : 0;
    };
    plogLine(kLogStages,
             "harness state (%s): money %d, Tree Boots %d, Fishing Pole %d, HP Chip %d, Power Charge %d, card 0x13 "
             "played %d won %d, quest %d, duel played %d won %d, rematch %d\n",
             tag, GAME.money, count(4), count(5), count(47), count(43), pcExtVarGet("qzk:card-played/13"),
             pcExtVarGet("qzk:card-won/13"), pcExtVarGet("training-field:quest"),
             pcExtVarGet("qzk:battle-played/training-field/duel-trio"),
             pcExtVarGet("qzk:battle-won/training-field/duel-trio"), pcExtVarGet("training-field:rematch"));
}

// Gives at most one press per call, in a fixed order: question, dialogue, fishing gauge, hidden
// spot, slot area. A text window therefore goes before anything on the map.
void padFieldAutoRun() {
    if (!padFieldAuto || padBattleFireFrame < 0) return;
    const int frame = padFrameNumber;
    // The timer runs before the mode test, so a press begun in the field is still timed when the
    // game has just left it.
    const bool free = padAutoTimerRun();
    const int mode = GAME.mode;
    if (!isFieldMode(mode)) return;
    // The first field mode seen is the home mode. A visit to a battle or menu does not matter, but
    // a different field mode turns the player off for good.
    if (padFieldAutoMode < 0) {
        padFieldAutoMode = mode;
    } else if (mode != padFieldAutoMode) {
        padFieldAuto = 0;
        printf("fieldauto %d: off, the story reached field mode 0x%X\n", frame, mode);
        return;
    }
    if (!pcAskPanelReady) padAskDown = 0;
    if (!free || answerQuestion(frame)) return;
    int paused = 0, windows = 0, kind = 0;
    if (TextWindow* w = padPausedWindow(&paused, &windows, &kind)) {
        padAutoPress(padWindowButton(w, kind));
        printf("fieldauto %d: dialog %s waits -> press #%d\n", frame, kind == 1 ? "marker" : "page", padAutoActions);
        return;
    }
    const FieldState& f = F();
    if (padFieldExit && pcFishingWaiting() && !f.menuOpen && !f.frozen) {
        padAutoPress(CROSS);
        printf("fieldauto %d: the gauge game of a fishing spot -> press #%d\n", frame, padAutoActions);
        return;
    }
    // padSearchNew stands last because it stores the position as pressed; asked earlier, it would
    // use up a spot that a later test then refuses.
    if (padFieldSearch && !f.busy && !f.acting && !f.menuOpen && !f.frozen && pcSpotFaced() && padSearchNew()) {
        padAutoPress(CROSS);
        printf("fieldauto %d: a hidden spot in front -> press #%d\n", frame, padAutoActions);
        return;
    }
    // Slot 0 is a real slot, so -1 stands for "none".
    const int slot = padFieldExit && !f.busy && !f.menuOpen && !f.frozen ? pcSlotAreaHeld() : -1;
    if (slot >= 0) {
        padAutoPress(CROSS);
        printf("fieldauto %d: the player stands in the area of slot %d -> press #%d\n", frame, slot, padAutoActions);
    }
}

void padFieldWalkRun() {
    // The walker's arrival press shares the timer; it runs it when no other
    // player does this frame.
    const bool othersTime = (padFieldAuto || padBattleAuto || padCardAuto) && padBattleFireFrame >= 0;
    // A second tick in the same frame would cut the press short.
    if (!othersTime && padAutoPhase != 0) padAutoTimerRun();
    if (padWalkDone) {
        if (padWalkEnd) walkQuietEnd();
        return;
    }
    if (padWalkIdx >= padWalkCount || padBattleFireFrame < 0 || padAutoPhase != 0 || !isFieldMode(GAME.mode)) return;
    int px = 0, py = 0, cell = 0, facing = 0;
    if (!pcFieldPlayer(&px, &py, &cell, &facing)) return;
    bool paused = false;
    const FieldState& f = F();
    // Each blocked frame sets the wait again, so the walker moves only after 20 free frames in a
    // row.
    if (f.busy || f.acting || f.frozen || f.menuOpen || f.battleStarting || anyTextWindow(&paused)) {
        padWalkWait = WALK_BLOCKED_WAIT;
        return;
    }
    if (padWalkWait > 0) {
        padWalkWait--;
        return;
    }
    walkStep(padFrameNumber, padWalkPts[padWalkIdx], px, py, cell, facing);
}

// Starts a battle after the game has spent long enough in one field mode, until the requested
// number is used up.
void padFieldBattlesRun() {
    if (padFieldBattles <= 0) return;
    const int mode = GAME.mode;
    if (!isFieldMode(mode)) {
        // Forgetting the mode makes the return from a battle count as a new arrival, so each
        // battle is preceded by a full wait.
        padFieldBattlesMode = -1;
        padFieldBattlesSince = 0;
        return;
    }
    if (mode != padFieldBattlesMode) {
        padFieldBattlesMode = mode;
        padFieldBattlesSince = 0;
    }
    const FieldState& f = F();
    // The count goes up first, even while the field is blocked. When the time is over, the battle
    // starts on the first frame that allows it, without a new wait.
    if (++padFieldBattlesSince < AREA_BATTLE_AFTER || !f.battles || f.battleStarting || f.busy || f.acting || f.frozen)
        return;
    padFieldBattlesSince = 0;
    padFieldBattles--;
    printf("pad: frame %d: fieldbattles starts an area battle (%d left)\n", padFrameNumber, padFieldBattles);
    FIELDSTG_battleFuncs.startAreaBattle();
    // Read after the start call, so the log shows the setup as that call left it.
    const BattleSetup& s = BATTLE_SETUP;
    printf("pad: fieldbattles: encounter %d stage %d fighters %d/%d/%d levels %d/%d/%d hp %d\n", s.battle, s.stage,
           s.enemies[0].fighter, s.enemies[1].fighter, s.enemies[2].fighter, s.enemies[0].level, s.enemies[1].level,
           s.enemies[2].level, s.enemies[0].hp);
}

// Clears progress only; the requests themselves, such as padFieldAuto and padFieldBattles, are not
// touched here.
void padFieldPlayersReset() {
    padFieldAutoMode = -1;
    padAskDown = 0;
    padWalkIdx = padWalkWait = padWalkStill = padWalkFrames = padWalkDone = padWalkQuiet = padWalkLastY = 0;
    padWalkLastX = -1;
    padFieldBattlesMode = -1;
    padFieldBattlesSince = 0;
    gSearchX = gSearchY = gSpotLogX = gSpotLogY = -1000;
    gRouteStarted = false;
}
