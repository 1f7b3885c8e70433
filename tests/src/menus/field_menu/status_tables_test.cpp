// The status screen's and the area map's tables against a transcription made
// on its own (status_tables.py).
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "menus/field_menu.h"
#include "qzk_test_paths.h"

namespace {

// Checks the program's status screen and map tables against the output of a Python script. Each
// output line is a name followed by integers and becomes one map entry, while the test flattens
// the compiled arrays into plain integer lists, so both sides compare directly. A failed popen or
// a nonzero exit gives an empty map, which the test's size check rejects before it compares a
// table.
std::map<std::string, std::vector<int>> transcription() {
    const std::string cmd = "python3 " + std::string(QZK_SOURCE_DIR) + "/tests/src/menus/field_menu/status_tables.py";
    std::map<std::string, std::vector<int>> out;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return out;
    std::string text;
    char buf[4096];
    for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) text.append(buf, n);
    if (pclose(p) != 0) return out;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string name;
        words >> name;
        // Only a number read touches the map, so a name without numbers makes no entry and lowers
        // the count checked later.
        for (int v; words >> v;) out[name].push_back(v);
    }
    return out;
}

// N comes from the array type itself, so a table that gains or loses an entry changes the vector's
// length and fails the comparison.
template <typename T, size_t N>
std::vector<int> flat(const T (&table)[N]) {
    return std::vector<int>(table, table + N);
}

TEST(FieldMenuStatusTables, MatchTheTranscription) {
    auto want = transcription();
    ASSERT_EQ(10u, want.size());
    std::vector<int> spots, towns;
    for (const MapSpot& s : STSTATUS_spots) spots.insert(spots.end(), {s.sprite, s.x, s.y});
    for (const MapPoint& t : STSTATUS_towns) towns.insert(towns.end(), {t.x, t.y});
    EXPECT_EQ(want["spots"], spots);
    EXPECT_EQ(want["towns"], towns);
    EXPECT_EQ(want["cursorFrames"], flat(STSTATUS_cursorFrames));
    EXPECT_EQ(want["pageStats4"], flat(STSTATUS_pageStats4));
    EXPECT_EQ(want["equipStats"], flat(STSTATUS_equipStats));
    EXPECT_EQ(want["panelStats"], flat(STSTATUS_panelStats));
    EXPECT_EQ(want["equipStrings"], flat(STSTATUS_equipStrings));
    EXPECT_EQ(want["slotStrings"], flat(STSTATUS_slotStrings));
    EXPECT_EQ(want["kindStrings"], flat(STSTATUS_kindStrings));
    EXPECT_EQ(want["slotLists"], flat(STSTATUS_slotLists));
}

}  // namespace
