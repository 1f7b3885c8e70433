// The form details that the entry list and the entry panel show alike: the
// selected form's name, level, battle stats (the partner's totals plus the
// form's own, capped at 999), resistances and skills, with its technique
// icons. Ids come from saves and mods: names are read through a found
// creature row only, techniques through the guarded technique lookup.
#include "menus/vaskrel_lab.h"

#include "engine/game_state.h"
#include "engine/party.h"
#include "engine/text_boxes.h"
#include "engine/text_window.h"
#include "pc/ext_tables.h"

namespace {

// Works on a block of neighbouring child windows, so the list and the panel can each pass the
// address of their first detail window. labCreateDetails lays the block out, labFillDetails writes
// one form into it, and labHideDetails clears it from view. The technique icons are sprites and
// not windows, so labDrawDetailIcons looks the entry up again when it draws. The remaining helpers
// place a cursor and read or write the partner's battle form.
enum { STAT_CAP = 999, SKILL_ID_MASK = 0x1FFF };

// Battle stats 0, 1 and 4 (strength, defense, speed) are the ones a lowered
// amount can mark.
const int32_t LOWERED_STAT[3] = {0, 1, 4};

// Limits the top only; a negative sum passes through unchanged.
int32_t capped(int32_t v) { return v > STAT_CAP ? STAT_CAP : v; }

}  // namespace

void labShowFormText(Task* window, int32_t base, int32_t id) {
    TextWindow* w = (TextWindow*)window;
    if (!w) return;
    // Ids up to 2 and ids without a row hide the window, so no name is read from a missing row.
    const VaskrelData* row = id > 2 ? GET_VASKREL(id) : nullptr;
    if (row)
        labSetString(w, base, pcVaskrelNameId(row));
    else
        w->setVisible(w, 0);
}

void labCreateDetails(Task** block, int32_t levelLabelX, int32_t depth) {
    labWindow(&block[LAB_DETAIL_NAME], 1, 91, 106);
    labWindow(&block[LAB_DETAIL_LEVEL_LABEL], 1, levelLabelX, 106);
    // The fourteen values are battle stats at 0 to 5, resistances at 6 to 12 and the level at 13.
    // labFillDetails counts on this order.
    Task** values = &block[LAB_DETAIL_VALUES];
    for (int i = 0; i < 6; i++) {
        labWindow(&block[LAB_DETAIL_SKILLS + i], 1, 194, 139 + 14 * i);
        labWindow(&values[i], 1, 125, 127 + 14 * i);
    }
    for (int i = 0; i < 7; i++) labWindow(&values[6 + i], 1, 167, 127 + 14 * i);
    labWindow(&values[13], 1, 301, 106);
    for (int i = 0; i < LAB_DETAIL_VALUES + 14; i++) {
        TextWindow* w = (TextWindow*)block[i];
        if (!w) continue;
        w->setDepth(w, depth);
        // Numbers are aligned right so their digits line up; the name, label and skills before
        // them stay as they are.
        if (i >= LAB_DETAIL_VALUES) w->setRightAlign(w, 1);
    }
}

void labHideDetails(Task** block) {
    for (int i = 0; i < LAB_DETAIL_VALUES + 14; i++) labHideWindow(block[i]);
}

void labFillDetails(Task** block, int32_t partner, int32_t id) {
    // Cleared first, so whatever the lookup leaves unwritten reads as level 0 and no skills.
    PartnerEntry entry = {};
    GAME.funcs.getPartnerEntry(partner, id, &entry);
    PartnerTotals totals = {};
    GAME.funcs.computeStats(partner, &totals);
    const VaskrelData* row = id > 2 ? GET_VASKREL(id) : nullptr;
    labShowFormText(block[LAB_DETAIL_NAME], LAB_NAME_TEXT_BASE, id);
    if (TextWindow* w = (TextWindow*)block[LAB_DETAIL_LEVEL_LABEL]) labSetString(w, LAB_TEXT_BASE, 19);
    TextWindow** values = (TextWindow**)&block[LAB_DETAIL_VALUES];
    if (values[13]) values[13]->setNumber(values[13], 0, entry.level);
    for (int i = 0; i < 6; i++) {
        if (!values[i]) continue;
        // The partner's battle stats start at total 6 and the resistances at 12. A total of 950
        // plus 80 from the form shows 999; a form without a row adds nothing.
        values[i]->setNumber(values[i], 0, capped(totals.stats[6 + i] + (row ? row->battleStats[i] : 0)));
        // Set back before the marks below, or a mark from the form shown earlier would remain.
        values[i]->setPalette(values[i], 0);
    }
    for (int k = 0; k < 3; k++)
        if (totals.status[k] && values[LOWERED_STAT[k]]) values[LOWERED_STAT[k]]->setPalette(values[LOWERED_STAT[k]], 6);
    for (int i = 0; i < 7; i++)
        if (values[6 + i])
            values[6 + i]->setNumber(values[6 + i], 0, capped(totals.stats[12 + i] + (row ? row->resistances[i] : 0)));
    for (int i = 0; i < 6; i++) {
        TextWindow* w = (TextWindow*)block[LAB_DETAIL_SKILLS + i];
        if (!w) continue;
        uint16_t skill = (uint16_t)entry.skills[i];
        // The whole word is tested, flags included; a place with no skill hides its window.
        if (!skill) {
            w->setVisible(w, 0);
            continue;
        }
        labSetString(w, LAB_SKILL_TEXT_BASE, skill & SKILL_ID_MASK);
        // The top two bits pick the colour and the low 13 bits are the skill: 0x8005 is skill 5 in
        // palette 3 and 0x4005 is skill 5 in palette 4. With both bits set, palette 3 wins.
        w->setPalette(w, (skill & 0x8000) ? 3 : (skill & 0x4000) ? 4 : 0);
    }
}

void labDrawDetailIcons(const PanelAnim* panel, int32_t depth, int32_t partner, int32_t id, int32_t pivotX,
                        int32_t pivotY) {
    labDrawPanelFrame(panel, depth, 1, 20, 91, 127, pivotX, pivotY, 0);
    PartnerEntry entry = {};
    // A closed panel or a failed lookup leaves the icons out.
    if (!panel->level || GAME.funcs.getPartnerEntry(partner, id, &entry) < 0) return;
    for (int i = 0; i < 6; i++) {
        if (!entry.skills[i]) continue;
        // Skills are numbered from 1 and techniques from 0, so skill 5 takes its icon from
        // technique 4.
        int32_t tech = (uint16_t)entry.skills[i] & SKILL_ID_MASK;
        SPRITE_DRAWER->draw(labSystemSheet(), 55 + pcTechRef(tech - 1)->icon, 180, 139 + 14 * i);
    }
}

int32_t labBattleForm(int32_t partner) {
    // A partner number outside the table reads as 0, no battle form; labSetBattleForm ignores such
    // a number.
    return partner >= 0 && partner < pcPartnerCount() ? pcPartners[partner].battleVaskvolve : 0;
}

void labSetBattleForm(int32_t partner, int32_t id) {
    if (partner >= 0 && partner < pcPartnerCount()) pcPartners[partner].battleVaskvolve = id;
}

void labSetCursor(Task* cursor, int32_t x, int32_t y, int32_t visible) {
    Cursor* c = (Cursor*)cursor;
    if (!c) return;
    c->setPos(c, x, y);
    c->setVisible(c, visible);
}
