/*
 * Reports an empty mod list: no count, no names, no reload and no files.
 */
#include "stand_ins/mods_stand_in.h"

int modsCount() { return 0; }
const char* modsNameOf(int mod) { return nullptr; }
int modsHotReload() { return 0; }
int assetModFile(int mod, const char* topic, const char* rel, char* out, size_t cap) { return 0; }
