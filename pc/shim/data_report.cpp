// The start's record of the game's data tables: found, supplied or missing,
// one "data" channel line each and one summary line of what is missing.
#include "pc/data_report.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "pc/plog.h"

namespace {

// Keeps one entry per table name, in order of first mention, with its latest state and reason; the
// missing list, the lines and the summary are built from these entries when asked for.
struct Entry {
    std::string name;
    int state;
    std::string text;
};

std::vector<Entry> gEntries;

const char* const kStateWords[] = {"found", "supplied", "missing"};

}  // namespace

void dataReportNote(const char* name, int state, const std::string& text) {
    // The range test also guards the index into kStateWords, whose order must match the state
    // values.
    if (!name || state < DATA_FOUND || state > DATA_MISSING) return;
    bool known = false;
    // A table noted as missing and later as supplied changes in place, so it no longer counts as
    // missing.
    for (Entry& e : gEntries)
        if (e.name == name) e.state = state, e.text = text, known = true;
    if (!known) gEntries.push_back({name, state, text});
    if (plogOn("data", PLOG_MODS)) plogLine("data", "%s: %s: %s\n", name, kStateWords[state], text.c_str());
}

int dataReportState(const char* name) {
    for (const Entry& e : gEntries)
        if (name && e.name == name) return e.state;
    return -1;
}

std::string dataReportMissing() {
    std::string out;
    // Tables a and b give "a, b"; none gives an empty string, on which dataReportSummary stays
    // silent and returns 0.
    for (const Entry& e : gEntries)
        if (e.state == DATA_MISSING) out += (out.empty() ? "" : ", ") + e.name;
    return out;
}

std::string dataReportLines(int state) {
    std::string out;
    for (const Entry& e : gEntries)
        if (e.state == state) out += e.name + ": " + e.text + "\n";
    return out;
}

int dataReportSummary() {
    const std::string missing = dataReportMissing();
    if (missing.empty()) return 0;
    fprintf(stderr,
            "data: missing from the disc and the data folder: %s; the game runs without them (the \"data\" log channel "
            "says why each is missing and what goes without it)\n",
            missing.c_str());
    return 1;
}

void dataReportReset() { gEntries.clear(); }
