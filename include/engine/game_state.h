// The whole state of one game in a record of fixed layout. Its first 9924
// bytes are the image that saves hold; the mode fields and the operations
// follow and are never saved.
#pragma once

#include <cstddef>
#include <cstdint>

// Holds the running game's progress, party, cards and flags next to the mode fields and a table of
// replaceable operations. Code elsewhere changes this data through the slots in GAME.funcs, so a
// replaced slot takes effect for every caller that uses it. Partners nest their stats and a fixed
// set of entries, while computed totals go to a separate record that is not saved. Before an image
// is written, gameSealBlock must stamp it, after the last change to its bytes.
enum {
    // Must equal the offset of `mode`. The memory card moves 128-byte pieces, so the image takes
    // 78 of them, 9984 bytes.
    GAME_SAVED_SIZE = 9924,
    GAME_SAVE_VERSION = 4,
    GAME_ITEM_COUNT = 403,
    GAME_CARD_COUNT = 317,
    GAME_CARD_SEEN_COUNT = 329,
    GAME_DISC_PARTNERS = 8,
    PARTNER_ENTRY_COUNT = 44,
    PARTNER_STAT_COUNT = 19,
    // Bits 8-15 give 22, the last of the 23 mode rows, and bits 0-7 give argument 0.
    MODE_COUNTRY_SELECT = 0x1600,
};

// Also embedded in MemCardSave, whose size is asserted, so a change here alters both saved
// layouts.
struct PlayTime {
    int32_t frames;  // in 1/256 frame
    int16_t hours;
    int16_t minutes;
    int16_t seconds;
    int16_t maxed;
};

// Takes 102 bytes; three decks end at offset 1882, and two padding bytes then align the partners
// at 1884.
struct Deck {
    char name[22];
    int16_t cards[40];
};

// `pad3` keeps `exp` at offset 4; the entry is 20 bytes, so 44 of them fill 880.
struct PartnerEntry {
    int16_t id;
    int8_t level;
    uint8_t pad3;
    int32_t exp;
    int16_t skills[6];
};

struct PartnerStats {
    char name[24];
    int32_t exp;
    int16_t stats[PARTNER_STAT_COUNT];
    int16_t status[3];
    int16_t slots[4];
    PartnerEntry entries[PARTNER_ENTRY_COUNT];
    int16_t equip[6];
    uint8_t lastBonus;
    uint8_t reserved[3];
};

// 12 bytes plus 976 of stats make 988, and a byte added here moves later fields by up to eight
// times as much.
struct Partner {
    uint8_t reserved[4];
    int32_t unlocked;
    int32_t battleVaskvolve;
    PartnerStats info;
};

// `stats` and `status` have the same lengths as in PartnerStats, so an index means the same place
// in both.
struct PartnerTotals {
    int16_t stats[PARTNER_STAT_COUNT];
    int16_t status[3];
    int32_t spare;
};

struct GameFuncs {
    void (*newGame)();
    void (*commitMode)();
    int32_t (*getMode)();
    int32_t (*getModeArg)();
    void (*requestMode)(int32_t mode, int32_t arg);
    int32_t (*isModeChangePending)();
    int32_t (*getPrevMode)();
    int32_t (*getPartyMember)(int32_t place);
    void (*setParty)(int32_t team);
    void (*addCards)(int32_t card, int32_t count);
    void (*giveStarterDeck)();
    int32_t (*getPartyPartner)(int32_t place);
    void (*setStat)(int32_t partner, int32_t stat, int32_t value);
    void (*addStat)(int32_t partner, int32_t stat, int32_t delta);
    void (*computeStats)(int32_t partner, PartnerTotals* out);
    int32_t (*getPartnerSlots)(int32_t partner, int32_t* out);
    void (*setPartnerSlots)(int32_t partner, int32_t a, int32_t b, int32_t c);
    int32_t (*listPartnerEntries)(int32_t partner, int32_t* out);
    int32_t (*addPartnerEntry)(int32_t partner, int32_t id);
    int32_t (*getPartnerEntry)(int32_t partner, int32_t id, PartnerEntry* out);
    int32_t (*setPartnerEntry)(int32_t partner, int32_t id, const PartnerEntry* in);
    PartnerStats* (*getPartnerStats)(int32_t partner);
    void (*resetPlayTime)();
    void (*updatePlayTime)();
};

struct GameState {
    // The saved block.
    uint8_t checksum;  // XOR of bytes 4 to 9923
    uint8_t pad1;
    // Lies at offset 2, outside the checksummed range, so changing it leaves the checksum valid.
    uint8_t version;
    uint8_t pad3;
    uint8_t vaskvolveDemo;
    uint8_t pad5[7];
    int32_t unusedC;
    uint8_t pad10[24];
    int32_t stageSelectTop;
    int32_t stageSelectCursor;
    int32_t battleSteps;
    int32_t fieldMode;
    int32_t fieldPos[2];
    int32_t fieldDir;
    uint16_t place;
    uint16_t placeArg;
    PlayTime playTime;
    char name[24];
    int32_t money;
    int32_t party[3];
    int8_t itemsCard[GAME_ITEM_COUNT];
    int8_t equippedItemsCard[GAME_ITEM_COUNT];
    int8_t cardsCard[GAME_CARD_COUNT];
    uint8_t cardsSeenCard[GAME_CARD_SEEN_COUNT];
    Deck decks[3];
    Partner partnersCard[GAME_DISC_PARTNERS];
    int32_t progress;
    int32_t partySet;
    // The flag arrays fill 128 bytes, from 9796 to the end of the image; resizing one shifts those
    // after it.
    uint8_t flags02[18];
    uint8_t flags04[2];
    uint8_t flags06[1];
    uint8_t flags08[1];
    uint8_t flags0A[4];
    uint8_t flags0C[8];
    uint8_t flags0E[12];
    uint8_t flags10[4];
    uint8_t flags18[2];
    uint8_t flags1A[9];
    uint8_t flags1C[11];
    uint8_t flags20[30];
    uint8_t flags40[26];
    // Run-time fields.
    int32_t mode;
    int32_t nextMode;  // 0: no change pending
    int32_t prevMode;
    int32_t modeArg;
    uint8_t countdown[4];  // hundreds, tens, units of seconds, then frames
    int32_t clearTempFlags;
    int32_t lastFieldMode;
    int32_t mapIndex;
    int32_t altTriggers;
    int32_t playerDepth;
    int32_t prizeSpot;
    int32_t dark;
    int32_t flightZ;
    int32_t randomGauges;
    // Pointers stay behind the saved block, so their size cannot shift a saved offset.
    GameFuncs funcs;
};

extern GameState GAME;

// The XOR of bytes 4 to 9923 of a saved block.
uint8_t gameBlockChecksum(const void* block);
// Makes a saved block ready to be written: version 4 and its checksum.
void gameSealBlock(void* block);

// The operations that GAME.funcs holds at start-up; callers go through the
// slots, which other modules may replace.
void newGame();
void initNewGameData();
int32_t getPartyMember(int32_t place);
void setParty(int32_t team);
void addCards(int32_t card, int32_t count);
void giveStarterDeck();
int32_t getPartyPartner(int32_t place);
void setStat(int32_t partner, int32_t stat, int32_t value);
void addStat(int32_t partner, int32_t stat, int32_t delta);
void computeStats(int32_t partner, PartnerTotals* out);
int32_t getPartnerSlots(int32_t partner, int32_t* out);
void setPartnerSlots(int32_t partner, int32_t a, int32_t b, int32_t c);
int32_t listPartnerEntries(int32_t partner, int32_t* out);
int32_t addPartnerEntry(int32_t partner, int32_t id);
int32_t getPartnerEntry(int32_t partner, int32_t id, PartnerEntry* out);
int32_t setPartnerEntry(int32_t partner, int32_t id, const PartnerEntry* in);
PartnerStats* getPartnerStats(int32_t partner);
void resetPlayTime();
void updatePlayTime();
// Like initNewGameData, this has no slot in GameFuncs and cannot be replaced through the table.
void initPartnerData(int32_t partner);
