// Stand-in for the stage mods, until they exist: the mode range of mod
// stages, without any installed stage behind it.
#pragma once

#include <cstdint>

int msIsModMode(int32_t mode);

// The stage mods' condition and action codes (groups 0x62 to 0x6C): with no
// stage mod installed no condition holds and no action does anything.
int32_t pcModCheck(uint16_t code, uint16_t value);
void pcModApply(uint16_t code, uint16_t value);
void pcActorIconSignal(int32_t found);
