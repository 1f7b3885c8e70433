// Stand-in for the table patches of the mods, until they exist: no table is
// registered for patching.
#pragma once

void pcRegisterTables();
