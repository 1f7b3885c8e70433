// The card battle screen task: its operation slots (the only way the battle
// moves what is shown), the card image cache and the per-frame order.
#include "cardgame/card_battle.h"

#include <cstring>

#include "cardgame/card_ids.h"
#include "draw.h"
#include "engine/card_drawer.h"
#include "engine/gfx.h"
#include "engine/sound.h"
#include "engine/text_boxes.h"
#include "engine/text_window.h"
#include "steps_common.h"

namespace {

enum : uint32_t {
    SOUND_OPEN = 0x40019,
    SOUND_CLOSE = 0x4001A,
    SOUND_SHIFT = 0x8004603C,
    SOUND_BLINK = 0x4001C,
    SOUND_FLIP = 0x8004613E,
    SOUND_HIT = 0x9C0003,
    SOUND_RECOVER = 0x40014,
};

// Picture and colour table origins. Slot n's picture is in column n / 8, row n % 8, and its colour
// table is on row n of its own column.
enum { IMAGE_AREA_X = 320, IMAGE_AREA_Y = 256, IMAGE_CLUT_X = 768 };

bool inRange(int32_t i, int32_t n) { return i >= 0 && i < n; }

// Operations name sprites, panels, windows and gauges by index; one outside
// its array changes nothing.
CardSprite* sprite(CardScreen* s, int32_t i) { return inRange(i, CARD_SPRITES) ? &s->sprites[i] : nullptr; }
// Yields null for a side other than 0 or 1. Code that flips sides with side ^ 1 relies on this
// test having passed first.
CardPanel* panel(CardScreen* s, int32_t side) { return inRange(side, 2) ? &s->panels[side] : nullptr; }

// Selectors 0-4 pick a points entry and are tested first; the CARD_PANEL_ ones are compared after
// that, and an unknown selector changes nothing. Points and the deck and hand counts are cut to
// one byte, so 256 would be stored as 0.
void setPanelValue(CardScreen* s, int32_t side, int32_t which, int32_t value) {
    CardPanel* p = panel(s, side);
    if (!p) return;
    if (inRange(which, 5)) p->points[which] = (uint8_t)value;
    else if (which == CARD_PANEL_DECK) p->deckCount = (uint8_t)value;
    else if (which == CARD_PANEL_HAND) p->handCount = (uint8_t)value;
    else if (which == CARD_PANEL_DISCARDS) p->discardCount = value;
    else if (which == CARD_PANEL_AP) p->apTotal = (int16_t)value;
    else if (which == CARD_PANEL_HP) p->hpTotal = (int16_t)value;
}

void openGauge(CardScreen* s, int32_t i, int32_t value) {
    if (!inRange(i, CARD_GAUGES)) return;
    CardGauge& g = s->gauges[i];
    g.from = FULL;
    g.to = 0;
    g.value = (int16_t)value;
    g.time = g.duration = 10;
    g.state = 1;
}

// Leaves the value in place, so the gauge still holds its number while it closes.
void closeGauge(CardScreen* s, int32_t i) {
    if (!inRange(i, CARD_GAUGES)) return;
    CardGauge& g = s->gauges[i];
    g.from = g.to = FULL;
    g.time = g.duration = 5;
    g.state = 3;
}

// The index is tested before the sound, so a bad index is silent as well as harmless. The value
// keeps its 32 bits, while layout and position are cut to 16.
void openWindow(CardScreen* s, int32_t i, int32_t layout, int32_t value, int32_t x, int32_t y) {
    if (!inRange(i, CARD_WINDOWS)) return;
    SOUND.playSound(SOUND_OPEN);
    CardWindow& w = s->windows[i];
    w.x = (int16_t)x;
    w.y = (int16_t)y;
    w.from = 0;
    w.to = FULL;
    w.layout = (int16_t)layout;
    w.value = value;
    w.time = w.duration = 12;
    w.state = 1;
}

// Position, layout and value stay as openWindow set them. The close gets a count of 6, half that
// of the opening.
void closeWindow(CardScreen* s, int32_t i) {
    if (!inRange(i, CARD_WINDOWS)) return;
    SOUND.playSound(SOUND_CLOSE);
    CardWindow& w = s->windows[i];
    w.from = w.to = FULL;
    w.time = w.duration = 6;
    w.state = 3;
}

void clearPanelFlags(CardScreen* s) {
    memset(s->panels[0].flags, 0, CARD_PANEL_FLAGS);
    memset(s->panels[1].flags, 0, CARD_PANEL_FLAGS);
}

// Bits come in pairs: bit 2k is flag k of panel 0 and bit 2k + 1 is flag k of panel 1. With bits =
// 6, bit 1 sets flag 0 of panel 1 and bit 2 sets flag 1 of panel 0. Flags are added, not replaced,
// so call clearPanelFlags first for a fresh set.
void setPanelFlags(CardScreen* s, int32_t bits) {
    for (int k = 0; k < CARD_PANEL_FLAGS; k++) {
        if (bits & (1 << (2 * k))) s->panels[0].flags[k] = 1;
        if (bits & (1 << (2 * k + 1))) s->panels[1].flags[k] = 1;
    }
}

// Takes a panel pointer without a null test; callers check the side or pass a fixed element.
void slidePanel(CardPanel* p, int32_t state, int32_t frames) {
    p->state = (int16_t)state;
    p->time = p->duration = (int16_t)frames;
}

// Works on one panel and puts the other in state 0, which drops any slide the other had under way.
// The other's time and duration are not reset.
void closePanel(CardScreen* s, int32_t side) {
    if (!panel(s, side)) return;
    slidePanel(&s->panels[side], 5, 5);
    s->panels[side ^ 1].state = 0;
}

void openPanel(CardScreen* s, int32_t side) {
    if (!panel(s, side)) return;
    slidePanel(&s->panels[side], 4, 10);
    s->panels[side].event = 2;
    s->panels[side ^ 1].state = 0;
}

void closePanels(CardScreen* s) {
    slidePanel(&s->panels[0], 3, 10);
    slidePanel(&s->panels[1], 3, 10);
}

// Both panels slide in, but the event is raised on panel 0 alone; openPanel raises it on whichever
// side it opens.
void openPanels(CardScreen* s) {
    slidePanel(&s->panels[0], 1, 20);
    slidePanel(&s->panels[1], 1, 20);
    s->panels[0].event = 2;
}

// Puts a panel straight at its place with no slide pending. Points, counts, flags and event are
// left alone, so this resets the layout and not the contents.
void placePanel(CardPanel* p, int32_t y, int32_t boxY, int32_t winsY) {
    p->state = p->time = p->duration = 0;
    p->x = 0;
    p->y = (int16_t)y;
    p->boxX = 327;
    p->boxY = (int16_t)boxY;
    p->winsX = 320;
    p->winsY = (int16_t)winsY;
}

void resetPanels(CardScreen* s) {
    placePanel(&s->panels[0], 241, 143, 189);
    placePanel(&s->panels[1], -100, 80, 38);
}

// The icon's scale starts from 0 here and from FULL in closePanelIcon, whatever value an
// unfinished change had reached.
void openPanelIcon(CardScreen* s, int32_t side) {
    CardPanel* p = panel(s, side);
    if (!p) return;
    p->scale.state = 1;
    p->scale.time = p->scale.duration = 12;
    p->scale.value = 0;
}

void closePanelIcon(CardScreen* s, int32_t side) {
    CardPanel* p = panel(s, side);
    if (!p) return;
    p->scale.state = 3;
    p->scale.time = p->scale.duration = 6;
    p->scale.value = FULL;
}

// Up to six cards stand 41 px apart; more share 246 px.
int32_t getHandOffset(CardScreen*, int32_t count, int32_t index) {
    // Offsets are in 1/256 px: 10496 is 41 * 256 and 62976 is 246 * 256. With 8 cards the step is
    // 7872 (30.75 px), so index 7 stands at 55104 (215.25 px). A count of zero or less takes the
    // fixed step, so the division never sees zero.
    int32_t step = count <= 6 ? 10496 : 62976 / count;
    return index * step;
}

void showBlinker(CardScreen* s, int32_t i, int32_t x, int32_t y) {
    if (!inRange(i, CARD_BLINKERS)) return;
    CardBlinker& b = s->blinkers[i];
    // Wiping the whole record first drops the target and timer of an earlier move.
    memset(&b, 0, sizeof b);
    b.state = 1;
    b.x = (int16_t)x;
    b.y = (int16_t)y;
}

// The move begins where the blinker now stands, so a new target can be given midway without a
// jump. The frame count is kept in one byte and must stay within 255.
void startBlinkerMove(CardScreen* s, int32_t i, int32_t frames, int32_t x, int32_t y) {
    if (!inRange(i, CARD_BLINKERS)) return;
    CardBlinker& b = s->blinkers[i];
    b.state = 2;
    b.targetX = (int16_t)x;
    b.targetY = (int16_t)y;
    b.time = b.duration = (uint8_t)frames;
    b.startX = b.x;
    b.startY = b.y;
}

// The message and the menu share a state numbering: 1 opens, 4 confirms and 5 closes, with counts
// of 12, 10 and 6.
void openMessage(CardScreen* s, int32_t message, int32_t prompt, int32_t choice, int32_t place) {
    SOUND.playSound(SOUND_OPEN);
    CardMessageWindow& m = s->message;
    m.time = m.duration = 12;
    m.message = message;
    m.prompt = (uint8_t)prompt;
    m.choice = (int16_t)choice;
    m.place = place & 3;  // a place indexes the table of four
    m.state = 1;
}

void closeMessage(CardScreen* s) {
    SOUND.playSound(SOUND_CLOSE);
    s->message.time = s->message.duration = 6;
    s->message.state = 5;
}

void confirmMessage(CardScreen* s) {
    SOUND.playSound(MENU_SOUND_ANSWER);
    s->message.time = s->message.duration = 10;
    s->message.state = 4;
}

// Changes the choice alone, with no sound and no restart of the window's timer; setMenuRow does
// the same for the menu.
void setMessageChoice(CardScreen* s, int32_t choice) { s->message.choice = (int16_t)choice; }

void openMenu(CardScreen* s, int32_t row) {
    SOUND.playSound(SOUND_OPEN);
    s->menuTime = s->menuDuration = 12;
    s->menuRow = (int16_t)row;
    s->menuState = 1;
}

void closeMenu(CardScreen* s) {
    SOUND.playSound(SOUND_CLOSE);
    s->menuTime = s->menuDuration = 6;
    s->menuState = 5;
}

void confirmMenu(CardScreen* s) {
    SOUND.playSound(MENU_SOUND_ANSWER);
    s->menuTime = s->menuDuration = 10;
    s->menuState = 4;
}

void setMenuRow(CardScreen* s, int32_t row) { s->menuRow = (int16_t)row; }

// Records the current position as the start, so a card redirected midway goes on from where it is.
// The caller sets the state, which decides the kind of movement. Positions are in the 1/256 px
// units of getHandOffset.
void moveSetUp(CardSprite* c, int32_t frames, int32_t x, int32_t y) {
    c->targetX = x;
    c->targetY = y;
    c->time = c->duration = frames;
    c->startX = c->x;
    c->startY = c->y;
}

void startMove(CardScreen* s, int32_t i, int32_t frames, int32_t x, int32_t y) {
    CardSprite* c = sprite(s, i);
    if (!c) return;
    SOUND.playSound(SOUND_SHIFT);
    c->state = 2;
    moveSetUp(c, frames, x, y);
}

// Same set-up as startMove but in state 3 and without the sound.
void startSlide(CardScreen* s, int32_t i, int32_t frames, int32_t x, int32_t y) {
    CardSprite* c = sprite(s, i);
    if (!c) return;
    c->state = 3;
    moveSetUp(c, frames, x, y);
}

// Scale is put back to FULL at once, so a card that was being resized starts its flight at normal
// size.
void startFly(CardScreen* s, int32_t i, int32_t frames, int32_t x, int32_t y) {
    CardSprite* c = sprite(s, i);
    if (!c) return;
    c->state = 5;
    c->growTime = 16;
    c->scaleX = c->scaleY = FULL;
    moveSetUp(c, frames, x, y);
}

// The wipe also clears the card data, so call setSpriteCard after this and not before. Scale and
// target scale are both FULL, which leaves no resize pending.
void addSprite(CardScreen* s, int32_t i, int32_t x, int32_t y) {
    CardSprite* c = sprite(s, i);
    if (!c) return;
    memset(c, 0, sizeof *c);
    c->visible = 1;
    c->state = 1;
    c->x = x;
    c->y = y;
    c->scaleX = c->scaleY = c->targetScaleX = c->targetScaleY = FULL;
    c->slot = (int16_t)i;
}

// With frames = 0 the cards are created in place, which discards their old contents; otherwise the
// existing sprites 0 to count - 1 move there. For count = 3 and x = 0 they stand at 0, 10496 and
// 20992. Spacing uses the full count even when the loop stops at CARD_SPRITES.
void dealSprites(CardScreen* s, int32_t frames, int32_t count, int32_t x, int32_t y) {
    for (int32_t i = 0; i < count && i < CARD_SPRITES; i++) {
        int32_t at = x + getHandOffset(s, count, i);
        if (frames) startMove(s, i, frames, at, y);
        else addSprite(s, i, at, y);
    }
}

// Clears just these three fields; the rest stays stale until addSprite wipes the record.
void removeSprite(CardScreen* s, int32_t i) {
    CardSprite* c = sprite(s, i);
    if (!c) return;
    c->state = 0;
    c->visible = 0;
    c->index = 0;
}

void startBlink(CardScreen* s, int32_t i) {
    CardSprite* c = sprite(s, i);
    if (!c) return;
    SOUND.playSound(SOUND_BLINK);
    c->state = 11;
    c->time = c->duration = 0;
}

// Prepares a resize from the present scale but sets neither state nor timer, so something else has
// to run it. scaleSprite supplies both.
void setSpriteScale(CardScreen* s, int32_t i, int32_t sx, int32_t sy) {
    CardSprite* c = sprite(s, i);
    if (!c) return;
    c->targetScaleX = (int16_t)sx;
    c->targetScaleY = (int16_t)sy;
    c->startScaleX = c->scaleX;
    c->startScaleY = c->scaleY;
}

void scaleSprite(CardScreen* s, int32_t i, int32_t frames, int32_t sx, int32_t sy) {
    CardSprite* c = sprite(s, i);
    if (!c) return;
    setSpriteScale(s, i, sx, sy);
    c->time = c->duration = frames;
    c->state = 2;
    c->moving = 1;
    // State 2 is also the state of startMove, so the target is set to the card's own position:
    // this resize asks for no travel.
    c->targetX = c->x;
    c->targetY = c->y;
}

// Time counts from 0 here, unlike moves, which load it with the frame count. Any resize or move
// flag is dropped so the flip starts at full size.
void startFlip(CardScreen* s, int32_t i) {
    CardSprite* c = sprite(s, i);
    if (!c) return;
    SOUND.playSound(SOUND_FLIP);
    c->state = 4;
    c->time = c->duration = 0;
    c->scaleX = c->scaleY = FULL;
    c->moving = 0;
}

// Shared start of the effects that play on a card in place: it saves the current position as the
// start, zeroes the timer and clears the moving flag. The card pointer must not be null; callers
// check it.
void startHold(CardSprite* c, int32_t state, int32_t effect) {
    c->state = (uint8_t)state;
    c->time = c->duration = 0;
    c->effect = (uint8_t)effect;
    c->moving = 0;
    c->startX = c->x;
    c->startY = c->y;
}

void startJitter(CardScreen* s, int32_t i) {
    CardSprite* c = sprite(s, i);
    if (!c) return;
    SOUND.playSound(SOUND_HIT);
    c->scaleX = c->scaleY = FULL;
    startHold(c, 6, 1);
}

// Differs from startJitter in its state and in leaving the scale as it is.
void startShake(CardScreen* s, int32_t i) {
    CardSprite* c = sprite(s, i);
    if (!c) return;
    SOUND.playSound(SOUND_HIT);
    startHold(c, 7, 1);
}

void startRecovery(CardScreen* s, int32_t i) {
    CardSprite* c = sprite(s, i);
    if (!c) return;
    SOUND.playSound(SOUND_RECOVER);
    startHold(c, 8, 2);
}

// Only 1 selects the second effect; every other value falls to the first. Neither plays a sound
// here.
void startEffect(CardScreen* s, int32_t i, int32_t which) {
    CardSprite* c = sprite(s, i);
    if (!c) return;
    if (which == 1) startHold(c, 10, 4);
    else startHold(c, 9, 3);
}

// Here i names the sprite and slot names an entry in the card table. Both are checked before
// anything is written, so a bad slot leaves the sprite with its previous card.
void setSpriteCard(CardScreen* s, int32_t i, int32_t slot) {
    CardSprite* c = sprite(s, i);
    const CardImage* card = cardRecordOfSlot(s, slot);
    if (!c || !card) return;
    c->index = (int16_t)slot;
    c->ap = card->ap;
    c->hp = card->hp;
    c->points = card->points;
    // A colour outside 1-6 (a damaged or modded record) picks no frame.
    c->color = cardColorValid(card->color) ? (int16_t)(card->color - 1) : -1;
    c->isKind16 = card->kind == 16;
}

// Gives 0 when the slot has no card. The record's colour is returned unchecked, so it can lie
// outside 1-6.
int32_t getCardColor(CardScreen* s, int32_t slot) {
    const CardImage* card = cardRecordOfSlot(s, slot);
    return card ? card->color : 0;
}

int32_t loadImage(CardDrawer* drawer, int16_t* ids, int32_t slot, int32_t id) {
    // The id is stored before the card is looked up, so the slot keeps its id even when no image
    // is loaded.
    ids[slot] = (int16_t)id;
    drawer->setCard(cardNumberOf(id));
    // Eight pictures fill a column of 256 rows, then the next column starts 16 further right. Slot
    // 13 goes to x = 336, y = 416, with its colour table at y = 269.
    drawer->setImagePos(IMAGE_AREA_X + 16 * (slot / 8), IMAGE_AREA_Y + 32 * (slot % 8));
    drawer->setClutPos(IMAGE_CLUT_X, IMAGE_AREA_Y + slot);
    drawer->setCell(0, 0);
    if (!drawer->card) return 0;
    drawer->loadImage();
    return 1;
}

int32_t loadCardImages(CardScreen*, int16_t* ids, const int16_t* playerDeck, const int16_t* opponentDeck) {
    // The global drawer is saved and put back because the one used here is a local: CARD_DRAWER
    // must not be left pointing at it after the return. An early exit added below would have to
    // restore it too.
    CardDrawer* previous = CARD_DRAWER;
    CardDrawer drawer;
    initCardDrawer(&drawer);
    int32_t loaded = 0, slot = 0;
    // Slots are handed out in a fixed order: player deck, opponent deck, common cards, other
    // cards. A failed load still uses up its slot, so later cards keep their numbers, and the
    // return value counts the successes.
    for (int i = 0; i < CARD_DECK_SIZE; i++) loaded += loadImage(&drawer, ids, slot++, playerDeck[i]);
    for (int i = 0; i < CARD_DECK_SIZE; i++) loaded += loadImage(&drawer, ids, slot++, opponentDeck[i]);
    for (int16_t id : CARDGAME_commonCards) loaded += loadImage(&drawer, ids, slot++, id);
    for (int16_t id : CARDGAME_otherCards) loaded += loadImage(&drawer, ids, slot++, id);
    CARD_DRAWER = previous;
    return loaded;
}

void firstFrame(Task* task, CardScreenItems* items) {
    task->setState(task, TASK_RUNNING);
    items->cursor = createCursor(CARD_SCREEN_LAYER, 0, 0, 0);
    if (items->cursor) items->cursor->setVisible(items->cursor, 0);
    // Holds the addresses of the item fields, so one loop can create all 13 windows and store each
    // in its own place.
    TextWindow** windows[13] = {&items->texts[0],     &items->texts[1],     &items->texts[2],     &items->panelTexts[0],
                                &items->panelTexts[1], &items->moreTexts[0], &items->moreTexts[1], &items->moreTexts[2],
                                &items->moreTexts[3], &items->moreTexts[4], &items->moreTexts[5], &items->moreTexts[6],
                                &items->moreTexts[7]};
    for (TextWindow** w : windows) *w = createTextWindow(CARD_SCREEN_LAYER, 1, 0, 0);
    const struct {
        int index;
        uint8_t lines;
    } lines[] = {{1, 3}, {5, 3}, {6, 5}, {7, 2}};
    // Creation may have given null, so each window is tested before its line count is set. Text
    // windows not in the table keep the count they were created with.
    for (const auto& l : lines)
        if (items->moreTexts[l.index]) items->moreTexts[l.index]->setLines(items->moreTexts[l.index], l.lines);
}

}  // namespace

const CardImage* cardRecordOfSlot(const CardScreen* s, int32_t slot) { return CARDGAME_cardOfSlot(s->cards, slot); }

// Looks up the record for the id in a slot, using a temporary drawer and restoring the global one.
// Returns null for a slot out of range or an id with no card, so callers must test the result. The
// array needs CARD_IMAGE_SLOTS entries.
const CardImage* CARDGAME_cardOfSlot(const int16_t* cards, int32_t slot) {
    if (!inRange(slot, CARD_IMAGE_SLOTS)) return nullptr;
    CardDrawer* previous = CARD_DRAWER;
    CardDrawer drawer;
    initCardDrawer(&drawer);
    drawer.setCard(cardNumberOf(cards[slot]));
    const CardImage* card = drawer.card;
    CARD_DRAWER = previous;
    return card;
}

int32_t CARDGAME_elapsed() { return GFX.funcs.getFrameTime(); }

// Returns null if the task can't be created. The screen keeps the cards pointer without copying
// the array, so the array must outlive the screen.
CardScreen* CARDGAME_createScreen(int16_t* cards) {
    Task* task = createTask(CARDGAME_updateScreen, sizeof(CardScreen), sizeof(CardScreenItems));
    if (!task) return nullptr;
    // The task block is allocated at CardScreen's size and seen through both types, which requires
    // the Task part to sit at the start of CardScreen.
    CardScreen* s = reinterpret_cast<CardScreen*>(task);
    s->cards = cards;
    // These functions are local to this source, so callers reach them through the slots filled
    // here. A new operation needs its own assignment.
    s->setPanelValue = setPanelValue;
    s->openGauge = openGauge;
    s->closeGauge = closeGauge;
    s->openWindow = openWindow;
    s->closeWindow = closeWindow;
    s->clearPanelFlags = clearPanelFlags;
    s->setPanelFlags = setPanelFlags;
    s->closePanel = closePanel;
    s->openPanel = openPanel;
    s->closePanels = closePanels;
    s->openPanels = openPanels;
    s->resetPanels = resetPanels;
    s->openPanelIcon = openPanelIcon;
    s->closePanelIcon = closePanelIcon;
    s->getHandOffset = getHandOffset;
    s->showBlinker = showBlinker;
    s->startBlinkerMove = startBlinkerMove;
    s->openMessage = openMessage;
    s->closeMessage = closeMessage;
    s->confirmMessage = confirmMessage;
    s->setMessageChoice = setMessageChoice;
    s->openMenu = openMenu;
    s->closeMenu = closeMenu;
    s->confirmMenu = confirmMenu;
    s->setMenuRow = setMenuRow;
    s->dealSprites = dealSprites;
    s->startMove = startMove;
    s->startSlide = startSlide;
    s->startFly = startFly;
    s->addSprite = addSprite;
    s->removeSprite = removeSprite;
    s->startBlink = startBlink;
    s->setSpriteScale = setSpriteScale;
    s->scaleSprite = scaleSprite;
    s->startFlip = startFlip;
    s->startJitter = startJitter;
    s->startShake = startShake;
    s->startRecovery = startRecovery;
    s->startEffect = startEffect;
    s->setSpriteCard = setSpriteCard;
    s->getCardColor = getCardColor;
    s->loadCardImages = loadCardImages;
    return s;
}

void CARDGAME_updateScreen(Task* task, Task** children) {
    CardScreen* s = reinterpret_cast<CardScreen*>(task);
    CardScreenItems* items = reinterpret_cast<CardScreenItems*>(children);
    // The first call just creates the cursor and text windows and returns; time and the updates
    // start with the next call. In any state other than running, the screen stands still.
    if (task->state == TASK_FIRST) {
        firstFrame(task, items);
        return;
    }
    if (task->state != TASK_RUNNING) return;
    s->time += (uint32_t)CARDGAME_elapsed();
    // Cleared ahead of the updates so that no flag carries over from the previous frame.
    s->spriteFlags = 0;
    CARDGAME_updateBlinkers(s);
    CARDGAME_updateMenuWindow(s, items);
    CARDGAME_updateMessageWindow(s, items);
    CARDGAME_updateWindows(s, items);
    CARDGAME_updateSprites(s, items);
    CARDGAME_updateGauges(s);
    CARDGAME_updateBackground(s);
    CARDGAME_updatePanels(s, items);
}
