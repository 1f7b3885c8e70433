// The fast stage banner: between the game's frames, the banner that would
// hold the player for its whole opening, typing and hold is pushed to its
// hold at once; the stage shows once its map tiles in view are unpacked and
// the player may move while the names still show.
#include "pc/stage_banner.h"

#include <initializer_list>

#include "engine/game_state.h"
#include "engine/task.h"
#include "engine/text_window.h"
#include "field/field_mode.h"
#include "pc/fast_map.h"
#include "pc/speedup.h"
#include "pc/stage_timing.h"
#include "pc/tuning.h"

namespace {

enum { BANNER_OPENING = 1, FIELD_ENTERING = 0, FIELD_LAST_ENTRY_STEP = 4, HOLDING = 1 };

struct BannerHook {
    int waited;  // frames the shown stage was held back for its map
    bool released, shown, forced, armed;
};

BannerHook gHook;
int gMode = -1;

void forget() {
    gHook = BannerHook{};
    stageBannerSetShown(0);
}

TextWindow* window(Task* banner, int i) {
    return banner->children && banner->childCount > i ? reinterpret_cast<TextWindow*>(banner->children[i]) : nullptr;
}

// The banner straight to its hold: its boxes at once, the chosen ones
// hidden, the rest and both names raised, the names typed faster.
void force(AreaBanner* b, TextWindow* area, TextWindow* place) {
    const PcStageBanner* t = pcStageBanner();
    for (TextWindow* w : {area, place}) {
        w->setTypeDelay(w, t->typeDelayFrames);
        w->setPos(w, w->x, (int16_t)(w->y - t->raisePx));
    }
    for (int i = 0; i < BANNER_BOXES; i++) {
        BannerBox& box = b->boxes[i];
        box.visible = (t->hiddenBoxes >> i & 1) == 0;
        if (!box.visible) continue;
        box.pos.vy = (short)(box.pos.vy - t->raisePx);
        if (box.stretch == 2) {
            box.from -= t->raisePx;
            box.to -= t->raisePx;
        }
    }
    b->task.setState(&b->task, TASK_LEAVING);
}

}  // namespace

void stageBannerFrame() {
    if (GAME.mode != gMode) {
        gMode = GAME.mode;
        forget();
    }
    Task* banner = TASK_REGISTRY.funcs.find(TASK_ID_BANNER, -1, -1);
    if (!isFieldMode(GAME.mode) || !banner || stageBannerMode() != 0) {
        forget();
        return;
    }
    if (!gHook.armed) {
        if (!FIELDSTG_state.frozen) return;
        gHook.armed = true;
    }
    Task* field = TASK_REGISTRY.funcs.find(TASK_ID_FIELD, -1, -1);
    TextWindow* area = window(banner, 0);
    TextWindow* place = window(banner, 1);
    if (!field || !area || !place) return;
    if (!gHook.forced && banner->state == BANNER_OPENING && field->state == FIELD_ENTERING &&
        field->substate == FIELD_LAST_ENTRY_STEP) {
        gHook.forced = true;
        force(reinterpret_cast<AreaBanner*>(banner), area, place);
    }
    if (gHook.forced && !gHook.shown) {
        if (stageBannerMayShow(mapViewPending(gHook.waited), gHook.waited)) {
            gHook.shown = true;
            stageBannerSetShown(1);
            if (stageTimingOn()) stageTimingLog("fast banner: stage shown (held %d frames for the map)", gHook.waited);
        }
        gHook.waited++;
    }
    if (gHook.shown && !gHook.released && field->state == TASK_RUNNING) {
        gHook.released = true;
        FIELDSTG_state.frozen = 0;
        if (stageTimingOn()) stageTimingLog("fast banner: player released");
    }
    if (gHook.released && field->state > TASK_RUNNING) FIELDSTG_state.frozen = 1;
    if (banner->state == TASK_LEAVING && banner->substate == HOLDING &&
        (!area->isFinished(area) || !place->isFinished(place)))
        banner->setStep(banner, BANNER_HOLD - pcStageBanner()->holdFrames);
}

void stageBannerReset() {
    gMode = -1;
    forget();
}
