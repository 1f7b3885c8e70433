// The mod registry: once per run, scans the mods folder, checks each
// mod.json, applies the load order of the settings file and keeps the active
// mods and a report row for every folder in fixed tables. A wrong mod is
// logged and left out, never fatal.
#include "pc/mods.h"

#include "pc/ext_json_flat.h"
#include "pc/file_limits.h"
#include "pc/log_channels.h"
#include "pc/mod_overrides.h"
#include "pc/mod_walk.h"
#include "pc/plog.h"
#include "pc/port_paths.h"

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string_view>
#include <unordered_set>

namespace {

struct Req {
    char name[64];  // empty in a port requirement
    char op[3];     // "", "=", "<", ">", "<=" or ">="
    char version[24];
};

struct Manifest {
    char name[64];
    char dir[1100];
    char version[24];
    char kind[8];
    Req port;
    int hasPort;
    Req req[MODS_REQ_MAX];
    int nReq;
};

char gModNames[MODS_MAX][64];
char gDirs[MODS_MAX][1100];
char gVersions[MODS_MAX][24];
char gKinds[MODS_MAX][8];
int gCount;

ModsReport gRep[MODS_REPORT_MAX];
int gRepN;

Manifest gValid[MODS_MAX];
int gValidN;

const char kOffReason[] = "not in the [mods] order of settings.ini";

void modCopyCut(char* dst, size_t cap, const char* src) {
    size_t n = src ? strnlen(src, cap - 1) : 0;
    if (n) memcpy(dst, src, n);
    dst[n] = 0;
}

enum { VERSION_NUMBER_MAX = 100000000 };

// Up to three dot-separated numbers, then optionally "-" and any text. False
// at the first fault (large: a number past VERSION_NUMBER_MAX); nums keep
// the numbers read before it, the rest 0.
bool parseVersion(const char* s, unsigned long long nums[3], bool* large = nullptr) {
    nums[0] = nums[1] = nums[2] = 0;
    if (large) *large = false;
    if (!s) return false;
    for (int part = 0;; part++) {
        if (!isdigit((unsigned char)*s)) return false;
        unsigned long long v = 0;
        while (isdigit((unsigned char)*s)) {
            v = v * 10 + (unsigned long long)(*s - '0');
            if (v > VERSION_NUMBER_MAX) {
                if (large) *large = true;
                return false;
            }
            s++;
        }
        nums[part] = v;
        if (*s == 0 || *s == '-') return true;
        if (*s != '.' || part == 2) return false;
        s++;
    }
}

bool validVersion(const char* s) {
    unsigned long long n[3];
    return parseVersion(s, n);
}

// ASCII whatever the locale: a name is written in other mods, stages and
// settings.ini, and is a folder on every system.
bool modNameChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
           c == '-';
}

const char kNameRule[] = "a mod's name is 1 to 63 characters of a-z, A-Z, 0-9, \".\", \"_\" and \"-\"";

// Why a folder's name is no mod name, with the first character that breaks
// the rule (a whole UTF-8 character, so that the modder sees the letter);
// false when it keeps the rule.
bool nameFault(const char* name, char* why, size_t cap) {
    const size_t len = strlen(name);
    if (len > 63) {
        snprintf(why, cap, "the folder's name is %zu bytes long: %s; rename the folder", len, kNameRule);
        return true;
    }
    const unsigned char* p = (const unsigned char*)name;
    while (*p && modNameChar((char)*p)) p++;
    if (!*p) return false;
    char shown[16];
    if (*p == ' ') {
        snprintf(shown, sizeof shown, "a space");
    } else if (*p < 0x20 || *p == 0x7f) {
        snprintf(shown, sizeof shown, "byte 0x%02x", *p);
    } else {
        size_t n = 1;
        if (*p >= 0xc0)
            while (n < 4 && (p[n] & 0xc0) == 0x80) n++;
        snprintf(shown, sizeof shown, "\"%.*s\"", (int)n, (const char*)p);
    }
    snprintf(why, cap, "the folder's name is not a mod name: it holds %s, and %s; rename the folder", shown, kNameRule);
    return true;
}

bool blank(char c) { return c == ' ' || c == '\t'; }

// Copies [a, b) trimmed of spaces and tabs, cut to cap - 1 characters.
void trimInto(char* dst, size_t cap, const char* a, const char* b) {
    while (a < b && blank(*a)) a++;
    while (b > a && blank(b[-1])) b--;
    size_t n = (size_t)(b - a);
    if (n >= cap) n = cap - 1;
    memcpy(dst, a, n);
    dst[n] = 0;
}

// "name", "name>=1.2" or, for a port requirement, ">=0.4".
bool parseReq(const char* text, Req* r, bool port) {
    memset(r, 0, sizeof *r);
    const char* cut = strpbrk(text, "<>=");
    const char* nameEnd = cut ? cut : text + strlen(text);
    if (port) {
        if (!cut || cut != text) return false;
    } else {
        trimInto(r->name, sizeof r->name, text, nameEnd);
        if (!r->name[0]) return false;
        for (const char* p = r->name; *p; p++)
            if (!modNameChar(*p)) return false;
        if (!cut) return true;
    }
    const char* p = cut;
    static const struct { const char* text; const char* op; } kOps[] = {
        {">=", ">="}, {"<=", "<="}, {"<", "<"}, {">", ">"}, {"==", "="}, {"=", "="},
    };
    for (const auto& o : kOps) {
        size_t n = strlen(o.text);
        if (strncmp(p, o.text, n) == 0) {
            modCopyCut(r->op, sizeof r->op, o.op);
            p += n;
            break;
        }
    }
    trimInto(r->version, sizeof r->version, p, p + strlen(p));
    return validVersion(r->version);
}

bool reqHolds(const char* installed, const Req& r) {
    if (!r.op[0]) return true;
    int c = modsVersionCompare(installed, r.version);
    if (strcmp(r.op, ">=") == 0) return c >= 0;
    if (strcmp(r.op, ">") == 0) return c > 0;
    if (strcmp(r.op, "<=") == 0) return c <= 0;
    if (strcmp(r.op, "<") == 0) return c < 0;
    return c == 0;
}

void reqText(const Req& r, char* out, size_t cap) { snprintf(out, cap, "%s%s%s", r.name, r.op, r.version); }

int findRow(const char* name) {
    for (int i = 0; i < gRepN; i++)
        if (strcmp(gRep[i].name, name) == 0) return i;
    return -1;
}

// A new report row; rows beyond the table are not kept.
ModsReport* addRow(const char* name, const char* dir, int status, const char* reason) {
    if (gRepN >= MODS_REPORT_MAX) return nullptr;
    ModsReport* r = &gRep[gRepN++];
    memset(r, 0, sizeof *r);
    modCopyCut(r->name, sizeof r->name, name);
    modCopyCut(r->dir, sizeof r->dir, dir);
    modCopyCut(r->version, sizeof r->version, "0");
    modCopyCut(r->kind, sizeof r->kind, "assets");
    r->status = status;
    modCopyCut(r->reason, sizeof r->reason, reason);
    return r;
}

void setRow(const char* name, int status, const char* reason) {
    int i = findRow(name);
    if (i < 0) return;
    gRep[i].status = status;
    modCopyCut(gRep[i].reason, sizeof gRep[i].reason, reason);
}

// Why a member that must be a text is refused: the value shown, and the text
// it must be (in quotes when the modder wrote something else).
void badText(char* why, size_t cap, const char* what, const PjVal* v, const char* like) {
    char shown[64];
    if (v->kind == PJ_STRING)
        snprintf(why, cap, "mod.json: %s %s (%s)", what, pjShown(v, shown, sizeof shown), like);
    else
        snprintf(why, cap, "mod.json: %s %s (a text in quotes: %s)", what, pjShown(v, shown, sizeof shown), like);
}

// The first folder under dir, two deep at most, that holds a mod.json: a mod
// unpacked into a folder of its own. Names in byte order so that the same
// folder is named every run; links and hidden folders are not followed.
bool deeperManifest(const char* dir, const char* rel, int depth, char* out, size_t cap) {
    char at[1400];
    snprintf(at, sizeof at, "%s%s%s", dir, rel[0] ? "/" : "", rel);
    DIR* d = opendir(at);
    if (!d) return false;
    char best[256] = "";
    bool found = false;
    char sub[2][256] = {};
    int nSub = 0;
    while (struct dirent* e = readdir(d)) {
        const char* nm = e->d_name;
        if (nm[0] == '.' || strlen(nm) >= 200) continue;
        char path[1700];
        struct stat st;
        snprintf(path, sizeof path, "%s/%s", at, nm);
        if (lstat(path, &st) != 0 || !S_ISDIR(st.st_mode)) continue;
        char inner[1800];
        snprintf(inner, sizeof inner, "%s/mod.json", path);
        if (portIsFile(inner)) {
            if (!found || strcmp(nm, best) < 0) snprintf(best, sizeof best, "%s", nm);
            found = true;
        } else if (depth == 0 && (nSub < 2 || strcmp(nm, sub[1]) < 0)) {
            // Only the first two in byte order are searched again, so a folder
            // of many folders cannot slow the start.
            snprintf(sub[nSub < 2 ? nSub++ : 1], sizeof sub[0], "%s", nm);
            if (nSub == 2 && strcmp(sub[1], sub[0]) < 0) std::swap(sub[0], sub[1]);
        }
    }
    closedir(d);
    if (found) {
        snprintf(out, cap, "%s%s%s", rel, rel[0] ? "/" : "", best);
        return true;
    }
    for (int k = 0; k < nSub; k++)
        if (deeperManifest(dir, sub[k], depth + 1, out, cap)) return true;
    return false;
}

// The name of a file of dir that is "mod.json" in other letters' case
// ("MOD.JSON", "Mod.json"): a file a case-blind system reads as the
// manifest, which this one never opens. False for none.
bool manifestOtherCase(const char* dir, char* out, size_t cap) {
    char path[PORT_PATH_MAX];
    if (!portPathsResolveCI(dir, "mod.json", path, sizeof path) || !portIsFile(path)) return false;
    const char* name = strrchr(path, '/');
    name = name ? name + 1 : path;
    if (strcmp(name, "mod.json") == 0) return false;
    snprintf(out, cap, "%s", name);
    return true;
}

// The checks of one mod.json, in order; the first that fails gives why.
bool readManifest(Manifest* m, char* why, size_t cap) {
    char path[1200];
    snprintf(path, sizeof path, "%s/mod.json", m->dir);
    // The mod is no layer yet, so the rule of its files is asked of its folder here.
    char folder[96], leaves[1400];
    snprintf(folder, sizeof folder, "mod %s's folder", m->name);
    if (assetPathLeaves(m->dir, folder, path, leaves, sizeof leaves)) {
        snprintf(why, cap, "mod.json refused: %s", leaves);
        return false;
    }
    size_t len = 0;
    uint8_t* bytes = nullptr;
    char size[160];
    const int got = modsReadFile(path, FILE_MOD_JSON, &bytes, &len, size, sizeof size);
    const char* text = (const char*)bytes;
    if (got <= 0) {
        char deeper[300], other[PORT_PATH_MAX];
        if (got < 0 && size[0])
            snprintf(why, cap, "mod.json: %s", size);
        else if (!portIsFile(path) && manifestOtherCase(m->dir, other, sizeof other))
            snprintf(why, cap, "no readable mod.json (there is %s, whose name differs only in case: rename it mod.json)",
                     other);
        else if (!portIsFile(path) && deeperManifest(m->dir, "", 0, deeper, sizeof deeper))
            snprintf(why, cap,
                     "no readable mod.json (there is one in %s/mod.json, a folder too deep: move what %s holds up "
                     "into %s)",
                     deeper, deeper, m->name);
        else
            snprintf(why, cap, "no readable mod.json");
        return false;
    }
    static PjVal vals[MODS_JSON_MAX];
    char err[160] = "";
    int n = pjParseFlat(text, len, vals, MODS_JSON_MAX, err, sizeof err);
    free(bytes);
    if (n < 0) {
        snprintf(why, cap, "mod.json: %s", err);
        return false;
    }
    const PjVal* f = pjFind(vals, n, "format");
    if (!f || f->kind != PJ_STRING) {
        char typo[160];
        snprintf(why, cap, "mod.json has no \"format\"%s", pjTypedWrong(typo, sizeof typo, vals, n, "format"));
        return false;
    }
    if (strcmp(f->str, "mod-v1") != 0) {
        snprintf(why, cap, "mod.json: unknown format \"%.60s\" (this port reads mod-v1)", f->str);
        return false;
    }
    modCopyCut(m->version, sizeof m->version, "0");
    if (const PjVal* v = pjFind(vals, n, "version")) {
        unsigned long long nums[3];
        bool large = false;
        const bool parsed = v->kind == PJ_STRING && parseVersion(v->str, nums, &large);
        if (!parsed || strlen(v->str) > 23) {
            char like[120];
            if (large)
                snprintf(like, sizeof like, "too large: each number is %d at most; digits and dots, like 1.2.0",
                         VERSION_NUMBER_MAX);
            else
                snprintf(like, sizeof like, "%sdigits and dots, like 1.2.0", parsed ? "too long: 23 characters at most; " : "");
            badText(why, cap, "bad \"version\"", v, like);
            return false;
        }
        modCopyCut(m->version, sizeof m->version, v->str);
    }
    modCopyCut(m->kind, sizeof m->kind, "assets");
    if (const PjVal* k = pjFind(vals, n, "kind")) {
        bool ok = k->kind == PJ_STRING && (strcmp(k->str, "assets") == 0 || strcmp(k->str, "content") == 0);
        if (!ok) {
            badText(why, cap, "unknown kind", k, "assets or content");
            return false;
        }
        modCopyCut(m->kind, sizeof m->kind, k->str);
    }
    if (const PjVal* p = pjFind(vals, n, "port")) {
        if (p->kind != PJ_STRING || !parseReq(p->str, &m->port, true)) {
            badText(why, cap, "bad \"port\" requirement", p, "like >=0.4");
            return false;
        }
        m->hasPort = 1;
    }
    if (const PjVal* r = pjFind(vals, n, "requires")) {
        if (r->kind != PJ_STRINGS && !(r->kind == PJ_INTS && r->arrCount == 0)) {
            snprintf(why, cap, "mod.json: \"requires\" must be a list of strings");
            return false;
        }
        for (const char* e = r->kind == PJ_STRINGS ? r->str : ""; *e;) {
            const char* nl = strchr(e, '\n');
            if (!nl) nl = e + strlen(e);
            char entry[96];
            trimInto(entry, sizeof entry, e, nl);
            e = *nl ? nl + 1 : nl;
            if (m->nReq >= MODS_REQ_MAX) {
                // This entry and those after it, each ended by a line feed.
                int given = m->nReq + 1;
                for (const char* c = e; *c; c++) given += *c == '\n';
                snprintf(why, cap, "mod.json: %d \"requires\" entries, more than %d", given, MODS_REQ_MAX);
                return false;
            }
            if (!parseReq(entry, &m->req[m->nReq], false)) {
                snprintf(why, cap, "mod.json: bad \"requires\" entry \"%.40s\" (like name or name>=1.2)", entry);
                return false;
            }
            m->nReq++;
        }
    }
    return true;
}

void scan(const char* root) {
    DIR* d = opendir(root);
    if (!d) return;
    while (struct dirent* e = readdir(d)) {
        const char* nm = e->d_name;
        if (nm[0] == '.' || strlen(nm) > 255) continue;
        Manifest m;
        memset(&m, 0, sizeof m);
        modCopyCut(m.name, sizeof m.name, nm);
        if (strlen(nm) >= sizeof m.name) {
            // Cut where a character begins, and marked, so that it is no other folder's name.
            size_t n = 60;
            while (n > 0 && (nm[n] & 0xc0) == 0x80) n--;
            snprintf(m.name, sizeof m.name, "%.*s...", (int)n, nm);
        }
        snprintf(m.dir, sizeof m.dir, "%.1000s/%.98s", root, nm);
        char full[1300];
        snprintf(full, sizeof full, "%.1000s/%s", root, nm);
        struct stat st;
        if (stat(full, &st) != 0 || !S_ISDIR(st.st_mode)) continue;
        char why[1500];
        if (nameFault(nm, why, sizeof why) || !readManifest(&m, why, sizeof why)) {
            plogLine(kLogMods, "%s rejected: %s\n", m.dir, why);
            addRow(m.name, m.dir, MODS_REJECTED, why);
            continue;
        }
        if (gValidN >= MODS_MAX) {
            plogLine(kLogMods, "%s rejected: more than %d mods\n", m.dir, MODS_MAX);
            addRow(nm, m.dir, MODS_REJECTED, "more than the most mods one run holds");
            continue;
        }
        gValid[gValidN++] = m;
        if (ModsReport* r = addRow(nm, m.dir, MODS_OFF, kOffReason)) {
            modCopyCut(r->version, sizeof r->version, m.version);
            modCopyCut(r->kind, sizeof r->kind, m.kind);
        }
    }
    closedir(d);
}

Manifest* findValid(const char* name) {
    for (int i = 0; i < gValidN; i++)
        if (strcmp(gValid[i].name, name) == 0) return &gValid[i];
    return nullptr;
}

// A list of token pointers into the copied order text, doubled as it fills;
// when it cannot grow, the tokens read so far are kept.
struct Tokens {
    char** v = nullptr;
    int n = 0, cap = 0;
    void add(char* t) {
        if (n == cap) {
            int want = cap ? cap * 2 : 32;
            char** grown = (char**)realloc(v, sizeof *v * (size_t)want);
            if (!grown) return;
            v = grown;
            cap = want;
        }
        v[n++] = t;
    }
};

void split(char* text, Tokens* pos, Tokens* neg) {
    char* save = nullptr;
    for (char* t = strtok_r(text, ",", &save); t; t = strtok_r(nullptr, ",", &save)) {
        while (blank(*t)) t++;
        char* end = t + strlen(t);
        while (end > t && (blank(end[-1]) || end[-1] == '\r' || end[-1] == '\n')) *--end = 0;
        if (!*t) continue;
        if (*t == '-')
            neg->add(t + 1);
        else
            pos->add(t);
    }
}

// Builds the active list from the order text; false when it is alphabetical.
// With allOn, every valid mod is active: those the order names first, in its
// order, then the others alphabetically, each marked as one the game leaves off.
bool applyOrder(const char* order, bool allOn, Manifest** act, int* nAct) {
    *nAct = 0;
    char* copy = order && order[0] ? strdup(order) : nullptr;
    if (order && order[0] && !copy)
        plogLine(kLogMods, "out of memory reading the [mods] order; every mod stays in alphabetical order\n");
    Tokens pos, neg;
    if (copy) split(copy, &pos, &neg);
    for (int i = 0; i < neg.n && !allOn; i++) {
        int row = findRow(neg.v[i]);
        if (row >= 0) gRep[row].byUser = 1;
    }
    // Looked up, not scanned: the settings file may list hundreds of
    // thousands of names, and a scan of those before each took minutes.
    const std::unordered_set<std::string_view> off(neg.v, neg.v + neg.n);
    std::unordered_set<std::string_view> listed;
    bool settings = pos.n > 0;
    if (!settings) {
        for (int i = 0; i < gValidN; i++)
            if (!off.count(gValid[i].name)) act[(*nAct)++] = &gValid[i];
    }
    int missing = 0;
    for (int i = 0; i < pos.n; i++) {
        const char* name = pos.v[i];
        if (off.count(name) || !listed.insert(name).second) continue;
        if (Manifest* m = findValid(name)) {
            act[(*nAct)++] = m;
            continue;
        }
        if (++missing <= MODS_ORDER_SHOWN)
            plogLine(kLogMods, "the order in settings.ini lists \"%s\": not installed or not valid, skipped\n", name);
        char cut[64];
        modCopyCut(cut, sizeof cut, name);
        if (gRepN < MODS_REPORT_MAX && findRow(cut) < 0)
            addRow(cut, "", MODS_MISSING, "listed in the [mods] order but not installed");
    }
    if (missing > MODS_ORDER_SHOWN)
        plogLine(kLogMods, "... and %d more names of the [mods] order: not installed or not valid, skipped\n",
                 missing - MODS_ORDER_SHOWN);
    for (int i = 0; allOn && i < gValidN; i++) {
        const char* name = gValid[i].name;
        if (!off.count(name) && (!settings || listed.count(name))) continue;
        act[(*nAct)++] = &gValid[i];
        const int row = findRow(name);
        if (row >= 0) gRep[row].offInGame = 1;
    }
    free(pos.v);
    free(neg.v);
    free(copy);
    return settings;
}

int activeIndex(Manifest* const* act, int nAct, const char* name) {
    for (int i = 0; i < nAct; i++)
        if (strcmp(act[i]->name, name) == 0) return i;
    return -1;
}

// Requirement passes until one disables nothing.
void checkRequirements(Manifest* const* act, int nAct, bool* dis) {
    for (bool changed = true; changed;) {
        changed = false;
        for (int i = 0; i < nAct; i++) {
            if (dis[i]) continue;
            const Manifest* m = act[i];
            for (int k = 0; k < m->nReq; k++) {
                const Req& r = m->req[k];
                char rt[160], reason[200];
                reqText(r, rt, sizeof rt);
                int j = activeIndex(act, nAct, r.name);
                if (j < 0) {
                    plogLine(kLogMods, "%s disabled: requires %s, not installed or not active\n", m->name, rt);
                    snprintf(reason, sizeof reason, "requires %s, not installed or not active", rt);
                } else if (dis[j] && j != i) {
                    plogLine(kLogMods, "%s disabled: requires %s, which is disabled\n", m->name, rt);
                    snprintf(reason, sizeof reason, "requires %s, which is disabled", rt);
                } else if (!reqHolds(act[j]->version, r)) {
                    plogLine(kLogMods, "%s disabled: requires %s, found %s\n", m->name, rt, act[j]->version);
                    snprintf(reason, sizeof reason, "requires %s, found %s", rt, act[j]->version);
                } else {
                    continue;
                }
                dis[i] = true;
                changed = true;
                setRow(m->name, MODS_DISABLED, reason);
                break;
            }
        }
    }
}

// Places each mod after the mods it requires, keeping the given order
// wherever the requirements allow; returns the number placed.
int place(Manifest* const* act, int nAct, const bool* dis, Manifest** out) {
    static int dep[MODS_MAX][MODS_REQ_MAX];
    bool placed[MODS_MAX] = {};
    for (int i = 0; i < nAct; i++)
        for (int k = 0; k < act[i]->nReq; k++) dep[i][k] = activeIndex(act, nAct, act[i]->req[k].name);
    int n = 0;
    for (bool any = true; any;) {
        any = false;
        for (int i = 0; i < nAct && !any; i++) {
            if (dis[i] || placed[i]) continue;
            bool ready = true;
            for (int k = 0; k < act[i]->nReq && ready; k++) ready = dep[i][k] >= 0 && placed[dep[i][k]];
            if (!ready) continue;
            placed[i] = true;
            out[n++] = act[i];
            any = true;
        }
    }
    char line[600] = "";
    size_t used = 0;
    bool cycle = false;
    for (int i = 0; i < nAct; i++) {
        if (dis[i] || placed[i]) continue;
        cycle = true;
        int w = snprintf(line + used, sizeof line - used, " %s", act[i]->name);
        used = w < 0 || used + (size_t)w >= sizeof line ? sizeof line - 1 : used + (size_t)w;
        setRow(act[i]->name, MODS_DISABLED, "in a dependency cycle");
    }
    if (cycle) plogLine(kLogMods, "dependency cycle, disabled:%s\n", line);
    return n;
}

// Stable, by name byte-wise; the tables hold at most a few hundred rows.
template <class T>
void sortByName(T* a, int n) {
    for (int i = 1; i < n; i++) {
        T x = a[i];
        int j = i;
        for (; j > 0 && strcmp(a[j - 1].name, x.name) > 0; j--) a[j] = a[j - 1];
        a[j] = x;
    }
}

void logClosing(const char* root, bool settings, Manifest* const* fin, int n) {
    // One line, cut short of the log's line buffer so that it always ends.
    char line[1900];
    int used = snprintf(line, sizeof line, "%d active in %s (%s order):", n, root,
                        settings ? "settings.ini" : "alphabetical");
    if (used < 0 || (size_t)used >= sizeof line - 8) used = 0;
    for (int i = 0; i < n; i++) {
        size_t len = strlen(fin[i]->name);
        if ((size_t)used + len + 6 >= sizeof line) {
            memcpy(line + used, " ...", 5);
            used += 4;
            break;
        }
        line[used++] = ' ';
        memcpy(line + used, fin[i]->name, len + 1);
        used += (int)len;
    }
    line[used] = 0;
    plogLine(kLogMods, "%s\n", line);
}

}  // namespace

int modsReadFile(const char* path, int kind, uint8_t** out, size_t* len, char* why, size_t cap) {
    *out = nullptr;
    if (len) *len = 0;
    if (why && cap) why[0] = 0;
    if (!path) return -1;
    char reason[1600];
    // A link out of its folder, or a named pipe in a mod, is said and never
    // opened, so it cannot stall the start; the read refuses one put there
    // meanwhile.
    bool said = assetFileLeaves(path, reason, sizeof reason) || portNotFile(path, reason, sizeof reason);
    const int got = said ? -1 : fileReadWhole(path, kind, out, len, reason, sizeof reason);
    said = said || (got < 0 && errno == EFBIG && !why);
    if (said) assetSayRefused(path, reason);
    else if (got < 0 && why && cap) snprintf(why, cap, "%s", reason);
    return got;
}

int modsVersionCompare(const char* a, const char* b) {
    unsigned long long x[3], y[3];
    parseVersion(a ? a : "", x);
    parseVersion(b ? b : "", y);
    for (int i = 0; i < 3; i++)
        if (x[i] != y[i]) return x[i] < y[i] ? -1 : 1;
    return 0;
}

namespace {

int loadMods(const char* root, const char* order, bool allOn) {
    modsOverridesReset();
    modWalkForget();
    gCount = 0;
    gRepN = 0;
    gValidN = 0;
    if (!root || !root[0]) return 0;
    DIR* probe = opendir(root);
    if (!probe) {
        if (order && order[0]) plogLine(kLogMods, "%s does not exist; the [mods] order is ignored\n", root);
        return 0;
    }
    closedir(probe);
    scan(root);
    sortByName(gValid, gValidN);

    static Manifest* act[MODS_MAX];
    int nAct = 0;
    bool settings = applyOrder(order, allOn, act, &nAct);
    for (int i = 0; i < gRepN; i++)
        if (gRep[i].byUser && gRep[i].status == MODS_OFF) {
            gRep[i].status = MODS_DISABLED;
            modCopyCut(gRep[i].reason, sizeof gRep[i].reason, "turned off in the [mods] disabled line of settings.ini");
        }
    for (int i = 0; i < nAct; i++) setRow(act[i]->name, MODS_ENABLED, "");

    bool dis[MODS_MAX] = {};
    for (int i = 0; i < nAct; i++) {
        const Manifest* m = act[i];
        if (!m->hasPort || reqHolds(MODS_PORT_VERSION, m->port)) continue;
        plogLine(kLogMods, "%s disabled: needs port %s%s, this is %s\n", m->name, m->port.op, m->port.version,
                 MODS_PORT_VERSION);
        char reason[200];
        snprintf(reason, sizeof reason, "needs port %s%s, this is %s", m->port.op, m->port.version,
                 MODS_PORT_VERSION);
        setRow(m->name, MODS_DISABLED, reason);
        dis[i] = true;
    }
    checkRequirements(act, nAct, dis);

    static Manifest* fin[MODS_MAX];
    int n = place(act, nAct, dis, fin);
    for (int i = 0; i < n; i++) {
        int row = findRow(fin[i]->name);
        if (row >= 0) gRep[row].position = i + 1;
        modCopyCut(gModNames[i], sizeof gModNames[i], fin[i]->name);
        modCopyCut(gDirs[i], sizeof gDirs[i], fin[i]->dir);
        modCopyCut(gVersions[i], sizeof gVersions[i], fin[i]->version);
        modCopyCut(gKinds[i], sizeof gKinds[i], fin[i]->kind);
    }
    sortByName(gRep, gRepN);
    gCount = n;
    if (gValidN > 0) logClosing(root, settings, fin, n);
    modsOverridesOfFiles();
    return gCount;
}

}  // namespace

int modsInit(const char* root, const char* order) { return loadMods(root, order, false); }

int modsInitAllOn(const char* root, const char* order) { return loadMods(root, order, true); }

int modsCount() { return gCount; }
const char* modsNameOf(int i) { return i >= 0 && i < gCount ? gModNames[i] : nullptr; }
const char* modsDirOf(int i) { return i >= 0 && i < gCount ? gDirs[i] : nullptr; }
const char* modsVersionOf(int i) { return i >= 0 && i < gCount ? gVersions[i] : nullptr; }
const char* modsKindOf(int i) { return i >= 0 && i < gCount ? gKinds[i] : nullptr; }
int modsReportCount() { return gRepN; }
const ModsReport* modsReportAt(int i) { return i >= 0 && i < gRepN ? &gRep[i] : nullptr; }

int modsNameHidden(const char* name, const char* ext) {
    // The files a system's file browser leaves in the folders it shows.
    for (const char* own : {"Thumbs.db", "ehthumbs.db", "desktop.ini"})
        if (name && strcasecmp(name, own) == 0) return 1;
    if (!name || name[0] != '.') return 0;
    const size_t n = strlen(name), e = ext ? strlen(ext) : 0;
    return !(e && n > e && strcasecmp(name + n - e, ext) == 0);
}
