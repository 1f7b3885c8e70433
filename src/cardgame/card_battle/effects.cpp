// Effect records by card id: the game's option cards from the battle's own
// table, cards added by mods from the mod system, nothing for the rest.
#include "cardgame/card_battle.h"

#include "pc/card_ext.h"

namespace {

enum { FIELD_SCRIPT = 4, SCRIPT_BYTES = 40 };

int32_t fieldOf(const CardEffect& e, uint32_t field, int32_t offset) {
    switch (field) {
        case 0: return e.condition;
        case 1: return e.playCondition;
        case 2: return e.message;
        case 3: return e.target;
        // A script read outside its 40 bytes (a jump past the end) ends it.
        default: return offset >= 0 && offset < SCRIPT_BYTES ? e.script[offset] : 0;
    }
}

}  // namespace

int32_t CARDGAME_getEffectField(int32_t id, uint32_t field, int32_t offset) {
    if (id >= 0 && id < CARD_EFFECT_ROWS) return field <= FIELD_SCRIPT ? fieldOf(CARDGAME_cardEffects[id], field, offset) : 0;
    if (id < CARD_FIRST_ADDED_ID) return 0;  // table cards are never played
    const CardEffect* added = pcCardEffect(id + 1);
    return added ? fieldOf(*added, field, offset) : 0;
}
