// The card opponents as a patchable table over the opponents' file: 182
// fields built at run time over each 208-byte record (the deck places' card
// words with their flag bit, draw groups and kinds, the counter list, the
// level and the prize), patched in the file's bytes as it is read.
#include <cstdio>

#include "cardgame/card_battle.h"
#include "pc/card_tables.h"
#include "pc/card_ext.h"

namespace {

// The offsets follow from the 208-byte record: 40 places of 4 bytes end at 160, 20 two-byte
// counters end at 200 where the level byte sits, and the four-byte prize at 204 ends the record.
enum { PLACES = CARD_DECK_SIZE, COUNTERS = 20, COUNTER_END_WITHIN = 13, COUNTERS_AT = 160, LEVEL_AT = 200,
       PRIZE_AT = 204, RESERVE_GROUP = 7 };
static_assert(PLACES * 4 + COUNTERS + 2 == CARD_OPP_FIELDS, "four fields a place, the counters, level and prize");

// Each TmField holds a pointer into this array, so the names need static storage; 16 bytes leave
// room for the longest, "counter20".
char gNames[CARD_OPP_FIELDS][16];
TmField gFields[CARD_OPP_FIELDS];

// Fills entry i of both arrays. The formats "level" and "prize" have no %d, so their n is ignored.
void field(int i, const char* fmt, int n, TmType type, size_t off, int64_t min, int64_t max, const char* note,
           uint64_t mask, int64_t (*byName)(const char*) = nullptr, int (*idOk)(int64_t) = nullptr) {
    snprintf(gNames[i], sizeof gNames[i], fmt, n);
    gFields[i] = TmField{gNames[i], type, off, min, max, note, 0, TM_NO_COUNT, byName, idOk, mask};
}

// Running it again writes the same values. The index i ends at 40 x 4 + 20 + 2 = 182, so a field
// added here needs CARD_OPP_FIELDS raised too, or the writes run past both arrays.
void buildOppFields() {
    int i = 0;
    for (int n = 1; n <= PLACES; n++) {
        // Place 3 starts at byte 8: its card word is bytes 8-9, its group byte 10 and its kind
        // byte 11.
        const size_t at = 4 * (size_t)(n - 1);
        field(i++, "card%d", n, TM_U16, at, 1, 1023,
              "The card of this deck place (card id 1-314, or \"<mod>:<name>\"), the low 12 bits of the place's card "
              "word.",
              0x0FFF, cardExtByName, cardExtIdOk);
        // Shares the card field's offset; the two masks do not overlap, so each describes its own
        // bits of the word.
        field(i++, "flagged%d", n, TM_U16, at, 0, 1,
              "Bit 15 of the place's card word, read when the computer picks an answer (the disc sets it on 376 of "
              "the 6800 places).",
              0x8000);
        field(i++, "group%d", n, TM_U8, at + 2, 1, 7,
              "When the computer may draw the place's card: once round x 2 + 2 reaches the group (rounds count from "
              "0); 7 is the reserve held back.",
              0);
        field(i++, "kind%d", n, TM_U8, at + 3, 0, 7,
              "How the computer plays the card (the hand is sorted by kind, then by a priority the kind sets plus the "
              "place); 0 sets no priority.",
              0);
    }
    for (int n = 1; n <= COUNTERS; n++)
        field(i++, "counter%d", n, TM_S16, COUNTERS_AT + 2 * (size_t)(n - 1), 0, 1023,
              "A card the computer answers with a kind-4 card; the list runs up to its first 0, which must lie among "
              "the first 13; an empty list (0 first) uses the game's standard answers.",
              0, cardExtByName, cardIdOrZeroOk);
    field(i++, "level", 0, TM_U8, LEVEL_AT, 1, 99,
          "The level shown after \"LV\" in the battle (the disc uses 4-92); nothing else reads it.", 0);
    field(i++, "prize", 0, TM_S32, PRIZE_AT, 0, 35, "The prize number: the item won is prize_items of it.", 0);
}

// Returns null for a row that may stay, otherwise the reason it is refused.
const char* opponentCheck(const void* row) {
    const uint8_t* r = (const uint8_t*)row;
    bool ended = false;
    // A counter is 0 when both its bytes are, so the test needs neither alignment nor byte order.
    // The last one looked at, n = 12, is bytes 184-185.
    for (int n = 0; n < COUNTER_END_WITHIN && !ended; n++)
        ended = (r[COUNTERS_AT + 2 * n] | r[COUNTERS_AT + 2 * n + 1]) == 0;
    if (!ended)
        return "its counter list has no 0 among the first 13 places (the game would write past its list of answers)";
    // One place outside the reserve group is enough to accept the deck.
    for (int n = 0; n < PLACES; n++)
        if (r[4 * n + 2] != RESERVE_GROUP) return nullptr;
    return "all its deck is in group 7 (the reserve): the game would write before the start of the deck";
}

}  // namespace

const TmField* gameCardOpponentFields() {
    buildOppFields();
    return gFields;
}

// Hands the engine the file's bytes in place of a base address, with the fields built just before.
int gameTablesRegisterCardOpponents(const uint8_t* bytes, size_t len) {
    TmTable t{};
    t.name = "card_opponents";
    t.stride = CARD_OPPONENT_BYTES;
    t.rows = CARD_OPPONENT_ROWS;
    t.keyNote = "The card game mode's argument minus one, 0-169 (the battle reads record argument - 1; the field's "
                "card battle actions give the argument, so one person can use several records).";
    t.whenNote = "Set when the opponents' file (disc file 1956) is read, as each card battle starts.";
    t.fields = gameCardOpponentFields();
    t.nfields = CARD_OPP_FIELDS;
    t.rowCheck = opponentCheck;
    return tmRegisterFile(&t, bytes, len);
}

int gameTablesPatchCardOpponents(uint8_t* buf, size_t len) {
    // The name must match the one given at registration. A negative result becomes 0, so the
    // caller sees a count or nothing.
    const int n = tmPatchBuffer("card_opponents", buf, len);
    return n > 0 ? n : 0;
}
