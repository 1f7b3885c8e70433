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

struct Entry {
    ModsOverride o;
    bool held;  // met while a reader holds the lines: its winner may still lose
};

std::vector<Entry> gOverrides;
// A sound bank can open on the audio thread while the start's readers run.
std::mutex gLock;
// Only the thread that holds waits: the audio thread's lines go out as found.
thread_local int tHolds = 0;

bool samePair(const ModsOverride& x, const ModsOverride& y) {
    return strcmp(x.loser, y.loser) == 0 && strcmp(x.winner, y.winner) == 0;
}

bool same(const ModsOverride& x, const ModsOverride& y) { return samePair(x, y) && strcmp(x.what, y.what) == 0; }

// The log's line for entry i, counted among the lines already said of its pair.
void say(size_t i) {
    const ModsOverride& o = gOverrides[i].o;
    int pair = 0;
    for (size_t j = 0; j < gOverrides.size(); j++)
        pair += j != i && !gOverrides[j].held && samePair(gOverrides[j].o, o);
    gOverrides[i].held = false;
    if (pair < MODS_OVERRIDE_LOGGED)
        plogLine(kLogMods, "%s: mods/%s wins over mods/%s (the later in the load order)\n", o.what, o.winner, o.loser);
    else if (pair == MODS_OVERRIDE_LOGGED)
        plogLine(kLogMods, "mods/%s wins over mods/%s in more things than these %d; --validate-mods lists them all\n",
                 o.winner, o.loser, (int)MODS_OVERRIDE_LOGGED);
}

bool known(const ModsOverride& o, size_t except) {
    for (size_t j = 0; j < gOverrides.size(); j++)
        if (j != except && same(gOverrides[j].o, o)) return true;
    return false;
}

}  // namespace

void modsOverride(const char* what, int loser, int winner) {
    const char* lose = modsNameOf(loser);
    const char* win = modsNameOf(winner);
    if (!what || !lose || !win || loser == winner) return;
    Entry e = {};
    snprintf(e.o.what, sizeof e.o.what, "%s", what);
    snprintf(e.o.loser, sizeof e.o.loser, "%s", lose);
    snprintf(e.o.winner, sizeof e.o.winner, "%s", win);
    e.held = tHolds > 0;
    std::lock_guard<std::mutex> hold(gLock);
    if (e.held) {
        // The mods this loser had won over lose to this winner now; one of
        // them twice over (met again at a stage's next visit) is kept once.
        for (size_t j = 0; j < gOverrides.size();) {
            ModsOverride& x = gOverrides[j].o;
            if (gOverrides[j].held && strcmp(x.what, e.o.what) == 0 && strcmp(x.winner, e.o.loser) == 0)
                snprintf(x.winner, sizeof x.winner, "%s", e.o.winner);
            if (gOverrides[j].held && (strcmp(x.loser, x.winner) == 0 || known(x, j)))
                gOverrides.erase(gOverrides.begin() + (long)j);
            else
                j++;
        }
    }
    if (known(e.o, gOverrides.size())) return;
    gOverrides.push_back(e);
    if (!e.held) say(gOverrides.size() - 1);
}

void modsOverridesHold() { tHolds++; }

void modsOverridesSay() {
    if (tHolds <= 0 || --tHolds > 0) return;
    std::lock_guard<std::mutex> hold(gLock);
    for (size_t i = 0; i < gOverrides.size(); i++)
        if (gOverrides[i].held) say(i);
}

int modsOverrideCount() {
    std::lock_guard<std::mutex> hold(gLock);
    return (int)gOverrides.size();
}

const ModsOverride* modsOverrideAt(int i) {
    return i >= 0 && i < (int)gOverrides.size() ? &gOverrides[(size_t)i].o : nullptr;
}

void modsOverridesReset() {
    std::lock_guard<std::mutex> hold(gLock);
    gOverrides.clear();
}
