// The ledger of things two mods both change, and its lines of the log.
#include "pc/mod_overrides.h"

#include "pc/log_channels.h"
#include "pc/mods.h"
#include "pc/plog.h"

#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

namespace {

std::vector<ModsOverride> gOverrides;
// A sound bank can open on the audio thread while the start's readers run.
std::mutex gLock;

}  // namespace

void modsOverride(const char* what, int loser, int winner) {
    const char* lose = modsNameOf(loser);
    const char* win = modsNameOf(winner);
    if (!what || !lose || !win || loser == winner) return;
    ModsOverride o = {};
    snprintf(o.what, sizeof o.what, "%s", what);
    snprintf(o.loser, sizeof o.loser, "%s", lose);
    snprintf(o.winner, sizeof o.winner, "%s", win);
    std::lock_guard<std::mutex> hold(gLock);
    int pair = 0;
    for (const ModsOverride& x : gOverrides) {
        if (strcmp(x.loser, o.loser) != 0 || strcmp(x.winner, o.winner) != 0) continue;
        if (strcmp(x.what, o.what) == 0) return;
        pair++;
    }
    gOverrides.push_back(o);
    if (pair < MODS_OVERRIDE_LOGGED)
        plogLine(kLogMods, "%s: mods/%s wins over mods/%s (the later in the load order)\n", o.what, o.winner, o.loser);
    else if (pair == MODS_OVERRIDE_LOGGED)
        plogLine(kLogMods, "mods/%s wins over mods/%s in more things than these %d; --validate-mods lists them all\n",
                 o.winner, o.loser, (int)MODS_OVERRIDE_LOGGED);
}

int modsOverrideCount() {
    std::lock_guard<std::mutex> hold(gLock);
    return (int)gOverrides.size();
}

const ModsOverride* modsOverrideAt(int i) {
    return i >= 0 && i < (int)gOverrides.size() ? &gOverrides[(size_t)i] : nullptr;
}

void modsOverridesReset() {
    std::lock_guard<std::mutex> hold(gLock);
    gOverrides.clear();
}
