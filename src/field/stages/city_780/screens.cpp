// Stage 780's wall of screens (command 801, or the stage's update): two
// byte-coded animations, each a program of (cell, ticks) pairs where a pair
// of 0 ticks jumps, shown on 40 textured quads whose corners and texture
// cells come from the player's disc.
#include "engine/gfx.h"
#include "engine/sound.h"
#include "field/field_mode.h"
#include "field/stage_tiles.h"
#include "libgpu.h"

#include <cstring>

namespace {

enum { SCREEN_DEPTH = 2, CELL = 40, SMALL_CELL = 20, SEMI_KIND = 8, SWITCH_SUB = 802 };

constexpr int32_t kSwitchSound = 0xA40006;

const uint8_t kProgram0[] = {0, 4, 1, 4, 2, 4, 3, 4, 4, 4, 5, 4, 6, 4, 7, 4, 8, 4, 9, 4, 10, 4, 11, 4, 0, 0};
const uint8_t kProgram1[] = {31, 8, 32, 8, 33, 8, 34, 8, 35, 8, 36, 8, 37, 8, 0, 0};
// The closing 19 is a pair index, not a cell: pair 19 holds cell 26 for 26 ticks. The pairs before
// it run once as a lead-in, then pairs 19 to 29 repeat.
const uint8_t kProgram2[] = {12, 10, 13, 4,  14, 4,  15, 4,  16, 4,  17, 4,  18, 4,  19, 8,  20, 8,  19, 8, 20, 8,
                             19, 8,  20, 8,  19, 4,  21, 8,  22, 4,  23, 4,  24, 4,  25, 4,  26, 26, 26, 26,
                             27, 26, 26, 12, 28, 12, 29, 12, 29, 12, 30, 12, 29, 12, 28, 12, 26, 12, 19, 0};
const uint8_t kProgram3[] = {38, 4, 39, 4, 40, 4, 41, 4, 42, 4, 43, 4, 44, 4, 45, 4, 46, 4, 47, 4, 48, 4, 49, 4, 0, 0};
const uint8_t kProgram4[] = {69, 4, 70, 4, 71, 4, 72, 4, 73, 4, 74, 4, 75, 4, 0, 0};
const uint8_t kProgram5[] = {
    50, 10,  51, 4,   52, 4,  53, 4,  54, 4,  55, 4,  56, 4,  57, 8,  58, 8,  57, 8,  58, 8,  57, 8,  58, 8,
    57, 4,   59, 8,   60, 4,  61, 4,  62, 4,  63, 4,  64, 26, 64, 26, 65, 26, 64, 12, 66, 12, 67, 12, 67, 12,
    68, 12,  67, 12,  66, 12, 64, 12, 76, 120, 77, 120, 64, 26, 64, 26, 65, 26, 64, 12, 66, 12, 67, 12,
    67, 12,  68, 12,  67, 12, 66, 12, 64, 12, 78, 120, 79, 120, 19, 0};

StageQuad gQuads[SCREEN_QUADS];
StageQuadTexture gCells[SCREEN_CELLS];
// Drawing reads gQuads and gCells only while this is true.
bool gInstalled;

StageByteAnims* animsOf(Task* t) { return reinterpret_cast<StageByteAnims*>(t); }

// One advance a frame at most: the timer is set, not added to.
void stepByteAnim(StageByteAnim* a) {
    // anim is the program asked for and cur the one running, so a caller switches by writing anim
    // alone. Writing the same number again does not restart it.
    if (a->anim != a->cur) {
        a->cur = a->anim;
        // The zeroed timer makes the advance below happen in this same call, so the first pair
        // shown after a switch is pair 1.
        a->index = a->frame = a->timer = 0;
    }
    // An index outside the table or an empty entry leaves the frame as it is, which right after a
    // switch is 0.
    const uint8_t* program = a->cur >= 0 && a->cur < BYTE_PROGRAMS ? WSTAG780_byteAnims[a->cur] : nullptr;
    if (!program) return;
    a->timer -= GFX.funcs.getFrameTime();
    // At 3 ticks a frame a 4-tick pair goes 4, 1, -2 and advances on the second call; the
    // overshoot is dropped.
    if (a->timer >= 1) return;
    a->index++;
    // The jump is followed once, so its target must be a pair with a duration.
    if (program[2 * a->index + 1] == 0) a->index = program[2 * a->index];
    a->frame = program[2 * a->index];
    a->timer = program[2 * a->index + 1];
}

}  // namespace

const uint8_t* const WSTAG780_byteAnims[BYTE_PROGRAMS] = {kProgram0, kProgram1, kProgram2, kProgram3,
                                                          kProgram4, kProgram5, nullptr};

int32_t WSTAG780_installScreenTables(const StageQuad* quads, int32_t quadCount, const StageQuadTexture* cells,
                                     int32_t cellCount) {
    // The counts must match exactly because the copies below use the fixed array sizes. A refused
    // call leaves tables installed earlier in use.
    if (!quads || !cells || quadCount != SCREEN_QUADS || cellCount != SCREEN_CELLS) return -1;
    memcpy(gQuads, quads, sizeof gQuads);
    memcpy(gCells, cells, sizeof gCells);
    gInstalled = true;
    return 0;
}

void WSTAG780_clearScreenTables() { gInstalled = false; }

Task* WSTAG780_createCommand801(int32_t id) {
    return createTaskWithId(WSTAG780_updateByteAnims, sizeof(StageByteAnims), 0, id);
}

void WSTAG780_updateByteAnims(Task* task, Task**) {
    StageByteAnims* s = animsOf(task);
    if (task->state == TASK_LEAVING || task->state == TASK_DESTROY) return;
    // The set-up call only picks programs 1 and 4, and would overwrite a switch made before it.
    // Stepping and drawing start with the next call.
    if (task->state != TASK_RUNNING) {
        s->anims[0] = StageByteAnim{1, -1, 0, 0, 0};
        s->anims[1] = StageByteAnim{4, -1, 0, 0, 0};
        task->setState(task, TASK_RUNNING);
        return;
    }
    for (StageByteAnim& a : s->anims) stepByteAnim(&a);
    WSTAG780_drawByteAnims(s);
}

void WSTAG780_handleCommand801(Task* task, int32_t sub, int32_t) {
    if (sub != SWITCH_SUB) return;
    StageByteAnims* s = animsOf(task);
    // Only the requests change here; the next step loads both programs. A repeated sub-command
    // plays the sound again but lets the programs run on.
    s->anims[0].anim = 2;
    s->anims[1].anim = 5;
    SOUND.playSound(kSwitchSound);
}

// A quad whose cell lies outside the 83 draws nothing.
void WSTAG780_drawByteAnims(StageByteAnims* anims) {
    Layer* layer = GFX.funcs.getLayer(FIELD_LAYER_MAP);
    if (!gInstalled || !layer) return;
    Vec2 scroll = {};
    layer->getScroll(layer, &scroll);
    OT_TAG* entry = layer->getOtEntry(layer, SCREEN_DEPTH);
    for (const StageQuad& q : gQuads) {
        // Kinds 0 and 1 take the current cell of that animation, while a higher kind is itself a
        // fixed cell number. A negative kind reads slot 0 just to keep the index in range and is
        // dropped on the next line.
        const int32_t cell = q.kind > 1 ? q.kind : anims->anims[q.kind < 0 ? 0 : q.kind].frame;
        if (q.kind < 0 || cell < 0 || cell >= SCREEN_CELLS) continue;
        const StageQuadTexture& c = gCells[cell];
        POLY_FT4* p = static_cast<POLY_FT4*>(GFX.funcs.getPrim());
        if (!p) return;
        setPolyFT4(p);
        if (q.kind > SEMI_KIND) setSemiTrans(p, 1);
        setRGB0(p, 128, 128, 128);
        setXY4(p, q.x0 - scroll.x, q.y0 - scroll.y, q.x1 - scroll.x, q.y1 - scroll.y, q.x2 - scroll.x, q.y2 - scroll.y,
               q.x3 - scroll.x, q.y3 - scroll.y);
        const int32_t s = q.kind == 1 ? SMALL_CELL : CELL;
        // Texture coordinates are single bytes, so a 40-texel cell has to start at 215 or below:
        // from 216 the far edge, 256, would wrap to 0.
        const uint8_t u0 = (uint8_t)c.u, v0 = (uint8_t)c.v, u1 = (uint8_t)(c.u + s), v1 = (uint8_t)(c.v + s);
        setUV4(p, u0, v0, u1, v0, u0, v1, u1, v1);
        p->tpage = GetTPage(0, 0, c.tpageX, c.tpageY);
        p->clut = GetClut(c.clutX, c.clutY);
        addPrim(entry, p);
        // The free address moves on only once the quad is filled and linked, so a skipped quad
        // uses no primitive memory.
        GFX.funcs.setPrim(p + 1);
    }
}
