// The two side panels (colour values, deck and hand counts, totals, discard
// box, wins) with their slides, lights and icon, and the twelve blinkers.
#include "cardgame/card_battle.h"

#include "draw.h"
#include "engine/pad.h"
#include "engine/system.h"
#include "engine/text_window.h"
#include "steps_common.h"

namespace {

// Moves, lights and draws the two side panels, and moves and blinks the small markers. For each
// panel the icon is updated first, then the slide, then the whole panel is drawn from the
// resulting places. Slide states 1 and 4 bring a panel in and 3 and 5 take it out, ending in 2 for
// shown or 0 for hidden. Times count down to 0, and the lights and swelling icons follow the
// panel's running blinkTime.
enum { CAPTION_TEXT = 63 };

struct Places {
    int16_t y, boxX, boxY, winsX, winsY;
};

// Shown and hidden places of each side (x of the panel is 0 in both).
const Places SHOWN[2] = {{141, 288, 143, 275, 189}, {0, 288, 80, 275, 38}};
// Hidden panels lie 100 further down for side 0 and 100 further up for side 1, while box and wins
// move 39 to the right.
const Places HIDDEN[2] = {{241, 327, 143, 314, 189}, {-100, 327, 80, 314, 38}};

// The time left decides how much of the way remains: from 241 to 141 with 5 of 10 left gives 191,
// and 0 left gives the target exactly. The duration must not be 0.
int16_t towards(int32_t to, int32_t from, int32_t time, int32_t duration) {
    return (int16_t)(to - (to - from) * time / duration);
}

void placeAll(CardPanel* p, const Places& at) {
    p->x = 0;
    p->y = at.y;
    p->boxX = at.boxX;
    p->boxY = at.boxY;
    p->winsX = at.winsX;
    p->winsY = at.winsY;
}

void slideAll(CardPanel* p, const Places& to, const Places& from) {
    p->y = towards(to.y, from.y, p->time, p->duration);
    p->boxX = towards(to.boxX, from.boxX, p->time, p->duration);
    p->boxY = towards(to.boxY, from.boxY, p->time, p->duration);
    p->winsX = towards(to.winsX, from.winsX, p->time, p->duration);
    p->winsY = towards(to.winsY, from.winsY, p->time, p->duration);
    p->x = 0;
}

void slide(CardPanel* p, int32_t side, int32_t elapsed) {
    // Clears the event from an earlier call, so the 1 set when a panel has slid out lasts until
    // the next call. Values other than 1 and 2 are left alone.
    if (p->event == 1 || p->event == 2) p->event = 0;
    const Places& shown = SHOWN[side];
    const Places& hidden = HIDDEN[side];
    switch (p->state) {
        case 1:
        case 3: {
            bool in = p->state == 1;
            p->time = (int16_t)(p->time - elapsed);
            if (p->time > 0) {
                slideAll(p, in ? shown : hidden, in ? hidden : shown);
                return;
            }
            // Sets the end places outright, because the last step may overshoot the time left.
            placeAll(p, in ? shown : hidden);
            p->state = in ? 2 : 0;
            if (!in) p->event = 1;
            p->time = p->duration = 0;
            return;
        }
        case 4:
        case 5: {
            // States 4 and 5 slide the panel body alone and keep the box at its hidden place.
            // State 4 also ends in 2, so state 2 does not prove that the box is in view.
            bool in = p->state == 4;
            p->boxX = hidden.boxX;
            p->boxY = hidden.boxY;
            p->winsX = p->winsY = 314;
            p->time = (int16_t)(p->time - elapsed);
            p->x = 0;
            if (p->time > 0) {
                p->y = in ? towards(shown.y, hidden.y, p->time, p->duration)
                          : towards(hidden.y, shown.y, p->time, p->duration);
                return;
            }
            p->y = in ? shown.y : hidden.y;
            p->state = in ? 2 : 0;
            if (!in) p->event = 1;
            p->time = p->duration = 0;
            return;
        }
        default:
            return;
    }
}

void updateIcon(CardPanel* p, int32_t side, TextWindow* caption, int32_t elapsed) {
    CardPanelScale& sc = p->scale;
    if (sc.state == 1) {
        // Without a duration the icon has its full size at once; the shrinking branch gives 0 in
        // that case.
        sc.value = (int16_t)(FULL - (sc.duration ? sc.time * FULL / sc.duration : 0));
        sc.time = (int16_t)(sc.time - elapsed);
        if (sc.time <= 0) sc.state = 2;
    } else if (sc.state == 3) {
        sc.value = (int16_t)(sc.duration ? sc.time * FULL / sc.duration : 0);
        sc.time = (int16_t)(sc.time - elapsed);
        if (sc.time <= 0) sc.state = 0;
    }
    // The first index picks the screen type. Rows 0 and 1 then place the icons of the two sides,
    // rows 2 and 3 their captions.
    const int16_t(*at)[2] = CARDGAME_panelIconPositions[SHIFT_PAL_SCREEN ? 1 : 0];
    if (sc.state != 0) {
        int32_t x = p->x + at[side][0], y = p->y + at[side][1];
        // The pivot is the icon's own drawing position, so it grows and shrinks around that point
        // while the panel moves.
        CardScale scale = {sc.value, FULL, x, y};
        cardDrawSheet(CARD_SHEET_FRAMES, side == 0 ? 68 : 67, x, y, 0, 1, &scale);
    }
    if (sc.state == 2)
        cardShowText(caption, CARD_TEXT_BATTLE, CAPTION_TEXT, p->x + at[2 + side][0], p->y + at[2 + side][1]);
    else
        cardHideText(caption);
}

void number(int32_t value, int32_t x, int32_t y, int32_t figures, int32_t zeros) {
    CardNumber n = {(int16_t)value, (int16_t)x, (int16_t)y, FULL, FULL, 0, 0, (uint8_t)figures, (uint8_t)zeros, 1};
    CARDGAME_drawNumber(&n, 0);
}

void drawPanel(CardPanel* p, int32_t side) {
    const CardPanelLayout& l = CARDGAME_panelLayouts[side];
    // On a shifted PAL screen side 0 moves 12 down and side 1 moves 12 up. The shift is added only
    // for drawing, so the slide places stay the same; the box does not take part.
    int32_t shift = SHIFT_PAL_SCREEN ? (side == 0 ? 12 : -12) : 0;
    int32_t px = p->x, py = p->y + shift, winsY = p->winsY + shift;
    int32_t bx = p->boxX, by = p->boxY;
    const uint8_t* f = p->flags;
    // Six light colours of 6 ticks each: a blinkTime of 20 gives entry 3.
    int32_t light = CARDGAME_panelLightCluts[(p->blinkTime % 36) / 6];
    auto parts = [&](int32_t frame, int32_t x, int32_t y, int32_t row) {
        cardDrawSheet(CARD_SHEET_PARTS, frame, x, y, row, 1, nullptr);
    };
    auto frames = [&](int32_t frame, int32_t x, int32_t y) {
        cardDrawSheet(CARD_SHEET_FRAMES, frame, x, y, 0, 1, nullptr);
    };
    // Flags 0 to 4 belong to the five point values, which stand 42 apart. Flag 5 lights the box, 8
    // the AP and 9 the HP part.
    for (int k = 0; k < 5; k++)
        if (f[k]) parts(13, px + l.flagLights[0] + 42 * k, py + l.flagLights[1], light);
    if (f[8]) parts(12, px + l.apLight[0], py + l.apLight[1], light);
    if (f[9]) parts(12, px + l.hpLight[0], py + l.hpLight[1], light);
    if (f[6]) parts(14, px + l.flag6Light[0], py + l.flag6Light[1], light);
    if (f[7]) parts(14, px + l.flag7Light[0], py + l.flag7Light[1], light);
    if (f[5]) parts(15, bx + l.boxLight[0], by + l.boxLight[1], light);

    // A language outside 0 to 6 uses row 0 rather than reading past the table.
    int32_t language = LANGUAGE >= 0 && LANGUAGE <= 6 ? LANGUAGE : 0;
    // A lit bar runs through rows 1 to 4, and an unlit one stays on row 0. A blinkTime of 20 gives
    // row 4.
    int32_t barRow = (p->blinkTime % 24) / 6 + 1;
    parts(CARDGAME_panelBarSprites[language][0], px + l.apBar[0], py + l.apBar[1], f[8] ? barRow : 0);
    parts(CARDGAME_panelBarSprites[language][1], px + l.hpBar[0], py + l.hpBar[1], f[9] ? barRow : 0);

    number(p->deckCount, px + l.deckCount[0], py + l.deckCount[1], 2, 1);
    number(p->handCount, px + l.handCount[0], py + l.handCount[1], 2, 1);
    number(p->apTotal, px + l.apTotal[0], py + l.apTotal[1], 3, 0);
    number(p->hpTotal, px + l.hpTotal[0], py + l.hpTotal[1], 3, 0);
    for (int k = 0; k < 5; k++) number(p->points[k], px + l.flagNumbers[0] + 42 * k, py + l.flagNumbers[1], 2, 1);
    number(p->discardCount, bx + l.discardCount[0], by + l.discardCount[1], 2, 1);

    int32_t swell = (p->blinkTime % 30) / 6;
    // Parts with their flag set swell through steps 0 to 4; the others rest on step 0.
    auto step = [&](int32_t flag) { return f[flag] ? swell : 0; };
    // The wins are added to the sprite number, so the sprites for 0, 1 and more wins must follow
    // each other in the sheet.
    frames(l.winsSprite + p->wins, p->winsX, winsY);
    frames(9 + CARDGAME_flag7Frames[step(7)], px + l.flag7Part[0], py + l.flag7Part[1]);
    frames(6 + CARDGAME_flag6Frames[step(6)], px + l.flag6Part[0], py + l.flag6Part[1]);
    frames(49 + CARDGAME_boxFrames[step(5)], bx, by);
    for (int k = 0; k < 5; k++)
        frames(CARDGAME_flagIconSprites[k] + CARDGAME_flagIconFrames[step(k)], px + l.flagIcons[0] + 42 * k,
               py + l.flagIcons[1]);
    frames(l.boxLabelSprite, bx + l.boxLabel[0], by + l.boxLabel[1]);
    frames(l.frameSprite, px, py);
    // Advanced by elapsed time, so the lights keep their speed when frames are dropped.
    p->blinkTime += CARDGAME_elapsed();
}

}  // namespace

void CARDGAME_updatePanels(CardScreen* s, CardScreenItems* items) {
    const int32_t elapsed = CARDGAME_elapsed();
    // Drawn before the slide, so the icon uses the place the panel had before this call moved it.
    updateIcon(&s->panels[0], 0, items->panelTexts[0], elapsed);
    updateIcon(&s->panels[1], 1, items->panelTexts[1], elapsed);
    slide(&s->panels[0], 0, elapsed);
    slide(&s->panels[1], 1, elapsed);
    drawPanel(&s->panels[0], 0);
    drawPanel(&s->panels[1], 1);
}

void CARDGAME_updateBlinkers(CardScreen* s) {
    const int32_t elapsed = CARDGAME_elapsed();
    for (CardBlinker& b : s->blinkers) {
        if (b.state == 0) continue;
        if (b.state == 2) {
            // The marker moves on only while time remains after this step; a larger elapsed value
            // would wrap the unsigned time round to a high number.
            if (b.time > elapsed) {
                b.time = (uint8_t)(b.time - elapsed);
                // Going from 0 to 100 with 3 of 10 left gives 70.
                b.x = (int16_t)(b.targetX - (b.targetX - b.startX) * b.time / b.duration);
                b.y = (int16_t)(b.targetY - (b.targetY - b.startY) * b.time / b.duration);
            } else {
                b.state = 1;
                b.time = b.duration = 0;
                b.x = b.targetX;
                b.y = b.targetY;
            }
        }
        // Counts calls, not elapsed time, unlike the panel lights.
        b.blinkTime++;
        int32_t row = 0;
        // Shows row 0 for four calls, row 3 for four and row 1 for four. At 12 the count returns
        // to 0 and the row is already 0, so the cycle is exactly 12 calls long.
        if (b.blinkTime >= 12) b.blinkTime = 0;
        else if (b.blinkTime >= 8) row = 1;
        else if (b.blinkTime >= 4) row = 3;
        cardDrawSheet(CARD_SHEET_PARTS, 8, b.x, b.y, row, 1, nullptr);
    }
}
