// The speech balloon: three zoom outlines grow out of the speaker, then a
// darkened panel with caps, a tail and a blinking arrow holds the speaker's
// name and the typed text; it closes the same way once the text has ended.
#include <cstring>
#include <initializer_list>

#include "engine/game_state.h"
#include "engine/text_boxes.h"
#include "pc/log_channels.h"
#include "pc/plog.h"
#include "engine/sound.h"
#include "text_window_sheet.h"

// Runs a speech balloon as a parent task with two text windows, a frame task and three outline
// tasks in its child slots. The parent starts the outlines one after another, waits for the last,
// then sets itself and the frame running and shows the windows. When the text is finished it hides
// them and runs the same outline steps in reverse. Positions come from this table, indexed by type
// and relative to the speaker's point; types 0 and 1 also shift left by the box width, so the
// width must be known before anything is placed.
const TalkBoxLayout TALK_BOX_LAYOUTS[TALK_BOX_TYPES] = {
    {3, {0, -16}, {0, -74}, {16, -74}, {16, -74}, 6, -71, 6, -58, {16, -38}},
    {5, {0, 0}, {0, 12}, {16, 12}, {16, 12}, 6, 15, 6, 28, {16, 48}},
    {4, {-16, -16}, {-26, -74}, {-10, -74}, {125, -74}, -20, -71, -20, -58, {125, -38}},
    {6, {-20, 0}, {-26, 12}, {-10, 12}, {125, 12}, -20, 15, -20, 28, {125, 48}},
};
// The corner each outline line runs to, with corners numbered top left, top right, bottom left,
// bottom right: 0 to 1, 1 to 3, 2 to 0 and 3 to 2 close the rectangle.
const int32_t OUTLINE_ORDER[4] = {1, 3, 0, 2};
// Updates to wait before each outline. Since the timer restarts after each one, the outlines start
// on the 1st, 4th and 9th call of runZoomSteps.
const int32_t ZOOM_BOX_DELAYS[3] = {0, 2, 4};

namespace {

enum {
    SPEAKER_NAME_CAP = 32,
    PANEL_U0 = 188,
    PANEL_U1 = 199,
    PANEL_V1 = 62,
    PANEL_PAGE = 69,
    PANEL_CLUT = 11351,
    ARROW_FRAME = 7,
};

// Types 0 and 1 keep their right edge by the speaker and grow to the left; types 2 and 3 keep the
// left edge and grow to the right.
bool extendsLeft(int32_t type) { return type == 0 || type == 1; }

int32_t widthOffset(const TalkBox* b) { return extendsLeft(b->type) ? b->w : 0; }

TextWindow* windowOf(TalkBox* b, int32_t slot) { return (TextWindow*)b->task.children[slot]; }

// Reads x, y, w and type afresh, so it has to be called again after a change to one of them. At
// type 0 with x 200 and w 120, the text starts at 200 + 6 - 120 = 86.
void placeWindows(TalkBox* b) {
    const TalkBoxLayout& l = TALK_BOX_LAYOUTS[b->type];
    int32_t o = widthOffset(b);
    TextWindow* name = windowOf(b, TALK_BOX_NAME);
    TextWindow* text = windowOf(b, TALK_BOX_TEXT);
    if (name) name->setPos(name, (int16_t)(b->x + l.nameX - o), (int16_t)(b->y + l.nameY));
    if (text) text->setPos(text, (int16_t)(b->x + l.textX - o), (int16_t)(b->y + l.textY));
}

// Splits a speech entry into its speaker and its words: a leading 0x02 0x07
// marker opens the speaker's name, the next 0x02 0x07 pair closes it.
const uint8_t* splitSpeaker(const uint8_t* s, uint8_t* name) {
    // The name is emptied first, so an entry with no opening marker, or with one that is not
    // closed, comes back whole with an empty name. For the bytes 2 7 65 66 2 7 67, end stops at 4,
    // two bytes are copied and the words start at offset 6.
    name[0] = 0;
    if (!s || s[0] != 2 || s[1] != 7) return s;
    size_t end = 2;
    while (s[end] && !(s[end] == 2 && s[end + 1] == 7)) end++;
    if (!s[end]) return s;
    // A name that opens with 2 9 stands for the player's name, which is copied from the game state
    // in place of the bytes between the markers.
    if (s[2] == 2 && s[3] == 9) {
        size_t n = 0;
        while (n + 1 < SPEAKER_NAME_CAP && n < sizeof GAME.name && GAME.name[n]) name[n] = (uint8_t)GAME.name[n], n++;
        name[n] = 0;
    } else {
        // A longer name is cut to 31 bytes to leave room for the ending zero; the words still
        // start after the full name.
        size_t n = end - 2 < SPEAKER_NAME_CAP - 1 ? end - 2 : SPEAKER_NAME_CAP - 1;
        memcpy(name, s + 2, n);
        name[n] = 0;
    }
    return s + end + 2;
}

void setVisibleBoth(TalkBox* b, uint8_t visible) {
    for (int32_t slot : {TALK_BOX_NAME, TALK_BOX_TEXT})
        if (TextWindow* w = windowOf(b, slot)) w->setVisible(w, visible);
}

void drawPanel(const TalkBox* b, int32_t px, int32_t py) {
    Layer* layer = GFX.funcs.getLayer(b->layerId);
    if (!layer) return;
    OT_TAG* ot = layer->getOtEntry(layer, 0);
    POLY_FT4* q = (POLY_FT4*)GFX.funcs.getPrim();
    setPolyFT4(q);
    setSemiTrans(q, 1);
    setRGB0(q, 128, 128, 128);
    setXY4(q, px, py, px + b->w, py, px, py + b->h, px + b->w, py + b->h);
    setUV4(q, PANEL_U0, 0, PANEL_U1, 0, PANEL_U0, PANEL_V1, PANEL_U1, PANEL_V1);
    q->tpage = PANEL_PAGE;
    q->clut = PANEL_CLUT;
    // addPrim links at the head of the list, so the panel is drawn before anything linked to this
    // entry earlier.
    addPrim(ot, q);
    // Moves the primitive pointer past the panel; without this the next primitive would overwrite
    // it.
    GFX.funcs.setPrim(q + 1);
}

void drawTalkBoxFrame(const TalkBox* b) {
    const uint8_t* sheet = textBoxSheet();
    if (!sheet) return;
    const TalkBoxLayout& l = TALK_BOX_LAYOUTS[b->type];
    int32_t o = widthOffset(b);
    {
        SheetDrawer bd(b->layerId);
        bd.d.draw(sheet, l.sprite, b->x + l.spritePos.x, b->y + l.spritePos.y);
        bd.d.draw(sheet, 0, b->x + l.sprite0Pos.x - o, b->y + l.sprite0Pos.y);
        // With the left edge fixed, the right cap follows the width: x + w - 14 gives the table's
        // offset of 125 at width 139. The arrow uses the same sum.
        if (extendsLeft(b->type))
            bd.d.draw(sheet, 2, b->x + l.sprite2Pos.x, b->y + l.sprite2Pos.y);
        else
            bd.d.draw(sheet, 2, b->x + b->w - 14, b->y + l.sprite2Pos.y);
    }
    drawPanel(b, b->x + l.panel.x - o, b->y + l.panel.y);
}

void drawTalkBoxArrow(TalkBoxFrame* f) {
    const TalkBox* b = f->parent;
    int32_t now = GFX.funcs.getTime();
    if (now - f->arrowTime > 5) {
        f->arrowTime = now;
        f->arrowFrame = (f->arrowFrame + 1) % 4;
    }
    const uint8_t* sheet = textBoxSheet();
    if (!sheet) return;
    const TalkBoxLayout& l = TALK_BOX_LAYOUTS[b->type];
    SheetDrawer bd(b->layerId);
    bd.d.setClutRow(f->arrowFrame);
    if (extendsLeft(b->type))
        bd.d.draw(sheet, ARROW_FRAME, b->x + l.arrow.x, b->y + l.arrow.y);
    else
        bd.d.draw(sheet, ARROW_FRAME, b->x + b->w - 14, b->y + l.arrow.y);
}

// Scales the four corners about the speaker's point and joins them with lines. The matrix holds no
// translation, so each corner is made relative to x and y first and moved back after: at zoom
// 2048, a corner 40 pixels to the right ends up 20 to the right.
void drawZoomBox(ZoomBox* z) {
    Layer* layer = GFX.funcs.getLayer(z->layerId);
    if (!layer) return;
    OT_TAG* ot = layer->getOtEntry(layer, 0);
    z->scale = VECTOR{z->zoom, z->zoom, 4096, 0};
    z->matrix = MATRIX{{{4096, 0, 0}, {0, 4096, 0}, {0, 0, 4096}}, {0, 0, 0}};
    ScaleMatrix(&z->matrix, &z->scale);
    const int32_t cx[4] = {z->left, z->left + z->w, z->left, z->left + z->w};
    const int32_t cy[4] = {z->top, z->top, z->top + z->h, z->top + z->h};
    short px[4], py[4];
    for (int k = 0; k < 4; k++) {
        SVECTOR in = {(short)(cx[k] - z->x), (short)(cy[k] - z->y), 0, 0};
        SVECTOR out;
        ApplyMatrixSV(&z->matrix, &in, &out);
        px[k] = (short)(out.vx + z->x);
        py[k] = (short)(out.vy + z->y);
    }
    LINE_F2* line = (LINE_F2*)GFX.funcs.getPrim();
    for (int k = 0; k < 4; k++, line++) {
        setLineF2(line);
        setRGB0(line, 0, 0, 255);
        int32_t to = OUTLINE_ORDER[k];
        setXY2(line, px[k], py[k], px[to], py[to]);
        addPrim(ot, line);
    }
    GFX.funcs.setPrim(line);
}

// The slot follows from the current step, so the step may only be advanced after this call. The
// closing flag has to be set before the outline's first update, which picks its starting zoom from
// it.
void startZoomBox(TalkBox* b, bool closing) {
    ZoomBox* z = createZoomBox(b->layerId, b->x, b->y, b->w, b->h, b->type);
    if (z) {
        z->closing = closing;
        z->speed = closing ? ZOOM_CLOSE_SPEED : ZOOM_OPEN_SPEED;
    }
    b->task.children[TALK_BOX_ZOOM + b->task.step] = (Task*)z;
}

void runZoomSteps(TalkBox* b, Task** children) {
    Task* t = &b->task;
    bool closing = t->substate == 1;
    if (t->step < 3) {
        // The timer is 0 only on the first call of a step, so the sound plays once for each
        // opening or closing.
        if (t->step == 0 && b->timer == 0) SOUND.playSound(closing ? BOX_SOUND_CLOSE : BOX_SOUND_OPEN);
        if (b->timer++ < ZOOM_BOX_DELAYS[t->step]) return;
        startZoomBox(b, closing);
        t->setStep(t, t->step + 1);
        b->timer = 0;
        return;
    }
    ZoomBox* last = (ZoomBox*)children[TALK_BOX_ZOOM + 2];
    if (!closing) {
        // The outline sets opened in the same update that marks it destroyed, so the flag must be
        // read while the slot still holds the task.
        if (!last || !last->opened) return;
        t->setState(t, TASK_RUNNING);
        if (Task* f = children[TALK_BOX_FRAME]) f->setState(f, TASK_RUNNING);
        setVisibleBoth(b, 1);
        return;
    }
    // The third outline starts last and runs at the same speed as the others, so its empty slot
    // means that all three are done.
    if (!last) t->setState(t, TASK_DESTROY);
}

}  // namespace

Task* createTalkBox(int32_t layerId, int16_t x, int16_t y, const void* strings, int32_t index, uint32_t type) {
    if (type >= TALK_BOX_TYPES) {
        plogLine(kLogText, "talk box: type %u is not a layout; type 0 is used\n", type);
        type = 0;
    }
    TalkBox* b = (TalkBox*)createTask(updateTalkBox, (int32_t)sizeof(TalkBox), TALK_BOX_CHILDREN * (int32_t)sizeof(Task*));
    if (!b) return nullptr;
    b->strings = strings;
    b->layerId = layerId;
    b->type = (int32_t)type;
    b->x = x;
    b->y = y;
    b->setPos = talkBoxSetPos;
    const TalkBoxLayout& l = TALK_BOX_LAYOUTS[type];
    TextWindow* name = createTextWindow((int16_t)layerId, 2, (int16_t)(x + l.nameX), (int16_t)(y + l.nameY));
    TextWindow* text = createTextWindow((int16_t)layerId, 1, (int16_t)(x + l.textX), (int16_t)(y + l.textY));
    b->task.children[TALK_BOX_NAME] = (Task*)name;
    b->task.children[TALK_BOX_TEXT] = (Task*)text;
    if (name && text) {
        name->setLines(name, 3);
        text->setLines(text, 3);
        uint8_t speaker[SPEAKER_NAME_CAP];
        const uint8_t* words = splitSpeaker(getString(strings, index), speaker);
        if (speaker[0]) name->setSubString(name, speaker, -1, 0);
        if (words)
            text->setSubString(text, words, -1, 0);
        else
            text->setText(text, nullptr);
        text->setTypeDelay(text, 6);
        // The name goes in before measuring, because measureText follows insert codes into the
        // window's other buffers and counts their width too.
        text->insertPlayerName(text);
        int32_t measured = measureText(&text->text[0], &FONT.styles[1], 0);
        // A text of 94 or less takes the minimum width and one over 139 the game's full width;
        // between them the box fits the text, so 120 stays 120.
        b->w = (int16_t)(measured <= 94 ? TALK_BOX_WIDTH_MIN : measured > 139 ? TALK_BOX_WIDTH_GAME : measured);
        b->h = TALK_BOX_HEIGHT;
        // The windows were created without the width shift, so they are placed again now that w is
        // known.
        placeWindows(b);
        for (TextWindow* w : {name, text}) {
            w->setPalette(w, 2);
            w->setVisible(w, 0);
        }
    }
    b->task.children[TALK_BOX_FRAME] = (Task*)createTalkBoxFrame(b);
    return &b->task;
}

// Outlines still running are moved too, through the offsets stored at their creation; slots that
// are empty are skipped.
void talkBoxSetPos(Task* task, int32_t x, int32_t y) {
    TalkBox* b = (TalkBox*)task;
    b->x = (int16_t)x;
    b->y = (int16_t)y;
    for (int32_t i = 0; i < 3; i++) {
        ZoomBox* z = (ZoomBox*)task->children[TALK_BOX_ZOOM + i];
        if (!z) continue;
        z->x = (int16_t)x;
        z->y = (int16_t)y;
        z->left = (int16_t)(x + z->offsetX);
        z->top = (int16_t)(y + z->offsetY);
    }
    placeWindows(b);
}

// TASK_LEAVING serves both zooms: substate 0 opens the box and substate 1 closes it, with
// TASK_RUNNING between them for the typing.
void updateTalkBox(Task* task, Task** children) {
    TalkBox* b = (TalkBox*)task;
    switch (task->state) {
    case TASK_FIRST:
        task->setState(task, TASK_LEAVING);
        return;
    case TASK_LEAVING:
        runZoomSteps(b, children);
        return;
    case TASK_RUNNING: {
        TextWindow* text = windowOf(b, TALK_BOX_TEXT);
        TalkBoxFrame* frame = (TalkBoxFrame*)children[TALK_BOX_FRAME];
        if (!text) return;
        if (text->isFinished(text)) {
            task->setState(task, TASK_LEAVING);
            task->substate = 1;
            // The closing run needs timer and step both at 0. Only the timer is cleared here, so
            // the step depends on setState.
            b->timer = 0;
            if (frame) frame->task.setState(&frame->task, TASK_LEAVING);
            setVisibleBoth(b, 0);
            return;
        }
        if (textButtonPressed(BOX_CONFIRM_BUTTON)) text->showPage(text);
        if (frame) frame->showArrow = (uint8_t)text->isWaitingForButton(text);
        return;
    }
    default:
        return;
    }
}

// The parent pointer is read at each draw, so the box must outlive its frame.
TalkBoxFrame* createTalkBoxFrame(TalkBox* parent) {
    TalkBoxFrame* f = (TalkBoxFrame*)createTask(updateTalkBoxFrame, (int32_t)sizeof(TalkBoxFrame), 0);
    if (f) f->parent = parent;
    return f;
}

void updateTalkBoxFrame(Task* task, Task**) {
    TalkBoxFrame* f = (TalkBoxFrame*)task;
    if (task->state == TASK_FIRST) {
        // The frame draws nothing in this state; it waits here until the parent sets it running
        // after the zoom.
        task->setState(task, TASK_LEAVING);
        return;
    }
    if (task->state != TASK_RUNNING) return;
    if (f->showArrow) drawTalkBoxArrow(f);
    drawTalkBoxFrame(f->parent);
}

ZoomBox* createZoomBox(int32_t layerId, int16_t x, int16_t y, int32_t w, int32_t h, int32_t type) {
    ZoomBox* z = (ZoomBox*)createTask(updateZoomBox, (int32_t)sizeof(ZoomBox), 0);
    if (!z) return nullptr;
    const TalkBoxLayout& l = TALK_BOX_LAYOUTS[type >= 0 && type < TALK_BOX_TYPES ? type : 0];
    z->layerId = layerId;
    z->x = x;
    z->y = y;
    // The outline takes in the caps, 16 pixels on each side of the panel: at type 2 with x 100 and
    // w 120 it spans 74 to 226 around a panel from 90 to 210.
    z->w = (int16_t)(w + 32);
    z->h = (int16_t)h;
    z->offsetX = (int16_t)(l.sprite0Pos.x - (extendsLeft(type) ? w : 0));
    z->offsetY = l.sprite0Pos.y;
    z->left = (int16_t)(x + z->offsetX);
    z->top = (int16_t)(y + z->offsetY);
    z->trans = VECTOR{x, y, 0, 0};
    return z;
}

void updateZoomBox(Task* task, Task**) {
    ZoomBox* z = (ZoomBox*)task;
    if (task->state == TASK_FIRST) {
        z->zoom = z->closing ? 4096 : 0;
        task->setState(task, TASK_RUNNING);
        return;
    }
    if (task->state != TASK_RUNNING) return;
    if (z->closing) {
        z->zoom -= z->speed;
        if (z->zoom < 0) {
            z->zoom = 0;
            task->setState(task, TASK_DESTROY);
            return;
        }
    } else {
        z->zoom += z->speed;
        if (z->zoom > 4096) {
            z->zoom = 4096;
            z->opened = 1;
            task->setState(task, TASK_DESTROY);
            return;
        }
    }
    drawZoomBox(z);
}
