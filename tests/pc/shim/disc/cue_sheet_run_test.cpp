// The program itself, run headless over a fixture disc named by a cue sheet
// whose lines end in CR alone and whose first line is a REM comment, as
// some tools write sheets: it takes the image the sheet names and plays.
#include "fixtures/disc_builder.h"
#include "fixtures/disc_tables.h"
#include "fixtures/program_run.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(CueSheetRun, ASheetOfCROnlyLinesAfterARemLineStartsTheGame) {
    const std::string tmp = discTempDir("cue_sheet_run");
    DiscImage img;
    std::string err;
    ASSERT_TRUE(discBuild(synthStartDisc(synthTables(5)), tmp + "/disc", &img, &err)) << err;
    const std::string cue = tmp + "/cr.cue", bin = img.bin.substr(img.bin.rfind('/') + 1);
    const std::string text = "REM made by a tool\rFILE \"" + bin + "\" BINARY\r  TRACK 01 MODE2/2352\r    INDEX 01 00:00:00\r";
    ASSERT_TRUE(discWriteFile(cue, std::vector<uint8_t>(text.begin(), text.end())));
    const ProgramRun r = runProgram(tmp, "", {cue, "10"});
    EXPECT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_EQ(r.err.find("cannot be used"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("could not be opened"), std::string::npos) << r.err;
    discRemoveTree(tmp);
}

}  // namespace
