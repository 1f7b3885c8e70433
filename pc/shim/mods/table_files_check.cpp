// The files of a mod's tables/ folder that patch no table: the start's log
// and the validator give the same words for each, from the registered
// tables' names.
#include "pc/table_mods.h"

#include "pc/ext_json.h"
#include "pc/log_channels.h"
#include "pc/mods.h"
#include "pc/plog.h"
#include "pc/port_paths.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <string>
#include <strings.h>
#include <vector>

namespace {

enum { TABLES_NAMED_MAX = 256 };

// The start's line: the file by its whole path.
void sayTableInLog(void* user, const char* name, int, const char* words) {
    plogLine(kLogTables, "%s/%s %s\n", static_cast<const char*>(user), name, words);
}

}  // namespace

void tmCheckModTables(const char* modDir, TmFilesSay say, void* user) {
    char dir[1400];
    if (!modDir || !say || !portPathsResolveCI(modDir, "tables", dir, sizeof dir) || assetFileLeaves(dir, nullptr, 0))
        return;
    std::vector<std::string> files;
    if (DIR* d = opendir(dir)) {
        while (struct dirent* de = readdir(d)) {
            // What a link takes out of the mod is said as such, by the check of links.
            const std::string path = std::string(dir) + "/" + de->d_name;
            if (!modsNameHidden(de->d_name, ".json") && !assetPathLeaves(modDir, "", path.c_str(), nullptr, 0))
                files.push_back(de->d_name);
        }
        closedir(d);
    }
    std::sort(files.begin(), files.end());
    std::vector<const char*> names;
    for (int i = 0; i < tmTableCount() && i < TABLES_NAMED_MAX; i++) names.push_back(tmTableName(i));
    for (const std::string& f : files) {
        const size_t n = f.size();
        // The game looks a patch up without regard to case.
        const bool json = n > 5 && n <= 84 && strcasecmp(f.c_str() + n - 5, ".json") == 0;
        const std::string stem = json ? f.substr(0, n - 5) : "";
        char words[300];
        if (!json) {
            say(user, f.c_str(), 1, "is ignored (a patch is tables/<table>.json)");
        } else if (!names.empty() &&
                   std::find_if(names.begin(), names.end(), [&](const char* t) { return strcasecmp(stem.c_str(), t) == 0; }) ==
                       names.end()) {
            const char* near = extNearest(stem.c_str(), names.data(), (int)names.size());
            snprintf(words, sizeof words, "rejected: there is no table called \"%s\"%s%s%s", stem.c_str(),
                     near ? " (did you mean \"" : "", near ? near : "", near ? "\"?)" : "");
            say(user, f.c_str(), 0, words);
        }
    }
}

void tmSayModTables() {
    for (int m = 0; m < modsCount(); m++) {
        char dir[1400];
        if (assetModDir(m, nullptr, "tables", dir, sizeof dir)) tmCheckModTables(modsDirOf(m), sayTableInLog, dir);
    }
}
