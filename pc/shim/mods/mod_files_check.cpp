// What a mod's files/ folder holds that the game never reads in place of a
// disc file, gone over once at start (the disc files themselves are read
// only when the game asks for them): the start's log and the validator give
// the same words for each.
#include "pc/mods.h"

#include "pc/mod_walk.h"

#include "pc/file_limits.h"
#include "pc/log_channels.h"
#include "pc/plog.h"
#include "pc/port_paths.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <string>
#include <sys/stat.h>

namespace {

// No disc path is longer: the game looks up nothing so named (a folder is
// named when it holds a file that many folders down).
enum { FILES_PATH_LONGEST = 399, FILES_HOLD_DEPTH = 6 };

struct FilesWalk {
    std::string root, folder;  // the mod's folder, and its name in a link's refusal
    int (*discHas)(void*, const char*);
    void* ud;
    ModsFilesSay say;
    void* user;
};

void sayFile(FilesWalk& w, const std::string& sub, bool dir, const char* fmt, ...) __attribute__((format(printf, 4, 5)));
void sayFile(FilesWalk& w, const std::string& sub, bool dir, const char* fmt, ...) {
    char words[1700];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(words, sizeof words, fmt, ap);
    va_end(ap);
    w.say(w.user, (sub + (dir ? "/" : "")).c_str(), words);
}

// Whether a folder holds a file the mod can give, a few folders down (what a
// link takes out of the mod is none).
bool folderHoldsFile(const FilesWalk& w, const std::string& dir, int depth) {
    DIR* d = depth > 0 ? opendir(dir.c_str()) : nullptr;
    bool found = false;
    while (struct dirent* de = d && !found ? readdir(d) : nullptr) {
        if (de->d_name[0] == '.') continue;
        const std::string path = dir + "/" + de->d_name;
        struct stat st;
        if (stat(path.c_str(), &st) != 0 || assetPathLeaves(w.root.c_str(), "", path.c_str(), nullptr, 0)) continue;
        found = S_ISREG(st.st_mode) || (S_ISDIR(st.st_mode) && folderHoldsFile(w, path, depth - 1));
    }
    if (d) closedir(d);
    return found;
}

// Whether a path of files/ is reached through a link to a folder inside the
// mod: what lies below such a link is named by its own path, not again there.
bool throughLink(const FilesWalk& w, const std::string& rel) {
    for (size_t slash = rel.find('/'); slash != std::string::npos; slash = rel.find('/', slash + 1)) {
        struct stat st;
        if (lstat((w.root + "/files/" + rel.substr(0, slash)).c_str(), &st) == 0 && S_ISLNK(st.st_mode)) return true;
    }
    return false;
}

// A link out of the mod, refused in the words the game's lookups give it.
void fileLeaves(void* ctx, const ModWalkEntry& e) {
    FilesWalk& w = *static_cast<FilesWalk*>(ctx);
    char why[1600];
    if (!throughLink(w, e.rel) && assetPathLeaves(w.root.c_str(), w.folder.c_str(), e.path.c_str(), why, sizeof why))
        sayFile(w, e.rel, false, "refused: %s", why);
}

int fileVisit(void* ctx, const ModWalkEntry& e) {
    FilesWalk& w = *static_cast<FilesWalk*>(ctx);
    const std::string& sub = e.rel;
    if (sub.size() > FILES_PATH_LONGEST) {
        if (!e.dir || folderHoldsFile(w, e.path, FILES_HOLD_DEPTH))
            sayFile(w, sub, e.dir, "rejected: no such %s on the disc (its path has %zu characters, more than any of "
                                   "the disc)", e.dir ? "folder" : "file", sub.size());
        return MW_PASS;
    }
    std::string disc = "AAA/";
    for (char ch : sub) disc.push_back((char)toupper((unsigned char)ch));
    const bool onDisc = w.discHas(w.ud, disc.c_str()) != 0;
    if (e.dir && !onDisc) return MW_ENTER;
    // A link to nothing is looked for on the disc as a file.
    struct stat st;
    const bool there = stat(e.path.c_str(), &st) == 0;
    char kind[160];
    if (portNotFile(e.path.c_str(), kind, sizeof kind)) {
        // What the game's read of the disc file would refuse (a folder, a
        // pipe, a device), in its words.
        sayFile(w, sub, false, "refused: %s", kind);
    } else if (!onDisc) {
        sayFile(w, sub, false, "rejected: no such file on the disc (looked for %s)", disc.c_str());
    } else if (there && st.st_size == 0) {
        sayFile(w, sub, false, "rejected: empty file");
    } else if (there && (uint64_t)st.st_size > fileLimit(FILE_DISC_FORM)) {
        fileTooLarge(FILE_DISC_FORM, (uint64_t)st.st_size, kind, sizeof kind);
        sayFile(w, sub, false, "rejected: %s", kind);
    }
    return MW_PASS;
}

// The start's line: the file by its whole path; a refusal once a run, as the
// game's own read of the file says it.
void sayFileInLog(void* user, const char* sub, const char* words) {
    const std::string path = std::string(static_cast<const char*>(user)) + "/files/" + sub;
    if (strncmp(words, "refused: ", 9) == 0)
        assetSayRefused(path.c_str(), words + 9);
    else
        plogLine(kLogFiles, "%s %s\n", path.c_str(), words);
}

}  // namespace

std::vector<ModWalkRepeat> modsCheckFiles(const char* modDir, const char* modName,
                                          int (*discHas)(void*, const char*), void* ud, ModsFilesSay sayTo, void* user) {
    if (!modDir || !discHas || !sayTo) return {};
    FilesWalk w{modDir, std::string("mod ") + (modName ? modName : "?") + "'s folder", discHas, ud, sayTo, user};
    const std::string files = w.root + "/files";
    char why[1600];
    if (assetPathLeaves(modDir, w.folder.c_str(), files.c_str(), why, sizeof why)) return {};  // the link is said as any
    // A path of files/ is no longer than FILES_PATH_LONGEST, so no deeper.
    ModWalk walk = {modDir, nullptr, FILES_PATH_LONGEST, 0, fileVisit, &w, {}, fileLeaves};
    modWalkRun(&walk, files);
    return walk.repeats;
}

void modsSayFiles(int (*discHas)(void*, const char*), void* ud) {
    for (int m = 0; m < modsCount(); m++) {
        // A loop is said once a start, whichever walk of the mod meets it first.
        ModWalk said = {};
        said.repeats = modsCheckFiles(modsDirOf(m), modsNameOf(m), discHas, ud, sayFileInLog, const_cast<char*>(modsDirOf(m)));
        modWalkSay(kLogFiles, said);
        // The frames of a sprite are asked for only when it is drawn: two
        // that differ only in case are said now.
        char sprites[1400];
        if (assetModDir(m, "", "sprites", sprites, sizeof sprites)) assetSayCaseTwinsBelow(modsDirOf(m), sprites, 2);
    }
}
