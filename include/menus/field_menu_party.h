// The field menu's party screens of their own: the party order screen, which
// swaps two members' places, and the field technique screen, where a member
// heals the party with its field healing techniques.
#pragma once

#include <cstdint>

#include "engine/game_state.h"
#include "menus/field_menu.h"

enum {
    SORT_SCREEN_DEPTH = 2,
    TECH_SCREEN_DEPTH = 6,
    FIELD_TECHS_MAX = 5,
    TECH_NAME_TEXT_BASE = 162,
    TECH_INFO_TEXT_BASE = 155,
};

// The party order screen's child slots.
enum { SW_TITLE = 0, SW_PAGES = 1, SW_HELP = 34, SW_COUNT = 35 };

// `base`: P0-P2 the pages, F0 the title panel, F1 the bottom bar, F the
// squash of the two pages that trade places.
struct SortScreen {
    PagedScreen base;
    PartnerPage pages[3];
    int32_t arrowShown, arrowFrame, arrowTime;
    int32_t cursorShown;
    int32_t cursor;
    int32_t first, second;
    int32_t cursorFrame, cursorTime;
};

Task* STSTATUS_createSortScreen(FieldMenuScreen* menu, int32_t extra);
void STSTATUS_updateSortScreen(Task* task, Task** children);

// The technique screen's child slots.
enum {
    TW_TITLE = 0,
    TW_PAGES = 1,
    TW_HELP = 34,
    TW_HELP2,
    TW_MP_LABEL,
    TW_MP,
    TW_LIST_TITLE,
    TW_TECHS,  // five
    TW_CURSOR = TW_TECHS + FIELD_TECHS_MAX,
    TW_COUNT,
};

// One member's field healing techniques.
struct TechRow {
    int16_t slots[4];
    PartnerEntry entries[3];
    int16_t techs[FIELD_TECHS_MAX];
    int32_t techCount;
};

// `base`: P0-P2 the pages, F0 the title panel, F1 the bottom bar, F the
// technique list. The task's `step` is the substate a result message returns
// to (31 or 32).
struct TechScreen {
    PagedScreen base;
    PartnerPage pages[3];
    int32_t cursorFrame, cursorTime;
    int32_t memberShown;
    int32_t member;
    int32_t targetShown;
    int32_t target;
    int32_t cursor;
    TechRow rows[3];
    int32_t blink, blinkFrame, blinkTime;
};

extern const int32_t STSTATUS_techSprites[FIELD_TECHS_MAX];

Task* STSTATUS_createTechScreen(FieldMenuScreen* menu, int32_t extra);
void STSTATUS_updateTechScreen(Task* task, Task** children);
int32_t STSTATUS_listFieldTechs(TechScreen* screen, int32_t member);
// The technique under the cursor, or 0 when the caster's MP is below its cost.
int32_t STSTATUS_getChosenTech(TechScreen* screen);
// 64 p + wisdom total * p / 8, p the technique's power.
int32_t STSTATUS_getTechHealing(int32_t partner, int32_t tech);
// The heal of a field technique given the amount: HP up to max, summed wide.
int32_t STSTATUS_healedHp(int32_t hp, int32_t maxHp, int32_t amount);
// 1 when cast, 0 when no one needed it (then `failSound` plays).
int32_t STSTATUS_useTech(TechScreen* screen, Task** windows, int32_t failSound);
