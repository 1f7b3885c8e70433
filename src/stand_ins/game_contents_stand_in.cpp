// Stand-in for the game state's operations on its contents (party, cards,
// partners, stats, play time), until they exist: reads answer "none" and
// changes are dropped.
#include "engine/game_state.h"

#include <cstring>

int32_t getPartyMember(int32_t place) { return -1; }
void setParty(int32_t team) {}
void addCards(int32_t card, int32_t count) {}
void giveStarterDeck() {}
int32_t getPartyPartner(int32_t place) { return -1; }
void setStat(int32_t partner, int32_t stat, int32_t value) {}
void addStat(int32_t partner, int32_t stat, int32_t delta) {}
// Totals are all zero, and a null `out` is accepted.
void computeStats(int32_t partner, PartnerTotals* out) {
    if (out) memset(out, 0, sizeof *out);
}
int32_t getPartnerSlots(int32_t partner, int32_t* out) {
    // Marks all three slots as -1, none; the null test in the loop condition skips the writes.
    for (int i = 0; out && i < 3; i++) out[i] = -1;
    return 0;
}
void setPartnerSlots(int32_t partner, int32_t a, int32_t b, int32_t c) {}
int32_t listPartnerEntries(int32_t partner, int32_t* out) {
    // Clears 256 values whatever the partner, so `out` needs room for all of them even though the
    // count returned is 0.
    if (out) memset(out, 0, 256 * sizeof *out);
    return 0;
}
int32_t addPartnerEntry(int32_t partner, int32_t id) { return 0; }
// -1 reports no such entry, and `out` keeps its former content.
int32_t getPartnerEntry(int32_t partner, int32_t id, PartnerEntry* out) { return -1; }
int32_t setPartnerEntry(int32_t partner, int32_t id, const PartnerEntry* in) { return -1; }
// Every call clears and returns the same static record. The pointer is never null, but values
// written through it are lost at the next call, and two partners cannot be held side by side.
PartnerStats* getPartnerStats(int32_t partner) {
    static PartnerStats scratch;
    memset(&scratch, 0, sizeof scratch);
    return &scratch;
}
void resetPlayTime() {}
void updatePlayTime() {}
void initPartnerData(int32_t partner) {}
