// The Mods tab of the options screen: the mods the registry found at start
// with their states; the player turns a mod on or off and moves it up or
// down the load order. Changes go to the [mods] lines of settings.ini at
// once and take effect at the next start.
#pragma once

enum { OPT_MODS_MAX = 64, OPT_MODS_LABEL_MAX = 16, OPT_MODS_DESC_MAX = 40 };
enum { MOD_ON = 0, MOD_OFF = 1, MOD_BLOCKED = 2, MOD_INVALID = 3, MOD_MISSING = 4 };

struct ModEntry {
    char name[64];
    char version[24];
    char kind[8];
    char reason[200];
    int state;
    int initOn;   // on at start
    int initIdx;  // place in the list at start
};

// Builds the list from the registry's report and registers the rows.
void optionsModsInit();
// 1 when any entry differs from the start.
int optionsModsPending();
int optionsModsListed();
// Where the [mods] lines go; settings.ini's by default, null puts it back (tests).
void optionsModsSetWriter(int (*write)(const char* order, const char* disabled));

// A text as the screen shows it: control bytes, DEL and bytes above 127 as
// "?", "(" and ")" as "-", "," as a blank, the first "mod.json" as "mod
// file"; then cut to n characters, a longer text ending in "..".
void optModsShown(const char* text, int n, char* out, int cap);
