// The deck's 40 pictures under the editor's grid, loaded one a frame into
// their cells and drawn with their colour frames.
#include "cardgame/deck_editor.h"

#include "engine/game_state.h"

namespace {

// Loads one place per update while drawing those already reached, then settles in state 2, which
// only draws and which the editor waits for before taking input. A place number gives both the
// screen position and the drawer's cell: with nine columns, place 13 is column 4, row 1. The deck
// is read live but the pictures stay in their cells, so a changed deck needs a new task.
int32_t cellX(int32_t i) { return i % CRDDEK_COLUMNS; }
int32_t cellY(int32_t i) { return i / CRDDEK_COLUMNS; }

void drawCards(DeckCards* s) {
    const int16_t* cards = GAME.decks[s->editor->deck].cards;
    SpriteDrawer* d = deckDrawer(s->depth);
    for (int32_t i = 0; i < s->count; i++) {
        int32_t x = 16 + 32 * cellX(i), y = 58 + 32 * cellY(i);
        const CardImage* image = deckCard(cards[i]);
        if (!image) continue;
        CardDrawer* c = deckCards(s->depth);
        c->setCell(cellX(i), cellY(i));
        // Frame and picture come from two drawers used in turn, so each is made current again
        // before it draws.
        d->bind(d);
        d->draw(deckSheet(), 82 + image->color, x, y);
        c = deckCards(s->depth);
        c->draw(x, y);
    }
}

}  // namespace

DeckCards* STCRDDEK_createDeckCards(DeckEditor* editor) {
    DeckCards* s = (DeckCards*)createTask(STCRDDEK_updateDeckCards, (int32_t)sizeof(DeckCards), 0);
    if (!s) return nullptr;
    s->editor = editor;
    s->layer = MENU_LAYER;
    s->depth = 5;
    return s;
}

void STCRDDEK_updateDeckCards(Task* task, Task**) {
    DeckCards* s = (DeckCards*)task;
    switch (task->state) {
        case TASK_FIRST:
            task->nextState(task);
            s->count = 0;
            return;
        case TASK_RUNNING:
            // Counting first means count 1 loads place 0. At 41 nothing is left to load, and count
            // goes back to 40 so that drawing stays within the deck.
            if (++s->count <= CRDDEK_PLACES) {
                int32_t i = s->count - 1;
                if (deckCard(GAME.decks[s->editor->deck].cards[i])) {
                    CardDrawer* c = deckCards(s->depth);
                    c->setCell(cellX(i), cellY(i));
                    c->loadImage();
                }
            } else {
                task->setState(task, 2);
                s->count = CRDDEK_PLACES;
            }
            drawCards(s);
            return;
        case 2: drawCards(s); return;
    }
}
