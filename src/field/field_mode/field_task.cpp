// The field mode's spine: the root task, and the field task that enters a
// stage (screen, stage pick and start, sound, files, children, background,
// banner), runs it (menu, inn, warp) and leaves it (battle transition or the
// closing window) for the next mode.
#include <cstring>

#include "engine/conditions.h"
#include "engine/fade.h"
#include "engine/field_menu.h"
#include "engine/file.h"
#include "engine/game_state.h"
#include "engine/heap.h"
#include "engine/inn.h"
#include "engine/pad.h"
#include "engine/sound.h"
#include "field/encounters.h"
#include "field/field_actors.h"
#include "field/field_events.h"
#include "field/field_map.h"
#include "field/field_mode.h"
#include "field/warp_effects.h"
#include "pc/log_channels.h"
#include "pc/plog.h"
#include "pc/stage_mod_boot.h"
#include "pc/stage_catches.h"
#include "pc/state_scope.h"
#include "pc/mod_stage_field.h"

namespace {

enum { MENU_BUTTON = 0x0008, WARP_SOUND = 0x40004, WARP_FADE = 20, MENU_MIN_PROGRESS = 4 };

struct LayerSpec {
    // bg is a flag, not a colour: nonzero gives the layer the background colour 1, 1, 1.
    int32_t id, shift, bg;
};
// In the order they are drawn.
const LayerSpec kLayers[] = {{FIELD_LAYER_BACK, 1, 1},
                             {FIELD_LAYER_COVER, 1, 0},
                             {FIELD_LAYER_MAP, 4, 0},
                             {FIELD_LAYER_TALK, 1, 0},
                             {FIELD_LAYER_BANNER, 1, 1}};

// The cast holds for the task made by FIELDSTG_createField, which is allocated with the size of a
// FieldTask; Task has to stay at its start.
FieldTask* field(Task* task) { return reinterpret_cast<FieldTask*>(task); }

Task* findField() { return TASK_REGISTRY.funcs.find(TASK_ID_FIELD, -1, -1); }
Task* findPlayer() { return TASK_REGISTRY.funcs.find(TASK_ID_ACTOR, -1, 0); }

// The player's place, when there is a player the field knows.
bool playerPlace(Vec2* pos, int32_t* dir) {
    Task* player = findPlayer();
    int32_t kind;
    return player && fieldActorPlace(player, pos, &kind, dir);
}

void setUpScreen() {
    GFX.funcs.reset();
    GFX.funcs.allocPrimBuffers(FIELD_PRIM_BUFFERS);
    GFX.funcs.setDisplayMode(320, 240, 0, 0);
    const RECT screen = {0, 0, 320, 240};
    for (const LayerSpec& spec : kLayers) {
        Layer* layer = GFX.funcs.createLayer(&screen, spec.shift, spec.id);
        // A layer that could not be made is skipped and the others are still set up, which is why
        // users of a layer check getLayer for null.
        if (!layer) continue;
        if (spec.bg) layer->setBgColor(layer, 1, 1, 1);
        // Only the map layer gets room for callbacks; the spot effect queues its sorted drawing
        // there.
        if (spec.id == FIELD_LAYER_MAP) layer->allocCallbacks(layer, 50);
    }
}

// Entry step 0: the screen, the stage and its start, the hooks, the banner.
void startStage(Task* task, Task** children) {
    const int32_t mode = GAME.funcs.getMode();
    // In the two modes that keep the cache, nothing is freed here, no high buffer is taken, and
    // entry step 4 skips both the CD wait and the map streamer.
    const int keeps = FIELDSTG_keepsFileCache();
    if (!keeps) FILE_CACHE.freeFrom(nullptr);
    setUpScreen();
    // The block is held through the loading steps and given back in step 4, just before the map
    // streamer is created.
    if (!keeps) field(task)->highBuffer = HEAP.allocHigh(FIELD_HIGH_BUFFER, HEAP_TAG_MODE);
    // The flag is 0 when FIELDSTG_updateRoot saw the same mode as on the last field visit.
    if (GAME.clearTempFlags == 0) FILE_CACHE.touchMarked();
    FIELDSTG_map.setFile(FIELD_MAP_BATTLE_LEVEL, 0);
    FIELDSTG_state.init();
    // Order matters: stageFile and stageInit are read only after init(), and the overlay is loaded
    // before stageInit is called.
    if (FIELDSTG_state.stageFile) OVERLAY_LOADER.loadSubOverlay(FIELDSTG_state.stageFile);
    if (FIELDSTG_state.stageInit) children[FIELD_CHILD_STAGE] = FIELDSTG_state.stageInit(task);
    pcStagePatchHook();
    FLAGS_00.updateModeFlags();
    pcFieldMarkVisited(mode);
    const int32_t prev = GAME.funcs.getPrevMode();
    const int32_t high = (prev >> 8) & 0xFF;
    // After a mode outside this list the player returns to the place fieldStorePlayerPlace saved.
    // A previous mode of 0x0215 has high byte 0x02 and keeps the stage's start, while 0x0605 takes
    // the saved place. 0x1500 and 0x0500 must match in full, so 0x1501 also takes the saved place.
    if (!(high == 0x02 || high == 0x03 || high == 0x0E || prev == 0x1500 || prev == 0x0500)) {
        GAME.modeArg = -1;
        FIELDSTG_state.defaultStart = Vec2{GAME.fieldPos[0], GAME.fieldPos[1]};
        FIELDSTG_state.defaultStartDir = GAME.fieldDir;
    }
    children[FIELD_CHILD_BANNER] = FIELDSTG_createBanner(pcFieldBannerShow(mode));
}

// Clearing the pointer makes repeated calls harmless: entry step 4 frees the buffer, and
// FIELDSTG_updateField calls this again when the task ends.
void freeHighBuffer(FieldTask* f) {
    if (!f->highBuffer) return;
    HEAP.free(f->highBuffer);
    f->highBuffer = nullptr;
}

// Called on each update while the task is in TASK_FIRST. The substate is the entry step; step
// records whether that entry step's one-time request was already made, so an update that finds the
// sound, files or CD still busy returns and resumes at the wait without asking twice. This needs
// setSubstate to put step back to 0.
void enter(Task* task, Task** children) {
    FieldTask* f = field(task);
    switch (task->substate) {
        case 0:
            startStage(task, children);
            task->setSubstate(task, 1);
            [[fallthrough]];
        case 1:
            if (task->step == 0) {
                if (FIELDSTG_state.soundBank) SOUND.loadBank(FIELDSTG_state.soundBank);
                task->setStep(task, 1);
            }
            if (SOUND.isLoading()) return;
            // The music is touched only once the bank has loaded. A stage without music of its own
            // stops whatever is playing.
            if (FIELDSTG_state.music)
                SOUND.playSound(FIELDSTG_state.music);
            else if (SOUND.music.load())
                SOUND.stopSound(SOUND.music.load());
            task->setSubstate(task, 2);
            return;
        case 2:
            if (task->step == 0) {
                children[FIELD_CHILD_AWAITED] = FIELDSTG_createFileLoader(0);
                task->setStep(task, 1);
            }
            // The wait ends when the slot is null, so a loader that could not be created counts as
            // finished.
            if (children[FIELD_CHILD_AWAITED]) return;
            task->setSubstate(task, 3);
            return;
        case 3:
            // The children are made only now because the loader of step 2 has to be gone first;
            // objects and triggers take the stage's sheet entry. A stage without objects or slots
            // simply leaves those children empty.
            if (FIELDSTG_state.objects) children[FIELD_CHILD_OBJECTS] =
                    FIELDSTG_createMapObjects(FIELDSTG_state.sheetEntry, FIELDSTG_state.objects);
            if (FIELDSTG_state.slots) children[FIELD_CHILD_TRIGGERS] =
                    FIELDSTG_createTriggers(FIELDSTG_state.sheetEntry, FIELDSTG_state.slots);
            // The party and the characters are handed the first of their slots and fill onwards
            // from there; warp() later ends 4 and 64 slots counted from the same places.
            FIELDSTG_createParty(children + FIELD_CHILD_ACTORS);
            FIELDSTG_createCharacters(children + FIELD_CHILD_NPCS);
            children[FIELD_CHILD_CAMERA] = FIELDSTG_createCamera();
            task->setSubstate(task, 4);
            return;
        case 4: {
            if (!FIELDSTG_keepsFileCache() && task->step == 0) {
                // The buffer is not given back while the CD reader is still busy. This return
                // leaves step at 0, so the check is made again on the next update.
                if (CD_READER.isBusy()) return;
                freeHighBuffer(f);
                children[FIELD_CHILD_STREAMER] = FIELDSTG_createMapStreamer(FIELDSTG_state.mapFile);
                task->setStep(task, 1);
            }
            Task* streamer = children[FIELD_CHILD_STREAMER];
            // The field starts running only when the streamer has reached TASK_RUNNING and the
            // banner TASK_LEAVING. An empty slot counts as ready, which is how the modes without a
            // streamer get past.
            if (streamer && streamer->state < TASK_RUNNING) return;
            Task* banner = children[FIELD_CHILD_BANNER];
            if (banner && banner->state < TASK_LEAVING) return;
            if (banner) banner->setSubstate(banner, 1);
            task->setState(task, TASK_RUNNING);
            return;
        }
    }
}

// The menu opens only when nothing else holds the field: no menu, no busy or acting flag, and
// progress of at least 4. Setting menuOpen and busy here blocks a second opening until endAwait
// clears them.
void openMenu(Task* task, Task** children) {
    FieldState& s = FIELDSTG_state;
    if (s.menuOpen == 1 || s.busy || s.acting || GAME.progress < MENU_MIN_PROGRESS) return;
    if (!(PAD.getPressed(0) & MENU_BUTTON)) return;
    s.menuOpen = 1;
    s.busy = 1;
    children[FIELD_CHILD_MENU] = createFieldMenu(FIELD_LAYER_MAP, 0);
    GAME.fieldMode = GAME.funcs.getMode();
    fieldStorePlayerPlace();
    if (Task* player = findPlayer()) player->setSubstate(player, 1);
    FILE_CACHE.markCached();
    // Substate 1 makes run() watch the menu's slot instead of the button.
    task->setSubstate(task, 1);
}

// Shared by the menu and the inn: while the slot holds a task the field waits, and once it is null
// the flags set at opening are cleared and the menu button works again. A child that failed to be
// created therefore releases the field on the next update.
void endAwait(Task* task, Task* slot) {
    if (slot) return;
    FIELDSTG_state.menuOpen = 0;
    FIELDSTG_state.busy = 0;
    task->setSubstate(task, 0);
}

void sendToEnd(Task* t) {
    if (t) t->setState(t, TASK_DESTROY);
}

// Played in steps over many updates: effect and sound, a wait, fade out, teardown under the fade
// with the cutscene started, fade back in, then the mode change when the cutscene leaves.
void warp(Task* task, Task** children) {
    FieldTask* f = field(task);
    switch (task->step) {
        case 0:
            children[FIELD_CHILD_EFFECT] = FIELDSTG_createEffect(f->warpPos.x, f->warpPos.y, f->warpKind);
            SOUND.playSound(WARP_SOUND);
            task->setStep(task, 1);
            return;
        case 1: {
            task->setCounter(task, task->counter + GFX.funcs.getFrameTime());
            // The wait is in frame time, not updates: it passes once the counter reaches 60, which
            // takes 60 updates at a frame time of 1 and 30 at 2.
            if (task->counter <= 59) return;
            ScreenFade* fade = createScreenFade(FIELD_LAYER_MAP);
            children[FIELD_CHILD_FADE] = fade ? &fade->task : nullptr;
            if (fade) fade->start(fade, 0, WARP_FADE);
            task->setStep(task, 2);
            return;
        }
        case 2: {
            Task* fade = children[FIELD_CHILD_FADE];
            // TASK_LEAVING is taken as the fade having finished. Without a fade the teardown goes
            // ahead at once.
            if (fade && fade->state != TASK_LEAVING) return;
            for (int i = 0; i < 4; i++) sendToEnd(children[FIELD_CHILD_ACTORS + i]);
            for (int i = 0; i < 64; i++) sendToEnd(children[FIELD_CHILD_NPCS + i]);
            sendToEnd(children[FIELD_CHILD_STREAMER]);
            sendToEnd(children[FIELD_CHILD_OBJECTS]);
            // The stage is entered anew with its own triggers and camera:
            // the old ones would go on following the ended party.
            sendToEnd(children[FIELD_CHILD_TRIGGERS]);
            sendToEnd(children[FIELD_CHILD_CAMERA]);
            children[FIELD_CHILD_CUTSCENE] = FIELDSTG_createCutsceneAnim(f->warpKind);
            // The fade task was left out of the teardown so that it can be started again here, now
            // with 1 in place of 0.
            if (fade) reinterpret_cast<ScreenFade*>(fade)->start(reinterpret_cast<ScreenFade*>(fade), 1, WARP_FADE);
            task->setStep(task, 3);
            return;
        }
        case 3: {
            Task* cutscene = children[FIELD_CHILD_CUTSCENE];
            if (cutscene && cutscene->state != TASK_LEAVING) return;
            // Without a destination the warp plays to its end but no mode change follows. Place
            // and placeArg go straight to GAME because leaveField does not carry them.
            if (f->warp) {
                GAME.place = f->warp->place;
                GAME.placeArg = f->warp->placeArg;
                // Slot positions are whole units and the start takes 8 fraction bits, so x 100
                // becomes 25600.
                FIELDSTG_leaveField(f->warp->mode, -1, f->warp->x << 8, f->warp->y << 8, f->warp->dir);
            }
            // No case handles step 4, so the destination is applied once.
            task->setStep(task, 4);
            return;
        }
    }
}

// The substate says what holds the field: 0 nothing, 1 the menu, 2 the inn, 3 a warp.
// FIELDSTG_openInn and FIELDSTG_startWarp set 2 and 3 from outside; the menu and inn come back to
// 0 through endAwait.
void run(Task* task, Task** children) {
    pcStageWarpPoll();
    switch (task->substate) {
        case 0: openMenu(task, children); return;
        case 1: endAwait(task, children[FIELD_CHILD_MENU]); return;
        case 2: endAwait(task, children[FIELD_CHILD_AWAITED]); return;
        case 3: warp(task, children); return;
    }
}

void leave(Task* task, Task** children) {
    FieldTask* f = field(task);
    // A starting battle takes priority: while the flag is set, neither the delay nor the closing
    // window advances.
    if (FIELDSTG_state.battleStarting) {
        FIELDSTG_playBattleTransition(task, children);
        return;
    }
    // The update that uses up the delay still returns, so closing begins one update later. A delay
    // of 3 at frame time 2 goes 3, 1, -1 and the window starts on the third update.
    if (f->leaveDelay > 0) {
        f->leaveDelay -= GFX.funcs.getFrameTime();
        return;
    }
    FIELDSTG_state.frozen = 1;
    FIELDSTG_closeField(task, children);
}

// The closing window's centre: the player on screen, else the screen's.
Vec2 closeCentre(FieldTask* f) {
    Vec2 centre = {160, 120};
    Vec2 pos;
    int32_t dir;
    Layer* layer = GFX.funcs.getLayer(FIELD_LAYER_MAP);
    if (!f->centerOnPlayer || !layer || !playerPlace(&pos, &dir)) return centre;
    Vec2 scroll;
    layer->getScroll(layer, &scroll);
    // Positions carry 8 fraction bits and the scroll is in pixels: x 25600 is pixel 100, and with
    // a scroll of 40 the centre lies at 60.
    return Vec2{(pos.x >> 8) - scroll.x, (pos.y >> 8) - scroll.y};
}

}  // namespace

// The high byte decides: mode 557 is 0x22D, whose high byte is 0x02, so it counts as a field mode.
int isFieldMode(int32_t mode) {
    const int32_t high = (mode >> 8) & 0xFF;
    return high == 0x02 || high == 0x03;
}

// With no known player the earlier saved place is kept. startStage reads it back when the field is
// entered from a mode such as a menu or battle that is not on its list.
void fieldStorePlayerPlace() {
    Vec2 pos;
    int32_t dir;
    if (!playerPlace(&pos, &dir)) return;
    GAME.fieldPos[0] = pos.x;
    GAME.fieldPos[1] = pos.y;
    GAME.fieldDir = dir;
}

Task* FIELDSTG_start() { return createTask(FIELDSTG_updateRoot, sizeof(Task), 3 * (int32_t)sizeof(Task*)); }

void FIELDSTG_updateRoot(Task* task, Task** children) {
    if (task->state != TASK_FIRST) return;
    const int32_t mode = GAME.funcs.getMode();
    // This must be settled before the field child runs, since startStage and
    // FIELDSTG_createHiddenSpots read clearTempFlags. Re-entering the same mode keeps the prize
    // spot and does not refill the 16 random gauges.
    if (mode == GAME.lastFieldMode) {
        GAME.clearTempFlags = 0;
    } else {
        GAME.lastFieldMode = mode;
        GAME.clearTempFlags = 1;
        GAME.randomGauges = 16;
    }
    children[0] = FIELDSTG_createField();
    task->nextState(task);
}

Task* FIELDSTG_createField() {
    return createTaskWithId(FIELDSTG_updateField, sizeof(FieldTask), FIELD_CHILD_SLOTS * (int32_t)sizeof(Task*),
                            TASK_ID_FIELD);
}

void FIELDSTG_updateField(Task* task, Task** children) {
    switch (task->state) {
        case TASK_FIRST: enter(task, children); return;
        case TASK_RUNNING: run(task, children); return;
        case TASK_LEAVING: leave(task, children); return;
        // Covers a field that ends before entry step 4 has released its buffer.
        default: freeHighBuffer(field(task)); return;
    }
}

// Only records the exit. The next mode is requested by FIELDSTG_closeField after the window has
// closed, while the start place is written right away. Returns 0, changing nothing, when there is
// no field task.
int32_t FIELDSTG_leaveFieldAfter(int32_t mode, int32_t arg, int32_t x, int32_t y, int32_t dir, int32_t delay) {
    Task* task = findField();
    if (!task) return 0;
    FieldTask* f = field(task);
    f->nextMode = mode;
    f->nextModeArg = arg;
    f->leaveDelay = delay;
    task->setState(task, TASK_LEAVING);
    FIELDSTG_state.defaultStart = Vec2{x, y};
    FIELDSTG_state.defaultStartDir = dir;
    return 1;
}

int32_t FIELDSTG_leaveField(int32_t mode, int32_t arg, int32_t x, int32_t y, int32_t dir) {
    return FIELDSTG_leaveFieldAfter(mode, arg, x, y, dir, 0);
}

void FIELDSTG_startListedEvent(int32_t index) {
    Task* task = findField();
    if (!task) return;
    // The check guards the table read below; a bad index is logged and the event slot stays as it
    // was.
    if (index < 0 || index >= FIELD_LISTED_EVENTS) {
        plogLine(kLogField, "field: listed event %d is outside the %d listed events\n", index, FIELD_LISTED_EVENTS);
        return;
    }
    task->children[FIELD_CHILD_EVENT] = FIELDSTG_startEvent(FIELDSTG_eventIds[index]);
}

void FIELDSTG_openInn() {
    Task* task = findField();
    if (!task) return;
    FIELDSTG_state.menuOpen = 1;
    FIELDSTG_state.busy = 1;
    // The slot is the one the file loader used during entry; it is empty again by the time the
    // field runs, because entry step 2 waits for that.
    task->children[FIELD_CHILD_AWAITED] = createInn(FIELD_LAYER_MAP);
    task->setSubstate(task, 2);
}

// The position is copied, but dest is kept as a pointer and read only in warp() step 3, after the
// cutscene, so it has to live until then. It may be null for a warp that leads nowhere.
void FIELDSTG_startWarp(int32_t kind, const Vec2* pos, SlotDest* dest) {
    Task* task = findField();
    if (!task) return;
    FieldTask* f = field(task);
    f->warpKind = kind;
    f->warpPos = *pos;
    f->warp = dest;
    task->setSubstate(task, 3);
}

int32_t FIELDSTG_keepsFileCache() {
    const int32_t mode = GAME.funcs.getMode();
    return mode == 557 || mode == 734;
}

// Called once per update by leave(). Substate 1 shrinks the map's window, substate 2 narrows the
// cover from both sides and requests the next mode, and substate 3 idles until the mode changes.
void FIELDSTG_closeField(Task* task, Task** children) {
    FieldTask* f = field(task);
    Layer* map = GFX.funcs.getLayer(FIELD_LAYER_MAP);
    Layer* cover = GFX.funcs.getLayer(FIELD_LAYER_COVER);
    switch (task->substate) {
        case 0: {
            FILE_CACHE.markCached();
            Vec2 pos;
            int32_t dir;
            // A player whose whole x is 0 counts as having no place, and the window closes on the
            // middle of the screen.
            f->centerOnPlayer = playerPlace(&pos, &dir) && (pos.x >> 8) != 0;
            f->width = 320;
            f->height = 240;
            f->fade = 0;
            task->setSubstate(task, 1);
        }
            [[fallthrough]];
        case 1: {
            if (map) map->setBgColor(map, 1, 1, 1);
            // Width sets the pace: 320 at 10 an update takes 32 updates. Height has then come down
            // only to 16, so both are set to 0 at the end.
            f->width -= 10;
            f->height -= 7;
            if (f->width <= 0) {
                if (map) map->setBgColor(map, 0, 0, 0);
                f->width = f->height = 0;
                task->setSubstate(task, 2);
            }
            Vec2 c = closeCentre(f);
            int32_t x = c.x - f->width / 2, y = c.y - f->height / 2;
            if (x < 0) x = 0;
            if (y < 0) y = 0;
            // The size is cut so the window never passes the right or bottom edge: centre x 300
            // with width 300 gives x 150 and w 170. At the left or top the corner is moved to 0
            // but the size stays, so the window is no longer centred there.
            int32_t w = x + f->width > 320 ? 320 - x : f->width, h = y + f->height > 240 ? 240 - y : f->height;
            if (map) {
                map->setClipPos(map, x, y);
                map->setClipSize(map, w, h);
            }
            FIELDSTG_drawCover(FIELD_LAYER_COVER, f->fade);
            // 32 additions of 1024 make 0x8000, so the cover reaches full strength as the width
            // reaches 0.
            if (f->fade < 0x8000) f->fade += 1024;
            return;
        }
        case 2:
            if (task->step == 0) {
                f->width = f->height = 0;
                task->setStep(task, 1);
            }
            // Width now serves as the inset on each side, starting again from 0, while height
            // stays 0. At 8 an update it first exceeds 160 on the 21st update, at 168.
            f->width += 8;
            if (cover) {
                cover->setClipPos(cover, f->width, f->height);
                cover->setClipSize(cover, 320 - 2 * f->width, 240 - 2 * f->height);
            }
            FIELDSTG_drawCover(FIELD_LAYER_COVER, 0x8000);
            if (f->width <= 160) return;
            // Moving to substate 3 below keeps this request from being made again.
            GAME.funcs.requestMode(f->nextMode, f->nextModeArg);
            GAME.fieldMode = GAME.funcs.getMode();
            fieldStorePlayerPlace();
            task->setSubstate(task, 3);
            return;
        default: return;
    }
}
