// The keyboard's text windows (title, name, the three key groups, the key
// labels and the empty-name message) and what each shows, from the
// keyboard's text file. Every naming screen with the standard keyboard
// layout puts these up through its entry's `showWindows`.
#include <cstring>

#include "engine/file.h"
#include "engine/pad.h"
#include "engine/text.h"
#include "engine/text_window.h"
#include "shared/name_entry.h"

namespace {

// Indices into the window array. The three key groups take slots 2 to 4 from WIN_TABS, and nothing
// here creates windows for 5 to 7.
enum {
    WIN_TITLE,
    WIN_NAME,
    WIN_TABS,
    WIN_LEFT = 8,
    WIN_RIGHT,
    WIN_L1,
    WIN_R1,
    WIN_MESSAGE,
};

// A window that could not be created is null and is skipped, here and in hide, so callers pass
// slots unchecked.
void say(Task* window, int32_t entry) {
    if (TextWindow* w = (TextWindow*)window) {
        w->setString(w, getGameString(NAME_KEY_TEXT_BASE, entry), -1);
        w->setPalette(w, 1);
        w->setVisible(w, 1);
    }
}

void hide(Task* window) {
    if (TextWindow* w = (TextWindow*)window) w->setVisible(w, 0);
}

// The name as it is edited, two-byte characters with their blanks, so each
// character keeps its cell.
void showName(NameEntry* e, Task* window) {
    TextWindow* w = (TextWindow*)window;
    if (!w) return;
    // The zeroed extra byte ends the text. With a maxLength of 6, 12 bytes are copied and byte 12
    // stays 0; maxLength must not exceed NAME_ENTRY_CHARS.
    uint8_t text[2 * NAME_ENTRY_CHARS + 1] = {};
    memcpy(text, e->editor.name, 2 * (size_t)e->editor.maxLength);
    w->setText(w, text);
    w->setPalette(w, 1);
    w->setVisible(w, 1);
}

}  // namespace

// Never returns null: when the sheet is not in the cache the caller gets eight zero bytes instead.
const uint8_t* nameEntrySheet() {
    static const uint8_t NO_FRAMES[8] = {};
    const uint8_t* sheet = FILE_CACHE.getEntry((uint32_t)NAME_KEYS_SHEET_FILE << 16 | 0);
    return sheet ? sheet : NO_FRAMES;
}

// Fills the empty slots of `w` and leaves every window hidden until nameEntryShowWindows puts text
// in it.
void nameEntryCreateWindows(NameEntry* e, Task** w) {
    struct Place {
        int32_t slot, x, y, deeper;
    } places[] = {
        {WIN_TITLE, 32, 26, 0},     {WIN_NAME, 75, 64, 0},  {WIN_TABS, 47, 91, 1},   {WIN_TABS + 1, 125, 91, 1},
        {WIN_TABS + 2, 203, 91, 1}, {WIN_LEFT, 206, 198, 0}, {WIN_RIGHT, 225, 198, 0}, {WIN_L1, 19, 98, 1},
        {WIN_R1, 291, 98, 1},       {WIN_MESSAGE, 62, 114, 0},
    };
    TextStyle* style = e->look ? e->look->nameStyle : nullptr;
    // The style's rows are filled before any window is given the style.
    if (style) nameStyleFromFont(style);
    for (const Place& p : places) {
        // An occupied slot keeps its window, so a repeated call creates only those that are
        // absent.
        if (w[p.slot]) continue;
        TextWindow* t = createTextWindow((int16_t)e->layer, 1, (int16_t)p.x, (int16_t)p.y);
        if (!t) continue;
        if (p.deeper) t->setDepth(t, e->depth - 1);
        // True for slots 2, 3 and 4, the key groups, which get seven lines and share the
        // fixed-cell style with the name.
        const bool tabs = p.slot >= WIN_TABS && p.slot < WIN_TABS + 3;
        if (tabs) {
            t->setLines(t, 7);
            t->setSpacing(t, 14, 18);
        }
        if (p.slot == WIN_NAME) t->setSpacing(t, 19, 0);
        if (style && (tabs || p.slot == WIN_NAME)) {
            t->style = style;
            t->blend = (int8_t)style->blend;
        }
        t->setVisible(t, 0);
        w[p.slot] = &t->task;
    }
    if (TextWindow* t = (TextWindow*)w[WIN_TITLE]) t->setPalette(t, 4);
}

// Handles one request at a time. Showing rewrites all the texts it covers, so it also serves as
// the refresh after a change of name or page.
void nameEntryShowWindows(NameEntry* e, Task** w, int32_t what) {
    switch (what) {
        case NAME_WINDOWS_SHOW: {
            say(w[WIN_TITLE], 1);
            showName(e, w[WIN_NAME]);
            const NameKeyboard& k = e->editor.keyboard;
            // The page indexes the table directly, so it must lie in 0 to pageCount - 1; otherwise
            // the key groups keep their former text.
            if (k.tabTexts && e->editor.page >= 0 && e->editor.page < k.pageCount)
                for (int32_t i = 0; i < 3; i++) say(w[WIN_TABS + i], k.tabTexts[e->editor.page].texts[i]);
            say(w[WIN_LEFT], 13);
            say(w[WIN_RIGHT], 14);
            // With a single page there is nothing to switch to, and the L1 and R1 labels stay
            // hidden.
            if (k.pageCount > 1) {
                say(w[WIN_L1], 16);
                say(w[WIN_R1], 17);
            }
            return;
        }
        case NAME_WINDOWS_HIDE:
            // Walks the unused slots too, which hide skips as null. The message window is left out
            // because it has its own off request.
            for (int32_t i = 0; i < NAME_ENTRY_WINDOWS; i++)
                if (i != WIN_MESSAGE) hide(w[i]);
            return;
        case NAME_WINDOWS_MESSAGE: say(w[WIN_MESSAGE], 18); return;
        case NAME_WINDOWS_MESSAGE_OFF: hide(w[WIN_MESSAGE]); return;
    }
}
