// Touch glue. One spin lock guards the router, pad, visibility, menu and tap
// states, the masks and the layout key. It is always taken before the
// options queue lock (csQueueAction, csQueueHold) and the capture lock
// (inputCapState, inputCapCancel), never after them.
#include "pc/touch_glue.h"

#include "pc/bindings.h"
#include "pc/cs_nav.h"
#include "pc/cs_rows.h"
#include "psyx.h"

#include <SDL.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

// SDL stick axes run from -32768 to 32767, so 8000 is about a quarter of full travel. Smaller
// readings, such as the drift of a stick at rest, don't count as pad use.
enum { AXIS_USED = 8000, HARNESS_FINGER = 4242, HARNESS_TOUCH = 1 };

struct Touch {
    std::mutex lock;
    TrRouter router;
    TpState pad;
    TpVis vis;
    TmState menu;
    TtState tap;
    int modeSetting;
    // The mask that menu actions were last worked out from. Comparing it with the new mask gives
    // the press and release edges.
    int prevMask;
    // Gathers the buttons seen in finger events since the last touchPadMerge, so a tap that goes
    // down and up between two frames still reaches the game for one frame.
    int latched;
    // The window size, view rectangle and size percentage behind the current layout, in the order
    // ensureLayoutLocked fills them.
    int key[7];
} T;

// Written by the rows and touchInit, on the frame's thread only.
int gInitialised, gOpacity = 55, gSize = 100;
// Raised by the event watch when a pad comes or goes, taken by the frame.
std::atomic<int> gRecount{1};

// A row's value is an index into these tables, so their order must match the cases in applyModeRow
// and the percent arrays in applyOpacity and applySize.
const char* const MODE_NAMES[] = {"Off", "On", "Auto"};
const char* const MODE_TOKENS[] = {"off", "on", "auto"};
const char* const OPACITY_NAMES[] = {"25%", "40%", "55%", "70%", "85%"};
const char* const SIZE_NAMES[] = {"Small", "Medium", "Large"};

// Joysticks without an SDL game controller mapping are not counted. Both callers run this before
// taking the touch lock.
int connectedPads() {
    int n = 0;
    for (int i = 0; i < SDL_NumJoysticks(); i++) n += SDL_IsGameController(i) ? 1 : 0;
    return n;
}

// The caller holds T.lock. Finger events and drawing both come through here, so touches are tested
// against the same geometry that is drawn. A window with no area leaves the previous layout in
// place.
void ensureLayoutLocked() {
    int w = 0, h = 0, x = 0, y = 0, vw = 0, vh = 0;
    PsyX_GetScreenSize(&w, &h);
    if (w <= 0 || h <= 0) return;
    PsyX_GetViewRect(&x, &y, &vw, &vh);
    int key[7] = {w, h, x, y, vw, vh, gSize};
    if (memcmp(key, T.key, sizeof key) == 0) return;
    memcpy(T.key, key, sizeof key);
    float fx = static_cast<float>(x), fy = static_cast<float>(y), fw = static_cast<float>(vw),
          fh = static_cast<float>(vh);
    tmnuSetView(&T.menu, fx, fy, fw, fh);
    ttSetView(&T.tap, fx, fy, fw, fh);
    TpLayout layout;
    tpLayoutBuild(&layout, w, h, fx, fy, fw, fh, gSize);
    tpSetLayout(&T.pad, &layout);
}

void menuActionsLocked(int before, int now) {
    int pressed = now & ~before, released = before & ~now;
    if (pressed & TP_SELECT) csQueueAction(CS_ACT_TOGGLE);
    if (csIsOpen()) {
        if (pressed & TP_CROSS) csQueueAction(CS_ACT_CONFIRM);
        if (pressed & TP_CIRCLE) csQueueAction(CS_ACT_BACK);
        if (pressed & TP_L1) csQueueAction(CS_ACT_PREV_TAB);
        if (pressed & TP_R1) csQueueAction(CS_ACT_NEXT_TAB);
    }
    // Directions are queued as hold starts and ends, and without asking csIsOpen, so the end of a
    // hold still goes out if the menu closed while the direction was down.
    static const int dirs[4][2] = {{TP_UP, CS_ACT_UP}, {TP_DOWN, CS_ACT_DOWN}, {TP_LEFT, CS_ACT_LEFT},
                                   {TP_RIGHT, CS_ACT_RIGHT}};
    for (const auto& d : dirs) {
        if (pressed & d[0]) csQueueHold(d[1], 1);
        if (released & d[0]) csQueueHold(d[1], 0);
    }
}

// Runs for keys, controller buttons and strong stick movement. If that leaves the touch pad
// hidden, its fingers are let go and a mask of 0 is passed on, which ends any direction still held
// in the menu.
void padUsed() {
    T.lock.lock();
    tpVisEvent(&T.vis, 1);
    if (!tpVisShown(&T.vis)) {
        trReleaseAll(&T.router);
        menuActionsLocked(T.prevMask, 0);
        T.prevMask = 0;
    }
    T.lock.unlock();
}

void fingerEvent(const SDL_TouchFingerEvent& f, Uint32 type) {
    int w = 0, h = 0;
    PsyX_GetScreenSize(&w, &h);
    TrEvent e = {type == SDL_FINGERDOWN ? TR_DOWN : type == SDL_FINGERUP ? TR_UP : TR_MOTION,
                 static_cast<int64_t>(f.fingerId), f.x * static_cast<float>(w), f.y * static_cast<float>(h), w, h};
    T.lock.lock();
    if (tpVisTakesTouch(&T.vis)) {
        ensureLayoutLocked();
        // Visibility is told of the touch before the router is fed, because menuGuard asks
        // tpVisShown while the event is being handled.
        if (e.kind == TR_DOWN) tpVisEvent(&T.vis, 0);
        trFeed(&T.router, &e);
        int now = tpVisShown(&T.vis) ? tpMask(&T.pad) : 0;
        menuActionsLocked(T.prevMask, now);
        T.prevMask = now;
        T.latched |= now;
    }
    T.lock.unlock();
}

// SDL calls a watch as an event is added to its queue, possibly on another thread than the
// frame's. That is why the handlers below take the lock and gRecount is atomic. SDL ignores the
// value returned by a watch.
int SDLCALL touchWatch(void*, SDL_Event* e) {
    switch (e->type) {
    case SDL_CONTROLLERAXISMOTION:
        // The limit at RIGHTY admits the two sticks and leaves out the triggers, whose axis
        // numbers come after it.
        if (e->caxis.axis <= SDL_CONTROLLER_AXIS_RIGHTY && abs(e->caxis.value) > AXIS_USED) padUsed();
        break;
    case SDL_KEYDOWN:
    case SDL_CONTROLLERBUTTONDOWN: padUsed(); break;
    case SDL_CONTROLLERDEVICEADDED:
    case SDL_CONTROLLERDEVICEREMOVED: gRecount = 1; break;
    case SDL_FINGERDOWN:
    case SDL_FINGERUP:
    case SDL_FINGERMOTION: fingerEvent(e->tfinger, e->type); break;
    default: break;
    }
    return 1;
}

// Called under the touch lock (from the router).
void menuSink(void*, int kind, int a, int b) {
    switch (kind) {
    case TM_TAB: csQueueAction(CS_ACT_TAB + (a & 0xFF)); break;
    // Packs two numbers into one action, with b above the low byte of a: a = 3 and b = 2 give
    // CS_ACT_TAP + 515.
    case TM_ROW: csQueueAction(CS_ACT_TAP + b * 256 + (a & 0xFF)); break;
    case TM_SCROLL: csQueueAction(a > 0 ? CS_ACT_ROW_DOWN : CS_ACT_ROW_UP); break;
    case TM_OUTSIDE: csQueueAction(CS_ACT_BACK); break;
    case TM_BESIDE_TABS: csQueueAction(a > 0 ? CS_ACT_NEXT_TAB : CS_ACT_PREV_TAB); break;
    case TM_DEVICE: csQueueAction(CS_ACT_LEFT); break;
    case TM_CANCEL: inputCapCancel(); break;
    default: return;
    }
    fprintf(stderr, "touch: menu tap kind %d (%d, %d)\n", kind, a, b);
}

// The pad's own buttons, and its stick zone beside the picture, stay the
// pad's while it is shown.
int menuGuard(void*, float x, float y) {
    if (!tpVisShown(&T.vis)) return 0;
    if (tpHitButton(&T.pad.layout, x, y) >= 0) return 1;
    return tpInStickZone(&T.pad.layout, x, y) && (x < T.menu.viewX || x >= T.menu.viewX + T.menu.viewW);
}

// Only a new touch is refused while the menu is closed. Motion and lift still go through, so a
// finger that began on the menu can finish after it closes.
int menuHandler(void*, const TrEvent* e) {
    if (e->kind == TR_DOWN && !csIsOpen()) return 0;
    tmnuSetCapture(&T.menu, inputCapState() == INPUT_CAP_WAITING);
    return tmnuHandle(&T.menu, e);
}

int padHandler(void*, const TrEvent* e) { return tpHandle(&T.pad, e); }

int tapHandler(void*, const TrEvent* e) {
    int claimed = ttHandle(&T.tap, e);
    if (claimed && e->kind == TR_DOWN)
        fprintf(stderr, "touch: tap on the picture answers a typing or waiting page\n");
    return claimed;
}

// Asks touchMode rather than reading the setting, so the environment variable keeps its precedence
// when the row changes.
void applyMode() {
    int mode = touchMode();
    fprintf(stderr, "touch: mode %d\n", mode);
    T.lock.lock();
    tpVisSetMode(&T.vis, mode);
    if (mode == TP_VIS_OFF) {
        trReleaseAll(&T.router);
        T.prevMask = 0;
    }
    T.lock.unlock();
    // With this hint at 1, SDL also makes touch events from the mouse, so the mouse can work the
    // controls in every mode but 0.
    SDL_SetHint("SDL_MOUSE_TOUCH_EVENTS", mode ? "1" : "0");
}

void applyModeRow(int value) {
    T.modeSetting = value == 1 || value == 2 ? value : 0;
    applyMode();
}

// Takes the row's index, not a percentage: 3 gives 70, and an index outside 0 to 4 falls back to
// 55. Drawing reads the result on its next pass.
void applyOpacity(int value) {
    static const int percent[5] = {25, 40, 55, 70, 85};
    gOpacity = value >= 0 && value < 5 ? percent[value] : 55;
}

// gSize is part of the layout key, so a new size makes the next ensureLayoutLocked rebuild the
// buttons.
void applySize(int value) {
    static const int percent[3] = {80, 100, 125};
    gSize = value >= 0 && value < 3 ? percent[value] : 100;
}

void addRow(const char* label, const char* desc, const char* key, const char* comment, const char* const* names,
            const char* const* tokens, int count, int value, void (*apply)(int)) {
    CsWidget row = {};
    row.kind = CS_CHOICE;
    row.label = label;
    row.desc = desc;
    row.key = key;
    row.comment = comment;
    row.names = names;
    row.tokens = tokens;
    row.count = count;
    row.value = value;
    row.apply = apply;
    row.section = "display";
    csWidgetAdd(2, &row);
}

struct Emit {
    void (*emit)(const PsyXOverlayShape*);
    float alpha;
};

// Callers give the centre and the shape carries its top left corner: cx = 100 with w = 40 gives x
// = 80. When rows is given, it must hold at least sizeof s.rows bytes.
void shape(const Emit& e, int kind, float cx, float cy, float w, float h, float r, float g, float b, float a,
           float param, const uint8_t* rows = nullptr) {
    PsyXOverlayShape s = {};
    s.kind = kind;
    s.x = cx - w / 2;
    s.y = cy - h / 2;
    s.w = w;
    s.h = h;
    s.r = r;
    s.g = g;
    s.b = b;
    s.a = a;
    s.param = param;
    if (rows) memcpy(s.rows, rows, sizeof s.rows);
    e.emit(&s);
}

const uint8_t GLYPH_L[7] = {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F};
const uint8_t GLYPH_R[7] = {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11};
const uint8_t GLYPH_1[7] = {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E};
const uint8_t GLYPH_2[7] = {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F};

void buttonShapes(const Emit& e, const TpButton& b, float u, int down) {
    float alpha = e.alpha;
    int base = b.shape == TP_BOX ? 2 : 0;
    if (down) {
        shape(e, base, b.x, b.y, b.w, b.h, 0.92f, 0.92f, 0.96f, 0.75f * alpha, 0);
    } else {
        shape(e, base, b.x, b.y, b.w, b.h, 0.88f, 0.88f, 0.94f, 0.55f * alpha, 0);
        // The dark face is 0.1 units smaller in both directions, so the light shape under it shows
        // as a rim 0.05 units wide on each side.
        shape(e, base, b.x, b.y, b.w - 0.1f * u, b.h - 0.1f * u, 0.04f, 0.04f, 0.07f, 0.8f * alpha, 0);
    }
    float s = down ? alpha : 0.95f * alpha;
    switch (b.bit) {
    case TP_TRIANGLE: shape(e, 4, b.x, b.y, b.w, b.h, 0.3f, 0.85f, 0.6f, s, 0.09f * u); break;
    case TP_CIRCLE: shape(e, 6, b.x, b.y, b.w, b.h, 0.95f, 0.38f, 0.38f, s, 0.09f * u); break;
    case TP_CROSS: shape(e, 3, b.x, b.y, b.w, b.h, 0.42f, 0.6f, 1.0f, s, 0.09f * u); break;
    case TP_SQUARE: shape(e, 5, b.x, b.y, b.w, b.h, 0.92f, 0.55f, 0.85f, s, 0.09f * u); break;
    // Height is used for both sides, which keeps the symbol square on a button wider than it is
    // tall.
    case TP_SELECT: shape(e, 8, b.x, b.y, b.h, b.h, 1, 1, 1, s, 0); break;
    case TP_START: shape(e, 7, b.x, b.y, b.h, b.h, 1, 1, 1, s, 0); break;
    default: {
        // For a button 70 high, gh is 42 and gw is 27. The centres then sit 20.25 either side of
        // the middle, leaving a gap of 13.5 between the two characters.
        float gh = 0.6f * b.h, gw = 0.9f * 5.0f / 7.0f * gh;
        bool left = b.bit == TP_L1 || b.bit == TP_L2, one = b.bit == TP_L1 || b.bit == TP_R1;
        shape(e, 9, b.x - 0.75f * gw, b.y, gw, gh, 1, 1, 1, s, 0, left ? GLYPH_L : GLYPH_R);
        shape(e, 9, b.x + 0.75f * gw, b.y, gw, gh, 1, 1, 1, s, 0, one ? GLYPH_1 : GLYPH_2);
    }
    }
}

}  // namespace

// When the variable is set it overrides the row, and a value other than "on" or "auto" means off.
int touchMode() {
    const char* env = getenv("QZK_TOUCH");
    if (env) return strcmp(env, "on") == 0 ? TP_VIS_ON : strcmp(env, "auto") == 0 ? TP_VIS_AUTO : TP_VIS_OFF;
    return T.modeSetting;
}

// Repeated calls do nothing. The lock is dropped while SDL counts the pads, and the watch and
// overlay hook are installed last, once the state they use is ready. The mode starts as off until
// applyMode sets it.
void touchInit() {
    if (gInitialised) return;
    gInitialised = 1;
    T.lock.lock();
    trInit(&T.router);
    tpInit(&T.pad);
    ttInit(&T.tap);
    tmnuInit(&T.menu, menuSink, nullptr, menuGuard, nullptr);
    T.lock.unlock();
    int pads = connectedPads();
    T.lock.lock();
    tpVisInit(&T.vis, TP_VIS_OFF, pads);
    trAdd(&T.router, menuHandler, nullptr);
    trAdd(&T.router, padHandler, nullptr);
    trAdd(&T.router, tapHandler, nullptr);
    T.lock.unlock();
    SDL_AddEventWatch(touchWatch, nullptr);
    PsyX_SetOverlayHook(touchOverlayDraw);
}

void touchShutdown() {
    if (gInitialised) {
        // The watch and hook go first, so neither is called on state that is being reset below.
        SDL_DelEventWatch(touchWatch, nullptr);
        PsyX_SetOverlayHook(nullptr);
    }
    T.lock.lock();
    T.modeSetting = T.prevMask = T.latched = 0;
    memset(T.key, 0, sizeof T.key);
    trInit(&T.router);
    tpInit(&T.pad);
    ttInit(&T.tap);
    tpVisInit(&T.vis, TP_VIS_OFF, 0);
    T.lock.unlock();
    gInitialised = 0;
    gOpacity = 55;
    gSize = 100;
    gRecount = 1;
}

void touchRowsInit() {
    touchInit();
    addRow("Touch controls", "On-screen pad. Auto hides it while a pad is used.", "touch_controls",
           "On-screen controller (a stick, the four face buttons, L1 L2 R1 R2, Start and Select): off, on, or auto "
           "(shown until a real pad is used, back on touch).",
           MODE_NAMES, MODE_TOKENS, 3, 0, applyModeRow);
    // The starting index 2 selects 55%, which agrees with gOpacity's initial value.
    addRow("Touch opacity", "How solid the on-screen pad looks.", "touch_opacity",
           "Opacity of the on-screen controller: 25%, 40%, 55% (default), 70% or 85%.", OPACITY_NAMES, nullptr, 5, 2,
           applyOpacity);
    addRow("Touch size", "Size of the on-screen pad's buttons.", "touch_size",
           "Size of the on-screen controller's buttons: small, medium (default) or large.", SIZE_NAMES, nullptr, 3, 1,
           applySize);
    // Puts the mode into effect even if no row has been applied, including one given by the
    // environment.
    applyMode();
}

// In buttons a cleared bit means pressed, while the returned mask has pressed bits set. With
// 0xFFFF and a mask of 0x0010, buttons becomes 0xFFEF and 0x0010 is returned.
uint16_t touchPadMerge(uint16_t* buttons) {
    if (!gInitialised) return 0;
    // The exchange takes the request and clears it in one step, so a pad change arriving after it
    // is kept for the next frame.
    int recount = gRecount.exchange(0);
    int pads = recount ? connectedPads() : 0;
    T.lock.lock();
    if (recount) tpVisPads(&T.vis, pads);
    int shown = tpVisShown(&T.vis);
    int mode = T.vis.mode;
    int mask = shown ? (tpMask(&T.pad) | T.latched) : 0;
    // Cleared even while the controls are hidden, so an old press can't appear when they are shown
    // again.
    T.latched = 0;
    T.lock.unlock();
    if (recount)
        fprintf(stderr, "touch: mode %d, %d pad(s) connected, controls %s\n", mode, pads, shown ? "shown" : "hidden");
    *buttons = static_cast<uint16_t>(*buttons & ~mask);
    return static_cast<uint16_t>(mask);
}

int touchShown() {
    T.lock.lock();
    int shown = tpVisShown(&T.vis);
    T.lock.unlock();
    return shown;
}

TrRouter* touchRouter() { return &T.router; }

void touchMenuLayout(const TmLayout* layout) {
    T.lock.lock();
    tmnuSetLayout(&T.menu, layout);
    T.lock.unlock();
}

// When touches are not being taken, kind 0 is armed in place of the caller's.
void touchTextArm(int kind, uint32_t key) {
    T.lock.lock();
    ttArm(&T.tap, tpVisTakesTouch(&T.vis) ? kind : 0, key);
    T.lock.unlock();
}

int touchTextTake() {
    T.lock.lock();
    int taken = ttTake(&T.tap);
    T.lock.unlock();
    return taken;
}

// Maps a point on a 320 by 240 frame into the view, then to a fraction of the window. With a view
// 960 wide starting at 160 in a 1280 window, frameX 160 lands on 640, or 0.5. The events are
// pushed through SDL, so they reach touchWatch as real touches do.
void touchHarnessTap(int frameX, int frameY) {
    int w = 0, h = 0, x = 0, y = 0, vw = 0, vh = 0;
    PsyX_GetScreenSize(&w, &h);
    if (w <= 0 || h <= 0) return;
    PsyX_GetViewRect(&x, &y, &vw, &vh);
    float wx = static_cast<float>(x) + static_cast<float>(vw) * static_cast<float>(frameX) / 320.0f;
    float wy = static_cast<float>(y) + static_cast<float>(vh) * static_cast<float>(frameY) / 240.0f;
    SDL_Event e = {};
    e.tfinger.touchId = HARNESS_TOUCH;
    e.tfinger.fingerId = HARNESS_FINGER;
    e.tfinger.x = wx / static_cast<float>(w);
    e.tfinger.y = wy / static_cast<float>(h);
    e.tfinger.pressure = 1;
    e.type = SDL_FINGERDOWN;
    SDL_PushEvent(&e);
    e.type = SDL_FINGERUP;
    SDL_PushEvent(&e);
}

// Copies all it needs under the lock and emits after releasing it, so emit never runs with the
// lock held.
void touchOverlayShapes(void (*emit)(const PsyXOverlayShape* shape)) {
    T.lock.lock();
    ensureLayoutLocked();
    TpLayout layout = T.pad.layout;
    int shown = tpVisShown(&T.vis);
    int mask = tpMask(&T.pad);
    float ox, oy, kx, ky;
    int active = tpStickPose(&T.pad, &ox, &oy, &kx, &ky);
    T.lock.unlock();
    if (!shown || layout.count <= 0) return;
    // With no finger on the stick, base and knob are both drawn at the layout's resting place.
    if (!active) {
        ox = kx = layout.stickX;
        oy = ky = layout.stickY;
    }
    Emit e = {emit, static_cast<float>(gOpacity) / 100.0f};
    float u = layout.unit, d = 2 * layout.stickR;
    shape(e, 0, ox, oy, d, d, 0.8f, 0.8f, 0.86f, (active ? 0.16f : 0.10f) * e.alpha, 0);
    shape(e, 1, ox, oy, d, d, 0.9f, 0.9f, 0.95f, (active ? 0.7f : 0.45f) * e.alpha, 0.07f * u);
    shape(e, 0, kx, ky, 1.1f * u, 1.1f * u, 0.9f, 0.9f, 0.95f, (active ? 0.75f : 0.38f) * e.alpha, 0);
    for (int i = 0; i < layout.count && i < TP_BUTTON_SLOTS; i++)
        buttonShapes(e, layout.buttons[i], u, (mask & layout.buttons[i].bit) != 0);
}

void touchOverlayDraw() { touchOverlayShapes(PsyX_OverlayShape); }
