// The field's data from the data folder: the actor widths and stage rows files
// read whole or refused with their line and fault, installed at start-up with
// what the disc gave, and every part of the field's data named in the start's
// report.
#include "pc/field_data_files.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "field/field_data.h"
#include "field/field_mode.h"
#include "field/stage.h"
#include "fixtures/disc_builder.h"
#include "fixtures/field/data_folder_fixture.h"
#include "fixtures/field/stage_rows_fixture.h"
#include "pc/data_report.h"
#include "pc/warp_stages.h"

namespace {

// Checks how the field's text files become installed data. The readers are first called directly:
// they give 1 for a good file, 0 for an absent one and -1 for a refused one, with a reason that
// begins with the path. Then the whole start is run on a folder, and the installed widths, stage
// rows and warp rows are compared with what the report says. The report and the installed data
// carry over from one start to the next within a test, so the report is emptied wherever its lines
// must belong to a single start.
class FieldDataFiles : public FieldDataFolder {
  protected:
    static std::string numbers(int count, int first = 0) {
        std::string s;
        for (int i = 0; i < count; i++) s += std::to_string((first + i) % 256) + (i % 20 == 19 ? "\n" : " ");
        return s;
    }
};

TEST_F(FieldDataFiles, TheWidthsFileIsReadWholeOrRefusedWithItsLine) {
    // The good text and the faulty ones differ by as little as one number, so 407 and 409 pin the
    // count from both sides. A fault is looked for anywhere in the reason.
    struct Case {
        const char* what;
        std::string text;
        int want;
        const char* fault;
    } cases[] = {
        {"408 numbers over lines, with comments", "# widths by kind\n" + numbers(408, 3) + "# end\n", 1, ""},
        {"407 numbers", numbers(407), -1, ": 407 widths, not 408"},
        {"409 numbers", numbers(409), -1, "more than 408 widths"},
        {"a width of 256", "256 " + numbers(407), -1, "line 1: width 256 is outside 0 to 255"},
        {"a sign", "-1 " + numbers(407), -1, "line 1: \"-1\" is not a number"},
        {"a letter after a number", numbers(20) + "12a\n", -1, "line 2: \"12a\" is not a number"},
        {"a huge number", "99999999999999999999 " + numbers(407), -1, "is outside 0 to 255"},
        {"a NUL byte", std::string("1 2\0 3\n", 7) + numbers(405), -1, "line 1: a NUL byte"},
        {"nothing", "", -1, ": 0 widths, not 408"},
    };
    for (const Case& c : cases) {
        const std::string path = write("field/actor_widths.txt", c.text);
        uint8_t out[FIELD_ACTOR_WIDTHS] = {};
        std::string why;
        EXPECT_EQ(c.want, fieldWidthsRead(path.c_str(), out, &why)) << c.what;
        if (c.want == 1) {
            EXPECT_EQ(3, out[0]) << c.what;
            // Counting from 3, the last width is 410, which wraps to 154. It shows that the file
            // was read to its end across comments and line breaks.
            EXPECT_EQ((407 + 3) % 256, out[407]) << c.what;
        } else {
            EXPECT_EQ(0u, why.find(path)) << c.what << ": " << why;
            EXPECT_NE(std::string::npos, why.find(c.fault)) << c.what << ": " << why;
        }
    }
    uint8_t out[FIELD_ACTOR_WIDTHS];
    std::string why;
    // An absent file is not a faulty one: 0 lets the caller tell the two apart.
    EXPECT_EQ(0, fieldWidthsRead((dir + "/none.txt").c_str(), out, &why));
}

TEST_F(FieldDataFiles, StartUpInstallsTheWidthsAndNamesWhatIsMissing) {
    testing::internal::CaptureStderr();
    // The start succeeds with an empty folder; what is absent is only reported.
    EXPECT_EQ(1, pcFieldDataInit(dir.c_str()));
    testing::internal::GetCapturedStderr();
    // Without the file every kind asked for here has width 0.
    EXPECT_EQ(0, FIELDSTG_getActorWidth(5));
    EXPECT_EQ(DATA_MISSING, dataReportState("FIELDSTG_actorWidths"));
    EXPECT_EQ(DATA_MISSING, dataReportState("PAD_WARP_STAGES"));
    EXPECT_NE(std::string::npos, dataReportMissing().find("stage setup rows"));
    EXPECT_NE(std::string::npos, dataReportMissing().find("stage lists and scripts"));

    write("field/actor_widths.txt", numbers(408, 10));
    write("warp_stages.txt", "202 201 100 120 0 -1\n");
    testing::internal::CaptureStderr();
    EXPECT_EQ(1, pcFieldDataInit(dir.c_str()));
    testing::internal::GetCapturedStderr();
    // The numbers count from 10, so kind 5 has width 15.
    EXPECT_EQ(15, FIELDSTG_getActorWidth(5));
    // The file gives 160 at this index, 416 wrapped at 256, so the 0 comes from the lookup's bound
    // and not from the data.
    EXPECT_EQ(0, FIELDSTG_getActorWidth(406)) << "the two widths past the kinds have no actor";
    EXPECT_EQ(DATA_SUPPLIED, dataReportState("FIELDSTG_actorWidths"));
    EXPECT_EQ(DATA_SUPPLIED, dataReportState("PAD_WARP_STAGES"));
    EXPECT_NE(nullptr, padWarpStageRow(202)) << "the start reads and installs the warp rows";
    // Drops the installed row for stage 202, so that the starts below begin without it.
    padWarpStagesReset();
    // The warp rows are reported once checked: a file without rows or with a
    // faulty one is missing, the fault named by the report's line and in the
    // one summary line, nowhere else.
    struct Case {
        const char* text;
        const char* line;
    } cases[] = {
        {"# none yet\n", "PAD_WARP_STAGES: no rows in warp_stages.txt in the data folder; "},
        {"202 201 100 120 1 -1\n", "PAD_WARP_STAGES: refused: " },
        {"202 201 100\n", "warp_stages.txt: line 1 is not <stage> <mode> <x> <y> <facing> <progress>; "},
    };
    // The three texts are a file with only a comment, a row that differs from the good one above
    // only in its facing, 1 instead of 0, and a row cut off after three columns.
    for (const Case& c : cases) {
        write("warp_stages.txt", c.text);
        // Only this start's notes may be in the summary checked at the end of the round.
        dataReportReset();
        testing::internal::CaptureStderr();
        pcFieldDataInit(dir.c_str());
        // The start itself writes nothing here; the fault waits for the report and its summary.
        EXPECT_EQ("", testing::internal::GetCapturedStderr()) << c.text;
        EXPECT_EQ(DATA_MISSING, dataReportState("PAD_WARP_STAGES")) << c.text;
        EXPECT_NE(std::string::npos, dataReportLines(DATA_MISSING).find(c.line)) << dataReportLines(DATA_MISSING);
        EXPECT_EQ(nullptr, padWarpStageRow(202)) << c.text;
        testing::internal::CaptureStderr();
        EXPECT_EQ(1, dataReportSummary());
        const std::string summary = testing::internal::GetCapturedStderr();
        // One paragraph: each line after the first is indented.
        long indented = 0;
        for (size_t p = 0; (p = summary.find("\n  ", p)) != std::string::npos; p++) indented++;
        // The first line ends in one newline and each indented line adds another. A line without
        // an indent would make the counts differ.
        EXPECT_EQ(1 + indented, std::count(summary.begin(), summary.end(), '\n')) << summary;
        EXPECT_NE(std::string::npos, summary.find("PAD_WARP_STAGES")) << summary;
    }

    // A faulty file is refused and named; nothing of it is installed.
    write("field/actor_widths.txt", numbers(400));
    testing::internal::CaptureStderr();
    EXPECT_EQ(1, pcFieldDataInit(dir.c_str()));
    testing::internal::GetCapturedStderr();
    // The good widths were still in the folder during the loop above, so 0 shows that a refused
    // file also takes away what an earlier start installed.
    EXPECT_EQ(0, FIELDSTG_getActorWidth(5));
    EXPECT_EQ(DATA_MISSING, dataReportState("FIELDSTG_actorWidths"));
}

TEST_F(FieldDataFiles, TheRowsFileIsReadWholeOrRefusedWithItsLine) {
    // Three rows: one for stage 201, one for stage 506, which the program already knows and which
    // repeats its own values exactly, and one for stage 921, which may share background 1400 with
    // stage 201.
    const std::string good = "# stage text bg archive entry images x y bank levels\n"
                             "\n"
                             "201 218 1400 1401 0 1399 300 400 10 0:1,7:2   # a comment\n"
                             "506 218 1473 1474 0 1472 628 420 7 0:1,7:2\n" +
                             // A stage after the story's end shares stage 201's background.
                             stageRowFor(*stageCatalog(921), 0, 1400);
    {
        const std::string path = write("field/stage_rows.txt", good);
        std::vector<FieldStageRow> rows;
        int given = 0;
        std::string why;
        ASSERT_EQ(1, fieldRowsRead(path.c_str(), &rows, &given, &why)) << why;
        // All rows in the file are counted, also the one for stage 506 that is checked but not
        // handed back.
        EXPECT_EQ(3, given);
        ASSERT_EQ(2u, rows.size()) << "the stage known in full runs by its own row";
        const FieldStageRow& r = rows[0];
        EXPECT_EQ(201, r.stage);
        EXPECT_EQ(218, r.textBase);
        EXPECT_EQ(1400, r.mapFile);
        EXPECT_EQ(1401, r.archive);
        EXPECT_EQ(1399, r.imageFile);
        EXPECT_EQ(300, r.startX);
        EXPECT_EQ(400, r.startY);
        EXPECT_EQ(10, r.soundBank);
        // A pair is level:entry, so 0:1 puts 1 at index 0 and 7:2 puts 2 at index 7. Levels not
        // named hold -1, because 0 could be an entry.
        const int8_t levels[8] = {1, -1, -1, -1, -1, -1, -1, 2};
        EXPECT_EQ(0, memcmp(levels, r.levels, 8));
        // The text file has no column for the lists, so they come back empty.
        for (const FieldBlob& b : r.lists) EXPECT_EQ(0u, b.size);
    }
    // The nine columns before the levels, with a space at the end, so that a case only has to add
    // its levels.
    const std::string row = "201 218 1400 1401 0 1399 300 400 10 ";
    // The faults go from a row's form to its values and then to clashes between rows. Text base
    // 218 is 197 + 7 * 3 and passes, while 200 is 3 past 197 and does not. Archive numbers clash
    // across columns too: stage 203's archive 1399 is refused because it is stage 201's image
    // file. A clash with a known stage counts even if that stage is not in the file, as with 1472
    // of stage 506.
    struct Case {
        const char* what;
        std::string text;
        const char* fault;
    } cases[] = {
        {"a column short", "201 218 1400 1401 0 1399 300 400\n", "line 1: the row ends before its sound bank"},
        {"no levels", row + "\n", "line 1: the row ends before its levels"},
        {"text after the levels", row + "0:1,7:2 9\n", "line 1: \"9\" after the levels"},
        {"a level twice", row + "0:1,0:2\n", "map level 0 is given twice"},
        {"a level past 7", row + "8:1\n", "map level 8 is outside 0 to 7"},
        {"a pair without an entry", row + "0:1,7:\n", "is not a level:entry pair"},
        {"a dangling comma", row + "0:1,\n", "is not a level:entry pair"},
        {"a level the stage does not store", row + "0:1,7:2,3:1\n", "stage 201: map level 3 is not one it stores"},
        {"a level it needs left out", row + "0:1\n", "stage 201: map level 7 is missing"},
        {"a sign", "201 -218 1400 1401 0 1399 300 400 10 0:1,7:2\n", "line 1: \"-218\" is not a number"},
        {"a huge number", "201 99999999999 1400 1401 0 1399 300 400 10 0:1,7:2\n", "text base 99999999999 is outside"},
        {"text base off its steps", "201 200 1400 1401 0 1399 300 400 10 0:1,7:2\n", "stage 201: text base 200 is not 197 + 7k"},
        {"start out of bounds", "201 218 1400 1401 0 1399 30 400 10 0:1,7:2\n", "stage 201: start (30, 400) is outside"},
        {"no such stage", "202 218 1400 1401 0 1399 300 400 10 0:1,7:2\n204 218 1400 1401 0 1399 300 400 10 0:1,7:2\n",
         "line 2: stage 204: no such stage module"},
        {"a stage twice", row + "0:1,7:2\n" + row + "0:1,7:2\n", "line 2: stage 201 is given twice (line 1)"},
        {"an archive shared", row + "0:1,7:2\n203 218 1402 1399 0 1398 300 400 10 0:1,7:2\n",
         "line 2: stage 203: its archives are stage 201's"},
        {"a known stage's archive", row + "0:1,7:2\n203 218 1402 1403 0 1472 300 400 10 0:1,7:2\n",
         "line 2: stage 203: its archives are stage 506's"},
        {"a background shared in one table", row + "0:1,7:2\n203 218 1400 1403 0 1404 300 400 10 0:1,7:2\n",
         "line 2: stage 203: background 1400 is stage 201's, a stage of the same table"},
        {"a known stage changed", "506 218 1473 1474 0 1472 628 421 7 0:1,7:2\n",
         "line 1: stage 506: the row differs from the stage's own"},
        {"a NUL byte", std::string("201 218\0", 8) + "\n", "line 1: a NUL byte"},
    };
    for (const Case& c : cases) {
        const std::string path = write("field/stage_rows.txt", c.text);
        std::vector<FieldStageRow> rows;
        int given = 0;
        std::string why;
        EXPECT_EQ(-1, fieldRowsRead(path.c_str(), &rows, &given, &why)) << c.what;
        EXPECT_EQ(0u, why.find(path)) << c.what << ": " << why;
        EXPECT_NE(std::string::npos, why.find(c.fault)) << c.what << ": " << why;
        EXPECT_TRUE(rows.empty()) << c.what;
    }
    std::vector<FieldStageRow> rows;
    int given = 0;
    std::string why;
    EXPECT_EQ(0, fieldRowsRead((dir + "/none.txt").c_str(), &rows, &given, &why));
}

TEST_F(FieldDataFiles, StartUpInstallsTheRowsAndNamesTheStagesWithout) {
    write("field/stage_rows.txt", "201 218 1400 1401 0 1399 300 400 10 0:1,7:2\n");
    testing::internal::CaptureStderr();
    EXPECT_EQ(1, pcFieldDataInit(dir.c_str()));
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_NE(nullptr, fieldDataStage(201));
    // The fourth column of the row written above.
    EXPECT_EQ(1401, fieldDataStage(201)->row.archive);
    EXPECT_EQ(nullptr, fieldDataStage(203));
    // One row is installed, but the state stays missing as long as other stages have none.
    EXPECT_EQ(DATA_MISSING, dataReportState("stage setup rows"));
    const std::string missing = dataReportLines(DATA_MISSING);
    // The list of stages goes from 200 to 202, as 201 has its row.
    EXPECT_NE(std::string::npos, missing.find("gives 1 rows; 288 stages without a row do not start (200, 202, 203"))
        << missing;
    // A warp stage without a line of its own starts where its setup row does
    // (here the rows the field knows), in the mode that shows it; a fixed row
    // stays as it is.
    struct Warp {
        int stage, mode, x, y, dir, progress;
    };
    // Expected places are given in whole units, while the row holds them times 256: x 628 is
    // stored as 160768.
    const auto expectWarp = [](const Warp& w) {
        const PadWarpStage* r = padWarpStageRow(w.stage);
        ASSERT_NE(nullptr, r) << w.stage;
        EXPECT_EQ(w.mode, r->mode) << w.stage;
        EXPECT_EQ(w.x * 256, r->start.x) << w.stage;
        EXPECT_EQ(w.y * 256, r->start.y) << w.stage;
        EXPECT_EQ(w.dir, r->dir) << w.stage;
        EXPECT_EQ(w.progress, r->progress) << w.stage;
    };
    expectWarp({506, 0x2AC, 628, 420, 0, -1});
    expectWarp({376, 0x295, 282, 941, 0, -1});
    // The setup row written above starts stage 201 at (300, 400). Its warp row keeps (363, 645),
    // so a fixed row wins over the setup row.
    expectWarp({201, 0x270, 363, 645, 0, -1});
    // Stage 203 has neither a fixed row nor a setup row yet, so there is nothing to derive one
    // from.
    EXPECT_EQ(nullptr, padWarpStageRow(203));
    EXPECT_NE(std::string::npos, missing.find("PAD_WARP_STAGES: no rows in warp_stages.txt in the data folder; 10 of "
                                              "the 293 warp stages have a row"))
        << missing;

    // Every stage given: supplied, and installed.
    std::string all;
    // Slots without a catalog row are passed over, and so are the stages with a row of their own,
    // which need none from the file.
    for (int i = 0; i < STAGE_MODULES; i++)
        if (const StageCatalogRow* c = stageCatalogAt(i))
            if (!stageKnownRow(c->number)) all += stageRowFor(*c, i);
    write("field/stage_rows.txt", all);
    // The notes of the first start are dropped, so the states below come from the full file alone.
    dataReportReset();
    testing::internal::CaptureStderr();
    EXPECT_EQ(1, pcFieldDataInit(dir.c_str()));
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(DATA_SUPPLIED, dataReportState("stage setup rows")) << dataReportLines(DATA_MISSING);
    EXPECT_NE(nullptr, fieldDataStage(203));
    EXPECT_NE(nullptr, fieldDataStage(974));
    // Every warp stage has a row now: the setup rows give them all.
    EXPECT_EQ(DATA_SUPPLIED, dataReportState("PAD_WARP_STAGES")) << dataReportLines(DATA_MISSING);
    // The expected start is read back from the installed setup row, so this checks that the warp
    // row follows it, whatever numbers stageRowFor chose.
    expectWarp({203, 0x271, fieldDataStage(203)->row.startX, fieldDataStage(203)->row.startY, 0, -1});
    // Unlike the others here, this stage's derived row also carries a progress, 45 instead of -1.
    expectWarp({930, 0x27B, fieldDataStage(930)->row.startX, fieldDataStage(930)->row.startY, 0, 45});

    // A refused file installs no row and says why.
    write("field/stage_rows.txt", all + "201 1\n");
    dataReportReset();
    testing::internal::CaptureStderr();
    EXPECT_EQ(1, pcFieldDataInit(dir.c_str()));
    testing::internal::GetCapturedStderr();
    // The start before this one had installed stage 203, so a refused file must also clear the
    // earlier rows.
    EXPECT_EQ(nullptr, fieldDataStage(203));
    EXPECT_NE(std::string::npos, dataReportLines(DATA_MISSING).find("refused: "));
}

}  // namespace
