// The card battle's message window (a strip with up to two lines and an
// optional two-row choice) and its menu window, run each frame by the screen.
#include "cardgame/card_battle.h"

#include "draw.h"
#include "engine/text.h"
#include "engine/text_boxes.h"
#include "engine/text_window.h"
#include "libgte.h"
#include "steps_common.h"

namespace {

// Advances the message strip and the menu window by the elapsed time and draws them. Both go
// through the same states: 1 opening, 2 open, 4 confirmed with the cursor swinging, 5 closing and
// 0 gone. Texts are set once, when the opening ends, and hidden again in state 5, while the strip
// is drawn on each call. The two windows share one cursor, and the message layouts share a few
// text windows, so each layout sets the position and alignment it needs.
enum { PRIZE_PLACE = 3, SCORE_MESSAGE = 19, OPPONENT_MESSAGE = 62, IDLE_DELAY = 32 };

enum { PROMPT_NONE = 0, PROMPT_ONE = 1, PROMPT_TWO = 2, PROMPT_ONLY_NO = 3 };

// With show false the cursor only moves and keeps its visibility, so following a row never reveals
// a hidden cursor.
void cursorAt(Cursor* c, int32_t x, int32_t y, bool show) {
    if (!c) return;
    c->setPos(c, x, y);
    if (show) c->setVisible(c, 1);
}

void hideCursor(Cursor* c) {
    if (c) c->setVisible(c, 0);
}

// The time counts down, so the scale rises: 20 of 20 left gives 0, 10 of 20 gives half of FULL and
// 0 gives FULL. Without a duration the division is skipped, and a time of 0 gives FULL at once.
int32_t openingScale(int16_t time, int16_t duration) {
    return FULL - (duration ? time * FULL / duration : time * FULL);
}

void showPrompt(CardScreen* s, CardScreenItems* items, int32_t x, int32_t y) {
    const CardMessageWindow& m = s->message;
    TextWindow* first = items->moreTexts[7];
    if (m.prompt == PROMPT_NONE) {
        cardHideText(first);
        hideCursor(items->cursor);
        return;
    }
    // Rows are 14 apart: with y at 100 the cursor stands at 117 or 131, one above the texts at 118
    // and 132.
    cursorAt(items->cursor, 20, y + 14 * m.choice + 17, true);
    if (m.prompt == PROMPT_ONE) {
        cardShowText(first, CARD_TEXT_BATTLE, 24, x + 27, y + 18);
        return;
    }
    cardShowText(first, CARD_TEXT_BATTLE, 69, x + 27, y + 18);
    // The palette is set both ways because the same text window serves the other prompts and
    // messages.
    if (first) first->setPalette(first, m.prompt == PROMPT_ONLY_NO ? 7 : 0);
    TextWindow* second = items->texts[0];
    cardShowText(second, CARD_TEXT_BATTLE, 70, x + 27, y + 32);
    if (second) second->setRightAlign(second, 0);
}

void showScore(CardScreen* s, CardScreenItems* items, int32_t x, int32_t y) {
    TextWindow* line = items->moreTexts[7];
    cardShowText(line, CARD_TEXT_BATTLE, 43, x + 27, y + 18);
    int32_t w = 27;
    // The wins are placed after the measured caption, so a longer text pushes them right: a width
    // of 40 puts them at x + 81.
    if (line) w += measureText(&line->text[0], line->style, line->spacingX);
    for (int k = 0; k < 2; k++) {
        TextWindow* n = items->texts[k];
        if (!n) continue;
        n->setPos(n, (int16_t)(x + w + 14), (int16_t)(y + 14 * k + 18));
        n->setNumber(n, 0, s->panels[k].wins);
        n->setRightAlign(n, 0);
    }
}

void showOpponent(CardScreen* s, CardScreenItems* items, int32_t x, int32_t y) {
    TextWindow* level = items->texts[0];
    if (level) {
        level->setPos(level, (int16_t)(x + 62), (int16_t)(y + 4));
        level->setNumber(level, 0, s->opponentLevel);
        level->setRightAlign(level, 1);
    }
    // Two opponent numbers share one text: 1 and 2 give text 1, 3 and 4 give text 2.
    cardShowText(items->texts[1], CARD_TEXT_OPPONENTS, (s->opponent + 1) / 2, x + 27, y + 18);
}

void showMessage(CardScreen* s, CardScreenItems* items, int32_t x, int32_t y) {
    const CardMessageWindow& m = s->message;
    // Tested before the check for message 0, because here the number picks a prize text and 0 is
    // looked up like the others.
    if (m.place == PRIZE_PLACE) {
        cardShowText(items->moreTexts[1], CARD_TEXT_BATTLE, 66, x + 64, y + 4);
        cardShowText(items->moreTexts[7], CARD_TEXT_PRIZES, m.message, x + 64, y + 18);
        return;
    }
    if (m.message == 0) {
        cardHideText(items->moreTexts[1]);
        return;
    }
    cardShowText(items->moreTexts[1], CARD_TEXT_BATTLE, m.message, x + 27, y + 4);
    if (m.message == SCORE_MESSAGE) showScore(s, items, x, y);
    if (m.message == OPPONENT_MESSAGE) showOpponent(s, items, x, y);
}

void drawStrip(int32_t sheet, int32_t frame, int32_t x, int32_t y, int32_t scale, int32_t pivotY) {
    CardScale sc = {scale, FULL, 0, pivotY};
    // At full size no scale is passed, so the pivot matters only while the strip opens or closes.
    cardDrawSheet(sheet, frame, x, y, 0, 1, scale != FULL ? &sc : nullptr);
}

}  // namespace

void CARDGAME_updateMessageWindow(CardScreen* s, CardScreenItems* items) {
    CardMessageWindow& m = s->message;
    if (m.state == 0) return;
    const int32_t elapsed = CARDGAME_elapsed();
    // The mask keeps the index within 0 to 3, whatever place holds.
    const int16_t* at = CARDGAME_messageWindowPositions[m.place & 3];
    const int32_t x = at[0], y = at[1];
    int32_t scale = FULL;
    switch (m.state) {
        case 1:
            // Taken before the time is reduced, so a strip that starts with its whole duration
            // left is first drawn at scale 0.
            scale = openingScale(m.time, m.duration);
            m.time = (int16_t)(m.time - elapsed);
            if (m.time <= 0) {
                m.state = 2;
                // The prompt goes first: without one it hides moreTexts[7], which the score and
                // prize messages then fill. The other order would wipe their second line.
                showPrompt(s, items, x, y);
                showMessage(s, items, x, y);
            }
            break;
        case 2:
            if (m.place == PRIZE_PLACE) cardDrawSheet(CARD_SHEET_FRAMES, 24, 28, 100, 0, 1, nullptr);
            // Moved on each call because the choice can change while the window is open.
            if (m.prompt != PROMPT_NONE) cursorAt(items->cursor, 20, y + 14 * m.choice + 17, false);
            break;
        case 4:
            // rsin gives at most 4096 either way, so dividing by 512 swings the cursor up to 8
            // pixels around x 20.
            cursorAt(items->cursor, 20 - rsin(m.time * FULL / 20) / 512, y + 14 * m.choice + 17, false);
            m.time = (int16_t)(m.time - elapsed);
            if (m.time <= 0) {
                hideCursor(items->cursor);
                s->closeMessage(s);
                if (items->cursor) items->cursor->setIdleDelay(items->cursor, IDLE_DELAY);
                // Set after closeMessage, so the state is 5 whatever that call leaves in it.
                m.state = 5;
            }
            break;
        case 5:
            hideCursor(items->cursor);
            cardHideText(items->moreTexts[1]);
            // Undoes palette 7 of the PROMPT_ONLY_NO row before the text window is used again.
            if (items->moreTexts[7]) items->moreTexts[7]->setPalette(items->moreTexts[7], 0);
            cardHideText(items->moreTexts[7]);
            for (TextWindow* t : items->texts) cardHideText(t);
            m.time = (int16_t)(m.time - elapsed);
            if (m.time <= 0) m.state = 0;
            // Worked out after the countdown, unlike the opening, so the last closing frame has
            // scale 0. The test also avoids dividing by a duration of 0.
            scale = m.duration && m.time > 0 ? m.time * FULL / m.duration : 0;
            break;
        default:
            return;
    }
    drawStrip(CARD_SHEET_FRAMES, 26, x, y, scale, 120);
}

void CARDGAME_updateMenuWindow(CardScreen* s, CardScreenItems* items) {
    if (s->menuState == 0) return;
    const int32_t elapsed = CARDGAME_elapsed();
    int32_t scale = FULL;
    // Row 0 is at 101 and row 4 at 157. The menu text starts at the same 101, so cursor and rows
    // stay in line only if both change together.
    const int32_t rowY = 14 * s->menuRow + 101;
    switch (s->menuState) {
        case 1:
            scale = openingScale(s->menuTime, s->menuDuration);
            s->menuTime = (int16_t)(s->menuTime - elapsed);
            if (s->menuTime <= 0) {
                s->menuState = 2;
                cursorAt(items->cursor, 10, rowY, true);
                cardShowText(items->moreTexts[6], CARD_TEXT_BATTLE, 32, 24, 101);
            }
            break;
        case 2:
            cursorAt(items->cursor, 10, rowY, false);
            break;
        case 4:
            cursorAt(items->cursor, 10 - rsin(s->menuTime * FULL / 20) / 512, rowY, false);
            s->menuTime = (int16_t)(s->menuTime - elapsed);
            if (s->menuTime <= 0) {
                hideCursor(items->cursor);
                s->closeMenu(s);
                if (items->cursor) items->cursor->setIdleDelay(items->cursor, IDLE_DELAY);
                s->menuState = 5;
            }
            break;
        case 5:
            hideCursor(items->cursor);
            cardHideText(items->moreTexts[6]);
            s->menuTime = (int16_t)(s->menuTime - elapsed);
            if (s->menuTime <= 0) s->menuState = 0;
            scale = s->menuDuration && s->menuTime > 0 ? s->menuTime * FULL / s->menuDuration : 0;
            break;
        default:
            return;
    }
    drawStrip(CARD_SHEET_PARTS, 1, 0, 96, scale, 134);
}
