// The text window: the task that types game text (a main text and five
// sub-texts it inserts by code) into a layer glyph by glyph, over a set number
// of lines, scrolling, holding at button waits and pauses, turning pages.
// Control codes (0x02, an operation byte, arguments) are carried out by
// TEXT_CODE_HANDLERS.
#pragma once

#include <cstdint>

#include "engine/gfx.h"
#include "engine/task.h"
#include "engine/text.h"
#include "libgte.h"

enum {
    TEXT_WINDOW_TEXTS = 6,
    TEXT_WAIT_CHOICES = 5,
    TEXT_WAIT_SPENT = 5,
    TEXT_PAUSE_SPENT = 255,
    TEXT_NAME_SPENT = 6,
    TEXT_BLEND_OPAQUE = 255,
    TEXT_WINDOW_TEX_X = 320,
    TEXT_WINDOW_TEX_Y = 0,
    TEXT_SUBSTATE_PAUSE = 0,
    TEXT_SUBSTATE_WAIT = 1,
};

// Answers of a control-code handler: bit 0x8000 skips the code; the rest says
// what the pass does: 1 count and draw, 2 draw only, 3 nothing, 4 count only,
// 0 end the pass.
enum {
    TEXT_SKIP = 0x8000,
    TEXT_COUNT_DRAW = 1,
    TEXT_DRAW = 2,
    TEXT_NOTHING = 3,
    TEXT_COUNT = 4,
    TEXT_END_PASS = 0,
};

struct TextWindow;

struct TextDraw {
    uint8_t* prim;
    Layer* layer;
    OT_TAG* ot;
    const Glyph* glyph;
    int32_t pageStart;
    int16_t code;
    int16_t kind;
    int16_t lineCount;
};

typedef int32_t (*TextCodeHandler)(TextWindow* w, TextBuffer* text, TextDraw* draw);

struct TextWindow {
    Task task;  // state 0 first frame, 1 running, 2 held (substate 1 button, 0 pause), 3 destroy
    TextStyle* style;
    int32_t layerId;
    int32_t depth;
    TextBuffer text[TEXT_WINDOW_TEXTS];
    uint16_t visibleEnd;
    int16_t start;
    int16_t typeTimer;
    int16_t typeDelay;
    int16_t texX, texY;
    int16_t x, y;
    int16_t spacingX, spacingY;
    int16_t cursorX;
    uint16_t cursorY;
    int16_t alignWidth;
    int8_t blend;  // 255 (-1) draws opaque
    uint8_t lines;
    uint8_t palette;
    uint8_t visible;
    uint8_t fixedSpacing;
    uint8_t finished;
    uint8_t unusedC4;
    int32_t typeSound;
    int32_t scaled;
    VECTOR scale;
    int32_t pivotX, pivotY;
    SVECTOR rot;
    MATRIX mat;

    void (*setText)(TextWindow* w, const uint8_t* text);
    void (*setString)(TextWindow* w, const void* table, int32_t id);
    void (*setNumber)(TextWindow* w, uint32_t index, int32_t value);
    void (*setSubText)(TextWindow* w, const uint8_t* text, int32_t index);
    void (*setSubString)(TextWindow* w, const void* text, int32_t id, int32_t index);
    void (*draw)(TextWindow* w);
    void (*showPage)(TextWindow* w);
    void (*setStyle)(TextWindow* w, int32_t style);
    void (*setTypeDelay)(TextWindow* w, int32_t delay);
    void (*setPos)(TextWindow* w, int16_t x, int16_t y);
    void (*setPalette)(TextWindow* w, uint8_t palette);
    void (*setBlend)(TextWindow* w, uint8_t blend);
    void (*setSpacing)(TextWindow* w, int16_t x, int16_t y);
    void (*setVisible)(TextWindow* w, uint8_t visible);
    void (*setRightAlign)(TextWindow* w, uint8_t type);
    void (*insertPlayerName)(TextWindow* w);
    void (*setTypeSound)(TextWindow* w, int32_t sound);
    void (*setScale)(TextWindow* w, int32_t x, int32_t y);
    void (*setPivot)(TextWindow* w, int32_t x, int32_t y);
    void (*setDepth)(TextWindow* w, int32_t depth);
    void (*setLines)(TextWindow* w, uint8_t lines);
    void (*setUnusedC4)(TextWindow* w, uint8_t value);
    int32_t (*isFinished)(TextWindow* w);
    int32_t (*isVisible)(TextWindow* w);
    int32_t (*isWaitingForButton)(TextWindow* w);
};

extern const int32_t TEXT_WAIT_BUTTONS[TEXT_WAIT_CHOICES];
extern const TextCodeHandler TEXT_CODE_HANDLERS[FONT_CODE_OPS];

TextWindow* createTextWindow(int16_t layerId, int16_t style, int16_t x, int16_t y);
void updateTextWindow(Task* task, Task** children);

void textWindowSetText(TextWindow* w, const uint8_t* text);
void textWindowSetString(TextWindow* w, const void* table, int32_t id);
void textWindowSetNumber(TextWindow* w, uint32_t index, int32_t value);
void textWindowSetSubText(TextWindow* w, const uint8_t* text, int32_t index);
void textWindowSetSubString(TextWindow* w, const void* text, int32_t id, int32_t index);
void textWindowDraw(TextWindow* w);
void textWindowShowPage(TextWindow* w);
void textWindowSetStyle(TextWindow* w, int32_t style);
void textWindowSetTypeDelay(TextWindow* w, int32_t delay);
void textWindowSetPos(TextWindow* w, int16_t x, int16_t y);
void textWindowSetPalette(TextWindow* w, uint8_t palette);
void textWindowSetBlend(TextWindow* w, uint8_t blend);
void textWindowSetSpacing(TextWindow* w, int16_t x, int16_t y);
void textWindowSetVisible(TextWindow* w, uint8_t visible);
void textWindowSetRightAlign(TextWindow* w, uint8_t type);
void textWindowInsertPlayerName(TextWindow* w);
void textWindowSetTypeSound(TextWindow* w, int32_t sound);
void textWindowSetScale(TextWindow* w, int32_t x, int32_t y);
void textWindowSetPivot(TextWindow* w, int32_t x, int32_t y);
void textWindowSetDepth(TextWindow* w, int32_t depth);
void textWindowSetLines(TextWindow* w, uint8_t lines);
void textWindowSetUnusedC4(TextWindow* w, uint8_t value);
int32_t textWindowIsFinished(TextWindow* w);
int32_t textWindowIsVisible(TextWindow* w);
int32_t textWindowIsWaitingForButton(TextWindow* w);

int32_t textCodeDefault(TextWindow* w, TextBuffer* text, TextDraw* draw);
int32_t textCodeNewLine(TextWindow* w, TextBuffer* text, TextDraw* draw);
int32_t textCodeWaitButton(TextWindow* w, TextBuffer* text, TextDraw* draw);
int32_t textCodePageBreak(TextWindow* w, TextBuffer* text, TextDraw* draw);
int32_t textCodeIgnore(TextWindow* w, TextBuffer* text, TextDraw* draw);
int32_t textCodeInsert(TextWindow* w, TextBuffer* text, TextDraw* draw);
int32_t textCodePause(TextWindow* w, TextBuffer* text, TextDraw* draw);
int32_t textCodePlayerName(TextWindow* w, TextBuffer* text, TextDraw* draw);

// 1 when logical button `logical` (the pad engine's map) was newly pressed on
// pad 0 this frame.
int32_t textButtonPressed(int32_t logical);

// The glyph-level pieces of a pass, shared by the pass and the inserts: the
// row drawn for a decoded glyph or icon, and the drawing of one row.
const Glyph* textWindowRow(const TextWindow* w, int32_t kind, int32_t arg);
void textWindowDrawGlyph(TextWindow* w, TextDraw* draw, const Glyph* row);
// The texture-page word of a glyph page at the window's font image.
uint16_t textWindowPage(const TextWindow* w, int32_t page);
