// The front end's pad reading and the places of its menus in the task tree.
#include "menus/front_end.h"

#include "engine/pad.h"
#include "engine/system.h"
#include "menus/country_select.h"
#include "menus/title.h"

namespace {

Task* child(Task* task, int32_t slot, TaskUpdate update) {
    if (!task || !task->children || slot >= task->childCount) return nullptr;
    Task* c = task->children[slot];
    return c && c->update == update ? c : nullptr;
}

// Only the live mode task: the one a finished mode left behind is freed.
Task* overlayRoot(Task* modeTask) {
    if (!modeTask || modeTask != ROOT_TASK || !modeTask->children || modeTask->childCount < 1) return nullptr;
    return modeTask->children[0];
}

}  // namespace

int32_t frontButton(uint16_t word, int32_t logical) {
    return (word >> (PAD.getButtonBit(0, logical) & 15)) & 1;
}

int32_t frontPressed(int32_t logical) { return frontButton(PAD.getPressed(0), logical); }

int32_t frontPressedOrRepeated(int32_t logical) {
    return frontPressed(logical) | frontButton(PAD.getRepeated(0), logical);
}

CountryMenuTask* frontCountryMenu(Task* root) {
    Task* screen = overlayRoot(root);
    if (!screen || screen->update != CNTY_SEL_tickScreen) return nullptr;
    return (CountryMenuTask*)child(screen, 0, CNTY_SEL_tickMenu);
}

TitleMenuTask* frontTitleMenu(Task* root) {
    Task* screen = overlayRoot(root);
    if (!screen || screen->update != STQZTITL_tickScreen) return nullptr;
    Task* loader = child(screen, TITLE_MODE_TITLE, STQZTITL_tickTitleLoader);
    Task* title = child(loader, 0, STQZTITL_tickTitle);
    return (TitleMenuTask*)child(title, TITLE_CHILD_MENU, STQZTITL_tickMenu);
}
