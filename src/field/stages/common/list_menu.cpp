// The topic list menu of a few stages: a window of eight topics; picking one
// of the first seven opens a message window with its explanation, the eighth
// (or cancel) closes the menu and ends the event.
#include "engine/file.h"
#include "engine/sound.h"
#include "engine/sprite.h"
#include "engine/text_boxes.h"
#include "field/field_events.h"
#include "field/stage_objects.h"
#include "shared/menu_sounds.h"

namespace {

// Runs a menu as a chain of substeps, with one step handled per update. The list window fades in,
// then the topics and the cursor appear; a chosen topic fades in the message window, lets the text
// be read, fades it out and returns to the choice. Closing hides the texts first, fades the list
// window out and destroys the task. The text windows and the cursor are child tasks, while the
// window frames and the arrow are drawn here from a sprite sheet after each step.
enum : int32_t {
    FADE_FRAMES = 10,
    OPTION_X = 189,
    OPTION_Y = 33,
    OPTION_STEP = 14,
    CURSOR_X = 175,
    MESSAGE_X = 18,
    MESSAGE_Y = 176,
    MESSAGE_LINES = 3,
    MESSAGE_TEXT = 9,
    TYPE_DELAY = 6,
    CURSOR_STOPPED_PALETTE = 7,
    SHEET_FILE = 646,
    MENU_PAGE_X = 320,
    WINDOW_DEPTH = 2,
    LIST_X = 168,
    LIST_Y = 24,
    PIVOT_X = 320,
    PIVOT_Y = 86,
    MESSAGE_FRAME = 69,
    MESSAGE_WINDOW_Y = 172,
    ARROW_FRAME = 10,
    ARROW_X = 292,
    ARROW_Y = 205,
    ARROW_STEPS = 5,
    ARROW_TIME = 4,
    BUTTON_UP = 4,
    BUTTON_DOWN = 6,
    BUTTON_CONFIRM = 13,
    BUTTON_CANCEL = 14,
};

// EXPLAIN to EXPLAIN_CLOSING form a loop that leads back to CHOOSING; CLOSE and CLOSING lead out
// of the menu.
enum Step { OPEN = 0, OPENING = 1, CHOOSING = 2, EXPLAIN = 3, EXPLAIN_OPENING = 4, READING = 5, EXPLAINED = 6,
            EXPLAIN_CLOSING = 7, CLOSE = 10, CLOSING = 11 };

StageListMenu* menuOf(Task* task) { return reinterpret_cast<StageListMenu*>(task); }
// The child slots hold the address of the task inside each window, so the cast back relies on the
// task being its first member. An empty slot gives null, which the callers check.
TextWindow* window(Task** children, int32_t slot) { return reinterpret_cast<TextWindow*>(children[slot]); }
Cursor* cursorOf(Task** children) { return reinterpret_cast<Cursor*>(children[LIST_CHILD_CURSOR]); }
// The pack is looked up afresh at each use and is null when the event has no text; the steps then
// go on without setting strings.
const void* pack() {
    return FIELDSTG_state.eventText ? FILE_CACHE.getEntry((uint32_t)FIELDSTG_state.eventText) : nullptr;
}

// Runs once, before the first step, because the first step starts a fade that needs its duration.
// A window or cursor that can't be created leaves a null slot, and the menu still runs.
void create(StageListMenu* m, Task** children) {
    m->tweens[0].duration = m->tweens[1].duration = FADE_FRAMES;
    m->count = LIST_TOPICS;
    for (int32_t i = 0; i < LIST_TOPICS; i++) {
        TextWindow* w = createTextWindow(FIELD_LAYER_MAP, 1, OPTION_X, (int16_t)(OPTION_Y + OPTION_STEP * i));
        if (w) w->setDepth(w, 1);
        children[LIST_CHILD_OPTIONS + i] = w ? &w->task : nullptr;
    }
    Cursor* c = createCursor(FIELD_LAYER_MAP, 1, CURSOR_X, OPTION_Y);
    // The cursor stays hidden until the list window has faded in and the topics have their text.
    if (c) c->setVisible(c, 0);
    children[LIST_CHILD_CURSOR] = c ? &c->task : nullptr;
    TextWindow* msg = createTextWindow(FIELD_LAYER_MAP, 1, MESSAGE_X, MESSAGE_Y);
    if (msg) msg->setLines(msg, MESSAGE_LINES);
    children[LIST_CHILD_MESSAGE] = msg ? &msg->task : nullptr;
}

// The cursor stops at both ends instead of wrapping, and up wins when both directions are pressed.
// A move ends the update, so a confirm pressed along with it is not taken; at the end of the list
// nothing moves and the confirm counts.
void choose(StageListMenu* m, Task* task, Task** children) {
    const int32_t was = m->cursor;
    if (FIELDSTG_buttonPressedOrRepeated(BUTTON_UP)) {
        if (m->cursor > 0) m->cursor--;
    } else if (FIELDSTG_buttonPressedOrRepeated(BUTTON_DOWN)) {
        if (m->cursor < m->count - 1) m->cursor++;
    }
    if (m->cursor != was) {
        SOUND.playSound(MENU_SOUND_CURSOR);
        if (Cursor* c = cursorOf(children)) c->setPos(c, CURSOR_X, OPTION_Y + OPTION_STEP * m->cursor);
        return;
    }
    if (FIELDSTG_buttonPressed(BUTTON_CONFIRM)) {
        SOUND.playSound(MENU_SOUND_ANSWER);
        // The last topic is the way out and has no explanation, so confirming it closes the menu
        // as cancel does.
        task->setSubstate(task, m->cursor == m->count - 1 ? CLOSE : EXPLAIN);
    } else if (FIELDSTG_buttonPressed(BUTTON_CANCEL)) {
        SOUND.playSound(MENU_SOUND_CANCEL);
        task->setSubstate(task, CLOSE);
    }
}

// Without a message window the text counts as read at once, so the menu can't get stuck here.
// While the window waits for a button, a confirm plays the sound and takes the arrow away for that
// update; while it doesn't wait, a confirm calls showPage.
void read(StageListMenu* m, Task* task, TextWindow* msg) {
    if (!msg || msg->isFinished(msg)) {
        task->setSubstate(task, EXPLAINED);
        return;
    }
    const bool confirm = FIELDSTG_buttonPressed(BUTTON_CONFIRM);
    if (msg->isWaitingForButton(msg)) {
        if (confirm) SOUND.playSound(MENU_SOUND_CONFIRM);
        m->showArrow = !confirm;
    } else if (confirm) {
        msg->showPage(msg);
    }
}

void run(StageListMenu* m, Task* task, Task** children) {
    Cursor* c = cursorOf(children);
    TextWindow* msg = window(children, LIST_CHILD_MESSAGE);
    switch (task->substate) {
        case OPENING:
            // A fade step returns here on each update until its fade is done, which holds back the
            // steps that follow.
            if (!menuUpdateFade(&m->tweens[0])) return;
            // Strings 1 to 8 of the pack are the topics and the explanations follow from 9, so
            // topic 3, at cursor 2, is string 3 and its explanation is string 11.
            for (int32_t i = 0; i < m->count; i++)
                if (TextWindow* w = window(children, LIST_CHILD_OPTIONS + i); w && pack()) w->setString(w, pack(), i + 1);
            if (c) c->setVisible(c, 1);
            task->setSubstate(task, CHOOSING);
            return;
        case CHOOSING: choose(m, task, children); return;
        case EXPLAIN:
            // The cursor stays on the chosen topic but stands still in another palette while the
            // message is open; EXPLAIN_CLOSING undoes both.
            if (c) {
                c->setStill(c, 1);
                c->setPalette(c, CURSOR_STOPPED_PALETTE);
            }
            menuStartFade(&m->tweens[1], 1);
            task->setSubstate(task, EXPLAIN_OPENING);
            return;
        case EXPLAIN_OPENING:
            if (!menuUpdateFade(&m->tweens[1])) return;
            // The text is set only once its window frame has fully opened.
            if (msg && pack()) {
                msg->setVisible(msg, 1);
                msg->setString(msg, pack(), m->cursor + MESSAGE_TEXT);
                msg->setTypeDelay(msg, TYPE_DELAY);
            }
            task->setSubstate(task, READING);
            return;
        case READING: read(m, task, msg); return;
        case EXPLAINED:
            m->showArrow = 0;
            menuStartFade(&m->tweens[1], 0);
            // The text goes before the frame starts to shrink, so no letters stand outside it.
            // CLOSE treats the topics the same way.
            if (msg) msg->setVisible(msg, 0);
            task->setSubstate(task, EXPLAIN_CLOSING);
            return;
        case EXPLAIN_CLOSING:
            if (!menuUpdateFade(&m->tweens[1])) return;
            if (c) {
                c->setStill(c, 0);
                c->setPalette(c, 0);
            }
            task->setSubstate(task, CHOOSING);
            return;
        case CLOSE:
            for (int32_t i = 0; i < m->count; i++)
                if (TextWindow* w = window(children, LIST_CHILD_OPTIONS + i)) w->setVisible(w, 0);
            if (c) c->setVisible(c, 0);
            menuStartFade(&m->tweens[0], 0);
            task->setSubstate(task, CLOSING);
            return;
        case CLOSING:
            if (menuUpdateFade(&m->tweens[0])) task->setState(task, TASK_DESTROY);
            return;
        default:
            // A new task starts at substate 0, OPEN, which has no case of its own and lands here
            // to begin the opening fade.
            menuStartFade(&m->tweens[0], 1);
            task->setSubstate(task, OPENING);
            return;
    }
}

// A window frame, scaled across while its fade is short of full.
void drawWindow(const uint8_t* sheet, const PanelAnim& fade, int32_t frame, int32_t x, int32_t y) {
    // At level 0 the window is closed and nothing is drawn. Between 0 and the maximum only the
    // first scale value follows the fade, so the frame widens at full height.
    if (fade.level == 0) return;
    SPRITE_DRAWER->setScale(fade.level < PANEL_LEVEL_MAX ? fade.level : PANEL_LEVEL_MAX, PANEL_LEVEL_MAX,
                            PANEL_LEVEL_MAX);
    SPRITE_DRAWER->setPivot(PIVOT_X, PIVOT_Y);
    SPRITE_DRAWER->draw(sheet, frame, x, y);
}

void draw(StageListMenu* m) {
    const uint8_t* sheet = FILE_CACHE.getEntry(fileEntryKey(SHEET_FILE, 0));
    if (!sheet) return;
    static SpriteDrawer drawer;
    initSpriteDrawer(&drawer);
    drawer.bind(&drawer);
    SPRITE_DRAWER->setLayerId(FIELD_LAYER_MAP, WINDOW_DEPTH);
    SPRITE_DRAWER->setTexture(MENU_PAGE_X, 0);
    SPRITE_DRAWER->setFollowScroll(0);
    SPRITE_DRAWER->setClutRow(0);
    // The arrow is drawn before the windows, while drawWindow has not yet set a scale on the
    // drawer.
    if (m->showArrow) {
        m->arrowTime += GFX.funcs.getFrameTime();
        if (m->arrowTime >= ARROW_TIME) {
            m->arrowTime = 0;
            m->arrowFrame = (m->arrowFrame + 1) % ARROW_STEPS;
        }
        SPRITE_DRAWER->draw(sheet, ARROW_FRAME, ARROW_X, ARROW_Y);
    }
    // The frame table covers lists of 5 to 8 topics; another count is drawn as the full list,
    // which keeps the index within 0 to 3. Eight topics take entry 3, frame 36.
    const int32_t count = m->count >= 5 && m->count <= 8 ? m->count : LIST_TOPICS;
    drawWindow(sheet, m->tweens[0], STAGE_LIST_WINDOW_FRAMES[count - 5], LIST_X, LIST_Y);
    drawWindow(sheet, m->tweens[1], MESSAGE_FRAME, 0, MESSAGE_WINDOW_Y);
}

}  // namespace

// Ordered by the number of topics in the list, from 5 to 8.
const int32_t STAGE_LIST_WINDOW_FRAMES[4] = {28, 27, 25, 36};

Task* stageStartListMenu() {
    return createTask(stageUpdateListMenu, sizeof(StageListMenu), LIST_CHILDREN * (int32_t)sizeof(Task*));
}

// State 2 is never asked for by the event runner; it holds the menu still.
void stageUpdateListMenu(Task* task, Task** children) {
    StageListMenu* m = menuOf(task);
    switch (task->state) {
        case TASK_FIRST:
            task->nextState(task);
            create(m, children);
            return;
        case TASK_RUNNING:
            run(m, task, children);
            // The step just run may have destroyed the task, and then the menu must not be drawn
            // again.
            if (task->state == TASK_RUNNING) draw(m);
            return;
        default: return;
    }
}
