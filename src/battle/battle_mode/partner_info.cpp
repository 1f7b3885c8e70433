// The partner info panel of the form change and switch-in menus: one
// partner's form on one of three pages (stats, the form's techniques, the
// techniques taken over from its other forms). A page or form change is a new
// panel; the old one leaves after one more drawn frame.
#include "battle/battle_mode/menu.h"
#include "engine/party.h"
#include "pc/ext_tables.h"
#include "pc/partner_registry.h"

namespace {

// Child slots must not overlap. The 13 stat lines take slots 5 to 17, so W_TECHS starts at 18;
// another stat line would run into the technique rows.
enum { W_PREV = 1, W_NEXT, W_LEVEL_LABEL, W_LEVEL, W_STATS, W_TECHS = 18, TECH_ROWS = 6, SPECIAL_SKILL = 6, ICON_FIRST = 55 };
enum { STAT_CAP = 999, LOWERED_FIRST = 19 };

// The totals seen as the s16 values the stat lines index: the 19 stats, then
// the three lowered marks.
int16_t totalAt(const PartnerTotals& t, int32_t i) {
    if (i >= 0 && i < PARTNER_STAT_COUNT) return t.stats[i];
    // Index 19 reads status[0] and index 21 status[2]. An index outside both ranges falls through
    // to 0 instead of reading past the arrays.
    if (i >= LOWERED_FIRST && i < LOWERED_FIRST + 3) return t.status[i - LOWERED_FIRST];
    return 0;
}

// Fills the first cell holding 0, which keeps the list packed from the front; drawPanel stops at
// the first 0 and relies on that. With no free cell the technique is dropped without notice.
void addTech(PartnerInfo* p, int32_t tech) {
    for (int32_t& t : p->techs)
        if (t == 0) {
            t = tech;
            return;
        }
}

// Compares without the flag bits, so an entry matches whatever marks it carries.
bool listed(const PartnerInfo* p, int32_t id) {
    for (int32_t t : p->techs)
        if (t != 0 && (t & TECH_MASK) == id) return true;
    return false;
}

// Runs once, in the panel's first update, and fills what showStats or showTechs then prints. Slot
// 0 stands for the partner without a form; slots 1 to 3 become form indexes 0 to 2.
void readPage(PartnerInfo* p) {
    const int32_t partner = p->partner;
    const int32_t form = p->slot - 1;
    if (p->page == 0) {
        GAME.funcs.computeStats(partner, &p->stats);
        if (p->slot == 0) return;
        const int32_t n = battleFormSlots(partner, p->slots);
        // A form index at or past the returned count gives no record, and the panel keeps the
        // partner's own totals.
        const VaskrelData* r = form < n ? GET_VASKREL(p->slots[form]) : nullptr;
        if (!r) return;
        // The form's six battle stats are added to totals 6 to 11 and its seven resistances to 12
        // to 18. Totals 0 to 5 stay as computed.
        for (int32_t i = 0; i < 6; i++) p->stats.stats[6 + i] = (int16_t)(p->stats.stats[6 + i] + r->battleStats[i]);
        for (int32_t i = 0; i < 7; i++) p->stats.stats[12 + i] = (int16_t)(p->stats.stats[12 + i] + r->resistances[i]);
        return;
    }
    if (p->slot == 0) {
        // A negative level makes showTechs print a text in place of a number.
        p->level = -1;
        // The range test must come before pcPartnerRows is indexed. On the third page slot 0 lists
        // nothing.
        if (p->page == 1 && partner >= 0 && partner < pcPartnerCount())
            p->techs[0] = (pcVaskrelRef(pcPartnerRows[partner])->skills[SPECIAL_SKILL] & TECH_MASK) | TECH_SPECIAL;
        return;
    }
    battleFormSlots(partner, p->slots);
    if (p->page == 1) {
        GAME.funcs.getPartnerEntry(partner, p->slots[form], &p->entries[0]);
        p->level = p->entries[0].level;
        // The unsigned cast stops sign extension: a skill word with its top bit set would
        // otherwise set all the upper bits too and could show false flags.
        for (int16_t skill : p->entries[0].skills)
            if (skill != 0) addTech(p, (uint16_t)skill);
        return;
    }
    int32_t taken[TAKEN_MAX];
    int32_t count = 0;
    for (int32_t i = 0; i < 3; i++) {
        // The entry is read before the own form is skipped, because its level is needed at the
        // end. With form 1, entries 0 and 2 supply techniques and entry 1 just the level.
        if (GAME.funcs.getPartnerEntry(partner, p->slots[i], &p->entries[i]) < 0 || i == form) continue;
        for (int16_t skill : p->entries[i].skills)
            if ((skill & TECH_TAKEN) && count < TAKEN_MAX) taken[count++] = skill & TECH_MASK;
    }
    // Two other forms may supply the same technique; the check against the list built so far keeps
    // one copy.
    for (int32_t i = 0; i < count; i++)
        if (!listed(p, taken[i])) addTech(p, taken[i]);
    p->level = p->entries[form].level;
}

void showStats(PartnerInfo* p, Task** children) {
    for (int32_t i = 0; i < STAT_LINES; i++) {
        const StatLine& line = FIGHTSTG_statLines[i];
        const int32_t v = totalAt(p->stats, line.stat);
        const bool lowered = (i == 0 && p->stats.status[0]) || (i == 1 && p->stats.status[1]) || (i == 4 && p->stats.status[2]);
        // The cap affects the printed number alone: 1200 shows as 999 while the stored total stays
        // 1200.
        battleWindowNumber(battleWindow(children, W_STATS + i, 1, line.x, line.y), v >= 1000 ? STAT_CAP : v,
                           lowered ? PALETTE_LOWERED : PALETTE_NORMAL);
    }
}

void showTechs(PartnerInfo* p, Task** children) {
    battleWindowText(battleWindow(children, W_LEVEL_LABEL, 1, 90, 169), TEXT_BATTLE, 25);
    TextWindow* level = battleWindow(children, W_LEVEL, 1, 147, 169);
    if (p->level < 0)
        battleWindowText(level, TEXT_BATTLE, 26);
    else
        battleWindowNumber(level, p->level);
    for (int32_t i = 0; i < TECH_ROWS; i++) {
        const int32_t t = p->techs[i];
        if (t == 0) continue;
        // Rows are 14 apart, so row 3 sits at y 123. The special mark wins over the taken mark
        // when both are set.
        battleWindowText(battleWindow(children, W_TECHS + i, 1, 38, 81 + 14 * i), TEXT_TECH_NAMES, t & TECH_MASK,
                         (t & TECH_SPECIAL) ? PALETTE_SPECIAL : (t & TECH_TAKEN) ? PALETTE_TAKEN : PALETTE_NORMAL);
    }
}

void drawPanel(const PartnerInfo* p) {
    // Bit 4 of the time makes the two frames blink: 16 counts shown, 16 hidden.
    if (GFX.funcs.getTime() & 0x10) {
        battleDrawFrame(0, 31, 24, 171);
        battleDrawFrame(0, 32, 72, 171);
    }
    if (p->page == 0) {
        battleDrawFrame(1, 35, 24, 81);
        battleDrawFrame(0, 37, 16, 74);
        return;
    }
    // Technique numbers start at 1 because 0 marks an empty cell, hence the minus 1 for the table
    // row. The text windows use the same 14 step, which keeps icons and names level.
    for (int32_t i = 0; i < TECH_ROWS && p->techs[i] != 0; i++)
        battleDrawFrame(1, pcTechRef((p->techs[i] & TECH_MASK) - 1)->icon + ICON_FIRST, 24, 81 + 14 * i);
    battleDrawFrame(0, 38, 16, 74);
}

}  // namespace

const StatLine FIGHTSTG_statLines[STAT_LINES] = {
    {60, 82, 6},    {60, 96, 7},    {60, 110, 8},   {60, 124, 9},   {60, 138, 10},  {60, 152, 11},  {126, 82, 12},
    {126, 96, 13},  {126, 110, 14}, {126, 124, 15}, {126, 138, 16}, {126, 152, 17}, {126, 166, 18},
};

PartnerInfo* FIGHTSTG_createPartnerInfo(int32_t partner, int32_t page, int32_t slot) {
    PartnerInfo* p = (PartnerInfo*)createTask(FIGHTSTG_updatePartnerInfo, sizeof(PartnerInfo),
                                              PARTNER_INFO_CHILDREN * sizeof(Task*));
    if (!p) return nullptr;
    p->partner = partner;
    p->page = page;
    // Out-of-range slots become 0, so readPage never gets a form index above 2.
    p->slot = slot < 0 || slot > 3 ? 0 : slot;
    // Cells that battleFormSlots does not fill stay at -1 rather than looking like form 0.
    for (int16_t& s : p->slots) s = -1;
    return p;
}

void FIGHTSTG_updatePartnerInfo(Task* task, Task** children) {
    PartnerInfo* p = (PartnerInfo*)task;
    switch (task->state) {
        case TASK_FIRST:
            // The data must be read before the windows are made, since they print it once and are
            // not refreshed later.
            readPage(p);
            battleWindowText(battleWindow(children, W_PREV, 3, 34, 171), TEXT_BATTLE, 17, PALETTE_PAGE);
            battleWindowText(battleWindow(children, W_NEXT, 3, 56, 171), TEXT_BATTLE, 18, PALETTE_PAGE);
            if (p->page == 0)
                showStats(p, children);
            else
                showTechs(p, children);
            task->setState(task, TASK_RUNNING);
            return;
        case TASK_RUNNING:
            drawPanel(p);
            return;
        case TASK_LEAVING:
            // A new panel draws no frames in its first update, so this last draw can cover the
            // gap.
            drawPanel(p);
            task->setState(task, TASK_DESTROY);
            return;
        default:
            return;
    }
}

void battleSwapPartnerInfo(Task** children, int32_t slotA, int32_t slotB, int32_t partner, int32_t page, int32_t form) {
    // The two slots take turns. With a panel in A, A leaves and the new one goes to B; once A is
    // empty, the next swap sends B away and fills A. If A is still leaving at the next swap, B is
    // the one replaced.
    int32_t into = slotA;
    if (children[slotA]) {
        children[slotA]->setState(children[slotA], TASK_LEAVING);
        into = slotB;
    } else if (children[slotB]) {
        children[slotB]->setState(children[slotB], TASK_LEAVING);
    }
    // A panel still in the receiving slot is ended now, so none is lost.
    if (children[into]) TASK_REGISTRY.funcs.kill(children[into]);
    children[into] = (Task*)FIGHTSTG_createPartnerInfo(partner, page, form);
}
