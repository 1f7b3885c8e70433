// The ledger of things two mods both change, and its lines of the log; the
// files two mods hold that stand in for one file of the game, found by
// comparing the mods' folders as they load; and the files a reader that asks
// the layers took over the same name in mods it passed over.
#include "pc/mod_overrides.h"

#include "pc/audio_mod.h"
#include "pc/log_channels.h"
#include "pc/mod_validate.h"
#include "pc/mod_walk.h"
#include "pc/mods.h"
#include "pc/pfs.h"
#include "pc/plog.h"
#include "pc/video_mod.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <strings.h>
#include <vector>

namespace {

struct Entry {
    ModsOverride o;
    bool held;  // met while a reader holds the lines: its winner may still lose
};

std::vector<Entry> gOverrides;
// A reader on another thread than the start's may tell it too.
std::mutex gLock;
// Only the thread that holds waits: another thread's lines go out as found.
thread_local int tHolds = 0;

bool samePair(const ModsOverride& x, const ModsOverride& y) {
    return strcmp(x.loser, y.loser) == 0 && strcmp(x.winner, y.winner) == 0;
}

bool same(const ModsOverride& x, const ModsOverride& y) { return samePair(x, y) && strcmp(x.what, y.what) == 0; }

// The log's line for entry i, counted among the lines already said of its
// pair: past the first few, the pair's count says the rest.
void say(size_t i) {
    const ModsOverride& o = gOverrides[i].o;
    int pair = 0;
    for (size_t j = 0; j < gOverrides.size(); j++)
        pair += j != i && !gOverrides[j].held && samePair(gOverrides[j].o, o);
    gOverrides[i].held = false;
    if (pair < MODS_OVERRIDE_LOGGED)
        plogLine(kLogMods, "%s: mods/%s wins over mods/%s (the later in the load order)\n", o.what, o.winner, o.loser);
}

bool known(const ModsOverride& o, size_t except) {
    for (size_t j = 0; j < gOverrides.size(); j++)
        if (j != except && same(gOverrides[j].o, o)) return true;
    return false;
}

enum { DEPTH_MAX = 7, FILES_MAX = 20000 };

int takeFile(void* ctx, const ModWalkEntry& e) {
    std::vector<std::string>* out = (std::vector<std::string>*)ctx;
    if (e.dir) return MW_ENTER;
    out->push_back(e.rel);
    return out->size() < FILES_MAX ? MW_PASS : MW_STOP;
}

// The files under folder of the mod in folder root, as paths from folder.
void filesOf(const std::string& root, const std::string& folder, std::vector<std::string>* out) {
    ModWalk w = {root.c_str(), nullptr, DEPTH_MAX, 0, takeFile, out, {}};
    modWalkRun(&w, folder);
    modWalkSay(kLogMods, w);
}

bool named(const std::string& part, const char* name) { return strcasecmp(part.c_str(), name) == 0; }

// The files of the mod in folder root under its folder topic (named without
// regard to case, as the readers find it), as paths from that folder. Only
// listed: a file's refusal is its reader's to say. The folder's path goes in
// *at.
std::vector<std::string> filesOfTopic(const std::string& root, const char* topic, std::string* at) {
    std::vector<std::string> files;
    std::string folder;
    for (const auto& [name, isDir] : mvEntries(root, root))
        if (isDir && (name == topic || (folder.empty() && named(name, topic)))) folder = name;
    *at = root + "/" + folder;
    if (!folder.empty()) filesOf(root, *at, &files);
    return files;
}

struct NoCase {
    bool operator()(const std::string& x, const std::string& y) const { return strcasecmp(x.c_str(), y.c_str()) < 0; }
};

// Each kind's reader, asked whether it takes the file at path (rel from the
// kind's folder; the reader tells which names it reads): a file it refuses
// is passed over for the mod before, so it wins over none. The kinds whose
// reader needs the disc's file to tell (pictures, text files) say their
// winners as they read instead.
struct Kind {
    const char* topic;
    int (*takes)(const char* path, const char* rel, char* why, size_t cap);
};

const Kind kReplacing[] = {
    {"audio", audioModFileTakes},
    {"video", videoModFileTakes},
    {"files", pfsModFileTakes},
};

// The files of a kind's folder that two mods hold where each stands in for
// one file of the game, put on the ledger: of the mods whose file its reader
// takes, the last wins over the others.
void overridesOf(const Kind& kind) {
    if (modsCount() < 2) return;
    struct Holder {
        int mod;
        std::string folder, rel;
    };
    // The mods that hold each file, in load order, by its path without
    // regard to case, as the readers find it.
    std::map<std::string, std::vector<Holder>, NoCase> holders;
    for (int m = 0; m < modsCount(); m++) {
        std::string folder;
        for (const std::string& rel : filesOfTopic(modsDirOf(m), kind.topic, &folder))
            holders[rel].push_back({m, folder, rel});
    }
    for (const auto& held : holders) {
        if (held.second.size() < 2) continue;
        std::vector<const Holder*> taken;
        for (const Holder& h : held.second) {
            char why[300] = "";
            if (kind.takes((h.folder + "/" + h.rel).c_str(), h.rel.c_str(), why, sizeof why)) taken.push_back(&h);
        }
        if (taken.size() < 2) continue;
        const std::string what = std::string(kind.topic) + "/" + taken.back()->rel;
        for (size_t i = 0; i + 1 < taken.size(); i++) modsOverride(what.c_str(), taken[i]->mod, taken.back()->mod);
    }
}

struct LayerFile {
    const char* topic;
    const char* rel;
    int (*takes)(void* ctx, const char* path);
    void* ctx;
};

int takesLayerFile(void* ctx, const AssetLayer* l) {
    const LayerFile* f = (const LayerFile*)ctx;
    char path[1400];
    return assetLayerFile(l, f->topic, f->rel, path, sizeof path) && f->takes(f->ctx, path);
}

}  // namespace

void modsOverridesOfFiles() {
    for (const Kind& kind : kReplacing) overridesOf(kind);
}

void modsOverrideOfLayers(const char* path, int taken, int (*takes)(void* ctx, const AssetLayer* l), void* ctx) {
    AssetLayer win, l;
    if (!path || !assetLayerAt(taken, &win) || win.mod < 0 || !win.root) return;
    // Named as the winner's mod holds it.
    const size_t n = strlen(win.root);
    const char* what = strncmp(path, win.root, n) == 0 && path[n] == '/' ? path + n + 1 : path;
    for (int i = taken + 1; assetLayerAt(i, &l); i++)
        if (l.mod >= 0 && takes(ctx, &l)) modsOverride(what, l.mod, win.mod);
}

void modsOverrideOfLayerFile(const char* path, int taken, const char* topic, const char* rel,
                             int (*takes)(void* ctx, const char* path), void* ctx) {
    LayerFile f = {topic, rel, takes, ctx};
    modsOverrideOfLayers(path, taken, takesLayerFile, &f);
}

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

void modsOverridesTally() {
    std::lock_guard<std::mutex> hold(gLock);
    // Each pair once, in the order its first thing was met.
    std::vector<std::pair<const ModsOverride*, int>> pairs;
    for (const Entry& e : gOverrides) {
        if (e.held) continue;
        auto p = std::find_if(pairs.begin(), pairs.end(), [&](const auto& x) { return samePair(*x.first, e.o); });
        if (p == pairs.end())
            pairs.push_back({&e.o, 1});
        else
            p->second++;
    }
    for (const auto& [o, n] : pairs) {
        const int more = n - MODS_OVERRIDE_LOGGED;
        if (more > 0)
            plogLine(kLogMods, "and %d more thing%s: mods/%s wins over mods/%s (the later in the load order)\n", more,
                     more == 1 ? "" : "s", o->winner, o->loser);
    }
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
