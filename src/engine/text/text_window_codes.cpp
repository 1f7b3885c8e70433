// The control codes of game text, the page end and the player's name.
#include "engine/game_state.h"
#include "engine/text_window.h"

// Decides what each control code in a text does to the window: where the page starts, how far it
// is shown, and whether the task waits or pauses. The drawing pass looks up a handler by operation
// and acts on the flags it returns; with TEXT_SKIP the caller, not the handler, steps over the
// code. Handlers that should act once overwrite the code's argument in the text buffer, as the
// text is read afresh on each pass. Page ends are found by textWindowShowPage, which only moves
// the limit visibleEnd and draws nothing.
const TextCodeHandler TEXT_CODE_HANDLERS[FONT_CODE_OPS] = {
    textCodeDefault, textCodeNewLine,    textCodeWaitButton, textCodePageBreak, textCodeIgnore, textCodeInsert,
    textCodePause,   textCodeDefault,    textCodePlayerName, textCodeDefault,   nullptr,
};

namespace {

enum { OP_NEW_LINE = 1, OP_WAIT = 2, OP_PAGE_BREAK = 3, OP_INSERT = 5, OP_RESTART = 7, OP_PLAYER_NAME = 8 };

const uint8_t NO_SUB_TEXT_MESSAGE[] =
    "\x83\x81\x83\x62\x83\x5A\x81\x5B\x83\x57\x82\xAA\x82\xB9\x82\xC1\x82\xC4\x82\xA2\x82\xB3\x82\xEA\x82\xC4\x82\xA2"
    "\x82\xDC\x82\xB9\x82\xF1";

// Text 0 is the main text and can't be inserted into itself.
bool isSubText(int32_t k) { return k >= 1 && k < TEXT_WINDOW_TEXTS; }

// The argument byte of the code at `at`, 0 past the text.
uint8_t argAt(const TextBuffer* t, int32_t at) { return at + 2 < t->len ? t->data[at + 2] : 0; }

// Bytes a code at `at` spans: a line feed of two-byte text is one byte.
int32_t codeLength(const TextBuffer* t, int32_t at, int32_t op) {
    // Without this the one-byte line feed would be given the length of the coded new line, and
    // characters after it would be lost.
    if (t->sjis && t->data[at] == 10) return 1;
    return FONT_CODE_LENGTHS[op];
}

// The player's name as a one-byte string; the record's field need not end
// with a zero.
void playerName(uint8_t* out, size_t cap) {
    // Stops at the field's end, at a zero or one short of cap, so the closing zero always fits;
    // cap must be at least 1.
    size_t n = 0;
    while (n + 1 < cap && n < sizeof GAME.name && GAME.name[n]) out[n] = (uint8_t)GAME.name[n], n++;
    out[n] = 0;
}

}  // namespace

int32_t textCodeDefault(TextWindow* w, TextBuffer* text, TextDraw*) {
    // A restart code moves the page start behind itself, so the next pass begins there. Other
    // operations that land here extend the limit to the page's end. Both end the pass.
    if (text->pos + 1 < text->len && text->data[text->pos + 1] == OP_RESTART)
        w->start = (int16_t)(text->pos + 2);
    else
        textWindowShowPage(w);
    return TEXT_END_PASS;
}

int32_t textCodeNewLine(TextWindow* w, TextBuffer* text, TextDraw* draw) {
    int32_t n = draw->lineCount++;
    if (n == 0) {
        // Remembers where the second line begins, which is where the page starts after scrolling
        // by one line.
        draw->pageStart = text->pos + codeLength(text, text->pos, OP_NEW_LINE);
    } else if (n + 1 >= w->lines) {
        // The window is full. With 3 lines, the first two line ends move the cursor down and the
        // third, with n = 2, makes the second line the new top.
        w->start = (int16_t)draw->pageStart;
        if (w->lines < 2) return TEXT_SKIP;
        // The page end is looked for with one line less, so the limit stops at this same line end:
        // the lines kept on screen stay shown and the new bottom line is still to be typed. The
        // count must be restored right after.
        w->lines--;
        textWindowShowPage(w);
        w->lines++;
        return TEXT_SKIP;
    }
    w->cursorX = 0;
    w->cursorY = (uint16_t)(w->cursorY + (w->fixedSpacing ? w->spacingY : w->style->lineHeight));
    return TEXT_SKIP | TEXT_COUNT;
}

int32_t textCodeWaitButton(TextWindow* w, TextBuffer* text, TextDraw*) {
    uint8_t a = argAt(text, text->pos);
    // The update writes this mark once the button was pressed; from then on the code is passed
    // over.
    if (a >= TEXT_WAIT_SPENT) return TEXT_SKIP | TEXT_NOTHING;
    Task* t = &w->task;
    t->setState(t, TASK_LEAVING);
    t->substate = TEXT_SUBSTATE_WAIT;
    // Selects the entry of TEXT_WAIT_BUTTONS; other arguments use entry 0.
    t->step = a >= 1 && a <= 4 ? a : 0;
    // Position of the argument byte, which the update overwrites on the press.
    t->counter = text->pos + 2;
    return TEXT_END_PASS;
}

int32_t textCodePageBreak(TextWindow* w, TextBuffer* text, TextDraw*) {
    // The limit counts from the page start. When typing, a break at 40 sets it to 42, so a page
    // that starts at 42 opens with nothing shown; otherwise the rest of the text is allowed.
    w->visibleEnd = (uint16_t)(w->typeDelay > 0 ? text->pos + 2 : text->len);
    // Looks for the first thing that yields text. Codes in between, such as new lines and waits,
    // are stepped over without being carried out.
    while (text->pos <= text->len) {
        uint16_t c = decodeChar(text->data + text->pos, (uint8_t)(text->sjis != 0), w->style);
        int32_t kind = c >> 8, op = c & 0xFF;
        bool ends = kind == CHAR_END || (kind == CHAR_CONTROL && op >= FONT_CODE_OPS - 1);
        if (ends) {
            // Nothing follows the break, so the start is left just before the end for the next
            // pass to run into it.
            w->start = (int16_t)(text->pos - 1);
            return TEXT_NOTHING;
        }
        if (kind != CHAR_CONTROL || op == OP_INSERT || op == OP_PLAYER_NAME) {
            w->start = (int16_t)text->pos;
            return TEXT_END_PASS;
        }
        text->pos += codeLength(text, text->pos, op);
    }
    w->start = (int16_t)(text->len - 1);
    return TEXT_NOTHING;
}

int32_t textCodeIgnore(TextWindow*, TextBuffer*, TextDraw*) { return TEXT_SKIP | TEXT_NOTHING; }

// Hands out one character of the sub-text per call. Without TEXT_SKIP the main position stays on
// this code, so the pass comes back here until the sub-text is used up; textWindowDraw rewinds it
// for the next pass.
int32_t textCodeInsert(TextWindow* w, TextBuffer* text, TextDraw* draw) {
    int32_t k = argAt(text, text->pos);
    if (!isSubText(k)) return TEXT_SKIP | TEXT_NOTHING;
    TextBuffer* sub = &w->text[k];
    if (!sub->data) {
        // The message is only stored here; a later pass finds it and draws it.
        textWindowSetSubText(w, NO_SUB_TEXT_MESSAGE, k);
        return TEXT_SKIP | TEXT_NOTHING;
    }
    if (sub->pos >= sub->len) return TEXT_SKIP | TEXT_NOTHING;
    uint16_t c = decodeChar(sub->data + sub->pos, (uint8_t)(sub->sjis != 0), w->style);
    int32_t kind = c >> 8, arg = c & 0xFF;
    draw->code = (int16_t)arg;
    draw->kind = (int16_t)kind;
    // A control code inside a sub-text ends the insertion.
    if (kind == CHAR_CONTROL) return TEXT_SKIP;
    if (kind == CHAR_END) {
        sub->pos = sub->len;
        return TEXT_SKIP | TEXT_NOTHING;
    }
    draw->glyph = textWindowRow(w, kind, arg);
    sub->pos += kind == CHAR_ICON || sub->sjis ? 2 : 1;
    // When typing, inserted characters use up the limit one by one. Otherwise they are free, since
    // a limit of 10 taken from the main text would lose 5 to a five-letter name.
    return w->typeDelay > 0 ? TEXT_COUNT_DRAW : TEXT_DRAW;
}

int32_t textCodePause(TextWindow* w, TextBuffer* text, TextDraw*) {
    uint8_t a = argAt(text, text->pos);
    if (a == TEXT_PAUSE_SPENT || text->pos + 2 >= text->len) return TEXT_SKIP | TEXT_NOTHING;
    Task* t = &w->task;
    t->setState(t, TASK_LEAVING);
    t->substate = TEXT_SUBSTATE_PAUSE;
    t->step = a;
    // Spent at once, unlike a wait, because the passes drawn during the pause read this code
    // again.
    text->data[text->pos + 2] = TEXT_PAUSE_SPENT;
    w->typeTimer = 0;
    return TEXT_SKIP;
}

int32_t textCodePlayerName(TextWindow* w, TextBuffer* text, TextDraw*) {
    int32_t k = argAt(text, text->pos);
    if (!isSubText(k) || text->pos + 2 >= text->len) return TEXT_SKIP | TEXT_NOTHING;
    uint8_t name[sizeof GAME.name + 1];
    playerName(name, sizeof name);
    // The id of -1 passes the name as the string itself. It is copied into sub-text k, so the
    // local array may end here; the main buffer is not touched because k is at least 1.
    textWindowSetSubString(w, name, -1, k);
    text->data[text->pos + 2] = TEXT_NAME_SPENT;
    return TEXT_SKIP | TEXT_NOTHING;
}

// Sets the limit to the end of the page that begins at start: the text's end, a page break, the
// last line's end or a wait still to be answered. It does nothing while the task waits or pauses.
void textWindowShowPage(TextWindow* w) {
    if (w->task.state != TASK_RUNNING) return;
    const TextBuffer* t = &w->text[0];
    if (!t->data) return;
    int32_t pos = w->start, extra = 0, lines = 0;
    while (pos >= 0 && pos <= t->len) {
        uint16_t c = decodeChar(t->data + pos, (uint8_t)(t->sjis != 0), w->style);
        int32_t kind = c >> 8, op = c & 0xFF;
        if (kind == CHAR_END) break;
        if (kind == CHAR_GLYPH || kind == CHAR_NONE) {
            pos += t->sjis ? 2 : 1;
            continue;
        }
        if (kind == CHAR_ICON) {
            pos += 2;
            continue;
        }
        if (op >= FONT_CODE_OPS - 1 || op == OP_PAGE_BREAK) break;
        int32_t len = codeLength(t, pos, op);
        if (op == OP_NEW_LINE && ++lines >= w->lines) break;
        // The wait code is included in the limit, so that the pass reaches it.
        if (op == OP_WAIT && argAt(t, pos) < TEXT_WAIT_SPENT) {
            pos += len;
            break;
        }
        // Inserted characters count against the limit, so their length is added to the position.
        if (op == OP_INSERT && isSubText(argAt(t, pos))) extra += w->text[argAt(t, pos)].len;
        pos += len;
    }
    w->visibleEnd = (uint16_t)(pos + extra);
}

// Fills in the names for the whole main text ahead of drawing. Call it after setting that text;
// the codes are not marked as spent.
void textWindowInsertPlayerName(TextWindow* w) {
    const TextBuffer* t = &w->text[0];
    if (!t->data) return;
    uint8_t name[sizeof GAME.name + 1];
    playerName(name, sizeof name);
    int32_t pos = 0;
    while (pos < t->len) {
        uint16_t c = decodeChar(t->data + pos, (uint8_t)(t->sjis != 0), w->style);
        int32_t kind = c >> 8, op = c & 0xFF;
        if (kind == CHAR_END) return;
        if (kind == CHAR_ICON) {
            pos += 2;
            continue;
        }
        if (kind != CHAR_CONTROL) {
            pos += t->sjis ? 2 : 1;
            continue;
        }
        if (op >= FONT_CODE_OPS - 1) return;
        if (op == OP_PLAYER_NAME && isSubText(argAt(t, pos))) {
            int32_t k = argAt(t, pos);
            textWindowSetSubText(w, name, k);
            // textWindowSetSubText stores two-byte text, but the name is one-byte.
            w->text[k].sjis = 0;
            t = &w->text[0];
        }
        pos += codeLength(t, pos, op);
    }
}
