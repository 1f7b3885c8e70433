// The language selection (mode 0x1600): three panels open over a drifting
// pattern, the player picks one of five languages, and the title's first
// movie is requested.
#pragma once

#include <cstdint>

#include "engine/anim.h"
#include "engine/task.h"
#include "shared/menu_sounds.h"

// Declares a menu built as a tree of tasks: the menu task has five child slots, for the cursor,
// three panels and a drifting background. Each part has a start function that returns its task, a
// tick function with the shared task-and-children signature, and a draw function that takes the
// part's own record. The panels share one record type, and their scale functions take the phase as
// a separate argument.
enum {
    CNTY_SEL_LAYER = 256,
    CNTY_SEL_FILE = 2211,
    CNTY_SEL_BANK = 33,
    CNTY_SEL_MUSIC = 0x60840002,
    // Inclusive: choices run 0 to 4, which gives the five languages, so a bound check needs <=
    // here.
    CNTY_SEL_LAST_CHOICE = 4,
    CNTY_SEL_SCALE_ONE = 4096,
};

// The menu's child slots.
enum MenuChildren {
    CNTY_CHILD_CURSOR,
    CNTY_CHILD_RIGHT_PANEL,
    CNTY_CHILD_TOP_PANEL,
    CNTY_CHILD_LEFT_PANEL,
    CNTY_CHILD_BACKGROUND,
    // The slot count, not a slot: new children go above it so that it stays one past the last
    // index.
    CNTY_CHILDREN,
};

struct CountryMenuTask {
    // Stays first, so that the Task pointer a tick function receives can be cast to the whole
    // record; the other task records rely on the same layout.
    Task task;  // the harness waits for state 1, substate 7
    int16_t selection;
    int16_t timer;
};

struct CountryBackgroundTask {
    Task task;
    int16_t scroll;  // 0-191, two updates a pixel
    int16_t fade;    // updates of the fade-out
};

struct CursorTask {
    Task task;
    int32_t blink;  // 0-31
    int16_t selection;
    int16_t frame;  // the palette row drawn
    AnimState anim;
    void (*setSelection)(CursorTask* cursor, int32_t selection);
};

struct PanelTask {
    Task task;
    int16_t phase;  // 0 opening, 1 closing
    int16_t time;
    int16_t scaleX, scaleY;  // 4096 = 1.0
};

// The target comes before the start, so a positional initializer of {10, 4096, 0} means ten units
// of time from 0 up to 4096.
struct PanelTween {
    int32_t duration;
    int16_t to;
    int16_t from;
};

struct LeftPanelTween {
    int32_t duration;
    int16_t to;
    int16_t from;
    // Makes each entry larger than a PanelTween, so the two table types cannot stand in for each
    // other.
    int32_t spare;
};

struct CntySelRect {
    int16_t x, y, w, h;
};

extern const PanelTween CNTY_SEL_topPanelTweens[2];
extern const PanelTween CNTY_SEL_rightPanelTweens[2];
extern const LeftPanelTween CNTY_SEL_leftPanelTweens[2];
extern const AnimFrame CNTY_SEL_cursorFlash[5];
extern const uint8_t CNTY_SEL_languages[7];
extern const CntySelRect CNTY_SEL_screenRect, CNTY_SEL_vramRect, CNTY_SEL_fadeRect;

Task* CNTY_SEL_start();
void CNTY_SEL_tickScreen(Task* task, Task** children);
CountryMenuTask* CNTY_SEL_startMenuTask();
void CNTY_SEL_tickMenu(Task* task, Task** children);

Task* CNTY_SEL_startBackgroundTask();
void CNTY_SEL_tickBackground(Task* task, Task** children);
void CNTY_SEL_drawBackground(CountryBackgroundTask* bg);
int32_t CNTY_SEL_getFadeLevel(int32_t time);
void CNTY_SEL_drawFade(int32_t level);

CursorTask* CNTY_SEL_startCursorTask();
void CNTY_SEL_tickCursor(Task* task, Task** children);
void CNTY_SEL_drawCursor(CursorTask* cursor);
void CNTY_SEL_setCursorSelection(CursorTask* cursor, int32_t selection);
int16_t CNTY_SEL_stepAnimation(AnimState* anim, const AnimFrame* frames, int32_t depth);

PanelTask* CNTY_SEL_startTopPanelTask();
void CNTY_SEL_tickTopPanel(Task* task, Task** children);
void CNTY_SEL_drawTopPanel(PanelTask* panel);
int32_t CNTY_SEL_getTopPanelScale(PanelTask* panel, int32_t phase);
PanelTask* CNTY_SEL_startRightPanelTask();
void CNTY_SEL_tickRightPanel(Task* task, Task** children);
void CNTY_SEL_drawRightPanel(PanelTask* panel);
int32_t CNTY_SEL_getRightPanelScale(PanelTask* panel, int32_t phase);
PanelTask* CNTY_SEL_startLeftPanelTask();
void CNTY_SEL_tickLeftPanel(Task* task, Task** children);
void CNTY_SEL_drawLeftPanel(PanelTask* panel);
int32_t CNTY_SEL_getLeftPanelScale(PanelTask* panel, int32_t phase);
