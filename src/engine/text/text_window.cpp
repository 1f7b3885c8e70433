// The text window's task, its texts and its setters.
#include "engine/text_window.h"

#include <cstring>

#include "engine/heap.h"
#include "engine/pad.h"
#include "engine/sound.h"
#include "one_byte_text.h"

// Creates a text window as a task, holds its main text and sub-texts in heap buffers, and runs it
// on each update. The text setters all store through setTextBuffer, which also decides whether the
// window is visible. The update advances the typing limit visibleEnd and calls the drawing pass.
// That pass may put the task in TASK_LEAVING, to wait for a button or to pause, and the update
// brings it back to TASK_RUNNING. Set the style before the blend, and the text, style and spacing
// before right alignment, because the later calls build on the earlier ones.
const int32_t TEXT_WAIT_BUTTONS[TEXT_WAIT_CHOICES] = {13, 12, 13, 14, 15};

namespace {

const uint8_t NULL_MESSAGE[] =
    "\x82\x6D\x82\x95\x82\x8C\x82\x8C\x83\x81\x83\x62\x83\x5A\x81\x5B\x83\x57\x82\xAA\x82\xED\x82\xBD\x82\xB3\x82\xEA"
    "\x82\xDC\x82\xB5\x82\xBD";
const uint8_t DIGIT_INDEX_MESSAGE[] =
    "\x82\x63\x82\x89\x82\x87\x82\x89\x82\x94\x81\x46\x83\x81\x83\x62\x83\x5A\x81\x5B\x83\x57\x82\xCC\x83\x8F\x81\x5B"
    "\x83\x4E\x82\xCE\x82\xF1\x82\xB2\x82\xA4\x82\xAA\x82\xDD\x82\xBD\x82\xA2\x82\xA8\x82\xA4";
const uint8_t SUB_INDEX_MESSAGE[] =
    "\x82\x64\x82\x98\x82\x94\x82\x6C\x82\x85\x82\x93\x82\x93\x81\x46\x83\x81\x83\x62\x83\x5A\x81\x5B\x83\x57\x82\xCC"
    "\x83\x8F\x81\x5B\x83\x4E\x82\xCE\x82\xF1\x82\xB2\x82\xA4\x82\xAA\x82\xDD\x82\xBD\x82\xA2\x82\xA8\x82\xA4";

// A buffer's capacity is an s16: longer texts are cut.
const size_t TEXT_LEN_MAX = 32755;

// A style outside 1 to 3 falls back to style 1, so the result always points into the table and
// slot 0 is not used here.
TextStyle* styleOf(int32_t style) { return &FONT.styles[style >= 1 && style <= 3 ? style : 1]; }

// One-byte text carries control codes whose arguments may be zero bytes: its
// length steps over them. A zero operation byte ends the text, and so does an
// operation past the handler table (kept, so that the window sees the end).
size_t oneByteLength(const uint8_t* s) {
    size_t n = 0;
    while (s[n]) {
        // A byte 1 takes its follower with it, whatever that is, except the closing zero: 1, 2, 5,
        // 0 is a pair and one character, length 3, and the 2 starts no code.
        if (s[n] == 1 && s[n + 1]) {
            n += 2;
        } else if (s[n] == 2) {
            uint8_t op = s[n + 1];
            // The lead byte stays in the length: 7, 2, 0 gives 2.
            if (op == 0) return n + 1;
            if (op >= FONT_CODE_OPS - 1) return n + 2;
            n += FONT_CODE_LENGTHS[op];
        } else {
            n++;
        }
    }
    return n;
}

// Copies the text into the buffer, so the caller's memory may go away afterwards. The buffer is
// marked as two-byte text whatever oneByte says; callers that store one-byte text must clear sjis
// after this call.
void setTextBuffer(TextWindow* w, TextBuffer* buf, const uint8_t* text, bool oneByte = false) {
    if (!text) text = NULL_MESSAGE, oneByte = false;
    size_t len = oneByte ? oneByteLength(text) : strlen((const char*)text);
    if (len > TEXT_LEN_MAX) len = TEXT_LEN_MAX;
    buf->len = (int16_t)len;
    // An empty text, even an empty sub-text, hides the whole window and leaves the old buffer
    // allocated for later use.
    if (len == 0) {
        w->visible = 0;
        return;
    }
    w->visible = 1;
    buf->sjis = 1;
    // The capacity must exceed the length by at least one byte, because the readers decode the
    // zero at position len.
    if (!buf->data || buf->cap <= buf->len) {
        HEAP.free(buf->data);
        // Rounds up to a multiple of 4 with room for the closing zero: length 8 takes 12 bytes,
        // length 9 takes 16. The longest text, 32755, takes 32760, which still fits the s16
        // capacity.
        int32_t cap = len % 4 == 0 ? (int32_t)len + 4 : (int32_t)(len & ~(size_t)3) + 8;
        buf->data = (uint8_t*)HEAP.alloc(cap, HEAP_TAG_MODE);
        buf->cap = buf->data ? (int16_t)cap : 0;
        if (!buf->data) {
            buf->len = 0;
            w->visible = 0;
            return;
        }
    }
    // Clearing the full capacity closes the new text with zeros and removes what a longer one left
    // behind.
    memset(buf->data, 0, (size_t)buf->cap);
    memcpy(buf->data, text, len);
    // A typing window keeps its page start and limit; to type the new text from its beginning,
    // call textWindowSetTypeDelay again with a positive delay.
    if (w->typeDelay != 0) return;
    // A new main text is shown from its beginning; a sub-text stored during
    // a pass (a name, an insert's message) leaves the page where it is.
    if (buf == &w->text[0]) w->start = 0;
    textWindowSetTypeDelay(w, 0);
}

void freeTexts(TextWindow* w) {
    for (TextBuffer& t : w->text) {
        HEAP.free(t.data);
        // Resetting the buffer drops the freed pointer, so a further update in the same state does
        // not free that block twice.
        t = TextBuffer{};
    }
}

}  // namespace

// Same walk as oneByteLength, but bounded: gives -1 if the text does not end inside avail bytes.
// With avail 3, the bytes 5, 6, 0 give 2 and 5, 6, 7 give -1.
long oneByteLengthWithin(const uint8_t* s, size_t avail) {
    size_t n = 0;
    while (n < avail && s[n]) {
        if (s[n] == 1 && n + 1 < avail && s[n + 1]) {
            n += 2;
        } else if (s[n] == 2) {
            if (n + 1 >= avail) return -1;
            uint8_t op = s[n + 1];
            if (op == 0) return (long)n + 1;
            if (op >= FONT_CODE_OPS - 1) return (long)n + 2;
            n += FONT_CODE_LENGTHS[op];
        } else {
            n++;
        }
    }
    // A code whose arguments run past the bound leaves n at or beyond avail and is refused here.
    return n < avail ? (long)n : -1;
}

int32_t textButtonPressed(int32_t logical) {
    // The pad gives a bit number for the logical button; the mask keeps the shift within 0 to 15.
    return (PAD.getPressed(0) >> (PAD.getButtonBit(0, logical) & 15)) & 1;
}

// Returns null if no task could be made. TextWindow starts with its Task, which is why the two
// pointers can be cast into each other.
TextWindow* createTextWindow(int16_t layerId, int16_t style, int16_t x, int16_t y) {
    TextWindow* w = (TextWindow*)createTask(updateTextWindow, (int32_t)sizeof(TextWindow), 0);
    if (!w) return nullptr;
    w->style = styleOf(style);
    w->layerId = layerId;
    w->texX = TEXT_WINDOW_TEX_X;
    w->texY = TEXT_WINDOW_TEX_Y;
    w->x = x;
    w->y = y;
    w->lines = 1;
    // The window holds its own copy of the blend, so textWindowSetBlend changes this window and
    // not the shared style.
    w->blend = (int8_t)w->style->blend;
    // 4096 is 1.0 in the fixed point of the matrix functions.
    w->scale = VECTOR{4096, 4096, 4096, 0};
    w->setText = textWindowSetText;
    w->setString = textWindowSetString;
    w->setNumber = textWindowSetNumber;
    w->setSubText = textWindowSetSubText;
    w->setSubString = textWindowSetSubString;
    w->draw = textWindowDraw;
    w->showPage = textWindowShowPage;
    w->setStyle = textWindowSetStyle;
    w->setTypeDelay = textWindowSetTypeDelay;
    w->setPos = textWindowSetPos;
    w->setPalette = textWindowSetPalette;
    w->setBlend = textWindowSetBlend;
    w->setSpacing = textWindowSetSpacing;
    w->setVisible = textWindowSetVisible;
    w->setRightAlign = textWindowSetRightAlign;
    w->insertPlayerName = textWindowInsertPlayerName;
    w->setTypeSound = textWindowSetTypeSound;
    w->setScale = textWindowSetScale;
    w->setPivot = textWindowSetPivot;
    w->setDepth = textWindowSetDepth;
    w->setLines = textWindowSetLines;
    w->setUnusedC4 = textWindowSetUnusedC4;
    w->isFinished = textWindowIsFinished;
    w->isVisible = textWindowIsVisible;
    w->isWaitingForButton = textWindowIsWaitingForButton;
    return w;
}

void updateTextWindow(Task* task, Task**) {
    TextWindow* w = (TextWindow*)task;
    switch (task->state) {
    case TASK_FIRST:
        task->setState(task, TASK_RUNNING);
        return;
    case TASK_RUNNING:
        // A hidden window neither types nor draws, so its typing stands still until it is shown
        // again.
        if (!w->visible) return;
        // The limit moves once every typeDelay + 1 updates: with a delay of 2 the timer goes 1, 2,
        // 3 and the third update shows the next character. The finished flag is the one left by
        // the previous drawing pass.
        if (w->typeDelay > 0 && !w->finished && ++w->typeTimer > w->typeDelay) {
            w->typeTimer = 0;
            w->visibleEnd++;
            if (w->typeSound) SOUND.playSound(w->typeSound);
        }
        textWindowDraw(w);
        return;
    case TASK_LEAVING:
        // TASK_LEAVING serves here as the halted state; the substate tells a wait for a button
        // from a timed pause.
        if (task->substate == TEXT_SUBSTATE_WAIT) {
            if (textButtonPressed(TEXT_WAIT_BUTTONS[task->step])) {
                TextBuffer& main = w->text[0];
                // Marks the wait as done in the text itself, or the next pass would stop at the
                // same code again. The range check covers a text replaced by a shorter one during
                // the wait.
                if (main.data && task->counter >= 0 && task->counter < main.len) main.data[task->counter] = TEXT_WAIT_SPENT;
                // A full timer makes the next running update type a character at once.
                w->typeTimer = w->typeDelay;
                task->setState(task, TASK_RUNNING);
            }
            textWindowDraw(w);
            return;
        }
        textWindowDraw(w);
        // For a pause of 10 the timer must pass 10, so typing resumes after the eleventh update.
        if (++w->typeTimer > task->step) {
            w->typeTimer = 0;
            task->setState(task, TASK_RUNNING);
        }
        return;
    default:
        freeTexts(w);
        return;
    }
}

void textWindowSetText(TextWindow* w, const uint8_t* text) { setTextBuffer(w, &w->text[0], text); }

void textWindowSetString(TextWindow* w, const void* table, int32_t id) { textWindowSetSubString(w, table, id, 0); }

// The index is unsigned, so a negative one also lands in the range check and puts the message in
// the main text.
void textWindowSetNumber(TextWindow* w, uint32_t index, int32_t value) {
    if (index >= TEXT_WINDOW_TEXTS) {
        setTextBuffer(w, &w->text[0], DIGIT_INDEX_MESSAGE);
        return;
    }
    uint8_t figures[12] = {};
    uint8_t reversed[12];
    int n = 0;
    // Negative values are shown as 0.
    uint32_t v = value > 0 ? (uint32_t)value : 0;
    do {
        // Figure d is stored as code 4 + d, clear of the special bytes 0, 1 and 2. 305 is
        // collected as 9, 4, 7 and turned round to 7, 4, 9; the largest value has ten figures,
        // which leaves room for the closing zero.
        reversed[n++] = (uint8_t)(4 + v % 10);
        v /= 10;
    } while (v);
    for (int i = 0; i < n; i++) figures[i] = reversed[n - 1 - i];
    setTextBuffer(w, &w->text[index], figures, true);
    w->text[index].sjis = 0;
}

// Takes two-byte text for a sub-text only; index 0 or one out of range replaces the main text with
// a message.
void textWindowSetSubText(TextWindow* w, const uint8_t* text, int32_t index) {
    if (index < 1 || index >= TEXT_WINDOW_TEXTS) {
        setTextBuffer(w, &w->text[0], SUB_INDEX_MESSAGE);
        return;
    }
    setTextBuffer(w, &w->text[index], text);
}

// Takes one-byte text. A negative id means that text is the string itself, otherwise it is a table
// searched by id. A bad index or a missing string changes nothing.
void textWindowSetSubString(TextWindow* w, const void* text, int32_t id, int32_t index) {
    if (index < 0 || index >= TEXT_WINDOW_TEXTS) return;
    const uint8_t* s = id < 0 ? (const uint8_t*)text : getString(text, id);
    if (!s) return;
    setTextBuffer(w, &w->text[index], s, true);
    w->text[index].sjis = 0;
}

void textWindowSetStyle(TextWindow* w, int32_t style) {
    w->style = styleOf(style);
    // Also overwrites a blend set earlier for this window.
    w->blend = (int8_t)w->style->blend;
}

void textWindowSetTypeDelay(TextWindow* w, int32_t delay) {
    // A positive delay restarts the main text with nothing shown; zero or less shows it up to its
    // full length at once.
    if (delay > 0) {
        w->typeDelay = (int16_t)delay;
        w->visibleEnd = 0;
        w->typeTimer = 0;
        w->start = 0;
        return;
    }
    // A page start beyond the text (left by a longer one) starts it afresh.
    w->typeDelay = 0;
    if (w->start < 0 || w->start > w->text[0].len) w->start = 0;
    w->visibleEnd = (uint16_t)w->text[0].len;
}

void textWindowSetPos(TextWindow* w, int16_t x, int16_t y) {
    w->x = x;
    w->y = y;
}

void textWindowSetPalette(TextWindow* w, uint8_t palette) { w->palette = palette; }

void textWindowSetBlend(TextWindow* w, uint8_t blend) { w->blend = (int8_t)blend; }

void textWindowSetSpacing(TextWindow* w, int16_t x, int16_t y) {
    w->spacingX = x;
    w->spacingY = y;
    // Either value makes the spacing fixed on both axes, so give both; 0, 0 returns to the style's
    // own advance and line height.
    w->fixedSpacing = x != 0 || y != 0;
}

void textWindowSetVisible(TextWindow* w, uint8_t visible) {
    // A window without a main text cannot be made visible.
    w->visible = w->text[0].data && w->text[0].len > 0 ? visible : 0;
}

void textWindowSetRightAlign(TextWindow* w, uint8_t type) {
    // The width is measured now and kept, so call this again after changing the text, style or
    // spacing.
    w->alignWidth = type ? (int16_t)measureText(&w->text[0], w->style, w->spacingX) : 0;
}

void textWindowSetTypeSound(TextWindow* w, int32_t sound) { w->typeSound = sound; }

void textWindowSetScale(TextWindow* w, int32_t x, int32_t y) {
    w->scale = VECTOR{x, y, 4096, 0};
    w->scaled = 1;
}

// The pivot is in the same coordinates as the window's position, not relative to it, and does not
// move along with textWindowSetPos.
void textWindowSetPivot(TextWindow* w, int32_t x, int32_t y) {
    w->pivotX = x;
    w->pivotY = y;
}

void textWindowSetDepth(TextWindow* w, int32_t depth) { w->depth = depth; }

void textWindowSetLines(TextWindow* w, uint8_t lines) { w->lines = lines; }

void textWindowSetUnusedC4(TextWindow* w, uint8_t value) { w->unusedC4 = value; }

int32_t textWindowIsFinished(TextWindow* w) { return w->finished; }

int32_t textWindowIsVisible(TextWindow* w) { return w->visible; }

int32_t textWindowIsWaitingForButton(TextWindow* w) { return w->task.substate == TEXT_SUBSTATE_WAIT; }
