// The card battle's tables handed to the table-patch engine: the effects of
// the first 60 cards, the prizes of the opponents and the default deck.
#include <cstdio>

#include "cardgame/card_battle.h"
#include "pc/card_tables.h"
#include "pc/table_groups.h"
#include "pc/table_names.h"
#include "pc/card_ext.h"
#include "pc/item_ext.h"

namespace {

// Describes the card battle's effect, prize and default deck arrays to the table-patch engine.
// Each gameTable function builds its description through table, which adds the shared timing note
// and a row label. kGame bundles these builders so that registering and applying treat them as one
// group. Applying has to follow the restoring of the card battle's data, which would otherwise
// overwrite the patches.
enum { SCRIPT_STEPS = 40 };

const char kWhen[] = "Set on every entry to the card battle after its data is restored.";

// Step n is byte n - 1 of script, so STEP(1) describes script[0] and STEP(40) script[39]. The #n
// pastes the number into the field's name, giving "step40".
#define STEP(n)                                                                                                     \
    {"step" #n, TM_U8, offsetof(CardEffect, script) + (n) - 1, 0, 174,                                             \
     "A step of the card's effect script: step numbers 1-174 (cases of CARDGAME_runEffectStep) run in order; 0 ends " \
     "the script.",                                                                                                 \
     0, 0, nullptr, nullptr, 0}
const TmField kEffectFields[] = {
    {"condition", TM_U8, offsetof(CardEffect, condition), 0, 255,
     "When the computer plays the card: a case of CARDGAME_checkComputerCondition (the disc uses 0x70-0x96 and a few "
     "small numbers); any other value means the computer never plays it; the player is never held back.",
     0, 0, nullptr, nullptr, 0},
    {"playCondition", TM_U8, offsetof(CardEffect, playCondition), 0, 255,
     "A condition (cases 1-11 of CARDGAME_checkPlayCondition) that stops the effect and shows message instead; 0 or "
     "another value is none.",
     0, 0, nullptr, nullptr, 0},
    {"message", TM_U8, offsetof(CardEffect, message), 0, 166,
     "The card-battle text entry shown when the play condition holds (0 shows nothing); 166 is the highest entry the "
     "game opens.",
     0, 0, nullptr, nullptr, 0},
    {"target", TM_U8, offsetof(CardEffect, target), 0, 9,
     "What the play marks (CARDGAME_flagTargetSlots): 0 the one named slot, 1 all slots of side 1, 2 those of side 0, "
     "3 every slot, 4-8 the slots whose card color is not 1, not 2, 3, not 4, 6; 9 none.",
     0, 0, nullptr, nullptr, 0},
    STEP(1),  STEP(2),  STEP(3),  STEP(4),  STEP(5),  STEP(6),  STEP(7),  STEP(8),  STEP(9),  STEP(10),
    STEP(11), STEP(12), STEP(13), STEP(14), STEP(15), STEP(16), STEP(17), STEP(18), STEP(19), STEP(20),
    STEP(21), STEP(22), STEP(23), STEP(24), STEP(25), STEP(26), STEP(27), STEP(28), STEP(29), STEP(30),
    STEP(31), STEP(32), STEP(33), STEP(34), STEP(35), STEP(36), STEP(37), STEP(38), STEP(39), STEP(40),
};
#undef STEP
// gameTableCardEffects passes this same sum, 44, as its field count, so a field added or removed
// without adjusting it fails here at compile time.
static_assert(sizeof kEffectFields / sizeof kEffectFields[0] == 4 + SCRIPT_STEPS, "four fields and the steps");

const TmField kPrizeFields[] = {
    {"item", TM_S16, 0, 1, 32767,
     "The item won from an opponent pointing at this prize: added to the bag (up to 99), its name in the win "
     "message; a mod's item by \"<mod>:<name>\".",
     0, 0, itemExtByName, itemExtIdOk, 0}};
// Values are stored one below the card id: card 1 is 0, and the top value 1022 is card 1023.
const TmField kDeckFields[] = {
    {"card", TM_U16, 0, 0, 1022,
     "The card id minus one (the game adds one when it loads the card); the deck a player gets when the chosen deck "
     "slot is empty; a name gives the card's id minus one.",
     0, 0, cardNameMinusOne, cardIdMinusOneOk, 0}};

// Returns null for an acceptable row, otherwise the reason to refuse it. One 0 anywhere in the
// script is enough, even as the first step; 40 non-zero steps are refused.
const char* effectCheck(const void* row) {
    const CardEffect* e = (const CardEffect*)row;
    for (uint8_t step : e->script)
        if (step == 0) return nullptr;
    return "its script has no 0 step to end it (the game would run on into the next card's row)";
}

// Leaves buf as it was when text is null, and cuts text that does not fit in cap.
void name(char* buf, size_t cap, const char* text) {
    if (text) snprintf(buf, cap, "%s", text);
}
void effectLabel(int row, char* buf, size_t cap) { name(buf, cap, tmCardName(row + 1)); }
// Reads the live array, so the label names the item the row holds at that moment.
void prizeLabel(int row, char* buf, size_t cap) { name(buf, cap, tmItemName(CARDGAME_prizeItems[row])); }
// The + 1 turns the stored value back into a card id.
void deckLabel(int row, char* buf, size_t cap) { name(buf, cap, tmCardName(CARDGAME_defaultDeck[row] + 1)); }

TmTable table(const char* name, void* base, size_t stride, int rows, const char* keyNote, const TmField* fields,
              int nfields, void (*label)(int, char*, size_t)) {
    TmTable t = tmTableOf(name, base, stride, rows, keyNote, kWhen, fields, nfields);
    t.rowLabel = label;
    return t;
}

// kGroup, kWords and gLogged are parallel arrays: a new builder needs its word at the same index,
// while gLogged sizes itself from kGroup.
TmTable (*const kGroup[])() = {gameTableCardEffects, gameTablePrizeItems, gameTableDefaultDeck};
const char* const kWords[] = {"card", "prize", "position"};
bool gLogged[sizeof kGroup / sizeof kGroup[0]];
const TmGroup kGame = {kGroup, kWords, gLogged, sizeof kGroup / sizeof kGroup[0]};

}  // namespace

// Turns a name into the stored form, so id 5 becomes 4. An unknown name stays -1 instead of
// sliding to -2.
int64_t cardNameMinusOne(const char* name) {
    const int64_t id = cardExtByName(name);
    return id < 0 ? -1 : id - 1;
}
// Adds the one back before asking, so a stored 0 is judged as card 1.
int cardIdMinusOneOk(int64_t v) { return cardExtIdOk(v + 1); }
int cardIdOrZeroOk(int64_t v) { return v == 0 || cardExtIdOk(v); }

TmTable gameTableCardEffects() {
    TmTable t = table("card_effects", CARDGAME_cardEffects, sizeof(CardEffect), CARD_EFFECT_ROWS,
                      "The card id 1-60 (effects exist for the first 60 cards; the game reads entry id - 1).",
                      kEffectFields, 4 + SCRIPT_STEPS, effectLabel);
    // Makes key 1 the first row, in step with effectLabel's row + 1. The other two tables keep
    // keys from 0.
    t.keyBase = 1;
    t.rowCheck = effectCheck;
    return t;
}

TmTable gameTablePrizeItems() {
    return table("prize_items", CARDGAME_prizeItems, sizeof(int16_t), CARD_PRIZES,
                 "The prize number 0-35 of the opponents (shared, so a change reaches every opponent with it).",
                 kPrizeFields, 1, prizeLabel);
}

TmTable gameTableDefaultDeck() {
    return table("default_deck", CARDGAME_defaultDeck, sizeof(uint16_t), CARD_DECK_SIZE,
                 "The position 0-39 (the array holds 80 values; only the first 40 are read).", kDeckFields, 1,
                 deckLabel);
}

int gameTablesRegisterCardGame() { return tmGroupRegister(&kGame); }

void gameTablesApplyCardGame() { tmGroupApply(&kGame); }

// Has the same parameters as pcModLogShop and ignores both, so the group can be applied where a
// callback of that shape is expected.
void pcApplyCardGameTables(StateScope*, void*) { gameTablesApplyCardGame(); }
