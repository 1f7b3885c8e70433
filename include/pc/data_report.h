// What the program has of the game's own data tables on this start: each
// table found on the disc, supplied by a file of the data folder, or missing.
// Every table is named once on the "data" log channel as its state is set,
// and the tables missing are named together in one line on standard error.
#pragma once

#include <string>

enum DataState { DATA_FOUND = 0, DATA_SUPPLIED = 1, DATA_MISSING = 2 };

// Sets a table's state (a later note of the same table replaces the earlier)
// and writes its line on the "data" channel: "<name>: found: <text>",
// "<name>: supplied: <text>" or "<name>: missing: <text>".
void dataReportNote(const char* name, int state, const std::string& text);
// The state of a table noted on this start, -1 for a table not noted.
int dataReportState(const char* name);
// The tables noted missing, in the order they were first noted, "a, b, c".
std::string dataReportMissing();
// "<name>: <text>\n" of every table in the state, in the order first noted.
std::string dataReportLines(int state);
// A paragraph on standard error naming every missing table, when there is
// one (lines of at most 100 columns, the further ones indented by two): 1
// when written.
int dataReportSummary();
// Forgets every table (tests, and each start).
void dataReportReset();
