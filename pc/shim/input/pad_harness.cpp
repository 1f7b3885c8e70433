// The harness's per-frame runner: the step list, the battle press schedule
// with its settle gate, the end-of-run rules and the pad trace.
#include "pc/pad_harness.h"

#include "engine/game_state.h"
#include "engine/heap.h"
#include "engine/pad.h"
#include "engine/system.h"
#include "engine/text_boxes.h"
#include "engine/text_window.h"
#include "field/field_harness.h"
#include "field/field_mode.h"
#include "pc/cs_screen.h"
#include "pc/gfx_dump.h"
#include "pc/movie_stream.h"
#include "pc/pad_name_typing.h"
#include "pc/pad_pipeline.h"
#include "pc/pad_players.h"
#include "pc/pad_script.h"
#include "pc/pad_walk_to.h"
#include "menus/player_name.h"
#include "pc/log_channels.h"
#include "pc/plog.h"
#include "menus/country_select.h"
#include "menus/front_end.h"
#include "menus/title.h"
#include "menus/gym.h"

#include <SDL.h>

#include <cstdio>
#include <cstring>

// Runs a scripted set of inputs against the game frame by frame, and ends the run when its goal is
// reached. padRunScript moves padPhase from 0 (waiting for a start screen) through 1 (resting or
// waiting) and 2 (key held) to 3 (finished), and hands each call to the handler of the current
// step. The battle schedule is a second, independent sequence, timed from padBattleFireFrame. Both
// set the one held key mask through padFakeKey. The pad wrappers and padSettleSnapshot tell them
// whether the game has read its input, and padHarnessReset undoes it all.
int padPhase, padTimer, padIndex, padBarrierMode = -1, padBarrierTimer;
// -1 means that nothing has fired; the schedule and the field players do nothing before a frame
// number is here.
int padBattleFireFrame = -1, padModeFired, padWarpFired;
// The schedule has its own phases: 0 waits for its time, 1 holds the key, 2 rests after it, 3 is
// finished.
int padBattleScheduleIndex, padBattleSchedulePhase;
// Whether the game has read the pad without a new press, and with one, since each flag was last
// cleared.
int padIdleSeen, padPressSeen;
Task* padRootTask;

namespace {

// All are frame counts except NAME_TYPE_PRESSES, which limits the presses spent on typing a name.
enum { HOLD = 4, REST = 18, FIRST = 8, REPORT_EVERY = 120, SKIP_HOLD = 3, QUIET_STOP = 90, STILL_FRAMES = 30,
       NAME_TYPE_PRESSES = 400 };

int gDrainPresses, gNamePresses, gGymMoves, gGymPresses, gNameQuiet, gNameTyped, gNameTypePresses;
int gScheduleTimer;
// The game's own read functions, kept while the wrappers stand in for them; null means that no
// wrapper is installed.
uint16_t (*gRealPressed)(int32_t), (*gRealRepeated)(int32_t);
int gPollCount, gPollEdge, gPressLogged;
uint32_t gSettleHash;
int32_t gSettleSince;
int gUntilSeen, gUntilFrom;
uint32_t gStillHash;
int gStillFor, gPadPolled;
long gMovieBase = -1;
int gMovieSkipHold, gMovieSkipped;

// A rule's mode: exact when its low byte is set, else by high byte.
bool modeMatches(int mode, int rule) { return (rule & 0xFF) ? mode == rule : padModeHigh(mode) == padModeHigh(rule); }

bool playerOnStage() {
    int32_t x, y;
    return fieldPlayerPos(&x, &y) != 0;
}

// Every step starts from this state. The rest puts 18 frames between a finished step and the next
// press, and clearing the barrier mode lets a following barrier note its own starting mode.
void nextStep() {
    padIndex++;
    padPhase = 1;
    padTimer = REST;
    padBarrierMode = -1;
    padBarrierTimer = 0;
}

void finish() { padPhase = 3; }

// The ordinal of a press step among the steps of kinds 0 and 4.
int pressOrdinal() {
    int n = 0;
    for (int i = 0; i <= padIndex && i < padStepCount; i++)
        n += padSteps[i].kind == PAD_STEP_PRESS || padSteps[i].kind == PAD_STEP_PRESS_UNTIL;
    return n;
}

// Presses and releases the step's key: 4 frames held, 18 apart.
void pressCycle(bool leaveAfter) {
    // Counts down first, so a timer of 1 acts on this very call; runStill and runPlayers use that
    // to skip the rest.
    if (--padTimer > 0) return;
    if (padPhase == 1) {
        printf("pad: press %d of %d (step %d)\n", pressOrdinal(), padKeyTotal, padIndex + 1);
        padFakeKey(padSteps[padIndex].keyBit, 1);
        padPhase = 2;
        padTimer = HOLD;
        return;
    }
    padFakeKey(0, 0);
    // A press-until step returns to phase 1 of the same step, so the key repeats until
    // runPressUntil finds its condition met.
    if (leaveAfter) {
        nextStep();
    } else {
        padPhase = 1;
        padTimer = REST;
    }
}

// Releases a drive's held key; 1 while the drive is in its held phase.
bool driveRelease() {
    if (padPhase != 2) return false;
    if (--padTimer <= 0) {
        padFakeKey(0, 0);
        padPhase = 1;
        padTimer = REST;
    }
    return true;
}

void drivePress(uint16_t key) {
    padSteps[padIndex].keyBit = key;
    padFakeKey(key, 1);
    padPhase = 2;
    padTimer = HOLD;
    // The wait limit of a drive thus runs from its latest press, not from the start of the step.
    padBarrierTimer = 0;
}

// Each call counts as a waited frame, so a step should ask only once per frame.
bool waitFailed(int limit = PAD_WAIT_LIMIT) { return ++padBarrierTimer >= limit; }

// A barrier step's cond, when set, is how many frames it may wait (a lost
// battle outlasts the usual limit).
void runBarrier(const PadStep& s) {
    const int kind = s.kind;
    // The mode is noted when the barrier step begins. A change that happened during an earlier
    // step does not satisfy it; the mode has to change from here on.
    if (kind == PAD_STEP_MODE_BARRIER && padBarrierMode < 0) padBarrierMode = GAME.mode;
    if (padBarrierReady(kind)) {
        printf("pad: barrier %d is satisfied (mode 0x%X); the script goes on\n", padIndex + 1, GAME.mode);
        nextStep();
        return;
    }
    if (waitFailed(s.cond > 0 ? s.cond : PAD_WAIT_LIMIT)) {
        fprintf(stderr, "pad: barrier %d waited %d frames and the game is still mode 0x%X;\n      the script stops\n",
                padIndex + 1, padBarrierTimer, GAME.mode);
        finish();
    }
}

void runPressUntil(const PadStep& s) {
    // Only condition 1 compares modes, so only it needs the starting mode noted.
    if (s.cond == 1 && padBarrierMode < 0) padBarrierMode = GAME.mode;
    if (padCondReady(s.cond)) {
        // The condition can come true in the middle of a hold, so the key is released before the
        // step is left.
        padFakeKey(0, 0);
        printf("pad: step %d's key took effect (mode 0x%X); the script goes on\n", padIndex + 1, GAME.mode);
        nextStep();
        return;
    }
    pressCycle(false);
}

// Presses exactly what each waiting text window asks for until the game leaves the field modes. It
// presses only when a window waits, so no spare press reaches whatever follows the dialogue.
void runDrain() {
    if (driveRelease()) return;
    if (!isFieldMode(GAME.mode)) {
        printf("pad: dialog drain done after %d exact press(es) (mode 0x%X); the script goes on\n", gDrainPresses,
               GAME.mode);
        nextStep();
        return;
    }
    int paused = 0, windows = 0, kind = 0;
    TextWindow* w = padPausedWindow(&paused, &windows, &kind);
    if (w) {
        // The rest is counted only while a window waits, so the window stays up for the remaining
        // frames before it is answered.
        if (padTimer > 0) {
            padTimer--;
            return;
        }
        const uint16_t key = padWindowButton(w, kind);
        if (kind == 1) {
            printf("pad: dialog pause %d: marker step %d asks its own button (%d paused, %d window(s) in heap)\n",
                   gDrainPresses + 1, w->task.step, paused, windows);
        } else {
            printf("pad: dialog page %d: the talk box shows its page on cross (marked pause 0 of this walk)\n",
                   gDrainPresses + 1);
        }
        gDrainPresses++;
        drivePress(key);
        return;
    }
    // The counter goes up here on every frame without a waiting window; the report comes at 120,
    // 240 and so on, and the limit is tested below.
    if (++padBarrierTimer % REPORT_EVERY == 0 && padBarrierTimer < PAD_WAIT_LIMIT) {
        printf("pad: dialog drain waiting (frame %d in this wait): mode 0x%X, %d text window(s) in the heap, none "
               "paused\n",
               padBarrierTimer, GAME.mode, windows);
        padPrintWindowStates();
    }
    if (padBarrierTimer >= PAD_WAIT_LIMIT) {
        fprintf(stderr,
                "pad: dialog drain waited %d frames with no dialog pause\n      while mode 0x%X; the chain is stuck "
                "without input;\n      the script stops\n",
                padBarrierTimer, GAME.mode);
        finish();
    }
}

// A quiet stop of the name drive: the run ends on this page.
void nameQuietStop(const char* page) {
    // The comparison is met by one call only, so the stop is requested once although the page
    // stays up.
    if (++gNameQuiet != QUIET_STOP) return;
    pcHarnessState(page);
    pcBootStopInMode(GAME.mode, 30);
}

// The naming screen's pages: the mode task holds the scene, the scene the
// screen, and the screen's first four child slots hold the pages, told apart
// by their updates.
struct NamePages {
    Task* welcome;
    NameEntry* entry;
    PartnerChoice* partners;
    NameConfirm* confirm;
};

// Goes down from the mode task and checks each parent's update before its children are read as
// pages. Anything unexpected gives an empty result, which runNameDrive takes as "not there yet".
NamePages namePages(Task* root) {
    NamePages p = {};
    // Only the live mode task: the one a finished mode left behind is freed.
    if (!root || root != ROOT_TASK) return p;
    Task* scene = root->children && root->childCount > 0 ? root->children[0] : nullptr;
    if (!scene || scene->update != STPLNMET_updateScene || !scene->children) return p;
    Task* screen = scene->childCount > 0 ? scene->children[0] : nullptr;
    if (!screen || screen->update != STPLNMET_updateScreen || !screen->children) return p;
    // Both bounds are needed: a screen may hold fewer than four children, and a slot may be empty.
    for (int32_t i = 0; i < 4 && i < screen->childCount; i++) {
        Task* t = screen->children[i];
        if (!t) continue;
        if (t->update == STPLNMET_updateWelcome) p.welcome = t;
        if (t->update == STPLNMET_updateNameEntry) p.entry = (NameEntry*)t;
        if (t->update == STPLNMET_updateChoice) p.partners = (PartnerChoice*)t;
        if (t->update == STPLNMET_updateConfirm) p.confirm = (NameConfirm*)t;
    }
    return p;
}

// Reads the open page afresh on each call and gives the one key that page needs, until the mode
// leaves 0x05xx. A page that is between states gives no key, and the drive simply looks again on
// the next frame.
void runNameDrive() {
    if (driveRelease()) return;
    if (padModeHigh(GAME.mode) != 0x05) {
        printf("pad: name drive done after %d exact press(es) (mode 0x%X); the script goes on\n", gNamePresses,
               GAME.mode);
        nextStep();
        return;
    }
    NamePages s = namePages(padRootTask);
    if (!s.welcome && !s.entry) {
        if (++padBarrierTimer % REPORT_EVERY == 0 && padBarrierTimer < PAD_WAIT_LIMIT)
            printf("pad: name drive waiting (frame %d in this wait): mode 0x%X, welcome %d name %d\n", padBarrierTimer,
                   GAME.mode, 0, 0);
        if (padBarrierTimer >= PAD_WAIT_LIMIT) {
            fprintf(stderr,
                    "pad: name drive waited %d frames with no welcome dialog;\n      and no keyboard while mode 0x%X; "
                    "the script stops\n",
                    padBarrierTimer, GAME.mode);
            finish();
        }
        return;
    }
    if (padTimer > 0) {
        padTimer--;
        return;
    }
    uint16_t key = 0;
    // The welcome text counts only until the keyboard exists; after that the keyboard's state
    // decides.
    if (s.welcome && !s.entry) {
        Task* page = s.welcome->children && s.welcome->childCount > 0 ? s.welcome->children[0] : nullptr;
        TextWindow* w = page && page->update == updateTextWindow ? reinterpret_cast<TextWindow*>(page) : nullptr;
        // These are the two waiting states that padPausedWindow also accepts: stopped at a marker,
        // or a visible page that is not finished.
        if (w && ((w->task.state == 2 && w->task.substate == 1) ||
                  (w->task.state == 1 && w->visible && !w->finished))) {
            key = 0x4000;
            printf("pad: name welcome page %d: the dialog's window asks for its page\n", gNamePresses + 1);
        }
    } else if (s.entry && s.entry->task.substate == 2 && s.entry->active) {
        const char *why = nullptr, *fault = nullptr;
        // Skipped when no name was given or the name is already typed; the keyboard is then just
        // closed with what it holds.
        if (padPlayerName[0] && !gNameTyped) key = padNameTypeKey(&s.entry->editor, padPlayerName, &why, &fault);
        // Stops the script on a fault from the typing helper, or when 400 typing presses have not
        // finished the name, so a cursor that goes astray cannot loop forever.
        if (fault || (key && ++gNameTypePresses > NAME_TYPE_PRESSES)) {
            fprintf(stderr, "pad: name drive: %s (typing %s); the script stops\n",
                    fault ? fault : "the keyboard did not come to the name", padPlayerName);
            return finish();
        }
        if (key) {
            printf("pad: name typing %d: %s\n", gNameTypePresses, why);
        } else if (padPlayerName[0] && !gNameTyped) {
            // No key and no fault means that the name is complete. The call ends without a press,
            // and the next one goes on to the END cell.
            gNameTyped = 1;
            printf("pad: name typed on the keyboard: %s\n", padPlayerName);
            return;
        } else if (s.entry->editor.column == 13 && s.entry->editor.row == 6) {
            key = 0x4000;
            printf("pad: name accept %d: cross on END leaves the keyboard (substate 100)\n", gNamePresses + 1);
        } else {
            // Leaving the keyboard takes two presses: Start brings the cursor to column 13, row 6,
            // and the Cross above accepts it there.
            key = 0x0008;
            printf("pad: name end key: Start parks the cursor at the END cell (from column %d row %d)\n",
                   s.entry->editor.column, s.entry->editor.row);
        }
    } else if (s.entry && s.entry->task.substate == 100 && s.partners && s.partners->task.substate == 0) {
        int choice = s.partners->choice;
        // A negative target keeps the team the cursor is on. Otherwise the cursor is read again
        // before each press: from 0 to target 2 that is down, down, cross.
        if (padNamePickTarget < 0 || choice == padNamePickTarget) {
            if (padNamePickStop) return nameQuietStop("partners page");
            key = 0x4000;
            printf("pad: partners %d: cross keeps choice %d (substate 100)\n", gNamePresses + 1, choice);
        } else {
            bool down = choice < padNamePickTarget;
            key = down ? 0x0040 : 0x0010;
            printf("pad: partners page: %s toward team %d (cursor %d)\n", down ? "down" : "up", padNamePickTarget,
                   choice);
        }
    } else if (s.entry && s.entry->task.substate == 100 && s.partners && s.partners->task.substate == 100 && s.confirm &&
               s.confirm->task.substate == 0) {
        // With the stop set, no key is given, so the page stays open while the quiet frames are
        // counted.
        if (padNameConfirmStop) return nameQuietStop("name confirmation");
        key = 0x4000;
        printf("pad: name confirm %d: cross on Yes (cursor %d)\n", gNamePresses + 1, s.confirm->cursor);
    }
    // No key also means no count, so the log numbers only presses that were made.
    if (!key) return;
    gNamePresses++;
    drivePress(key);
}

// Goes through partner, training, intensity and the Yes question by the substate of whichever gym
// task is up. It ends at the result task or when the mode leaves 0x0Axx.
void runGymDrive() {
    if (driveRelease()) return;
    if (padModeHigh(GAME.mode) != 0x0A) {
        printf("pad: gym drive done after %d exact press(es) (mode 0x%X); the script goes on\n", gGymPresses,
               GAME.mode);
        nextStep();
        return;
    }
    GymScreen g;
    if (!townGymScreen(padRootTask, &g)) {
        if (waitFailed()) {
            fprintf(stderr, "pad: gym drive found no gym screen in %d frames; the script stops\n", padBarrierTimer);
            finish();
        }
        return;
    }
    // Tested before any key is chosen, so nothing is pressed on the result.
    if (g.result) {
        printf("pad: gym drive done after %d exact press(es): the training result task exists (training %d, partner "
               "slot %d)\n",
               gGymPresses, g.training, g.partner);
        pcHarnessState("gym training");
        nextStep();
        return;
    }
    uint16_t key = 0;
    const char* why = nullptr;
    bool right = false;
    if (g.session && (g.session->substate == 6 || g.session->substate == 18)) {
        key = 0x4000;
        why = g.session->substate == 6 ? "cross picks the intensity" : "cross answers Yes";
    } else if (g.menu && g.menu->state == 1 && g.menu->substate == 10) {
        // The position is not read from the menu but counted in presses made: for target 2 the
        // keys are right, right, cross. The menu must therefore start on its first training.
        right = gGymMoves < padGymTarget;
        key = right ? 0x0020 : 0x4000;
        why = right ? "right: next training" : "cross picks the training";
    } else if (!g.menu && !g.session && g.screen && g.screen->substate == 5) {
        key = 0x4000;
        why = "cross picks the partner";
    }
    if (!key) return;
    // The rest is waited out before the move is counted below, so a frame without a press does not
    // change gGymMoves.
    if (padTimer > 0) {
        padTimer--;
        return;
    }
    if (right) gGymMoves++;
    printf("pad: gym press %d: %s\n", ++gGymPresses, why);
    drivePress(key);
}

// The FNV-1a step, byte by byte. It takes the running hash, so several fields can be chained into
// one value.
uint32_t fnv(uint32_t h, const void* data, size_t n) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < n; i++) h = (h ^ p[i]) * 16777619u;
    return h;
}

// Every live task's update, state, substate and step in one hash (the
// cursors, which blink, left out).
uint32_t taskTreeHash() {
    uint32_t h = 0x811C9DC5u;
    for (HostBlock* b = pcHeapFirstBlock(); b; b = pcHeapNextBlock(b)) {
        Task* t = static_cast<Task*>(padHeapRecord(b, sizeof(Task)));
        // Heap blocks carry no type; a setState that points to taskSetState is what marks one as a
        // task. A blinking cursor would change the hash again and again, and the screen would not
        // count as settled.
        if (!t || t->setState != taskSetState || t->update == updateCursor) continue;
        TaskUpdate u = t->update;
        // The function pointer is hashed too, so a task replaced by another in the same state
        // still shows as a change.
        h = fnv(h, &u, sizeof u);
        h = fnv(h, &t->state, sizeof t->state);
        h = fnv(h, &t->substate, sizeof t->substate);
        h = fnv(h, &t->step, sizeof t->step);
    }
    return h;
}

// Waits until for STILL_FRAMES frames no task has changed its state,
// substate or step and the game has read the pad: the screen has come to
// rest and waits for the player (a card operation that runs holds still
// too, but reads no pad).
void runStill(const PadStep& s) {
    const uint32_t h = taskTreeHash();
    // Without a pad read in the last frame the count starts over, even if no task has changed.
    if (h != gStillHash || !gPadPolled) {
        gStillHash = h;
        gStillFor = 0;
    } else if (++gStillFor >= (s.cond > 0 ? s.cond : STILL_FRAMES)) {
        printf("pad: step %d: the screen holds still (mode 0x%X); the script goes on\n", padIndex + 1, GAME.mode);
        gStillHash = 0;
        gStillFor = 0;
        nextStep();
        // Skips the usual rest: the screen has already been still long enough, so a following
        // press goes down on the next call.
        padTimer = 1;
        return;
    }
    // This counts all frames of the step, moving or still, so a screen that keeps changing ends
    // the script in the end.
    if (waitFailed()) {
        fprintf(stderr, "pad: step %d waited %d frames and the screen never held still (mode 0x%X); the script stops\n",
                padIndex + 1, padBarrierTimer, GAME.mode);
        finish();
    }
}

// Presses and releases a keyboard key as the player's keyboard would: the
// release comes HOLD frames later, so the game's poll sees the key held.
void runKey(const PadStep& s) {
    if (--padTimer > 0) return;
    if (padPhase == 1) {
        printf("pad: step %d: key %s pressed (mode 0x%X)\n", padIndex + 1,
               SDL_GetScancodeName(static_cast<SDL_Scancode>(s.cond)), GAME.mode);
        csPushKey(s.cond, 1);
        padPhase = 2;
        padTimer = HOLD;
        return;
    }
    csPushKey(s.cond, 0);
    nextStep();
}

// The route, the field player and the battle pilot wait for a fire (a warp,
// mode or battle); a run that reaches its field by the game's own path fires
// none, so this step starts them where the script has brought the game.
void runPlayers() {
    // An earlier fire frame stays, since the schedule and the players measure their times from it.
    if (padBattleFireFrame < 0) padBattleFireFrame = padFrameNumber;
    printf("pad: step %d: the players start in mode 0x%X at frame %d\n", padIndex + 1, GAME.mode, padBattleFireFrame);
    nextStep();
    padTimer = 1;
}

void runWalkTo(const PadStep& s) {
    // Passes the number of frames spent in this step. Any result other than reached or failed
    // leaves the step current for the next frame.
    const int got = padWalkToRun(s.cond, ++padBarrierTimer);
    if (got == PAD_WALK_TO_REACHED) nextStep();
    if (got == PAD_WALK_TO_FAILED) finish();
}

// Decides when the first step may begin. The name and gym tests come before the general mode test
// because that one would match them too; all that differs is the log line.
bool startConditionMet() {
    if (padModeFired && padModeHigh(padModeValue) == 0x05 && GAME.mode == padModeValue) {
        printf("pad: the player-name screen is up; scripting %d step(s)\n", padStepCount);
        return true;
    }
    if (padModeFired && padModeHigh(padModeValue) == 0x0A && GAME.mode == padModeValue) {
        printf("pad: the gym is up; scripting %d step(s), training column %d\n", padStepCount, padGymTarget);
        return true;
    }
    // Any other screen jumped to: the mode fires from the first menu before
    // that menu takes input, so its steps start once the screen is current.
    if (padModeFired && GAME.mode == padModeValue) {
        printf("pad: mode 0x%X is up; scripting %d step(s), %d press(es)\n", padModeValue, padStepCount, padKeyTotal);
        return true;
    }
    // After a warp the steps begin once the game has left the first menu.
    if (padWarpFired && GAME.mode != 0x1600 && padModeHigh(GAME.mode) != 0x0E) {
        printf("pad: mode 0x%X is up after the first menu; scripting %d step(s)\n", GAME.mode, padStepCount);
        return true;
    }
    CountryMenuTask* menu = frontCountryMenu(padRootTask);
    if (menu && menu->task.state == 1 && menu->task.substate == 7) {
        printf("pad: the menu accepts input; scripting %d step(s), %d press(es)\n", padStepCount, padKeyTotal);
        return true;
    }
    return false;
}

void movieSkipRun() {
    if (!padMovieSkipFrames) return;
    // Comes before the test for an earlier skip, since the key that did the skipping must still be
    // released after its three frames.
    if (gMovieSkipHold > 0) {
        if (--gMovieSkipHold == 0) padFakeKey(0, 0);
        return;
    }
    if (gMovieSkipped) return;
    HostStStats st{};
    hostStGetStats(&st);
    // The first call only notes the delivered frames as a base. With base 100 and a skip after 60,
    // Start goes down when the count reaches 161.
    if (gMovieBase < 0) {
        gMovieBase = static_cast<long>(st.framesDelivered);
        return;
    }
    long played = static_cast<long>(st.framesDelivered) - gMovieBase;
    if (played <= padMovieSkipFrames) return;
    printf("movie: %ld frames played -> press Start to skip\n", played);
    padFakeKey(0x0008, 1);
    gMovieSkipHold = SKIP_HOLD;
    gMovieSkipped = 1;
}

}  // namespace

void pcBootPadRootTask(Task* task) { padRootTask = task; }

// Sets the whole mask instead of adding a bit: a new key replaces the held one, and keys to be
// held together must come in one call. A release clears everything, whatever bit is passed.
void padFakeKey(uint16_t bit, int down) { padHeldBit = down ? bit : 0; }

// A window stopped at a marker names its button through its step, and a step outside 0 to 4 uses
// entry 0. Other windows take Cross.
uint16_t padWindowButton(const TextWindow* w, int kind) {
    if (kind != 1) return 0x4000;
    return padLogicalIndexToRaw(TEXT_WAIT_BUTTONS[w->task.step >= 0 && w->task.step < 5 ? w->task.step : 0]);
}

int padScriptRunning() { return padScriptArmed && padPhase != 3; }

void padSettleSnapshot() {
    // Installs the wrappers once, and only for a run that needs them. The real functions must be
    // saved before they are replaced, as the wrappers call them.
    if ((padSettleGate || padScriptArmed) && !gRealPressed) {
        gRealPressed = PAD.getPressed;
        gRealRepeated = PAD.getRepeated;
        PAD.getPressed = padWrapPressed;
        PAD.getRepeated = padWrapRepeated;
    }
    // Kept for runStill, because the poll count is cleared at the end of this function.
    gPadPolled = gPollCount > 0;
    if (gPollCount) {
        // One new press among the frame's reads makes it a press frame. Without any read neither
        // flag changes, so a frame in which the game ignores the pad proves nothing.
        if (gPollEdge)
            padPressSeen = 1;
        else
            padIdleSeen = 1;
    }
    gPollCount = gPollEdge = 0;
}

// Returns the game's value unchanged and only takes note of the read. Reads made while padInHook
// is set, and those of other ports, are left out of the count.
uint16_t padWrapPressed(int32_t port) {
    uint16_t v = gRealPressed ? gRealPressed(port) : 0;
    if (port == 0 && !padInHook) {
        gPollCount++;
        gPollEdge |= v != 0;
    }
    return v;
}

uint16_t padWrapRepeated(int32_t port) {
    uint16_t v = gRealRepeated ? gRealRepeated(port) : 0;
    if (port == 0 && !padInHook) {
        gPollCount++;
        gPollEdge |= v != 0;
    }
    return v;
}

// Any change in the task tree restarts the clock. With padSettleFrames at 10 and the last change
// at frame 100, the answer turns true at frame 110.
int padSettled(int32_t frame) {
    const uint32_t h = taskTreeHash();
    if (h != gSettleHash) {
        gSettleHash = h;
        gSettleSince = frame;
    }
    return frame - gSettleSince >= padSettleFrames;
}

// The result is kind 1 for a window stopped at a marker, kind 2 for a page that is up but not
// finished, and null with kind 0 for neither. The walk does not stop at a hit, so both counts
// cover the whole heap.
TextWindow* padPausedWindow(int* paused, int* windows, int* kind) {
    TextWindow* found = nullptr;
    TextWindow* page = nullptr;
    *paused = *windows = *kind = 0;
    for (HostBlock* b = pcHeapFirstBlock(); b; b = pcHeapNextBlock(b)) {
        TextWindow* w = static_cast<TextWindow*>(padHeapRecord(b, sizeof(TextWindow)));
        // An ended window waits in the heap for its owner to free it: it
        // shows nothing and holds no one up.
        if (!w || w->task.update != updateTextWindow || w->task.state == TASK_DESTROY) continue;
        ++*windows;
        if (w->task.state == 2 && w->task.substate == 1) {
            ++*paused;
            if (!found) found = w;
        } else if (!page && w->task.state == 1 && w->visible && !w->finished) {
            page = w;
        }
    }
    // A marker goes before a page even when the page comes first in the heap.
    if (found) return *kind = 1, found;
    if (page) return *kind = 2, page;
    return nullptr;
}

// Unlike padPausedWindow this also lists ended windows, which helps when a drain finds nothing to
// press.
void padPrintWindowStates() {
    for (HostBlock* b = pcHeapFirstBlock(); b; b = pcHeapNextBlock(b)) {
        TextWindow* w = static_cast<TextWindow*>(padHeapRecord(b, sizeof(TextWindow)));
        if (!w || w->task.update != updateTextWindow) continue;
        printf("      window: state %d substate %d visible %d finished %d typeDelay %d visibleEnd %d text->len %d\n",
               w->task.state, w->task.substate, w->visible, w->finished, w->typeDelay, w->visibleEnd,
               static_cast<int>(w->text[0].len));
    }
}

// Other indices give 0, which is an empty mask and presses nothing.
uint16_t padLogicalIndexToRaw(int logical) {
    switch (logical) {
    case 12: return 0x2000;
    case 13: return 0x4000;
    case 14: return 0x1000;
    case 15: return 0x8000;
    default: return 0;
    }
}

int padBarrierReady(int kind) {
    // The title menu is looked up only while its mode is current; in other modes the two title
    // barriers are simply not ready.
    TitleMenuTask* title = GAME.mode == 0x0E00 ? frontTitleMenu(padRootTask) : nullptr;
    switch (kind) {
    case PAD_STEP_MODE_BARRIER: return GAME.mode != padBarrierMode;
    case PAD_STEP_TITLE_PROMPT: return title && title->task.state == 1 && title->task.substate == 2;
    case PAD_STEP_TITLE_OPTIONS: return title && title->task.state == 2 && title->task.substate == 1;
    // The mode alone is not enough: the player must have a position too, so the next step finds
    // someone to move.
    case PAD_STEP_FIELD: return isFieldMode(GAME.mode) && playerOnStage();
    default: return 0;
    }
}

int padCondReady(int cond) {
    TitleMenuTask* title = frontTitleMenu(padRootTask);
    switch (cond) {
    case 1: return GAME.mode != padBarrierMode;
    // Ready as well when the title menu is gone, since its prompt has then been left in any case.
    case 2: return !title || !(title->task.state == 1 && title->task.substate == 2);
    case 3: return title && title->task.state == 2 && title->selection == 0;
    case 4: return GAME.mode != 0x0E00;
    default: return 0;
    }
}

// Runs at most one step handler per call. The call that meets the start condition only sets up the
// first step, and the first press follows after FIRST frames instead of REST.
void padRunScript() {
    if (padPhase == 0) {
        if (!startConditionMet()) return;
        padPhase = 1;
        padTimer = FIRST;
        padIndex = 0;
        padBarrierMode = -1;
        padBarrierTimer = 0;
        return;
    }
    if (padPhase == 3) return;
    // Also covers a script without steps, which is finished on the first call after the start.
    if (padIndex >= padStepCount) return finish();
    const PadStep& s = padSteps[padIndex];
    switch (s.kind) {
    case PAD_STEP_PRESS: return pressCycle(true);
    case PAD_STEP_PRESS_UNTIL: return runPressUntil(s);
    case PAD_STEP_DRAIN: return runDrain();
    case PAD_STEP_NAME_DRIVE: return runNameDrive();
    case PAD_STEP_GYM_DRIVE: return runGymDrive();
    case PAD_STEP_STILL: return runStill(s);
    case PAD_STEP_WALK_TO: return runWalkTo(s);
    case PAD_STEP_KEY: return runKey(s);
    case PAD_STEP_PLAYERS: return runPlayers();
    default: return runBarrier(s);
    }
}

void padBattleScheduleRun(int32_t frame) {
    if (!padBattleScheduleCount || padBattleSchedulePhase == 3 || padBattleFireFrame < 0) return;
    // Asked in every phase, not just while waiting, so the time since the last change is right
    // when the next press comes due. Without the gate each press goes by its time alone.
    int settled = padSettleGate ? padSettled(frame) : 1;
    const PadBattlePress& p = padBattleSchedule[padBattleScheduleIndex];
    switch (padBattleSchedulePhase) {
    case 0:
        // rel is the earliest frame, not the exact one: with a fire at 500 and rel 60 the press
        // waits for frame 560, and with the gate on also for a still screen and a pad read without
        // a press.
        if (frame - padBattleFireFrame < p.rel || (padSettleGate && !(padIdleSeen && settled))) return;
        padFakeKey(p.bit, 1);
        // Cleared as the key goes down, so only reads from now on can show that this press
        // arrived.
        padPressSeen = gPressLogged = 0;
        padBattleSchedulePhase = 1;
        gScheduleTimer = p.hold;
        printf("padbattle %d: %s held %d frames (rel %d from fire %d)\n", frame, p.name, p.hold,
               frame - padBattleFireFrame, padBattleFireFrame);
        return;
    case 1:
        // gPressLogged is more than a log flag: the rest phase uses it to decide whether the press
        // has to be repeated.
        if (padSettleGate && padPressSeen && !gPressLogged) {
            printf("padbattle %d: %s consumed\n", frame, p.name);
            gPressLogged = 1;
        }
        if (--gScheduleTimer > 0) return;
        padFakeKey(0, 0);
        // The next press needs a fresh idle read after this release; otherwise the game could take
        // two presses for one long hold.
        padIdleSeen = 0;
        padBattleSchedulePhase = 2;
        gScheduleTimer = REST;
        return;
    default:
        // The read may show up only after the release, so it is still accepted during the rest.
        if (padSettleGate && padPressSeen && !gPressLogged) gPressLogged = 1;
        if (--gScheduleTimer > 0) return;
        padBattleSchedulePhase = 0;
        // The index stays, so the same entry goes through phase 0 again. Its time has already
        // passed, so only the gate holds it back.
        if (padSettleGate && !gPressLogged) {
            printf("padbattle %d: %s not read by the game, pressed again\n", frame, p.name);
            return;
        }
        if (++padBattleScheduleIndex >= padBattleScheduleCount) padBattleSchedulePhase = 3;
    }
}

// Holds two rules for the end of the run: arriving at padReachMode, or leaving padUntilMode after
// having been in it. Each clears its mode once it fires, so the stop is requested once.
void padUntilRun() {
    int mode = GAME.mode;
    // A mode is reached once the script's steps are done: they may pass
    // through it first.
    if (padReachMode && padUntilStay != PAD_STAY_ALL && !padScriptRunning() && modeMatches(mode, padReachMode) &&
        (!isFieldMode(mode) || playerOnStage())) {
        printf("end: reached mode 0x%X -> end of run\n", padReachMode);
        fflush(stdout);
        padReachMode = 0;
        pcBootStopInMode(mode, 1);
    }
    if (!padUntilMode || padUntilStay == PAD_STAY_ALL || (padUntilStay == PAD_STAY_CARD && !padUntilExplicit)) return;
    bool inside =
        modeMatches(mode, padUntilMode) || (!padUntilExplicit && padUntilMode == 0x0600 && padModeHigh(mode) == 0x14);
    if (inside) {
        // Leaving counts only after the mode has been seen, so the screens before it do not end
        // the run.
        gUntilSeen = 1;
        // Keeps the exact mode last seen inside, as the rule may cover a whole group of modes.
        gUntilFrom = mode;
        movieSkipRun();
    } else if (gUntilSeen) {
        printf("end: left mode 0x%X for 0x%X -> end of run\n", gUntilFrom, mode);
        fflush(stdout);
        pcBootStopInMode(mode, 1);
        padUntilMode = 0;
    }
}

void padPrint(int32_t frame) {
    if (plogOn(kLogPad, PLOG_TRACE)) {
        // Joins two bytes, the lower one first: 0x34 and 0x12 give 0x1234.
        uint16_t raw = static_cast<uint16_t>(PAD.buf[0].bytes[2] | PAD.buf[0].bytes[3] << 8);
        // The menus are looked up only in their own modes; elsewhere the trace shows -1 for their
        // fields.
        CountryMenuTask* menu = GAME.mode == 0x1600 ? frontCountryMenu(padRootTask) : nullptr;
        TitleMenuTask* title = GAME.mode == 0x0E00 ? frontTitleMenu(padRootTask) : nullptr;
        plogLine(kLogPad, "pad %03d: raw=%04X held=%04X pressed=%04X menu=%d/%d sel=%d title=%d/%d sel=%d choice=%d\n",
                 frame, raw, PAD.getHeld ? PAD.getHeld(0) : 0, PAD.getPressed ? PAD.getPressed(0) : 0,
                 menu ? menu->task.state : -1, menu ? menu->task.substate : -1, menu ? menu->selection : -1,
                 title ? title->task.state : -1, title ? title->task.substate : -1, title ? title->selection : -1,
                 title ? title->choice : -1);
    }
    if (isFieldMode(GAME.mode) && plogOn(kLogField, PLOG_TRACE)) {
        int32_t x = 0, y = 0, flags[4];
        // x and y start at 0, so the line stays printable when there is no player.
        fieldPlayerPos(&x, &y);
        fieldHarnessFlags(flags);
        plogLine(kLogField, "field %03d: pos=%d,%d held=%04X flags=%d,%d,%d,%d\n", frame, x, y,
                 PAD.getHeld ? PAD.getHeld(0) : 0, flags[0], flags[1], flags[2], flags[3]);
    }
}

// Reports ready at once, so a caller that polls for the pad's sync does not have to wait.
extern "C" int __wrap_PadChkVsync() { return 1; }

void padHarnessReset() {
    // The real functions go back before the pointers are cleared. Otherwise the next
    // padSettleSnapshot would save the wrappers as the real functions, and they would call
    // themselves.
    if (gRealPressed) {
        PAD.getPressed = gRealPressed;
        PAD.getRepeated = gRealRepeated;
    }
    gRealPressed = gRealRepeated = nullptr;
    padPhase = padTimer = padIndex = padBarrierTimer = 0;
    padBarrierMode = -1;
    padBattleFireFrame = -1;
    padModeFired = padWarpFired = 0;
    padBattleScheduleIndex = padBattleSchedulePhase = 0;
    padIdleSeen = padPressSeen = 0;
    padRootTask = nullptr;
    gDrainPresses = gNamePresses = gGymMoves = gGymPresses = gNameQuiet = gNameTyped = gNameTypePresses = 0;
    gScheduleTimer = gPollCount = gPollEdge = gPressLogged = 0;
    gSettleHash = 0;
    gSettleSince = 0;
    gUntilSeen = gUntilFrom = 0;
    gStillHash = 0;
    gStillFor = gPadPolled = 0;
    // Back to "no base", so the next movie is measured from its own first frame.
    gMovieBase = -1;
    gMovieSkipHold = gMovieSkipped = 0;
    padHarnessFireReset();
}
