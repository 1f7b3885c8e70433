// The banked sprite of a training: one animation of a sprite bank played by
// the clock and drawn as textured sprites, or as transformed quads while it
// is scaled or rotated. Bank and animations come from a training file, so
// every walk over them stops at the end of the memory they live in.
#include "menus/gym.h"

#include "engine/gfx.h"
#include "libgpu.h"
#include "libgte.h"
#include "pc/libgs.h"
#include "shared/le_bytes.h"

namespace {

enum { PART_SIZE = 20, FRAME_SIZE = 8, ANIM_HEAD = 4, PAUSED = (int32_t)0x80000000, LAST_FRAME = 1 };
// A bank from the host's own memory has no end to check; its walks stop at
// this many parts of a definition instead.
enum { MOST_PARTS = 1024 };

struct Part {
    uint8_t u, v, x, y;
    uint16_t clut, tpage, w, h;
};

struct Frame {
    int16_t sprite;
    uint8_t duration;
    int16_t x, y;
};

bool inside(const TrainSprite* s, const uint8_t* at, int64_t bytes) {
    return !s->end || (at <= s->end && bytes <= s->end - at);
}

// The frames an animation really holds: its count, at least 1, and no more
// than the memory after it.
int32_t framesOf(const TrainSprite* s, const uint8_t* anim) {
    if (!anim || !inside(s, anim, ANIM_HEAD + FRAME_SIZE)) return 0;
    int32_t count = leS16(anim + 2);
    if (count < 1) count = 1;
    if (s->end) {
        const int64_t room = (s->end - anim - ANIM_HEAD) / FRAME_SIZE;
        if (count > room) count = (int32_t)room;
    }
    return count;
}

Frame frameAt(const TrainSprite* s, int32_t n) {
    const uint8_t* at = s->anim + ANIM_HEAD + FRAME_SIZE * n;
    return Frame{leS16(at), at[2], leS16(at + 4), leS16(at + 6)};
}

// The n-th sprite definition: its parts and their count; null past the bank.
const uint8_t* definition(const TrainSprite* s, int32_t n, int32_t* parts) {
    if (n < 0) return nullptr;
    const uint8_t* at = s->bank + s->bankOffset;
    for (int32_t k = 0;; k++) {
        if (!inside(s, at, 4)) return nullptr;
        const int32_t count = leS32(at);
        if (count < 0 || (!s->end && count > MOST_PARTS) || !inside(s, at + 4, (int64_t)count * PART_SIZE))
            return nullptr;
        if (k == n) {
            *parts = count;
            return at + 4;
        }
        at += 4 + (int64_t)count * PART_SIZE;
    }
}

Part partAt(const uint8_t* parts, int32_t i) {
    const uint8_t* at = parts + PART_SIZE * i;
    return Part{at[0], at[1], at[2], at[3], leU16(at + 4), leU16(at + 6), leU16(at + 8), leU16(at + 10)};
}

uint16_t pageWord(const TrainSprite* s, const Part& p) {
    return getTPage((p.tpage >> 7) & 3, (p.tpage >> 5) & 3, s->imageX + 64 * (p.tpage & 31), s->imageY);
}

uint16_t clutWord(const TrainSprite* s, const Part& p) {
    return getClut(s->clutX + 16 * (p.tpage & 31), s->clutY + ((p.clut >> 6) & 0x1FF));
}

void drawSprites(TrainSprite* s, OT_TAG* ot, const uint8_t* parts, int32_t count, const Frame& f, int32_t sx,
                 int32_t sy) {
    uint8_t* at = (uint8_t*)GFX.funcs.getPrim();
    // Parts are linked last to first so that the first is drawn first; a
    // page packet goes in front of each run of parts on one page.
    for (int32_t i = count - 1; i >= 0; i--) {
        const Part p = partAt(parts, i);
        SPRT* sp = (SPRT*)at;
        at += sizeof(SPRT);
        setSprt(sp);
        setRGB0(sp, 128, 128, 128);
        setSemiTrans(sp, p.clut & 0x8000);
        setXY0(sp, f.x + sx + p.x, f.y + sy + p.y);
        setUV0(sp, p.u, p.v);
        setWH(sp, p.w, p.h);
        sp->clut = clutWord(s, p);
        addPrim(ot, sp);
        const uint16_t page = pageWord(s, p);
        if (i == 0 || pageWord(s, partAt(parts, i - 1)) != page) {
            DR_TPAGE* dp = (DR_TPAGE*)at;
            at += sizeof(DR_TPAGE);
            SetDrawTPage(dp, 0, 1, page);
            addPrim(ot, dp);
        }
    }
    GFX.funcs.setPrim(at);
}

void drawQuads(TrainSprite* s, OT_TAG* ot, const uint8_t* parts, int32_t count, const Frame& f, int32_t sx,
               int32_t sy) {
    SVECTOR rot = {(short)s->rotation[0], (short)s->rotation[1], (short)s->rotation[2], 0};
    MATRIX m = {};
    RotMatrixYXZ(&rot, &m);
    VECTOR scale = {s->scale[0], s->scale[1], s->scale[2], 0};
    __wrap_ScaleMatrix(&m, &scale);
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++) s->matrix[r][c] = m.m[r][c];
    uint8_t* at = (uint8_t*)GFX.funcs.getPrim();
    for (int32_t i = count - 1; i >= 0; i--) {
        const Part p = partAt(parts, i);
        const int32_t x0 = f.x + sx + p.x, y0 = f.y + sy + p.y;
        const int32_t cx[4] = {x0, x0 + p.w, x0, x0 + p.w}, cy[4] = {y0, y0, y0 + p.h, y0 + p.h};
        short qx[4], qy[4];
        for (int k = 0; k < 4; k++) {
            SVECTOR in = {(short)(cx[k] - s->pivotX), (short)(cy[k] - s->pivotY), 0, 0}, out = {};
            ApplyMatrixSV(&m, &in, &out);
            qx[k] = (short)(out.vx + s->pivotX);
            qy[k] = (short)(out.vy + s->pivotY);
        }
        POLY_FT4* q = (POLY_FT4*)at;
        at += sizeof(POLY_FT4);
        setPolyFT4(q);
        setRGB0(q, 128, 128, 128);
        setSemiTrans(q, p.clut & 0x8000);
        setXY4(q, qx[0], qy[0], qx[1], qy[1], qx[2], qy[2], qx[3], qy[3]);
        const uint8_t u1 = (uint8_t)(p.u + p.w - 1), v1 = (uint8_t)(p.v + p.h - 1);
        setUV4(q, p.u, p.v, u1, p.v, p.u, v1, u1, v1);
        q->tpage = pageWord(s, p);
        q->clut = clutWord(s, p);
        addPrim(ot, q);
    }
    GFX.funcs.setPrim(at);
}

void drawSprite(TrainSprite* s) {
    if (s->frameCount < 1) return;
    const Frame f = frameAt(s, s->frame);
    int32_t count = 0;
    const uint8_t* parts = definition(s, f.sprite, &count);
    if (!parts || count == 0) return;
    if (s->transformed) {
        if (s->scale[0] == 0 && s->scale[1] == 0) return;
        if (s->scale[0] == 4096 && s->scale[1] == 4096) s->transformed = 0;
    }
    s->layer = GFX.funcs.getLayer(s->layerId);
    if (!s->layer) return;
    OT_TAG* ot = s->layer->getOtEntry(s->layer, s->depth);
    s->ot = ot;
    if (s->transformed)
        drawQuads(s, ot, parts, count, f, s->x, s->y);
    else
        drawSprites(s, ot, parts, count, f, s->x, s->y);
}

void setBank(TrainSprite* s, const uint8_t* bank, int32_t offset) {
    s->bank = bank;
    s->bankOffset = offset;
    if (bank && inside(s, bank, 6)) {
        s->unk84 = leU16(bank + 2);
        s->spriteCount = leU16(bank + 4);
    }
}

void setAnim(TrainSprite* s, const uint8_t* anim) {
    if (!anim) return;
    s->anim = anim;
    s->frame = 0;
    s->frameTime = 0;
    s->frameCount = framesOf(s, anim);
    s->flags = 0;
}

void setPos(TrainSprite* s, int32_t x, int32_t y) { s->x = x, s->y = y; }
void setImagePos(TrainSprite* s, int32_t x, int32_t y) { s->imageX = x, s->imageY = y; }
void setLayer(TrainSprite* s, int32_t layerId, int32_t depth) { s->layerId = layerId, s->depth = depth; }
void setClutPos(TrainSprite* s, int32_t x, int32_t y) { s->clutX = x, s->clutY = y; }
void setPivot(TrainSprite* s, int32_t x, int32_t y) { s->pivotX = x, s->pivotY = y; }

void setScale(TrainSprite* s, int32_t x, int32_t y, int32_t z) {
    s->scale[0] = x, s->scale[1] = y, s->scale[2] = z;
    s->transformed = 1;
}

void setRotation(TrainSprite* s, int32_t x, int32_t y, int32_t z) {
    s->rotation[0] = x, s->rotation[1] = y, s->rotation[2] = z;
    s->transformed = 1;
}

int32_t getFlags(TrainSprite* s) {
    // Nothing to play (a set that was absent or refused) counts as played,
    // so the tries waiting on it go on.
    if (!s->bank || !s->anim || s->frameCount < 1) return LAST_FRAME;
    return s->flags & ~PAUSED;
}

void setPaused(TrainSprite* s, int32_t on) {
    if (on)
        s->flags |= PAUSED;
    else
        s->flags &= ~PAUSED;
}

}  // namespace

TrainSprite* STGTRAIN_createSprite() {
    TrainSprite* s = (TrainSprite*)createTask(STGTRAIN_updateSprite, (int32_t)sizeof(TrainSprite), 0);
    if (!s) return nullptr;
    s->setBank = setBank;
    s->setAnim = setAnim;
    s->setPos = setPos;
    s->setImagePos = setImagePos;
    s->setLayer = setLayer;
    s->setClutPos = setClutPos;
    s->setScale = setScale;
    s->setPivot = setPivot;
    s->setRotation = setRotation;
    s->getFlags = getFlags;
    s->setPaused = setPaused;
    return s;
}

void STGTRAIN_updateSprite(Task* task, Task**) {
    TrainSprite* s = (TrainSprite*)task;
    if (task->state == TASK_FIRST) {
        task->nextState(task);
        s->frameTime = GFX.funcs.getTime();
        return;
    }
    if (task->state != TASK_RUNNING || !s->bank || !s->anim || s->frameCount < 1) return;
    if (!(s->flags & PAUSED)) {
        const int32_t now = GFX.funcs.getTime();
        if (now - s->frameTime > frameAt(s, s->frame).duration) {
            s->frameTime = now;
            if (++s->frame >= s->frameCount - 1) {
                s->frame = s->frameCount - 1;
                s->flags = LAST_FRAME;
            }
        }
    }
    drawSprite(s);
}
