// The fixture images and the ISO index against the reference tools: what
// bchunk recovers and xorriso extracts must equal what the index serves.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "fixtures/disc_builder.h"
#include "pc/cd_host.h"
#include "pc/pfs.h"

namespace {

// Keeps the reader and the index open on one image for the length of a scope. Tests check ok
// before they list or look up anything.
struct Opened {
    explicit Opened(const std::string& bin) : path(bin) {
        // The index is built over the reader's disc, so the reader has to open first. If it fails,
        // && skips pfsDiscOpen and ok stays false.
        ok = pcCdReaderOpen(path.c_str()) == 0 && pfsDiscOpen(pcCdDisc()) == 0;
    }
    // Runs in the reverse order of the opening, and also when ok is false: the index goes before
    // the reader it reads through.
    ~Opened() {
        pfsShutdown();
        pcCdReaderClose();
    }
    std::string path;
    bool ok = false;
};

std::vector<uint8_t> bytesOf(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// Every file the index lists, read through the sector reader, by path.
std::map<std::string, std::vector<uint8_t>> servedFiles() {
    std::map<std::string, std::vector<uint8_t>> out;
    // With no array the call just counts. The second call fills an array of exactly that size.
    int n = pfsList(nullptr, nullptr, 0);
    std::vector<const PfsFile*> files((size_t)n);
    pfsList(nullptr, files.data(), n);
    for (const PfsFile* f : files) {
        uint8_t* b = pfsDiscRead(f->lba, f->size);
        // Rounds up to whole sectors, so the bytes after the file's end are compared too: 5000
        // bytes give (5000 + 2047) / 2048 = 3 sectors, 6144 bytes.
        size_t len = ((size_t)f->size + 2047) / 2048 * 2048;
        // An empty file still counts as one sector here, the same rule as in padded().
        if (len == 0) len = 2048;
        // A failed read becomes an empty vector. padded() returns at least 2048 bytes, so such a
        // file shows up as a mismatch.
        out[f->path] = b ? std::vector<uint8_t>(b, b + len) : std::vector<uint8_t>();
        free(b);
    }
    return out;
}

// Gives a reference file the length servedFiles() reports, with a zero tail. An empty file becomes
// 2048 zeros.
std::vector<uint8_t> padded(std::vector<uint8_t> v) {
    size_t len = (v.size() + 2047) / 2048 * 2048;
    v.resize(len ? len : 2048, 0);
    return v;
}

// Sizes chosen around the sector edge: 5000 ends inside a sector, 2048 fills one exactly, 70000
// needs 35, and one file is empty. DEEP.BIN lies ten directories down, past the eight levels of
// plain ISO 9660.
DiscSpec sampleSpec() {
    DiscSpec s;
    s.files.push_back(discFile("SYSTEM.CNF", bytesOf(discSystemCnf("SLES_000.01"))));
    s.files.push_back(discFile("SLES_000.01", discPattern(5000, 1)));
    s.files.push_back(discFile("AAA/DAT/X.BIN", discPattern(2048, 2)));
    s.files.push_back(discFile("AAA/DAT/BIG.BIN", discPattern(70000, 3)));
    s.files.push_back(discFile("AAA/SND/EMPTY.VB", {}));
    s.files.push_back(discFile("AAA/A/B/C/D/E/F/G/H/I/DEEP.BIN", discPattern(100, 4)));
    return s;
}

TEST(DiscImage, BuiltImageMatchesBchunkAndXorriso) {
    std::string dir = discTempDir("disc");
    DiscImage img;
    std::string err;
    ASSERT_TRUE(discBuild(sampleSpec(), dir + "/game", &img, &err)) << err;
    ASSERT_TRUE(discRun({"bchunk", img.bin, img.cue, dir + "/cooked"}));
    ASSERT_TRUE(discRun({"xorriso", "-indev", dir + "/cooked01.iso", "-osirrox", "on", "-extract", "/", dir + "/out"}));
    auto reference = discTreeFiles(dir + "/out");
    // Without this count an extraction that produced nothing would let the loop below pass.
    ASSERT_EQ(reference.size(), 6u);

    Opened o(img.bin);
    ASSERT_TRUE(o.ok);
    auto served = servedFiles();
    ASSERT_EQ(served.size(), reference.size());
    for (auto& [path, bytes] : reference) {
        // Checked before served[path], which would insert an empty entry for a missing path. With
        // the sizes equal, finding each reference path also means the index lists nothing extra.
        ASSERT_TRUE(served.count(path)) << path;
        EXPECT_EQ(served[path], padded(bytes)) << path;
    }
    const PfsFile* x = pfsFindPath("AAA/DAT/X.BIN");
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(x->lba, img.placed["AAA/DAT/X.BIN"].lba);
    EXPECT_EQ(x->size, 2048u);
    // Lookups are exact: neither another letter case nor the ISO version suffix finds the file.
    EXPECT_EQ(pfsFindPath("AAA/DAT/x.bin"), nullptr);
    EXPECT_EQ(pfsFindPath("AAA/DAT/X.BIN;1"), nullptr);
    discRemoveTree(dir);
}

TEST(DiscImage, XorrisoTreeWrappedIntoRawSectorsIndexesTheSame) {
    std::string dir = discTempDir("disc");
    std::map<std::string, std::vector<uint8_t>> tree = {
        {"SYSTEM.CNF", bytesOf(discSystemCnf("SLES_000.01"))},
        {"AAA/DAT/ONE.BIN", discPattern(3000, 5)},
        {"AAA/DAT/TWO.BIN", discPattern(1, 6)},
        {"AAA/Q/R/S/T/U/V/W/X/Y/Z/Q.BIN", discPattern(4096, 7)},
    };
    for (auto& [p, b] : tree) ASSERT_TRUE(discWriteFile(dir + "/tree/" + p, b));
    ASSERT_TRUE(discXorrisoIso(dir + "/tree", dir + "/t.iso"));
    DiscImage img;
    std::string err;
    ASSERT_TRUE(discWrapIso(dir + "/t.iso", dir + "/wrapped", &img, &err)) << err;
    Opened o(img.bin);
    ASSERT_TRUE(o.ok);
    auto served = servedFiles();
    ASSERT_EQ(served.size(), tree.size());
    for (auto& [p, b] : tree) EXPECT_EQ(served[p], padded(b)) << p;
    discRemoveTree(dir);
}

TEST(DiscImage, ListCountsEveryMatchButStoresOnlyTheRoom) {
    std::string dir = discTempDir("disc");
    DiscSpec s;
    for (int i = 0; i < 25; i++) s.files.push_back(discFile("AAA/L/F" + std::to_string(i) + ".BIN", discPattern(10, (uint32_t)i)));
    s.files.push_back(discFile("AAA/M.BIN", discPattern(10, 99)));
    DiscImage img;
    ASSERT_TRUE(discBuild(s, dir + "/l", &img, nullptr));
    Opened o(img.bin);
    ASSERT_TRUE(o.ok);
    // One slot more than the room passed below. If pfsList wrote an eleventh entry, out[10] would
    // no longer be null.
    const PfsFile* out[11] = {};
    EXPECT_EQ(pfsList("AAA/L/", out, 10), 25);
    EXPECT_EQ(out[10], nullptr);
    for (int i = 0; i < 10; i++) EXPECT_EQ(strncmp(out[i]->path, "AAA/L/", 6), 0);
    // The 25 files under AAA/L/ and AAA/M.BIN, which the prefix above leaves out.
    EXPECT_EQ(pfsList(nullptr, nullptr, 0), 26);
    discRemoveTree(dir);
}

}  // namespace
