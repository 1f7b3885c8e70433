// What a mod's files/ folder holds that the game never reads in place of a
// disc file, gone over once at start (the disc files themselves are read
// only when the game asks for them): the start's log and the validator give
// the same words for each.
#include "pc/mods.h"

#include "pc/file_limits.h"
#include "pc/log_channels.h"
#include "pc/plog.h"
#include "pc/port_paths.h"

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <string>
#include <sys/stat.h>
#include <utility>
#include <vector>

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
    // The folders the walk is in: a link inside the mod back to one of them
    // is not walked again.
    std::vector<std::pair<dev_t, ino_t>> chain;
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

bool enterFolder(FilesWalk& w, const std::string& dir) {
    struct stat st;
    if (stat(dir.c_str(), &st) != 0) return false;
    for (const auto& f : w.chain)
        if (f.first == st.st_dev && f.second == st.st_ino) return false;
    w.chain.push_back({st.st_dev, st.st_ino});
    return true;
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

// A folder reached through a link inside the mod is walked for what it
// holds; the links out of the mod below it are named by their own paths.
void walkFiles(FilesWalk& w, const std::string& dir, const std::string& rel, bool viaLink) {
    if (!enterFolder(w, dir)) return;
    std::vector<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (struct dirent* de = readdir(d))
            if (!modsNameHidden(de->d_name, nullptr)) names.push_back(de->d_name);
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        const std::string path = dir + "/" + name, sub = rel.empty() ? name : rel + "/" + name;
        char why[1600];
        if (assetPathLeaves(w.root.c_str(), w.folder.c_str(), path.c_str(), why, sizeof why)) {
            if (!viaLink) sayFile(w, sub, false, "refused: %s", why);
            continue;
        }
        // A link to nothing is looked for on the disc as a file.
        struct stat st;
        const bool there = stat(path.c_str(), &st) == 0;
        const bool folder = there && S_ISDIR(st.st_mode);
        if (sub.size() > FILES_PATH_LONGEST) {
            if (!folder || folderHoldsFile(w, path, FILES_HOLD_DEPTH))
                sayFile(w, sub, folder, "rejected: no such %s on the disc (its path has %zu characters, more than any of "
                                    "the disc)", folder ? "folder" : "file", sub.size());
            continue;
        }
        std::string disc = "AAA/";
        for (char ch : sub) disc.push_back((char)toupper((unsigned char)ch));
        const bool onDisc = w.discHas(w.ud, disc.c_str()) != 0;
        char kind[160];
        if (folder && !onDisc) {
            struct stat link;
            walkFiles(w, path, sub, viaLink || (lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)));
        } else if (portNotFile(path.c_str(), kind, sizeof kind)) {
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
    }
    w.chain.pop_back();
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

void modsCheckFiles(const char* modDir, const char* modName, int (*discHas)(void*, const char*), void* ud,
                    ModsFilesSay sayTo, void* user) {
    if (!modDir || !discHas || !sayTo) return;
    FilesWalk w{modDir, std::string("mod ") + (modName ? modName : "?") + "'s folder", discHas, ud, sayTo, user, {}};
    const std::string files = w.root + "/files";
    char why[1600];
    if (assetPathLeaves(modDir, w.folder.c_str(), files.c_str(), why, sizeof why)) return;  // the link is said as any
    walkFiles(w, files, "", false);
}

void modsSayFiles(int (*discHas)(void*, const char*), void* ud) {
    for (int m = 0; m < modsCount(); m++)
        modsCheckFiles(modsDirOf(m), modsNameOf(m), discHas, ud, sayFileInLog, const_cast<char*>(modsDirOf(m)));
}
