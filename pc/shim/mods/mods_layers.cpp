// Asset layers: the active mods (last in load order first) and the data
// folder as one search order for mod files, looked up without regard to the
// case of their names; and the hot-reload switch and clock the readers consult.
#include "pc/mods.h"

#include "pc/log_channels.h"
#include "pc/plog.h"
#include "pc/port_paths.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <strings.h>
#include <sys/stat.h>
#include <vector>

namespace {

char gDataDir[1100];
int gHotReload = -1;
std::atomic<double (*)()> gReloadClock{nullptr};  // readers on worker threads ask it too
std::set<std::string> gRefused;  // the paths already said to be refused
std::mutex gRefusedLock;         // a reader on a worker thread may say one too
std::set<std::string> gCaseListed;  // the names found whose folders were compared without regard to case
std::set<std::string> gTwinsSaid;   // the names said to differ only in case, by folder

// Whether path names something inside folder root, by its text.
bool underRoot(const char* root, const char* path) {
    const size_t n = root ? strlen(root) : 0;
    return n && strncmp(path, root, n) == 0 && (path[n] == '/' || root[n - 1] == '/');
}

// The names in folder dir that match name without regard to case but for
// name itself, which a lookup found: each is said once a run beside it.
// Each folder is listed once for each name found in it.
void sayCaseTwins(const std::string& dir, const std::string& name) {
    {
        std::lock_guard<std::mutex> hold(gRefusedLock);
        if (!gCaseListed.insert(dir + "/" + name).second) return;
    }
    std::vector<std::string> twins;
    if (DIR* d = opendir(dir.c_str())) {
        while (struct dirent* e = readdir(d))
            if (name != e->d_name && strcasecmp(name.c_str(), e->d_name) == 0) twins.push_back(e->d_name);
        closedir(d);
    }
    for (const std::string& t : twins)
        assetSayCaseTwins(dir.c_str(), std::min(t, name).c_str(), std::max(t, name).c_str(), name.c_str());
}

// The folders from root down to the one that holds resolved, each compared
// with the name the lookup found in it.
void sayCaseTwinsOnTheWay(const char* root, const char* resolved) {
    std::string dir = root;
    for (const char* p = resolved + strlen(root); *p;) {
        while (*p == '/') p++;
        const char* end = strchr(p, '/');
        const std::string name(p, end ? (size_t)(end - p) : strlen(p));
        if (name.empty()) break;
        sayCaseTwins(dir, name);
        if (!end) break;
        dir += "/" + name;
        p = end;
    }
}

// The names of each folder a walk meets, by the folder's path.
int twinsVisit(void* ctx, const ModWalkEntry& e) {
    (*static_cast<std::map<std::string, std::vector<std::string>>*>(ctx))[e.path.substr(0, e.path.rfind('/'))]
        .push_back(e.name);
    return e.dir ? MW_ENTER : MW_PASS;
}

int lookup(const char* root, const char* topic, const char* rel, char* path, size_t cap, bool wantDir, bool inMod) {
    if (!root || !root[0] || !rel || !path || !cap || !assetRelStaysInside(topic) || !assetRelStaysInside(rel))
        return 0;
    char relText[600];
    // A topic's own folder (rel "") is named without a separator at its end.
    int n = topic && topic[0] && rel[0] ? snprintf(relText, sizeof relText, "%s/%s", topic, rel)
                                        : snprintf(relText, sizeof relText, "%s", topic && topic[0] ? topic : rel);
    if (n < 0 || (size_t)n >= sizeof relText) return 0;
    char resolved[1400];
    if (!portPathsResolveCI(root, relText, resolved, sizeof resolved) || assetFileRefused(resolved)) return 0;
    // A pipe, a device or a folder where a file is looked for is a mistake
    // the modder is told of, not a file that is not there.
    if (!wantDir && assetNotFileRefused(resolved)) return 0;
    struct stat st;
    if (stat(resolved, &st) != 0 || (wantDir ? !S_ISDIR(st.st_mode) : !S_ISREG(st.st_mode))) return 0;
    if (inMod && strncmp(resolved, root, strlen(root)) == 0) sayCaseTwinsOnTheWay(root, resolved);
    size_t len = strlen(resolved);
    if (len >= cap) return 0;
    memcpy(path, resolved, len + 1);
    return 1;
}

int modLookup(int mod, const char* topic, const char* rel, char* path, size_t cap, bool wantDir) {
    const char* dir = modsDirOf(mod);
    return dir ? lookup(dir, topic, rel, path, cap, wantDir, true) : 0;
}

}  // namespace

void assetSetData(const char* dataDir) {
    snprintf(gDataDir, sizeof gDataDir, "%s", dataDir ? dataDir : "");
    std::lock_guard<std::mutex> hold(gRefusedLock);
    gRefused.clear();
    gCaseListed.clear();
    gTwinsSaid.clear();
}

int assetRelStaysInside(const char* rel) {
    if (!rel) return 1;
    if (rel[0] == '/' || rel[0] == '\\') return 0;
    for (const char* p = rel; *p;) {
        size_t n = strcspn(p, "/\\");
        if (n == 2 && p[0] == '.' && p[1] == '.') return 0;
        p += n;
        if (*p) p++;
    }
    return 1;
}

int assetPathLeaves(const char* root, const char* folder, const char* path, char* why, size_t cap) {
    if (!root || !path || !underRoot(root, path)) return 0;
    char* realRoot = realpath(root, nullptr);
    char* real = realpath(path, nullptr);
    const size_t n = realRoot ? strlen(realRoot) : 0;
    // The folder itself counts as inside: a link back to it leaves nothing.
    const bool leaves =
        realRoot && real && !(strncmp(real, realRoot, n) == 0 && (real[n] == '/' || real[n] == 0 || n == 1));
    free(realRoot);
    free(real);
    if (leaves && why && cap) snprintf(why, cap, "a link that leads outside %s (%s)", folder, root);
    return leaves ? 1 : 0;
}

int assetFileLeaves(const char* path, char* why, size_t cap) {
    if (!path) return 0;
    for (int m = 0; m < modsCount(); m++)
        if (underRoot(modsDirOf(m), path))
            return assetPathLeaves(modsDirOf(m), (std::string("mod ") + modsNameOf(m) + "'s folder").c_str(), path, why,
                                   cap);
    return assetPathLeaves(gDataDir, "the data folder", path, why, cap);
}

void assetSayCaseTwins(const char* dir, const char* first, const char* second, const char* used) {
    {
        std::lock_guard<std::mutex> hold(gRefusedLock);
        if (!gTwinsSaid.insert(std::string(dir) + "/" + first + "/" + second).second) return;
    }
    plogLine(kLogFiles,
             "%s/%s and %s differ only in case: %s is read and %s is ignored, as the game reads the one named as it "
             "asks, else the first in byte order (keep one; Windows and macOS cannot hold both)\n",
             dir, first, second, used, strcmp(used, first) == 0 ? second : first);
}

void assetSayCaseTwinsBelow(const char* root, const char* dir, int depth) {
    std::map<std::string, std::vector<std::string>> folders;
    ModWalk w = {root, nullptr, depth, 0, twinsVisit, &folders, {}};
    modWalkRun(&w, dir);
    for (auto& [folder, names] : folders) {
        // Names that differ only in case side by side, each run in byte order.
        std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
            const int c = strcasecmp(a.c_str(), b.c_str());
            return c < 0 || (c == 0 && a < b);
        });
        for (size_t i = 0, end = 0; i < names.size(); i = end) {
            for (end = i + 1; end < names.size() && strcasecmp(names[end].c_str(), names[i].c_str()) == 0;) end++;
            // The lower-case name if there is one, else the first in byte order.
            std::string used = names[i];
            for (size_t j = i; j < end; j++)
                if (std::none_of(names[j].begin(), names[j].end(), [](char c) { return isupper((unsigned char)c); }))
                    used = names[j];
            for (size_t j = i; j < end; j++)
                if (names[j] != used)
                    assetSayCaseTwins(folder.c_str(), std::min(names[j], used).c_str(),
                                      std::max(names[j], used).c_str(), used.c_str());
        }
    }
}

void assetSayRefused(const char* path, const char* why) {
    std::lock_guard<std::mutex> hold(gRefusedLock);
    if (gRefused.insert(path).second) plogLine(kLogFiles, "%s refused: %s\n", path, why);
}

int assetFileRefused(const char* path) {
    char why[1600];
    if (!assetFileLeaves(path, why, sizeof why)) return 0;
    assetSayRefused(path, why);
    return 1;
}

int assetNotFileRefused(const char* path) {
    char kind[80];
    if (!path || !portNotFile(path, kind, sizeof kind)) return 0;
    assetSayRefused(path, kind);
    return 1;
}

const char* assetDataDir() { return gDataDir[0] ? gDataDir : nullptr; }

int assetLayerCount() { return modsCount() + (gDataDir[0] ? 1 : 0); }

int assetLayerAt(int i, AssetLayer* out) {
    int mods = modsCount();
    if (i < 0 || i >= assetLayerCount() || !out) return 0;
    if (i < mods) {
        out->mod = mods - 1 - i;
        out->root = modsDirOf(out->mod);
        snprintf(out->label, sizeof out->label, "mods/%s", modsNameOf(out->mod));
    } else {
        out->mod = -1;
        out->root = gDataDir;
        snprintf(out->label, sizeof out->label, "data");
    }
    return 1;
}

int assetLayerFile(const AssetLayer* layer, const char* topic, const char* rel, char* path, size_t cap) {
    return layer ? lookup(layer->root, topic, rel, path, cap, false, layer->mod >= 0) : 0;
}

int assetModFile(int mod, const char* topic, const char* rel, char* path, size_t cap) {
    return modLookup(mod, topic, rel, path, cap, false);
}

int assetModDir(int mod, const char* topic, const char* rel, char* path, size_t cap) {
    return modLookup(mod, topic, rel, path, cap, true);
}

int assetResolve(const char* topic, const char* rel, char* path, size_t cap, AssetLayer* from) {
    AssetLayer layer;
    for (int i = 0; assetLayerAt(i, &layer); i++) {
        if (!assetLayerFile(&layer, topic, rel, path, cap)) continue;
        if (from) *from = layer;
        return 1;
    }
    return 0;
}

int modsHotReload() {
    if (gHotReload < 0) {
        const char* v = getenv("QZK_MODS_HOTRELOAD");
        gHotReload = v && v[0] && v[0] != '0' ? 1 : 0;
    }
    return gHotReload;
}

void modsSetHotReload(int on) { gHotReload = on < 0 ? -1 : on ? 1 : 0; }

double modsReloadClock() {
    if (double (*now)() = gReloadClock.load()) return now();
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (double)ts.tv_sec + (double)ts.tv_nsec / 1e9;
}

void modsSetReloadClock(double (*now)()) { gReloadClock.store(now); }

int modsReloadDue(double checkedAt) { return modsReloadClock() - checkedAt >= 1.0 ? 1 : 0; }
