// The data folder's text files are read whole up to a limit: one of exactly
// the limit is read, one byte more is refused by its name and size before any
// of it is read, by every reader of the folder's files alike; a byte-order
// mark at a file's start is no part of its first line.
#include "pc/data_lines.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "field/field_actors.h"
#include "field/field_data.h"
#include "field/field_mode.h"
#include "field/stage.h"
#include "fixtures/field/data_folder_fixture.h"
#include "fixtures/field/stage_rows_fixture.h"
#include "pc/field_data_files.h"
#include "pc/file_limits.h"
#include "pc/stage_data.h"
#include "pc/stage_lists_files.h"
#include "pc/stage_objects_files.h"
#include "pc/warp_stages.h"

namespace {

class DataLines : public FieldDataFolder {
  protected:
    // A file of `size` zero bytes that takes no room on the disk.
    std::string sparse(const std::string& rel, uint64_t size) {
        const std::string path = write(rel, "");
        const int fd = open(path.c_str(), O_WRONLY);
        EXPECT_GE(fd, 0) << path;
        EXPECT_EQ(0, ftruncate(fd, (off_t)size)) << path;
        close(fd);
        return path;
    }
};

const std::string kLimit = "more than the 4 MB (4194304 bytes) a data file may hold";

TEST_F(DataLines, AFileOfExactlyTheLimitIsReadAndOneByteMoreIsRefusedBySize) {
    const struct {
        uint64_t size;
        int want;
        const char* fault;
    } cases[] = {
        {FILE_DATA_TEXT_MAX - 1, 1, ""},
        {FILE_DATA_TEXT_MAX, 1, ""},
        {FILE_DATA_TEXT_MAX + 1, -1, "4194305 bytes, more than the 4 MB (4194304 bytes) a data file may hold"},
        {(uint64_t)1 << 30, -1, "1073741824 bytes, more than the 4 MB (4194304 bytes) a data file may hold"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        const std::string path = sparse("field/stage_rows.txt", c.size);
        std::string text = "left", fault;
        EXPECT_EQ(c.want, dlReadText(path.c_str(), &text, &fault));
        EXPECT_EQ(c.fault, fault);
        EXPECT_EQ(c.want == 1 ? c.size : 0, text.size());
    }
    std::string text, fault;
    EXPECT_EQ(0, dlReadText((dir + "/field/none.txt").c_str(), &text, &fault));
    EXPECT_EQ("", fault);
}

TEST_F(DataLines, AByteOrderMarkIsNoPartOfTheFirstLine) {
    const struct {
        std::string text, want;
    } cases[] = {
        {"\xEF\xBB\xBF" "1 2\n", "1 2\n"},
        {"\xEF\xBB\xBF", ""},
        {"\xEF\xBB" "1\n", "\xEF\xBB" "1\n"},  // two bytes of one are not one
        {"1\n\xEF\xBB\xBF" "2\n", "1\n\xEF\xBB\xBF" "2\n"},  // only at the start
    };
    for (const auto& c : cases) {
        const std::string path = write("field/stage_rows.txt", c.text);
        std::string text, fault;
        EXPECT_EQ(1, dlReadText(path.c_str(), &text, &fault)) << fault;
        EXPECT_EQ(c.want, text);
    }
    // Each reader takes its first line after one.
    const std::string row = stageRowFor(*stageCatalog(200), 0);
    const std::string rows = write("field/stage_rows.txt", "\xEF\xBB\xBF" + row);
    std::vector<FieldStageRow> got;
    int given = 0;
    std::string why;
    EXPECT_EQ(1, fieldRowsRead(rows.c_str(), &got, &given, &why)) << why;
    EXPECT_EQ(1, given);
    write("warp_stages.txt", "\xEF\xBB\xBF" "202 0x0201 100 200 0 -1\n");
    char warpWhy[300] = "";
    EXPECT_EQ(1, padWarpStagesLoad(dir.c_str(), warpWhy, sizeof warpWhy)) << warpWhy;
    padWarpStagesReset();
}

// LF, CR and CRLF each end a line, each with the line it ends, counted once;
// LF then CR are two ends. A rows file of CR ends reads as one of LF ends.
TEST_F(DataLines, LfCrAndCrlfEachEndALine) {
    const struct {
        std::string text;
        std::vector<std::string> lines;
    } cases[] = {
        {"1 2\n3\n\n4", {"1 2\n", "3\n", "\n", "4"}},
        {"1 2\r3\r\r4", {"1 2\r", "3\r", "\r", "4"}},
        {"1 2\r\n3\r\n\r\n4", {"1 2\r\n", "3\r\n", "\r\n", "4"}},
        {"1\n\r2\r", {"1\n", "\r", "2\r"}},
        {"1\r", {"1\r"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.text));
        const std::string path = write("field/stage_rows.txt", c.text);
        std::vector<std::string> got;
        std::string why;
        auto each = [](void* ctx, const char* line, int lineNo, std::string*) {
            auto* lines = static_cast<std::vector<std::string>*>(ctx);
            EXPECT_EQ(int(lines->size()) + 1, lineNo);
            lines->push_back(line);
            return true;
        };
        EXPECT_EQ(1, dlEachLine(path.c_str(), each, &got, &why)) << why;
        EXPECT_EQ(c.lines, got);
    }
    std::string row = stageRowFor(*stageCatalog(200), 0);
    for (char& ch : row)
        if (ch == '\n') ch = '\r';
    const std::string rows = write("field/stage_rows.txt", "# rows\r" + row + "# end\r");
    std::vector<FieldStageRow> got;
    int given = 0;
    std::string why;
    EXPECT_EQ(1, fieldRowsRead(rows.c_str(), &got, &given, &why)) << why;
    EXPECT_EQ(1, given);
    // The warp rows read the same with each end, an empty line between two
    // rows, and count lines as the ends give them.
    for (const std::string end : {"\n", "\r\n", "\r"}) {
        SCOPED_TRACE(testing::PrintToString(end));
        padWarpStagesReset();
        write("warp_stages.txt", "# stage mode x y facing progress" + end + "202 0x0201 100 200 0 -1" + end + end +
                                     "921 271 10 20 0 45" + end);
        char warpWhy[300] = "";
        EXPECT_EQ(2, padWarpStagesLoad(dir.c_str(), warpWhy, sizeof warpWhy)) << warpWhy;
        ASSERT_NE(nullptr, padWarpStageRow(202));
        EXPECT_EQ(200 * 256, padWarpStageRow(202)->start.y);
        ASSERT_NE(nullptr, padWarpStageRow(921));
        EXPECT_EQ(0x0271, padWarpStageRow(921)->mode);
        write("warp_stages.txt", "202 0x0201 100 200 0 -1" + end + end + "203 0x0271 1" + end);
        EXPECT_EQ(-1, padWarpStagesLoad(dir.c_str(), warpWhy, sizeof warpWhy));
        EXPECT_STREQ("line 3 is not <stage> <mode> <x> <y> <facing> <progress>", warpWhy);
    }
    padWarpStagesReset();
}

// Every reader of the folder's text files refuses one over the limit with
// its name and size, the same way.
TEST_F(DataLines, EveryReaderRefusesAFileOverTheLimitByItsNameAndSize) {
    using Read = std::function<int(const std::string& path, std::string* why)>;
    static std::vector<FieldStageRow> noRows;
    const struct {
        const char* rel;
        Read read;
    } readers[] = {
        {"field/actor_widths.txt",
         [](const std::string& p, std::string* why) {
             uint8_t out[FIELD_ACTOR_WIDTHS];
             return fieldWidthsRead(p.c_str(), out, why);
         }},
        {"field/stage_rows.txt",
         [](const std::string& p, std::string* why) {
             std::vector<FieldStageRow> rows;
             int given = 0;
             return fieldRowsRead(p.c_str(), &rows, &given, why);
         }},
        {"field/stage_objects.txt",
         [](const std::string& p, std::string* why) {
             static StageObjectsFile out;
             return pcStageObjectsRead(p.c_str(), noRows, &out, why);
         }},
        {"field/stage_field_images.txt",
         [](const std::string& p, std::string* why) {
             static StageFieldImagesFile out;
             return pcStageFieldImagesRead(p.c_str(), noRows, &out, why);
         }},
        {"field/stages/s200.json",
         [](const std::string& p, std::string* why) {
             static SdStage out;
             const int rc = pcStageListsRead(p.c_str(), 200, false, &out, why);
             if (rc == 1) sdStageFree(&out);
             return rc;
         }},
        // Its fault is named with its path by the start's report.
        {"warp_stages.txt",
         [](const std::string& p, std::string* why) {
             char w[300] = "";
             const int rc = padWarpStagesLoad(p.substr(0, p.rfind('/')).c_str(), w, sizeof w);
             *why = p + ": " + w;
             return rc;
         }},
    };
    for (const auto& r : readers) {
        for (uint64_t size : {(uint64_t)FILE_DATA_TEXT_MAX, (uint64_t)FILE_DATA_TEXT_MAX + 1, (uint64_t)1 << 30}) {
            SCOPED_TRACE(std::string(r.rel) + " of " + std::to_string(size) + " bytes");
            const std::string path = sparse(r.rel, size);
            std::string why;
            EXPECT_EQ(-1, r.read(path, &why));  // zero bytes are no rows either
            if (size == FILE_DATA_TEXT_MAX) {
                EXPECT_EQ(std::string::npos, why.find("a data file may hold")) << why;
            } else {
                EXPECT_EQ(path + ": " + std::to_string(size) + " bytes, " + kLimit, why);
            }
            unlink(path.c_str());
        }
    }
    padWarpStagesReset();
}

}  // namespace
