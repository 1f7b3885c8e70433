// What the groups of patchable game tables share: registering a group,
// applying it on each entry of its game part, and logging the rows a patch
// changed once per run.
#pragma once

#include "pc/table_mods.h"

struct TmGroup {
    TmTable (*const* tables)();  // the descriptor getters, in order
    const char* const* words;    // the log word of each table
    bool* logged;                // one flag per table
    int count;
};

// Registers each table and clears its logged flag: the number registered.
int tmGroupRegister(const TmGroup* g);
// Applies each registered table; the first apply that changes rows logs them.
void tmGroupApply(const TmGroup* g);

// Logs a patched table's changed rows, when the tables channel is on at
// level 1 and the table has a patch: "<table> <word> <key>: field now (orig
// was), ... by <who>".
void logChanged(const TmTable* t, const char* word);
