/*
 * Defines the single GameState object, fixes its byte layout at compile time and fills it for a
 * new game. The first GAME_SAVED_SIZE bytes form the saved block, which newGame clears and
 * gameSealBlock stamps with a version and checksum. Mode changes take two steps: a request stores
 * the next mode and its argument, and a commit moves it into place. Code reaches these operations
 * through GAME.funcs, which is also used right after the clear, so that table must stay outside
 * the saved block.
 */
#include "engine/game_state.h"

#include "engine/heap.h"
#include "engine/text.h"
#include "engine/random.h"
#include "pc/partner_registry.h"
#include "pc/mod_vars.h"

#include <cstring>

#define GAME_AT(field, offset) static_assert(offsetof(GameState, field) == (offset), #field)
GAME_AT(checksum, 0);
GAME_AT(version, 2);
GAME_AT(vaskvolveDemo, 4);
GAME_AT(unusedC, 12);
GAME_AT(stageSelectTop, 40);
GAME_AT(stageSelectCursor, 44);
GAME_AT(battleSteps, 48);
GAME_AT(fieldMode, 52);
GAME_AT(fieldPos, 56);
GAME_AT(fieldDir, 64);
GAME_AT(place, 68);
GAME_AT(placeArg, 70);
GAME_AT(playTime, 72);
GAME_AT(name, 84);
GAME_AT(money, 108);
GAME_AT(party, 112);
GAME_AT(itemsCard, 124);
GAME_AT(equippedItemsCard, 527);
GAME_AT(cardsCard, 930);
GAME_AT(cardsSeenCard, 1247);
GAME_AT(decks, 1576);
GAME_AT(partnersCard, 1884);
GAME_AT(progress, 9788);
GAME_AT(partySet, 9792);
GAME_AT(flags02, 9796);
GAME_AT(flags04, 9814);
GAME_AT(flags06, 9816);
GAME_AT(flags08, 9817);
GAME_AT(flags0A, 9818);
GAME_AT(flags0C, 9822);
GAME_AT(flags0E, 9830);
GAME_AT(flags10, 9842);
GAME_AT(flags18, 9846);
GAME_AT(flags1A, 9848);
GAME_AT(flags1C, 9857);
GAME_AT(flags20, 9868);
GAME_AT(flags40, 9898);
// From here on the fields lie past the saved block: the clear in newGame skips them and the
// checksum does not cover them.
GAME_AT(mode, GAME_SAVED_SIZE);
GAME_AT(nextMode, 9928);
GAME_AT(prevMode, 9932);
GAME_AT(modeArg, 9936);
GAME_AT(countdown, 9940);
GAME_AT(clearTempFlags, 9944);
GAME_AT(randomGauges, 9976);
#undef GAME_AT
static_assert(sizeof(PlayTime) == 12 && sizeof(Deck) == 102 && sizeof(PartnerEntry) == 20);
static_assert(sizeof(Partner) == 988 && offsetof(Partner, unlocked) == 4 && offsetof(Partner, info) == 12);
// Between entries at 80 and equip at 960 lie 880 bytes, the room of 44 entries of 20 bytes.
static_assert(offsetof(PartnerStats, exp) == 24 && offsetof(PartnerStats, stats) == 28 &&
              offsetof(PartnerStats, status) == 66 && offsetof(PartnerStats, slots) == 72 &&
              offsetof(PartnerStats, entries) == 80 && offsetof(PartnerStats, equip) == 960 &&
              offsetof(PartnerStats, lastBonus) == 972);
static_assert(offsetof(PartnerEntry, level) == 2 && offsetof(PartnerEntry, exp) == 4 &&
              offsetof(PartnerEntry, skills) == 8);
static_assert(sizeof(PartnerTotals) == 48);
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the saved block is little-endian");

namespace {

// A nextMode of 0 means nothing is waiting, so an extra call leaves prevMode alone. The old mode
// must be saved before it is overwritten.
void commitMode() {
    if (GAME.nextMode == 0) return;
    GAME.prevMode = GAME.mode;
    GAME.mode = GAME.nextMode;
    GAME.nextMode = 0;
}

int32_t getMode() { return GAME.mode; }
int32_t getModeArg() { return GAME.modeArg; }
int32_t getPrevMode() { return GAME.prevMode; }
int32_t isModeChangePending() { return GAME.nextMode != 0 ? 1 : 0; }

// Mode itself stays until commitMode runs, but modeArg changes at once. A second request before
// the commit replaces the first.
void requestMode(int32_t mode, int32_t arg) {
    GAME.nextMode = mode;
    GAME.modeArg = arg;
}

// Copies a game text into a fixed field, always leaving room for the end
// byte; a missing text leaves the field empty.
void copyText(char* dst, size_t cap, const char* src) {
    memset(dst, 0, cap);
    if (src) strncpy(dst, src, cap - 1);
}

}  // namespace

// The table is filled by position, so the order here must match the order of its members.
constexpr GameState initialGame() {
    GameState g{};
    g.funcs = {newGame,         commitMode,      getMode,        getModeArg,         requestMode,     isModeChangePending,
               getPrevMode,     getPartyMember,  setParty,       addCards,           giveStarterDeck, getPartyPartner,
               setStat,         addStat,         computeStats,   getPartnerSlots,    setPartnerSlots, listPartnerEntries,
               addPartnerEntry, getPartnerEntry, setPartnerEntry, getPartnerStats,   resetPlayTime,   updatePlayTime};
    return g;
}

constinit GameState GAME = initialGame();

// XORs the bytes from 4 on. The first four hold the checksum and version, so storing the result
// does not change what a later check computes.
uint8_t gameBlockChecksum(const void* block) {
    const uint8_t* b = static_cast<const uint8_t*>(block);
    uint8_t x = 0;
    for (int i = 4; i < GAME_SAVED_SIZE; i++) x ^= b[i];
    return x;
}

// Has to be the last write to a block, since changing a byte from 4 on makes the stored checksum
// stale.
void gameSealBlock(void* block) {
    uint8_t* b = static_cast<uint8_t*>(block);
    b[offsetof(GameState, version)] = GAME_SAVE_VERSION;
    b[offsetof(GameState, checksum)] = gameBlockChecksum(b);
}

void newGame() {
    pcPartnersStageClear();
    HEAP.zero(&GAME, GAME_SAVED_SIZE);
    pcPartnersImport();
    pcPartnerEntriesReset();
    pcExtVarsReset();
    // With both set alike, a mode change counts as pending until commitMode runs, which then
    // leaves prevMode at the country select too.
    GAME.mode = MODE_COUNTRY_SELECT;
    GAME.nextMode = MODE_COUNTRY_SELECT;
    GAME.vaskvolveDemo = 1;
    const uint8_t threeMinutes[4] = {1, 8, 0, 60};
    memcpy(GAME.countdown, threeMinutes, sizeof threeMinutes);
    GAME.modeArg = 0;
    GAME.unusedC = -1;
    initNewGameData();
    // Gives 512 to 1023: the mask keeps 0 to 511 and the set bit adds 512. A draw of 0x1234
    // becomes 0x034, then 0x234, which is 564.
    GAME.battleSteps = (RANDOM.next() & 0x1FF) | 0x200;
}

void initNewGameData() {
    copyText(GAME.name, sizeof GAME.name, (const char*)getGameString(134, 11));
    // An empty place is -1 because 0 is a valid partner index, so the cleared block alone would
    // not do.
    for (int32_t& place : GAME.party) place = -1;
    for (int j = 0; j < 3; j++)
        copyText(GAME.decks[j].name, sizeof GAME.decks[j].name, (const char*)getGameString(50, 22 + j));
    GAME.funcs.giveStarterDeck();
    for (int32_t i = 0; i < pcPartnerCount(); i++) initPartnerData(i);
}
