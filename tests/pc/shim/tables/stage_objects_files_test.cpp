// Each stage's map objects and field image from the data folder's two small
// files: every column bounded, a stage that has a row to join, read whole or
// refused with the line and the fault; what is read joins the stage's row (a
// document's image table keeps its characters' images) and the hub's images.
#include "pc/stage_objects_files.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "field/field_actors.h"
#include "field/field_data.h"
#include "field/field_mode.h"
#include "field/stage.h"
#include "fixtures/field/data_folder_fixture.h"
#include "fixtures/field/stage_rows_fixture.h"
#include "pc/data_report.h"

namespace {

// The fourteen columns start with stage 200, visible 1, anim 7 and margin 64. The seventh to ninth
// are the cycle 1 with its first 12 and last 15, and the line ends with y 161 and sort y 200. The
// later checks of anim 7, cycle last 15, y 161 and sort y 200 read these same numbers, so a change
// here must be made there too.
const char kObject[] = "200 1 7 64 6 12 1 12 15 3 2 357 161 200\n";
// The stage and sixteen numbers: eight for the shadow, from its page x 640, then eight for the
// cover, from its page x 704 to its palette y 496. The shadow's v is the seventh column, 224.
const char kImage[] = "200 640 256 640 448 0 224 0 480 704 256 64 64 0 0 16 496\n";

class StageObjectsFiles : public FieldDataFolder {
  protected:
    // Only stages 200 and 201 get a setup row, so in these tests 202 stands for a stage that
    // exists but has nothing to join.
    void SetUp() override {
        FieldDataFolder::SetUp();
        write("field/stage_rows.txt", stageRowFor(*stageCatalog(200), 0) + stageRowFor(*stageCatalog(201), 1));
    }
};

TEST_F(StageObjectsFiles, EachFileIsReadWholeOrRefusedWithItsLineAndFault) {
    // The readers are called directly here, without init(), so the rows to join are made by hand
    // and hold only a stage number.
    std::vector<FieldStageRow> rows(2);
    rows[0].stage = 200;
    rows[1].stage = 201;
    struct Case {
        const char* what;
        bool images;
        std::string text;
        const char* fault;  // "" when read
    } cases[] = {
        {"objects of two stages with comments", false, std::string("# lamps\n") + kObject + "201 0 255 100 4 56 0 0 0 0 0 40 50 0 # a spot\n\n",
         ""},
        {"a stage not joined", false, "202 1 0 64 6 1 0 0 0 0 0 10 10 0\n", "line 1: stage 202 has no setup row to join"},
        {"no such stage", false, "204 1 0 64 6 1 0 0 0 0 0 10 10 0\n", "line 1: stage 204: no such stage"},
        {"the hub's objects", false, "260 1 0 64 6 1 0 0 0 0 0 10 10 0\n",
         "line 1: stage 260: the hub's map objects are the field's own"},
        {"a margin of 0", false, std::string(kObject) + "200 1 0 0 6 1 0 0 0 0 0 10 10 0\n",
         "line 2: margin 0 is outside 1 to 255"},
        {"visible 2", false, "200 2 0 64 6 1 0 0 0 0 0 10 10 0\n", "line 1: visible 2 is outside 0 to 1"},
        {"a cycle past 3", false, "200 1 0 64 6 1 4 0 0 0 0 10 10 0\n", "line 1: cycle 4 is outside 0 to 3"},
        {"a cycle backwards", false, "200 1 0 64 6 1 2 5 4 0 0 10 10 0\n",
         "line 1: cycle first 5 is past cycle last 4"},
        {"a byte past 255", false, "200 1 256 64 6 1 0 0 0 0 0 10 10 0\n", "line 1: anim 256 is outside 0 to 255"},
        {"a negative position", false, "200 1 0 64 6 1 0 0 0 0 0 -10 10 0\n", "line 1: \"-10\" is not a number"},
        {"a short line", false, "200 1 0 64 6 1 0 0 0 0 0 10 10\n", "line 1: the line ends before its sort y"},
        {"more after the line", false, "200 1 0 64 6 1 0 0 0 0 0 10 10 0 9\n", "line 1: \"9\" after the sort y"},
        {"a word", false, "200 one 0 64 6 1 0 0 0 0 0 10 10 0\n", "line 1: \"one\" is not a number"},
        {"a field image and the hub's", true, std::string(kImage) + "260 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0\n", ""},
        {"a stage twice", true, std::string(kImage) + "# again\n" + kImage, "line 3: stage 200 is given twice (line 1)"},
        {"a page past image memory", true, "200 1024 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0\n",
         "line 1: shadow page x 1024 is outside 0 to 1023"},
        {"a palette below image memory", true, "200 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 512\n",
         "line 1: cover palette y 512 is outside 0 to 511"},
        {"a cover past a page", true, "200 0 0 0 0 0 0 0 0 0 0 257 0 0 0 0 0\n", "line 1: cover w 257 is outside 0 to 256"},
        {"an image line short", true, "200 0 0 0 0 0 0 0 0\n", "line 1: the line ends before its cover page x"},
        {"a stage not joined", true, "202 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0\n", "line 1: stage 202 has no setup row to join"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = write("field/objects_case.txt", c.text);
        std::string why;
        StageObjectsFile objects;
        StageFieldImagesFile images;
        // A case goes through one reader only, so the other result stays empty and the check for
        // emptiness below can look at both.
        const int got = c.images ? pcStageFieldImagesRead(path.c_str(), rows, &images, &why)
                                 : pcStageObjectsRead(path.c_str(), rows, &objects, &why);
        if (!c.fault[0]) {
            EXPECT_EQ(1, got) << why;
            continue;
        }
        // A refusal is -1, apart from the 0 of an absent file, and its message starts with the
        // path that was given to the reader.
        EXPECT_EQ(-1, got);
        EXPECT_EQ(path + ": " + c.fault, why);
        EXPECT_TRUE(objects.objects.empty() && images.images.empty()) << "nothing of a refused file is taken";
    }
    std::string why;
    StageObjectsFile objects;
    // A file that does not exist is no fault: the answer is 0, neither read (1) nor refused (-1).
    EXPECT_EQ(0, pcStageObjectsRead((dir + "/field/none.txt").c_str(), rows, &objects, &why));
}

// What is read joins the rows and is installed: the objects in line order
// with their end record, the field image beside the document's characters'
// images, the hub's field image with the hub's images.
TEST_F(StageObjectsFiles, TheObjectsAndFieldImagesJoinTheirStages) {
    // The folder holds only the setup rows so far, so both reports start as missing.
    init();
    EXPECT_EQ(DATA_MISSING, dataReportState("stage map objects"));
    EXPECT_EQ(DATA_MISSING, dataReportState("stage field images"));
    EXPECT_NE(std::string::npos, dataReportLines(DATA_MISSING).find("no field/stage_objects.txt in the data folder"));

    // Stage 200's two rows stand on either side of 201's, so the reader has to gather a stage's
    // objects from lines that are not neighbours and keep their order.
    write("field/stage_objects.txt", std::string(kObject) + "201 1 0 70 4 9 0 0 0 0 0 30 40 0\n" +
                                         "200 0 255 100 4 56 0 0 0 0 0 40 50 0\n");
    write("field/stage_field_images.txt", std::string(kImage) + "260 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16\n");
    // The document brings an image table of its own, with x 5 for its first character. Without it,
    // the test could not show that the field image is added to that table and does not replace it.
    write("field/stages/s200.json", "{\"format\": \"stage-v1\", \"stage\": 200, \"images\": [{\"x\": 5}]}");
    init();
    EXPECT_EQ(DATA_SUPPLIED, dataReportState("stage map objects")) << dataReportLines(DATA_MISSING);
    EXPECT_EQ(DATA_SUPPLIED, dataReportState("stage field images")) << dataReportLines(DATA_MISSING);
    EXPECT_NE(std::string::npos, dataReportLines(DATA_SUPPLIED).find("stage_objects.txt (3 objects of 2 stages)"));
    EXPECT_EQ(1, pcStageObjectsSupplied(200));
    // The hub counts as supplied although the file has no row for 260, since its objects are the
    // field's own. Stage 202 has neither a row nor that exception.
    EXPECT_EQ(1, pcStageObjectsSupplied(260));
    EXPECT_EQ(0, pcStageObjectsSupplied(202));
    const FieldStageData* s = fieldDataStage(200);
    ASSERT_NE(nullptr, s);
    // Two objects take three tiles, because the size counts the end record as well.
    ASSERT_EQ(3 * sizeof(StageTile), s->sizes[FL_OBJECTS]);
    const StageTile* t = static_cast<const StageTile*>(s->row.lists[FL_OBJECTS].data);
    EXPECT_EQ(7, t[0].anim);
    EXPECT_EQ(15, t[0].cycleLast);
    EXPECT_EQ(161, t[0].y);
    EXPECT_EQ(200, t[0].sortY);
    EXPECT_EQ(255, t[1].anim);
    // The end record has margin 0, which the reader refuses in a file (1 to 255), so an object's
    // row cannot look like the end.
    EXPECT_EQ(0, t[2].margin);
    EXPECT_EQ(0, t[2].y);
    const FieldImages* images = static_cast<const FieldImages*>(s->row.lists[FL_IMAGES].data);
    ASSERT_NE(nullptr, images);
    EXPECT_EQ(5, images->actors[0].x) << "the document's characters' images stay";
    EXPECT_EQ(640, images->field.shadow.x);
    EXPECT_EQ(224, images->field.shadow.v);
    EXPECT_EQ(704, images->field.x);
    EXPECT_EQ(496, images->field.clutY);
    // One object and its end record.
    EXPECT_EQ(2u * sizeof(StageTile), fieldDataStage(201)->sizes[FL_OBJECTS]);
    // Stage 201 has no image row and no document, so no image table is made for it.
    EXPECT_EQ(nullptr, fieldDataStage(201)->row.lists[FL_IMAGES].data);
    const FieldImages* hub = static_cast<const FieldImages*>(fieldDataHubList(FIELD_HUB_IMAGES)->data);
    ASSERT_NE(nullptr, hub);
    // The hub's row counts from 1 to 16 after its stage number, so a value shows its own column:
    // the first is the shadow's x, the last the cover's palette y.
    EXPECT_EQ(1, hub->field.shadow.x);
    EXPECT_EQ(16, hub->field.clutY);

    // A refused file gives nothing; the other file is still taken.
    write("field/stage_objects.txt", std::string(kObject) + "200 1 0 64 6 1 0 0 0 0 0 10 10\n");
    init();
    EXPECT_EQ(DATA_MISSING, dataReportState("stage map objects"));
    EXPECT_NE(std::string::npos,
              dataReportLines(DATA_MISSING)
                  .find("stage map objects: refused: " + dir +
                        "/field/stage_objects.txt: line 2: the line ends before its sort y; the stages show no map "
                        "objects"))
        << dataReportLines(DATA_MISSING);
    EXPECT_EQ(DATA_SUPPLIED, dataReportState("stage field images"));
    // Stage 201 had an object after the init() before this one; a size of 0 shows that a new start
    // drops what the last one installed.
    EXPECT_EQ(0u, fieldDataStage(201)->sizes[FL_OBJECTS]);
}

}  // namespace
