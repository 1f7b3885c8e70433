#include "stand_ins/front_end_stand_in.h"

namespace {

CountryMenuTask* gMenu;
TitleMenuTask* gTitle;

}  // namespace

CountryMenuTask* frontCountryMenu(Task* root) { return gMenu; }
TitleMenuTask* frontTitleMenu(Task* root) { return gTitle; }
void frontEndStandInSet(CountryMenuTask* menu, TitleMenuTask* title) {
    gMenu = menu;
    gTitle = title;
}
