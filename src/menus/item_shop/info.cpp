// The shop's stat computation and its item info panel: the item's icon,
// name, worn and carried counts and price, its description and, when buying
// equipment, the partner page comparing every party member's stats with and
// without it.
#include "menus/item_shop.h"

#include "engine/game_state.h"
#include "engine/items.h"
#include "engine/sound.h"
#include "engine/text_window.h"
#include "pc/ext_tables.h"

#include <cstring>

namespace {

// The values are used in sums: setHint adds the page to a text number, and STITSHOP_turnInfoPage
// flips it with 1 - page. They have to stay 0 and 1.
enum { PAGE_DESC = 0, PAGE_PARTNERS = 1 };
// Indexes into the info task's panels. STITSHOP_updateInfo ticks four of them, so a new panel
// needs that number raised as well.
enum { P_ROWS, P_HINT, P_DESC, P_PARTNERS };
enum { STAT_STRENGTH = 6, STAT_DEFENSE = 7, STAT_SPEED = 10, STAT_CHARISMA = 11 };
// Row codes, not stat indexes: they start at 1 and go through STITSHOP_stats, so CODE_CHARISMA, 6,
// leads to stat 11. OTHER_ROWS plus the two fixed rows makes the six places of STITSHOP_changePos.
enum { CODE_STRENGTH = 1, CODE_DEFENSE = 2, CODE_CHARISMA = 6, OTHER_ROWS = 4 };

// Bounds the upper side only. A negative sum stays negative, and STITSHOP_computeStats raises just
// three of the stats back to 0 at its end.
int16_t capped(int32_t sum) { return (int16_t)sum > SHOP_STAT_CAP ? (int16_t)SHOP_STAT_CAP : (int16_t)sum; }

// Each member owns one unbroken block of windows. createWindows works out the same first index by
// hand, so both must change together.
Task** partnerWindows(Task** w, int32_t member) { return w + INFO_WIN_PARTNERS + INFO_PARTNER_WINDOWS * member; }

int32_t wearable(int32_t partner, int32_t item) { return shopWearable(partner, item); }

int32_t partyPartner(int32_t member) { return shopPartyPartner(member); }

void showRows(ShopInfo* info, int32_t show) {
    Task** w = info->task.children;
    if (!show) {
        // Hides whatever lies between the two indexes, so the windows of the item rows have to
        // keep neighbouring numbers.
        for (int i = INFO_WIN_NAME; i <= INFO_WIN_PRICE; i++) shopHide(w[i]);
        return;
    }
    const ItemInfo* item = ITEM_FUNCS.get(info->item);
    shopSetText(w[INFO_WIN_NAME], SHOP_ITEM_NAME_BASE, info->item);
    shopSetText(w[INFO_WIN_EQUIPPED_LABEL], SHOP_TEXT_BASE, 6);
    shopSetNumber(w[INFO_WIN_EQUIPPED], *pcItemEquippedRef(info->item));
    shopSetText(w[INFO_WIN_OWNED_LABEL], SHOP_TEXT_BASE, 7);
    shopSetNumber(w[INFO_WIN_OWNED], *pcItemCountRef(info->item));
    shopSetText(w[INFO_WIN_PRICE_LABEL], SHOP_TEXT_BASE, 2);
    // An unknown item is priced at 0. The figure shown is the total for the chosen quantity: a
    // price of 150 with quantity 3 shows 450.
    int32_t price = item ? (info->selling ? item->sellPrice : item->price) : 0;
    shopSetNumber(w[INFO_WIN_PRICE], price * info->quantity);
}

void showDescription(ShopInfo* info, int32_t show) {
    Task** w = info->task.children;
    if (!show) {
        shopHide(w[INFO_WIN_DESC]);
        shopHide(w[INFO_WIN_KIND]);
        return;
    }
    shopSetText(w[INFO_WIN_DESC], SHOP_ITEM_DESC_BASE, info->item);
    const ItemInfo* item = ITEM_FUNCS.get(info->item);
    const EquipHead* head = itemEquipHead(item);
    // Items without a kind text must hide the window, or the kind of the item shown before would
    // stay on screen.
    if (head && item->type <= 13 && head->kind < 9)
        shopSetText(w[INFO_WIN_KIND], SHOP_TEXT_BASE, STITSHOP_kindStrings[head->kind]);
    else
        shopHide(w[INFO_WIN_KIND]);
}

void hidePartner(Task** group) {
    for (int i = 0; i < INFO_PARTNER_WINDOWS; i++) shopHide(group[i]);
}

// Fills one member's block for the current item. The name always appears, in palette 7 if the
// member cannot wear the item; the numbers are then hidden and the change count is cleared so that
// no rows of an earlier item remain.
void showPartner(ShopInfo* info, int32_t member) {
    Task** group = partnerWindows(info->task.children, member);
    int32_t partner = partyPartner(member);
    if (TextWindow* name = shopWindow(group[INFO_PARTNER_NAME])) {
        // A damaged record may fill its name field to the end.
        char shown[sizeof(PartnerStats::name) + 1] = {};
        memcpy(shown, GAME.funcs.getPartnerStats(partner)->name, sizeof(PartnerStats::name));
        name->setText(name, (const uint8_t*)shown);
        name->setVisible(name, 1);
        name->setPalette(name, wearable(partner, info->item) ? 0 : 7);
    }
    if (wearable(partner, info->item)) {
        STITSHOP_fillPartnerRows(info, group, member);
    } else {
        // Starts at the marks so that the name stays visible, which needs the name's index to lie
        // before them.
        for (int i = INFO_PARTNER_MARKS; i < INFO_PARTNER_WINDOWS; i++) shopHide(group[i]);
        info->partners[member].changes = 0;
    }
}

void showPartners(ShopInfo* info, int32_t show) {
    for (int32_t m = 0; m < info->partyCount; m++) {
        if (show)
            showPartner(info, m);
        else
            hidePartner(partnerWindows(info->task.children, m));
    }
}

void showPage(ShopInfo* info) {
    if (info->page == PAGE_DESC) {
        showDescription(info, 1);
    } else {
        showDescription(info, 0);
        showPartners(info, 1);
    }
}

void setHint(ShopInfo* info) {
    // Text 10 belongs to the description page and text 11 to the partner page. Items without stats
    // have no second page and so no hint.
    if (info->hasStats) shopSetText(info->task.children[INFO_WIN_HINT], SHOP_TEXT_BASE, 10 + info->page);
}

void open(ShopInfo* info, int32_t panel, int32_t opening) { STITSHOP_funcs.startFade(&info->panels[panel], opening); }

// Runs the buying panel one step per tick. Each step starts a fade or waits for one, and text
// appears only once its panel has finished opening. Substates 0 to 2 build the panel, 4 to 6 bring
// up the partner page, 8, 9 and 1000 undo that, and 10 to 16 turn the page. A substate without a
// case, such as 3 or 7, simply rests.
void runBuying(ShopInfo* info, Task** w) {
    Task* task = &info->task;
    bool desc = info->page == PAGE_DESC;
    switch (task->substate) {
        case 0:
            open(info, P_ROWS, 1);
            if (info->hasStats) open(info, P_HINT, 1);
            task->nextSubstate(task);
            return;
        case 1:
            if (!shopPanelDone(&info->panels[P_ROWS])) return;
            showRows(info, 1);
            setHint(info);
            open(info, P_DESC, 1);
            task->nextSubstate(task);
            return;
        case 2:
            if (!shopPanelDone(&info->panels[P_DESC])) return;
            showDescription(info, 1);
            task->nextSubstate(task);
            return;
        case 4:
            // While shown is 0, STITSHOP_setInfoItem only stores the new item and quantity and
            // leaves the windows to the running steps.
            info->shown = 0;
            shopHide(w[INFO_WIN_HINT]);
            open(info, P_HINT, 0);
            // The partner page is brought up here without changing info->page. Substate 8 reads
            // the untouched page to know whether the description has to come back; if the partner
            // page was already chosen, its panel is left open both times.
            if (desc) {
                open(info, P_DESC, 0);
                showDescription(info, 0);
            }
            task->nextSubstate(task);
            return;
        case 5:
            if (!shopPanelDone(&info->panels[P_HINT])) return;
            if (desc) open(info, P_PARTNERS, 1);
            task->nextSubstate(task);
            return;
        case 6:
            if (!shopPanelDone(&info->panels[P_PARTNERS])) return;
            showPartners(info, 1);
            task->nextSubstate(task);
            return;
        case 8:
            if (desc) {
                showPartners(info, 0);
                open(info, P_PARTNERS, 0);
            }
            open(info, P_HINT, 1);
            task->nextSubstate(task);
            return;
        case 9:
            if (!shopPanelDone(&info->panels[P_HINT])) return;
            setHint(info);
            if (desc) open(info, P_DESC, 1);
            // The next number, 10, starts a page turn, so the last step of this sequence has to
            // jump elsewhere.
            task->substate = 1000;
            return;
        case 1000:
            if (!shopPanelDone(&info->panels[P_DESC])) return;
            if (desc) showDescription(info, 1);
            task->setSubstate(task, INFO_IDLE);
            info->shown = 1;
            return;
        // STITSHOP_turnInfoPage has already flipped the page, so desc tells which page is coming,
        // not which is leaving. Going to the partners runs 10, 11, 12 and coming back runs 10, 15,
        // 16.
        case 10:
            setHint(info);
            if (!desc) {
                open(info, P_DESC, 0);
                showDescription(info, 0);
                task->substate = 11;
            } else {
                open(info, P_PARTNERS, 0);
                showPartners(info, 0);
                task->substate = 15;
            }
            return;
        case 11:
            // The description and partner panels share the same part of the screen, so the old one
            // must be fully closed before the new one opens.
            if (!shopPanelDone(&info->panels[P_DESC])) return;
            open(info, P_PARTNERS, 1);
            task->substate = 12;
            return;
        case 12:
        case 16:
            // Both directions end here, each waiting for the panel it has just opened; showPage
            // then fills whichever page is current.
            if (!shopPanelDone(&info->panels[task->substate == 12 ? P_PARTNERS : P_DESC])) return;
            showPage(info);
            task->setSubstate(task, INFO_IDLE);
            info->shown = 1;
            return;
        case 15:
            if (!shopPanelDone(&info->panels[P_PARTNERS])) return;
            open(info, P_DESC, 1);
            task->substate = 16;
            return;
        // Text goes first, so that none of it floats over a shrinking panel. The panels all start
        // closing in the same tick with the same duration, which is why the next step waits for
        // the item rows alone.
        case INFO_CLOSING:
            showRows(info, 0);
            shopHide(w[INFO_WIN_HINT]);
            open(info, P_ROWS, 0);
            if (info->hasStats) open(info, P_HINT, 0);
            if (!desc) {
                showPartners(info, 0);
                open(info, P_PARTNERS, 0);
            } else {
                showDescription(info, 0);
                open(info, P_DESC, 0);
            }
            task->nextSubstate(task);
            return;
        case INFO_CLOSING + 1:
            if (shopPanelDone(&info->panels[P_ROWS])) task->setState(task, TASK_DESTROY);
            return;
    }
}

// The selling panel has no pages and no hint: it opens the item rows, then the description, and
// rests until INFO_CLOSING.
void runSelling(ShopInfo* info) {
    Task* task = &info->task;
    switch (task->substate) {
        case 0:
            open(info, P_ROWS, 1);
            task->nextSubstate(task);
            return;
        case 1:
            if (!shopPanelDone(&info->panels[P_ROWS])) return;
            showRows(info, 1);
            open(info, P_DESC, 1);
            task->nextSubstate(task);
            return;
        case 2:
            if (!shopPanelDone(&info->panels[P_DESC])) return;
            showDescription(info, 1);
            task->nextSubstate(task);
            return;
        case INFO_CLOSING:
            showRows(info, 0);
            showDescription(info, 0);
            open(info, P_ROWS, 0);
            open(info, P_DESC, 0);
            task->nextSubstate(task);
            return;
        case INFO_CLOSING + 1:
            if (shopPanelDone(&info->panels[P_DESC])) task->setState(task, TASK_DESTROY);
            return;
    }
}

// Makes the windows hidden; the run steps fill and show them later. The selling flag, 0 or 1,
// serves as a factor in the positions: the item name sits at y 115 when buying and at 115 + 42 =
// 157 when selling.
void createWindows(ShopInfo* info, Task** w) {
    int32_t s = info->selling;
    struct Place {
        int32_t slot, style, x, y;
    } places[] = {
        {INFO_WIN_NAME, 1, 37, 115 + 42 * s},       {INFO_WIN_EQUIPPED_LABEL, 1, 161, 117 + 42 * s},
        {INFO_WIN_EQUIPPED, 1, 225, 117 + 42 * s},  {INFO_WIN_OWNED_LABEL, 1, 234, 117 + 42 * s},
        {INFO_WIN_OWNED, 1, 298, 117 + 42 * s},     {INFO_WIN_PRICE_LABEL, 3, 282, 139 + 42 * s},
        {INFO_WIN_PRICE, 3, 279, 139 + 42 * s},     {INFO_WIN_DESC, 1, 20, 161 + 40 * s},
        {INFO_WIN_KIND, 1, 20, 175 + 40 * s},       {INFO_WIN_HINT, 1, 19, 135},
    };
    auto make = [&](int32_t slot, int32_t style, int32_t x, int32_t y) {
        TextWindow* t = createTextWindow(MENU_LAYER, (int16_t)style, (int16_t)x, (int16_t)y);
        if (!t) return;
        t->setVisible(t, 0);
        w[slot] = &t->task;
    };
    // The selling panel never shows the hint, so its window is not made.
    for (const Place& p : places)
        if (p.slot != INFO_WIN_HINT || !s) make(p.slot, p.style, p.x, p.y);
    if (TextWindow* desc = shopWindow(w[INFO_WIN_DESC])) desc->setLines(desc, 2);
    if (s) return;
    // Values 0 and 1 are the present numbers of the two fixed rows, 2 and 3 the numbers with the
    // item, and 4 to 7 the other changed stats. For the second member, value 3 lands at x 90 + 99
    // = 189, y 186.
    const int32_t valueX[8] = {57, 57, 90, 90, 57, 99, 57, 99}, valueY[8] = {172, 186, 172, 186, 200, 200, 214, 214};
    for (int32_t m = 0; m < info->partyCount; m++) {
        int32_t x0 = 99 * m, first = INFO_WIN_PARTNERS + INFO_PARTNER_WINDOWS * m;
        make(first + INFO_PARTNER_NAME, 1, 23 + x0, 158);
        make(first + INFO_PARTNER_MARKS, 1, 60 + x0, 172);
        make(first + INFO_PARTNER_MARKS + 1, 1, 60 + x0, 186);
        for (int k = 0; k < 8; k++) make(first + INFO_PARTNER_VALUES + k, 1, valueX[k] + x0, valueY[k]);
    }
}

// Draws the panels' sprites from their current levels, so it has to run each tick after they were
// advanced. Icons wait until a panel is fully open and still, while its board is drawn at each
// level above 0.
void drawInfo(ShopInfo* info) {
    int32_t s = info->selling;
    if (!s) {
        if (shopDrawer(info->depth, 0) && shopPanelScale(&info->panels[P_HINT], 0, 140, 0))
            SPRITE_DRAWER->draw(shopSheet(), 9, 0, 129);
        const PanelAnim* page = &info->panels[P_PARTNERS];
        bool open = page->level >= PANEL_LEVEL_MAX && !page->active;
        for (int32_t m = 0; page->level > 0 && m < info->partyCount; m++) {
            if (open) {
                int32_t partner = partyPartner(m);
                if (wearable(partner, info->item)) {
                    const ShopPartnerInfo& p = info->partners[m];
                    // The bound of 6 is the size of STITSHOP_changePos. A change count includes
                    // the second fixed row even if that row is empty, so a code of 0 is skipped
                    // inside the loop.
                    for (int j = 0; j < p.changes && j < 6; j++) {
                        if (p.rows[j] <= 0) continue;
                        const Vec2& at = STITSHOP_changePos[j];
                        shopDrawer(info->depth, 1)->draw(shopIconSheet(), p.rows[j] + 36, at.x + 99 * m, at.y);
                    }
                } else {
                    shopDrawer(info->depth, 0)->draw(shopSheet(), 22, 25 + 99 * m, 173);
                }
            }
            shopDrawer(info->depth, 0);
            shopPanelScale(page, 100 * m + 60, 192, 1);
            SPRITE_DRAWER->draw(shopSheet(), 8, 11 + 99 * m, 156);
        }
    }
    const PanelAnim* rows = &info->panels[P_ROWS];
    if (rows->level > 0) {
        if (rows->level >= PANEL_LEVEL_MAX && !rows->active)
            shopDrawer(info->depth - 1, 1)->draw(shopIconSheet(), ITEM_FUNCS.getCategory(info->item), 22, 115 + 42 * s);
        shopDrawer(info->depth - 1, 0);
        shopPanelScale(rows, 320, 129 + 40 * s, 0);
        SPRITE_DRAWER->draw(shopSheet(), 14, 15, 108 + 42 * s);
    }
    shopDrawer(info->depth - 1, 0);
    if (shopPanelScale(&info->panels[P_DESC], 160, 174 + 40 * s, 1)) SPRITE_DRAWER->draw(shopSheet(), 3, 0, 156 + 40 * s);
}

void setValue(Task* window, int32_t value, int32_t palette) {
    shopSetNumber(window, value);
    if (TextWindow* w = shopWindow(window)) w->setPalette(w, (uint8_t)palette);
}

}  // namespace

// Codes 1 to 6 reach stats 6 to 11, code 7 raises all of those together, and codes 8 to 14 reach
// stats 12 to 18. Code 3 gives stat 8 and code 8 gives stat 12. For any other code the range stays
// empty and nothing changes.
void STITSHOP_addStat(int16_t* stats, int32_t code, int32_t delta) {
    int32_t first = 0, last = -1;
    if (code == 7) {
        first = STAT_STRENGTH;
        last = STAT_CHARISMA;
    } else if (code >= 1 && code <= 6) {
        first = last = code + 5;
    } else if (code >= 8 && code <= 14) {
        first = last = code + 4;
    }
    for (int32_t i = first; i <= last; i++) stats[i] = capped(stats[i] + delta);
}

// Starts from a copy of the member's own stats, adds the worn pieces and subtracts the status
// penalties last. The cap applies at each addition, not just to the final sum. The member's record
// is only read, so the function can be run before and after a trial change of equipment.
void STITSHOP_computeStats(int32_t partner, StatBlock* out) {
    const PartnerStats* p = GAME.funcs.getPartnerStats(partner);
    memcpy(out->stats, p->stats, sizeof out->stats);
    memcpy(out->penalties, p->status, sizeof out->penalties);
    for (int16_t id : p->equip) {
        if (id < 1) continue;
        const ItemInfo* item = ITEM_FUNCS.get(id);
        if (!item || !item->data) continue;
        int32_t type = item->type;
        if (type >= ITEM_TYPE_WEAPON_FIRST && type < ITEM_TYPE_ARMOR_FIRST) {
            const WeaponData* d = (const WeaponData*)item->data;
            out->stats[STAT_STRENGTH] = capped(out->stats[STAT_STRENGTH] + d->atk);
            for (int j = 0; j < 2; j++)
                if (d->stats[j]) STITSHOP_addStat(out->stats, d->stats[j], d->amounts[j]);
        } else if (type >= ITEM_TYPE_ARMOR_FIRST && type < ITEM_TYPE_ACCESSORY_FIRST) {
            const ArmorData* d = (const ArmorData*)item->data;
            out->stats[STAT_DEFENSE] = capped(out->stats[STAT_DEFENSE] + d->def);
            for (int j = 0; j < 2; j++)
                if (d->stats[j]) STITSHOP_addStat(out->stats, d->stats[j], d->amounts[j]);
        } else if (type >= ITEM_TYPE_ACCESSORY_FIRST && type < ITEM_TYPE_EQUIP_END) {
            const AccessoryData* d = (const AccessoryData*)item->data;
            if (d->stat) STITSHOP_addStat(out->stats, d->stat, d->amount);
        } else {
            // Skips the charisma line below, which reads the data as an equipment header and so is
            // meant only for the three equipment ranges.
            continue;
        }
        out->stats[STAT_CHARISMA] = capped(out->stats[STAT_CHARISMA] + ((const EquipHead*)item->data)->charisma);
    }
    const int32_t lowered[3] = {STAT_STRENGTH, STAT_DEFENSE, STAT_SPEED};
    for (int k = 0; k < 3; k++) {
        // Penalties come off the total with equipment and stop at 0: strength 40 with a weapon of
        // 15 and a penalty of 60 gives 0, not -5.
        int32_t v = out->stats[lowered[k]] - out->penalties[k];
        out->stats[lowered[k]] = (int16_t)(v < 0 ? 0 : v);
    }
}

// Only sets up the task and returns null if it cannot be made. Windows, party count and panel
// durations follow on the task's first update, so they are not ready when this returns.
ShopInfo* STITSHOP_createInfo(int32_t selling, int32_t item) {
    ShopInfo* info =
        (ShopInfo*)createTask(STITSHOP_updateInfo, (int32_t)sizeof(ShopInfo), INFO_WINDOWS * (int32_t)sizeof(Task*));
    if (!info) return nullptr;
    info->showItem = STITSHOP_setInfoItem;
    info->close = STITSHOP_closeInfo;
    info->setKindVisible = [](ShopInfo* i, int32_t visible) {
        if (TextWindow* w = shopWindow(i->task.children[INFO_WIN_KIND])) w->setVisible(w, (uint8_t)visible);
    };
    info->turnPage = STITSHOP_turnInfoPage;
    info->refreshPartner = STITSHOP_refreshPartner;
    info->layer = MENU_LAYER;
    info->depth = 6;
    info->selling = selling;
    info->item = item;
    // One piece, so that the price row shows the single price until STITSHOP_setInfoItem passes
    // another quantity.
    info->quantity = 1;
    info->shown = 1;
    return info;
}

// The first update builds the windows and returns; later ones advance the panels, run one step and
// draw. The panels are ticked first so that the step and the drawing see the same levels.
void STITSHOP_updateInfo(Task* task, Task** children) {
    ShopInfo* info = (ShopInfo*)task;
    if (task->state == TASK_FIRST) {
        task->nextState(task);
        // The page takes the filled places only, so a gap before a filled
        // place never leaves a member out.
        info->partyCount = 0;
        while (info->partyCount < SHOP_PARTY_PLACES && partyPartner(info->partyCount) >= 0) info->partyCount++;
        createWindows(info, children);
        // Has to be set before substate 0 starts the first fade, which happens on the next update
        // at the earliest.
        for (PanelAnim& p : info->panels) p.duration = 10;
        if (!info->selling) info->hasStats = shopIsEquipment(info->item);
        return;
    }
    if (task->state != TASK_RUNNING) return;
    shopTickPanels(info->panels, 4);
    if (info->selling)
        runSelling(info);
    else
        runBuying(info, children);
    drawInfo(info);
}

void STITSHOP_setInfoItem(ShopInfo* info, int32_t item, int32_t quantity) {
    info->item = item;
    info->quantity = quantity;
    // Pages being built or closed pick the values up themselves.
    if (!info->shown || info->task.state != TASK_RUNNING || info->task.substate != INFO_IDLE) return;
    // Only the text is refreshed; no panel moves and the chosen page stays.
    showRows(info, 1);
    showPage(info);
}

// Works from the idle substate only. A call while the panel is opening, turning a page or already
// closing is dropped, not remembered.
void STITSHOP_closeInfo(ShopInfo* info) {
    if (info->task.state == TASK_RUNNING && info->task.substate == INFO_IDLE) info->task.setSubstate(&info->task, INFO_CLOSING);
}

void STITSHOP_turnInfoPage(ShopInfo* info) {
    if (info->selling || !shopIsEquipment(info->item)) return;
    SOUND.playSound(MENU_SOUND_MOVE);
    // The flip must come before substate 10, which reads the new page to decide which panel to
    // close.
    info->page = 1 - info->page;
    info->shown = 0;
    info->task.setSubstate(&info->task, 10);
}

// Redraws the item counts and one member's block after a change, without touching the other
// members. An index outside the party refreshes the counts only.
void STITSHOP_refreshPartner(ShopInfo* info, int32_t member) {
    showRows(info, 1);
    if (member >= 0 && member < info->partyCount) showPartner(info, member);
}

// Compares a member's stats with and without the item by really putting it on in the member's
// record and then taking the record back. The results fill the row codes that drawInfo turns into
// icons, and the number windows beside them.
void STITSHOP_fillPartnerRows(ShopInfo* info, Task** windows, int32_t member) {
    ShopPartnerInfo& p = info->partners[member];
    int32_t partner = partyPartner(member);
    int16_t* equip = GAME.funcs.getPartnerStats(partner)->equip;
    int16_t kept[6];
    // All six slots are saved, not just the chosen one, because a two-handed piece or an accessory
    // of the same group can clear another slot as well.
    memcpy(kept, equip, sizeof kept);
    STITSHOP_computeStats(partner, &p.current);
    p.slot = STITSHOP_funcs.compareEquip(partner, info->item);
    // The last argument is 0, so the bag counts stay as they are. With a slot of -1 nothing is
    // written and both stat blocks come out equal.
    STITSHOP_funcs.equip(partner, p.slot, info->item, 0);
    STITSHOP_computeStats(partner, &p.withItem);
    memcpy(equip, kept, sizeof kept);

    memset(p.rows, 0, sizeof p.rows);
    const ItemInfo* item = ITEM_FUNCS.get(info->item);
    int32_t skip2 = -1;
    if (p.slot == 1) {
        p.rows[0] = CODE_DEFENSE;
        p.rows[1] = CODE_CHARISMA;
    } else if (p.slot == 4 || p.slot == 5) {
        p.rows[0] = CODE_CHARISMA;
        int32_t b = item && item->data ? ((const AccessoryData*)item->data)->stat : 0;
        // Turns a bonus code into a row code. Codes from 8 up move down by one because the rows
        // have no entry for code 7: 8 becomes 7, which is stat 12. Code 6 gives 0 because charisma
        // is already the first row, and code 7 gives 0 because its changes are picked up by the
        // loop further down.
        p.rows[1] = b >= 1 && b <= 5 ? b : b >= 8 && b <= 14 ? b - 1 : 0;
    } else {
        bool weapon = item && item->type >= ITEM_TYPE_WEAPON_FIRST && item->type < ITEM_TYPE_ARMOR_FIRST;
        p.rows[0] = weapon ? CODE_STRENGTH : CODE_DEFENSE;
        p.rows[1] = CODE_CHARISMA;
    }
    // Table positions of the two fixed rows, kept so that the loop over the other stats does not
    // list them again. Without a second row skip2 stays -1, which matches no position.
    int32_t skip = p.rows[0] - 1;
    if (p.rows[1] > 0) skip2 = p.rows[1] - 1;
    Task** values = windows + INFO_PARTNER_VALUES;
    for (int r = 0; r < 2; r++) {
        // An accessory may have no second row; its two numbers and its mark are hidden so that
        // nothing of an earlier item is left.
        if (p.rows[r] == 0) {
            shopHide(values[r]);
            shopHide(values[r + 2]);
            shopHide(windows[INFO_PARTNER_MARKS + r]);
            continue;
        }
        int32_t stat = STITSHOP_stats[p.rows[r] - 1];
        int32_t before = p.current.stats[stat], after = p.withItem.stats[stat];
        // Marks a stat that a status penalty is holding down. Its present number then uses palette
        // 6, and so does the number with the item if the two are equal; a rise uses 1 and a fall
        // uses 5.
        int32_t reduced = (stat == STAT_STRENGTH && p.current.penalties[0]) ||
                          (stat == STAT_DEFENSE && p.current.penalties[1]) ||
                          (stat == STAT_SPEED && p.current.penalties[2]);
        int32_t palette = reduced ? 6 : 0;
        setValue(values[r], before, palette);
        setValue(values[r + 2], after, after > before ? 1 : after < before ? 5 : palette);
        shopSetText(windows[INFO_PARTNER_MARKS + r], SHOP_TEXT_BASE, 12);
    }
    int32_t n = 0;
    // Collects the other stats that differ, in table order, and stops after four because there are
    // no further windows or icon places.
    for (int32_t k = 0; k < SHOP_STAT_ROWS && n < OTHER_ROWS; k++) {
        if (k == skip || k == skip2) continue;
        int32_t stat = STITSHOP_stats[k];
        int32_t before = p.current.stats[stat], after = p.withItem.stats[stat];
        if (before == after) continue;
        // The row code, the value window and the icon place move together: the first extra stat
        // uses rows[2], values[4] and STITSHOP_changePos[2].
        p.rows[2 + n] = k + 1;
        setValue(values[4 + n], after, after > before ? 1 : 5);
        n++;
    }
    p.changes = 2 + n;
    // Hides the places not used this time, so that numbers from an item with more changes do not
    // stay behind.
    for (int32_t k = 4 + n; k < 8; k++) shopHide(values[k]);
}
