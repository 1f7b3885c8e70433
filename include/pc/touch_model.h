// The platform-free model of touch input: the on-screen pad's layout, hit
// tests, fingers and the stick, the button mask, when the pad is shown, the
// router that gives each finger to one handler, the options screen's touch
// handler and the tap on the game picture. No locking, drawing or events.
#pragma once

#include <cstdint>

// Touches travel as TrEvent records: trFeed takes one for the router, whose handlers are TrHandler
// callbacks registered through trAdd. The pad, the options menu and the picture tap each keep a
// separate caller-owned state and consume the same record type. Pad and tap results are pulled by
// the caller through tpMask and ttTake, while the menu pushes its own out through a TmSink
// callback. Each state has an init function that comes before its other calls.
enum { TR_DOWN = 0, TR_MOTION = 1, TR_UP = 2, TR_CANCEL = 3 };
enum { TP_BUTTON_SLOTS = 14, TP_BUTTONS = 10, TP_FINGERS = 10, TR_HANDLERS = 8, TR_OWNED = 16 };
enum { TM_TABS = 8, TM_ROWS = 24 };
enum { TP_ROUND = 0, TP_BOX = 1 };
// These numbers match the modes touchMode documents (0 off, 1 on, 2 auto), so both must change
// together.
enum { TP_VIS_OFF = 0, TP_VIS_ON = 1, TP_VIS_AUTO = 2 };

// Each button owns one bit, so held buttons combine with OR: up and right give 0x0010 | 0x0020 =
// 0x0030. All fourteen together make 0xFFF9, which fits the 16-bit word touchPadMerge takes;
// 0x0002 and 0x0004 have no name here.
enum {
    TP_SELECT = 0x0001,
    TP_START = 0x0008,
    TP_UP = 0x0010,
    TP_RIGHT = 0x0020,
    TP_DOWN = 0x0040,
    TP_LEFT = 0x0080,
    TP_L2 = 0x0100,
    TP_R2 = 0x0200,
    TP_L1 = 0x0400,
    TP_R1 = 0x0800,
    TP_TRIANGLE = 0x1000,
    TP_CIRCLE = 0x2000,
    TP_CROSS = 0x4000,
    TP_SQUARE = 0x8000,
};

// A zero-filled event reads as TR_DOWN of finger 0, so kind must be set explicitly.
struct TrEvent {
    int kind;
    int64_t finger;
    float x, y;
    int winW, winH;
};

struct TpButton {
    int bit;
    int shape;
    float x, y, w, h;
};

struct TpLayout {
    int winW, winH;
    float unit;
    int count;
    TpButton buttons[TP_BUTTON_SLOTS];
    float stickX, stickY, stickR, zoneX;
};

struct TpFinger {
    int64_t id;
    // A separate flag marks the slot as taken, so no finger id has to be reserved to mean "free".
    int used;
    int stick;
    float ox, oy;
    float x, y;
};

struct TpState {
    TpLayout layout;
    TpFinger fingers[TP_FINGERS];
};

struct TpVis {
    int mode;
    int pads;
    int shown;
};

// The context is untyped, so tpHandle, tmnuHandle and ttHandle have different function types; each
// needs a small wrapper that converts the pointer, because calling one through a cast function
// pointer is undefined.
typedef int (*TrHandler)(void* context, const TrEvent* event);

struct TrRouter {
    TrHandler handlers[TR_HANDLERS];
    void* contexts[TR_HANDLERS];
    int count;
    // Runs parallel to owner: the same index in both describes one finger, so removing an entry
    // must move both arrays alike.
    int64_t owned[TR_OWNED];
    int owner[TR_OWNED];
    int ownedCount;
};

struct TmRow {
    int row, y, h, slider;
};

struct TmTab {
    int tab, x, w;
};

struct TmLayout {
    int valid;
    int frameW, frameH;
    int panelX, panelY, panelW, panelH;
    int tabY, tabH;
    int tabCount;
    TmTab tabs[TM_TABS];
    int deviceOn, deviceY, deviceH;
    int rowX, rowW;
    int valueX;
    int barX, barW;
    int rowStep;
    int rowCount;
    TmRow rows[TM_ROWS];
};

// TM_TAB is 0, so a zero kind is a real action and cannot stand for "nothing happened".
enum { TM_TAB = 0, TM_ROW = 1, TM_SCROLL = 2, TM_OUTSIDE = 3, TM_BESIDE_TABS = 4, TM_DEVICE = 5, TM_CANCEL = 6 };

typedef void (*TmSink)(void* context, int kind, int a, int b);
typedef int (*TmGuard)(void* context, float x, float y);

struct TmState {
    TmLayout layout;
    float viewX, viewY, viewW, viewH;
    TmSink sink;
    void* sinkContext;
    TmGuard guard;
    void* guardContext;
    int capturing;
    int used;
    // There is room for one finger only, unlike the pad's ten slots.
    int64_t finger;
    float startX, startY;
    float lastY;
    float scroll;
    int moved;
};

struct TtState {
    float viewX, viewY, viewW, viewH;
    int armed;
    uint32_t key;
    uint32_t spentKey;
    // Kept beside spentKey so that a key of 0 stays an ordinary value.
    int spent;
    int pending;
};

void tpInit(TpState* state);
void tpSetLayout(TpState* state, const TpLayout* layout);
void tpReleaseAll(TpState* state);
void tpLayoutBuild(TpLayout* layout, int winW, int winH, float picX, float picY, float picW, float picH, int sizePercent);
int tpHitButton(const TpLayout* layout, float x, float y);
int tpInStickZone(const TpLayout* layout, float x, float y);
int tpHandle(TpState* state, const TrEvent* event);
int tpMask(const TpState* state);
int tpStickDirs(float dx, float dy, float radius, float deadZone);
int tpStickPose(const TpState* state, float* ox, float* oy, float* kx, float* ky);

void tpVisInit(TpVis* vis, int mode, int pads);
void tpVisSetMode(TpVis* vis, int mode);
void tpVisEvent(TpVis* vis, int padUsed);
void tpVisPads(TpVis* vis, int pads);
int tpVisShown(const TpVis* vis);
int tpVisTakesTouch(const TpVis* vis);

void trInit(TrRouter* router);
int trAdd(TrRouter* router, TrHandler handler, void* context);
int trFeed(TrRouter* router, const TrEvent* event);
void trReleaseAll(TrRouter* router);
int trOwned(const TrRouter* router);

void tmnuInit(TmState* state, TmSink sink, void* sinkContext, TmGuard guard, void* guardContext);
void tmnuSetLayout(TmState* state, const TmLayout* layout);
void tmnuSetView(TmState* state, float x, float y, float w, float h);
void tmnuSetCapture(TmState* state, int capturing);
int tmnuHandle(TmState* state, const TrEvent* event);

void ttInit(TtState* state);
void ttSetView(TtState* state, float x, float y, float w, float h);
void ttArm(TtState* state, int kind, uint32_t key);
int ttHandle(TtState* state, const TrEvent* event);
int ttTake(TtState* state);
