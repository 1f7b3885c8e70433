// The start's data report: one "data" channel line per table as its state is
// set, a later state replacing an earlier, and one summary on standard error
// naming every table missing.
#include "pc/data_report.h"

#include "pc/plog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

// Exercises the record that keeps a state and a reason for each named table. A note goes to the
// "data" log channel as it is made, and the same record then answers the state lookup, the list of
// missing names and the closing summary. The record and the log settings outlive a test, so the
// fixture empties the one on both sides of each test and resets the other afterwards. Standard
// error is captured before the calls whose output is compared.
class DataReport : public ::testing::Test {
  protected:
    void SetUp() override { dataReportReset(); }
    void TearDown() override {
        dataReportReset();
        plogSetSettings(0, "");
    }
};

TEST_F(DataReport, EachTableHasOneLineAndTheMissingOnesOneSummary) {
    plogSetSettings(PLOG_MODS, "data");
    testing::internal::CaptureStderr();
    dataReportNote("ITEMS", DATA_FOUND, "SLPS.EXE, offset 0x10, 402 rows checked");
    dataReportNote("FIELDSTG_actorWidths", DATA_MISSING, "no field/actor_widths.txt in the data folder");
    dataReportNote("PAD_WARP_STAGES", DATA_SUPPLIED, "/d/warp_stages.txt");
    dataReportNote("TECHS_CARD", DATA_MISSING, "nearest place SLPS.EXE+0x40: row 184 byte 0 is 1, not 2");
    EXPECT_EQ(
        "[data] ITEMS: found: SLPS.EXE, offset 0x10, 402 rows checked\n"
        "[data] FIELDSTG_actorWidths: missing: no field/actor_widths.txt in the data folder\n"
        "[data] PAD_WARP_STAGES: supplied: /d/warp_stages.txt\n"
        "[data] TECHS_CARD: missing: nearest place SLPS.EXE+0x40: row 184 byte 0 is 1, not 2\n",
        testing::internal::GetCapturedStderr());
    EXPECT_EQ(DATA_SUPPLIED, dataReportState("PAD_WARP_STAGES"));
    // A name never noted reads as -1, which keeps it apart from a table noted as missing.
    EXPECT_EQ(-1, dataReportState("RANDOM_TABLE"));

    testing::internal::CaptureStderr();
    // Two tables are missing, yet the result is 1: it says that something is missing, not how
    // many.
    EXPECT_EQ(1, dataReportSummary());
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ("data: missing from the disc and the data folder: FIELDSTG_actorWidths, TECHS_CARD; the game runs\n"
              "  without them (the \"data\" log channel says why each is missing and what goes without it)\n",
              err);
}

// A long list reads as a paragraph: no line past column 100, the further
// ones indented, and every name whole once the lines are joined again.
TEST_F(DataReport, ALongSummaryIsWrappedIntoAParagraph) {
    std::string names;
    for (int i = 0; i < 60; i++) {
        const std::string name = "TABLE_" + std::to_string(i);
        dataReportNote(name.c_str(), DATA_MISSING, "not found");
        names += (i ? ", " : "") + name;
    }
    dataReportNote("stage lists and scripts", DATA_MISSING, "293 stages without documents");
    testing::internal::CaptureStderr();
    EXPECT_EQ(1, dataReportSummary());
    const std::string err = testing::internal::GetCapturedStderr();
    size_t lines = 0, longest = 0;
    for (size_t at = 0, end; at < err.size(); at = end + 1, lines++) {
        end = err.find('\n', at);
        // The newline itself is not counted, so the limit of 100 is on visible characters.
        longest = std::max(longest, end - at);
        if (at > 0) {
            EXPECT_EQ(0u, err.compare(at, 2, "  ")) << err;
        }
    }
    EXPECT_LE(longest, 100u) << err;
    // The 60 names with their separators take 588 characters and the fixed wording brings the text
    // to about 765, which cannot fit in seven lines of 100.
    EXPECT_GE(lines, 8u) << err;
    std::string joined = err;
    // A break stands where one space was, so newline and indent fold back into a single space.
    // Each pass removes one newline, which ends the loop.
    for (size_t at; (at = joined.find("\n  ")) != std::string::npos;) joined.replace(at, 3, " ");
    EXPECT_EQ("data: missing from the disc and the data folder: " + names +
                  ", stage lists and scripts; the game runs without them (the \"data\" log channel says why each is "
                  "missing and what goes without it)\n",
              joined);
}

TEST_F(DataReport, ALaterStateReplacesAnEarlierAndNothingMissingSaysNothing) {
    dataReportNote("STGMCARD_prevModes", DATA_FOUND, "F.BIN, offset 0x0, 241 rows checked");
    dataReportNote("STGMCARD_prevModes", DATA_MISSING, "refused: row 3 mode 0x0100 is no field mode");
    EXPECT_EQ("STGMCARD_prevModes", dataReportMissing());
    dataReportNote("STGMCARD_prevModes", DATA_SUPPLIED, "x");
    EXPECT_EQ("", dataReportMissing());
    // 7 is none of the states, so the note is dropped and the name stays unknown.
    dataReportNote("X", 7, "not a state");
    EXPECT_EQ(-1, dataReportState("X"));
    testing::internal::CaptureStderr();
    EXPECT_EQ(0, dataReportSummary());
    EXPECT_EQ("", testing::internal::GetCapturedStderr());
}

}  // namespace
