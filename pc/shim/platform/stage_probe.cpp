// The per-frame stage timing probe: when a stage becomes playable, what the
// field, the banner and the battle's tasks do on the way, and, for automated
// runs, the end of the run or a walk out through the stage's first door.
#include "pc/stage_timing.h"

#include <cstdlib>
#include <cstring>

#include "battle/battle_mode/camera.h"
#include "battle/battle_mode/menu.h"
#include "battle/battle_mode/message.h"
#include "battle/normal_battle/setup.h"
#include "battle/report.h"
#include "engine/game_state.h"
#include "engine/heap.h"
#include "engine/task.h"
#include "field/field_data.h"
#include "field/field_events.h"
#include "field/field_mode.h"
#include "pc/pad_pipeline.h"
#include "pc/speedup.h"

namespace {

constexpr double SLOW_FRAME_MS = 25;
enum { WATCHED = 8 };

// The last logged reading of a task. It is compared byte by byte, so it holds only ints and has no
// padding to differ; all zeros means the task is absent.
struct Seen {
    int present, state, substate, step;
};

struct Watched {
    const char* name;
    TaskUpdate update;
    bool withStep;
    // These start at -1, a count no poll can produce, so the first poll logs a line for each entry
    // even when no such task exists.
    int count, state, substate, step;
};

struct Probe {
    int lastFrame = -1;
    double lastMs = -1;
    int lastMode = -1;
    int lastFrozen = -1;
    bool started = false;
    Seen field{}, banner{};
    Watched watched[WATCHED] = {
        {"battle menu", WFIGHTMN_updateMenu, true, -1, -1, -1, -1},
        {"battle camera", FIGHTSTG_updateCamera, true, -1, -1, -1, -1},
        {"player turn", FIGHTSTG_updatePlayerTurn, false, -1, -1, -1, -1},
        {"command menu", FIGHTSTG_updateCommandMenu, false, -1, -1, -1, -1},
        {"tech menu", FIGHTSTG_updateTechMenu, false, -1, -1, -1, -1},
        {"message box", FIGHTSTG_updateMessage, false, -1, -1, -1, -1},
        {"report", STFGTREP_updateReport, false, -1, -1, -1, -1},
        {"report partner", STFGTREP_updatePartner, false, -1, -1, -1, -1},
    };
    // Per mode (stage).
    bool bannerSeen = false, playable = false, exitDone = false;
    // Counts playable frames since the mode last changed. A frozen spell in between pauses the
    // count and does not restart it.
    int playableFrames = 0;
    // For the run.
    int exitsFired = 0;
};

Probe gProbe;

// A task already marked TASK_DESTROY counts as gone, although the registry still finds it.
Task* liveTask(int id) {
    Task* t = TASK_REGISTRY.funcs.find(id, -1, -1);
    return t && t->state != TASK_DESTROY ? t : nullptr;
}

// Logs only changes. Without withStep the step is stored as 0, so a step that moves by itself adds
// no lines.
void pollTask(const char* name, int id, Seen* seen, bool withStep) {
    const Task* t = liveTask(id);
    if (!t) {
        if (seen->present) stageTimingLog("%s gone", name);
        *seen = Seen{};
        return;
    }
    const Seen now = {1, t->state, t->substate, withStep ? t->step : 0};
    if (memcmp(&now, seen, sizeof now) == 0) return;
    *seen = now;
    stageTimingLog("%s state=%d substate=%d step=%d", name, now.state, now.substate, now.step);
}

void pollWatched(int mode) {
    if (mode != 0x0600 && mode != 0x1400) return;
    for (Watched& w : gProbe.watched) {
        int count = 0;
        const Task* first = nullptr;
        // These tasks are found by walking the heap: a block counts as a task when its setState is
        // taskSetState, and the update function then tells which one it is. The state logged is
        // that of the first match, while n counts all matches.
        for (HostBlock* b = pcHeapFirstBlock(); b; b = pcHeapNextBlock(b)) {
            const Task* t = static_cast<const Task*>(padHeapRecord(b, sizeof(Task)));
            if (!t || t->setState != taskSetState || t->update != w.update || t->state == TASK_DESTROY) continue;
            if (!count++) first = t;
        }
        const int state = first ? first->state : -1, substate = first ? first->substate : -1;
        // Here -1 means no task was found, and 0 that the step is not followed for this entry.
        const int step = first ? (w.withStep ? first->step : 0) : -1;
        if (count == w.count && state == w.state && substate == w.substate && step == w.step) continue;
        w.count = count, w.state = state, w.substate = substate, w.step = step;
        stageTimingLog("%s n=%d state=%d substate=%d step=%d", w.name, count, state, substate, step);
    }
}

// Leaves the stage by its first door, toward the door's mode and place.
void exitProbe() {
    // Set before the search, so a stage without an exit slot is reported once and not searched
    // again in this mode.
    gProbe.exitDone = true;
    StageSlot* slots = FIELDSTG_state.slots;
    const size_t limit = slots ? fieldDataRecordsAt(slots, sizeof(StageSlot)) : 0;
    // The table ends at a slot of type 0; the limit stops the walk if none comes first.
    for (size_t i = 0; i < limit && slots[i].type != 0; i++) {
        const StageSlot& s = slots[i];
        if (s.type != SLOT_EXIT) continue;
        stageTimingLog("exit probe: door to mode 0x%X", s.arg);
        // The slot's position is scaled by 256, so x = 3 is passed as 768. The slot is read again
        // after this call for the place.
        FIELDSTG_leaveField(s.arg, -1, s.x * 256, s.y * 256, s.dir);
        GAME.place = s.place;
        GAME.placeArg = s.placeArg;
        gProbe.exitsFired++;
        return;
    }
    stageTimingLog("exit probe: this stage has no exit slot");
}

// Clears what belongs to one mode. exitsFired stays, since it counts doors over the whole run.
void newMode(int mode) {
    stageTimingLog("mode 0x%X (next 0x%X)", mode, GAME.nextMode);
    gProbe.lastMode = mode;
    gProbe.bannerSeen = gProbe.playable = gProbe.exitDone = false;
    gProbe.playableFrames = 0;
}

// The frame's clock lines: the first frame, skipped frames and slow frames.
void clockLines(int frame) {
    const double now = stageTimingNowMs();
    if (!gProbe.started) {
        gProbe.started = true;
        if (stageTimingBootMs() >= 0)
            stageTimingLog("first frame, %.0f ms after the process started", now - stageTimingBootMs());
    } else {
        // Going from frame 10 to frame 13 logs a step of 3.
        if (frame != gProbe.lastFrame + 1) stageTimingLog("frame step %d", frame - gProbe.lastFrame);
        if (now - gProbe.lastMs > SLOW_FRAME_MS) stageTimingLog("slow frame ms=%.1f", now - gProbe.lastMs);
    }
    gProbe.lastFrame = frame;
    gProbe.lastMs = now;
}

}  // namespace

// Only the first character is read: "3" gives 3, "12" gives 1, and an unset value or "0" gives 1.
int exitCount() {
    const char* v = getenv("QZK_EXIT_COUNT");
    return v && v[0] >= '1' && v[0] <= '9' ? v[0] - '0' : 1;
}

int exitProbeSettle() {
    const char* v = getenv("QZK_EXIT_SETTLE");
    int n = 0;
    // Reading stops at the first non-digit. The bound is tested before multiplying, so the largest
    // result is 999999999, which fits an int.
    for (; v && *v >= '0' && *v <= '9' && n < 100000000; v++) n = n * 10 + (*v - '0');
    return n > 0 ? n : 30;
}

Task* findModeTask(TaskUpdate update) {
    for (HostBlock* b = pcHeapFirstBlock(); b; b = pcHeapNextBlock(b)) {
        Task* t = static_cast<Task*>(padHeapRecord(b, sizeof(Task)));
        if (t && t->setState == taskSetState && t->update == update && t->state != TASK_DESTROY) return t;
    }
    return nullptr;
}

// Returns 1 when the run has reached its goal, otherwise 0. The banner must be polled before the
// playable test, which reads its presence.
int stageTimingFrame(int frame) {
    if (!stageTimingOn()) return 0;
    clockLines(frame);
    const int mode = GAME.mode;
    if (mode != gProbe.lastMode) newMode(mode);
    pollTask("field", TASK_ID_FIELD, &gProbe.field, true);
    pollTask("banner", TASK_ID_BANNER, &gProbe.banner, false);
    pollWatched(mode);
    if (!isFieldMode(mode)) return 0;
    const int frozen = FIELDSTG_state.frozen;
    if (frozen != gProbe.lastFrozen) {
        gProbe.lastFrozen = frozen;
        stageTimingLog("frozen=%d", frozen);
    }
    if (gProbe.banner.present) gProbe.bannerSeen = true;
    // A stage whose banner was never seen is not playable. With the banner still up, an unfrozen
    // player counts only when stageBannerMode() is 0.
    const bool playable = gProbe.bannerSeen && !frozen && (!gProbe.banner.present || stageBannerMode() == 0);
    if (!playable) return 0;
    const int level = stageTimingLevel();
    if (!gProbe.playable) {
        gProbe.playable = true;
        stageTimingLog("playable");
        if (level == 2) return 1;
        // With an exit count of 2, the run leaves two stages and ends when the next one becomes
        // playable.
        if (level == 3 && gProbe.exitsFired >= exitCount()) return 1;
    }
    if (level != 3) return 0;
    // The increment comes first so that each playable frame counts; the equality lets the exit
    // fire on one frame only, the 30th by default.
    if (++gProbe.playableFrames == exitProbeSettle() && !gProbe.exitDone && gProbe.exitsFired < exitCount())
        exitProbe();
    return 0;
}

void stageProbeReset() { gProbe = Probe{}; }
