// Synthetic content tables for the game-state tests: a handful of items with
// equipment records, lists of the right lengths and creature rows with
// recognisable values. None of it is the game's data.
#pragma once

#include "engine/content.h"
#include "engine/game_state.h"
#include "pc/ext_tables.h"
#include "pc/partner_registry.h"

#include <cstring>

namespace qzktest {

enum {
    ITEM_POTION = 5,
    ITEM_SWORD = 10,      // weapon: atk 300, +10 attack (bonus 1), +20 first resistance (bonus 8), charisma 5
    ITEM_GREATSWORD = 11, // weapon: atk 1100
    ITEM_TWO_SLOT = 12,   // weapon of the kind that fills slots 2 and 3
    ITEM_MAIL = 20,       // armour: def 50, +3 all battle stats (bonus 7), charisma -2
    ITEM_RING = 30,       // accessory: +995 last resistance (bonus 14), charisma 1
};

struct SyntheticContent {
    ItemInfo items[ITEM_ROWS];
    WeaponData weapons[3];
    ArmorData mail;
    AccessoryData ring;
    ItemEffect potion;
    int16_t lists[ITEM_LIST_COUNT][ITEM_LIST_MAX];
    TechData techs[TECH_ROWS];
    VaskrelData vaskrel[VASKREL_ROWS];

    void item(int32_t id, uint8_t type, uint8_t kind, void* data) {
        items[id - 1].type = type;
        items[id - 1].kind = kind;
        items[id - 1].data = data;
    }

    SyntheticContent() {
        memset(this, 0, sizeof *this);
        weapons[0].charisma = 5;
        weapons[0].atk = 300;
        weapons[0].stats[0] = 1;
        weapons[0].amounts[0] = 10;
        weapons[0].stats[1] = 8;
        weapons[0].amounts[1] = 20;
        weapons[1].atk = 1100;
        weapons[2].kind = 7;
        mail.def = 50;
        mail.charisma = -2;
        mail.stats[0] = 7;
        mail.amounts[0] = 3;
        ring.stat = 14;
        ring.amount = 995;
        ring.charisma = 1;
        item(ITEM_POTION, 0, 4, &potion);
        item(ITEM_SWORD, 2, 9, &weapons[0]);
        item(ITEM_GREATSWORD, 3, 9, &weapons[1]);
        item(ITEM_TWO_SLOT, 14, 9, &weapons[2]);
        item(ITEM_MAIL, 15, 9, &mail);
        item(ITEM_RING, 21, 9, &ring);
        // Lists: the six items above lead their lists; every other id fills
        // the lists in order, so that each id is in exactly one list.
        const int16_t heads[ITEM_LIST_COUNT][3] = {
            {0, 0, 0}, {ITEM_POTION, 0, 0}, {ITEM_SWORD, ITEM_GREATSWORD, ITEM_TWO_SLOT}, {ITEM_MAIL, 0, 0}, {ITEM_RING, 0, 0}};
        int16_t next = 1;
        for (int l = 0; l < ITEM_LIST_COUNT; l++) {
            int i = 0;
            for (; i < 3 && heads[l][i]; i++) lists[l][i] = heads[l][i];
            for (; i < ITEM_LIST_LENGTHS[l]; i++) {
                while (items[next - 1].type || next == ITEM_POTION) next++;
                lists[l][i] = next++;
            }
        }
        for (int r = 0; r < VASKREL_ROWS; r++) {
            VaskrelData& v = vaskrel[r];
            v.id = (uint16_t)(100 + r);
            v.hp = (uint8_t)(40 + r);
            v.mp = (uint8_t)(20 + r);
            for (int k = 0; k < 6; k++) v.battleStats[k] = (uint16_t)(10 * r + k + 1);
            for (int k = 0; k < 7; k++) v.resistances[k] = (uint16_t)(20 + k);
            v.nameId = (uint8_t)r;
        }
        techs[183].power = 70;
    }

    GameContent content() {
        GameContent c = {};
        c.items = items;
        c.itemCount = ITEM_ROWS;
        for (int l = 0; l < ITEM_LIST_COUNT; l++) {
            c.lists[l] = lists[l];
            c.listLengths[l] = ITEM_LIST_LENGTHS[l];
        }
        c.techs = techs;
        c.techCount = TECH_ROWS;
        c.vaskrel = vaskrel;
        c.vaskrelCount = VASKREL_ROWS;
        return c;
    }
};

// Installs the synthetic tables into a clean game: a zeroed saved block, the
// disc partners only, no extended state.
inline SyntheticContent& installSyntheticGame() {
    static SyntheticContent tables;
    GameContent c = tables.content();
    gameContentInstall(&c);
    memset(&GAME, 0, GAME_SAVED_SIZE);
    GAME.party[0] = GAME.party[1] = GAME.party[2] = -1;
    GAME.mode = GAME.nextMode = GAME.prevMode = GAME.modeArg = 0;
    pcPartnersUnregister();
    pcPartnerEntriesReset();
    pcVaskrelResetRows();
    pcExtStateReset();
    pcStarterPartiesReset();
    memset(pcPartners, 0, GAME_DISC_PARTNERS * sizeof(Partner));
    return tables;
}

}  // namespace qzktest
