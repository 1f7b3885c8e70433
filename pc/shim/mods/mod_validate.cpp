// The mod validator: runs the readers once with the log captured, gives each
// refusal line to the mod it names, adds the static checks of every mod's
// mod.json and folder tree, and prints one finding per line with a summary.
#include "pc/mod_validate.h"

#include "pc/ext_json.h"
#include "pc/ext_json_flat.h"
#include "pc/file_limits.h"
#include "pc/mod_tools.h"
#include "pc/mods.h"

#include <algorithm>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include <strings.h>

namespace {

struct Problem {
    int mod;      // report row, -1 for a note tied to no mod
    int warning;  // MV_ERROR, MV_WARNING or MV_NOT_CHECKED
    char text[MV_TEXT_MAX];
};

Problem* gProb = nullptr;
int gProbN = 0;
// Findings past the report's room, by report row + 1 and level: counted, so
// that the totals and the exit code stay true.
int (*gOver)[3] = nullptr;
int sOnlyOne = 0;
const char* sTarget = nullptr;

const char* const kModKeys[] = {"format", "name", "version", "author", "description", "kind", "port", "requires", "$schema"};
// Words of a log line that refuses something of a mod; the second list's
// lines are warnings, the first's errors.
const char* const kRefusals[] = {" rejected", " disabled", " refused", " not registered", " dropped",
                                 "cannot ",   " invalid",  " unknown ", "failed",
                                 // a new stage the player could not walk out of
                                 " inside a wall", " off the map"};
const char* const kWarnings[] = {" ignored", " skipped", " has no animation", " has no transparent colour",
                                 " no {fin}", " recolours ",
                                 // a model's own warnings
                                 " warning: ",
                                 // a creature drawn with its base's place and camera or its template's effects
                                 " (the model is drawn all the same)", " (the template's effects are used)",
                                 // a creature kept with its base's fighter (its model's own line says why)
                                 " has no own model: "};
enum { LINE_MAX = 699 };

bool warning(const std::string& line) {
    // What is refused is an error, whatever words its reason holds (a model
    // refused because "the glTF has no animation" is no model kept).
    if (line.find(" rejected: ") != std::string::npos) return false;
    for (const char* w : kWarnings)
        if (line.find(w) != std::string::npos) return true;
    return false;
}

bool refusal(const std::string& line) {
    for (const char* w : kRefusals) {
        if (strcmp(w, "failed") == 0 && line.find("0 failed") != std::string::npos) continue;
        if (line.find(w) != std::string::npos) return true;
    }
    return warning(line);
}

bool nameChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
}

// Where msg names folder dir from `from` on, or npos: dir not followed by a
// name's character, so that mod "a" is not named by mod "ab"'s paths.
size_t findFolder(const std::string& msg, const std::string& dir, size_t from) {
    size_t at = msg.find(dir, from);
    while (at != std::string::npos && at + dir.size() < msg.size() && nameChar(msg[at + dir.size()]))
        at = msg.find(dir, at + 1);
    return at;
}

// Whether the message names report row r: by its folder, as "mods/<name>",
// "<name>:" or "<name> " at its start, or " <name>:".
bool names(const ModsReport* r, const std::string& msg) {
    if (r->dir[0] && findFolder(msg, r->dir, 0) != std::string::npos) return true;
    const std::string name = r->name;
    if (name.empty()) return false;
    for (size_t at = msg.find("mods/" + name); at != std::string::npos; at = msg.find("mods/" + name, at + 1)) {
        const size_t end = at + 5 + name.size();
        if (end >= msg.size() || !nameChar(msg[end])) return true;
    }
    if (msg.compare(0, name.size(), name) == 0 && msg.size() > name.size() &&
        (msg[name.size()] == ':' || msg[name.size()] == ' '))
        return true;
    return msg.find(" " + name + ":") != std::string::npos;
}

// For a line that names no mod's file: the report row of the mod whose
// entry it names first, as content lines name one ("\"<mod>:<key>\""), or -1.
int entryOwner(const std::string& msg) {
    int row = -1;
    size_t first = std::string::npos;
    for (int i = 0; i < modsReportCount(); i++) {
        const ModsReport* r = modsReportAt(i);
        const size_t at =
            r->status != MODS_MISSING && r->name[0] ? msg.find("\"" + std::string(r->name) + ":") : std::string::npos;
        if (at < first) {
            first = at;
            row = i;
        }
    }
    return row;
}

std::string finding(const ModsReport* r, std::string msg) {
    if (r->dir[0]) {
        const std::string dir = r->dir, named = " (" + dir + ")";
        // The mod's folder named after a path inside it says nothing more.
        for (size_t at = msg.find(named); at != std::string::npos; at = msg.find(named, at))
            msg.erase(at, named.size());
        for (size_t at = findFolder(msg, dir, 0); at != std::string::npos; at = findFolder(msg, dir, at)) {
            size_t len = dir.size();
            if (at + len < msg.size() && msg[at + len] == '/') len++;
            msg.erase(at, len);
        }
    }
    const std::string lead = std::string(r->name) + ": ";
    if (msg.compare(0, lead.size(), lead) == 0) msg.erase(0, lead.size());
    return msg;
}

void classifyLog(const char* text, int target) {
    const char* p = text;
    while (*p) {
        const char* end = strchr(p, '\n');
        const size_t len = end ? (size_t)(end - p) : strlen(p);
        const std::string line(p, std::min(len, (size_t)LINE_MAX));
        p += len + (end ? 1 : 0);
        const size_t close = line.find(']');
        if (line.empty() || line[0] != '[' || close == std::string::npos || !refusal(line) ||
            line.compare(0, 6, "[mods]") == 0)
            continue;
        const size_t start = line.find_first_not_of(' ', close + 1);
        const std::string msg = start == std::string::npos ? "" : line.substr(start);
        int row = -1;
        for (int i = 0; i < modsReportCount() && row < 0; i++) {
            const ModsReport* r = modsReportAt(i);
            if (r->status != MODS_MISSING && names(r, msg)) row = i;
        }
        if (row < 0) row = entryOwner(msg);
        if (row < 0) {
            if (target < 0) addProblem(-1, MV_WARNING, "%s", line.c_str());
            continue;
        }
        if (target >= 0 && row != target) continue;
        std::string f = finding(modsReportAt(row), msg);
        const bool warned = warning(f);
        // Its label says it is a warning: a model's own word for it goes.
        const size_t word = f.find(" warning: ");
        if (warned && word != std::string::npos) f.replace(word, 10, ": ");
        addProblem(row, warned ? MV_WARNING : MV_ERROR, "%s", f.c_str());
    }
}

void checkModJson(int row) {
    const ModsReport* r = modsReportAt(row);
    const std::string path = std::string(r->dir) + "/mod.json";
    // A mod.json a link takes out of the mod is never opened, also when it
    // is why the mod was refused.
    if (assetPathLeaves(r->dir, "the mod's folder", path.c_str(), nullptr, 0)) return;
    size_t len = 0;
    uint8_t* text = nullptr;
    char why[160];
    // A refusal is the mod's own, said with it.
    if (modsReadFile(path.c_str(), FILE_MOD_JSON, &text, &len, why, sizeof why) <= 0) return;
    static PjVal vals[MODS_JSON_MAX];
    char err[160];
    const int n = pjParseFlat((const char*)text, len, vals, MODS_JSON_MAX, err, sizeof err);
    free(text);
    const int keys = (int)(sizeof kModKeys / sizeof *kModKeys);
    for (int i = 0; i < n; i++) {
        if (std::find_if(kModKeys, kModKeys + keys, [&](const char* k) { return strcmp(k, vals[i].key) == 0; }) !=
            kModKeys + keys)
            continue;
        // A key the refusal of the mod already names, as the required key typed wrong, is said there once.
        const std::string named = "unknown key \"" + std::string(vals[i].key) + "\"";
        if (r->status == MODS_REJECTED && strstr(r->reason, named.c_str())) continue;
        char hint[80];
        addProblem(row, MV_WARNING, "mod.json key \"%s\" is ignored%s", vals[i].key,
                   extDidYouMean(hint, sizeof hint, vals[i].key, kModKeys, keys));
    }
}

const char* plural(int n) { return n == 1 ? "" : "s"; }

void more(const int* over, FILE* out) {
    const int n = over[0] + over[1] + over[2];
    if (n > 0)
        fprintf(out, "  more    %d finding%s not listed: the report holds %d\n", n, plural(n), (int)MV_PROBLEMS_MAX);
}

int report(const bool* validated, FILE* out) {
    int rows = 0, withErrors = 0, errors = 0, warnings = 0, notes = 0;
    for (int i = 0; i < modsReportCount(); i++) rows += validated[i];
    fprintf(out, "validating %d mod%s\n", rows, plural(rows));
    for (int i = 0; i < modsReportCount(); i++) {
        if (!validated[i]) continue;
        const ModsReport* r = modsReportAt(i);
        if (r->status == MODS_REJECTED)
            fprintf(out, "mod %s\n", r->name);
        else
            fprintf(out, "mod %s (%s, %s%s)\n", r->name, r->version, r->kind, r->position ? "" : ", not enabled");
        int e = 0, w = 0, n = 0;
        for (int k = 0; k < gProbN; k++) {
            const Problem& p = gProb[k];
            if (p.mod != i) continue;
            static const char* const kLabel[] = {"error  ", "warning", "skipped"};
            fprintf(out, "  %s %s\n", kLabel[p.warning], p.text);
            (p.warning == MV_ERROR ? e : p.warning == MV_WARNING ? w : n)++;
        }
        e += gOver[i + 1][MV_ERROR], w += gOver[i + 1][MV_WARNING], n += gOver[i + 1][MV_NOT_CHECKED];
        more(gOver[i + 1], out);
        if (e == 0) fprintf(out, "  ok%s\n", w ? " (with warnings)" : "");
        withErrors += e > 0;
        errors += e;
        warnings += w;
        notes += n;
    }
    bool head = false;
    for (int k = 0; k < gProbN; k++) {
        if (gProb[k].mod >= 0) continue;
        if (!head) fprintf(out, "not tied to a mod\n");
        head = true;
        fprintf(out, "  note    %s\n", gProb[k].text);
    }
    if (!head && gOver[0][MV_WARNING]) fprintf(out, "not tied to a mod\n");
    more(gOver[0], out);
    // "skipped" as each such line is labelled.
    fprintf(out, "summary: %d mod%s, %d with errors, %d error%s, %d warning%s, %d skipped\n", rows, plural(rows),
            withErrors, errors, plural(errors), warnings, plural(warnings), notes);
    return withErrors > 0 ? 1 : 0;
}

}  // namespace

void addProblem(int mod, int level, const char* fmt, ...) {
    if (!gProb || mod < -1 || mod >= modsReportCount() || level < MV_ERROR || level > MV_NOT_CHECKED) return;
    if (gProbN >= MV_PROBLEMS_MAX) {
        gOver[mod + 1][level]++;
        return;
    }
    Problem p;
    p.mod = mod;
    p.warning = level;
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(p.text, sizeof p.text, fmt, ap);
    va_end(ap);
    for (int k = 0; k < gProbN; k++)
        if (gProb[k].mod == mod && gProb[k].warning == level && strcmp(gProb[k].text, p.text) == 0) return;
    gProb[gProbN++] = p;
}

int mvOnlyOne() { return sOnlyOne; }

int mvLooksAt(const char* name) { return !sTarget || (name && strcmp(name, sTarget) == 0); }

std::string mvFinding(int row, const std::string& msg) {
    const ModsReport* r = modsReportAt(row);
    return r ? finding(r, msg) : msg;
}

int modToolsValidate(const char* target, const char* path, const ModToolsLayers* layers, FILE* out) {
    static const ModToolsLayers kNone = {};
    if (!layers) layers = &kNone;
    sOnlyOne = target != nullptr;
    sTarget = target;
    if (layers->run) layers->run(layers->ud);
    sTarget = nullptr;
    char* log = modToolsCaptureTake();
    int row = -1;
    for (int i = 0; target && i < modsReportCount(); i++) {
        const ModsReport* r = modsReportAt(i);
        if (r->status != MODS_MISSING && strcmp(r->name, target) == 0) row = i;
    }
    if (target && row < 0) {
        if (path) {
            // The folder as written, without the separators that may close it.
            size_t n = strlen(path);
            while (n > 1 && (path[n - 1] == '/' || path[n - 1] == '\\')) n--;
            fprintf(out, "validate: there is no mod in the folder \"%.*s\" (a path is read as it is written)\n",
                    (int)n, path);
        } else {
            std::vector<const char*> names;
            for (int i = 0; i < modsReportCount(); i++)
                if (modsReportAt(i)->status != MODS_MISSING) names.push_back(modsReportAt(i)->name);
            char hint[sizeof(ModsReport::name) + 24];
            fprintf(out, "validate: no mod called \"%s\" (--list-mods shows what is installed)%s\n", target,
                    extDidYouMean(hint, sizeof hint, target, names.data(), (int)names.size()));
        }
        free(log);
        return 2;
    }
    gProb = static_cast<Problem*>(calloc(MV_PROBLEMS_MAX, sizeof(Problem)));
    gOver = static_cast<int(*)[3]>(calloc((size_t)modsReportCount() + 1, sizeof *gOver));
    bool* validated = static_cast<bool*>(calloc((size_t)modsReportCount() + 1, sizeof(bool)));
    if (!gProb || !gOver || !validated) {
        free(gProb);
        gProb = nullptr;
        free(gOver);
        gOver = nullptr;
        free(validated);
        free(log);
        return 2;
    }
    gProbN = 0;
    for (int i = 0; i < modsReportCount(); i++) {
        const ModsReport* r = modsReportAt(i);
        if ((target && i != row) || r->status == MODS_MISSING) continue;
        for (int j = i + 1; j < modsReportCount(); j++) {
            const ModsReport* later = modsReportAt(j);
            if (later->status != MODS_MISSING && strcasecmp(later->name, r->name) == 0)
                addProblem(j, MV_WARNING, "the folder name differs from \"%s\" only in case; Windows and macOS cannot hold both",
                           r->name);
        }
        validated[i] = true;
        if (r->status == MODS_REJECTED) {
            // A reason that names what it is about (mod.json, the folder's name) goes as it is.
            const bool named = strstr(r->reason, "mod.json") || strncmp(r->reason, "the folder's", 12) == 0;
            addProblem(i, MV_ERROR, "%s%s", named ? "" : "mod.json: ", finding(r, r->reason).c_str());
            // A required key typed wrong is why it was refused.
            checkModJson(i);
            continue;
        }
        if (r->status == MODS_DISABLED) addProblem(i, MV_ERROR, "mod is disabled: %s", r->reason);
        checkModJson(i);
        mvCheckTree(i, layers);
        mvCheckUnread(i);
    }
    classifyLog(log ? log : "", row);
    mvReportOverrides(row);
    free(log);
    const int code = report(validated, out);
    free(validated);
    free(gProb);
    gProb = nullptr;
    free(gOver);
    gOver = nullptr;
    gProbN = 0;
    return code;
}
