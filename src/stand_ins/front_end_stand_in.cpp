/*
 * Hands back whatever menu, title and name screen were last set, ignoring the root. Only pointers
 * are kept, so the objects must outlive their use here.
 */
#include "stand_ins/front_end_stand_in.h"

namespace {

CountryMenuTask* gMenu;
TitleMenuTask* gTitle;
const PlayerNameScreen* gName;

}  // namespace

CountryMenuTask* frontCountryMenu(Task* root) { return gMenu; }
TitleMenuTask* frontTitleMenu(Task* root) { return gTitle; }
// Copies the screen at the time of the call; with none set, `out` is cleared and the result is 0.
// `out` must not be null.
int frontPlayerNameScreen(Task* root, PlayerNameScreen* out) {
    *out = gName ? *gName : PlayerNameScreen{};
    return gName != nullptr;
}
void frontEndStandInSet(CountryMenuTask* menu, TitleMenuTask* title) {
    gMenu = menu;
    gTitle = title;
}
void frontEndStandInSetName(const PlayerNameScreen* screen) { gName = screen; }
