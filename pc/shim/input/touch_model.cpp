// The touch model. Coordinates are window pixels (floats, y down); the
// button mask uses the console pad's bits, 1 meaning pressed.
#include "pc/touch_model.h"

#include <cmath>
#include <cstring>

namespace {

// Touch areas are larger than the buttons: a round one 100 pixels wide answers within 67.5 pixels
// of its centre. DEAD_ZONE is a fraction of the stick radius.
const float HIT_SCALE = 1.35f, BOX_PAD = 0.3f, DEAD_ZONE = 0.3f, TAN_22_5 = 0.41421357f;
// In frame pixels, not window pixels, because tmnuHandle compares it with positions that toFrame
// has converted.
const float JITTER = 6.0f;

float clampf(float v, float lo, float hi) {
    if (lo > hi || v < lo) return lo;
    return v > hi ? hi : v;
}

float minf(float a, float b) { return a < b ? a : b; }
float maxf(float a, float b) { return a > b ? a : b; }

TpFinger* findFinger(TpState* s, int64_t id) {
    for (TpFinger& f : s->fingers)
        if (f.used && f.id == id) return &f;
    return nullptr;
}

TpFinger* freeFinger(TpState* s) {
    for (TpFinger& f : s->fingers)
        if (!f.used) return &f;
    return nullptr;
}

int ownedIndex(const TrRouter* r, int64_t finger) {
    for (int i = 0; i < r->ownedCount; i++)
        if (r->owned[i] == finger) return i;
    return -1;
}

// Fills slot i with the last entry, so order is not kept and an index from ownedIndex is stale
// afterwards. Callers read owner[i] first.
void disown(TrRouter* r, int i) {
    r->ownedCount--;
    r->owned[i] = r->owned[r->ownedCount];
    r->owner[i] = r->owner[r->ownedCount];
}

// With the view at x 100, 640 wide, and a 320-wide frame, window x 420 becomes (420 - 100) * 320 /
// 640 = 160. A point outside the view still converts, and may come out negative; 0 means the view
// has no area.
int toFrame(const TmState* s, float x, float y, float* fx, float* fy) {
    if (s->viewW <= 0 || s->viewH <= 0) return 0;
    *fx = (x - s->viewX) * static_cast<float>(s->layout.frameW) / s->viewW;
    *fy = (y - s->viewY) * static_cast<float>(s->layout.frameH) / s->viewH;
    return 1;
}

void sink(TmState* s, int kind, int a, int b) {
    if (s->sink) s->sink(s->sinkContext, kind, a, b);
}

// Judges the tap by where the finger went down, not by where it lifted.
void tap(TmState* s) {
    const TmLayout& l = s->layout;
    // Tested before the conversion to int, which truncates towards zero: -0.5 would become 0 and
    // could pass for a point inside the panel.
    if (s->startX < 0 || s->startY < 0) {
        sink(s, TM_OUTSIDE, 0, 0);
        return;
    }
    int x = static_cast<int>(s->startX), y = static_cast<int>(s->startY);
    if (x < l.panelX || x >= l.panelX + l.panelW || y < l.panelY || y >= l.panelY + l.panelH) {
        sink(s, TM_OUTSIDE, 0, 0);
        return;
    }
    if (y >= l.tabY && y < l.tabY + l.tabH && l.tabCount > 0) {
        const TmTab& first = l.tabs[0];
        const TmTab& last = l.tabs[l.tabCount - 1];
        for (int i = 0; i < l.tabCount; i++) {
            if (x >= l.tabs[i].x && x < l.tabs[i].x + l.tabs[i].w) {
                sink(s, TM_TAB, l.tabs[i].tab, 0);
                return;
            }
        }
        // Takes the tabs to run from left to right. A touch in a gap between two tabs sends
        // nothing.
        if (x < first.x) sink(s, TM_BESIDE_TABS, -1, 0);
        if (x >= last.x + last.w) sink(s, TM_BESIDE_TABS, 1, 0);
        return;
    }
    if (l.deviceOn && y >= l.deviceY && y < l.deviceY + l.deviceH) {
        sink(s, TM_DEVICE, 0, 0);
        return;
    }
    if (x < l.rowX || x >= l.rowX + l.rowW) return;
    for (int i = 0; i < l.rowCount && i < TM_ROWS; i++) {
        const TmRow& r = l.rows[i];
        if (y < r.y || y >= r.y + r.h) continue;
        // Zone 0 is left of the values, 1 the value area, 2 and 3 the halves of a slider's bar.
        // With barX 100 and barW 41, x 119 gives 2 and x 120 gives 3.
        int zone = 1;
        if (x < l.valueX)
            zone = 0;
        else if (r.slider && x >= l.barX && x < l.barX + l.barW)
            zone = x >= l.barX + l.barW / 2 ? 3 : 2;
        sink(s, TM_ROW, r.row, zone);
        return;
    }
}

}  // namespace

void tpInit(TpState* state) { memset(state, 0, sizeof *state); }

// Held fingers stay held, and tpMask judges them against the new layout from then on.
void tpSetLayout(TpState* state, const TpLayout* layout) { state->layout = *layout; }

void tpReleaseAll(TpState* state) { memset(state->fingers, 0, sizeof state->fingers); }

// Places the controls in units of u, 12% of the window's shorter side at size 100: a 1280 by 720
// window gives u = 86.4. The picture matters just for the width of the bars beside it.
void tpLayoutBuild(TpLayout* l, int winW, int winH, float picX, float picY, float picW, float picH, int sizePercent) {
    (void)picY;
    (void)picH;
    memset(l, 0, sizeof *l);
    int W = winW < 1 ? 1 : winW, H = winH < 1 ? 1 : winH;
    float fw = static_cast<float>(W), fh = static_cast<float>(H);
    int size = sizePercent < 50 ? 50 : sizePercent > 200 ? 200 : sizePercent;
    float u = static_cast<float>(size) * 0.12f * minf(fw, fh) / 100.0f;
    float L = picW < 1 ? 0 : maxf(0, picX), R = picW < 1 ? 0 : maxf(0, fw - picX - picW);
    float rightMid = fw - R / 2;
    // A control is centred in its bar if the bar is wide enough, otherwise it keeps a fixed
    // distance from the window edge. With 160-pixel bars at 1280 by 720, 2.4u is 207.4, so lx is
    // 1.4u = 121; at size 50 it is 103.7, so lx is 80.
    float lx = clampf(L >= 2.4f * u ? L / 2 : 1.4f * u, 0.9f * u, fw - 0.9f * u);
    float rx = clampf(R >= 2.4f * u ? rightMid : fw - 1.4f * u, 0.9f * u, fw - 0.9f * u);
    float fx = clampf(R >= 3.4f * u ? rightMid : fw - 2.4f * u, 1.9f * u, fw - 1.9f * u);
    float fy = clampf(fh - 2.4f * u, 1.9f * u, fh - 1.9f * u);
    const TpButton buttons[TP_BUTTONS] = {
        {TP_L2, TP_BOX, lx, 0.9f * u, 1.8f * u, 0.8f * u},
        {TP_L1, TP_BOX, lx, 1.85f * u, 1.8f * u, 0.8f * u},
        {TP_R2, TP_BOX, rx, 0.9f * u, 1.8f * u, 0.8f * u},
        {TP_R1, TP_BOX, rx, 1.85f * u, 1.8f * u, 0.8f * u},
        {TP_SELECT, TP_BOX, fw / 2 - u, fh - 0.82f * u, 1.6f * u, 0.64f * u},
        {TP_START, TP_BOX, fw / 2 + u, fh - 0.82f * u, 1.6f * u, 0.64f * u},
        {TP_TRIANGLE, TP_ROUND, fx, fy - 1.25f * u, 1.24f * u, 1.24f * u},
        {TP_CROSS, TP_ROUND, fx, fy + 1.25f * u, 1.24f * u, 1.24f * u},
        {TP_SQUARE, TP_ROUND, fx - 1.25f * u, fy, 1.24f * u, 1.24f * u},
        {TP_CIRCLE, TP_ROUND, fx + 1.25f * u, fy, 1.24f * u, 1.24f * u},
    };
    l->winW = W;
    l->winH = H;
    l->unit = u;
    l->count = TP_BUTTONS;
    memcpy(l->buttons, buttons, sizeof buttons);
    l->zoneX = 0.45f * fw;
    l->stickR = 1.6f * u;
    l->stickX = clampf(L >= 3.4f * u ? L / 2 : 2.2f * u, 1.7f * u, fw - 1.7f * u);
    l->stickY = clampf(fh - 2.3f * u, 1.7f * u, fh);
}

// Returns the index of the button under the point, or -1. Scores run from 0 at the centre to 1 at
// the rim of the enlarged area; where areas overlap the lowest score wins, and a tie goes to the
// later button.
int tpHitButton(const TpLayout* l, float x, float y) {
    int best = -1;
    float bestScore = 0;
    for (int i = 0; i < l->count && i < TP_BUTTON_SLOTS; i++) {
        const TpButton& b = l->buttons[i];
        float dx = x - b.x, dy = y - b.y, score;
        if (b.shape == TP_ROUND) {
            float r = HIT_SCALE * b.w / 2;
            score = r > 0 ? (dx * dx + dy * dy) / (r * r) : 2;
        } else {
            float a = b.w / 2 + BOX_PAD * l->unit, c = b.h / 2 + BOX_PAD * l->unit;
            // The ellipse decides whether a box is hit, the larger axis ratio how well. For a box
            // 1.8u by 0.8u the corner gives 0.5625 + 0.3265 = 0.889, so the whole box lies inside
            // the ellipse.
            float e = (dx / a) * (dx / a) + (dy / c) * (dy / c);
            score = e > 1 ? 2 : maxf(fabsf(dx) / a, fabsf(dy) / c);
        }
        if (score <= 1 && (best < 0 || score <= bestScore)) {
            best = i;
            bestScore = score;
        }
    }
    return best;
}

int tpInStickZone(const TpLayout* l, float x, float y) { return x < l->zoneX && tpHitButton(l, x, y) < 0; }

int tpHandle(TpState* s, const TrEvent* e) {
    if (e->kind == TR_DOWN) {
        int button = tpHitButton(&s->layout, e->x, e->y);
        if (button < 0 && !tpInStickZone(&s->layout, e->x, e->y)) return 0;
        // One finger at a time may hold the stick; a second one in the zone is refused.
        if (button < 0) {
            for (const TpFinger& f : s->fingers)
                if (f.used && f.stick) return 0;
        }
        TpFinger* f = freeFinger(s);
        if (!f) return 0;
        *f = TpFinger{e->finger, 1, button < 0, e->x, e->y, e->x, e->y};
        return 1;
    }
    TpFinger* f = findFinger(s, e->finger);
    if (!f) return 1;
    if (e->kind == TR_MOTION) {
        f->x = e->x;
        f->y = e->y;
        float dx = f->x - f->ox, dy = f->y - f->oy, d = sqrtf(dx * dx + dy * dy), r = s->layout.stickR;
        // The origin trails a finger that goes past the radius. With r 100 and the finger 150 to
        // the right, it moves 50 right, so turning back takes effect without first crossing the
        // excess.
        if (f->stick && d > r) {
            f->ox = f->x - dx * r / d;
            f->oy = f->y - dy * r / d;
        }
    } else {
        *f = TpFinger{};
    }
    return 1;
}

// Button fingers are tested at their present position, so a finger can slide from one button to
// another, or off them, without lifting.
int tpMask(const TpState* s) {
    int mask = 0;
    for (const TpFinger& f : s->fingers) {
        if (!f.used) continue;
        if (f.stick) {
            mask |= tpStickDirs(f.x - f.ox, f.y - f.oy, s->layout.stickR, DEAD_ZONE);
        } else {
            int b = tpHitButton(&s->layout, f.x, f.y);
            if (b >= 0) mask |= s->layout.buttons[b].bit;
        }
    }
    return mask;
}

int tpStickDirs(float dx, float dy, float radius, float deadZone) {
    if (radius <= 0 || (dx == 0 && dy == 0) || sqrtf(dx * dx + dy * dy) < radius * deadZone) return 0;
    float ax = fabsf(dx), ay = fabsf(dy);
    int dirs = 0;
    // An axis counts once it exceeds tan 22.5 degrees times the other, which makes eight equal
    // sectors. For (10, -3), 3 is below 4.14, so the result is right alone; (10, -5) gives right
    // and up.
    if (ax > TAN_22_5 * ay) dirs |= dx < 0 ? TP_LEFT : TP_RIGHT;
    if (ay > TAN_22_5 * ax) dirs |= dy < 0 ? TP_UP : TP_DOWN;
    return dirs;
}

int tpStickPose(const TpState* s, float* ox, float* oy, float* kx, float* ky) {
    for (const TpFinger& f : s->fingers) {
        if (!f.used || !f.stick) continue;
        float dx = f.x - f.ox, dy = f.y - f.oy, d = sqrtf(dx * dx + dy * dy), r = s->layout.stickR;
        // tpHandle keeps a moving finger within the radius, but a new layout with a smaller stickR
        // can leave it outside until the next motion.
        if (d > r && d > 0) {
            dx = dx * r / d;
            dy = dy * r / d;
        }
        *ox = f.ox;
        *oy = f.oy;
        *kx = f.ox + dx;
        *ky = f.oy + dy;
        return 1;
    }
    return 0;
}

void tpVisInit(TpVis* vis, int mode, int pads) {
    vis->pads = pads < 0 ? 0 : pads;
    vis->shown = pads <= 0;
    tpVisSetMode(vis, mode);
}

void tpVisSetMode(TpVis* vis, int mode) { vis->mode = mode == TP_VIS_ON || mode == TP_VIS_AUTO ? mode : TP_VIS_OFF; }

void tpVisEvent(TpVis* vis, int padUsed) { vis->shown = padUsed ? 0 : 1; }

// An added pad hides the controls and the loss of the last one shows them; going from 2 pads to 1
// changes nothing. The old count is needed for this, so it is replaced last.
void tpVisPads(TpVis* vis, int pads) {
    if (pads > vis->pads) vis->shown = 0;
    if (pads <= 0) vis->shown = 1;
    vis->pads = pads < 0 ? 0 : pads;
}

int tpVisShown(const TpVis* vis) { return vis->mode == TP_VIS_ON || (vis->mode == TP_VIS_AUTO && vis->shown); }

// In AUTO, touches are taken even while the controls are hidden.
int tpVisTakesTouch(const TpVis* vis) { return vis->mode != TP_VIS_OFF; }

void trInit(TrRouter* r) { memset(r, 0, sizeof *r); }

int trAdd(TrRouter* r, TrHandler handler, void* context) {
    if (!handler || r->count >= TR_HANDLERS) return -1;
    r->handlers[r->count] = handler;
    r->contexts[r->count] = context;
    return r->count++;
}

// The first handler to accept a finger's TR_DOWN owns it and gets its later events until it lifts
// or is cancelled, whatever it returns for them.
int trFeed(TrRouter* r, const TrEvent* e) {
    int i = ownedIndex(r, e->finger);
    if (i >= 0 && e->kind == TR_DOWN) {
        TrEvent cancel = {TR_CANCEL, e->finger, 0, 0, e->winW, e->winH};
        int h = r->owner[i];
        // Given up before the callback, so a handler that calls back into the router finds the
        // finger free.
        disown(r, i);
        r->handlers[h](r->contexts[h], &cancel);
    } else if (i >= 0) {
        int h = r->owner[i];
        if (e->kind == TR_UP || e->kind == TR_CANCEL) disown(r, i);
        r->handlers[h](r->contexts[h], e);
        return 1;
    }
    if (e->kind != TR_DOWN || r->ownedCount >= TR_OWNED) return 0;
    for (int h = 0; h < r->count; h++) {
        if (r->handlers[h](r->contexts[h], e)) {
            r->owned[r->ownedCount] = e->finger;
            r->owner[r->ownedCount] = h;
            r->ownedCount++;
            return 1;
        }
    }
    return 0;
}

void trReleaseAll(TrRouter* r) {
    while (r->ownedCount > 0) {
        int i = r->ownedCount - 1;
        // The position is 0, 0 here, so handlers must go by the kind.
        TrEvent cancel = {TR_CANCEL, r->owned[i], 0, 0, 0, 0};
        int h = r->owner[i];
        r->ownedCount--;
        r->handlers[h](r->contexts[h], &cancel);
    }
}

int trOwned(const TrRouter* r) { return r->ownedCount; }

void tmnuInit(TmState* s, TmSink sinkFn, void* sinkContext, TmGuard guard, void* guardContext) {
    memset(s, 0, sizeof *s);
    s->sink = sinkFn;
    s->sinkContext = sinkContext;
    s->guard = guard;
    s->guardContext = guardContext;
}

void tmnuSetLayout(TmState* s, const TmLayout* layout) {
    if (layout) {
        s->layout = *layout;
        s->layout.valid = 1;
    } else {
        s->layout.valid = 0;
        s->used = 0;
    }
}

void tmnuSetView(TmState* s, float x, float y, float w, float h) {
    s->viewX = x;
    s->viewY = y;
    s->viewW = w;
    s->viewH = h;
}

void tmnuSetCapture(TmState* s, int capturing) { s->capturing = capturing; }

int tmnuHandle(TmState* s, const TrEvent* e) {
    float fx = 0, fy = 0;
    if (e->kind == TR_DOWN) {
        if (!s->layout.valid || s->used) return 0;
        // While capturing, a touch cancels wherever it lands; moved is set so that lifting the
        // finger is not taken for a tap.
        if (s->capturing) {
            sink(s, TM_CANCEL, 0, 0);
            s->used = 1;
            s->finger = e->finger;
            s->moved = 1;
            return 1;
        }
        if (!toFrame(s, e->x, e->y, &fx, &fy)) return 0;
        if (s->guard && s->guard(s->guardContext, e->x, e->y)) return 0;
        s->used = 1;
        s->finger = e->finger;
        s->startX = fx;
        s->startY = fy;
        s->lastY = fy;
        s->scroll = 0;
        s->moved = 0;
        return 1;
    }
    if (!s->used || e->finger != s->finger) return 1;
    if (e->kind == TR_CANCEL || !s->layout.valid || !toFrame(s, e->x, e->y, &fx, &fy)) {
        s->used = 0;
        return 1;
    }
    if (e->kind == TR_MOTION) {
        if (!s->moved) {
            if (fabsf(fx - s->startX) <= JITTER && fabsf(fy - s->startY) <= JITTER) return 1;
            s->moved = 1;
            // Scrolling starts from the edge of the slack, so it does not jump: a finger that went
            // down at 100 and is now at 110 counts 106 - 110 = -4.
            s->lastY = s->startY + (fy > s->startY ? JITTER : fy < s->startY ? -JITTER : 0);
        }
        const TmLayout& l = s->layout;
        if (l.rowStep > 0 && s->startY >= l.tabY + l.tabH) {
            // Upward movement counts as positive. With rowStep 20, a total of 45 sends two steps
            // and leaves 5 for the next motion.
            s->scroll += s->lastY - fy;
            s->lastY = fy;
            while (s->scroll >= l.rowStep) {
                s->scroll -= static_cast<float>(l.rowStep);
                sink(s, TM_SCROLL, 1, 0);
            }
            while (s->scroll <= -l.rowStep) {
                s->scroll += static_cast<float>(l.rowStep);
                sink(s, TM_SCROLL, -1, 0);
            }
        }
        return 1;
    }
    // Cleared first, so code reached through the sink finds no finger held.
    s->used = 0;
    if (!s->moved) tap(s);
    return 1;
}

void ttInit(TtState* s) { memset(s, 0, sizeof *s); }

void ttSetView(TtState* s, float x, float y, float w, float h) {
    s->viewX = x;
    s->viewY = y;
    s->viewW = w;
    s->viewH = h;
}

// k carries the kind in its low two bits: key 5 gives 21 as kind 1 and 22 as kind 2. A touch
// spends the armed value, and arming that same value again leaves it unarmed.
void ttArm(TtState* s, int kind, uint32_t key) {
    uint32_t k = key * 4 + static_cast<uint32_t>(kind);
    s->key = k;
    if (kind == 1) {
        s->armed = !(s->spent && s->spentKey == k);
    } else if (kind == 2) {
        // Kind 2 forgets a spent kind 1 value, so once 22 has been armed, 21 can be armed again.
        if (s->spent && (s->spentKey & 3) == 1) s->spent = 0;
        s->armed = !s->spent || s->spentKey != k;
    } else {
        s->armed = 0;
    }
}

int ttHandle(TtState* s, const TrEvent* e) {
    if (e->kind != TR_DOWN) return 1;
    if (!s->armed || s->viewW <= 0 || s->viewH <= 0 || e->x < s->viewX || e->x >= s->viewX + s->viewW ||
        e->y < s->viewY || e->y >= s->viewY + s->viewH)
        return 0;
    s->armed = 0;
    s->spentKey = s->key;
    s->spent = 1;
    s->pending = 1;
    return 1;
}

// Reading clears the flag, so touches that came between two calls count as one.
int ttTake(TtState* s) {
    int p = s->pending;
    s->pending = 0;
    return p;
}
