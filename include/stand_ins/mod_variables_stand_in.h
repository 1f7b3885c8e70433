// Stand-in for the mods' variables, until the save extension chunks exist.
#pragma once

void pcExtVarsReset();
