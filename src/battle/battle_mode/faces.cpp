// A fighter's face: parts of its texture (two eyes, up to fourteen cycling
// parts) that change by copying rectangles inside video memory. Eyes blink on
// a random clock and close with the damage motions; only changed parts are
// copied.
#include <cstring>

#include "battle/battle_mode/model.h"
#include "engine/file.h"
#include "engine/random.h"

namespace {

// Records sit FACE_RECORD bytes apart, and FACE_END in a record's x closes the list. CYCLE_FRAMES
// over CYCLE_STEP gives the cycling parts frames 0 to 2.
enum {
    FACE_RECORD = 10,
    FACE_END = 255,
    VRAM_W = 1024,
    VRAM_H = 512,
    BLINK_BASE = 60,
    CYCLE_FRAMES = 18,
    CYCLE_STEP = 6,
};

bool inVram(int32_t x, int32_t y, int32_t w, int32_t h) { return x >= 0 && y >= 0 && x + w <= VRAM_W && y + h <= VRAM_H; }

// Every rectangle a part copies from or to lies in video memory.
bool rectFits(const FaceRect& r, Vec2 at) {
    if (!inVram(at.x + r.x, at.y + r.y, r.w, r.h)) return false;
    for (const auto& f : r.frames)
        if (!inVram(at.x + f[0], at.y + f[1], r.w, r.h)) return false;
    return true;
}

// How many face records lie within the fighters file from `first` on.
int32_t recordsHeld(const FaceRect* first) {
    int32_t sectors = 0;
    const uint8_t* data = fileCacheHeld(FIGHTERS_FILE, &sectors);
    const uint8_t* at = (const uint8_t*)first;
    const uint8_t* end = data ? data + (size_t)sectors * 2048 : nullptr;
    if (!data || at < data || at >= end) return 0;
    // Whole records only: 25 bytes left before the end hold two, and the last five bytes are not
    // read.
    const size_t n = (size_t)(end - at) / FACE_RECORD;
    return n < FACE_PARTS ? (int32_t)n : FACE_PARTS;
}

// Counts the timer down through one blink: open from 14 up, frame 1 from 13 to 10, frame 2 from 9
// to 6, frame 1 again down to 2, then open while a new wait of 60 to 187 is drawn.
int32_t blinkFrame(Face* f) {
    const int32_t h = f->blinkTimer >> 1;
    int32_t e = 0;
    if (h >= 7)
        e = 0;
    else if (h >= 5)
        e = 1;
    else if (h >= 3)
        e = 2;
    else if (h >= 1)
        e = 1;
    else if (h == 0)
        f->blinkTimer = BLINK_BASE + (RANDOM.next() & 127);
    f->blinkTimer -= FIGHTSTG_battle.frames;
    // Below zero no branch above would match, so no new wait would be drawn and the blinking would
    // stop.
    if (f->blinkTimer < 0) f->blinkTimer = 0;
    return e;
}

}  // namespace

Face* FIGHTSTG_createFace(Model* model, int32_t fighter) {
    if (fighter == 0) return nullptr;
    Face* f = (Face*)createTask(FIGHTSTG_updateFace, sizeof(Face), 0);
    if (!f) return nullptr;
    f->model = model;
    f->texPos = model->texPos;
    const FaceRect* rects = FIGHTSTG_fighterCache.getFace(fighter);
    const int32_t n = rects ? recordsHeld(rects) : 0;
    for (int32_t i = 0; i < n; i++) {
        FaceRect r;
        memcpy(&r, (const uint8_t*)rects + (size_t)i * FACE_RECORD, sizeof r);
        if (r.x == FACE_END) break;
        // A skipped record leaves its index empty, since the index decides later whether a part
        // follows the eyes or the cycle.
        if (r.w == 0) continue;
        if (!rectFits(r, f->texPos)) {
            modelFault(FAULT_FACE_RECT, "a face rectangle lies outside video memory; the part is skipped");
            continue;
        }
        // The part counts as showing frame 0 already, so nothing is copied until another frame is
        // wanted.
        f->parts[i] = FacePart{1, 0, r};
        f->partCount++;
    }
    return f;
}

// Zero leaves the eyes to the blink clock; motion 3 is not among the closing ones.
int32_t FIGHTSTG_getEyesFrame(Face* face) {
    const int32_t motion = face->model->motion;
    if (motion == 2) return 1;
    if (motion >= 4 && motion <= 11) return 2;
    return 0;
}

void FIGHTSTG_moveFacePart(Face* face, DR_MOVE* packet, int32_t part, int32_t frame) {
    const FaceRect& r = face->parts[part].rect;
    RECT src = {(int16_t)(face->texPos.x + r.frames[frame][0]), (int16_t)(face->texPos.y + r.frames[frame][1]),
                (int16_t)r.w, (int16_t)r.h};
    SetDrawMove(packet, &src, face->texPos.x + r.x, face->texPos.y + r.y);
}

void FIGHTSTG_updateFace(Task* task, Task**) {
    Face* f = (Face*)task;
    if (task->state == TASK_FIRST) {
        task->setState(task, f->partCount ? TASK_RUNNING : TASK_DESTROY);
        return;
    }
    if (task->state != TASK_RUNNING) return;
    int32_t eyes = FIGHTSTG_getEyesFrame(f);
    // A motion that sets the eyes holds the timer at 0, so once it ends a fresh wait is drawn
    // instead of half a blink.
    if (eyes == 0)
        eyes = blinkFrame(f);
    else
        f->blinkTimer = 0;
    f->time += FIGHTSTG_battle.frames;
    const int32_t cycle = (f->time % CYCLE_FRAMES) / CYCLE_STEP;
    Layer* layer = GFX.funcs.getLayer(FACE_LAYER);
    // Leaves before a frame is marked as shown, so the change is still pending at the next update.
    if (!layer) return;
    DR_MOVE* packet = (DR_MOVE*)GFX.funcs.getPrim();
    for (int32_t i = 0; i < FACE_PARTS; i++) {
        FacePart& p = f->parts[i];
        const int32_t want = i < FACE_EYES ? eyes : cycle;
        if (!p.used || p.frame == want) continue;
        p.frame = want;
        FIGHTSTG_moveFacePart(f, packet, i, want);
        addPrim(layer->getOtEntry(layer, 0), packet);
        packet++;
    }
    // Hands back the pointer past the packets linked above, so that later primitives do not
    // overwrite them.
    GFX.funcs.setPrim(packet);
}
