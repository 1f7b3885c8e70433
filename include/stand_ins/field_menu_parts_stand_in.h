// Stand-ins for the field menu's screens not built yet. The screens of the
// partner-page pattern unfold their pages and fold them again at once (their
// own choices are not there yet); the area map ends at once. The issues that
// build the screens remove their lines here.
#pragma once

#include <cstdint>

#include "engine/task.h"

struct FieldMenuScreen;

Task* STSTATUS_createMapScreen(FieldMenuScreen* menu, int32_t extra);
Task* STSTATUS_createStatusScreen(FieldMenuScreen* menu, int32_t extra);
Task* STSTATUS_createDemoScreen(FieldMenuScreen* menu, int32_t extra);
Task* STSTATUS_createCardScreen(FieldMenuScreen* menu, int32_t extra);
