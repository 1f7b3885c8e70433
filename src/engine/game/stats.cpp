// Partner stats with their caps, the totals computed with equipment, the
// creature lookup and the partners' initial data.
#include "engine/items.h"
#include "engine/party.h"
#include "engine/text.h"
#include "pc/ext_tables.h"
#include "pc/partner_registry.h"

#include <cstring>

namespace {

// The six battle stats fill slots 6 to 11 and the seven resistances 12 to 18. Loops reach them as
// a first slot plus k, so each run must stay unbroken.
enum {
    STAT_LEVEL = 0,
    STAT_HP = 2,
    STAT_HP_MAX = 3,
    STAT_MP = 4,
    STAT_MP_MAX = 5,
    STAT_ATTACK = 6,
    STAT_DEFENCE = 7,
    STAT_LOWERED_THIRD = 10,
    STAT_CHARISMA = 11,
    STAT_RESIST_FIRST = 12,
    BATTLE_STATS = 6,
    RESISTANCES = 7,
    STAT_CAP = 999,
    DISC_SEARCH_ROWS = 52,  // rows 52 to 54 are never found by id
    DISC_NAME_TEXT = 78,
    ADDED_NAME_TEXT = 141,
};

bool partnerKnown(int32_t partner) { return partner >= 0 && partner < pcPartnerCount(); }

// Slots 0 and 1 stop at 99, slots 2 to 5 at 9999 and the rest at 999; a negative value becomes 0.
// HP is held to 9999 here, not to the partner's own maximum.
int16_t clampStat(int32_t stat, int16_t value) {
    if (value < 0) return 0;
    int16_t cap = stat <= 1 ? 99 : stat <= STAT_MP_MAX ? 9999 : STAT_CAP;
    return value > cap ? cap : value;
}

// The sum is made in 32 bits and capped before it is narrowed: 990 plus 20 gives 1010, stored as
// 999. There is no floor here, unlike in lower().
void addCapped(PartnerTotals* t, int32_t stat, int32_t amount) {
    int32_t v = t->stats[stat] + amount;
    t->stats[stat] = (int16_t)(v > STAT_CAP ? STAT_CAP : v);
}

void lower(PartnerTotals* t, int32_t stat, int16_t by) {
    int16_t v = (int16_t)(t->stats[stat] - by);
    t->stats[stat] = v < 0 ? 0 : v;
}

// The type ranges choose the struct that item->data is read as. The order of the tests matters:
// the second takes a type for armour because the first has already ruled out weapons.
void addEquipment(PartnerTotals* t, const ItemInfo* item) {
    const EquipHead* head = itemEquipHead(item);
    if (!head) return;
    if (item->type < ITEM_TYPE_ARMOR_FIRST) {
        const WeaponData* w = static_cast<const WeaponData*>(item->data);
        addCapped(t, STAT_ATTACK, w->atk);
        for (int k = 0; k < 2; k++)
            if (w->stats[k]) addStatBonus(t, w->stats[k], w->amounts[k]);
    } else if (item->type < ITEM_TYPE_ACCESSORY_FIRST) {
        const ArmorData* a = static_cast<const ArmorData*>(item->data);
        addCapped(t, STAT_DEFENCE, a->def);
        for (int k = 0; k < 2; k++)
            if (a->stats[k]) addStatBonus(t, a->stats[k], a->amounts[k]);
    } else {
        const AccessoryData* a = static_cast<const AccessoryData*>(item->data);
        if (a->stat) addStatBonus(t, a->stat, a->amount);
    }
    addCapped(t, STAT_CHARISMA, head->charisma);
}

// The four worn items must match the set slot by slot; one difference means no bonus. The bonus
// goes on without the 999 cap, so charisma 990 with a bonus of 20 ends at 1010. The caller must
// have checked the partner number.
void addEquipSet(int32_t partner, PartnerTotals* t) {
    if (!pcPartnerHasEquipSet(partner)) return;
    const int16_t* equip = pcPartners[partner].info.equip;
    bool disc = partner < GAME_DISC_PARTNERS;
    for (int k = 0; k < 4; k++)
        if (equip[k] != (disc ? EQUIP_SETS[partner][k] : pcPartnerEquipSetItem(partner, k))) return;
    for (int k = 0; k < BATTLE_STATS; k++) {
        int32_t bonus = disc ? EQUIP_SET_BONUSES[partner][k] : pcPartnerEquipSetBonus(partner, k);
        t->stats[STAT_ATTACK + k] = (int16_t)(t->stats[STAT_ATTACK + k] + bonus);
    }
}

}  // namespace

const int16_t EQUIP_SETS[GAME_DISC_PARTNERS][4] = {
    {243, 269, 98, 284},  {242, 258, 112, 285}, {222, 256, 124, 282}, {244, 271, 163, 286},
    {211, 268, 203, 288}, {245, 270, 149, 287}, {221, 257, 137, 283}, {232, 255, 136, 281},
};

// The columns follow slots 6 to 11: the first row gives 4 to five stats and 20 to charisma.
const int16_t EQUIP_SET_BONUSES[GAME_DISC_PARTNERS][6] = {
    {4, 4, 4, 4, 4, 20},  {10, 10, 0, 0, 0, 20}, {10, 0, 0, 0, 10, 20}, {0, 10, 10, 0, 0, 20},
    {10, 0, 0, 10, 0, 20}, {0, 0, 0, 10, 10, 20}, {10, 0, 10, 0, 0, 20}, {0, 10, 0, 10, 0, 20},
};

VaskrelData* (*GET_VASKREL)(int32_t id) = getVaskrel;

void setStat(int32_t partner, int32_t stat, int32_t value) {
    if (!partnerKnown(partner) || stat < 0 || stat >= PARTNER_STAT_COUNT) return;
    pcPartners[partner].info.stats[stat] = clampStat(stat, (int16_t)value);
}

void addStat(int32_t partner, int32_t stat, int32_t delta) {
    if (!partnerKnown(partner) || stat < 0 || stat >= PARTNER_STAT_COUNT) return;
    int16_t* s = &pcPartners[partner].info.stats[stat];
    *s = clampStat(stat, (int16_t)(*s + delta));
}

// Item data names stats by codes of its own: 1 to 6 are slots 6 to 11, 7 is all six of them, and 8
// to 14 are slots 12 to 18. Code 3 thus raises slot 8, and an unlisted code does nothing.
void addStatBonus(PartnerTotals* t, int32_t bonus, int32_t amount) {
    if (bonus == 7) {
        for (int k = 0; k < BATTLE_STATS; k++) addCapped(t, STAT_ATTACK + k, amount);
    } else if (bonus >= 1 && bonus <= 6) {
        addCapped(t, bonus + 5, amount);
    } else if (bonus >= 8 && bonus <= 14) {
        addCapped(t, bonus + 4, amount);
    }
}

// Works on a copy of the stored stats, so repeated calls do not pile up bonuses. An unknown
// partner gets zeroed totals.
void computeStats(int32_t partner, PartnerTotals* out) {
    if (!out) return;
    memset(out, 0, sizeof *out);
    if (!partnerKnown(partner)) return;
    const PartnerStats& info = pcPartners[partner].info;
    memcpy(out->stats, info.stats, sizeof out->stats);
    memcpy(out->status, info.status, sizeof out->status);
    for (int16_t id : info.equip)
        if (id > 0) addEquipment(out, ITEM_FUNCS.get(id));
    // The order counts: attack 990 with a weapon of 30 is capped to 999, a status value of 50
    // lowers it to 949, and a set bonus of 10 makes 959. Lowering before the equipment would end
    // at 980.
    lower(out, STAT_ATTACK, info.status[0]);
    lower(out, STAT_DEFENCE, info.status[1]);
    lower(out, STAT_LOWERED_THIRD, info.status[2]);
    addEquipSet(partner, out);
}

// The disc rows are searched first, so one of them hides an added row with the same id.
int32_t findVaskrel(int32_t id) {
    for (int32_t r = 0; r < DISC_SEARCH_ROWS; r++)
        if (VASKREL_DATA_CARD[r].id == id) return r;
    for (int32_t r = VASKREL_ROWS; r < pcVaskrelRowCount(); r++)
        if (pcVaskrelRef(r)->id == id) return r;
    return -1;
}

VaskrelData* getVaskrel(int32_t id) {
    int32_t row = findVaskrel(id);
    return row < 0 ? nullptr : pcVaskrelRef(row);
}

void initPartnerData(int32_t partner) {
    if (!partnerKnown(partner)) return;
    PartnerStats& info = pcPartners[partner].info;
    int32_t row = pcPartnerRows[partner];
    // A negative row means there is no creature data: the partner then gets level 1 and a name,
    // which stays blank for a disc partner.
    const VaskrelData* data = row >= 0 ? pcVaskrelRef(row) : nullptr;
    const char* name = partner < GAME_DISC_PARTNERS
                           ? (data ? (const char*)getGameString(DISC_NAME_TEXT, pcVaskrelNameId(data)) : nullptr)
                           : (const char*)getGameString(ADDED_NAME_TEXT, pcPartnerTextEntry(partner, 0));
    memset(info.name, 0, sizeof info.name);
    if (name) strncpy(info.name, name, sizeof info.name - 1);
    info.stats[STAT_LEVEL] = 1;
    if (!data) return;
    info.stats[STAT_HP] = info.stats[STAT_HP_MAX] = data->hp;
    info.stats[STAT_MP] = info.stats[STAT_MP_MAX] = data->mp;
    for (int k = 0; k < BATTLE_STATS; k++) info.stats[STAT_ATTACK + k] = (int16_t)data->battleStats[k];
    for (int k = 0; k < RESISTANCES; k++) info.stats[STAT_RESIST_FIRST + k] = (int16_t)data->resistances[k];
}

// Level 0 marks a partner not yet set up. initPartnerData writes level 1, so a second call leaves
// that partner's stats alone.
void pcInitMissingPartners() {
    for (int32_t p = GAME_DISC_PARTNERS; p < pcPartnerCount(); p++)
        if (pcPartners[p].info.stats[STAT_LEVEL] == 0 && pcPartnerRows[p] >= 0) initPartnerData(p);
}
