// The technique menu: the techniques of the active partner's current form,
// its blast special and the skills taken over from its other forms, six to a
// page, with description and cost; the MP is spent when one is taken.
#include "battle/battle_mode/menu.h"
#include "engine/party.h"
#include "engine/sound.h"
#include "pc/ext_tables.h"
#include "pc/partner_registry.h"

namespace {

// The six rows take slots 7 to 12, which is why W_INFO is set to 13 by hand. A change of
// TECH_PAGE_ROWS must move it, or row windows and info window would share slots.
enum TechWindow { W_CURSOR, W_PREV, W_NEXT, W_MP_LABEL, W_MAX_MP, W_SLASH, W_MP, W_ROWS, W_INFO = 13, W_COST_LABEL, W_COST, TECH_CHILDREN };
enum { TAKEN_COLLECT_MAX = TAKEN_MAX, SPECIAL_SKILL = 6, ICON_FIRST = 55 };

bool inBlast(const BattleFighter* f) { return f->temporary == 1; }

// Entries beyond TECH_LIST_MAX are dropped, so the order of the calls decides what is kept: own
// techniques, then the special, then the taken ones.
void append(TechMenu* m, int32_t tech) {
    if (m->count < TECH_LIST_MAX) m->techs[m->count++] = tech;
}

// Compares without the flag bits, so a technique counts as listed whichever mark it carries.
int32_t findListed(const TechMenu* m, int32_t tech) {
    for (int32_t i = 0; i < m->count; i++)
        if ((m->techs[i] & TECH_MASK) == (tech & TECH_MASK)) return i;
    return -1;
}

void listSlotTechs(TechMenu* m, const BattleFighter* f, int32_t partner) {
    const int32_t n = battleFormSlots(partner, m->slots);
    // All forms are read before any is listed, because both the own skills below and the taken
    // skills further down search these entries.
    for (int32_t p = 0; p < n; p++) GAME.funcs.getPartnerEntry(partner, m->slots[p], &m->entries[p]);
    for (int32_t p = 0; p < n; p++) {
        if (m->entries[p].id != f->id) continue;
        for (int16_t skill : m->entries[p].skills)
            if (skill != 0) append(m, skill & ~TECH_TAKEN);
    }
    if (inBlast(f)) {
        const VaskrelData* row = GET_VASKREL(f->id);
        const int32_t special = row ? row->skills[SPECIAL_SKILL] : 0;
        if (special != 0) {
            // A special that the form already knows is re-marked in place, so it keeps its row and
            // does not show twice.
            const int32_t at = findListed(m, special);
            if (at >= 0)
                m->techs[at] = (m->techs[at] & TECH_MASK) | TECH_SPECIAL;
            else
                append(m, (special & TECH_MASK) | TECH_SPECIAL);
        }
    }
    // Skills taken over come from the forms other than the current one. The unsigned cast keeps a
    // set top bit of the 16-bit skill from spreading into the upper half of the int.
    int32_t taken[TAKEN_COLLECT_MAX];
    int32_t takenCount = 0;
    for (int32_t p = 0; p < n; p++) {
        if (m->entries[p].id == f->id) continue;
        for (int16_t skill : m->entries[p].skills)
            if ((skill & TECH_TAKEN) && takenCount < TAKEN_COLLECT_MAX) taken[takenCount++] = (uint16_t)skill;
    }
    // Appending inside the search loop also removes repeats among the taken skills: when two forms
    // bring the same one, the second is found in the list and skipped.
    for (int32_t i = 0; i < takenCount; i++)
        if (findListed(m, taken[i]) < 0) append(m, taken[i]);
}

void buildList(TechMenu* m) {
    const BattleFighter* f = battleActivePlayer();
    const int32_t partner = battleActivePartner();
    m->count = 0;
    // The base form offers nothing but the special. Without a table row the entry is the bare
    // TECH_SPECIAL flag with technique id 0, at which drawTechMenu stops.
    if (f->id == battleBaseForm(partner)) {
        const int32_t row = partner >= 0 && partner < pcPartnerCount() ? pcPartnerRows[partner] : -1;
        append(m, row >= 0 ? (pcVaskrelRef(row)->skills[SPECIAL_SKILL] & TECH_MASK) | TECH_SPECIAL : TECH_SPECIAL);
    } else {
        listSlotTechs(m, f, partner);
    }
    // Rounded up: 13 techniques at six a page give 18 / 6 = 3 pages. An empty list has 0 pages,
    // which switches paging off in the update.
    m->pageCount = m->count ? (m->count + TECH_PAGE_ROWS - 1) / TECH_PAGE_ROWS : 0;
}

int32_t cost(int32_t tech) { return FIGHTSTG_battleFuncs.getTechCost(SIDE_PLAYER, tech); }
// In blast form every technique is usable whatever it costs.
bool usable(const BattleFighter* f, int32_t tech) { return inBlast(f) || f->mp >= cost(tech); }

// The last page has the remainder: 8 techniques leave 2 rows on page 1. A page past the end would
// give zero or less, so callers keep the page in range.
int32_t rowsOnPage(int32_t count, int32_t page, int32_t perPage) {
    const int32_t left = count - perPage * page;
    return left < perPage ? left : perPage;
}

void makeWindows(TechMenu* m, Task** children) {
    const BattleFighter* f = battleActivePlayer();
    battleWindowText(battleWindow(children, W_PREV, 3, 26, 159), TEXT_BATTLE, 17, PALETTE_PAGE);
    battleWindowText(battleWindow(children, W_NEXT, 3, 128, 159), TEXT_BATTLE, 18, PALETTE_PAGE);
    battleWindowText(battleWindow(children, W_MP_LABEL, 3, 172, 58), TEXT_BATTLE, 13);
    battleWindowNumber(battleWindow(children, W_MAX_MP, 3, 251, 58), f->maxMp);
    battleWindowText(battleWindow(children, W_SLASH, 3, 217, 58), TEXT_BATTLE, 16);
    TextWindow* mp = battleWindow(children, W_MP, 3, 216, 58);
    // In blast form a text stands in place of the MP, chosen by whether the number would have up
    // to two, three or more digits.
    if (inBlast(f))
        battleWindowText(mp, TEXT_BATTLE, f->mp <= 99 ? 26 : f->mp <= 999 ? 15 : 36);
    else
        battleWindowNumber(mp, f->mp);
    for (int32_t row = 0; row < TECH_PAGE_ROWS; row++) battleWindow(children, W_ROWS + row, 1, 42, 69 + 14 * row);
    battleWindow(children, W_INFO, 1, 20, 194);
    battleWindow(children, W_COST_LABEL, 1, 256, 208);
    battleWindow(children, W_COST, 1, 299, 208);
}

void drawTechMenu(const TechMenu* m) {
    for (int32_t row = 0; row < TECH_PAGE_ROWS; row++) {
        const int32_t index = m->page * TECH_PAGE_ROWS + row;
        if (index >= m->count) break;
        const int32_t id = m->techs[index] & TECH_MASK;
        // Id 0 has no table row, and the index id - 1 below would fall before the table.
        if (id == 0) break;
        battleDrawFrame(1, pcTechRef(id - 1)->icon + ICON_FIRST, 29, 69 + 14 * row);
    }
    // The page arrows blink: shown for 16 ticks, hidden for the next 16, and each only if there is
    // a page on its side.
    if (GFX.funcs.getTime() & 0x10) {
        if (m->page > 0) battleDrawFrame(0, 31, 16, 159);
        if (m->page < m->pageCount - 1) battleDrawFrame(0, 32, 144, 159);
    }
    battleDrawFrame(0, 42, 8, 62);
    battleDrawFrame(0, 41, 163, 33);
    battleDrawFrame(0, 49, 11, 188);
}

}  // namespace

// The caller's result must stay valid as long as the menu lives. It reads MENU_OPEN until a
// technique id or MENU_CANCELLED is written; the list and windows are built on the first update.
TechMenu* FIGHTSTG_createTechMenu(int32_t* result) {
    TechMenu* m = (TechMenu*)createTask(FIGHTSTG_updateTechMenu, sizeof(TechMenu), TECH_CHILDREN * sizeof(Task*));
    if (!m) return nullptr;
    m->result = result;
    *result = MENU_OPEN;
    return m;
}

void FIGHTSTG_showTechPage(TechMenu* m, Task** children) {
    TextWindow* info = (TextWindow*)children[W_INFO];
    if (m->count == 0) {
        battleWindowText(info, TEXT_BATTLE, 19);
        return;
    }
    const BattleFighter* f = battleActivePlayer();
    for (int32_t row = 0; row < TECH_PAGE_ROWS; row++) {
        TextWindow* w = (TextWindow*)children[W_ROWS + row];
        if (!w) continue;
        const int32_t index = m->page * TECH_PAGE_ROWS + row;
        if (index >= m->count) {
            // Rows past the end are hidden, not destroyed, since a fuller page needs the same
            // windows again.
            w->setVisible(w, 0);
            continue;
        }
        const int32_t tech = m->techs[index];
        // The first match wins: too little MP shows grey even for a special or taken technique,
        // and special goes before taken.
        const int32_t palette = !usable(f, tech)           ? PALETTE_GREY
                                : (tech & TECH_SPECIAL) ? PALETTE_SPECIAL
                                : (tech & TECH_TAKEN)   ? PALETTE_TAKEN
                                                        : PALETTE_NORMAL;
        battleWindowText(w, TEXT_TECH_NAMES, tech & TECH_MASK, palette);
        w->setVisible(w, 1);
    }
    const MenuCursor* cursor = (const MenuCursor*)children[W_CURSOR];
    // The cursor counts rows within the page, so row 2 on page 1 is list entry 8.
    const int32_t index = m->page * TECH_PAGE_ROWS + (cursor ? cursor->sel : 0);
    if (index < 0 || index >= m->count) return;
    const int32_t tech = m->techs[index];
    TextWindow* label = (TextWindow*)children[W_COST_LABEL];
    TextWindow* price = (TextWindow*)children[W_COST];
    // A technique out of reach shows a notice in place of its description, but its cost is still
    // given, in grey.
    if (!usable(f, tech)) {
        battleWindowText(info, TEXT_BATTLE, 84);
        battleWindowText(label, TEXT_BATTLE, 13, PALETTE_GREY);
        battleWindowNumber(price, cost(tech), PALETTE_GREY);
        return;
    }
    const int32_t palette = (tech & TECH_TAKEN) ? PALETTE_TAKEN : PALETTE_NORMAL;
    battleWindowText(info, TEXT_TECH_DESCRIPTIONS, tech & TECH_MASK);
    battleWindowText(label, TEXT_BATTLE, 13, palette);
    battleWindowNumber(price, cost(tech), palette);
}

void FIGHTSTG_updateTechMenu(Task* task, Task** children) {
    TechMenu* m = (TechMenu*)task;
    if (task->state == TASK_FIRST) {
        buildList(m);
        CursorLayout layout = FIGHTSTG_techCursor;
        // An empty list still gives the cursor one row to stand on; the confirm branch tests the
        // count again for that reason.
        layout.count = m->count ? rowsOnPage(m->count, 0, TECH_PAGE_ROWS) : 1;
        // The cursor comes before the page is shown, because showTechPage reads the selected row
        // from it.
        children[W_CURSOR] = (Task*)FIGHTSTG_createCursor(&layout);
        makeWindows(m, children);
        FIGHTSTG_showTechPage(m, children);
        task->setState(task, TASK_RUNNING);
        return;
    }
    MenuCursor* cursor = (MenuCursor*)children[W_CURSOR];
    if (task->state != TASK_RUNNING || !cursor) return;
    drawTechMenu(m);
    const uint16_t pad = battlePadPressed();
    const int32_t page = m->page;
    if (m->pageCount != 0) {
        // On a middle page, pressing both directions at once moves back and forth again, so the
        // page comparison below sees no change.
        if ((pad & MENU_PAD_PREV) && m->page > 0) m->page--;
        if ((pad & MENU_PAD_NEXT) && m->page < m->pageCount - 1) m->page++;
    }
    BattleFighter* f = battleActivePlayer();
    // One thing is handled per frame, page change first. Confirm is not looked at in a frame where
    // the page or row has just moved, so the technique taken is one whose description was already
    // showing.
    if (m->page != page) {
        cursor->sel = 0;
        cursor->params.count = rowsOnPage(m->count, m->page, TECH_PAGE_ROWS);
        FIGHTSTG_showTechPage(m, children);
        SOUND.playSound(MENU_SOUND_MOVE);
    } else if (cursor->sel != m->sel) {
        FIGHTSTG_showTechPage(m, children);
    } else if (pad & MENU_PAD_CONFIRM) {
        SOUND.playSound(MENU_SOUND_CONFIRM);
        const int32_t index = m->page * TECH_PAGE_ROWS + cursor->sel;
        if (m->count != 0 && index >= 0 && index < m->count) {
            const int32_t tech = m->techs[index];
            // Blast form takes the technique without touching MP. Otherwise the cost is subtracted
            // here, and with too little MP the menu stays open.
            bool take = inBlast(f);
            if (!take && f->mp >= cost(tech)) {
                f->mp = (int16_t)(f->mp - cost(tech));
                take = true;
            }
            if (take) {
                *m->result = tech & TECH_MASK;
                task->setState(task, TASK_DESTROY);
                cursor->locked = 1;
            }
        }
    } else if (pad & MENU_PAD_CANCEL) {
        SOUND.playSound(MENU_SOUND_CANCEL);
        *m->result = MENU_CANCELLED;
        task->setState(task, TASK_DESTROY);
    }
    // Kept for the comparison in the next frame. After a page change this stores row 0, which
    // avoids a second redraw.
    m->sel = cursor->sel;
}
