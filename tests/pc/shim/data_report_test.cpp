// The start's data report: one "data" channel line per table as its state is
// set, a later state replacing an earlier, and one summary line on standard
// error naming every table missing.
#include "pc/data_report.h"

#include "pc/plog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

// The report and the log settings outlive a single test. Clearing them on both sides keeps a table
// noted in one test out of the next one's summary, and turns the "data" channel off again.
class DataReport : public ::testing::Test {
  protected:
    void SetUp() override { dataReportReset(); }
    void TearDown() override {
        dataReportReset();
        plogSetSettings(0, "");
    }
};

TEST_F(DataReport, EachTableHasOneLineAndTheMissingOnesOneSummary) {
    // The channel must be on before the first note, because the line is written as the state is
    // set and not at the summary.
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
    // A table that was never noted answers -1, which is none of the states.
    EXPECT_EQ(-1, dataReportState("RANDOM_TABLE"));

    testing::internal::CaptureStderr();
    // The result is 1 although two tables are missing: it says whether anything is missing and is
    // not a count.
    EXPECT_EQ(1, dataReportSummary());
    const std::string err = testing::internal::GetCapturedStderr();
    // A find result of 0 means the output starts with this text, so nothing may be printed ahead
    // of the summary.
    EXPECT_EQ(0u, err.find("data: missing from the disc and the data folder: FIELDSTG_actorWidths, TECHS_CARD;"))
        << err;
    EXPECT_EQ(1, std::count(err.begin(), err.end(), '\n')) << err;
}

TEST_F(DataReport, ALaterStateReplacesAnEarlierAndNothingMissingSaysNothing) {
    dataReportNote("STGMCARD_prevModes", DATA_FOUND, "F.BIN, offset 0x0, 241 rows checked");
    dataReportNote("STGMCARD_prevModes", DATA_MISSING, "refused: row 3 mode 0x0100 is no field mode");
    EXPECT_EQ("STGMCARD_prevModes", dataReportMissing());
    dataReportNote("STGMCARD_prevModes", DATA_SUPPLIED, "x");
    EXPECT_EQ("", dataReportMissing());
    // A state outside the known ones is dropped, so X stays unknown and adds nothing to the
    // summary below.
    dataReportNote("X", 7, "not a state");
    EXPECT_EQ(-1, dataReportState("X"));
    testing::internal::CaptureStderr();
    EXPECT_EQ(0, dataReportSummary());
    EXPECT_EQ("", testing::internal::GetCapturedStderr());
}

}  // namespace
