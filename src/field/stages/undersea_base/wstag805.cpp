// Stage 805: 27 floating things bob in the water until command 841 releases
// them one after another on a fixed timetable; each then turns, speeds up
// and rises or sinks out of view. Its four-part mechanism (command 840)
// starts on its command and runs into its loops.
#include "engine/file.h"
#include "engine/sound.h"
#include "engine/sprite.h"
#include "field/field_mode.h"
#include "field/stage.h"
#include "field/stage_story.h"
#include "field/stage_anim.h"
#include "field/stage_objects.h"
#include "field/stage_tiles.h"

namespace {

// Drives 27 floater tasks through one chain task, and a separate task with four tiles. The chain
// makes the floaters on its first update and waits; sub-command 821 puts it in TASK_LEAVING, where
// it passes that state to one child after another by the time table. A floater thereby goes from
// bob() to rise(), which share its parts and animation states. For the chain and the four tiles
// TASK_LEAVING means at work, not ending: the chain returns to TASK_RUNNING, and the tiles keep
// looping in it.
enum {
    FLOATERS = 27,
    TIMES_END = 4096,
    SUB_RELEASE = 821,
    MAX_TICKS = 4,
    GLOW_FRAME = 40,
    DEPTH = 10,
    WIDTH = 32,
    HEIGHT = 100,
    BAND_TOP = -100,
    BAND_BOTTOM = 1000,
};

// The value is too large for a positive int32_t, hence the cast.
constexpr int32_t kReleaseSound = (int32_t)0x800421BF;

// One row of the released run. The delta is added to the part's speed, which counts 1/256 pixel
// per update.
struct FloaterFrame {
    int16_t frame, duration;
    int32_t delta;
};

// The bob and the body palette both take 32 ticks a round and so stay in step; the glow takes 48,
// and the three meet again after 96.
const AnimFrame kBob[] = {{42, 4}, {42, 4}, {43, 4}, {43, 4}, {44, 4}, {44, 4}, {45, 4}, {45, 4}, {255, 0}};
const AnimFrame kGlowPalette[] = {{0, 8}, {1, 8}, {2, 8}, {3, 8}, {4, 8}, {5, 8}, {255, 0}};
const AnimFrame kBodyPalette[] = {{0, 4}, {1, 4}, {0, 4}, {1, 4}, {0, 4}, {1, 4}, {0, 4}, {1, 4}, {255, 0}};
// The first eight rows last 32 ticks with no movement. Only row 8 has a delta: with updates of 1
// tick it is counted on entry and in the 30 updates that follow, so the speed reaches 31 x 64 =
// 1984, or 7.75 pixels per update. Row 9 adds nothing and keeps that speed.
const FloaterFrame kRelease[] = {{11, 4, 0}, {12, 4, 0}, {13, 4, 0}, {14, 4, 0}, {15, 4, 0}, {16, 4, 0},
                                 {17, 4, 0}, {17, 4, 0}, {18, 30, 64}, {18, 30, 0}, {255, 999, 0}};

// The cast relies on Task being the first member; it also keeps a null pointer null, which
// WSTAG805_createFloater counts on.
StageFloater* floaterOf(Task* task) { return reinterpret_cast<StageFloater*>(task); }
StageFloaterChain* chainOf(Task* task) { return reinterpret_cast<StageFloaterChain*>(task); }

void drawPart(StageFloater* f, int32_t part) {
    // The body's frame decides for the glow too: while it is 0, neither part is drawn.
    if (f->parts[0].sprite.frame == 0 || !stageIsOnScreen(f->x, f->y, WIDTH, HEIGHT)) return;
    if (Layer* layer = GFX.funcs.getLayer(FIELD_LAYER_MAP)) WSTAG805_drawFloaterPart(f, layer, part);
}

// Uses three animation states for two drawn parts: parts[2] only times the body's palette row,
// which is then stored in parts[0]. The glow keeps one frame and changes its palette row alone.
void bob(StageFloater* f) {
    Task* t = &f->task;
    if (t->substate == 0) {
        resetAnimation(&f->parts[0].anim, kBob);
        resetAnimation(&f->parts[1].anim, kGlowPalette);
        resetAnimation(&f->parts[2].anim, kBodyPalette);
        t->setSubstate(t, 1);
    }
    f->parts[0].sprite.frame = (int16_t)stepAnim(&f->parts[0].anim, kBob, ANIM_LOOP, ANIM_DURATION_16);
    f->parts[0].sprite.clutRow = (int16_t)stepAnim(&f->parts[2].anim, kBodyPalette, ANIM_LOOP, ANIM_DURATION_16);
    f->parts[1].sprite.frame = GLOW_FRAME;
    f->parts[1].sprite.clutRow = (int16_t)stepAnim(&f->parts[1].anim, kGlowPalette, ANIM_LOOP, ANIM_DURATION_16);
    drawPart(f, 0);
    drawPart(f, 1);
}

// Plays the released run and moves the floater. Its setup needs substate 0, which bob() has set to
// 1, so the change to TASK_LEAVING must bring it back to 0.
void rise(StageFloater* f) {
    Task* t = &f->task;
    StageFloaterPart& body = f->parts[0];
    if (t->substate == 0) {
        body.anim.index = 0;
        body.anim.timer = kRelease[0].duration;
        // The height is carried on in 1/256 pixel, so that slow speeds add up: at speed 64 it
        // takes four updates to move one pixel.
        f->y8 = f->y * 256;
        t->setSubstate(t, 1);
        SOUND.playSound(kReleaseSound);
    }
    body.sprite.frame = (int16_t)WSTAG805_stepFloaterPart(&body, kRelease, 1);
    body.sprite.clutRow = 0;
    // Once y is outside -100 to 1000 the floater stops moving, which keeps y8 from growing without
    // end while the speed stays on.
    if (f->y >= BAND_TOP && f->y <= BAND_BOTTOM) {
        f->y8 += f->up ? -body.value : body.value;
        f->y = f->y8 / 256;
    }
    drawPart(f, 0);
}

// The chain takes child slot 0, the mechanism slot 1 and the chosen event slot 2. With 0x4048 and
// 0x4046 both at 0 event 880 starts; with just one of them at 1 it is 881 or 882. When both are 1
// no event row matches.
const StoryRule kRules805[] = {
    {STORY_NEW, {}, {MAKE(WSTAG805_createFloaterChain, 841, 0), MAKE(WSTAG805_createTileQuad, 840, 1)}},
    {STORY_NEW, {HOLDS(0x4048, 0), HOLDS(0x4046, 0)}, {EVENT(880, 2)}},
    {STORY_ELSE, {HOLDS(0x4048, 0), HOLDS(0x4046, 1), HOLDS(0x4064, 0)}, {EVENT(881, 2)}},
    {STORY_ELSE, {HOLDS(0x4048, 1), HOLDS(0x4046, 0), HOLDS(0x4065, 0)}, {EVENT(882, 2)}},
};

}  // namespace

STORY_END(805, 880, {0x4046, 1}, {0x7400, 1})
STORY_END(805, 881, {0x8AF0, 1})
STORY_END(805, 882, {0x4065, 1})

namespace {

const StoryEnd kEnds805[] = {END_ROW(805, 880), END_ROW(805, 881), END_ROW(805, 882)};

}  // namespace

STAGE_MODULE_STORY(805, kRules805, kEnds805)

const int16_t WSTAG805_floaterChainTimes[FLOATERS + 1] = {0,   4,   12,  16,  24,  28,  36,  40,  48,  52,
                                                          60,  64,  72,  84,  96,  100, 108, 112, 120, 124,
                                                          132, 136, 148, 160, 172, 184, 196, TIMES_END};
// Each row gives x, y and the upward flag. Row k is released at entry k of the time table, so the
// order of the rows is the order of release.
const StageFloaterSpot WSTAG805_updateFloaterChainSpots[FLOATERS] = {
    {8, 140, 0},   {28, 300, 1},  {48, 120, 0},  {68, 280, 1},  {88, 100, 0},  {108, 260, 1}, {128, 80, 0},
    {148, 240, 1}, {168, 60, 0},  {188, 220, 1}, {208, 40, 1},  {228, 200, 0}, {248, 20, 1},  {288, 0, 1},
    {328, -20, 1}, {348, 140, 1}, {368, -40, 0}, {388, 120, 1}, {408, -60, 0}, {428, 100, 1}, {448, -80, 0},
    {468, 80, 1},  {508, 60, 1},  {548, 40, 1},  {588, 20, 1},  {628, 0, 1},   {668, -20, 1},
};

// The stepper with the released run's two additions: every record passed adds
// its delta to the part's speed, and at the end the last record holds.
int32_t WSTAG805_stepFloaterPart(StageFloaterPart* part, const void* frames, int32_t once) {
    // The untyped pointer must lead to FloaterFrame rows closed by a PAD_END row; an AnimFrame
    // table has no delta to read.
    const FloaterFrame* f = static_cast<const FloaterFrame*>(frames);
    AnimState& a = part->anim;
    int32_t ticks = GFX.funcs.getFrameTime();
    // At most 4 ticks count per update. No playing row of kRelease is shorter than that, so this
    // table moves on by one row per call at most.
    if (ticks > MAX_TICKS) ticks = MAX_TICKS;
    a.timer = (int16_t)(a.timer - ticks);
    // Counted per call, not per tick, so the speed reached depends on how many updates the row
    // lasts.
    if (once) part->value += f[a.index].delta;
    int32_t shown = -1;
    // Bounded like the stages' stepper: a table of zero durations must not
    // hold the frame.
    for (int32_t n = 0; a.timer <= 0 && n < ANIM_CATCH_UP_ROWS; n++) {
        a.index++;
        a.timer = (int16_t)(a.timer + f[a.index].duration);
        if (f[a.index].frame == PAD_END) {
            if (once) {
                // Stepping back holds the last record. In kRelease a timer at 0 has by now gained
                // the end row's 999 and gains 30 more here, so frame 18 stays for 1029 ticks
                // before the same happens again.
                a.index--;
                a.timer = (int16_t)(a.timer + f[a.index].duration);
            } else {
                a.index = 0;
                a.timer = (int16_t)(a.timer + f[0].duration);
            }
        }
        // The first row reached is the one shown, even when the loop moves on past it.
        if (shown < 0) shown = f[a.index].frame;
        // The catch-up after each advance counts the new record's delta too.
        if (once) part->value += f[a.index].delta;
    }
    return shown < 0 ? f[a.index].frame : shown;
}

Task* WSTAG805_createFloater(int32_t x, int32_t y, int32_t up) {
    StageFloater* f = floaterOf(createTask(WSTAG805_updateFloater, sizeof(StageFloater), 0));
    // The chain stores this null in its child slot and later skips it.
    if (!f) return nullptr;
    f->x = x;
    f->y = y;
    f->up = up;
    return &f->task;
}

// The task's state picks the behaviour. A new floater only changes to TASK_RUNNING on its first
// update, so it is first drawn on the second.
void WSTAG805_updateFloater(Task* task, Task**) {
    StageFloater* f = floaterOf(task);
    switch (task->state) {
        case TASK_RUNNING: bob(f); return;
        case TASK_LEAVING: rise(f); return;
        case TASK_DESTROY: return;
        default: task->setState(task, TASK_RUNNING); return;
    }
}

void WSTAG805_drawFloaterPart(StageFloater* floater, Layer* layer, int32_t part) {
    // The sheet entry comes from the field's state and is looked up at each draw; without the
    // sheet the part is left out for that frame.
    const uint8_t* sheet = FILE_CACHE.getEntry((uint32_t)FIELDSTG_state.sheetEntry);
    if (!sheet) return;
    // One static drawer serves all the floaters, so each call must give it every setting again
    // before drawing.
    static SpriteDrawer drawer;
    initSpriteDrawer(&drawer);
    drawer.bind(&drawer);
    SPRITE_DRAWER->setTexture(320, 256);
    SPRITE_DRAWER->setLayer(layer, DEPTH);
    SPRITE_DRAWER->setClutRow(floater->parts[part].sprite.clutRow);
    SPRITE_DRAWER->setFollowScroll(1);
    SPRITE_DRAWER->draw(sheet, floater->parts[part].sprite.frame, floater->x, floater->y);
}

Task* WSTAG805_createFloaterChain(int32_t id) {
    return createTaskWithId(WSTAG805_updateFloaterChain, sizeof(StageFloaterChain), FLOATERS * (int32_t)sizeof(Task*),
                            id);
}

void WSTAG805_updateFloaterChain(Task* task, Task** children) {
    StageFloaterChain* c = chainOf(task);
    const int16_t* times = WSTAG805_floaterChainTimes;
    switch (task->state) {
        case TASK_RUNNING:
        case TASK_DESTROY: return;
        case TASK_LEAVING:
            // A floater goes while the timer lies between its own time and the next one's: number
            // 2 at 12 to 15. No more than one goes per update.
            if (c->timer >= times[c->next] && c->timer < times[c->next + 1]) {
                // A missing floater is passed over, but its turn still counts, so the others keep
                // their times.
                if (Task* f = children[c->next]) f->setState(f, TASK_LEAVING);
                c->next++;
                // After the last floater, released from 196 on, next is 27 and its time is
                // TIMES_END. Stopping here keeps the test above from reading past the table's end.
                if (times[c->next] == TIMES_END) task->setState(task, TASK_RUNNING);
            }
            // The timer advances after the test, so floater 0, whose time is 0, goes on the first
            // update after the command.
            c->timer = (int16_t)(c->timer + GFX.funcs.getFrameTime());
            return;
        default:
            task->setState(task, TASK_RUNNING);
            for (int32_t k = 0; k < FLOATERS; k++) {
                const StageFloaterSpot& s = WSTAG805_updateFloaterChainSpots[k];
                children[k] = WSTAG805_createFloater(s.x, s.y, s.up);
            }
            return;
    }
}

void WSTAG805_handleCommand841(Task* task, int32_t sub, int32_t) {
    if (sub != SUB_RELEASE) return;
    StageFloaterChain* c = chainOf(task);
    // Both counters are cleared before the state changes, so the timetable begins with floater 0.
    c->next = 0;
    c->timer = 0;
    task->setState(task, TASK_LEAVING);
}

namespace {

enum { QUAD_SUB = 859, QUAD_TICKS = 4, QUAD_CATCH_UP = 256, REST_FRAME = 36, MARK_FRAME = 19, PART1 = 21, PART2 = 22 };

constexpr int32_t kQuadSound = 0x340004;

// An end row names the row to go on from. Here rows 0 to 10 play once, for 44 ticks, and then rows
// 11 and 12 (frames 34 and 35) alternate, 8 ticks each.
const StageTileLoopFrame kQuad0[] = {{23, 4, 0}, {24, 4, 0}, {25, 4, 0}, {26, 4, 0}, {27, 4, 0}, {28, 4, 0}, {29, 4, 0},
                                     {30, 4, 0}, {31, 4, 0}, {32, 4, 0}, {33, 4, 0}, {34, 8, 0}, {35, 8, 0}, {255, 0, 11}};
const StageTileLoopFrame kQuad1[] = {{0, 8, 0}, {1, 8, 0}, {2, 8, 0}, {3, 6, 0}, {4, 6, 0}, {5, 6, 0}, {255, 0, 0}};
// Runs 4 ticks behind kQuad1: the first row is a blank lead-in, and the loop goes back to row 1 so
// that it plays only once.
const StageTileLoopFrame kQuad2[] = {{300, 4, 0}, {0, 8, 0}, {1, 8, 0}, {2, 8, 0},
                                     {3, 6, 0},   {4, 6, 0}, {5, 6, 0}, {255, 0, 1}};
const StageTileLoopFrame kQuad3[] = {{0, 8, 0}, {1, 8, 0}, {2, 8, 0}, {3, 8, 0}, {4, 8, 0}, {5, 8, 0}, {255, 0, 0}};
const StageTileLoopFrame* const kQuadTables[4] = {kQuad0, kQuad1, kQuad2, kQuad3};

// Steps one row on and follows the end row's loop at once, so the index is left on a playable row.
// In kQuad0, row 12 leads to end row 13 and from there to row 11, whose 8 ticks are added.
void nextLoopRow(AnimState* a, const StageTileLoopFrame* frames) {
    a->index++;
    a->timer = (int16_t)(a->timer + frames[a->index].duration);
    if (frames[a->index].frame != ANIM_END_FRAME) return;
    a->index = frames[a->index].loop;
    a->timer = (int16_t)(a->timer + frames[a->index].duration);
}

}  // namespace

int32_t WSTAG805_stepTileLoop(StageTileAnim* obj, const StageTileLoopFrame* frames) {
    AnimState* a = &obj->anim;
    int32_t ticks = GFX.funcs.getFrameTime();
    if (ticks > QUAD_TICKS) ticks = QUAD_TICKS;
    a->timer = (int16_t)(a->timer - ticks);
    if (a->timer > 0) return frames[a->index].frame;
    nextLoopRow(a, frames);
    // Taken before the catch-up loop, so the first new row is shown even if more rows are due.
    const int32_t shown = frames[a->index].frame;
    // The bound ends the loop even when the rows have zero duration. With the tables above it has
    // nothing to do, as 4 ticks at most are taken and no playing row is shorter.
    for (int32_t n = 0; a->timer <= 0 && n < QUAD_CATCH_UP; n++) nextLoopRow(a, frames);
    return shown;
}

Task* WSTAG805_createTileQuad(int32_t id) {
    return createTaskWithId(WSTAG805_updateTileQuad, sizeof(StageTileQuad), 0, id);
}

// Shows the four tiles at rest or at work. At rest tile 0 holds one frame and tile 3 cycles its
// palette; at work tile 3 is hidden and tiles 0 to 2 run their tables.
void WSTAG805_updateTileQuad(Task* task, Task**) {
    StageTileQuad* q = reinterpret_cast<StageTileQuad*>(task);
    StageTileAnim* a = q->anims;
    switch (task->state) {
        // Tiles 0 to 2 are not stepped at rest, so their tables start from the first row when the
        // command comes.
        case TASK_RUNNING:
            stageShowFrameClut(a[0].tile, REST_FRAME, 0);
            stageHide(a[1].tile);
            stageHide(a[2].tile);
            stageShowFrameClut(a[3].tile, MARK_FRAME, WSTAG805_stepTileLoop(&a[3], kQuad3));
            break;
        case TASK_LEAVING: {
            stageShowFrameClut(a[0].tile, WSTAG805_stepTileLoop(&a[0], kQuad0), 0);
            stageShowFrameClut(a[1].tile, PART1, WSTAG805_stepTileLoop(&a[1], kQuad1));
            const int32_t row = WSTAG805_stepTileLoop(&a[2], kQuad2);
            // The blank marker is not a palette row, so row 0 stands in for it during the lead-in.
            stageShowFrameClut(a[2].tile, PART2, row == ANIM_BLANK_FRAME ? 0 : row);
            stageHide(a[3].tile);
            break;
        }
        case TASK_DESTROY: break;
        default:
            for (int32_t i = 0; i < 4; i++) {
                a[i].tile = stageLastObject(1 + i);
                // The first row's duration must be loaded here; a zero timer would leave row 0 on
                // the first step.
                a[i].anim = AnimState{0, kQuadTables[i][0].duration};
            }
            task->setState(task, TASK_RUNNING);
            break;
    }
}

// A second start sounds again; the animations go on where they are.
void WSTAG805_handleCommand840(Task* task, int32_t sub, int32_t) {
    // Other sub-commands are ignored, with neither sound nor change of state.
    if (sub != QUAD_SUB) return;
    SOUND.playSound(kQuadSound);
    task->setState(task, TASK_LEAVING);
}
