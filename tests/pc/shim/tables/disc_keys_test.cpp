// The finder's key pass over a file a stretch at a time: a table lying
// across the end of a stretch, or with its keyed values in the next one, is
// found once and where it lies; two copies in different stretches are both
// named.
#include "pc/disc_keys.h"

#include <gtest/gtest.h>

#include <string>

#include "fixtures/content_tables.h"
#include "fixtures/disc_builder.h"
#include "fixtures/finder_disc.h"
#include "pc/content_find.h"

namespace {

const size_t kStretch = 1024 * 1024;  // as the finder reads a file

class DiscKeys : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        dir = discTempDir("disc_keys");
        techs = synthContent(4).techs;
    }
    static void TearDownTestSuite() { discRemoveTree(dir); }
    void TearDown() override { finderDiscClose(); }
    static std::string dir;
    static std::vector<uint8_t> techs;
};
std::string DiscKeys::dir;
std::vector<uint8_t> DiscKeys::techs;

TEST_F(DiscKeys, ATableAcrossTheEndOfAStretchIsFoundOnce) {
    const DfTable* t = cfTable(CF_TECHS);
    // Its first telling value lies 3294 bytes in: before, at and after the
    // stretch's end, and the whole table before it.
    const size_t places[] = {kStretch - 3294 - 2, kStretch - 3294, kStretch - 3294 + 2, kStretch - 2,
                             kStretch - techs.size()};
    for (size_t at : places) {
        std::vector<uint8_t> file = discPattern(kStretch + kStretch / 2, (uint32_t)at);
        synthPut(&file, at, techs);
        ASSERT_TRUE(finderDiscOpen(dir, "edge" + std::to_string(at), {discFile("DAT/T.BIN", file)}));
        DfFind f;
        dfSearch(&t, 1, nullptr, &f);
        EXPECT_EQ(DF_FOUND, f.state) << at << ": " << f.why;
        EXPECT_EQ(at, f.at);
        EXPECT_EQ(std::vector<size_t>{at}, dfScan(t, file.data(), file.size(), nullptr)) << at;
        finderDiscClose();
    }
}

TEST_F(DiscKeys, CopiesInTwoStretchesAreBothNamed) {
    const DfTable* t = cfTable(CF_TECHS);
    std::vector<uint8_t> file = discPattern(2 * kStretch + 4000, 8);
    synthPut(&file, 100, techs);
    synthPut(&file, 2 * kStretch - 20, techs);
    ASSERT_TRUE(finderDiscOpen(dir, "twice", {discFile("DAT/T.BIN", file)}));
    DfFind f;
    dfSearch(&t, 1, nullptr, &f);
    EXPECT_EQ(DF_AMBIGUOUS, f.state);
    EXPECT_EQ("two places, none taken: DAT/T.BIN+0x64 and DAT/T.BIN+0x1fffec", f.why);
}

}  // namespace
