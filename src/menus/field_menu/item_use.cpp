// Using a restoring or stat-raising item on a party member from the item
// screen: what each effect kind does, its cap and random gain, when the item
// is refused, and the one piece it costs.
#include "menus/field_menu_items.h"

#include "engine/game_state.h"
#include "engine/items.h"
#include "engine/random.h"
#include "engine/sound.h"
#include "pc/ext_tables.h"

const StatusStatItem STSTATUS_statItems[16] = {
    {2, 3, 9999},  {3, 5, 9999},  {4, 6, 999},   {5, 7, 999},   {6, 8, 999},   {7, 9, 999},
    {8, 10, 999},  {9, 11, 999},  {10, 12, 999}, {11, 13, 999}, {12, 14, 999}, {13, 15, 999},
    {14, 16, 999}, {15, 17, 999}, {16, 18, 999}, {-1, 0, 0},
};

namespace {

enum {
    STAT_TP = 1,
    STAT_HP = 2,
    STAT_MAX_HP = 3,
    KIND_HP = 1,
    KIND_TP = 17,
    TP_MAX = 99,
    ENTRY_FULL = 82,
    ENTRY_REFUSED = 106,
};

// The sum capped at `cap`, taken in 32 bits so that no sum wraps the
// 16-bit stat.
int16_t cappedSum(int32_t stat, int32_t add, int32_t cap) {
    const int32_t sum = stat + add;
    return (int16_t)(sum > cap ? cap : sum);
}

}  // namespace

const ItemEffect* STSTATUS_itemEffect(int32_t item) {
    const ItemInfo* info = item > 0 ? ITEM_FUNCS.get(item) : nullptr;
    // Equipment points to its own record, not to an effect.
    if (!info || !info->data || itemEquipHead(info)) return nullptr;
    return static_cast<const ItemEffect*>(info->data);
}

int32_t STSTATUS_applyItemEffect(int16_t* stats, const ItemEffect* effect, int32_t* value) {
    *value = 0;
    if (!effect) return ITEM_REFUSED;
    const int32_t kind = effect->kind;
    const int32_t amount = effect->amount;
    if (kind == KIND_HP) {
        if (stats[STAT_HP] >= stats[STAT_MAX_HP]) return ITEM_REFUSED;
        if (stats[STAT_HP] + amount > stats[STAT_MAX_HP]) {
            stats[STAT_HP] = stats[STAT_MAX_HP];
            return ITEM_FULL;
        }
        stats[STAT_HP] = (int16_t)(stats[STAT_HP] + amount);
        *value = amount;
        return ITEM_DONE;
    }
    if (kind == KIND_TP) {
        if (stats[STAT_TP] >= TP_MAX) return ITEM_REFUSED;
        stats[STAT_TP] = cappedSum(stats[STAT_TP], amount, TP_MAX);
        *value = amount;
        return ITEM_DONE;
    }
    if (kind == 0) return ITEM_REFUSED;
    const StatusStatItem* row = STSTATUS_statItems;
    while (row->kind != -1 && row->kind != kind) row++;
    // A stat item of amount 0 has no gain to draw from: refused, not divided by.
    if (row->kind == -1 || amount == 0 || stats[row->stat] >= row->max) return ITEM_REFUSED;
    const int32_t gain = RANDOM.next() % amount + 1;
    stats[row->stat] = cappedSum(stats[row->stat], gain, row->max);
    *value = gain;
    return ITEM_DONE;
}

void STSTATUS_useItem(ItemScreen* screen, Task** windows) {
    const int32_t partner = GAME.funcs.getPartyMember(screen->member);
    PartnerStats* member = partner >= 0 ? GAME.funcs.getPartnerStats(partner) : nullptr;
    const ItemEffect* effect = STSTATUS_itemEffect(screen->item);
    int32_t value = 0;
    const int32_t outcome = member ? STSTATUS_applyItemEffect(member->stats, effect, &value) : ITEM_REFUSED;
    TextWindow* help = (TextWindow*)windows[IW_HELP];
    const uint8_t* text = STSTATUS_menuText();
    if (outcome == ITEM_REFUSED) {
        STSTATUS_setText(help, text, ENTRY_REFUSED);
        SOUND.playSound(MENU_SOUND_CONFIRM);
        return;
    }
    if (outcome == ITEM_FULL) {
        STSTATUS_setText(help, text, ENTRY_FULL);
    } else {
        STSTATUS_setText(help, text, ENTRY_FULL + effect->kind);
        if (help) help->setNumber(help, 1, value);
    }
    int8_t* count = pcItemCountRef(screen->item);
    if (*count > 0) *count = (int8_t)(*count - 1);
    STSTATUS_showPage(&screen->base, screen->pages, screen->member, 1);
    SOUND.playSound(ITEM_SOUND_USED);
}
