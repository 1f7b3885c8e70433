// Stage lookups: the lines of a stage text file by block and entry with every
// offset checked, the one-file cache, and the modes of a start function.
#include "pc/stage_lookups.h"

#include "field/field_mode.h"
#include "pc/pfs.h"
#include "pc/stage_data.h"
#include "pc/text_codec.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

enum { TEXT_FILE = 4000 };

void growPut32(Bytes& b, size_t at, uint32_t v) {
    if (b.size() < at + 4) b.resize(at + 4, 0);
    for (int k = 0; k < 4; k++) b[at + size_t(k)] = uint8_t(v >> (8 * k));
}

Bytes encoded(const char* text) {
    uint8_t* out = nullptr;
    size_t n = 0;
    char err[100];
    EXPECT_EQ(0, tcEncode(text, &out, &n, err, sizeof err)) << err;
    Bytes b(out, out + n);
    free(out);
    b.push_back(0);
    return b;
}

// A file whose block 0 starts at 8 and holds "Alpha" and "Beta"; block 1
// starts past the end.
Bytes textFile() {
    Bytes f;
    growPut32(f, 0, 8);
    growPut32(f, 4, 1000);
    growPut32(f, 8, 2);
    const Bytes a = encoded("Alpha"), b = encoded("Beta");
    growPut32(f, 12, 12);
    growPut32(f, 16, uint32_t(12 + a.size()));
    f.insert(f.end(), a.begin(), a.end());
    f.insert(f.end(), b.begin(), b.end());
    return f;
}

std::string line(int32_t block, int32_t entry) {
    char* s = pcStageLineIn(TEXT_FILE, block, entry);
    std::string out = s ? s : "(null)";
    free(s);
    return out;
}

class StageLookups : public ::testing::Test {
  protected:
    void TearDown() override {
        pfsSetGenerated(TEXT_FILE, nullptr, 0);
        pcStageTextDrop();
    }
};

TEST_F(StageLookups, LinesByBlockAndEntry) {
    const Bytes f = textFile();
    pfsSetGenerated(TEXT_FILE, f.data(), int32_t(f.size()));
    const struct {
        int32_t block, entry;
        const char* want;
    } cases[] = {
        {0, 0, "Alpha"},  {0, 1, "Beta"},     {0, 2, "(null)"},  {0, -1, "(null)"},
        {1, 0, "(null)"}, {100, 0, "(null)"}, {-1, 8, "(null)"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.want, line(c.block, c.entry)) << c.block << " " << c.entry;
}

TEST_F(StageLookups, OffsetsPastTheEndGiveNull) {
    Bytes f = textFile();
    growPut32(f, 16, 5000);        // entry 1 points past the end
    growPut32(f, 4, 0xFFFFFFF0u);  // block 1 starts far past the end
    pfsSetGenerated(TEXT_FILE, f.data(), int32_t(f.size()));
    EXPECT_EQ("Alpha", line(0, 0));
    EXPECT_EQ("(null)", line(0, 1));
    EXPECT_EQ("(null)", line(1, 0));
    Bytes g = textFile();
    growPut32(g, 8, 0x40000000u);  // a count far larger than the file
    pcStageTextDrop();
    pfsSetGenerated(TEXT_FILE, g.data(), int32_t(g.size()));
    EXPECT_EQ("(null)", line(0, 1000));
    EXPECT_EQ("(null)", line(0, 0x3FFFFFFF));
}

TEST_F(StageLookups, TheCachedFileStaysUntilDropped) {
    const Bytes f = textFile();
    pfsSetGenerated(TEXT_FILE, f.data(), int32_t(f.size()));
    EXPECT_EQ("Alpha", line(0, 0));
    pfsSetGenerated(TEXT_FILE, nullptr, 0);
    EXPECT_EQ("Beta", line(0, 1));
    pcStageTextDrop();
    EXPECT_EQ("(null)", line(0, 1));  // no layer and no disc any more
    const Bytes tiny(7, 0);
    pfsSetGenerated(TEXT_FILE, tiny.data(), int32_t(tiny.size()));
    EXPECT_EQ("(null)", line(-1, 0));
}

TEST_F(StageLookups, ModesOfAStartFunction) {
    SdStage s = {};
    pcStageModes(nullptr, &s);
    EXPECT_EQ(0, s.nmodes);
    const StageInitFn start = FIELDSTG_stages[0].init;
    ASSERT_NE(nullptr, start);
    pcStageModes(start, &s);
    ASSERT_GE(s.nmodes, 1);
    EXPECT_LE(s.nmodes, 4);
    int listed = 0;
    for (int i = 0; FIELDSTG_extraStages[i].mode; i++) listed += FIELDSTG_extraStages[i].init == start;
    for (int i = 0; FIELDSTG_stages[i].mode; i++) listed += FIELDSTG_stages[i].init == start;
    bool first = false;
    for (int i = 0; i < s.nmodes; i++) first |= s.modes[i] == FIELDSTG_stages[0].mode;
    EXPECT_TRUE(first || listed > 4);
    const int before = s.nmodes;
    pcStageModes(start, &s);  // listed modes are not added twice
    EXPECT_EQ(before, s.nmodes);
}

}  // namespace
