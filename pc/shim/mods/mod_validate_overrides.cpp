// The validator's word on things two mods both change, from the ledger the
// start fills: the files that stand in for one file of the game, found as
// the mods load, and what the readers of the validation run found (table
// fields, encounter slots, config keys, the fields of a creature or of a
// stage's actor or slot); each is said at the mod whose change is lost, with
// the mod that wins in the load order the validation used.
#include "pc/mod_validate.h"

#include "pc/mod_overrides.h"
#include "pc/mods.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Lines of findings for one pair of mods; the rest are counted in one more.
enum { SHOWN_PER_PAIR = 5 };

int rowOf(const char* name) {
    for (int i = 0; i < modsReportCount(); i++)
        if (modsReportAt(i)->status != MODS_MISSING && strcmp(modsReportAt(i)->name, name) == 0) return i;
    return -1;
}

// The validation loads every mod; where the game leaves one of a pair off,
// the winner is the validation's alone, and the line says so.
std::string orderNote(int lose, int win) {
    const int off = modsReportAt(lose)->offInGame ? lose : modsReportAt(win)->offInGame ? win : -1;
    if (off < 0) return "";
    return std::string(" (here, where every mod loads; the [mods] lines of settings.ini leave mods/") +
           modsReportAt(off)->name + " off, so the game does not load it)";
}

}  // namespace

void mvReportOverrides(int target) {
    std::vector<ModsOverride> all;
    for (int i = 0; i < modsOverrideCount(); i++) all.push_back(*modsOverrideAt(i));
    // The first few of a pair in byte order.
    std::sort(all.begin(), all.end(), [](const ModsOverride& x, const ModsOverride& y) {
        int c = strcmp(x.loser, y.loser);
        if (!c) c = strcmp(x.winner, y.winner);
        return (c ? c : strcmp(x.what, y.what)) < 0;
    });
    struct Pair {
        std::string loser, winner;
        int count;
    };
    std::vector<Pair> pairs;
    for (const ModsOverride& each : all) {
        const ModsOverride* o = &each;
        const int lose = rowOf(o->loser), win = rowOf(o->winner);
        // One mod asked for: its findings whichever side it is on.
        const int row = target < 0 || lose == target ? lose : win == target ? win : -1;
        if (row < 0) continue;
        Pair* p = nullptr;
        for (Pair& x : pairs)
            if (x.loser == o->loser && x.winner == o->winner) p = &x;
        if (!p) {
            pairs.push_back({o->loser, o->winner, 0});
            p = &pairs.back();
        }
        if (++p->count > SHOWN_PER_PAIR) continue;
        const std::string note = orderNote(lose, win);
        if (row == lose)
            addProblem(row, MV_WARNING, "%s is changed by mods/%s too, which loads later and wins%s", o->what,
                       o->winner, note.c_str());
        else
            addProblem(row, MV_WARNING, "%s is changed by mods/%s too; this mod loads later and wins%s", o->what,
                       o->loser, note.c_str());
    }
    for (const Pair& p : pairs) {
        if (p.count <= SHOWN_PER_PAIR) continue;
        const int lose = rowOf(p.loser.c_str()), win = rowOf(p.winner.c_str());
        const int row = target < 0 || lose == target ? lose : win;
        const int more = p.count - SHOWN_PER_PAIR;
        addProblem(row, MV_WARNING, "%d more thing%s changed by both this mod and mods/%s: %s wins%s", more,
                   more == 1 ? " is" : "s are", row == lose ? p.winner.c_str() : p.loser.c_str(),
                   row == lose ? ("mods/" + p.winner).c_str() : "this mod", orderNote(lose, win).c_str());
    }
}
