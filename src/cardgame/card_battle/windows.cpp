// The card battle's six info windows that grow open sideways with a text,
// the three play gauges and the scrolling background.
#include "cardgame/card_battle.h"

#include "draw.h"
#include "engine/text.h"
#include "engine/text_window.h"
#include "steps_common.h"

namespace {

enum { NUMBERS_VALUE = 500, HIDDEN_CARD_TEXT = 42, NUMBERS_TEXT = 64, CENTRED_LAYOUT = 5 };

struct WindowText {
    int32_t file;  // text file base; 0: the window has no text
    int32_t offset;
};

// The texts are not in window order, so this is the one place that pairs them. Window 1 has no
// text and gives null, which setWindowText tests.
TextWindow* textOf(CardScreenItems* items, int32_t i) {
    switch (i) {
        case 0: return items->moreTexts[2];
        case 2: return items->moreTexts[4];
        case 3: return items->moreTexts[3];
        case 4: return items->moreTexts[5];
        case 5: return items->moreTexts[0];
        default: return nullptr;
    }
}

// Gives the text file and the x offset from the window's edge. Window 4 is absent because
// setWindow4Text handles it.
WindowText textRow(const CardWindow& w, int32_t i) {
    switch (i) {
        case 0: return {CARD_TEXT_BATTLE, 24};
        case 2: return {CARD_TEXT_NAMES, 4};
        case 3: return {CARD_TEXT_BATTLE, 4};
        case 5: return {CARD_TEXT_BATTLE, w.value == 36 ? 4 : 24};
        default: return {0, 0};
    }
}

// Centres the text on x = 160: a width of 100 starts at 110. The text has to be set before it is
// measured, because measureText reads the window's own copy. A missing string hides the window
// text.
void setCentred(TextWindow* t, const CardWindow& w) {
    const uint8_t* text = getGameString(CARD_TEXT_BATTLE, w.value);
    if (!text) {
        t->setVisible(t, 0);
        return;
    }
    t->setText(t, text);
    int32_t width = measureText(&t->text[0], t->style, t->spacingX);
    t->setPalette(t, w.value == 31 ? 3 : 0);
    t->setVisible(t, 1);
    t->setPos(t, (int16_t)(160 - width / 2), (int16_t)(w.y + 4));
}

void setWindowText(CardScreenItems* items, CardWindow& w, int32_t i) {
    TextWindow* t = textOf(items, i);
    if (!t) return;
    // A value of 0 stands for no text in every window that has one.
    if (w.value == 0) {
        t->setVisible(t, 0);
        return;
    }
    if (i == 5 && w.layout == CENTRED_LAYOUT) {
        setCentred(t, w);
        return;
    }
    WindowText row = textRow(w, i);
    if (row.file) cardShowText(t, row.file, w.value, w.x + row.offset, w.y + 4);
}

// Window 4 shows a card's text, or for 500 its AP and HP (or the hidden-card
// text); the 500 is spent on the frame it is seen.
void setWindow4Text(CardScreenItems* items, CardWindow& w) {
    TextWindow* t = items->moreTexts[5];
    if (w.value == 0) {
        cardHideText(t);
        cardHideText(items->texts[0]);
        cardHideText(items->texts[1]);
        return;
    }
    if (w.value == NUMBERS_VALUE && w.numbers[2] == 1) {
        w.value = NUMBERS_TEXT;
        for (int k = 0; k < 2; k++) {
            TextWindow* n = items->texts[k];
            if (!n) continue;
            // AP and HP share a column, the second 13 lower: y + 4, then y + 17.
            n->setPos(n, (int16_t)(w.x + 103), (int16_t)(w.y + 4 + 13 * k));
            n->setNumber(n, 0, w.numbers[k]);
            n->setVisible(n, 1);
        }
        cardShowText(t, CARD_TEXT_BATTLE, NUMBERS_TEXT, w.x + 73, w.y + 4);
        return;
    }
    if (w.value == NUMBERS_VALUE) {
        w.value = HIDDEN_CARD_TEXT;
        cardShowText(t, CARD_TEXT_BATTLE, HIDDEN_CARD_TEXT, w.x + 24, w.y + 4);
        return;
    }
    cardHideText(items->texts[0]);
    cardHideText(items->texts[1]);
    cardShowText(t, CARD_TEXT_CARDS, w.value, w.x + 4, w.y + 4);
}

void hideWindowTexts(CardScreenItems* items, int32_t i) {
    cardHideText(textOf(items, i));
    // Window 4 also owns the two number texts, so they must go with it.
    if (i == 4) {
        cardHideText(items->texts[0]);
        cardHideText(items->texts[1]);
    }
}

// Draws one window, passing a scale only while it is partly open. The layout check guards the
// table lookup.
void drawWindow(const CardWindow& w) {
    if (w.layout < 0 || w.layout >= 6) return;
    const CardWindowLayout& l = CARDGAME_windowLayouts[w.layout];
    CardScale scale = {w.from, FULL, w.x + l.pivotX, w.y + l.pivotY};
    const CardScale* scaled = w.from != FULL ? &scale : nullptr;
    if (w.state == 2 && w.layout == 3 && w.showCount) {
        // The value packs two things here: the low four bits are the count and the rest picks the
        // sheet frame. 52 gives count 4, colour 3 and frame 29 + 9 = 38.
        CardNumber n = {(int16_t)(w.value & 15), (int16_t)(w.x + 24), (int16_t)(w.y + 4), (int16_t)scale.x, (int16_t)scale.y,
                        (int16_t)scale.pivotX, (int16_t)scale.pivotY, 2, 0, 1};
        CARDGAME_drawNumber(&n, scaled != nullptr);
        int32_t color = w.value >> 4;
        if (color >= 0 && color < 6) cardDrawSheet(CARD_SHEET_FRAMES, 29 + 3 * color, w.x + 6, w.y + 2, 0, 1, scaled);
    }
    int32_t shift = w.layout == 2 && w.numbers[2] == 1 ? 69 : 0;
    cardDrawSheet(l.kind == 2 ? CARD_SHEET_PARTS : CARD_SHEET_FRAMES, l.frame, w.x + shift, w.y, 0, 1, scaled);
}

}  // namespace

// Advances and draws each window: state 1 opens, 2 is open, 3 closes, and anything else is skipped
// undrawn. Texts appear when a window is fully open and vanish on its first closing frame, so they
// are not seen over a part-width frame.
void CARDGAME_updateWindows(CardScreen* s, CardScreenItems* items) {
    const int32_t elapsed = CARDGAME_elapsed();
    for (int32_t i = 0; i < CARD_WINDOWS; i++) {
        CardWindow& w = s->windows[i];
        switch (w.state) {
            case 1:
                // Width grows as the time runs down: duration 8 with 6 left gives a quarter of
                // FULL. A zero duration opens at once instead of dividing by zero.
                w.from = (int16_t)(FULL - (w.duration ? w.time * FULL / w.duration : 0));
                w.time = (int16_t)(w.time - elapsed);
                if (w.time <= 0) {
                    w.state = 2;
                    // Window 4 is left out because state 2 sets its text from the next frame on.
                    if (i != 4) setWindowText(items, w, i);
                }
                break;
            case 2:
                w.from = FULL;
                // Windows 2 and 3 are set again every frame and so follow a changed value; 0 and 5
                // keep the text they got on opening.
                if (i == 2 || i == 3) setWindowText(items, w, i);
                if (i == 4) setWindow4Text(items, w);
                break;
            case 3:
                hideWindowTexts(items, i);
                w.time = (int16_t)(w.time - elapsed);
                if (w.time <= 0) w.state = 0;
                // Uses the time already lowered, so the last closing frame has width 0 even when
                // the elapsed count overshoots.
                w.from = (int16_t)(w.duration && w.time > 0 ? w.time * FULL / w.duration : 0);
                break;
            default:
                continue;
        }
        drawWindow(w);
    }
}

// Same open and close cycle as the windows, but it stretches the height, around a pivot 4 across
// and 23 down from the gauge's position.
void CARDGAME_updateGauges(CardScreen* s) {
    const int32_t elapsed = CARDGAME_elapsed();
    for (int32_t i = 0; i < CARD_GAUGES; i++) {
        CardGauge& g = s->gauges[i];
        switch (g.state) {
            case 1:
                g.to = (int16_t)(FULL - (g.duration ? g.time * FULL / g.duration : 0));
                g.time = (int16_t)(g.time - elapsed);
                if (g.time <= 0) g.state = 2;
                break;
            case 2:
                g.to = FULL;
                break;
            case 3:
                g.time = (int16_t)(g.time - elapsed);
                if (g.time <= 0) g.state = 0;
                g.to = (int16_t)(g.duration && g.time > 0 ? g.time * FULL / g.duration : 0);
                break;
            default:
                continue;
        }
        const int16_t* at = CARDGAME_gaugePositions[i];
        CardScale scale = {FULL, g.to, at[0] + 4, at[1] + 23};
        cardDrawSheet(CARD_SHEET_PARTS, 6 + g.value, at[0], at[1], 0, 1, g.to != FULL ? &scale : nullptr);
    }
}

void CARDGAME_updateBackground(CardScreen* s) {
    int32_t row = 0;
    if (s->fadeState == 2) {
        row = 11;
    } else if (s->fadeState == 1) {
        // fadeTime collects elapsed frames and pays four for each row step, at most one step a
        // call; the remainder is carried over. Reaching row 11 ends the fade and state 2 holds it
        // there.
        if (s->fadeTime > 3) {
            s->fadeTime -= 4;
            s->fadeRow++;
            if (s->fadeRow > 10) {
                s->fadeRow = 11;
                s->fadeState = 2;
            }
        }
        row = s->fadeRow;
        s->fadeTime = (uint8_t)(s->fadeTime + CARDGAME_elapsed());
    }
    // Moves one pixel for every two ticks and wraps at 64: a time of 130 gives 65 & 63 = 1. The
    // same value serves x and y, so the scroll is diagonal.
    int32_t at = (int32_t)((s->time >> 1) & 63);
    cardDrawSheet(CARD_SHEET_PARTS, 0, at, at, row, 2, nullptr);
}
