// The album's card grid: one page of twelve slots; a page turn covers the
// old slots one by one, loads the new page's pictures and fades the covers
// away to reveal them.
#include "cardgame/album.h"
#include "cardgame/card_panel.h"

#include "engine/gfx.h"
#include "engine/sound.h"
#include "pc/ext_tables.h"

namespace {

enum { TURNING = 2, SOUND_CARDS = 0x4001C, COVER = 6, LAST_FRAME = 10 };


int32_t frameX(int32_t slot) { return 42 * (slot % ALBUM_COLUMNS) + 35; }
int32_t frameY(int32_t slot) { return 54 * (slot / ALBUM_COLUMNS) + 50; }

// Loads each card's picture into the cell of its slot. drawCards picks the same cell later without
// loading, so the two must agree. Card numbers rise with the slot, so the first one past the end
// stops the loop.
void loadIcons(CardAlbumGrid* g) {
    CardDrawer* d = albumCards(g->depth);
    for (int32_t slot = 0; slot < ALBUM_SLOTS; slot++) {
        int32_t card = g->first + slot;
        if (card >= pcCardTotal()) break;
        d->setCard(card);
        d->setCell(slot % ALBUM_COLUMNS, slot / ALBUM_COLUMNS);
        d->loadImage();
    }
}

void drawTurningSlots(CardAlbumGrid* g) {
    SpriteDrawer* d = albumDrawer(5);
    for (int32_t slot = 0; slot < g->turned && slot < ALBUM_SLOTS; slot++) {
        int32_t card = g->first + slot;
        // A cover over a seen card, or over a slot past the last card, takes the fading colour
        // rows. An unseen card stays on row 0, so its cover remains.
        d->setClutRow(card >= pcCardTotal() || albumCardSeen(card) ? g->frame : 0);
        d->draw(albumSheet(), COVER, frameX(slot), frameY(slot));
    }
    d->setClutRow(0);
}

void drawNumber(SpriteDrawer* d, int32_t value, int32_t x, int32_t y) {
    // Draws two digits at most and no leading zero: 47 gives frames 34 and 37, while 7 gives frame
    // 37 alone at x + 7.
    if (value / 10 % 10) d->draw(albumSheet(), 30 + value / 10 % 10, x, y);
    d->draw(albumSheet(), 30 + value % 10, x + 7, y);
}

void drawCards(CardAlbumGrid* g, int32_t previous) {
    int32_t first = previous ? g->prevFirst : g->first;
    SpriteDrawer* d = albumDrawer(g->depth);
    for (int32_t slot = 0; slot < g->shown && slot < ALBUM_SLOTS; slot++) {
        int32_t card = first + slot;
        if (card >= pcCardTotal()) break;
        if (!albumCardSeen(card)) {
            d->draw(albumSheet(), COVER, frameX(slot), frameY(slot));
            continue;
        }
        int32_t x = 42 * (slot % ALBUM_COLUMNS), y = 54 * (slot / ALBUM_COLUMNS);
        CardDrawer* cards = albumCards(g->depth);
        const CardImage* image = albumCard(card);
        cards->setCell(slot % ALBUM_COLUMNS, slot / ALBUM_COLUMNS);
        cards->draw(x + 39, y + 52);
        // The picture was drawn with the card drawer bound, so the sprite drawer must be bound
        // again for the numbers and the frame.
        d->bind(d);
        if (!image) continue;
        if (cards->getKind() != 0) {
            d->draw(albumSheet(), 29, x + 39, y + 83);
        } else {
            drawNumber(d, image->ap, x + 39, y + 83);
            d->draw(albumSheet(), 28, x + 53, y + 83);
            drawNumber(d, image->hp, x + 58, y + 83);
        }
        // A colour of 0 has no frame sprite before the first.
        if (image->color > 0) d->draw(albumSheet(), image->color - 1, frameX(slot), frameY(slot));
    }
}

void updateHiding(CardAlbumGrid* g) {
    Task* t = &g->task;
    // Substates 1 and 2 take turns: one slot goes, from the last backwards, then at least 2 ticks
    // pass. When none is left the grid destroys itself.
    if (t->substate == 1) {
        if (g->shown > 0) {
            g->shown--;
            t->setSubstate(t, 2);
            t->counter = cardNow();
        } else {
            t->setState(t, TASK_DESTROY);
        }
    } else if (t->substate == 2 && cardNow() - t->counter >= 2) {
        t->setSubstate(t, 1);
    }
}

void turn(CardAlbumGrid* g) {
    Task* t = &g->task;
    switch (t->substate) {
        case 0:
            // Covers one more slot each time round, with a wait in substate 1 between. The twelfth
            // step makes turned 12, which ends the covering.
            if (++g->turned > 11) {
                g->turned = ALBUM_SLOTS;
                t->setSubstate(t, 2);
            } else {
                t->setSubstate(t, 1);
                t->counter = cardNow();
            }
            break;
        case 1:
            if (cardNow() - t->counter > 1) t->setSubstate(t, 0);
            break;
        case 2:
            // Comes after all twelve slots are covered, so the change of pictures is not seen. The
            // substate becomes 3 in this same step, so the draw below already uses the new page.
            loadIcons(g);
            g->shown = ALBUM_SLOTS;
            g->time = cardNow();
            t->setSubstate(t, 3);
            if (STCRDABM_pageHasCards(g)) SOUND.playSound(SOUND_CARDS);
            break;
        case 3:
            if (cardNow() - g->time >= 2) {
                g->time = cardNow();
                // Frames 1 to 10 fade the covers, at least 2 ticks apart. The eleventh step ends
                // the turn and returns, so the covers are not drawn again.
                if (++g->frame > LAST_FRAME) {
                    t->setState(t, TASK_RUNNING);
                    drawCards(g, 0);
                    return;
                }
            }
            break;
    }
    drawTurningSlots(g);
    drawCards(g, t->substate < 3);
}

}  // namespace

CardAlbumGrid* STCRDABM_createGrid(CardAlbum* album) {
    CardAlbumGrid* g = (CardAlbumGrid*)createTask(STCRDABM_updateGrid, (int32_t)sizeof(CardAlbumGrid), 0);
    if (!g) return nullptr;
    g->album = album;
    g->layer = MENU_LAYER;
    g->depth = 6;
    g->setPage = STCRDABM_setPage;
    g->hide = STCRDABM_hideCards;
    return g;
}

void STCRDABM_setPage(CardAlbumGrid* g, int32_t first) {
    // Must be saved before first changes: the old page is still drawn while its slots are being
    // covered.
    g->prevFirst = g->first;
    g->first = first;
    g->turned = 0;
    g->frame = 0;
    g->task.setState(&g->task, TURNING);
}

// Works in TASK_RUNNING, where substate 1 starts updateHiding. During a turn the same number is
// the wait between two covers.
void STCRDABM_hideCards(CardAlbumGrid* g) { g->task.setSubstate(&g->task, 1); }

int32_t STCRDABM_pageHasCards(CardAlbumGrid* g) {
    for (int32_t slot = 0; slot < ALBUM_SLOTS; slot++) {
        int32_t card = g->first + slot;
        if (card >= pcCardTotal() || albumCardSeen(card)) return 1;
    }
    return 0;
}

void STCRDABM_updateGrid(Task* task, Task** children) {
    CardAlbumGrid* g = (CardAlbumGrid*)task;
    switch (task->state) {
        case TASK_FIRST:
            task->nextState(task);
            g->first = 1;
            // Sets TURNING over the state chosen just above, so the first page is turned in like
            // any other.
            STCRDABM_setPage(g, 1);
            return;
        case TURNING: turn(g); return;
        case TASK_RUNNING:
            updateHiding(g);
            if (task->state == TASK_RUNNING) drawCards(g, 0);
            return;
    }
}
