// The battle pilot: the key the battle's menus wait for, ranked so that a
// waiting message goes before a menu, techniques before attacks; it tries a
// technique each turn, steps past those it cannot pay and attacks when none
// can be paid. A battle plan of the key script names the command of each
// turn first (technique, attack, item, a change into the first form slot, a
// switch to a healthy partner or running away); a battle script
// (QZK_BATTLE_SCRIPT) takes the command choice over.
#include "pc/pad_players.h"

#include "battle/battle_mode/menu.h"
#include "battle/battle_mode/message.h"
#include "battle/report.h"
#include "engine/heap.h"
#include "engine/task.h"
#include "pc/battle_trace.h"
#include "pc/pad_pipeline.h"
#include "pc/pad_script.h"

#include <cstring>

int padAutoNoTech, padBattlePlanAt;

namespace {

struct Pick {
    const char* key;
    const char* reason;
    int rank;
};

enum { ROW_ATTACK = 0, ROW_TECH = 1, ROW_FORM = 2, ROW_SWITCH = 3, ROW_ITEM = 4, ROW_RUN = 5 };

bool sub(const Task* t, int a, int b) { return t->substate == a || t->substate == b; }

// The menu's cursor in its first child, when the children and the cursor are
// live blocks and it is not locked; else null.
const MenuCursor* cursorOf(const Task* t) {
    if (!padBlockLive(t->children)) return nullptr;
    const auto* c = reinterpret_cast<const MenuCursor*>(t->children[0]);
    return padCursorUsable(c) ? c : nullptr;
}

Pick switchMenu(const SwitchMenu* m) {
    if (m->count == 0) return {"cross", "no one to switch to", 5};
    const MenuCursor* c = cursorOf(&m->task);
    if (!c) return {};
    const int row = c->sel;
    if (row < 0 || row >= m->count || row >= 2) return {};
    const int slot = m->others[row];
    if (slot < 0 || slot >= BATTLE_SLOTS) return {};
    if (FIGHTSTG_battle.state.fighters[0][slot].hp > 0) return {"cross", "switch menu, healthy partner", 5};
    return {row == 0 ? "down" : "up", "switch menu, knocked-out partner", 5};
}

bool techUsable(const TechMenu* m, int row) {
    const int index = row + TECH_PAGE_ROWS * m->page;
    if (index < 0 || index >= m->count || index >= TECH_LIST_MAX) return false;
    const BattleFighter* f = battleActivePlayer();
    return f->temporary || f->mp >= FIGHTSTG_battleFuncs.getTechCost(SIDE_PLAYER, m->techs[index]);
}

Pick techMenu(const TechMenu* m) {
    const MenuCursor* c = cursorOf(&m->task);
    if (!c || c->sel != m->sel) return {};
    if (techUsable(m, c->sel)) return {"cross", "tech menu, usable technique", 4};
    if (c->sel + 1 < c->params.count) return {"down", "tech menu, not enough MP", 4};
    padAutoNoTech = 1;
    return {"triangle", "tech menu, none usable", 4};
}

// The plan's command for this turn, 0 once the plan is spent.
char planned() { return padBattlePlanAt < (int)strlen(padBattlePlan) ? padBattlePlan[padBattlePlanAt] : 0; }

Pick itemMenu(const ItemMenu* m) {
    if (m->count == 0) return {"triangle", "item menu, nothing usable", 4};
    const MenuCursor* c = cursorOf(&m->task);
    if (!c || c->sel != m->sel) return {};
    return {"cross", "item menu, usable item", 4};
}

// The form change menu of a planned change: the first form slot (row 1,
// after the base form); left when there is none or the partner is in it.
Pick formMenu(const VaskvolveMenu* m) {
    const MenuCursor* c = cursorOf(&m->task);
    if (!c) return {};
    if (m->count < 2 || battleActivePlayer()->id == m->ids[1]) return {"triangle", "form menu, no other form", 4};
    if (c->sel < 1) return {"down", "form menu", 4};
    if (c->sel > 1) return {"up", "form menu", 4};
    return {"cross", "form menu, first form slot", 4};
}

Pick commandMenu(const CommandMenu* m) {
    const MenuCursor* c = cursorOf(&m->task);
    if (!c || battleTraceScripted()) return {};
    const char plan = planned();
    const int target = plan == 'a' || padAutoNoTech ? ROW_ATTACK
                       : plan == 'i'               ? ROW_ITEM
                       : plan == 'r'               ? ROW_RUN
                       : plan == 'f'               ? ROW_FORM
                       : plan == 's'               ? ROW_SWITCH
                                                   : ROW_TECH;
    if (c->sel < target) return {"down", "command menu", 3};
    if (c->sel > target) return {"up", "command menu", 3};
    if (plan) padBattlePlanAt++;
    if (target == ROW_ATTACK) {
        padAutoNoTech = 0;
        return {"cross", "command menu, Attack", 3};
    }
    if (target == ROW_ITEM) return {"cross", "command menu, Item", 3};
    if (target == ROW_RUN) return {"cross", "command menu, Run away", 3};
    if (target == ROW_FORM) return {"cross", "command menu, Form change", 3};
    if (target == ROW_SWITCH) return {"cross", "command menu, Switch", 3};
    return {"cross", "command menu, Tech", 3};
}

Pick propose(const Task* t) {
    const TaskUpdate u = t->update;
    if (u == FIGHTSTG_updateMessage && sub(t, 3, 4)) return {"cross", "message waits", 5};
    if (u == STFGTREP_updateReport && sub(t, 8, 25)) return {"cross", "results message", 5};
    if (u == STFGTREP_updatePartner && sub(t, 25, 45)) return {"cross", "results partner message", 5};
    if (u == FIGHTSTG_updateSwitchMenu) return switchMenu(reinterpret_cast<const SwitchMenu*>(t));
    if (u == FIGHTSTG_updateSwitchInMenu && t->step == 1 && t->substate == 0)
        return {"cross", "switch-in Vaskrel pick", 5};
    if (u == FIGHTSTG_updateSwitchInMenu && t->step == 1 && t->substate == 1) return {"cross", "switch-in choice", 5};
    if (u == FIGHTSTG_updateTechMenu) return techMenu(reinterpret_cast<const TechMenu*>(t));
    if (u == FIGHTSTG_updateItemMenu) return itemMenu(reinterpret_cast<const ItemMenu*>(t));
    if (u == FIGHTSTG_updateCommandMenu) return commandMenu(reinterpret_cast<const CommandMenu*>(t));
    if (u == FIGHTSTG_updateVaskvolveMenu) return formMenu(reinterpret_cast<const VaskvolveMenu*>(t));
    return {};
}

size_t recordSize(TaskUpdate u) {
    if (u == FIGHTSTG_updateSwitchMenu) return sizeof(SwitchMenu);
    if (u == FIGHTSTG_updateTechMenu) return sizeof(TechMenu);
    if (u == FIGHTSTG_updateCommandMenu) return sizeof(CommandMenu);
    if (u == FIGHTSTG_updateItemMenu) return sizeof(ItemMenu);
    if (u == FIGHTSTG_updateVaskvolveMenu) return sizeof(VaskvolveMenu);
    return sizeof(Task);
}

}  // namespace

int padCursorUsable(const MenuCursor* cursor) { return padBlockLive(cursor) && !cursor->locked; }

const char* padAutoDecide(const char** key) {
    Pick best{};
    const int noTech = padAutoNoTech, planAt = padBattlePlanAt;
    int bestNoTech = noTech, bestPlanAt = planAt;
    for (HostBlock* b = pcHeapFirstBlock(); b; b = pcHeapNextBlock(b)) {
        const Task* t = static_cast<const Task*>(padHeapRecord(b, sizeof(Task)));
        if (!t || t->setState != taskSetState || t->state != TASK_RUNNING || t->paused) continue;
        if ((size_t)pcHeapBlockSize(b) < recordSize(t->update)) continue;
        // A proposal that loses must not change the marks: each one starts
        // from the frame's own values and only the winner's are kept.
        padAutoNoTech = noTech;
        padBattlePlanAt = planAt;
        const Pick p = propose(t);
        if (p.key && p.rank > best.rank) {
            best = p;
            bestNoTech = padAutoNoTech;
            bestPlanAt = padBattlePlanAt;
        }
    }
    padAutoNoTech = bestNoTech;
    padBattlePlanAt = bestPlanAt;
    *key = best.key;
    return best.reason;
}
