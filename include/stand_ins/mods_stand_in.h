// Stand-in for the mod registry until it is built: no mods are active.
#pragma once

#include <cstddef>

int modsCount();
const char* modsNameOf(int mod);
int modsHotReload();
int assetModFile(int mod, const char* topic, const char* rel, char* out, size_t cap);
