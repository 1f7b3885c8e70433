// The field's two-answer question: a panel slides out of the left edge with
// the question and two answers, the cursor picks one, the panel slides
// away, and the answer's event runs (a hub checkpoint) or the answer goes
// back to the stage mods (their question at a talk).
#include "engine/file.h"
#include "engine/pad.h"
#include "engine/sound.h"
#include "engine/sprite.h"
#include "engine/system.h"
#include "engine/text_boxes.h"
#include "field/field_events.h"
#include "field/stage_objects.h"
#include "pc/stage_mod_ops.h"
#include "shared/menu_sounds.h"

namespace {

// Asks one two-answer question as a task. FIELDSTG_askChoice makes the task and stores its type;
// the first run makes the windows, and later runs step the substate from opening through choosing
// to closing, then draw the panel at the tween's level. The type picks the texts and where the
// answer goes: to pcAskAnswered, or to an event that the task starts and waits for. A stage's
// question reads FIELDSTG_state.eventText, so the asking event must have set it before the texts
// are shown.
enum : int32_t {
    MENU_TEXT_FILE = 176,
    PORT_ANSWER_STRING = 50,
    QUESTION_STRING = 1,
    ANSWER_STRING = 2,
    ANSWER_X = 28,
    CURSOR_X = 18,
    ANSWER_Y = 190,
    ANSWER_STEP = 14,
    QUESTION_Y = 176,
    PANEL_FRAMES = 10,
    PANEL_FILE = 646,
    PANEL_FRAME = 69,
    PANEL_PAGE_X = 320,
    PANEL_Y = 172,
    PANEL_PIVOT_Y = 195,
    BUTTON_UP = 4,
    BUTTON_DOWN = 6,
    BUTTON_CONFIRM = 13,
};

// The steps run 0, 1, 2, 10, 11, 3 and then 4, or end at 3 for CHOICE_PORT: ANSWERED comes after
// the closing slide despite its lower number.
enum ChoiceStep { OPEN = 0, OPENING = 1, CHOOSING = 2, ANSWERED = 3, ANSWER_EVENT = 4, CLOSE = 10, CLOSING = 11 };

ChoiceTask* choiceOf(Task* task) { return reinterpret_cast<ChoiceTask*>(task); }

// The slots hold &w->task, so casting back needs task to be the first member of TextWindow and
// Cursor. A window that could not be made leaves a null slot, which callers test.
TextWindow* window(Task** children, int slot) { return reinterpret_cast<TextWindow*>(children[slot]); }
Cursor* cursor(Task** children) { return reinterpret_cast<Cursor*>(children[CHOICE_CHILD_CURSOR]); }

// The & 15 keeps the shift inside the 16-bit pad word: a button mapped to bit 6 is read as (bits
// >> 6) & 1.
bool button(uint16_t bits, int32_t logical) { return (bits >> (PAD.getButtonBit(0, logical) & 15)) & 1; }

// A stage's own question: its texts are the pack of the event that asked it.
bool stageQuestion(int32_t type) { return type >= CHOICE_STAGE && type < (int32_t)CHOICE_STAGE + (int32_t)STAGE_QUESTIONS; }

// The answers stand at y 190 and 190 + 14 = 204. The cursor starts hidden at the first answer, and
// showTexts shows it once the panel is open.
void createWindows(Task** children) {
    for (int i = 0; i < 2; i++) {
        TextWindow* w = createTextWindow(FIELD_LAYER_MAP, 1, ANSWER_X, (int16_t)(ANSWER_Y + ANSWER_STEP * i));
        if (w) w->setDepth(w, 1);
        children[CHOICE_CHILD_OPTIONS + i] = w ? &w->task : nullptr;
    }
    Cursor* c = createCursor(FIELD_LAYER_MAP, 1, CURSOR_X, ANSWER_Y);
    if (c) c->setVisible(c, 0);
    children[CHOICE_CHILD_CURSOR] = c ? &c->task : nullptr;
    TextWindow* q = createTextWindow(FIELD_LAYER_MAP, 1, CURSOR_X, QUESTION_Y);
    children[CHOICE_CHILD_TITLE] = q ? &q->task : nullptr;
}

// CHOICE_PORT takes strings 50 and 51 as answers and sets no question text here; the other types
// use string 1 for the question, 2 and 3 for the answers. Without a table the texts stay unset but
// the cursor still appears, so the task can still be answered and end.
void showTexts(ChoiceTask* c, Task** children) {
    const void* table = nullptr;
    int32_t first = PORT_ANSWER_STRING;
    if (c->type == CHOICE_PORT) {
        table = FILE_CACHE.load(MENU_TEXT_FILE + LANGUAGE);
    } else if (stageQuestion(c->type)) {
        // FIELDSTG_startEvent has already added the language to this key, so it is not added again
        // here.
        table = FIELDSTG_state.eventText ? FILE_CACHE.getEntry((uint32_t)FIELDSTG_state.eventText) : nullptr;
        first = ANSWER_STRING;
        if (TextWindow* q = window(children, CHOICE_CHILD_TITLE); q && table) q->setString(q, table, QUESTION_STRING);
    } else {
        // The file number is the key's upper half, so the language moves to a later file and keeps
        // the entry: with language 1, entry 5 of file 281 becomes entry 5 of file 282. The type
        // must be a row of FIELDSTG_choices, 0 to 15.
        table = FILE_CACHE.getEntry((uint32_t)(FIELDSTG_choices[c->type].text + (LANGUAGE << 16)));
        first = ANSWER_STRING;
        if (TextWindow* q = window(children, CHOICE_CHILD_TITLE); q && table) q->setString(q, table, QUESTION_STRING);
    }
    for (int i = 0; i < 2; i++)
        if (TextWindow* w = window(children, CHOICE_CHILD_OPTIONS + i); w && table) w->setString(w, table, first + i);
    if (Cursor* k = cursor(children)) k->setVisible(k, 1);
}

// The selection stops at 0 and 1 without wrapping, and up wins when both directions are pressed.
void choose(ChoiceTask* c, Task* task, Task** children) {
    const int32_t was = c->selection;
    if (FIELDSTG_buttonPressedOrRepeated(BUTTON_UP)) {
        if (c->selection > 0) c->selection--;
    } else if (FIELDSTG_buttonPressedOrRepeated(BUTTON_DOWN)) {
        if (c->selection < 1) c->selection++;
    }
    // A call that moved the cursor returns before confirm is tested, so a confirm in the same
    // frame does not take the answer just moved to.
    if (c->selection != was) {
        SOUND.playSound(MENU_SOUND_CURSOR);
        if (Cursor* k = cursor(children)) k->setPos(k, CURSOR_X, ANSWER_Y + ANSWER_STEP * c->selection);
        return;
    }
    if (FIELDSTG_buttonPressed(BUTTON_CONFIRM)) {
        SOUND.playSound(MENU_SOUND_ANSWER);
        task->setSubstate(task, CLOSE);
    }
}

void hideAll(Task** children) {
    for (int slot : {(int)CHOICE_CHILD_OPTIONS, CHOICE_CHILD_OPTIONS + 1, (int)CHOICE_CHILD_TITLE})
        if (TextWindow* w = window(children, slot)) w->setVisible(w, 0);
    if (Cursor* k = cursor(children)) k->setVisible(k, 0);
}

void drawPanel(const ChoiceTask* c) {
    if (c->tween.level == 0) return;
    const uint8_t* sheet = FILE_CACHE.getEntry(fileEntryKey(PANEL_FILE, 0));
    if (!sheet) return;
    static SpriteDrawer drawer;
    initSpriteDrawer(&drawer);
    drawer.bind(&drawer);
    SPRITE_DRAWER->setLayerId(FIELD_LAYER_MAP, 2);
    SPRITE_DRAWER->setTexture(PANEL_PAGE_X, 0);
    SPRITE_DRAWER->setFollowScroll(0);
    // At full level no scale or pivot is set; below it the scale follows the level around a pivot
    // at x 0.
    if (c->tween.level < PANEL_LEVEL_MAX) {
        SPRITE_DRAWER->setScale(c->tween.level, PANEL_LEVEL_MAX, PANEL_LEVEL_MAX);
        SPRITE_DRAWER->setPivot(0, PANEL_PIVOT_Y);
    }
    SPRITE_DRAWER->draw(sheet, PANEL_FRAME, 0, PANEL_Y);
}

void runChoice(ChoiceTask* c, Task* task, Task** children) {
    switch (task->substate) {
        case OPENING:
            // Nonzero means the slide is done; until then no texts show and no button is read.
            if (!FIELDSTG_tweenUpdate(&c->tween)) return;
            showTexts(c, children);
            pcAskPanelReady = 1;
            task->setSubstate(task, CHOOSING);
            return;
        case CHOOSING: choose(c, task, children); return;
        case CLOSE:
            pcAskPanelReady = 0;
            hideAll(children);
            FIELDSTG_tweenStart(&c->tween, 0);
            task->setSubstate(task, CLOSING);
            return;
        case CLOSING:
            if (FIELDSTG_tweenUpdate(&c->tween)) task->setSubstate(task, ANSWERED);
            return;
        case ANSWERED:
            if (c->type == CHOICE_PORT) {
                // Answers are reported as 1 or 2, so selection 0 goes back as 1.
                pcAskAnswered(c->selection + 1);
                task->setState(task, TASK_DESTROY);
                return;
            }
            // The event's runner is kept as a child so that this task can outlast it. For hub
            // question 1, selection 1 starts event 1339.
            children[CHOICE_CHILD_EVENT] = FIELDSTG_startEvent(
                stageQuestion(c->type) ? STAGE_QUESTION_EVENTS[c->type - CHOICE_STAGE][c->selection]
                                       : FIELDSTG_choices[c->type].events[c->selection]);
            task->setSubstate(task, ANSWER_EVENT);
            return;
        case ANSWER_EVENT:
            // The slot is null once the runner is gone, or straight away if none could be made.
            if (!children[CHOICE_CHILD_EVENT]) task->setState(task, TASK_DESTROY);
            return;
        default:
            FIELDSTG_tweenStart(&c->tween, 1);
            task->setSubstate(task, OPENING);
            return;
    }
}

}  // namespace

// Question k reads entry 4k + 1 of file 281 (entry 2 for the first) and
// answers with the events 1333 + 5k and 1334 + 5k.
#define CHOICE_ROW(k) {(281 << 16) | ((k) == 0 ? 2 : 4 * (k) + 1), {1333 + 5 * (k), 1334 + 5 * (k)}}
// Indexed by question type: row 15 reads entry 61 and answers with events 1408 and 1409.
const ChoiceText FIELDSTG_choices[CHOICE_HUB_QUESTIONS] = {
    CHOICE_ROW(0),  CHOICE_ROW(1),  CHOICE_ROW(2),  CHOICE_ROW(3),  CHOICE_ROW(4),  CHOICE_ROW(5),
    CHOICE_ROW(6),  CHOICE_ROW(7),  CHOICE_ROW(8),  CHOICE_ROW(9),  CHOICE_ROW(10), CHOICE_ROW(11),
    CHOICE_ROW(12), CHOICE_ROW(13), CHOICE_ROW(14), CHOICE_ROW(15),
};
#undef CHOICE_ROW

// 1 from the moment a question's answers show until one is confirmed.
int32_t pcAskPanelReady = 0;

int32_t FIELDSTG_buttonPressed(int32_t logical) { return button(PAD.getPressed(0), logical); }
int32_t FIELDSTG_buttonPressedOrRepeated(int32_t logical) {
    return button(PAD.getPressed(0), logical) || button(PAD.getRepeated(0), logical);
}

// The field's tween is the menu kit's panel fade (it clamps the duration).
void FIELDSTG_startTween(PanelAnim* tween, int32_t open) { menuStartFade(tween, open); }
int32_t FIELDSTG_updateTween(PanelAnim* tween) { return menuUpdateFade(tween); }
void (*const FIELDSTG_tweenStart)(PanelAnim* tween, int32_t open) = FIELDSTG_startTween;
int32_t (*const FIELDSTG_tweenUpdate)(PanelAnim* tween) = FIELDSTG_updateTween;

Task* FIELDSTG_askChoice(int32_t type) {
    Task* task = createTask(FIELDSTG_runChoice, sizeof(ChoiceTask), CHOICE_CHILDREN * (int32_t)sizeof(Task*));
    if (task) choiceOf(task)->type = type;
    return task;
}

// These forms without arguments fit an event's start function, which FIELDSTG_runEvent calls as
// r->start(). An event started that way waits for the question, which in turn waits for its
// answer's event.
Task* FIELDSTG_askChoice0() { return FIELDSTG_askChoice(0); }
Task* FIELDSTG_askChoice1() { return FIELDSTG_askChoice(1); }
Task* FIELDSTG_askChoice2() { return FIELDSTG_askChoice(2); }
Task* FIELDSTG_askChoice3() { return FIELDSTG_askChoice(3); }
Task* FIELDSTG_askChoice4() { return FIELDSTG_askChoice(4); }
Task* FIELDSTG_askChoice5() { return FIELDSTG_askChoice(5); }
Task* FIELDSTG_askChoice6() { return FIELDSTG_askChoice(6); }
Task* FIELDSTG_askChoice7() { return FIELDSTG_askChoice(7); }
Task* FIELDSTG_askChoice8() { return FIELDSTG_askChoice(8); }
Task* FIELDSTG_askChoice9() { return FIELDSTG_askChoice(9); }
Task* FIELDSTG_askChoice10() { return FIELDSTG_askChoice(10); }
Task* FIELDSTG_askChoice11() { return FIELDSTG_askChoice(11); }
Task* FIELDSTG_askChoice12() { return FIELDSTG_askChoice(12); }
Task* FIELDSTG_askChoice13() { return FIELDSTG_askChoice(13); }
Task* FIELDSTG_askChoice14() { return FIELDSTG_askChoice(14); }
Task* FIELDSTG_askChoice15() { return FIELDSTG_askChoice(15); }
Task* FIELDSTG_askChoicePort() { return FIELDSTG_askChoice(CHOICE_PORT); }

void FIELDSTG_runChoice(Task* task, Task** children) {
    ChoiceTask* c = choiceOf(task);
    switch (task->state) {
        case TASK_FIRST:
            task->setState(task, TASK_RUNNING);
            // The duration has to be in place before the OPEN step starts the tween, which happens
            // on the next run.
            c->tween.duration = PANEL_FRAMES;
            createWindows(children);
            return;
        case TASK_RUNNING:
            runChoice(c, task, children);
            drawPanel(c);
            return;
        default: return;
    }
}
