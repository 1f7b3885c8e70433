// The enemies' dropped items, the battle rewards, the item prices and the
// item shops' stock as patchable tables, and the log lines that show a modder
// what those patches changed in the running game.
#include "pc/table_register.h"

#include "battle/battle_mode/battle.h"
#include "battle/report.h"
#include "engine/content.h"
#include "engine/game_state.h"
#include "menus/item_shop.h"
#include "pc/ext_tables.h"
#include "pc/item_ext.h"
#include "pc/log_channels.h"
#include "pc/plog.h"
#include "pc/vaskrel_ext.h"
#include "shared/battle_records.h"
#include "shared/le_bytes.h"

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Describes the loot, reward, price and shop arrays to the table-patch engine and logs how patched
// rows differ from the originals. The gameTable functions give the engine each table's layout,
// keys and limits; the pcModLog functions compare live rows with tmOriginalRow and name the
// responsible mods through who. Loot has no fixed array here, so pcLootRemember must copy the
// patched buffer into sLoot before pcModLogLoot can report on it. The logging reads game data and
// does not change it.
enum { LOOT_MAX = 2048, SHOP_LIST_MAX = 64, WHO_MAX = 256 };

// The offsets 2 and 4 are bytes within a battle-table record, whose enemy id sits at 0;
// pcLootRemember reads the same places. By the drop rule below, an itemChance of 511 wins on rolls
// 0-511, which is half the time.
const TmField kLootFields[] = {
    {"item", TM_S16, 2, 0, 32767,
     "The item the enemy may leave (0 none; 1-402 the game's items; a mod's item by its name \"<mod>:<name>\", since "
     "its number depends on the installed mods); an enemy whose item is 0 never drops.",
     0, 0, itemExtByName, itemExtIdOk, 0},
    {"itemChance", TM_S16, 4, 0, 1023,
     "The drop chance in 1024ths less one: the item drops when itemChance + 1 is above a roll of 0-1023 (1023 always "
     "drops); it also scales how easily the item is stolen.",
     0, 0, nullptr, nullptr, 0},
};

const TmField kRewardFields[] = {
    {"vaskrelExp", TM_S32, offsetof(BattleReward, vaskrelExp), 0, 9999999,
     "Experience shared by the creature forms used in the battle.", 0, 0, nullptr, nullptr, 0},
    {"exp", TM_S32, offsetof(BattleReward, exp), 0, 999999,
     "Experience shared by the partners that fought (the report gives 100%, 60% or 33% of it by how many fought).", 0,
     0, nullptr, nullptr, 0},
    {"money", TM_S32, offsetof(BattleReward, money), 0, 9999999,
     "Money the battle gives (a fifth more with the item that boosts it); the wallet stops at 9999999.", 0, 0, nullptr,
     nullptr, 0},
};

const TmField kPriceFields[] = {
    {"price", TM_U16, offsetof(ItemInfo, price), 0, 65535,
     "What a shop charges for one (the buy list, the total and the money taken read it); 0 is free.", 0, 0, nullptr,
     nullptr, 0},
    {"sellPrice", TM_U16, offsetof(ItemInfo, sellPrice), 0, 65535,
     "What a shop pays for one (its own value, not a fraction of price); 0 means it cannot be sold.", 0, 0, nullptr,
     nullptr, 0},
};

// The list's length is kept in count, and SHOP_LIST_MAX is also the bound the log loops put on it.
const TmField kShopFields[] = {
    {"items", TM_S16, offsetof(ShopList, items), 1, 32767,
     "The item ids the shop sells, in the order it lists them; a mod's item by its name \"<mod>:<name>\".",
     SHOP_LIST_MAX, offsetof(ShopList, count), itemExtByName, itemExtIdOk, 0},
};

// The battle table's loot as last patched in memory.
int16_t sLoot[LOOT_MAX][3];
// Rows of sLoot in use, each holding enemy id, item and chance in that order. While it is 0,
// pcModLogLoot finds no match and logs nothing.
int sLootCount = 0;


// The mods that change the row of key, which a line about that row names.
std::string who(const char* table, long key) {
    // Starts as an empty string, so the result is still valid text if no name is written.
    char buf[WHO_MAX + 1] = "";
    tmWhoRow(table, key, buf, sizeof buf);
    return buf;
}

// Cuts the last comma of a line being built.
void cutComma(std::string* line) {
    if (!line->empty() && line->back() == ',') line->pop_back();
}

// Works in two passes: first the mod items this shop stocks, then the game's own items whose
// prices changed. The caller must have checked that shop is a valid index.
void logPrices(int32_t shop) {
    const ShopList& list = STITSHOP_shops[shop];
    for (int i = 0; list.items && i < list.count && i < SHOP_LIST_MAX; i++) {
        const int16_t id = list.items[i];
        // Ids below EXT_ITEM_FIRST are left to the second loop, which can compare them with an
        // original row. Mod items are logged with their present prices only.
        if (id < EXT_ITEM_FIRST) continue;
        const ItemInfo* info = itemExtInfo(id);
        const char* name = itemExtNameOf(id);
        if (!info) continue;
        plogLine(kLogTables, "item_prices item %s: price %d, sellPrice %d (record now) by %s\n", name ? name : "?",
                 info->price, info->sellPrice, who("item_prices", id).c_str());
    }
    for (int id = 1; id <= ITEM_ROWS; id++) {
        const ItemInfo* orig = static_cast<const ItemInfo*>(tmOriginalRow("item_prices", id));
        // Ids start at 1 and the array at 0, so item 1 is ITEMS[0].
        const ItemInfo& now = ITEMS[id - 1];
        if (!orig || (orig->price == now.price && orig->sellPrice == now.sellPrice)) continue;
        bool sells = false;
        // The price only matters here if the shop stocks the item, and sellPrice only if the
        // player holds at least one. An item that is held but not stocked therefore logs just a
        // changed sellPrice, even when both values differ.
        for (int i = 0; list.items && i < list.count && i < SHOP_LIST_MAX; i++) sells = sells || list.items[i] == id;
        const bool holds = *pcItemCountRef(id) > 0;
        char line[160];
        std::string s = "item_prices item " + std::to_string(id) + ":";
        const size_t bare = s.size();
        if (sells && orig->price != now.price) {
            snprintf(line, sizeof line, " price %d (orig %d),", now.price, orig->price);
            s += line;
        }
        if (holds && orig->sellPrice != now.sellPrice) {
            snprintf(line, sizeof line, " sellPrice %d (orig %d),", now.sellPrice, orig->sellPrice);
            s += line;
        }
        // Nothing was appended, so the change has no bearing on this shop and player.
        if (s.size() == bare) continue;
        cutComma(&s);
        plogLine(kLogTables, "%s by %s\n", s.c_str(), who("item_prices", id).c_str());
    }
}

}  // namespace

// The base is null and the row count 0 because the records live in a buffer read for each battle.
// Rows are found by the signed 16-bit id stored in the record itself, not by their position.
TmTable gameTableBattleLoot() {
    TmTable t = tmTableOf("battle_loot", nullptr, BATTLE_TABLE_RECORD, 0,
                          "The enemy id of the battle-table record (signed 16-bit at its byte 0).",
                          "Set when the battle table (disc file 463) is read, as each battle starts: a change shows in "
                          "the next battle.",
                          kLootFields, 2);
    t.keyFromRow = 1;
    t.keyOff = 0;
    t.keyType = TM_S16;
    return t;
}

TmTable gameTableBattleRewards() {
    return tmTableOf("battle_rewards", STFGTREP_rewardRows(), sizeof(BattleReward), REPORT_REWARD_ROWS,
                     "The encounter number: the row of the battle in the table, from 0.",
                     "Set on every entry to the battle report, which reads it when it opens.", kRewardFields, 3);
}

// Keys start at 1, so key 1 is the first row of ITEMS. The two ext hooks let a key also be a mod
// item's name and lead to a record outside that array.
TmTable gameTableItemPrices() {
    TmTable t = tmTableOf("item_prices", ITEMS, sizeof(ItemInfo), ITEM_ROWS,
                          "The item id from 1, or \"<mod>:<name>\" for a mod's item (that row changes the mod's record).",
                          "Set once at start; every shop reads it when it opens.", kPriceFields, 2);
    t.keyBase = 1;
    t.keyByName = itemExtByName;
    t.extRow = itemExtRow;
    return t;
}

TmTable gameTableShopStock() {
    return tmTableOf("shop_stock", STITSHOP_shops, sizeof(ShopList), SHOP_COUNT,
                     "The shop number the item shop mode is opened with, from 0.",
                     "Set on every entry to the item shop, which reads it when it opens.", kShopFields, 1);
}

// The loot of the battle table in a buffer just patched, for the loot log.
void pcLootRemember(const uint8_t* buf, size_t len) {
    // Starting over keeps rows of an earlier battle table out of the log.
    sLootCount = 0;
    // Takes whole records only, and stops at an id of 0, at the end of the buffer or when sLoot is
    // full.
    for (size_t at = 0; at + BATTLE_TABLE_RECORD <= len && sLootCount < LOOT_MAX; at += BATTLE_TABLE_RECORD) {
        if (leS16(buf + at) == 0) break;
        sLoot[sLootCount][0] = leS16(buf + at);
        sLoot[sLootCount][1] = leS16(buf + at + 2);
        sLoot[sLootCount++][2] = leS16(buf + at + 4);
    }
}

void pcTraceReward(const char* word) {
    if (!plogOn(kLogTables, PLOG_TRACE)) return;
    const BattleReward* r = pcBattleReward(BATTLE_RESULT.battle);
    plogLine(kLogTables, "report %s: encounter %d vaskrelExp %d exp %d money %d, wallet %d\n", word, BATTLE_RESULT.battle,
             (int)r->vaskrelExp, (int)r->exp, (int)r->money, (int)GAME.money);
    if (BATTLE_RESULT.item > 0)
        plogLine(kLogTables, "report %s: dropped item %d, in the bag %d\n", word, BATTLE_RESULT.item,
                 *pcItemCountRef(BATTLE_RESULT.item));
}

// Logs the rewards of the battle just fought that differ from the original row. If only exp went
// from 100 to 150 in encounter 7, the line reads "battle_rewards encounter 7: exp 150 (orig 100)
// by" and the mods' names.
void pcModLogReward() {
    if (!plogOn(kLogTables, PLOG_MODS) || tmPatchCount("battle_rewards") <= 0) return;
    const int battle = BATTLE_RESULT.battle;
    const BattleReward* orig = static_cast<const BattleReward*>(tmOriginalRow("battle_rewards", battle));
    if (!orig) return;
    const BattleReward* now = pcBattleReward(battle);
    std::string s = "battle_rewards encounter " + std::to_string(battle) + ":";
    const size_t bare = s.size();
    char part[80];
    if (now->exp != orig->exp) {
        snprintf(part, sizeof part, " exp %d (orig %d),", (int)now->exp, (int)orig->exp);
        s += part;
    }
    if (now->money != orig->money) {
        snprintf(part, sizeof part, " money %d (orig %d),", (int)now->money, (int)orig->money);
        s += part;
    }
    if (now->vaskrelExp != orig->vaskrelExp) {
        snprintf(part, sizeof part, " vaskrelExp %d (orig %d),", (int)now->vaskrelExp, (int)orig->vaskrelExp);
        s += part;
    }
    // The row may match the original although the table has patches elsewhere; then there is
    // nothing to say.
    if (s.size() == bare) return;
    cutComma(&s);
    plogLine(kLogTables, "%s by %s\n", s.c_str(), who("battle_rewards", battle).c_str());
}

void pcModLogLoot() {
    if (!plogOn(kLogTables, PLOG_MODS) || tmPatchCount("battle_loot") <= 0) return;
    bool logged = false;
    for (int k = 0; k < BATTLE_SLOTS; k++) {
        // Row 1 of fighters supplies the enemies, and an id of 0 is skipped as an empty slot.
        const int16_t id = FIGHTSTG_battle.state.fighters[1][k].id;
        const uint8_t* orig = id ? static_cast<const uint8_t*>(tmOriginalRow("battle_loot", id)) : nullptr;
        if (!orig) continue;
        for (int i = 0; i < sLootCount; i++) {
            if (sLoot[i][0] != id) continue;
            const int16_t item = leS16(orig + 2), chance = leS16(orig + 4);
            // If the item is 0 both before and after, nothing can drop, so a changed chance alone
            // is not reported. The first record with the enemy's id settles the matter either way.
            if ((sLoot[i][1] == item && sLoot[i][2] == chance) || (sLoot[i][1] == 0 && item == 0)) break;
            plogLine(kLogTables, "battle_loot enemy %d: item %d (orig %d), itemChance %d (orig %d) by %s\n", id,
                     sLoot[i][1], item, sLoot[i][2], chance, who("battle_loot", id).c_str());
            logged = true;
            break;
        }
    }
    // The drop line appears only after at least one changed enemy was logged, to show the outcome
    // next to the patch.
    if (!logged) return;
    if (BATTLE_RESULT.item > 0)
        plogLine(kLogTables, "battle_loot drop: item %d\n", BATTLE_RESULT.item);
    else
        plogLine(kLogTables, "battle_loot drop: none\n");
}

void pcModLogShop(StateScope*, void*) {
    const int32_t shop = GAME.funcs.getModeArg ? GAME.funcs.getModeArg() : GAME.modeArg;
    // The range check must come before shop is used as an index, here and in logPrices.
    if (!plogOn(kLogTables, PLOG_MODS) || shop < 0 || shop >= SHOP_COUNT) return;
    if (tmPatchCount("shop_stock") > 0) {
        const ShopList* orig = static_cast<const ShopList*>(tmOriginalRow("shop_stock", shop));
        const ShopList& now = STITSHOP_shops[shop];
        // Equal counts are not enough: five items replaced by five others, or the same five
        // reordered, still count as a change and log "5 items (orig 5)".
        bool same = orig && orig->count == now.count;
        for (int i = 0; same && i < now.count && i < SHOP_LIST_MAX; i++)
            same = orig->items && now.items && orig->items[i] == now.items[i];
        if (orig && !same)
            plogLine(kLogTables, "shop_stock shop %d: %d items (orig %d) by %s\n", (int)shop, (int)now.count,
                     (int)orig->count, who("shop_stock", shop).c_str());
    }
    // Independent of the stock check, so prices are logged even when the shop's list is unpatched.
    if (tmPatchCount("item_prices") > 0) logPrices(shop);
}
