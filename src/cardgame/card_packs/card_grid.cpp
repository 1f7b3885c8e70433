// The row of six card pictures the shop shows: slot covers turn in one by
// one, the new pictures load under them, the covers flash away; hiding takes
// the pictures away from the right and ends the grid.
#include "cardgame/card_shop.h"
#include "cardgame/card_panel.h"

#include "engine/gfx.h"
#include "engine/sound.h"

namespace {

// Runs the picture grid as a task that holds two card lists, the current one and the previous one.
// setCards moves the current list to prevCards, stores the new one and enters state 2, where
// turnIn covers the old pictures, loads the new ones and flashes the covers off before moving to
// state 1. There, hiding takes pictures away once hideCards has set substate 1, and then ends the
// task. Loading and drawing both put slot i in cell i and stop at the first number outside 1 to
// 1023, so they have to stay in step.
enum { SOUND_COVER = (int32_t)0x800460BD, SOUND_LOADED = 0x4001C, LAST_FLASH = 10, CARD_NUMBER_MAX = 1023 };

bool endsRow(int32_t card) { return card < 1 || card > CARD_NUMBER_MAX; }

void drawCovers(CardPackGrid* g) {
    SpriteDrawer* d = cshopDrawer(g->depth - 1);
    d->setClutRow(g->frame);
    for (int32_t i = 0; i < g->turned; i++) d->draw(cshopSheet(), 6, 35 + 42 * (i % 6), 68 + 54 * (i / 6));
    d->setClutRow(0);
}

// AP or HP in the small numerals: the tens left out when 0.
void drawValue(SpriteDrawer* d, int32_t value, int32_t x, int32_t y) {
    // 35 draws sprites 33 and 35; 7 draws just sprite 37, still at x + 7, so the units stay lined
    // up.
    if (value / 10 % 10) d->draw(cshopSheet(), 30 + value / 10 % 10, x, y);
    d->draw(cshopSheet(), 30 + value % 10, x + 7, y);
}

void drawCards(CardPackGrid* g, const int32_t* cards) {
    for (int32_t i = 0; i < g->shown && i < CRDSHP_PAGE; i++) {
        if (endsRow(cards[i])) break;
        int32_t x = 42 * (i % 6), y = 54 * (i / 6);
        const CardImage* image = cshopCard(cards[i]);
        // A card without a picture leaves a gap, while a number out of range ends the row.
        if (!image) continue;
        // No card number is passed from here on, so the cshopCard lookup has to come first.
        CardDrawer* c = cshopCards(g->depth);
        c->setCell(0, i);
        c->draw(x + 39, y + 70);
        int32_t kind = c->getKind();
        SpriteDrawer* d = cshopDrawer(g->depth);
        if (kind != 0) {
            d->draw(cshopSheet(), 29, x + 39, y + 101);
        } else {
            drawValue(d, image->ap, x + 39, y + 101);
            d->draw(cshopSheet(), 28, x + 53, y + 101);
            drawValue(d, image->hp, x + 58, y + 101);
        }
        d->draw(cshopSheet(), image->color - 1, x + 35, y + 68);
    }
}

void turnIn(CardPackGrid* g) {
    Task* t = &g->task;
    switch (t->substate) {
        default:
            if (++g->turned > 5) {
                g->turned = 6;
                t->substate = 2;
            } else {
                t->nextSubstate(t);
                t->counter = cardNow();
            }
            SOUND.playSound(SOUND_COVER);
            break;
        case 1:
            // The next cover follows when step leads back to the default branch.
            if (cardNow() - t->counter >= 2) t->substate = t->step;
            break;
        case 2:
            // Loading waits until all six covers are up, so the swap happens behind them.
            STCRDSHP_loadIcons(g->cards);
            g->shown = CRDSHP_PAGE;
            g->time = cardNow();
            t->nextSubstate(t);
            SOUND.playSound(SOUND_LOADED);
            break;
        case 3:
            if (cardNow() - g->time >= 2) {
                g->time = cardNow();
                if (++g->frame > LAST_FLASH) t->setState(t, 1);
            }
            break;
    }
    drawCovers(g);
    // The state test matters on the call that ends the flash: setState has left state 2, and the
    // new cards must stay up whatever the substate now is.
    drawCards(g, t->substate <= 2 && t->state == 2 ? g->prevCards : g->cards);
}

void hiding(CardPackGrid* g) {
    Task* t = &g->task;
    if (t->substate == 1) {
        // shown counts slots, not cards, so a short row takes as many steps to hide as a full one.
        if (g->shown > 0) {
            g->shown--;
            t->nextSubstate(t);
            t->counter = cardNow();
        } else {
            t->setState(t, TASK_DESTROY);
        }
    } else if (t->substate == 2 && cardNow() - t->counter >= 2) {
        t->substate = 1;
    }
}

}  // namespace

CardPackGrid* STCRDSHP_createGrid(CardShop* owner, const int32_t* cards) {
    CardPackGrid* g = (CardPackGrid*)createTask(STCRDSHP_updateGrid, (int32_t)sizeof(CardPackGrid), 0);
    if (!g) return nullptr;
    g->setCards = STCRDSHP_setCards;
    g->hide = STCRDSHP_hideCards;
    g->layer = MENU_LAYER;
    g->depth = 6;
    g->owner = owner;
    for (int32_t i = 0; i < CRDSHP_PAGE; i++) g->cards[i] = cards[i];
    return g;
}

void STCRDSHP_updateGrid(Task* task, Task**) {
    CardPackGrid* g = (CardPackGrid*)task;
    switch (task->state) {
        case TASK_FIRST: {
            task->nextState(task);
            int32_t own[CRDSHP_PAGE];
            for (int32_t i = 0; i < CRDSHP_PAGE; i++) own[i] = g->cards[i];
            g->setCards(g, own);
            return;
        }
        case 1:
            hiding(g);
            // hiding may just have ended the task, and then nothing more is drawn.
            if (task->state == 1) drawCards(g, g->cards);
            return;
        case 2: turnIn(g); return;
    }
}

void STCRDSHP_setCards(CardPackGrid* g, const int32_t* cards) {
    for (int32_t i = 0; i < CRDSHP_PAGE; i++) {
        g->prevCards[i] = g->cards[i];
        g->cards[i] = cards[i];
    }
    g->turned = 0;
    g->frame = 0;
    g->task.setState(&g->task, 2);
}

// This works in state 1; in state 2 the same substate is turnIn's wait between covers.
void STCRDSHP_hideCards(CardPackGrid* g) { g->task.setSubstate(&g->task, 1); }

void STCRDSHP_loadIcons(const int32_t* cards) {
    for (int32_t i = 0; i < CRDSHP_PAGE; i++) {
        if (endsRow(cards[i])) break;
        if (!cshopCard(cards[i])) continue;
        CardDrawer* c = cshopCards(6);
        c->setCell(0, i);
        c->loadImage();
    }
}
