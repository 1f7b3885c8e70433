// The full-screen colour fader of the card battle: the fade-in and fade-out
// and the colour flashes that effects ask for.
#include "cardgame/card_battle.h"

#include "engine/gfx.h"

namespace {

enum { FADER_MODE_WORD = 0xE1000205, FADER_DEPTH = 0 };

void setColor(CardFader* f, int32_t r, int32_t g, int32_t b) {
    f->color[0] = (uint8_t)r;
    f->color[1] = (uint8_t)g;
    f->color[2] = (uint8_t)b;
}

void start(CardFader* f, int32_t r, int32_t g, int32_t b, int32_t frames, int32_t killWhenDone) {
    for (int i = 0; i < 3; i++) f->from[i] = f->color[i];
    f->target[0] = (uint8_t)r;
    f->target[1] = (uint8_t)g;
    f->target[2] = (uint8_t)b;
    f->time = f->duration = frames;
    f->mode = 1;
    f->killWhenDone = (uint8_t)killWhenDone;
}

int32_t isDone(CardFader* f) { return f->mode == 0; }

void kill(CardFader* f) { f->mode = 2; }

void step(CardFader* f) {
    f->time -= CARDGAME_elapsed();
    if (f->time > 0) {
        for (int i = 0; i < 3; i++)
            f->color[i] = (uint8_t)(f->target[i] - (f->target[i] - f->from[i]) * f->time / f->duration);
        return;
    }
    if (f->killWhenDone) {
        f->mode = 2;
        return;
    }
    f->mode = 0;
    for (int i = 0; i < 3; i++) f->color[i] = f->target[i];
}

// The quad first, then the draw mode: linked later, the mode is drawn first.
void draw(const CardFader* f) {
    Layer* layer = GFX.funcs.getLayer(CARD_SCREEN_LAYER);
    if (!layer) return;
    OT_TAG* ot = layer->getOtEntry(layer, FADER_DEPTH);
    uint8_t* at = (uint8_t*)GFX.funcs.getPrim();
    POLY_F4* quad = (POLY_F4*)at;
    DR_TPAGE* mode = (DR_TPAGE*)(at + sizeof(POLY_F4));
    setPolyF4(quad);
    setSemiTrans(quad, 1);
    setRGB0(quad, f->color[0], f->color[1], f->color[2]);
    const int16_t* r = CARDGAME_fadeRect;
    const short x0 = r[0], y0 = r[1], x1 = (short)(r[0] + r[2]), y1 = (short)(r[1] + r[3]);
    setXY4(quad, x0, y0, x1, y0, x0, y1, x1, y1);
    addPrim(ot, quad);
    setlen(mode, 1);
    mode->code[0] = (u_int)(FADER_MODE_WORD + ((f->blend * 32) & 0x60));
    addPrim(ot, mode);
    GFX.funcs.setPrim(at + sizeof(POLY_F4) + sizeof(DR_TPAGE));
}

}  // namespace

CardFader* CARDGAME_createFader(int32_t blend) {
    CardFader* f = reinterpret_cast<CardFader*>(createTask(CARDGAME_updateFader, sizeof(CardFader), 0));
    if (!f) return nullptr;
    f->blend = (uint8_t)blend;
    f->setColor = setColor;
    f->start = start;
    f->isDone = isDone;
    f->kill = kill;
    return f;
}

void CARDGAME_updateFader(Task* task, Task**) {
    CardFader* f = reinterpret_cast<CardFader*>(task);
    if (task->state == TASK_FIRST) {
        task->setState(task, TASK_RUNNING);
        return;
    }
    if (task->state != TASK_RUNNING) return;
    if (f->mode == 1) step(f);
    draw(f);
    if (f->mode == 2) task->setState(task, TASK_DESTROY);
}

CardFader* CARDGAME_replaceFader(CardBattleItems* items, int32_t blend) {
    // The task tree only runs what the items block holds: a fader dropped
    // from it would never be run or freed again.
    if (items->fader) items->fader->task.destroy(&items->fader->task);
    items->fader = CARDGAME_createFader(blend);
    return items->fader;
}
