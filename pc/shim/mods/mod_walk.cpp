// The walk of a folder tree of a mod or of the data folder, each folder read
// once: its folders by identity (device and inode), each with the folder it
// was met in, tell a link to one already read, and whether it loops.
#include "pc/mod_walk.h"

#include "pc/mods.h"
#include "pc/plog.h"

#include <algorithm>
#include <cstring>
#include <dirent.h>
#include <map>
#include <mutex>
#include <set>
#include <sys/stat.h>
#include <utility>

namespace {

typedef std::pair<dev_t, ino_t> MwKey;

struct MwFolder {
    std::string path;
    MwKey parent;
    bool top;
};

struct MwName {
    std::string name;
    unsigned char type;
};

// A link to a folder met in folder `in`, followed once the real folders are read.
struct MwLink {
    std::string path, rel;
    int depth;
    MwKey in;
};

struct MwRun {
    ModWalk* w;
    std::map<MwKey, MwFolder> read;
    std::vector<MwLink> links;
    bool stopped;
};

bool mwKeyOf(const std::string& path, MwKey* key) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    *key = {st.st_dev, st.st_ino};
    return true;
}

// Whether folder `target` holds folder `in` (or is it): a link from in to it loops.
bool mwHolds(const MwRun& r, const MwKey& target, MwKey in) {
    for (;;) {
        if (in == target) return true;
        const auto f = r.read.find(in);
        if (f == r.read.end() || f->second.top) return false;
        in = f->second.parent;
    }
}

// A link that takes path out of the walk's root, passed over (and said, for
// a walk that reads as the readers do).
bool mwLeaves(const ModWalk& w, const std::string& path) {
    if (w.sayRefused) return assetFileRefused(path.c_str()) != 0;
    if (!w.root) return false;
    return assetPathLeaves(w.root, "", path.c_str(), nullptr, 0) != 0;
}

int mwVisit(MwRun* r, const std::string& path, const std::string& rel, const char* name, bool dir, int depth) {
    const int step = r->w->visit(r->w->ctx, ModWalkEntry{path, rel, name, dir, depth});
    if (step == MW_STOP) r->stopped = true;
    return step;
}

void mwRead(MwRun* r, DIR* d, const std::string& dir, const std::string& rel, int depth, const MwKey& key);

// A folder met at path: read unless read already, which a link's repeat is.
// A folder to read is opened once and known by what is open; one at the
// walk's last level is its caller's to read, and counts as read all the
// same, so that no link leads to it a second time.
void mwEnter(MwRun* r, const std::string& path, const std::string& rel, int depth, const MwKey& in, bool top) {
    MwKey key;
    DIR* d = nullptr;
    if (depth <= r->w->depthMax) {
        struct stat st;
        d = opendir(path.c_str());
        if (!d || fstat(dirfd(d), &st) != 0) {
            if (d) closedir(d);
            return;
        }
        key = {st.st_dev, st.st_ino};
    } else if (!mwKeyOf(path, &key)) {
        return;
    }
    const auto was = r->read.find(key);
    if (was != r->read.end()) {
        if (d) closedir(d);
        if (!top) r->w->repeats.push_back({path, was->second.path, mwHolds(*r, key, in)});
        return;
    }
    r->read[key] = MwFolder{path, in, top};
    if (d) mwRead(r, d, path, rel, depth, key);
}

// The entries of open folder d, which it closes.
void mwRead(MwRun* r, DIR* d, const std::string& dir, const std::string& rel, int depth, const MwKey& key) {
    std::vector<MwName> names;
    while (dirent* de = readdir(d))
        if (!modsNameHidden(de->d_name, r->w->ext)) names.push_back({de->d_name, de->d_type});
    closedir(d);
    std::sort(names.begin(), names.end(), [](const MwName& a, const MwName& b) { return a.name < b.name; });
    for (const MwName& n : names) {
        if (r->stopped) return;
        const std::string path = dir + "/" + n.name, sub = rel.empty() ? n.name : rel + "/" + n.name;
        bool folder = n.type == DT_DIR, link = n.type == DT_LNK;
        if (n.type == DT_UNKNOWN) {
            struct stat st;
            if (lstat(path.c_str(), &st) != 0) continue;
            folder = S_ISDIR(st.st_mode);
            link = S_ISLNK(st.st_mode);
        }
        if (link) {
            if (mwLeaves(*r->w, path)) {
                if (r->w->leaves) r->w->leaves(r->w->ctx, ModWalkEntry{path, sub, n.name.c_str(), false, depth});
                continue;
            }
            MwKey target;
            if (mwKeyOf(path, &target)) {
                r->links.push_back({path, sub, depth, key});
                continue;
            }
        }
        const int step = mwVisit(r, path, sub, n.name.c_str(), folder, depth);
        if (folder && step == MW_ENTER) mwEnter(r, path, sub, depth + 1, key, false);
    }
}

int mwListed(void* ctx, const ModWalkEntry& e) {
    static_cast<std::vector<std::pair<std::string, bool>>*>(ctx)->push_back({e.name, e.dir});
    return e.dir ? MW_ENTER : MW_PASS;
}

std::mutex gSaidLock;
std::set<std::string> gSaid;

}  // namespace

void modWalkRun(ModWalk* w, const std::string& dir) {
    w->repeats.clear();
    if (!w->visit || w->depthMax < 1 || (w->root && assetPathLeaves(w->root, "", dir.c_str(), nullptr, 0))) return;
    MwRun r = {w, {}, {}, false};
    mwEnter(&r, dir, "", 1, MwKey{}, true);
    // Each link's folder, unless the real folders or an earlier link gave it.
    for (size_t i = 0; i < r.links.size() && !r.stopped; i++) {
        const MwLink l = r.links[i];
        MwKey target;
        if (!mwKeyOf(l.path, &target)) continue;
        const auto was = r.read.find(target);
        if (was != r.read.end()) {
            w->repeats.push_back({l.path, was->second.path, mwHolds(r, target, l.in)});
            continue;
        }
        const size_t slash = l.path.rfind('/');
        const int step = mwVisit(&r, l.path, l.rel, l.path.c_str() + slash + 1, true, l.depth);
        if (step == MW_ENTER) mwEnter(&r, l.path, l.rel, l.depth + 1, l.in, false);
    }
}

std::vector<std::pair<std::string, bool>> modWalkList(ModWalk* w, const std::string& dir) {
    std::vector<std::pair<std::string, bool>> out;
    w->depthMax = 1;
    w->visit = mwListed;
    w->ctx = &out;
    modWalkRun(w, dir);
    std::sort(out.begin(), out.end());
    return out;
}

std::string modWalkRepeats(const ModWalk& w, const std::string& from) {
    if (w.repeats.empty()) return "";
    const ModWalkRepeat& r = w.repeats[0];
    auto shown = [&](const std::string& p) { return p.compare(0, from.size(), from) == 0 ? p.substr(from.size()) : p; };
    std::string s = shown(r.link) + " is not followed: it leads to " + shown(r.folder) +
                    (r.loop ? ", a folder that holds it (a loop)" : ", a folder already read");
    const size_t more = w.repeats.size() - 1;
    if (more) s += " (and " + std::to_string(more) + " more link" + (more == 1 ? "" : "s") + " to folders already read)";
    return s;
}

void modWalkSay(const char* channel, const ModWalk& w) {
    if (w.repeats.empty()) return;
    {
        std::lock_guard<std::mutex> hold(gSaidLock);
        if (!gSaid.insert(w.repeats[0].link).second) return;
    }
    plogLine(channel, "%s\n", modWalkRepeats(w, "").c_str());
}

void modWalkForget() {
    std::lock_guard<std::mutex> hold(gSaidLock);
    gSaid.clear();
}
