// The card shop's tables handed to the table-patch engine: prices by card,
// stocks by shop and the six candidate slots of each pack.
#include <cstdio>
#include <string>

#include "cardgame/card_shop.h"
#include "pc/card_tables.h"
#include "pc/table_groups.h"
#include "pc/table_names.h"
#include "pc/card_ext.h"

namespace {

const char kShopWhen[] = "Set on every entry to the card shop after its data is restored.";

const TmField kShopPriceFields[] = {
    {"price", TM_S16, offsetof(CardPrice, price), 0, 32767,
     "What the card shop charges for one copy (the list, the money check and the payment read it); a sold disc card "
     "without a row costs 1; a mod card's price is its own \"price\" in its card file, default 1.",
     0, 0, nullptr, nullptr, 0}};
// The one list field of the shop tables: CRDSHP_LIST_MAX caps its entries, where the single-value
// fields pass 0. stockLabel walks the same list up to its first 0.
const TmField kStockFields[] = {
    {"cards", TM_S16, offsetof(CardShopStock, cards), 1, 1023,
     "The cards the shop sells in list order (six a page): disc cards 1-314 or \"<mod>:<name>\"; at most 29.",
     CRDSHP_LIST_MAX, TM_NO_COUNT, cardExtByName, cardExtIdOk, 0}};

// SLOT(3) gives the name "card3" at byte 8. The number is pasted into the name, so it must be
// written as a plain figure.
#define SLOT(n)                                                                                                       \
    {"card" #n, TM_S32, 4 * ((n) - 1), 1, 1023,                                                                       \
     "One of the slot's 16 candidates: opening a pack draws one of the 16 for each slot at random, so a card listed " \
     "twice is twice as likely; disc cards 1-314 or \"<mod>:<name>\".",                                               \
     0, 0, cardExtByName, cardExtIdOk, 0}
const TmField kSlotFields[] = {SLOT(1),  SLOT(2),  SLOT(3),  SLOT(4),  SLOT(5),  SLOT(6),  SLOT(7),  SLOT(8),
                               SLOT(9),  SLOT(10), SLOT(11), SLOT(12), SLOT(13), SLOT(14), SLOT(15), SLOT(16)};
#undef SLOT
static_assert(sizeof kSlotFields / sizeof kSlotFields[0] == CRDSHP_CANDIDATES, "a field per candidate");

// The pack table points at these keys after its getter has returned, so they cannot be local to
// it.
long gSlotKeys[CRDSHP_CANDIDATE_ROWS];

// A null text leaves the buffer as the caller prepared it, so a row without a name gets no label.
void shopName(char* buf, size_t cap, const char* text) {
    if (text) snprintf(buf, cap, "%s", text);
}

void priceLabel(int row, char* buf, size_t cap) { shopName(buf, cap, tmCardName(STCRDSHP_prices[row].card)); }

// Joins the names of the stocked cards with ", ". The walk stops at the first 0 or at the list's
// limit, and a card without a name is left out without leaving a stray comma.
void stockLabel(int row, char* buf, size_t cap) {
    const int16_t* cards = STCRDSHP_stocks[row].cards;
    std::string s;
    for (int i = 0; cards && i < CRDSHP_LIST_MAX && cards[i] != 0; i++)
        if (const char* n = tmCardName(cards[i])) s += (s.empty() ? "" : ", ") + std::string(n);
    shopName(buf, cap, s.empty() ? nullptr : s.c_str());
}

// Turns a flat row into a pack and a slot: with six slots a pack, row 13 is pack 13 / 6 = 2, slot
// 13 % 6 = 1. A row outside the table gives null. The cast drops the const of the candidate lists
// so that patches can write to them.
void* packSlotAt(int row) {
    if (row < 0 || row >= CRDSHP_CANDIDATE_ROWS) return nullptr;
    return const_cast<int32_t*>(STCRDSHP_packs[row / CRDSHP_PACK_SLOTS].slots[row % CRDSHP_PACK_SLOTS]);
}

// The label counts slots from 1 while the keys count from 0, so row 13 reads "slot 2" and its key
// ends in 1.
void slotLabel(int row, char* buf, size_t cap) {
    const char* pack = tmItemName(STCRDSHP_packs[row / CRDSHP_PACK_SLOTS].item);
    snprintf(buf, cap, "%s slot %d", pack ? pack : "pack", row % CRDSHP_PACK_SLOTS + 1);
}

TmTable table(const char* name, void* base, size_t stride, int rows, const char* keyNote, const TmField* fields,
              int nfields) {
    TmTable t = tmTableOf(name, base, stride, rows, keyNote, kShopWhen, fields, nfields);
    return t;
}

// The getters, the words and the logged flags are matched by position, so a new table needs its
// entry at the same place in the first two lists.
TmTable (*const kShopGroup[])() = {gameTableCardPrices, gameTableCardShopStock, gameTableCardPackSlots};
const char* const kShopWords[] = {"card", "shop", "slot"};
bool gShopLogged[sizeof kShopGroup / sizeof kShopGroup[0]];
const TmGroup kShop = {kShopGroup, kShopWords, gShopLogged, sizeof kShopGroup / sizeof kShopGroup[0]};

}  // namespace

TmTable gameTableCardPrices() {
    TmTable t = table("card_prices", STCRDSHP_prices, sizeof(CardPrice), CRDSHP_PRICES,
                      "The card id (1-314) stored in the row, one of the 44 cards the disc prices (the shop takes the "
                      "first row with the id).",
                      kShopPriceFields, 1);
    // The key is read from the row itself, so a patch finds its row by card id whatever the row's
    // position.
    t.keyFromRow = 1;
    t.keyOff = offsetof(CardPrice, card);
    t.keyType = TM_S16;
    t.rowLabel = priceLabel;
    return t;
}

TmTable gameTableCardShopStock() {
    TmTable t = table("card_shop_stock", STCRDSHP_stocks, sizeof(CardShopStock), CRDSHP_SHOPS,
                      "The shop number stored in the row (49-67 and 70-74, the field mode argument of each shop); a "
                      "number without a row opens the first shop's stock.",
                      kStockFields, 1);
    t.keyFromRow = 1;
    t.keyOff = offsetof(CardShopStock, shop);
    // The width has to match the shop member: the shop number is read as 32 bits, the price
    // table's card id as 16.
    t.keyType = TM_S32;
    t.rowLabel = stockLabel;
    return t;
}

TmTable gameTableCardPackSlots() {
    // The keys are worked out from the packs' item ids before the table is handed over. Times ten
    // leaves the last digit free for slots 0-5, so two slots of one pack cannot share a key.
    for (int r = 0; r < CRDSHP_CANDIDATE_ROWS; r++)
        gSlotKeys[r] = (long)STCRDSHP_packs[r / CRDSHP_PACK_SLOTS].item * 10 + r % CRDSHP_PACK_SLOTS;
    // There is no base address because the rows are reached through each pack's slots; packSlotAt
    // finds each one instead.
    TmTable t = table("card_pack_slots", nullptr, sizeof(int32_t) * CRDSHP_CANDIDATES, CRDSHP_CANDIDATE_ROWS,
                      "The pack's item id x 10 + slot 0-5 (3610 is the first slot of item 361; the 35 packs are the "
                      "items 91 and 361-394).",
                      kSlotFields, CRDSHP_CANDIDATES);
    t.keys = gSlotKeys;
    t.rowAt = packSlotAt;
    t.rowLabel = slotLabel;
    return t;
}

int gameTablesRegisterCardShop() { return tmGroupRegister(&kShop); }

// Works on the same group as the registration, so the logged flags in gShopLogged carry over from
// one entry to the next.
void gameTablesApplyCardShop() { tmGroupApply(&kShop); }

// Gives the apply the signature of a hook; both arguments go unused.
void pcApplyCardShopTables(StateScope*, void*) { gameTablesApplyCardShop(); }
