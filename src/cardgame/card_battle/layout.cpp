// The card layout animation: which cards the forty sprites show (the table,
// or one pile as a fan) and their growing and shrinking one after another;
// with the panel value refresh, the panels' hiding, the dim flags and the
// screen flashes that effects ask for.
#include "cardgame/card_battle.h"

#include "cardgame/card_ids.h"
#include "engine/system.h"
#include "steps_common.h"

namespace {

// Sprites 0-5 are side 0's row, 6-11 side 1's and those from 12 on the plays of the chain.
// Positions are whole units times 256, so offsets added to them must be scaled the same way.
enum { PLAYS_SPRITE = 12, OPPONENT_ROW = 6, PILE_X = 24 * 256, PILE_Y = 97 * 256 };

// Values of the `which` argument. pileCount treats anything other than the first two as the deck.
enum { PILE_HAND = 0, PILE_DISCARDS = 1, PILE_DECK = 2 };

// The pile each show animation lays out: (side, which) by (id - 5) / 2.
const int16_t ANIM_PILES[6][2] = {{0, PILE_HAND}, {0, PILE_DECK}, {0, PILE_DISCARDS},
                                  {1, PILE_HAND}, {1, PILE_DECK}, {1, PILE_DISCARDS}};

// Used for timing alone: both rows animate side by side, so the longer one decides how long it
// takes.
int32_t longerRow(const CardBattle* b) {
    return b->players[0].slotCount > b->players[1].slotCount ? b->players[0].slotCount : b->players[1].slotCount;
}

int32_t rowUsed(const CardBattle* b, int32_t side) {
    int32_t n = b->players[side].slotCount;
    return n < CARD_ROW_USED ? n : CARD_ROW_USED;
}

int32_t playCount(const CardBattle* b) {
    int32_t n = b->record.playCount;
    return n < 0 ? 0 : n < CARD_CHAIN_PLAYS ? n : CARD_CHAIN_PLAYS;
}

// The cards of a pile, bounded by what the pile can hold.
int32_t pileCount(const CardPile& p, int32_t which, const int16_t** cards) {
    // Returns how many cards may be read and points *cards at the first. The deck's remaining
    // cards begin at deckTop: with a top of 12 they start at deck + 12 and at most CARD_DECK_SIZE
    // - 12 fit. Negative counts become 0.
    int32_t n = 0, room = 0;
    if (which == PILE_HAND) {
        n = p.handCount, room = CARD_HAND_MAX, *cards = p.hand;
    } else if (which == PILE_DISCARDS) {
        n = p.discardCount, room = CARD_DECK_SIZE, *cards = p.discards;
    } else {
        int32_t top = p.deckTop < 0 ? 0 : p.deckTop < CARD_DECK_SIZE ? (int32_t)p.deckTop : (int32_t)CARD_DECK_SIZE;
        n = p.deckCount, room = CARD_DECK_SIZE - top, *cards = p.deck + top;
    }
    return n < 0 ? 0 : n < room ? n : room;
}

// One card is released for each 4 units of `stagger`. Starting it at 4 lets the first card go at
// once, while starting at 0 makes it wait.
void setTiming(CardAnim& a, int32_t time, int32_t stagger, int32_t duration) {
    a.time = time;
    a.shown = 0;
    a.stagger = stagger;
    a.duration = duration;
}

void grow(CardScreen* s, int32_t sprite, bool show) {
    s->scaleSprite(s, sprite, show ? 10 : 5, show ? FULL : 0, FULL);
}

// Sets marks and clears none, and it writes to the table cards' sprites, so CARDGAME_layOutSlots
// calls it after both rows have been placed.
void markPlayTargets(CardScreen* s, const CardBattle* b, int32_t play) {
    for (int32_t side = 0; side < 2; side++)
        for (int32_t pos = 0; pos < rowUsed(b, side); pos++)
            if (CARDGAME_suitsTarget(s, b, b->record.plays[play], side, pos))
                s->sprites[side * OPPONENT_ROW + pos].marks[play] = 1;
}

// Releases the same position in both rows together; a row that is already through is skipped. Once
// the time is up it queues the matching plays animation through `next` instead of ending, so the
// table and the chain run as one sequence.
void runTable(CardBattle* b, CardScreen* s, bool show) {
    CardAnim& a = b->anim;
    if (a.stagger > 3) {
        for (int32_t side = 0; side < 2; side++)
            if (a.shown < rowUsed(b, side)) grow(s, side * OPPONENT_ROW + a.shown, show);
        a.shown++;
        a.stagger -= 4;
    }
    a.time += CARDGAME_elapsed();
    a.stagger += CARDGAME_elapsed();
    if (a.time > a.duration) a.next = show ? CARD_ANIM_SHOW_PLAYS : CARD_ANIM_HIDE_PLAYS;
}

// When showing, a play's gauge opens one release after its card, which is why `shown` may reach
// playCount. With two plays: card 0, then card 1 with gauge 0, then gauge 1. When hiding, card and
// gauge close together.
void runPlays(CardBattle* b, CardScreen* s, bool show) {
    CardAnim& a = b->anim;
    if (a.stagger > 3 && a.shown <= playCount(b)) {
        if (a.shown < playCount(b)) grow(s, PLAYS_SPRITE + a.shown, show);
        if (show && a.shown > 0) s->openGauge(s, a.shown - 1, b->record.plays[a.shown - 1].side);
        if (!show && a.shown < playCount(b)) s->closeGauge(s, a.shown);
        a.shown++;
        a.stagger -= 4;
    }
    a.time += CARDGAME_elapsed();
    a.stagger += CARDGAME_elapsed();
    if (a.time > a.duration) a.current = CARD_ANIM_NONE;
}

// An empty pile still animates one sprite, its empty mark. Unlike the table, the loop can release
// several cards in one call, so a long frame catches up.
void runPile(CardBattle* b, CardScreen* s, bool show) {
    CardAnim& a = b->anim;
    int32_t count = a.count > 1 ? a.count : 1;
    while (a.shown < count && a.shown < CARD_SPRITES && a.stagger > 3) {
        grow(s, a.shown, show);
        a.shown++;
        a.stagger -= 4;
    }
    if (a.time > a.duration) a.current = CARD_ANIM_NONE;
    a.time += CARDGAME_elapsed();
    a.stagger += CARDGAME_elapsed();
}

void startAnim(CardBattle* b, CardBattleItems* items, int32_t id) {
    CardAnim& a = b->anim;
    switch (id) {
        case CARD_ANIM_SHOW_SLOTS:
            CARDGAME_layOutSlots(b, items);
            // With rows of 3 and 5 cards showing lasts 5 * 8 = 40 units, and hiding, below, 25.
            setTiming(a, 3, 4, longerRow(b) * 8);
            for (int i = 0; i < CARD_SPRITES; i++) items->screen->sprites[i].dimmed = a.dimmed[i];
            break;
        case CARD_ANIM_HIDE_SLOTS: setTiming(a, 3, 4, longerRow(b) * 5); break;
        case CARD_ANIM_SHOW_PLAYS: setTiming(a, 3, 4, playCount(b) * 10); break;
        case CARD_ANIM_HIDE_PLAYS: setTiming(a, 3, 4, playCount(b) * 5 + 22); break;
        case CARD_ANIM_LAY_OUT_HAND: CARDGAME_layOutPile(b, items, 0, PILE_HAND); break;
        case CARD_ANIM_LAY_OUT_OPPONENT_HAND: CARDGAME_layOutPile(b, items, 1, PILE_HAND); break;
        default: {
            if (id < CARD_ANIM_SHOW_HAND || id > CARD_ANIM_HIDE_OPPONENT_DISCARDS) return;
            // Show and hide ids alternate and each pair shares a row. Id 9 gives (9 - 5) / 2 = 2,
            // side 0's discards, and lays them out; id 10 gives the same row but only sets count
            // and timing, as the sprites are already there.
            const int16_t* pile = ANIM_PILES[(id - CARD_ANIM_SHOW_HAND) / 2];
            if ((id - CARD_ANIM_SHOW_HAND) % 2 == 0) CARDGAME_layOutPile(b, items, pile[0], pile[1]);
            else CARDGAME_startPileCount(b, items, pile[0], pile[1]);
        }
    }
    // The hide animation directly follows its show id, so this remembers how to undo what is now
    // being shown. The two lay-out ids do not follow that pattern and are corrected in
    // CARDGAME_updateCardAnims.
    a.hide = (uint8_t)(id + 1);
    a.current = (uint8_t)id;
    a.next = 0;
}

}  // namespace

// A queued animation replaces the running one without waiting for it and gets its first frame in
// the same call.
void CARDGAME_updateCardAnims(CardBattle* b, CardBattleItems* items) {
    CardScreen* s = items->screen;
    if (!s) return;
    CardAnim& a = b->anim;
    if (a.next) {
        // An id no animation has is dropped rather than left pending forever.
        if (a.next > CARD_ANIM_LAY_OUT_OPPONENT_HAND) a.next = 0;
        else startAnim(b, items, a.next);
    }
    switch (a.current) {
        case CARD_ANIM_NONE: return;
        case CARD_ANIM_SHOW_SLOTS:
        case CARD_ANIM_HIDE_SLOTS: runTable(b, s, a.current == CARD_ANIM_SHOW_SLOTS); return;
        case CARD_ANIM_SHOW_PLAYS:
        case CARD_ANIM_HIDE_PLAYS: runPlays(b, s, a.current == CARD_ANIM_SHOW_PLAYS); return;
        case CARD_ANIM_LAY_OUT_HAND:
        case CARD_ANIM_LAY_OUT_OPPONENT_HAND:
            // Laying out places the cards with no width and is over in one frame. The id + 1
            // stored by startAnim is not a hide animation here, so the proper one is put in its
            // place.
            a.current = CARD_ANIM_NONE;
            a.hide = a.hide == CARD_ANIM_LAY_OUT_HAND + 1 ? CARD_ANIM_HIDE_HAND : CARD_ANIM_HIDE_OPPONENT_HAND;
            return;
        default: runPile(b, s, a.current % 2 == 1); return;
    }
}

void CARDGAME_layOutSlots(CardBattle* b, CardBattleItems* items) {
    CardScreen* s = items->screen;
    const int32_t* row = CARDGAME_slotRowPositions[SHIFT_PAL_SCREEN ? 1 : 0];
    for (int32_t side = 0; side < 2; side++) {
        for (int32_t i = 0; i < rowUsed(b, side); i++) {
            const CardSlot& slot = b->players[side].slots[i];
            int32_t sprite = side * OPPONENT_ROW + i;
            s->addSprite(s, sprite, row[2 * side] + i * 41 * 256, row[2 * side + 1]);
            s->setSpriteCard(s, sprite, slot.card);
            CardSprite& c = s->sprites[sprite];
            c.ap = (uint8_t)slot.ap;
            c.hp = (uint8_t)slot.hp;
            c.scaleX = 0;
            // Face down applies to side 1's row alone here, and the request is used up by this
            // layout.
            if (side == 1 && b->anim.faceDown) c.visible = 2;
        }
    }
    b->anim.faceDown = 0;
    for (int32_t i = 0; i < playCount(b); i++) {
        const CardPlay& play = b->record.plays[i];
        int32_t sprite = PLAYS_SPRITE + i;
        s->addSprite(s, sprite, (81 + 50 * i) * 256, PILE_Y);
        s->setSpriteCard(s, sprite, play.card);
        CardSprite& c = s->sprites[sprite];
        c.scaleX = 0;
        c.order = (uint8_t)(i + 1);
        c.marks[0] = c.marks[1] = c.marks[2] = 0;
        c.moving = 0;
        // A mark of 1-3 sets entry mark - 1, after the entries were cleared just above; other
        // values leave the play unmarked.
        if (play.mark >= 1 && play.mark <= 3) c.marks[play.mark - 1] = 1;
        markPlayTargets(s, b, i);
    }
}

// Lays out one pile on sprites from 0 up and removes the sprites left over, so nothing of the
// table remains. Five cards take 5 * 4 + 10 = 30 units: 4 per release, then 10 for the last card
// to grow.
void CARDGAME_layOutPile(CardBattle* b, CardBattleItems* items, int32_t side, int32_t which) {
    CardScreen* s = items->screen;
    CardAnim& a = b->anim;
    const int16_t* cards = nullptr;
    int32_t count = pileCount(b->sides[side & 1].pile, which, &cards);
    a.count = count;
    setTiming(a, 0, 0, count * 4 + 10);
    int32_t first = 0;
    if (count > 0) {
        for (int32_t i = 0; i < count && i < CARD_SPRITES; i++) {
            s->addSprite(s, i, PILE_X + s->getHandOffset(s, count, i), PILE_Y);
            s->setSpriteCard(s, i, cards[i]);
            CardSprite& c = s->sprites[i];
            if (a.faceDown) c.visible = 2;
            c.scaleX = 0;
            c.dimmed = a.dimmed[i];
        }
        first = count;
    } else {
        // The empty-pile mark.
        s->addSprite(s, 0, PILE_X, PILE_Y);
        s->sprites[0].visible = 3;
        s->sprites[0].scaleX = 0;
        first = 1;
    }
    for (int32_t i = first; i < CARD_SPRITES; i++) s->removeSprite(s, i);
    a.faceDown = 0;
}

void CARDGAME_startPileCount(CardBattle* b, CardBattleItems*, int32_t side, int32_t which) {
    const int16_t* cards = nullptr;
    b->anim.count = pileCount(b->sides[side & 1].pile, which, &cards);
    setTiming(b->anim, 0, 0, b->anim.count * 4 + 10);
}

void CARDGAME_showPanelValues(CardBattle* b, CardBattleItems* items) {
    CardScreen* s = items->screen;
    for (int32_t side = 0; side < 2; side++) {
        const CardPile& p = b->sides[side].pile;
        for (int32_t k = 0; k < 5; k++) s->setPanelValue(s, side, k, p.points[k]);
        s->setPanelValue(s, side, CARD_PANEL_DECK, p.deckCount);
        s->setPanelValue(s, side, CARD_PANEL_HAND, p.handCount);
        s->setPanelValue(s, side, CARD_PANEL_DISCARDS, p.discardCount);
        s->setPanelValue(s, side, CARD_PANEL_AP, p.apTotal);
        s->setPanelValue(s, side, CARD_PANEL_HP, p.hpTotal);
    }
}

// The first call starts both closings and returns 0 without testing, because the queued animation
// has not begun and `current` could still be NONE. The wait covers the plays too, since hiding the
// slots leads on to hiding them. The caller must enter with subState 0.
int32_t CARDGAME_stepHidePanels(CardBattle* b, CardBattleItems* items) {
    CardScreen* s = items->screen;
    if (b->subState == 0) {
        b->anim.next = CARD_ANIM_HIDE_SLOTS;
        s->closePanels(s);
        b->subState++;
        return 0;
    }
    return s->panels[0].state == 0 && b->anim.current == CARD_ANIM_NONE ? 1 : 0;
}

// A dimAll of 2 dims sprites 0-14, the two rows and three plays; another nonzero value undims them
// and 0 leaves the flags alone. The sprites take the flags over at the next layout.
void CARDGAME_resetSpriteFlags(CardBattle* b) {
    CardAnim& a = b->anim;
    if (a.dimAll)
        for (int i = 0; i < 15; i++) a.dimmed[i] = a.dimAll == 2 ? 1 : 0;
    a.dimAll = 0;
}

// `fade` counts from 1, so request 1 uses row 0. The request is cleared even when its number is
// out of range or no fader is available, so it is tried once and not repeated each frame.
void CARDGAME_startStepFade(CardBattle* b, CardBattleItems* items) {
    if (!b->fade) return;
    if (b->fade <= CARD_FADE_ROWS) {
        const CardFadeColor& c = CARDGAME_fadeColors[b->fade - 1];
        CardFader* f = CARDGAME_replaceFader(items, c.blend);
        if (f) {
            f->setColor(f, c.r, c.g, c.b);
            f->start(f, 0, 0, 0, c.blend == 2 ? 15 : 10, 1);
        }
    }
    b->fade = 0;
}
