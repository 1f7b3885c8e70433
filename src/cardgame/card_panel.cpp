// The creature cards whose panels show their text (they have no AP or HP to
// speak of).
#include "cardgame/card_panel.h"

#include "engine/gfx.h"
#include "engine/text.h"
#include "engine/text_window.h"

namespace {

// Writes to a panel's windows through their child slots and passes over a slot without a window,
// so callers need not check first.
const int32_t TEXT_CARDS[5] = {69, 112, 155, 198, 241};

}  // namespace

int32_t cardShowsText(int32_t card) {
    for (int32_t c : TEXT_CARDS)
        if (c == card) return 1;
    return 0;
}

void cardWinHide(Task** w, int32_t slot) {
    if (TextWindow* t = (TextWindow*)w[slot]) t->setVisible(t, 0);
}

void cardWinSay(Task** w, int32_t slot, int32_t base, int32_t entry) {
    if (TextWindow* t = (TextWindow*)w[slot]) {
        t->setString(t, getGameString(base, entry), -1);
        t->setVisible(t, 1);
    }
}

void cardWinNumber(Task** w, int32_t slot, int32_t value) {
    if (TextWindow* t = (TextWindow*)w[slot]) {
        t->setNumber(t, 0, value);
        // Alignment is set again after each number, and showing comes last, once the content is
        // ready.
        t->setRightAlign(t, 1);
        t->setVisible(t, 1);
    }
}

// Returns null for an empty slot, so test the result.
TextWindow* cardWin(Task** w, int32_t slot) { return (TextWindow*)w[slot]; }

int32_t cardNow() { return GFX.funcs.getTime(); }
