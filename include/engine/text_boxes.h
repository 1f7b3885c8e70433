// The boxes built on text windows: the menu cursor, the narration message box
// and the speech talk box with its zoom boxes, plain and wide.
#pragma once

#include <cstdint>

#include "engine/task.h"
#include "engine/text_window.h"

enum {
    CURSOR_FRAME_COUNT = 5,
    BOX_SOUND_OPEN = 0x40019,
    BOX_SOUND_CLOSE = 0x4001A,
    BOX_CONFIRM_BUTTON = 13,
    TALK_BOX_TYPES = 4,
    TALK_BOX_WIDTH_MIN = 95,
    TALK_BOX_WIDTH_GAME = 139,
    TALK_BOX_WIDTH_MAX = 280,
    TALK_BOX_HEIGHT = 62,
    TALK_BOX_FLIP_SHIFT = 22,
    ZOOM_OPEN_SPEED = 409,
    ZOOM_CLOSE_SPEED = 819,
};

struct Cursor {
    Task task;  // substate 0 resting, 1 poking; child 0 the text window
    int32_t layerId;
    int32_t depth;
    int32_t x, y;
    int32_t palette;
    int32_t visible;
    int32_t dirty;
    int32_t frame;
    int32_t time;
    int32_t idleDelay;
    int32_t frameDelay;
    int32_t still;
    void (*setVisible)(Cursor* c, int32_t visible);
    void (*setPos)(Cursor* c, int32_t x, int32_t y);
    void (*setPalette)(Cursor* c, int32_t palette);
    void (*setIdleDelay)(Cursor* c, int32_t delay);
    void (*setFrameDelay)(Cursor* c, int32_t delay);
    void (*setStill)(Cursor* c, int32_t still);
};

extern const uint8_t* const CURSOR_FRAMES[CURSOR_FRAME_COUNT];

Cursor* createCursor(int16_t layerId, int32_t depth, int16_t x, int16_t y);
void updateCursor(Task* task, Task** children);
void cursorSetVisible(Cursor* c, int32_t visible);
void cursorSetPos(Cursor* c, int32_t x, int32_t y);
void cursorSetPalette(Cursor* c, int32_t palette);
void cursorSetIdleDelay(Cursor* c, int32_t delay);
void cursorSetFrameDelay(Cursor* c, int32_t delay);
void cursorSetStill(Cursor* c, int32_t still);

struct MessageBoxFrame {
    Task task;  // substate 0 opening, 1 open, 2 fading out
    int32_t layerId;
    int32_t time;
    int32_t fadeRow;
    int32_t showArrow;
    int32_t arrowTime;
    int32_t arrowFrame;
    int16_t scale;
    int16_t scaleStep;
};

// The message box's task holds two children: 0 the window, 1 the frame.
enum { MESSAGE_BOX_WINDOW = 0, MESSAGE_BOX_FRAME = 1 };

Task* createMessageBox(int32_t layerId, const void* strings, int32_t index);
MessageBoxFrame* createMessageBoxFrame(int32_t layerId);
void updateMessageBox(Task* task, Task** children);
void updateMessageBoxFrame(Task* task, Task** children);

struct Point16 {
    int16_t x, y;
};

struct TalkBoxLayout {
    int32_t sprite;
    Point16 spritePos;
    Point16 sprite0Pos;
    Point16 panel;
    Point16 sprite2Pos;
    int16_t nameX, nameY;
    int16_t textX, textY;
    Point16 arrow;
};

extern const TalkBoxLayout TALK_BOX_LAYOUTS[TALK_BOX_TYPES];
extern const int32_t OUTLINE_ORDER[4];
extern const int32_t ZOOM_BOX_DELAYS[3];

struct TalkBox {
    Task task;  // state 2 substate 0 opening, 1 open, 2 substate 1 closing
    const void* strings;
    int32_t layerId;
    int32_t type;
    int32_t timer;
    int16_t x, y;
    int16_t w, h;
    void (*setPos)(Task* task, int32_t x, int32_t y);
};

// The talk box's six children.
enum { TALK_BOX_ZOOM = 0, TALK_BOX_NAME = 3, TALK_BOX_TEXT = 4, TALK_BOX_FRAME = 5, TALK_BOX_CHILDREN = 6 };

struct TalkBoxFrame {
    Task task;
    TalkBox* parent;
    int32_t arrowFrame;
    int32_t arrowTime;
    uint8_t showArrow;
};

struct ZoomBox {
    Task task;
    int16_t left, top;
    int16_t x, y;
    int16_t w, h;
    int16_t speed;
    int32_t zoom;  // 0 to 4096
    int32_t layerId;
    int32_t unused68;
    int16_t offsetX, offsetY;
    VECTOR scale;
    SVECTOR rot;
    VECTOR trans;
    MATRIX matrix;
    int32_t closing;
    int32_t opened;
};

Task* createTalkBox(int32_t layerId, int16_t x, int16_t y, const void* strings, int32_t index, uint32_t type);
void updateTalkBox(Task* task, Task** children);
void talkBoxSetPos(Task* task, int32_t x, int32_t y);
TalkBoxFrame* createTalkBoxFrame(TalkBox* parent);
void updateTalkBoxFrame(Task* task, Task** children);
ZoomBox* createZoomBox(int32_t layerId, int16_t x, int16_t y, int32_t w, int32_t h, int32_t type);
void updateZoomBox(Task* task, Task** children);

// The wide talk box: the game's box widened to its text within the configured
// width, optionally flipped to the speaker's other side.
Task* pcCreateTalkBox(int32_t layerId, int16_t x, int16_t y, const void* strings, int32_t index, uint32_t type);
int32_t tbwBoxWidth(int32_t measured, int32_t max);
int32_t tbwClampX(int32_t type, int32_t x, int32_t w);
void wideSetPos(Task* task, int32_t x, int32_t y);

// The window sprite sheet: entry 0 of the font's sheet file, loaded through
// the file cache when it is not cached; null when the file cannot be read.
const uint8_t* textBoxSheet();
