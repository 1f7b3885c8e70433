// Fast transitions: between the game's frames the door closing takes the
// extra steps the tuning's door factor asks for, the battle entry's tile
// spiral finishes more tiles a frame and waits less after the last, the
// battle results' panels and fade run the results factor faster, and the
// map loads its tiles in view at once.
#include "pc/fast_transitions.h"

#include "battle/report.h"
#include "engine/fade.h"
#include "engine/game_state.h"
#include "engine/task.h"
#include "field/encounters.h"
#include "field/field_mode.h"
#include "pc/fast_map.h"
#include "pc/stage_timing.h"
#include "pc/tuning.h"
#include "pc/speedup.h"

namespace {

enum { CLOSING = 1, OPENING = 2, UNSEEN = -1000, FADE_MAX = 0x8000, WIDTH_MAX = 160 };

struct Door {
    int substate = -1;
    int width = UNSEEN;
};

Door gDoor;

// The spiral as last seen: the move and its value, and whether the final
// wait was cut.
struct TransitionEntry {
    int32_t move = -1;
    int32_t value = 0;
    bool cut = false;
};
TransitionEntry gEntry;
const FightReport* gReport;  // the report whose panels were shortened
const ScreenFade* gFade;     // the fade whose step was raised

void shorten(PanelAnim* p, int factor) { p->duration = p->duration / factor + 1; }

int atLeast(int v, int lo) { return v < lo ? lo : v; }
int atMost(int v, int hi) { return v > hi ? hi : v; }

}  // namespace

void fastDoorFrame(FieldTask* f, int factor) {
    const Task& t = f->task;
    if (t.substate != gDoor.substate) {
        gDoor.substate = t.substate;
        gDoor.width = UNSEEN;
    }
    if (f->width == gDoor.width) return;
    const int k = factor - 1;
    if (k > 0 && f->width > 0) {
        if (t.substate == CLOSING) {
            f->width = atLeast(f->width - 10 * k, 1);
            f->height = atLeast(f->height - 7 * k, 1);
            f->fade = atMost(f->fade + 1024 * k, FADE_MAX);
        } else if (t.substate == OPENING) {
            f->width = atMost(f->width + 8 * k, WIDTH_MAX);
        }
    }
    gDoor.width = f->width;
}

void fastBattleEntryFrame(FieldTask* f, int tilesPerFrame, int waitFrames) {
    Task& t = f->task;
    if (t.substate != 1 || t.step >= TRANSITION_DONE) {
        gEntry = TransitionEntry{};
        return;
    }
    const TileMove& m = FIELDSTG_tileMoves[FIELDSTG_tileMove];
    if (m.dir) {
        if (FIELDSTG_tileMove == gEntry.move && *m.coord == gEntry.value) return;
        for (int i = 1; i < tilesPerFrame; i++)
            if (FIELDSTG_moveTransitionTile()) break;
        const TileMove& now = FIELDSTG_tileMoves[FIELDSTG_tileMove];
        gEntry.move = FIELDSTG_tileMove;
        gEntry.value = now.dir ? *now.coord : 0;
        return;
    }
    if (gEntry.cut) return;
    gEntry.cut = true;
    if (t.step < TRANSITION_WAIT_FRAMES - waitFrames) t.setStep(&t, TRANSITION_WAIT_FRAMES - waitFrames);
}

void fastResultsFrame(int factor) {
    auto* r = reinterpret_cast<FightReport*>(findModeTask(STFGTREP_updateReport));
    if (!r) {
        gReport = nullptr;
        gFade = nullptr;
        return;
    }
    Task** children = r->task.children;
    if (r->task.state != TASK_RUNNING || !children || r->task.childCount < REPORT_CHILDREN) return;
    if (r != gReport) {
        gReport = r;
        shorten(&r->header, factor);
        shorten(&r->footer, factor);
        const int n = r->count < 3 ? r->count : 3;
        for (int i = 0; i < n; i++) {
            Task* p = children[REPORT_CHILD_PARTNERS + i];
            if (p && p->update == STFGTREP_updatePartner) shorten(&reinterpret_cast<ReportPartner*>(p)->fade, factor);
        }
    }
    auto* fade = reinterpret_cast<ScreenFade*>(children[REPORT_CHILD_FADE]);
    if (fade && fade != gFade && fade->task.state == TASK_RUNNING && fade->task.substate == 1) {
        gFade = fade;
        fade->levelStep *= factor;
    }
}

void fastTransitionsFrame() {
    if (GAME.mode == 0x1400 && fastResultsMode() == 0) fastResultsFrame(pcTransitions()->resultsFactor);
    if (!isFieldMode(GAME.mode)) return;
    mapLoadingFrame();
    Task* t = TASK_REGISTRY.funcs.find(TASK_ID_FIELD, -1, -1);
    const bool leaving = t && t->state == TASK_LEAVING;
    FieldTask* f = reinterpret_cast<FieldTask*>(t);
    if (leaving && FIELDSTG_state.battleStarting && fastBattleEntryMode() == 0)
        fastBattleEntryFrame(f, pcTransitions()->battleTilesPerFrame, pcTransitions()->battleWaitFrames);
    else
        gEntry = TransitionEntry{};  // a spiral not followed is not the next one's
    if (leaving && !FIELDSTG_state.battleStarting && fastDoorMode() == 0)
        fastDoorFrame(f, pcTransitions()->doorFactor);
}

void fastTransitionsReset() {
    gDoor = Door{};
    gEntry = TransitionEntry{};
    gReport = nullptr;
    gFade = nullptr;
}
