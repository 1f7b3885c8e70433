// Stand-in for the start-up calls of the exporters and re-packers until they exist.
#pragma once

#include <cstdint>

void menuPackStart();
void stageObjPackStart();
// The re-packers' checks of the validation run: nothing to check.
void menuPackValidating(int on);
void stageObjPackValidate(int (*discHas)(const char* discPath));
