// The finder over an image cut short after it was opened: a table in a file
// it could not read is named missing for that reason, and nothing the search
// found or missed is kept, so the next start on the whole image searches
// again, finds, and keeps its answers for the one after.
#include "pc/disc_finder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>

#include "fixtures/content_tables.h"
#include "fixtures/disc_builder.h"
#include "fixtures/finder_disc.h"
#include "pc/content_find.h"

namespace {

class DiscFinderCut : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = discTempDir("disc_finder");
        const SynthContent c = synthContent(4);
        std::vector<uint8_t> a = discPattern(60000, 1), b = discPattern(60000, 2);
        synthPut(&a, 100, c.techs);
        synthPut(&b, 300, c.vaskrel);
        files = {discFile("DAT/A.BIN", a), discFile("DAT/B.BIN", b)};
    }
    void TearDown() override {
        finderDiscClose();
        discRemoveTree(dir);
    }
    // One search of both tables, its standard error kept.
    void search(DfFind* f) {
        const DfTable* tables[2] = {cfTable(CF_TECHS), cfTable(CF_VASKREL)};
        testing::internal::CaptureStderr();
        dfSearch(tables, 2, cache().c_str(), f);
        err = testing::internal::GetCapturedStderr();
    }
    std::string cache() const { return dir + "/cache"; }
    std::string dir, err;
    std::vector<DiscEntry> files;
};

TEST_F(DiscFinderCut, ATableTheCutImageCouldNotGiveIsSearchedAgainByTheNextStart) {
    DiscImage img;
    ASSERT_TRUE(finderDiscOpen(dir, "disc", files, &img));
    const DiscPlaced a = img.placed["DAT/A.BIN"], b = img.placed["DAT/B.BIN"];
    ASSERT_LT(a.lba, b.lba);
    ASSERT_EQ(truncate(img.bin.c_str(), (off_t)(a.lba + a.sectors) * 2352), 0);
    DfFind f[2];
    search(f);
    EXPECT_EQ(DF_FOUND, f[0].state) << f[0].why;
    EXPECT_EQ(DF_MISSING, f[1].state);
    EXPECT_EQ("not searched whole: DAT/B.BIN could not be read from the disc (searched again at the next start)",
              f[1].why);
    const std::string unkept = "[tables] the disc image failed while its tables were searched: nothing this start "
                               "found or missed is kept in " + cache() + ", and the next start searches again\n";
    EXPECT_NE(err.find(unkept), std::string::npos) << err;
    EXPECT_FALSE(std::filesystem::exists(cache()));
    finderDiscClose();

    // The whole image again: searched, found and kept; then taken from the cache.
    for (const bool cached : {false, true}) {
        SCOPED_TRACE(cached ? "from the cache" : "searched");
        ASSERT_TRUE(finderDiscOpen(dir, "disc", files));
        DfFind whole[2];
        search(whole);
        for (const DfFind& w : whole) {
            EXPECT_EQ(DF_FOUND, w.state) << w.why;
            EXPECT_EQ(cached, w.cached);
        }
        EXPECT_EQ(whole[1].file, "DAT/B.BIN");
        EXPECT_EQ(err.find("kept in"), std::string::npos) << err;
        finderDiscClose();
    }
}

}  // namespace
