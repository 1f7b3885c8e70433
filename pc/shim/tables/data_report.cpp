// The start's record of the game's data tables: found, supplied or missing,
// one "data" channel line each and one summary of what is missing.
#include "pc/data_report.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "pc/log_channels.h"
#include "pc/plog.h"

namespace {

// Keeps one record per table name in a list that all the functions here share, in the order the
// names first came. dataReportNote fills it, and a later note for a name replaces the earlier one
// in place, so the readers give the latest state. The summary belongs after the last note, since
// it tells only what is missing at the time of the call.
struct Entry {
    std::string name;
    int state;
    std::string text;
};

std::vector<Entry> gEntries;

// Indexed by state, so the order must follow the DATA_ values.
const char* const kStateWords[] = {"found", "supplied", "missing"};

}  // namespace

// A null name or a state outside DATA_FOUND to DATA_MISSING is dropped, which also bounds the
// index into kStateWords.
void dataReportNote(const char* name, int state, const std::string& text) {
    if (!name || state < DATA_FOUND || state > DATA_MISSING) return;
    bool known = false;
    for (Entry& e : gEntries)
        if (e.name == name) e.state = state, e.text = text, known = true;
    if (!known) gEntries.push_back({name, state, text});
    if (plogOn(kLogData, PLOG_MODS)) plogLine(kLogData, "%s: %s: %s\n", name, kStateWords[state], text.c_str());
}

int dataReportState(const char* name) {
    for (const Entry& e : gEntries)
        if (name && e.name == name) return e.state;
    return -1;
}

std::string dataReportMissing() {
    std::string out;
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

namespace {

// A long list reads as a paragraph: the line is broken at spaces before
// column 100, each further line indented by two.
std::string wrapped(const std::string& text) {
    enum { WIDTH = 100, INDENT = 2 };
    std::string out;
    size_t column = 0, at = 0;
    while (at < text.size()) {
        size_t end = text.find(' ', at);
        if (end == std::string::npos) end = text.size();
        const size_t word = end - at;
        // At column 95 a word of 4 bytes ends at 100 and stays, while one of 5 starts a new line.
        // The first test keeps an overlong word from breaking a line that holds only its indent.
        if (column > INDENT && column + 1 + word > WIDTH) {
            out += "\n  ";
            column = INDENT;
        } else if (at > 0) {
            out += ' ';
            column++;
        }
        out.append(text, at, word);
        column += word;
        at = end + 1;
    }
    return out;
}

}  // namespace

int dataReportSummary() {
    const std::string missing = dataReportMissing();
    if (missing.empty()) return 0;
    const std::string line = "data: missing from the disc and the data folder: " + missing +
                             "; the game runs without them (the \"data\" log channel says why each is missing and "
                             "what goes without it)";
    fprintf(stderr, "%s\n", wrapped(line).c_str());
    return 1;
}

void dataReportReset() { gEntries.clear(); }
