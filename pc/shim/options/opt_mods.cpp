// The Mods tab. The registry is not reloaded while the game runs, so the
// tab compares every entry with the start to mark what waits for a restart.
#include "pc/opt_mods.h"

#include "pc/cs_nav.h"
#include "pc/cs_rows.h"
#include "pc/mods.h"
#include "pc/settings.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

enum { LABEL_CAP = 48, DESC_CAP = 64, VALUE_CAP = 32 };

// The order of this list is the order of the rows, and a row's id is its index here. The rows are
// given pointers into the text arrays below, which are rewritten in place after each change.
ModEntry gList[OPT_MODS_MAX];
int gModCount, gExplicit, gListed;
char gLabels[OPT_MODS_MAX][LABEL_CAP];
char gDescs[OPT_MODS_MAX][DESC_CAP];
char gValues[OPT_MODS_MAX][VALUE_CAP];
// Takes the order line and the disabled line. Any result but 0 is a refusal.
int (*gWrite)(const char*, const char*) = inputCfgSetMods;

// Only these two states can be switched or moved; the other rows just inform.
bool manageable(const ModEntry& e) { return e.state == MOD_ON || e.state == MOD_OFF; }
bool isOn(const ModEntry& e) { return e.state == MOD_ON; }

int stateOf(const ModsReport& r) {
    switch (r.status) {
    case MODS_ENABLED: return MOD_ON;
    case MODS_OFF: return MOD_OFF;
    case MODS_DISABLED: return r.byUser ? MOD_OFF : MOD_BLOCKED;
    case MODS_REJECTED: return MOD_INVALID;
    default: return MOD_MISSING;
    }
}

// True if the entry differs from the start, either in being on or in its place among the mods on
// both then and now. With A, B, C on at start, switching B off marks only B, since C still has
// just A before it. Swapping A and B marks both.
bool entryPending(int i) {
    const ModEntry& e = gList[i];
    if (!manageable(e)) return false;
    if (isOn(e) != (e.initOn != 0)) return true;
    if (!isOn(e)) return false;
    // Among the mods on both now and at start: the place now and the place then.
    int now = 0, then = 0;
    for (int k = 0; k < gModCount; k++) {
        const ModEntry& o = gList[k];
        if (!isOn(o) || !o.initOn) continue;
        if (k < i) now++;
        if (o.initIdx < e.initIdx) then++;
    }
    return now != then;
}

void rebuildTexts() {
    // Asked once before the loop, because one pending entry changes the description of every
    // manageable mod with a short name. rank numbers only the mods that are on.
    int anyPending = optionsModsPending(), rank = 0;
    for (int i = 0; i < gModCount; i++) {
        const ModEntry& e = gList[i];
        optModsShown(e.name, OPT_MODS_LABEL_MAX, gLabels[i], LABEL_CAP);
        const char* restart = entryPending(i) ? " Restart" : "";
        char desc[512];
        switch (e.state) {
        case MOD_ON: snprintf(gValues[i], VALUE_CAP, "On %d%s", ++rank, restart); break;
        case MOD_OFF: snprintf(gValues[i], VALUE_CAP, "Off%s", restart); break;
        case MOD_BLOCKED: snprintf(gValues[i], VALUE_CAP, "Blocked"); break;
        case MOD_INVALID: snprintf(gValues[i], VALUE_CAP, "Invalid"); break;
        default: snprintf(gValues[i], VALUE_CAP, "Missing"); break;
        }
        if (e.state == MOD_BLOCKED)
            snprintf(desc, sizeof desc, "Blocked: %s", e.reason);
        else if (e.state == MOD_INVALID)
            snprintf(desc, sizeof desc, "Invalid: %s", e.reason);
        else if (e.state == MOD_MISSING)
            snprintf(desc, sizeof desc, "Listed in settings.ini but absent.");
        else if (strlen(e.name) <= OPT_MODS_LABEL_MAX)
            snprintf(desc, sizeof desc, "v%s %s. %s", e.version, e.kind,
                     anyPending ? "Restart to apply" : "Left Right move");
        else
            snprintf(desc, sizeof desc, "%s v%s", e.name, e.version);
        optModsShown(desc, OPT_MODS_DESC_MAX, gDescs[i], DESC_CAP);
    }
}

// The [mods] lines from the list; on refusal the list goes back to `before`.
void commit(const ModEntry* before, int explicitBefore) {
    std::string order, disabled;
    for (int i = 0; i < gModCount; i++) {
        std::string& line = isOn(gList[i]) ? order : disabled;
        // Blocked, invalid and missing entries go into neither line.
        if (!manageable(gList[i])) continue;
        if (!line.empty()) line += ", ";
        line += gList[i].name;
    }
    // Until the user has an order of their own, null is passed in its place; the disabled line is
    // passed even when empty.
    if (gWrite(gExplicit ? order.c_str() : nullptr, disabled.c_str()) != 0) {
        fprintf(stderr, "mods: settings.ini refused the [mods] lines, the change is dropped\n");
        // Copies the whole array, so before must hold all OPT_MODS_MAX entries and not just the
        // listed ones.
        memcpy(gList, before, sizeof gList);
        gExplicit = explicitBefore;
    }
    rebuildTexts();
}

// Switches a mod on or off without moving its row. The copy is taken first so that commit can undo
// the change.
void applyRow(int id, int) {
    if (id < 0 || id >= gModCount || !manageable(gList[id])) return;
    ModEntry before[OPT_MODS_MAX];
    memcpy(before, gList, sizeof gList);
    gList[id].state = isOn(gList[id]) ? MOD_OFF : MOD_ON;
    commit(before, gExplicit);
}

// Swaps a row with its neighbour, upward for a negative direction and downward otherwise. Nothing
// moves past the ends or across a row that is not manageable.
void modStepRow(int id, int direction) {
    int other = direction < 0 ? id - 1 : id + 1;
    if (id < 0 || id >= gModCount || other < 0 || other >= gModCount) return;
    if (!manageable(gList[id]) || !manageable(gList[other])) return;
    ModEntry before[OPT_MODS_MAX];
    memcpy(before, gList, sizeof gList);
    int explicitBefore = gExplicit;
    ModEntry moved = gList[id];
    gList[id] = gList[other];
    gList[other] = moved;
    // Moving a mod makes the order the user's own, so commit now writes the order line. A refusal
    // takes this back too.
    gExplicit = 1;
    commit(before, explicitBefore);
    // After a refusal the old list is back and the moved entry is not at other, so the cursor
    // stays. initIdx is compared as well because it is unique per entry.
    if (strcmp(gList[other].name, moved.name) == 0 && gList[other].initIdx == moved.initIdx) csSetCursor(other);
}

const char* textRow(int id) { return id >= 0 && id < gModCount ? gValues[id] : ""; }

void add(const ModsReport& r) {
    if (gModCount >= OPT_MODS_MAX) return;
    ModEntry& e = gList[gModCount];
    e = ModEntry{};
    snprintf(e.name, sizeof e.name, "%s", r.name);
    snprintf(e.version, sizeof e.version, "%s", r.version);
    snprintf(e.kind, sizeof e.kind, "%s", r.kind);
    snprintf(e.reason, sizeof e.reason, "%s", r.reason);
    e.state = stateOf(r);
    e.initOn = e.state == MOD_ON;
    // Entries are added in list order, so the index doubles as the place at start that
    // entryPending compares with. Entries over the limit are not listed.
    e.initIdx = gModCount++;
}

// Enabled mods come first by their position, counted from 1, then those off, then blocked, then
// invalid and missing together in report order.
void buildList() {
    gModCount = 0;
    int n = modsReportCount();
    for (int pos = 1; pos <= n; pos++)
        for (int i = 0; i < n; i++)
            if (modsReportAt(i)->status == MODS_ENABLED && modsReportAt(i)->position == pos) add(*modsReportAt(i));
    const int later[3][2] = {{MOD_OFF, MOD_OFF}, {MOD_BLOCKED, MOD_BLOCKED}, {MOD_INVALID, MOD_MISSING}};
    for (const auto& want : later)
        for (int i = 0; i < n; i++) {
            int s = stateOf(*modsReportAt(i));
            if (s == want[0] || s == want[1]) add(*modsReportAt(i));
        }
}

}  // namespace

void optModsShown(const char* text, int n, char* out, int cap) {
    std::string s;
    bool fileDone = false;
    for (const char* p = text; *p;) {
        unsigned char c = static_cast<unsigned char>(*p);
        // Only the first "mod.json" is replaced; later ones keep their spelling.
        if (!fileDone && strncmp(p, "mod.json", 8) == 0) {
            s += "mod file";
            p += 8;
            fileDone = true;
            continue;
        }
        s += c < 32 || c >= 127 ? '?' : c == '(' || c == ')' ? '-' : c == ',' ? ' ' : static_cast<char>(c);
        p++;
    }
    // The dots count toward the limit: with n at 10, a text of 12 keeps its first 8 characters and
    // gets "..".
    if (static_cast<int>(s.size()) > n) s = s.substr(0, static_cast<size_t>(n > 2 ? n - 2 : 0)) + "..";
    snprintf(out, static_cast<size_t>(cap), "%s", s.c_str());
}

int optionsModsPending() {
    for (int i = 0; i < gModCount; i++)
        if (entryPending(i)) return 1;
    return 0;
}

int optionsModsListed() { return gListed; }

// Null brings back the writer for settings.ini.
void optionsModsSetWriter(int (*write)(const char*, const char*)) { gWrite = write ? write : inputCfgSetMods; }

void optionsModsInit() {
    buildList();
    const char* order = inputCfgModsOrderText();
    // A non-empty order in the settings counts as the user's own and is written again with each
    // change.
    gExplicit = order && order[0];
    gListed = 0;
    if (gModCount == 0) {
        CsWidget w = {};
        w.kind = CS_ACTION;
        w.label = "No mods installed";
        w.desc = "Put mod folders in the mods folder.";
        if (csWidgetAdd(CS_MODS_TAB, &w) >= 0) gListed = 1;
        return;
    }
    // The texts must be ready before the rows that point to them are added.
    rebuildTexts();
    for (int i = 0; i < gModCount; i++) {
        CsWidget w = {};
        w.kind = CS_ACTION;
        w.label = gLabels[i];
        w.desc = gDescs[i];
        w.id = i;
        w.applyId = applyRow;
        w.stepId = modStepRow;
        w.textId = textRow;
        if (csWidgetAdd(CS_MODS_TAB, &w) >= 0) gListed++;
    }
}
