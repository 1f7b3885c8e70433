// The per-frame half of the forty card sprites: moves, slides, flights with
// their return, flips, shakes, jitters, holds and blinks, then the drawing of
// each card with its frame, picture, numbers, marks, badge, overlay and glow.
#include "cardgame/card_battle.h"

#include "draw.h"
#include "engine/random.h"
#include "engine/sound.h"
#include "libgte.h"
#include "steps_common.h"

namespace {

enum : uint32_t { SOUND_MOVE_END = 0x800460BD, SOUND_LIFTED = 0x8004603C };

// With FULL at 4096, the flight scale is 1.75 and the landing scale 1.125. The pivot is an offset
// in pixels from the card's corner.
enum { FLIGHT_SCALE = 7168, LANDING_SCALE = 4608, PIVOT_X = 20, PIVOT_Y = 23 };

// time runs down from duration to 0, so the remaining share of the way is taken off the target:
// from 0 to 1000 with 4 of 10 frames left gives 600. The 64-bit product keeps long 24.8 distances
// from overflowing. duration must not be 0.
void interpolate(CardSprite* c) {
    if (c->x != c->targetX || c->y != c->targetY) {
        c->x = c->targetX - (int32_t)((int64_t)(c->targetX - c->startX) * c->time / c->duration);
        c->y = c->targetY - (int32_t)((int64_t)(c->targetY - c->startY) * c->time / c->duration);
    }
}

void endAt(CardSprite* c) {
    c->state = 1;
    c->time = c->duration = 0;
    c->moving = 0;
    c->effect = 0;
}

// Serves states 2 and 3, which differ only in the sound at the end. On arrival the targets are
// copied outright, so an update that overshoots the time still lands exactly.
void stepMove(CardSprite* c, int32_t elapsed) {
    c->time -= elapsed;
    if (c->time > 0) {
        interpolate(c);
        if (c->scaleX != c->targetScaleX || c->scaleY != c->targetScaleY) {
            c->scaleX = (int16_t)(c->targetScaleX - (c->targetScaleX - c->startScaleX) * c->time / c->duration);
            c->scaleY = (int16_t)(c->targetScaleY - (c->targetScaleY - c->startScaleY) * c->time / c->duration);
        }
        return;
    }
    if (c->state == 2) SOUND.playSound(SOUND_MOVE_END);
    c->state = 1;
    c->time = c->duration = 0;
    c->x = c->targetX;
    c->y = c->targetY;
    c->scaleX = c->targetScaleX;
    c->scaleY = c->targetScaleY;
    // A highlighted card stays in the group that CARDGAME_updateSprites draws first.
    if (!c->highlight) c->moving = 0;
}

// The width follows half a sine wave: at time 6 the angle is 1024, a quarter turn, and the width
// 0; at 12 it is full again.
void stepFlip(CardSprite* c, int32_t elapsed) {
    c->scaleX = (int16_t)(FULL - rsin(c->time * FULL / 24));
    c->time += elapsed;
    // duration serves as a latch so that the side changes once, just after the narrowest point; it
    // must be 0 when the flip starts.
    if (c->time > 6 && c->duration == 0) {
        c->duration = 1;
        // Turns 1 into 2 and back, the face and the frame drawn in its place.
        c->visible ^= 3;
    }
    if (c->time >= 12) {
        c->state = 1;
        c->moving = 0;
        c->scaleX = FULL;
    }
}

// Runs in two phases: the card grows on the spot while growTime lasts, then travels. The return is
// handed to stepMove by setting state 2.
void stepFlight(CardScreen* s, CardSprite* c, int32_t elapsed) {
    if (c->growTime > 0) {
        c->growTime -= elapsed;
        // The scale rises by 192 for each frame: 4096 with 16 frames left, 7168 at the end.
        // Overshoot is corrected just below.
        c->scaleX = c->scaleY = (int16_t)(FLIGHT_SCALE - 192 * c->growTime);
        if (c->growTime <= 0) {
            // Bits 1 and 4 both make drawCard add the glow; they are taken off again on arrival.
            c->highlight |= 5;
            SOUND.playSound(SOUND_LIFTED);
            c->targetScaleX = c->targetScaleY = LANDING_SCALE;
            c->scaleX = c->scaleY = c->startScaleX = c->startScaleY = FLIGHT_SCALE;
            c->growTime = 0;
        }
        return;
    }
    c->time -= elapsed;
    if (c->time > 0) {
        interpolate(c);
        // Half a sine wave over the flight: 0 at both ends and 7168, or 28 pixels, midway. The
        // sign bends the path below the straight line when the card flies up or level, and above
        // it when it flies down.
        int32_t arc = rsin(c->time * FULL / (2 * c->duration)) * FLIGHT_SCALE / FULL;
        c->y += c->targetY - c->startY <= 0 ? arc : -arc;
        c->scaleX = c->scaleY =
            (int16_t)(LANDING_SCALE - (LANDING_SCALE - FLIGHT_SCALE) * c->time / c->duration);
        return;
    }
    // Arrived: the card turns back over two and a half times the flight.
    int32_t fromX = c->startX, fromY = c->startY;
    c->startX = c->x = c->targetX;
    c->startY = c->y = c->targetY;
    c->targetX = fromX;
    c->targetY = fromY;
    c->state = 2;
    c->targetScaleX = c->targetScaleY = FULL;
    c->scaleX = c->scaleY = c->startScaleX = c->startScaleY = LANDING_SCALE;
    c->highlight &= (uint8_t)~5;
    // A flight of 12 frames gives a return of 30.
    c->duration = c->time = c->duration * 2 + c->duration / 2;
    // Bit 2 reports the arrival, while bit 1, set in animate, reports a running animation.
    s->spriteFlags |= 2;
}

void stepJitter(CardSprite* c, int32_t elapsed) {
    // The offsets are added to the start position rather than the current one, so the card can't
    // drift and returns exactly to its place after 12 frames.
    c->x = c->startX + CARDGAME_jitterOffsets[c->time & 7];
    c->y = c->startY + CARDGAME_jitterOffsets[RANDOM.next() & 7];
    c->scaleY = (int16_t)(FULL - rsin(c->time * FULL / 24) / 8);
    c->time += elapsed;
    if (c->time >= 12) {
        endAt(c);
        c->scaleY = FULL;
        c->x = c->startX;
        c->y = c->startY;
    }
}

void stepShake(CardSprite* c, int32_t elapsed) {
    c->x = c->startX + CARDGAME_shakeOffsets[c->time & 7];
    // The height swells by at most a sixteenth, to 4352 at time 6, and is back to normal at 12.
    c->scaleY = (int16_t)(FULL + rsin(c->time * FULL / 24) / 16);
    c->time += elapsed;
    if (c->time >= 12) {
        endAt(c);
        c->scaleY = FULL;
        c->x = c->startX;
    }
}

void stepHold(CardSprite* c, int32_t elapsed, int32_t frames, int32_t after) {
    c->time += elapsed;
    if (c->time >= frames) {
        endAt(c);
        // Must follow endAt, which sets state 1. State 8 goes on to state 11 this way, with
        // duration zeroed for the blink to count on.
        c->state = (uint8_t)after;
    }
}

void animate(CardScreen* s, CardSprite* c, int32_t elapsed) {
    // Tested before the step, so the flag is also set in the update in which the animation ends.
    if (c->state >= 2 && c->state <= 11) s->spriteFlags |= 1;
    switch (c->state) {
        case 0: c->visible = 0; break;
        case 2:
        case 3: stepMove(c, elapsed); break;
        case 4: stepFlip(c, elapsed); break;
        case 5: stepFlight(s, c, elapsed); break;
        case 6: stepJitter(c, elapsed); break;
        case 7: stepShake(c, elapsed); break;
        case 8: stepHold(c, elapsed, 10, 11); break;
        case 9: stepHold(c, elapsed, 36, 1); break;
        case 10: stepHold(c, elapsed, 28, 1); break;
        case 11:
            // The blink counts in duration, which drawBlink reads to pick its row, a new one every
            // two frames.
            c->duration += elapsed;
            if (c->duration > 10) c->state = 1;
            break;
        default: break;
    }
}

struct Pen {
    int32_t x, y;
    CardScale scale;
    const CardScale* scaled;

    void parts(int32_t frame, int32_t dx, int32_t dy, int32_t row) const {
        cardDrawSheet(CARD_SHEET_PARTS, frame, x + dx, y + dy, row, 1, scaled);
    }
    void frames(int32_t frame, int32_t dx, int32_t dy) const {
        cardDrawSheet(CARD_SHEET_FRAMES, frame, x + dx, y + dy, 0, 1, scaled);
    }
    void number(int32_t value, int32_t dx, int32_t dy) const {
        CardNumber n = {(int16_t)value, (int16_t)(x + dx), (int16_t)(y + dy), (int16_t)scale.x, (int16_t)scale.y,
                        (int16_t)scale.pivotX, (int16_t)scale.pivotY, 2, 0, 1};
        CARDGAME_drawNumber(&n, 1);
    }
};

Pen penFor(const CardSprite* c) {
    Pen p;
    // Positions are 24.8 fixed point; the shift leaves whole pixels.
    p.x = c->x >> 8;
    p.y = c->y >> 8;
    p.scale = {c->scaleX, c->scaleY, p.x + PIVOT_X, p.y + PIVOT_Y};
    p.scaled = c->scaleX != FULL || c->scaleY != FULL ? &p.scale : nullptr;
    return p;
}

void drawBlink(const CardSprite* c) {
    if (!c->visible || c->state != 11) return;
    Pen p = penFor(c);
    cardDrawSheet(CARD_SHEET_PARTS, 9, p.x, p.y, (c->duration / 2) % 5, 1, &p.scale);
}

// Effect 1 follows the screen's clock and runs until something else clears it. The others count
// effectTime and clear themselves after drawing their last picture. As drawCard calls this only
// for a visible card, they stand still while the card is hidden.
void drawOverlay(CardScreen* s, CardSprite* c, const Pen& p, int32_t elapsed) {
    switch (c->effect) {
        case 1:
            p.parts(40 + CARDGAME_loopFrames[(s->time >> 2) & 3], 0, 0, 0);
            return;
        case 2:
            p.parts(44 + CARDGAME_onceFrames[(c->effectTime / 4) % 4], 0, 0, 0);
            if (c->effectTime > 7) {
                c->effect = 0;
                c->effectTime = 0;
                return;
            }
            break;
        case 3: {
            p.parts(60 + (c->effectTime / 2) % 9, 0, 0, 0);
            int32_t before = c->effectTime++;
            if (before > 35) {
                c->effect = 0;
                c->effectTime = 0;
                return;
            }
            break;
        }
        case 4:
            p.parts(70 + (c->effectTime / 2) % 7, 0, 0, 0);
            if (c->effectTime > 27) {
                c->effect = 0;
                c->effectTime = 0;
                return;
            }
            break;
        default:
            return;
    }
    c->effectTime += elapsed;
}

void drawCard(CardScreen* s, CardSprite* c, int32_t elapsed) {
    if (c->scaleX == 0 || c->scaleY == 0 || !c->visible) return;
    Pen p = penFor(c);
    int32_t glow = CARDGAME_highlightCluts[(s->time / 4) % 6];
    if (c->highlight & 6) p.parts(8, 0, 0, c->highlight & 4 ? 5 + glow : 4);
    if (c->highlight & 1) p.parts(8, 0, 0, glow);
    // n counts only the marks that are set, so they close up from the left: marks 0 and 2 are
    // drawn at 3 and 11.
    for (int i = 0, n = 0; i < 3; i++)
        if (c->marks[i]) p.frames(55 + i, 3 + 8 * n++, 21);
    if (c->order) p.frames(51 + c->order, 3, 2);
    if (c->effect) drawOverlay(s, c, p, elapsed);
    if (c->dimmed) p.parts(10, 0, 0, 0);
    // Values 2 and 3 draw a single frame in place of the face, so numbers and picture are left
    // out.
    if (c->visible == 2) {
        p.frames(16, 0, 0);
        return;
    }
    if (c->visible == 3) {
        p.frames(12, 0, 0);
        return;
    }
    if (c->isKind16) {
        p.number(c->ap, 4, 33);
        p.number(c->hp, 23, 33);
        p.parts(31, 18, 33, 0);
    } else {
        p.parts(30, 4, 33, 0);
    }
    // A colour outside 1-6 has no frame; the picture is still shown.
    if (c->color >= 0 && c->color < 6) p.frames(c->color + (c->dimmed == 1 ? 60 : 0), 0, 0);
    cardDrawPicture(c->index, p.x, p.y, p.scaled);
}

}  // namespace

// Every sprite is stepped before any card is drawn, with one elapsed value for all. The cards then
// go out in two passes, moving ones first, each from the highest index down.
void CARDGAME_updateSprites(CardScreen* s, CardScreenItems*) {
    const int32_t elapsed = CARDGAME_elapsed();
    for (int32_t i = CARD_SPRITES - 1; i >= 0; i--) {
        animate(s, &s->sprites[i], elapsed);
        drawBlink(&s->sprites[i]);
    }
    for (int32_t i = CARD_SPRITES - 1; i >= 0; i--)
        if (s->sprites[i].moving) drawCard(s, &s->sprites[i], elapsed);
    for (int32_t i = CARD_SPRITES - 1; i >= 0; i--)
        if (!s->sprites[i].moving) drawCard(s, &s->sprites[i], elapsed);
}
