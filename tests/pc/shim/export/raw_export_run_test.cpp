// The raw export in the program itself: a start over a fixture disc copies
// the raw files into data/raw, every copy the same bytes xorriso extracts
// from the image, and the next start rewrites nothing.
#include "fixtures/disc_builder.h"
#include "fixtures/disc_tables.h"
#include "fixtures/program_run.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <string>
#include <vector>

namespace {

TEST(RawExportProgram, StartCopiesWhatXorrisoExtracts) {
    const std::string tmp = discTempDir("raw_export_run");
    SynthTables t = synthTables(5);
    DiscSpec spec = synthStartDisc(t);
    spec.files.push_back(discFile("AAA/DAT/FIELD/STAGE/S233TMPK.BIN", discPattern(5000, 11)));
    spec.files.push_back(discFile("AAA/PRO/WSTAG123.PRO", discPattern(3000, 12)));
    spec.files.push_back(discFile("AAA/DAT/COUNTRY/ENG/XXX.BIN", discPattern(300, 13)));
    DiscImage img;
    std::string err;
    ASSERT_TRUE(discBuild(spec, tmp + "/disc", &img, &err)) << err;

    ProgramRun r = runProgram(tmp, "", {"--export-all", img.cue});
    const std::string raw = tmp + "/user/data/raw";
    EXPECT_NE(r.err.find("[raw] Done: 3 kinds (0 up to date) in " + tmp + "/user/data/raw"), std::string::npos)
        << r.err;

    // xorriso reads the image's user bytes on its own.
    std::string out;
    // Runs of empty sectors stay holes, as in the image.
    const std::string toIso =
        "/usr/bin/python3 -c \"import sys\n"
        "src=open(sys.argv[1],'rb'); dst=open(sys.argv[2],'wb'); n=2352*512\n"
        "while True:\n"
        " b=src.read(n)\n"
        " if not b: break\n"
        " if b.count(0)==len(b): dst.seek(len(b)//2352*2048,1); continue\n"
        " dst.write(b''.join(b[i+24:i+2072] for i in range(0,len(b),2352)))\n"
        "dst.truncate(); dst.close()\" '" +
        img.bin + "' '" + tmp + "/disc.iso'";
    ASSERT_TRUE(discRun({"/bin/sh", "-c", toIso}, &out)) << out;
    ASSERT_TRUE(discRun({"xorriso", "-osirrox", "on", "-indev", tmp + "/disc.iso", "-extract", "/AAA", tmp + "/x"},
                        &out))
        << out;
    std::map<std::string, std::vector<uint8_t>> want;
    for (auto& [rel, bytes] : discTreeFiles(tmp + "/x")) {
        std::string low = rel;
        std::transform(low.begin(), low.end(), low.begin(), [](unsigned char c) { return (char)tolower(c); });
        if (low.rfind("dat/country/eng/", 0) != 0) want[low] = bytes;
    }
    auto got = discTreeFiles(raw);
    for (const char* notes : {"README.txt", "raw.json", "manifest.json"}) EXPECT_EQ(got.erase(notes), 1u) << notes;
    EXPECT_EQ(got.size(), want.size());
    EXPECT_GT(got.size(), 2000u);
    for (auto& [rel, bytes] : want) {
        auto it = got.find(rel);
        ASSERT_NE(it, got.end()) << rel;
        EXPECT_TRUE(it->second == bytes) << rel;
    }

    struct stat before, after;
    ASSERT_EQ(stat((raw + "/pro/wstag123.pro").c_str(), &before), 0);
    r = runProgram(tmp, "", {"--export-all", img.cue});
    EXPECT_NE(r.err.find("[raw] Done: 3 kinds (3 up to date)"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(", 0 written, "), std::string::npos) << r.err;
    ASSERT_EQ(stat((raw + "/pro/wstag123.pro").c_str(), &after), 0);
    EXPECT_EQ(before.st_ino, after.st_ino);
    EXPECT_EQ(before.st_mtim.tv_nsec, after.st_mtim.tv_nsec);

    // "off" in the settings stops it.
    r = runProgram(tmp, "", {"--export-all", img.cue},
                   "printf '[data]\\nexport_raw = off\\n' > '" + tmp + "/user/settings.ini'; ");
    EXPECT_EQ(r.err.find("[raw]"), std::string::npos) << r.err;
    discRemoveTree(tmp);
}

}  // namespace
