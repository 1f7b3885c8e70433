// The validator's word on things two mods both change: the files that stand
// in for one file of the game (a sample, a picture, a sprite frame, a movie,
// a disc file) found by comparing the mods' folders, and what the readers of
// the validation run found (table fields, encounter slots, config keys, the
// fields of a creature or of a stage's actor); each is said at the mod whose
// change is lost, with the mod that wins.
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
enum { SHOWN_PER_PAIR = 5, DEPTH_MAX = 6, FILES_MAX = 20000 };

// Folders whose files each stand in for one file of the game, by their path.
const char* const kReplacing[] = {"audio", "images", "video", "files", "sprites"};

// The files under topic/rel of the mod in folder root, as paths from topic.
void filesOf(const std::string& root, const std::string& topic, const std::string& rel, int depth,
             std::vector<std::string>* out) {
    if (depth > DEPTH_MAX || out->size() >= FILES_MAX) return;
    const std::string dir = root + "/" + topic + (rel.empty() ? "" : "/" + rel);
    for (const auto& [name, isDir] : mvEntries(root, dir)) {
        const std::string sub = rel.empty() ? name : rel + "/" + name;
        if (isDir)
            filesOf(root, topic, sub, depth + 1, out);
        else if (out->size() < FILES_MAX)
            out->push_back(sub);
    }
}

// A file of sprites/ stands in for a frame of the game's only in a folder
// without sprite.json: one with it is a new sprite, named by its mod.
bool replacesGameFile(int mod, const std::string& topic, const std::string& rel) {
    if (topic != "sprites") return true;
    const size_t slash = rel.find('/');
    if (slash == std::string::npos) return false;
    char path[1300];
    const std::string json = rel.substr(0, slash) + "/sprite.json";
    return !assetModFile(mod, "sprites", json.c_str(), path, sizeof path);
}

// Whether a mod after `mod` in the load order holds the file too: that one wins.
bool heldAfter(int mod, const std::string& topic, const std::string& rel) {
    char path[1300];
    for (int m = mod + 1; m < modsCount(); m++)
        if (assetModFile(m, topic.c_str(), rel.c_str(), path, sizeof path) && replacesGameFile(m, topic, rel))
            return true;
    return false;
}

// Files that a later mod holds as well as an earlier one. The game finds a
// file only when it asks for it, so the run's readers cannot say these.
void sharedFiles(std::vector<ModsOverride>* out) {
    for (int later = 1; later < modsCount(); later++)
        for (const char* topic : kReplacing) {
            std::vector<std::string> files;
            filesOf(modsDirOf(later), topic, "", 0, &files);
            for (const std::string& rel : files) {
                if (!replacesGameFile(later, topic, rel) || heldAfter(later, topic, rel)) continue;
                for (int before = later - 1; before >= 0; before--) {
                    char path[1300];
                    if (!assetModFile(before, topic, rel.c_str(), path, sizeof path) ||
                        !replacesGameFile(before, topic, rel))
                        continue;
                    ModsOverride o = {};
                    snprintf(o.what, sizeof o.what, "%s/%s", topic, rel.c_str());
                    snprintf(o.loser, sizeof o.loser, "%s", modsNameOf(before));
                    snprintf(o.winner, sizeof o.winner, "%s", modsNameOf(later));
                    out->push_back(o);
                }
            }
        }
}

int rowOf(const char* name) {
    for (int i = 0; i < modsReportCount(); i++)
        if (modsReportAt(i)->status != MODS_MISSING && strcmp(modsReportAt(i)->name, name) == 0) return i;
    return -1;
}

}  // namespace

void mvReportOverrides(int target) {
    std::vector<ModsOverride> all;
    for (int i = 0; i < modsOverrideCount(); i++) all.push_back(*modsOverrideAt(i));
    sharedFiles(&all);
    // The first few of a pair in byte order, and without a thing twice (a
    // picture the run's readers found and the tree's look found as well).
    std::sort(all.begin(), all.end(), [](const ModsOverride& x, const ModsOverride& y) {
        int c = strcmp(x.loser, y.loser);
        if (!c) c = strcmp(x.winner, y.winner);
        return (c ? c : strcmp(x.what, y.what)) < 0;
    });
    all.erase(std::unique(all.begin(), all.end(),
                          [](const ModsOverride& x, const ModsOverride& y) {
                              return !strcmp(x.loser, y.loser) && !strcmp(x.winner, y.winner) && !strcmp(x.what, y.what);
                          }),
              all.end());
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
        if (row == lose)
            addProblem(row, MV_WARNING, "%s is changed by mods/%s too, which loads later and wins", o->what,
                       o->winner);
        else
            addProblem(row, MV_WARNING, "%s is changed by mods/%s too; this mod loads later and wins", o->what,
                       o->loser);
    }
    for (const Pair& p : pairs) {
        if (p.count <= SHOWN_PER_PAIR) continue;
        const int lose = rowOf(p.loser.c_str()), win = rowOf(p.winner.c_str());
        const int row = target < 0 || lose == target ? lose : win;
        const int more = p.count - SHOWN_PER_PAIR;
        addProblem(row, MV_WARNING, "%d more thing%s changed by both this mod and mods/%s: %s wins", more,
                   more == 1 ? " is" : "s are", row == lose ? p.winner.c_str() : p.loser.c_str(),
                   row == lose ? ("mods/" + p.winner).c_str() : "this mod");
    }
}
