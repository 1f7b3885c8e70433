// The field's data from the data folder: the actor widths file read whole or
// refused with its line and fault, installed at start-up with what the disc
// gave, and every part of the field's data named in the start's report.
#include "pc/field_data_files.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "field/field_data.h"
#include "field/field_mode.h"
#include "fixtures/disc_builder.h"
#include "pc/data_report.h"

namespace {

// Gives each test an empty data folder and a cleared report. The installed field data is global,
// so TearDown clears it before the next test can read widths left from this one.
class FieldDataFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = discTempDir("field_data_files");
        dataReportReset();
    }
    void TearDown() override {
        fieldDataClear();
        dataReportReset();
        discRemoveTree(dir);
    }
    // Writes a file below the data folder, replacing an earlier one. The field folder is made on
    // every call, and mkdir failing because it exists is harmless. Binary mode and the explicit
    // size let a NUL byte reach the file.
    std::string write(const std::string& rel, const std::string& text) {
        const std::string folder = dir + "/field";
        mkdir(folder.c_str(), 0755);
        const std::string path = dir + "/" + rel;
        FILE* f = fopen(path.c_str(), "wb");
        fwrite(text.data(), 1, text.size(), f);
        fclose(f);
        return path;
    }
    static std::string numbers(int count, int first = 0) {
        std::string s;
        for (int i = 0; i < count; i++) s += std::to_string((first + i) % 256) + (i % 20 == 19 ? "\n" : " ");
        return s;
    }
    std::string dir;
};

TEST_F(FieldDataFiles, TheWidthsFileIsReadWholeOrRefusedWithItsLine) {
    // The faulty value cases still hold 408 entries where they can, as "256 " before 407 numbers
    // does, so the value and not the count is what gets refused. The NUL case needs its length of
    // 7 given, as the string would otherwise end at the NUL.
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
            // Checks the last entry as well as the first: 407 + 3 is 410, which wraps to 154.
            EXPECT_EQ((407 + 3) % 256, out[407]) << c.what;
        } else {
            // The message has to begin with the file's path, so that the user knows which file to
            // mend.
            EXPECT_EQ(0u, why.find(path)) << c.what << ": " << why;
            EXPECT_NE(std::string::npos, why.find(c.fault)) << c.what << ": " << why;
        }
    }
    uint8_t out[FIELD_ACTOR_WIDTHS];
    std::string why;
    // A file that is not there returns 0 and not -1, which keeps "not supplied" apart from
    // "supplied but faulty".
    EXPECT_EQ(0, fieldWidthsRead((dir + "/none.txt").c_str(), out, &why));
}

TEST_F(FieldDataFiles, StartUpInstallsTheWidthsAndNamesWhatIsMissing) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(1, pcFieldDataInit(dir.c_str()));
    testing::internal::GetCapturedStderr();
    // Without a widths file the lookup still answers, with 0, and start-up itself returns 1.
    EXPECT_EQ(0, FIELDSTG_getActorWidth(5));
    EXPECT_EQ(DATA_MISSING, dataReportState("FIELDSTG_actorWidths"));
    EXPECT_EQ(DATA_MISSING, dataReportState("PAD_WARP_STAGES"));
    EXPECT_NE(std::string::npos, dataReportMissing().find("stage setup rows and lists"));

    write("field/actor_widths.txt", numbers(408, 10));
    // A file holding nothing but a comment still counts as supplied.
    write("warp_stages.txt", "# none yet\n");
    testing::internal::CaptureStderr();
    EXPECT_EQ(1, pcFieldDataInit(dir.c_str()));
    testing::internal::GetCapturedStderr();
    // The list starts at 10, so entry 5 is 15. Entry 406 would be 160 by the same rule, yet reads
    // 0.
    EXPECT_EQ(15, FIELDSTG_getActorWidth(5));
    EXPECT_EQ(0, FIELDSTG_getActorWidth(406)) << "the two widths past the kinds have no actor";
    EXPECT_EQ(DATA_SUPPLIED, dataReportState("FIELDSTG_actorWidths"));
    EXPECT_EQ(DATA_SUPPLIED, dataReportState("PAD_WARP_STAGES"));

    // A faulty file is refused and named; nothing of it is installed.
    write("field/actor_widths.txt", numbers(400));
    testing::internal::CaptureStderr();
    EXPECT_EQ(1, pcFieldDataInit(dir.c_str()));
    testing::internal::GetCapturedStderr();
    // The value was 15 after the start before, so 0 shows that a refused file also leaves no
    // widths from an earlier start in place.
    EXPECT_EQ(0, FIELDSTG_getActorWidth(5));
    EXPECT_EQ(DATA_MISSING, dataReportState("FIELDSTG_actorWidths"));
}

}  // namespace
