// The fixture images and the ISO index against the reference tools: what
// bchunk recovers and xorriso extracts must equal what the index serves.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "fixtures/disc_builder.h"
#include "pc/cd_host.h"
#include "pc/game_tables.h"
#include "pc/pfs.h"
#include "shared/le_bytes.h"

namespace {

// Opens the sector reader first and then the file index over that reader's disc; ok is true only
// when both answer 0, since && skips the index when the image did not open. The destructor undoes
// this in reverse, index before reader, because the index reads through the disc that the reader
// holds. Both live behind free functions with no handle, so one Opened should end before the next
// begins.
struct Opened {
    explicit Opened(const std::string& bin) : path(bin) {
        ok = pcCdReaderOpen(path.c_str()) == 0 && pfsDiscOpen(pcCdDisc()) == 0;
    }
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
    // A first call with no array and no room only counts the files; the second fills an array of
    // that size. A null prefix matches the whole disc.
    int n = pfsList(nullptr, nullptr, 0);
    std::vector<const PfsFile*> files((size_t)n);
    pfsList(nullptr, files.data(), n);
    for (const PfsFile* f : files) {
        uint8_t* b = pfsDiscRead(f->lba, f->size);
        // pfsDiscRead hands back whole sectors, so the length to copy is the size rounded up to
        // 2048: 5000 gives 7047 / 2048 = 3 sectors, 6144 bytes. An empty file still counts as one
        // sector.
        size_t len = ((size_t)f->size + 2047) / 2048 * 2048;
        if (len == 0) len = 2048;
        // A failed read is stored as an empty vector. Since padded() returns at least 2048 bytes,
        // such an entry can never compare equal and the failure shows up under its path.
        out[f->path] = b ? std::vector<uint8_t>(b, b + len) : std::vector<uint8_t>();
        free(b);
    }
    return out;
}

// Brings reference bytes to the shape servedFiles() returns: filled with zeros to a whole sector,
// and one full sector for an empty file. The rounding must stay the same in both functions, or the
// comparisons fail on length alone.
std::vector<uint8_t> padded(std::vector<uint8_t> v) {
    size_t len = (v.size() + 2047) / 2048 * 2048;
    v.resize(len ? len : 2048, 0);
    return v;
}

// Six files picked for their sizes and depth: 5000 bytes end inside a third sector, 2048 fill one
// exactly, 70000 need 35, EMPTY.VB has none, and DEEP.BIN lies ten directories down. The count of
// six is repeated in the first test, so a file added here must be counted there.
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
    // bchunk turns the raw track into a plain 2048-byte image and adds the track number to the
    // base name, hence cooked01.iso in the next step.
    ASSERT_TRUE(discRun({"bchunk", img.bin, img.cue, dir + "/cooked"}));
    ASSERT_TRUE(discRun({"xorriso", "-indev", dir + "/cooked01.iso", "-osirrox", "on", "-extract", "/", dir + "/out"}));
    auto reference = discTreeFiles(dir + "/out");
    // Guards the comparison itself: had xorriso extracted nothing, the loop below would have
    // nothing to compare and would pass.
    ASSERT_EQ(reference.size(), 6u);

    Opened o(img.bin);
    ASSERT_TRUE(o.ok);
    auto served = servedFiles();
    // Equal counts, together with each reference path being found below, mean the index lists
    // neither more nor fewer files than xorriso does.
    ASSERT_EQ(served.size(), reference.size());
    for (auto& [path, bytes] : reference) {
        ASSERT_TRUE(served.count(path)) << path;
        EXPECT_EQ(served[path], padded(bytes)) << path;
    }
    const PfsFile* x = pfsFindPath("AAA/DAT/X.BIN");
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(x->lba, img.placed["AAA/DAT/X.BIN"].lba);
    EXPECT_EQ(x->size, 2048u);
    // Lookups match the case exactly and take the name without its ";1" version suffix.
    EXPECT_EQ(pfsFindPath("AAA/DAT/x.bin"), nullptr);
    EXPECT_EQ(pfsFindPath("AAA/DAT/X.BIN;1"), nullptr);
    discRemoveTree(dir);
}

// The opposite direction of the test above: xorriso lays out the file system, and the fixture code
// only wraps its sectors into raw ones. The index is thus checked against a layout that discBuild
// did not choose.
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
    // One slot more than the room passed below, left null, so that a write past the tenth entry
    // would be seen in out[10].
    const PfsFile* out[11] = {};
    EXPECT_EQ(pfsList("AAA/L/", out, 10), 25);
    EXPECT_EQ(out[10], nullptr);
    for (int i = 0; i < 10; i++) EXPECT_EQ(strncmp(out[i]->path, "AAA/L/", 6), 0);
    // The 25 files in AAA/L plus AAA/M.BIN, which the prefix "AAA/L/" had left out.
    EXPECT_EQ(pfsList(nullptr, nullptr, 0), 26);
    discRemoveTree(dir);
}

TEST(DiscImage, OpensThroughItsCueSheet) {
    std::string dir = discTempDir("disc");
    DiscImage img;
    ASSERT_TRUE(discBuild(sampleSpec(), dir + "/my game", &img, nullptr));
    {
        // The block ends this Opened before the cases below open the reader again. The space in
        // "my game" makes the sheet's quoted file name matter.
        Opened o(img.cue);
        ASSERT_TRUE(o.ok);
        EXPECT_EQ(std::string(pcCdDiscPath()), img.bin);
        EXPECT_NE(pfsFindPath("AAA/DAT/X.BIN"), nullptr);
    }
    // The first sheet has an indented FILE keyword in lower case. The others fail for different
    // reasons: "my" names a file that does not exist, the next has no FILE line, and the last
    // never closes its quote.
    struct Case {
        const char* text;
        bool opens;
    } cases[] = {
        {"REM x\n  file \"my game.bin\" BINARY\n", true},
        {"FILE my\n", false},
        {"TRACK 01 MODE2/2352\n", false},
        {"FILE \"my game.bin\n", false},
    };
    for (const Case& c : cases) {
        std::string cue = dir + "/t.cue";
        discWriteFile(cue, std::vector<uint8_t>(c.text, c.text + strlen(c.text)));
        testing::internal::CaptureStderr();
        EXPECT_EQ(pcCdReaderOpen(cue.c_str()) == 0, c.opens) << c.text;
        testing::internal::GetCapturedStderr();
        pcCdReaderClose();
    }
    discRemoveTree(dir);
}

TEST(DiscImage, ImagesWithoutAnIsoFileSystemAreRefused) {
    std::string dir = discTempDir("disc");
    std::string bin = dir + "/zero.bin";
    // Twenty raw sectors of 2352 zero bytes reach past sector 16, where the volume descriptor
    // belongs. The reader opens the image, as it asks for no file system; it is the index that
    // refuses it for lacking the descriptor.
    ASSERT_TRUE(discWriteFile(bin, std::vector<uint8_t>(2352 * 20, 0)));
    ASSERT_EQ(pcCdReaderOpen(bin.c_str()), 0);
    EXPECT_EQ(pfsDiscOpen(pcCdDisc()), -1);
    EXPECT_EQ(pfsDiscIsOpen(), 0);
    EXPECT_EQ(pfsFindPath("SYSTEM.CNF"), nullptr);
    // With no disc indexed the hash is the bare starting value, as if no byte had been added.
    EXPECT_EQ(pfsDiscHash(1), (uint64_t)PFS_FNV_BASIS);
    testing::internal::CaptureStderr();
    EXPECT_EQ(pcGameTablesInit(nullptr), -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "disc: " + bin + " has no ISO 9660 file system, so the game's file table cannot be read from it\n");
    EXPECT_EQ(pfsDiscOpen(nullptr), -1);
    pcCdReaderClose();
    discRemoveTree(dir);
}

TEST(DiscImage, OverDeepAndOverLongPathsAreLeftOut) {
    std::string deep16 = "AAA", deep17;
    const std::string base = "AAA/" + std::string(30, 'A') + "/" + std::string(30, 'B') + "/";
    // Counted below "AAA/", the base takes 30 + 1 + 30 + 1 = 62 characters. With 28 letters and
    // the 9 of "/ABCD.BIN" that makes 99, which is kept; with 29 letters it makes 100, which is
    // left out.
    const std::string long99 = base + std::string(28, 'C') + "/ABCD.BIN", long100 = base + std::string(29, 'C') + "/ABCD.BIN";
    // AAA and D0 to D15 make 17 directory levels, the deepest that is still indexed; the "/E"
    // added below makes the eighteenth.
    for (int i = 0; i < 16; i++) deep16 += "/D" + std::to_string(i);
    deep17 = deep16 + "/E";
    DiscSpec s;
    s.files.push_back(discFile(deep16 + "/IN.BIN", {1}));
    s.files.push_back(discFile(deep17 + "/OUT.BIN", {2}));
    s.files.push_back(discFile(long99, {3}));  // 99 characters below AAA/
    s.files.push_back(discFile(long100, {4}));
    std::string dir = discTempDir("disc");
    DiscImage img;
    std::string err;
    ASSERT_TRUE(discBuild(s, dir + "/deep", &img, &err)) << err;
    Opened o(img.bin);
    ASSERT_TRUE(o.ok);
    EXPECT_NE(pfsFindPath((deep16 + "/IN.BIN").c_str()), nullptr) << "17 levels below the root";
    EXPECT_EQ(pfsFindPath((deep17 + "/OUT.BIN").c_str()), nullptr) << "18 levels";
    EXPECT_NE(pfsFindPath(long99.c_str()), nullptr);
    EXPECT_EQ(pfsFindPath(long100.c_str()), nullptr);
    EXPECT_EQ(pfsList(nullptr, nullptr, 0), 2);
    discRemoveTree(dir);
}

TEST(DiscImage, ContentHashIsFnv1a64) {
    struct Case {
        const char* text;
        uint64_t hash;
    } cases[] = {{"", 0xcbf29ce484222325ull}, {"a", 0xaf63dc4c8601ec8cull}, {"foobar", 0x85944171f73967e8ull}};
    // The empty text must give PFS_FNV_BASIS itself, since the hash starts there and no byte is
    // mixed in.
    for (const Case& c : cases) EXPECT_EQ(pfsFnv1a(PFS_FNV_BASIS, c.text, strlen(c.text)), c.hash) << c.text;
}

}  // namespace

// A hand-made ISO 9660 volume in memory, sector by sector, for the damage a
// disc builder would never write.
struct SectorDisc {
    std::vector<std::vector<uint8_t>> sectors = std::vector<std::vector<uint8_t>>(40, std::vector<uint8_t>(2048, 0));
    // The context pointer is this very object, so a copied or moved SectorDisc would still read
    // the sectors of the original; the tests use it in place. The reader answers 1 for a sector
    // copied and 0 for one outside the forty.
    TdDisc disc{this, [](void* ctx, int32_t s, uint8_t* out) {
                    auto* d = (SectorDisc*)ctx;
                    if (s < 0 || (size_t)s >= d->sectors.size()) return 0;
                    memcpy(out, d->sectors[(size_t)s].data(), 2048);
                    return 1;
                }, nullptr};
    // The volume descriptor with its path table at sector 18.
    void volume(uint32_t tableSize) {
        uint8_t* v = sectors[16].data();
        v[0] = 1;
        memcpy(v + 1, "CD001", 5);
        // The path table's size goes at byte 132 and the sector of its little-endian copy at 140.
        // The size is the bound the index has to respect, and the tests shorten it to cut a
        // record.
        leSet32(v + 132, tableSize);
        leSet32(v + 140, 18);
    }
    // One path-table record at byte `at` of sector 18; answers the next record's place.
    size_t tableRecord(size_t at, uint8_t nameLen, uint32_t extent, uint16_t parent, const char* name) {
        uint8_t* r = sectors[18].data() + at;
        // nameLen is given apart from the name so that a record can claim more bytes than were
        // written. The root uses length 1 with an empty text, which leaves its single name byte
        // zero.
        r[0] = nameLen;
        leSet32(r + 2, extent);
        r[6] = (uint8_t)parent;
        r[7] = (uint8_t)(parent >> 8);
        memcpy(r + 8, name, strlen(name));
        // Names are padded to an even length: length 1 takes 8 + 2 = 10 bytes, length 10 takes 18.
        return at + 8 + ((nameLen + 1u) & ~1u);
    }
    // A directory record at byte `at` of a sector; answers the next record's place.
    size_t dirRecord(uint32_t sector, size_t at, uint8_t len, uint32_t extent, uint32_t size, bool isDir, const char* name) {
        uint8_t* r = sectors[sector].data() + at;
        // The length is the caller's claim and is not worked out from the name. "ROOT.BIN;1" needs
        // 33 + 10 = 43 bytes, 44 when made even; a larger claim lets a record appear to cross its
        // sector's end.
        r[0] = len;
        leSet32(r + 2, extent);
        leSet32(r + 10, size);
        r[25] = isDir ? 2 : 0;
        r[32] = (uint8_t)strlen(name);
        memcpy(r + 33, name, strlen(name));
        return at + len;
    }
    // A directory at `sector` of one sector with its own "." record.
    size_t directory(uint32_t sector) { return dirRecord(sector, 0, 34, sector, 2048, true, ""); }
};

TEST(DiscImage, DamagedPathTablesAndDirectoriesAreReadOnlyWithinTheirBounds) {
    // Root at sector 20 with one file; the table's second record names a
    // directory whose name runs past the table's end.
    SectorDisc d;
    size_t at = d.tableRecord(0, 1, 20, 1, "");
    // The second record starts at 10, so the table ends at 10 + 8 + 4 = 22, four bytes into a name
    // that claims ten and would run to 28.
    size_t table = at + 8 + 4;
    d.tableRecord(at, 10, 21, 1, "DATA");
    d.volume((uint32_t)table);
    size_t r = d.directory(20);
    d.dirRecord(20, r, 44, 30, 5, false, "ROOT.BIN;1");
    // Sector 21 holds a well-formed directory with a file in it, so following the cut record would
    // add LOST.BIN and raise the count below to two.
    r = d.directory(21);
    d.dirRecord(21, r, 44, 31, 5, false, "LOST.BIN;1");
    ASSERT_EQ(pfsDiscOpen(&d.disc), 0);
    EXPECT_NE(pfsFindPath("ROOT.BIN"), nullptr);
    EXPECT_EQ(pfsList(nullptr, nullptr, 0), 1) << "the cut record is not a directory";
    pfsDiscClose();

    // A directory record that would cross its sector's end is left out; the
    // next sector of the directory is read as usual.
    SectorDisc e;
    e.tableRecord(0, 1, 20, 1, "");
    e.volume(10);
    e.dirRecord(20, 0, 34, 20, 4096, true, "");
    // 2000 + 60 = 2060 passes the sector's 2048 bytes by claim only; the bytes written end at
    // 2042, inside the vector.
    e.dirRecord(20, 2000, 60, 30, 5, false, "CUT.BIN;1");
    e.dirRecord(21, 0, 44, 31, 5, false, "NEXT.BIN;1");
    ASSERT_EQ(pfsDiscOpen(&e.disc), 0);
    EXPECT_EQ(pfsFindPath("CUT.BIN"), nullptr);
    EXPECT_NE(pfsFindPath("NEXT.BIN"), nullptr);
    EXPECT_EQ(pfsList(nullptr, nullptr, 0), 1);
    pfsDiscClose();
}
