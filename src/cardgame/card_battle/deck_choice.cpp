// The player's choice of one of the three saved decks before the first
// round: the prompt, the three deck windows opening one after another, the
// marker moved with up and down, the confirmed deck loaded into both piles.
#include "cardgame/card_battle.h"

#include "engine/pad.h"
#include "engine/sound.h"

namespace {

enum { BUTTON_UP = 1 << 4, BUTTON_DOWN = 1 << 6, BUTTON_CONFIRM = 1 << 13, LAST_STEP = 21 };
enum : int32_t { SOUND_OPEN = 0x40019, SOUND_CLOSE = 0x4001A, SOUND_MOVE = 0x4001B, SOUND_PICK = 0x4001C };

// Adds the frame time; true (and the next step) once n frames have passed.
bool waitPhaseStep(CardBattle* b, int32_t n) {
    b->phaseTime += CARDGAME_elapsed();
    if (b->phaseTime < n) return false;
    b->phaseTime = 0;
    b->phaseStep++;
    return true;
}

void readChoice(CardBattle* b) {
    const uint16_t pressed = PAD.getPressed(0), moved = pressed | PAD.getRepeated(0);
    if (moved & BUTTON_UP) {
        if (b->deckChoice > 0) {
            b->deckChoice--;
            SOUND.playSound(SOUND_MOVE);
        }
    } else if (moved & BUTTON_DOWN) {
        if (b->deckChoice <= 1) {
            b->deckChoice++;
            SOUND.playSound(SOUND_MOVE);
        }
    } else if (pressed & BUTTON_CONFIRM) {
        SOUND.playSound(SOUND_PICK);
        b->phaseStep++;
    }
}

}  // namespace

int32_t CARDGAME_chooseDeck(CardBattle* b, CardBattleItems* items) {
    CardScreen* s = items->screen;
    switch (b->phaseStep) {
        case 1:
            s->openWindow(s, 5, 5, 65, 0, 38);
            SOUND.playSound(SOUND_OPEN);
            b->phaseStep++;
            return 0;
        case 3:
        case 5:
            SOUND.playSound(SOUND_OPEN);
            b->phaseStep++;
            return 0;
        case 7: b->phaseStep++; return 0;
        case 8:
            if (waitPhaseStep(b, 11)) b->deckChoice = 0;
            return 0;
        case 9: readChoice(b); return 0;
        case 10: waitPhaseStep(b, 15); return 0;
        case 11:
        case 13:
        case 15:
        case 17:
            if (b->phaseStep != 11) SOUND.playSound(SOUND_CLOSE);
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
            if (CARDGAME_preloadReady(items)) b->phaseStep = 1;
            return 0;
    }
}
