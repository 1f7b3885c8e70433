// The battle's small drawing services: a scene point projected with a depth
// that sorts among the meshes, Gouraud quads drawn opaque or darkening, and
// the white flash that brightens the screen additively and fades away.
#include "battle/battle_mode/battle.h"
#include "battle/battle_mode/interp.h"
#include "battle/battle_mode/model.h"
#include "inline_gte.h"

namespace {

// Writes primitives straight into the frame's packet memory: getPrim gives the write position, the
// primitive is filled in and linked into a layer's ordering table, and setPrim moves the position
// past it. Blended shapes are followed by a drawing-mode packet that chooses how they mix with the
// screen. The white flash is a task that raises or lowers one level and draws it at the end of its
// update. Without the layer nothing is drawn, but the flash's level keeps moving.
enum {
    QUAD_LEN = 8,
    QUAD_CODE = 0x38,
    QUAD_SEMI = 0x3A,
    SUBTRACT_MODE = 0xE1000245,
    FLASH_LEN = 5,
    FLASH_CODE = 0x2A,
    FLASH_TPAGE = 160,
    SCREEN_W = 320,
    SCREEN_H = 240,
};

}  // namespace

void FIGHTSTG_projectPoint(Layer* layer, const SVECTOR* pos, ShortVec3* out) {
    // The identity matrix adds no model transform, so pos is taken as a point of the scene.
    FIGHTSTG_loadScreenMatrix(&IDENTITY_MATRIX);
    gte_ldv0(pos);
    gte_rtps();
    // One register holds both screen coordinates, x in the low half and y in the high half.
    const uint32_t sxy = MFC2(GTE_SXY2);
    const int32_t shift = 16 - (layer ? layer->getOtShift(layer) : GFX_OT_SHIFT_MAX);
    out->x = (int16_t)(sxy & 0xFFFF);
    out->y = (int16_t)(sxy >> 16);
    // A quarter of the GTE depth is scaled to the layer's table: with a table shift of 12, a depth
    // of 8000 gives 2000 >> 4 = 125. A null layer uses the largest shift.
    out->z = (int16_t)(((int32_t)MFC2(GTE_SZ3) / 4) >> shift);
}

void FIGHTSTG_drawShadedQuad(int32_t layerId, int32_t depth, const ScreenXY* xy, const CVECTOR* colors, int32_t semi) {
    Layer* layer = GFX.funcs.getLayer(layerId);
    if (!layer) return;
    OT_TAG* entry = layer->getOtEntry(layer, depth);
    POLY_G4* p = (POLY_G4*)GFX.funcs.getPrim();
    setRGB0(p, colors[0].r, colors[0].g, colors[0].b);
    setRGB1(p, colors[1].r, colors[1].g, colors[1].b);
    setRGB2(p, colors[2].r, colors[2].g, colors[2].b);
    setRGB3(p, colors[3].r, colors[3].g, colors[3].b);
    p->pad1 = p->pad2 = p->pad3 = 0;
    setXY4(p, xy[0].vx, xy[0].vy, xy[1].vx, xy[1].vy, xy[2].vx, xy[2].vy, xy[3].vx, xy[3].vy);
    setlen(p, QUAD_LEN);
    setcode(p, semi ? QUAD_SEMI : QUAD_CODE);
    addPrim(entry, p);
    uint8_t* next = (uint8_t*)(p + 1);
    if (semi) {
        DR_TPAGE* mode = (DR_TPAGE*)next;
        setlen(mode, 1);
        mode->code[0] = SUBTRACT_MODE;
        // addPrim links at the head of the entry, so the mode added after the quad is drawn before
        // it. Swapping the two calls would draw the quad in whatever mode came earlier.
        addPrim(entry, mode);
        next = (uint8_t*)(mode + 1);
    }
    // Must point past the last packet written, or the next primitive would overwrite it.
    GFX.funcs.setPrim(next);
}

void FIGHTSTG_drawQuad(int32_t layerId, int32_t depth, const ScreenXY* xy, const CVECTOR* colors) {
    FIGHTSTG_drawShadedQuad(layerId, depth, xy, colors, 0);
}

void FIGHTSTG_drawBlendedQuad(int32_t layerId, int32_t depth, const ScreenXY* xy, const CVECTOR* colors) {
    FIGHTSTG_drawShadedQuad(layerId, depth, xy, colors, 1);
}

WhiteFlash* FIGHTSTG_startWhiteFlash(int32_t frames) {
    // The one child slot carries an older flash this one replaced.
    WhiteFlash* f = (WhiteFlash*)createTask(FIGHTSTG_updateWhiteFlash, sizeof(WhiteFlash), sizeof(Task*));
    if (f) f->speed = FLASH_FULL / battleFadeTime(frames);
    return f;
}

WhiteFlash* FIGHTSTG_startWhiteFlashOver(WhiteFlash* older, int32_t frames) {
    WhiteFlash* f = FIGHTSTG_startWhiteFlash(frames);
    // When no new flash can be made the older one is handed back, so the caller keeps a handle to
    // it.
    if (!f) return older;
    // As a child, the older flash goes on updating and drawing under the new one.
    f->task.children[0] = (Task*)older;
    return f;
}

// Fades from the present level, so a flash ended while still rising doesn't jump to full first.
void FIGHTSTG_endWhiteFlash(WhiteFlash* f, int32_t frames) {
    if (!f) return;
    f->speed = FLASH_FULL / battleFadeTime(frames);
    f->task.setState(&f->task, TASK_LEAVING);
}

void FIGHTSTG_updateWhiteFlash(Task* task, Task** children) {
    WhiteFlash* f = (WhiteFlash*)task;
    const int32_t ft = GFX.funcs.getFrameTime();
    switch (task->state) {
        case TASK_FIRST:
            task->setState(task, TASK_RUNNING);
            f->level = 0;
            [[fallthrough]];
        case TASK_RUNNING:
            // Substate 0 rises; substate 1 holds full brightness until FIGHTSTG_endWhiteFlash is
            // called.
            if (task->substate == 0) {
                f->level += f->speed * ft;
                if (f->level > FLASH_FULL - 1) {
                    f->level = FLASH_FULL;
                    task->setSubstate(task, 1);
                }
            }
            break;
        case TASK_LEAVING:
            f->level -= f->speed * ft;
            if (f->level < 0) {
                // The level is drawn as a byte, so a negative one would wrap round to a bright
                // flash.
                f->level = 0;
                // Dark, it stays until the older flash it carries has ended too.
                if (!children[0]) task->setState(task, TASK_DESTROY);
            }
            break;
        default:
            break;
    }
    FIGHTSTG_drawWhiteFlash(f);
}

void FIGHTSTG_drawWhiteFlash(WhiteFlash* f) {
    Layer* layer = GFX.funcs.getLayer(FLASH_LAYER);
    if (!layer) return;
    OT_TAG* entry = layer->getOtEntry(layer, 0);
    POLY_F4* p = (POLY_F4*)GFX.funcs.getPrim();
    const uint8_t level = (uint8_t)f->level;
    setRGB0(p, level, level, level);
    setXY4(p, 0, 0, SCREEN_W, 0, 0, SCREEN_H, SCREEN_W, SCREEN_H);
    setlen(p, FLASH_LEN);
    setcode(p, FLASH_CODE);
    addPrim(entry, p);
    DR_TPAGE* mode = (DR_TPAGE*)(p + 1);
    SetDrawTPage(mode, 0, 1, FLASH_TPAGE);
    // Linked after the rectangle so that it takes effect before it, as with the blended quad.
    addPrim(entry, mode);
    GFX.funcs.setPrim(mode + 1);
}
