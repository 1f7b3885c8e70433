// The player's choice of one of the three saved decks before the first
// round: the prompt, the three deck windows opening one after another, the
// marker moved with up and down, the confirmed deck loaded into both piles.
#include "cardgame/card_battle.h"

#include "draw.h"
#include "engine/card_drawer.h"
#include "engine/game_state.h"
#include "engine/pad.h"
#include "engine/sound.h"
#include "engine/text_window.h"
#include "steps_common.h"

namespace {

// LAST_STEP ends the sequence in CARDGAME_chooseDeck. TEXTS is one text window for the deck name
// plus six for the colour counts.
enum { LAST_STEP = 21, TEXTS = 7 };
enum : int32_t { SOUND_OPEN = 0x40019, SOUND_CLOSE = 0x4001A };
enum { FRAME_WINDOW = 69, FRAME_BORDER = 70, FRAME_MARKER = 71 };

// The item slot holds a pointer to the window's task member, so this cast needs task to stay at
// the start of CardDeckWindow. An empty slot comes back as null, which callers test.
CardDeckWindow* deckWindow(CardBattleItems* items, int32_t i) {
    return reinterpret_cast<CardDeckWindow*>(items->deckWindows[i]);
}
CardMarker* marker(CardBattleItems* items) { return reinterpret_cast<CardMarker*>(items->marker); }

// A window still in the slot is destroyed before the new one is stored, since the slot is the only
// handle kept here. The stored pointer is what deckWindow() later casts back.
void openDeckWindow(CardBattleItems* items, int32_t i) {
    SOUND.playSound(SOUND_OPEN);
    if (items->deckWindows[i]) items->deckWindows[i]->destroy(items->deckWindows[i]);
    items->deckWindows[i] = &CARDGAME_createDeckWindow(i, CARDGAME_deckWindowPos[i][0], CARDGAME_deckWindowPos[i][1])->task;
}

void closeDeckWindow(CardBattleItems* items, int32_t i) {
    SOUND.playSound(SOUND_CLOSE);
    if (CardDeckWindow* w = deckWindow(items, i)) w->close(w);
}

// Scale still to go over a countdown, 0 once it has run out.
int16_t scaleLeft(int32_t time, int32_t duration) { return (int16_t)(duration > 0 ? time * FULL / duration : 0); }

// Palette rows for the border of the confirmed deck, up to 3 and back, each held for two frames,
// so one pass takes 14 frames.
const uint8_t BLINK_ROWS[7] = {0, 1, 2, 3, 2, 1, 0};

// The colour of a stored card number, as the card drawer reads it (0: none).
int32_t colorOfNumber(int32_t number) {
    // A drawer is set up only to look the card up, and CARD_DRAWER is put back so that the
    // caller's drawer is current again and the global never keeps the address of this local.
    CardDrawer* previous = CARD_DRAWER;
    CardDrawer drawer;
    initCardDrawer(&drawer);
    drawer.setCard(number);
    const int32_t color = drawer.card ? drawer.card->color : 0;
    CARD_DRAWER = previous;
    return color;
}

// Adds the frame time; true (and the next step) once n frames have passed.
bool waitPhaseStep(CardBattle* b, int32_t n) {
    // Time beyond n is dropped, not carried over: at 2 frames per call, a wait of 11 ends on the
    // sixth call with 12. Resetting to 0 here is what lets the next wait start cleanly.
    b->phaseTime += CARDGAME_elapsed();
    if (b->phaseTime < n) return false;
    b->phaseTime = 0;
    b->phaseStep++;
    return true;
}

// Moves accept fresh presses and repeats, but confirming needs a fresh press, so a held button
// cannot confirm by repeating. Up is tested before down and both before confirm, so a move in the
// same frame wins even at the end of the list. The choice stays within 0 to 2 and does not wrap.
void readChoice(CardBattle* b) {
    const uint16_t pressed = PAD.getPressed(0), moved = pressed | PAD.getRepeated(0);
    if (moved & BUTTON_UP) {
        if (b->deckChoice > 0) {
            b->deckChoice--;
            SOUND.playSound(MENU_SOUND_MOVE);
        }
    } else if (moved & BUTTON_DOWN) {
        if (b->deckChoice <= 1) {
            b->deckChoice++;
            SOUND.playSound(MENU_SOUND_MOVE);
        }
    } else if (pressed & BUTTON_CONFIRM) {
        SOUND.playSound(MENU_SOUND_CONFIRM);
        b->phaseStep++;
    }
}

}  // namespace

// Handles one step per call and returns 0 until the last. Steps 1, 3 and 5 open windows 0, 1 and
// 2, step 9 waits for the player, and 13, 15 and 17 close the windows again; the even steps
// between are mostly timed waits. Step 21 returns 1 without advancing, so the caller must stop
// there or the deck is loaded again.
int32_t CARDGAME_chooseDeck(CardBattle* b, CardBattleItems* items) {
    CardScreen* s = items->screen;
    switch (b->phaseStep) {
        case 1:
            s->openWindow(s, 5, 5, 65, 0, 38);
            openDeckWindow(items, 0);
            b->phaseStep++;
            return 0;
        case 3:
        case 5:
            // Step 3 gives window 1 and step 5 gives window 2.
            openDeckWindow(items, (b->phaseStep - 1) / 2);
            b->phaseStep++;
            return 0;
        case 7:
            if (items->marker) items->marker->destroy(items->marker);
            items->marker = &CARDGAME_createMarker(CARDGAME_deckWindowPos[0][0], CARDGAME_deckWindowPos[0][1])->task;
            b->phaseStep++;
            return 0;
        case 8:
            // The choice is reset just before step 9 first reads it, matching the marker, which
            // was created at window 0.
            if (waitPhaseStep(b, 11)) b->deckChoice = 0;
            return 0;
        case 9:
            readChoice(b);
            if (CardMarker* m = marker(items))
                m->setPos(m, CARDGAME_deckWindowPos[b->deckChoice][0], CARDGAME_deckWindowPos[b->deckChoice][1]);
            // True only in the frame where readChoice confirmed. The blink and the faster marker
            // are started once here, and the 15 frames of step 10 leave room for the 14-frame
            // blink.
            if (b->phaseStep == 10) {
                if (CardDeckWindow* w = deckWindow(items, b->deckChoice)) w->setBlink(w);
                if (CardMarker* m = marker(items)) m->setFast(m);
            }
            return 0;
        case 10: waitPhaseStep(b, 15); return 0;
        case 11:
            if (CardMarker* m = marker(items)) m->close(m);
            b->phaseStep++;
            return 0;
        case 13:
        case 15:
        case 17:
            // Steps 13, 15 and 17 give windows 0, 1 and 2. The waits between them are 4 frames
            // while a window takes 6 to close, so the closings overlap.
            closeDeckWindow(items, (b->phaseStep - 13) / 2);
            b->phaseStep++;
            return 0;
        case 2:
        case 4:
        case 6: waitPhaseStep(b, 11); return 0;
        case 12:
        case 20: waitPhaseStep(b, 6); return 0;
        case 14:
        case 16:
        case 18: waitPhaseStep(b, 4); return 0;
        case 19:
            s->closeWindow(s, 5);
            b->phaseStep++;
            return 0;
        case LAST_STEP:
            CARDGAME_loadChosenDeck(b, items);
            return 1;
        default:
            // Step 0 comes here and holds the sequence until the preloader reports that the files
            // needed first are loaded.
            if (CARDGAME_preloadReady(items)) b->phaseStep = 1;
            return 0;
    }
}

// ---- The deck windows and the marker -----------------------------------------

CardDeckWindow* CARDGAME_createDeckWindow(int32_t deck, int32_t x, int32_t y) {
    CardDeckWindow* w = reinterpret_cast<CardDeckWindow*>(
        createTask(CARDGAME_updateDeckWindow, sizeof(CardDeckWindow), TEXTS * sizeof(TextWindow*)));
    const Deck& d = GAME.decks[deck >= 0 && deck < 3 ? deck : 0];
    // Colours 1 to 6 are tallied in counts[0] to counts[5]; colour 0, meaning no card, is left
    // out. The increments rely on counts being zero in the new task.
    for (int16_t number : d.cards) {
        const int32_t color = colorOfNumber(number);
        if (color >= 1 && color <= 6) w->counts[color - 1]++;
    }
    w->deck = deck;
    w->x = (int16_t)x;
    w->y = (int16_t)y;
    w->blink = 0;
    w->setBlink = CARDGAME_setDeckWindowBlink;
    w->close = CARDGAME_closeDeckWindow;
    return w;
}

// Time has been running since the window was created, so it restarts at 0 to play the blink from
// its first row.
void CARDGAME_setDeckWindowBlink(CardDeckWindow* w) {
    w->blink = 1;
    w->time = 0;
}

void CARDGAME_closeDeckWindow(CardDeckWindow* w) {
    w->scaleDuration = w->scaleTime = 6;
    w->phase = 2;
    w->scaleX = FULL;
}

// Phase 0 widens the window, phase 1 holds it open with its texts shown, and phase 2 narrows it
// and then destroys the task. Only CARDGAME_closeDeckWindow starts phase 2.
void CARDGAME_updateDeckWindow(Task* task, Task** children) {
    CardDeckWindow* w = reinterpret_cast<CardDeckWindow*>(task);
    TextWindow** texts = reinterpret_cast<TextWindow**>(children);
    if (task->state == TASK_FIRST) {
        w->scaleDuration = w->scaleTime = 12;
        w->phase = 0;
        w->scaleY = FULL;
        w->scaleX = 0;
        for (int32_t i = 0; i < TEXTS; i++) {
            texts[i] = createTextWindow(CARD_SCREEN_LAYER, 1, 0, 0);
            if (!texts[i]) continue;
            texts[i]->setDepth(texts[i], 256);
            texts[i]->setVisible(texts[i], 0);
        }
        if (texts[0]) texts[0]->setText(texts[0], reinterpret_cast<const uint8_t*>(GAME.decks[w->deck].name));
        for (int32_t i = 0; i < 6; i++)
            if (TextWindow* n = texts[1 + i]) {
                n->setNumber(n, 0, w->counts[i]);
                n->setRightAlign(n, 1);
            }
        task->setState(task, TASK_RUNNING);
    }
    if (task->state != TASK_RUNNING) return;
    const int32_t elapsed = CARDGAME_elapsed();
    if (w->phase == 0) {
        // With 9 of 12 frames left, scaleLeft gives three quarters of FULL and the width becomes
        // one quarter. The scale is taken before the countdown, so the first step of the opening
        // has width 0 and draws nothing.
        w->scaleX = (int16_t)(FULL - scaleLeft(w->scaleTime, w->scaleDuration));
        w->scaleTime = (int16_t)(w->scaleTime - elapsed);
        // A long frame can push the countdown below zero, which would give a width above FULL, so
        // the end value is set outright.
        if (w->scaleTime <= 0) {
            w->scaleX = FULL;
            w->phase = 1;
        }
    } else if (w->phase == 2) {
        w->scaleX = scaleLeft(w->scaleTime, w->scaleDuration);
        w->scaleTime = (int16_t)(w->scaleTime - elapsed);
        if (w->scaleTime <= 0) {
            w->scaleX = 0;
            task->setState(task, TASK_DESTROY);
        }
    }
    for (int32_t i = 0; i < TEXTS; i++) {
        TextWindow* t = texts[i];
        if (!t) continue;
        // The texts are not part of the scaled frames, so they stay hidden while the width is
        // changing.
        if (w->phase != 1) {
            t->setVisible(t, 0);
            continue;
        }
        if (i == 0) t->setPos(t, (int16_t)(w->x + 5), (int16_t)(w->y + 3));
        else t->setPos(t, (int16_t)(w->x + CARDGAME_deckCountOffsets[i - 1][0]), (int16_t)(w->y + CARDGAME_deckCountOffsets[i - 1][1]));
        t->setVisible(t, 1);
    }
    w->time += elapsed;
    CARDGAME_drawDeckWindow(w);
}

void CARDGAME_drawDeckWindow(CardDeckWindow* w) {
    if (w->scaleX == 0 || w->scaleY == 0) return;
    const CardScale scale = {w->scaleX, w->scaleY, w->x, w->y};
    // The limit of 14 keeps the index within 0 to 6: time 5 picks entry 2, time 13 entry 6.
    // Afterwards the border stays on row 0.
    const int32_t row = w->blink && w->time < 14 ? BLINK_ROWS[(w->time / 2) % 7] : 0;
    cardDrawSheet(CARD_SHEET_FRAMES, FRAME_WINDOW, w->x, w->y, 0, 1, &scale);
    cardDrawSheet(CARD_SHEET_FRAMES, FRAME_BORDER, w->x, w->y, row, 1, &scale);
}

CardMarker* CARDGAME_createMarker(int32_t x, int32_t y) {
    CardMarker* m = reinterpret_cast<CardMarker*>(createTask(CARDGAME_updateMarker, sizeof(CardMarker), 0));
    m->x = (int16_t)x;
    m->y = (int16_t)y;
    m->setPos = CARDGAME_setMarkerPos;
    m->close = CARDGAME_closeMarker;
    m->setFast = CARDGAME_setMarkerFast;
    return m;
}

void CARDGAME_setMarkerPos(CardMarker* m, int32_t x, int32_t y) {
    m->x = (int16_t)x;
    m->y = (int16_t)y;
}

void CARDGAME_closeMarker(CardMarker* m) {
    m->scaleDuration = m->scaleTime = 5;
    m->phase = 2;
    m->scaleY = FULL;
}

void CARDGAME_setMarkerFast(CardMarker* m) {
    m->fast = 1;
    m->time = 0;
}

void CARDGAME_updateMarker(Task* task, Task**) {
    CardMarker* m = reinterpret_cast<CardMarker*>(task);
    if (task->state == TASK_FIRST) {
        m->scaleDuration = m->scaleTime = 10;
        m->phase = 0;
        m->scaleX = FULL;
        m->scaleY = 0;
        task->setState(task, TASK_RUNNING);
    }
    if (task->state != TASK_RUNNING) return;
    const int32_t elapsed = CARDGAME_elapsed();
    if (m->phase == 0) {
        m->scaleY = (int16_t)(FULL - scaleLeft(m->scaleTime, m->scaleDuration));
        m->scaleTime = (int16_t)(m->scaleTime - elapsed);
        if (m->scaleTime <= 0) {
            m->scaleY = FULL;
            m->phase = 1;
        }
    } else if (m->phase == 2) {
        m->scaleY = scaleLeft(m->scaleTime, m->scaleDuration);
        m->scaleTime = (int16_t)(m->scaleTime - elapsed);
        if (m->scaleTime <= 0) {
            m->scaleY = 0;
            task->setState(task, TASK_DESTROY);
        }
    }
    m->time += elapsed;
    CARDGAME_drawMarker(m);
}

void CARDGAME_drawMarker(CardMarker* m) {
    if (m->scaleX == 0 || m->scaleY == 0) return;
    // The pivot lies 19 below the marker's y, so the marker opens and closes about that line and
    // not from its top edge.
    const CardScale scale = {m->scaleX, m->scaleY, m->x, m->y + 19};
    // Normally 16 rows loop, 4 frames each, so time 70 gives row 1. After confirming, rows 0 to 6
    // pass at 2 frames each and row 7 is then held.
    const int32_t row = m->fast ? (m->time < 14 ? m->time / 2 : 7) : (m->time / 4) % 16;
    cardDrawSheet(CARD_SHEET_FRAMES, FRAME_MARKER, m->x, m->y, row, 1, &scale);
}
