// The CD host over a fixture image: positions, handles, engine file reads
// through the layers, the host file-table operations and their logs.
#include <gtest/gtest.h>

#include <filesystem>

#include <cstring>
#include <regex>
#include <fcntl.h>
#include <unistd.h>

#include "fixtures/child_deadline.h"
#include "fixtures/death_style.h"
#include "fixtures/disc_builder.h"
#include "fixtures/reload_clock.h"
#include "pc/cd_host.h"
#include "pc/file_limits.h"
#include "pc/pfs.h"
#include "pc/plog.h"
#include "pc/stage_timing.h"

namespace {

// SetUp names this folder after the running test, so a mod file written by one test is not found
// by the next.
std::string gModRoot;
int fakeModCount() { return 1; }
const char* fakeModName(int mod) { return mod == 0 ? "mymod" : nullptr; }
int gHotReload = 0;
int fakeHotReload() { return gHotReload; }
// The answer is 1 with the full path only when the file exists, else 0 with the buffer untouched.
// The mod number is not looked at, since there is a single fake mod.
int fakeModFile(int mod, const char* topic, const char* rel, char* out, size_t cap) {
    std::string p = gModRoot + "/" + topic + "/" + rel;
    if (access(p.c_str(), F_OK) != 0) return 0;
    snprintf(out, cap, "%s", p.c_str());
    return 1;
}
const PfsModAccess kFakeMods = {fakeModCount, fakeModName, fakeHotReload, fakeModFile};

const uint8_t kText[] = "text layer bytes";
// Tests put a file number here to make the text layer own that file. SetUp sets it back to -1, so
// the layer serves nothing unless asked.
int32_t gTextFile = -1;
// Null means the text layer does not serve this file, and the length is then left as it was. The
// length counts the closing zero byte of kText, so it is 17 for 16 letters and spaces.
const uint8_t* fakeText(int32_t file, int32_t* len, int refresh) {
    if (file != gTextFile) return nullptr;
    *len = (int32_t)sizeof kText;
    return kText;
}
int32_t gClaimed = -1;
// Stands for the image layer, which claims a file it patches itself.
int fakeClaim(int32_t file) { return file == gClaimed; }

// The image is built once and shared by the whole suite, so a test must not change it; one that
// needs a damaged image works on a copy. The file table, the open reader, the mod access and the
// fake layers are set again for each test, since they are global to the process.
class CdHost : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir = discTempDir("cd");
        // 5000 bytes take three sectors of 2048, the last holding 904 bytes and then padding. The
        // second file fills one sector exactly.
        a = discPattern(5000, 1);
        b = discPattern(2048, 2);
        DiscSpec s;
        std::string cnf = discSystemCnf("SLES_000.01");
        s.files.push_back(discFile("SYSTEM.CNF", std::vector<uint8_t>(cnf.begin(), cnf.end())));
        s.files.push_back(discFile("AAA/DAT/A.BIN", a));
        s.files.push_back(discFile("AAA/DAT/B.BIN", b));
        // Both files are placed at sector 300, so that sector alone cannot tell which of them a
        // table entry means.
        s.files.push_back(discFile("AAA/SND/E1.VB", {}, 300));
        s.files.push_back(discFile("AAA/SND/E2.VB", {}, 300));
        DiscEntry xa;
        xa.path = "AAA/XA/M.XA";
        // Two audio sectors of 2324 bytes come first, then one of 2048, so the third sector's data
        // starts at byte 4648 of the pattern.
        xa.data = discPattern(2324 * 2 + 2048, 3);
        xa.subs = {DiscSub{1, 4, DISC_SM_AUDIO | DISC_SM_FORM2 | DISC_SM_REALTIME, 0},
                   DiscSub{1, 5, DISC_SM_AUDIO | DISC_SM_FORM2 | DISC_SM_REALTIME, 0},
                   DiscSub{1, 0, DISC_SM_VIDEO | DISC_SM_DATA | DISC_SM_REALTIME, 0}};
        s.files.push_back(xa);
        std::string err;
        ASSERT_TRUE(discBuild(s, dir + "/cd", &img, &err)) << err;
    }
    static void TearDownTestSuite() { discRemoveTree(dir); }

    void SetUp() override {
        int32_t sectors[FILE_COUNT] = {};
        uint16_t counts[FILE_COUNT] = {};
        // The engine knows a file by its number, start sector and sector count, not by its path.
        // Files 1 and 2 take the sectors the builder chose, file 3 points at the shared sector
        // 300, and the other entries stay zero.
        sectors[1] = (int32_t)img.placed["AAA/DAT/A.BIN"].lba, counts[1] = 3;
        sectors[2] = (int32_t)img.placed["AAA/DAT/B.BIN"].lba, counts[2] = 1;
        sectors[3] = 300, counts[3] = 1;
        fileTableSetData(sectors, counts);
        ASSERT_EQ(pcCdReaderOpen(img.bin.c_str()), 0);
        gModRoot = dir + "/mods-" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
        pfsSetModAccess(&kFakeMods);
        gHotReload = 0;
        gTextFile = gClaimed = -1;
    }
    // The layers and the mod access are pointers held outside the fixture, so they are cleared
    // here, and the table goes back to zeros.
    void TearDown() override {
        pfsShutdown();
        pfsSetLayers(nullptr, nullptr);
        pfsSetModAccess(nullptr);
        pcCdReaderClose();
        int32_t sectors[FILE_COUNT] = {};
        uint16_t counts[FILE_COUNT] = {};
        fileTableSetData(sectors, counts);
    }
    // Puts the host's functions in the file table. The start's log lines are swallowed here, so
    // that a later capture holds only what the test itself causes.
    void wire() {
        testing::internal::CaptureStderr();
        pcCdTextInit(nullptr, nullptr);
        // The text layer's own lines come first: this disc holds no text files.
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_TRUE(err.ends_with("text: variant spa\n")) << err;
    }
    // Offset and count are in sectors, and a count of 0 asks for the whole file. The buffer starts
    // as 0xEE, so bytes the read never wrote can be told from the zeros it pads with.
    std::vector<uint8_t> readFile(int32_t file, int32_t offset, int32_t count, int32_t bufSectors) {
        std::vector<uint8_t> buf((size_t)bufSectors * 2048, 0xEE);
        int32_t done = 0;
        CD_READER.read(file, offset, count, buf.data(), &done);
        EXPECT_EQ(done, 1);
        return buf;
    }
    void putModFile(const std::string& rel, const std::vector<uint8_t>& bytes) {
        ASSERT_TRUE(discWriteFile(gModRoot + "/files/" + rel, bytes));
    }
    static std::string dir;
    static DiscImage img;
    static std::vector<uint8_t> a, b;
};
std::string CdHost::dir;
DiscImage CdHost::img;
std::vector<uint8_t> CdHost::a, CdHost::b;

// Gives the bytes as whole sectors hold them, with zeros after the data. A smaller n would cut the
// data instead.
std::vector<uint8_t> padTo(std::vector<uint8_t> v, size_t n) {
    v.resize(n, 0);
    return v;
}

// A disc position is minute, second and frame in BCD, 75 frames to the second, and counts from 150
// frames before sector 0. Sector 1731 becomes 1881 frames, which is 25 seconds and 6 frames, or
// 00:25:06. Sector -150 is therefore 00:00:00.
TEST(CdPositions, IntToPosAndBack) {
    struct Case {
        int sector;
        uint8_t m, s, f;
    } cases[] = {{0, 0x00, 0x02, 0x00}, {1731, 0x00, 0x25, 0x06}, {74, 0x00, 0x02, 0x74}, {4350, 0x01, 0x00, 0x00},
                 {240725, 0x53, 0x31, 0x50}, {-150, 0x00, 0x00, 0x00}};
    for (const Case& c : cases) {
        // The nines show up any field the conversion leaves unwritten, the track included, which
        // must become 0.
        CdlLOC p{9, 9, 9, 9};
        EXPECT_EQ(CdIntToPos(c.sector, &p), &p);
        EXPECT_EQ(p.minute, c.m) << c.sector;
        EXPECT_EQ(p.second, c.s) << c.sector;
        EXPECT_EQ(p.sector, c.f) << c.sector;
        EXPECT_EQ(p.track, 0);
        EXPECT_EQ(CdPosToInt(&p), c.sector);
    }
}

TEST_F(CdHost, HandlesKeepTheirOwnPositions) {
    CdHandle* x = cdHandleOpen(img.bin.c_str());
    CdHandle* y = cdHandleOpen(img.bin.c_str());
    ASSERT_TRUE(x && y);
    uint8_t bx[16], by[16];
    // A raw sector has 2352 bytes, of which 24 come before the user data. This is the start of the
    // volume descriptor in sector 16.
    ASSERT_EQ(cdHandleSeek(x, 2352 * 16 + 24), 0);
    ASSERT_EQ(cdHandleRead(x, bx, 6), 6);
    // This read falls between the two reads of x. With a shared position, x would go on from the
    // wrong place and the text below would not match.
    ASSERT_EQ(cdHandleRead(y, by, 12), 12);
    ASSERT_EQ(cdHandleRead(x, bx + 6, 2), 2);
    EXPECT_EQ(memcmp(bx, "\1CD001\1\0", 8), 0);
    const uint8_t sync[12] = {0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0};
    EXPECT_EQ(memcmp(by, sync, 12), 0);
    // The seek went to byte 24 of the sector, and the reads of 6 and 2 bytes moved it on to 32.
    EXPECT_EQ(x->pos, 2352 * 16 + 32);
    EXPECT_EQ(y->pos, 12);
    EXPECT_EQ(cdHandleSeek(x, -1), -1);
    cdHandleClose(x);
    cdHandleClose(y);

    // The engine's data reads leave the stream handle where the stream left it.
    ASSERT_EQ(cdHandleSeek(pcCdStreamHandle(), 1234), 0);
    readFile(1, 0, 3, 3);
    EXPECT_EQ(pcCdStreamHandle()->pos, 1234);
}

TEST_F(CdHost, DescriptorPathsAreDuplicated) {
    int fd = open(img.bin.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    std::string path = "/proc/self/fd/" + std::to_string(fd);
    CdHandle* h = cdHandleOpen(path.c_str());
    ASSERT_NE(h, nullptr);
    // The handle must own a descriptor of its own, because the caller closes the first one before
    // the read below.
    EXPECT_NE(h->fd, fd);
    close(fd);
    uint8_t raw[2352];
    EXPECT_EQ(pcXaReadFrame(h, 16, raw), 1);
    // The user data starts at byte 24 with the descriptor's type byte, so the name follows at byte
    // 25.
    EXPECT_EQ(memcmp(raw + 25, "CD001", 5), 0);
    cdHandleClose(h);
    // Digits followed by a letter are no descriptor number, so the path is refused rather than
    // read as 12.
    EXPECT_EQ(cdHandleOpen("/proc/self/fd/12x"), nullptr);
}

// The user bytes of whole sectors, read in batches with the gaps between them
// stepped over: a run that ends past the image names its first sector that
// is not whole.
TEST_F(CdHost, UserBytesOfSectorRuns) {
    CdHandle* h = cdHandleOpen(img.bin.c_str());
    ASSERT_NE(h, nullptr);
    // The whole raw image serves as the reference for each batch read below.
    std::vector<uint8_t> raw((size_t)img.sectors * 2352);
    ASSERT_EQ(cdHandleRead(h, raw.data(), raw.size()), (int64_t)raw.size());
    const int64_t end = img.sectors;
    // A read that succeeds must leave bad alone, hence the 99. For five sectors from end - 2, two
    // are whole and the first one lacking is end; a start before the image names itself.
    struct Case {
        int64_t first;
        int32_t count;
        int ok;
        int64_t bad;
    } cases[] = {{0, 1, 1, 99}, {16, 3, 1, 99}, {0, (int32_t)end, 1, 99}, {end - 1, 1, 1, 99}, {end - 2, 5, 0, end},
                 {end, 1, 0, end},  {-4, 1, 0, -4}};
    for (const Case& c : cases) {
        std::vector<uint8_t> got((size_t)c.count * 2048, 1);
        int64_t bad = 99;
        EXPECT_EQ(cdHandleReadUser(h, c.first, c.count, got.data(), &bad), c.ok) << c.first;
        EXPECT_EQ(bad, c.bad) << c.first;
        if (!c.ok) continue;
        // The position ends at the start of the next raw sector, not just after the last user
        // bytes.
        EXPECT_EQ(h->pos, (c.first + c.count) * 2352) << c.first;
        for (int32_t i = 0; i < c.count; i++)
            ASSERT_EQ(memcmp(got.data() + (size_t)i * 2048, raw.data() + (size_t)(c.first + i) * 2352 + 24, 2048), 0)
                << c.first << " sector " << i;
    }
    uint32_t lba = img.placed["AAA/DAT/A.BIN"].lba;
    std::vector<uint8_t> file(3 * 2048);
    // The place for the bad sector may be null. The comparison covers the file's 5000 bytes and
    // leaves out the padding of its last sector.
    ASSERT_EQ(cdHandleReadUser(h, lba, 3, file.data(), nullptr), 1);
    EXPECT_EQ(memcmp(file.data(), a.data(), a.size()), 0);
    cdHandleClose(h);
}

// An image cut short while the program has it open (a stick pulled out, a
// share dropped, the file cut): what it no longer holds reads short, in the
// program's own process, as a read past its end does; the first such read
// says once which file and why, and the image counts as lost until closed; a
// read past the end the image always had says nothing. Run in a child, so a
// signal fails the test rather than the run.
TEST_F(CdHost, AnImageCutWhileOpenReadsShortAndSaysSoOnce) {
    // The cut is made on a copy, because the other tests share the suite's image.
    const std::string cut = dir + "/cut.bin";
    ASSERT_TRUE(std::filesystem::copy_file(img.bin, cut));
    const int64_t keep = 20 * 2352 + 100;  // sector 20 is cut inside its user bytes
    // The results are gathered into one string and compared after the child is done. Each number
    // in it is the return value of one call, in order.
    const std::string said = withinDeadline([&] {
        std::string out;
        CdHandle* data = cdHandleOpen(cut.c_str());
        CdHandle* stream = cdHandleOpen(cut.c_str());
        if (!data || !stream) return std::string("not opened");
        const int64_t size = data->size;
        uint8_t raw[2352];
        std::vector<uint8_t> user(8 * 2048);
        int64_t bad = -1;
        testing::internal::CaptureStderr();
        // The last sector reads whole before the cut, so the later failures come from the cut
        // alone.
        out += std::to_string(cdHandleReadUser(data, size / 2352 - 1, 1, user.data(), &bad)) + " ";
        // Whether the image was lost: before the cut, after it, once closed.
        std::string lost = "lost " + std::to_string(cdHandleLost());
        if (truncate(cut.c_str(), keep) != 0) return std::string("not cut");
        // Sectors 16 to 19 lie wholly before the cut and still read.
        out += std::to_string(cdHandleReadUser(data, 16, 4, user.data(), &bad)) + " ";
        // Sectors 18 and 19 are whole, but 20 keeps only 100 of its 2352 bytes, so the run fails
        // and names 20.
        out += std::to_string(cdHandleReadUser(data, 18, 3, user.data(), &bad));
        out += " bad " + std::to_string(bad) + " ";
        // A seek past the new end still succeeds, and it is the read after it that gives 0 bytes.
        // Back at sector 20 the read gives the 100 bytes left.
        out += std::to_string(cdHandleSeek(stream, 30 * 2352)) + " ";
        out += std::to_string(cdHandleRead(stream, raw, sizeof raw)) + " ";
        out += std::to_string(cdHandleSeek(stream, 20 * 2352)) + " ";
        out += std::to_string(cdHandleRead(stream, raw, sizeof raw)) + "\n";
        out += testing::internal::GetCapturedStderr();
        // The loss belongs to the image and not to one handle. It is asked while both are open and
        // again after both are closed, when it is 0.
        lost += " " + std::to_string(cdHandleLost());
        cdHandleClose(data);
        cdHandleClose(stream);
        return out + lost + " " + std::to_string(cdHandleLost());
    });
    const std::string line = "[files] host cd: " + cut + " can no longer be read at byte " +
                             std::to_string(keep) + ": it has " + std::to_string(keep) + " bytes now, " +
                             std::to_string(img.sectors * 2352LL) +
                             " when it was opened (cut short, replaced, or its drive gone); reads from there on fail\n";
    // One line for several failed reads through two handles shows that the message is given once
    // for the image, not once per handle or read.
    EXPECT_EQ(said, "1 1 0 bad 20 0 0 0 100\n" + line + "lost 0 1 0");
}

// The same read past the end of an image that was always that short says
// nothing, and the image is not lost.
TEST_F(CdHost, AReadPastTheImagesEndIsNoLoss) {
    CdHandle* h = cdHandleOpen(img.bin.c_str());
    ASSERT_NE(h, nullptr);
    uint8_t raw[2352];
    int64_t bad = -1;
    testing::internal::CaptureStderr();
    EXPECT_EQ(cdHandleReadUser(h, img.sectors, 1, raw, &bad), 0);
    EXPECT_EQ(bad, (int64_t)img.sectors);
    // Ten bytes before the end, a full sector is asked for and 10 bytes come back, with no
    // message.
    EXPECT_EQ(cdHandleSeek(h, (int64_t)img.sectors * 2352 - 10), 0);
    EXPECT_EQ(cdHandleRead(h, raw, sizeof raw), 10);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(cdHandleLost(), 0);
    cdHandleClose(h);
}

TEST_F(CdHost, RawAndStreamSectorsOfAnXaFile) {
    uint32_t lba = img.placed["AAA/XA/M.XA"].lba;
    uint8_t raw[2352], user[2048];
    // The second sector of the file is read raw. Bytes 16 to 18 hold its file number, channel and
    // submode as the fixture set them, and the data starts at byte 24.
    ASSERT_EQ(pcXaReadFrame(pcCdStreamHandle(), (int32_t)lba + 1, raw), 1);
    EXPECT_EQ(raw[16], 1);
    EXPECT_EQ(raw[17], 5);
    EXPECT_EQ(raw[18], DISC_SM_AUDIO | DISC_SM_FORM2 | DISC_SM_REALTIME);
    std::vector<uint8_t> xa = discPattern(2324 * 2 + 2048, 3);
    EXPECT_EQ(memcmp(raw + 24, xa.data() + 2324, 2324), 0);
    // The stream read gives only the 2048 user bytes. Two sectors of 2324 bytes precede this one,
    // hence the offset 4648.
    ASSERT_EQ(cdReadStSector(pcCdStreamHandle(), (int32_t)lba + 2, user), 1);
    EXPECT_EQ(memcmp(user, xa.data() + 4648, 2048), 0);
    // The first sector past the image and a negative one both give 0 rather than ending the
    // program, unlike the engine's own read in the last test.
    EXPECT_EQ(pcXaReadFrame(pcCdStreamHandle(), (int32_t)img.sectors, raw), 0);
    EXPECT_EQ(cdReadStSector(pcCdStreamHandle(), -1, user), 0);
}

TEST_F(CdHost, DiscReadsAndWholeFileCounts) {
    wire();
    // With a count of 0 the length comes from the table, three sectors, so the 5000 bytes arrive
    // followed by zeros up to 6144.
    EXPECT_EQ(readFile(1, 0, 0, 3), padTo(a, 6144));
    // Sector offset 2 is byte 4096, which leaves 904 bytes of the file.
    std::vector<uint8_t> tail = readFile(1, 2, 1, 1);
    EXPECT_EQ(std::vector<uint8_t>(tail.begin(), tail.begin() + 904), std::vector<uint8_t>(a.begin() + 4096, a.end()));
    int32_t len = 0;
    uint8_t* disc = pcCdReadDiscFile(2, &len);
    // The buffer belongs to the caller, who frees it. The length is in whole sectors, and is the
    // same as the file's here only because the file fills its sector.
    ASSERT_NE(disc, nullptr);
    EXPECT_EQ(len, 2048);
    EXPECT_EQ(memcmp(disc, b.data(), 2048), 0);
    free(disc);
    // The first table entry is empty, and 2382 is the number the first virtual file would get, so
    // none of these names a file on the disc.
    for (int32_t bad : {-1, 0, 2382, 70000}) EXPECT_EQ(pcCdReadDiscFile(bad, &len), nullptr) << bad;
}

TEST_F(CdHost, WiringRunsOnceAndOnlyWithAnImage) {
    // SetUp has opened the image, so it is closed first to try the wiring without one. That
    // attempt must leave the table as it was and must not count as the one wiring.
    pcCdReaderClose();
    FileTableFuncs before = FILE_TABLE;
    pcCdTextInit(nullptr, nullptr);
    EXPECT_EQ(FILE_TABLE.exists, before.exists);
    ASSERT_EQ(pcCdReaderOpen(img.bin.c_str()), 0);
    EXPECT_EQ(pcCdReadDiscFile(1, nullptr), nullptr) << "not wired yet";
    wire();
    EXPECT_EQ(FILE_TABLE.exists, cdExists);
    // The second call prints nothing, since the wiring is already in place.
    testing::internal::CaptureStderr();
    pcCdTextInit(nullptr, nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    // Closing the reader puts back the functions the table had before, so they never point at a
    // host with no image.
    pcCdReaderClose();
    EXPECT_EQ(FILE_TABLE.exists, before.exists);
}

TEST_F(CdHost, VirtualFilesAnswerWithTheirLayeredSize) {
    wire();
    EXPECT_EQ(FILE_TABLE.exists(2382), 0);
    std::vector<uint8_t> v = discPattern(3000, 9);
    // Virtual files are numbered on from the end of the disc's table, the first being 2382.
    EXPECT_EQ(pfsAddVirtualFile(v.data(), (int32_t)v.size()), 2382);
    EXPECT_EQ(FILE_TABLE.exists(2382), 1);
    EXPECT_EQ(FILE_TABLE.exists(2383), 0);
    // 3000 bytes round up to two sectors. The file has no place on the disc, so its start sector
    // is 0 and the position at offset 5 is simply sector 5.
    EXPECT_EQ(FILE_TABLE.getSectorCount(2382), 2);
    EXPECT_EQ(FILE_TABLE.getSector(2382), 0);
    CdlLOC p{};
    FILE_TABLE.getPos(2382, 5, &p);
    EXPECT_EQ(CdPosToInt(&p), 5);
    std::vector<uint8_t> whole = padTo(v, 4096);
    // The read may write only the two sectors the file has. The third keeps its 0xEE, which would
    // show a write past the file's size.
    whole.resize(6144, 0xEE);
    EXPECT_EQ(readFile(2382, 0, 0, 3), whole) << "count 0 reads the layered size, two sectors";
    // The file has 952 bytes left after its first sector, but both sectors asked for are filled.
    std::vector<uint8_t> off1 = readFile(2382, 1, 2, 2);
    std::vector<uint8_t> want(v.begin() + 2048, v.end());
    EXPECT_EQ(off1, padTo(want, 4096)) << "bytes 2048-2999, then 3144 zeros";
    EXPECT_EQ(readFile(2382, 5, 1, 1), std::vector<uint8_t>(2048, 0)) << "past the end: all zeros";
    pfsClearVirtualFiles();
    EXPECT_EQ(FILE_TABLE.exists(2382), 0);
}

// With stage timing on, each engine read is timed: a disc read and one a
// layer serves, each one line on the "stage" channel.
TEST_F(CdHost, StageTimingTimesEveryRead) {
    wire();
    std::vector<uint8_t> v = discPattern(3000, 9);
    ASSERT_EQ(pfsAddVirtualFile(v.data(), (int32_t)v.size()), 2382);
    // The timing is reset after each change of the variable, here and below, so that the next read
    // goes by the new setting and the clock starts at 0.0.
    setenv("QZK_STAGE_TIMING", "1", 1);
    stageTimingReset();
    testing::internal::CaptureStderr();
    readFile(1, 0, 0, 3);
    readFile(2382, 1, 1, 1);
    std::string err = testing::internal::GetCapturedStderr();
    unsetenv("QZK_STAGE_TIMING");
    stageTimingReset();
    plogReset();
    pfsClearVirtualFiles();
    // The first read asks for count 0, yet its line gives 3 sectors and 6144 bytes: the log tells
    // what was read, not what was asked. The times vary from run to run, so only their form is
    // checked.
    std::regex want("^\\[stage\\] t=0\\.0 f=-?[0-9]+ read file=1 off=0 sectors=3 bytes=6144 src=disc ms=[0-9]+\\.[0-9]{3}\n"
                    "\\[stage\\] t=[0-9]+\\.[0-9] f=-?[0-9]+ read file=2382 off=1 sectors=1 bytes=2048 src=override "
                    "ms=[0-9]+\\.[0-9]{3}\n$");
    EXPECT_TRUE(std::regex_match(err, want)) << err;

    testing::internal::CaptureStderr();
    readFile(1, 0, 0, 3);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "off again";
}

TEST_F(CdHost, VirtualNumbersStopAt65535) {
    wire();
    uint8_t one = 1;
    int32_t last = -1;
    // Takes every number from 2382 to 65535, which is 63154 files, so the next one finds none
    // left.
    for (int32_t n = 2382; n <= 65535; n++) last = pfsAddVirtualFile(&one, 1);
    EXPECT_EQ(last, 65535);
    EXPECT_EQ(pfsAddVirtualFile(&one, 1), -1);
    EXPECT_EQ(pfsAddVirtualFile(nullptr, 1), -1);
}

TEST_F(CdHost, NamesAndNumbers) {
    wire();
    // Names leave out the top folder of the disc, while the lookup takes a path with or without
    // it.
    EXPECT_STREQ(pfsName(1), "DAT/A.BIN");
    EXPECT_EQ(pfsNumberOf("DAT/A.BIN"), 1);
    EXPECT_EQ(pfsNumberOf("AAA/DAT/A.BIN"), 1);
    EXPECT_EQ(pfsNumberOf("DAT/C.BIN"), -1);
    // A number gets its name by matching its start sector to a file on the disc. Sector 300 fits
    // two files, so file 3 stays unnamed.
    EXPECT_EQ(pfsName(3), nullptr) << "two files begin at its sector";
    EXPECT_EQ(pfsName(0), nullptr);
    EXPECT_EQ(pfsName(5000), nullptr);
    // Only files 1 and 2 count, as number 3 has no name and the disc's other files have no number
    // in the table.
    EXPECT_EQ(pfsFileCount(), 2);
}

TEST_F(CdHost, ModFileIsServedAndLoggedWhileTheDiscReadBypassesIt) {
    std::vector<uint8_t> m = discPattern(3000, 11);
    putModFile("DAT/A.BIN", m);
    // This one must not be served: mods are matched by name, and file 3, which starts at that
    // file's sector, has none.
    putModFile("SND/E1.VB", m);
    wire();
    testing::internal::CaptureStderr();
    // The sector count follows the mod's 3000 bytes and not the disc's three sectors, so the
    // engine asks for the right amount.
    EXPECT_EQ(FILE_TABLE.getSectorCount(1), 2);
    EXPECT_EQ(readFile(1, 0, 0, 2), padTo(m, 4096));
    EXPECT_EQ(FILE_TABLE.getSectorCount(3), 1) << "an unnamed number keeps its disc size";
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(log, "[files] override DAT/A.BIN from mods/mymod\n");
    int32_t len = 0;
    // This call reads under the layers, so it gives the disc's own three sectors while the mod's
    // file is in force.
    uint8_t* disc = pcCdReadDiscFile(1, &len);
    ASSERT_NE(disc, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(disc, disc + len), padTo(a, 6144));
    free(disc);
}

TEST_F(CdHost, ClashesWithOtherLayersAreLoggedOnce) {
    putModFile("DAT/A.BIN", discPattern(100, 1));
    putModFile("DAT/B.BIN", discPattern(100, 2));
    wire();
    gTextFile = 1;
    gClaimed = 2;
    pfsSetLayers(fakeText, fakeClaim);
    uint8_t gen[10] = {1, 2, 3};
    testing::internal::CaptureStderr();
    int src = -1;
    int32_t len = 0;
    // Each file is resolved twice, and the log below must still hold each message once.
    for (int i = 0; i < 2; i++) {
        // The text layer wins over the mod's file. For a file the image layer claims, the answer
        // is null with the disc as source, so the mod's file is passed over there too.
        EXPECT_EQ(pfsResolve(1, &len, 0, &src), kText);
        EXPECT_EQ(src, PFS_SRC_TEXT);
        EXPECT_EQ(pfsResolve(2, &len, 0, &src), nullptr);
        EXPECT_EQ(src, PFS_SRC_DISC);
    }
    // With the claim gone the mod's file counts again. It wins over the generated bytes, as the
    // length of 100 and not 10 shows.
    gClaimed = -1;
    pfsSetGenerated(2, gen, sizeof gen);
    for (int i = 0; i < 2; i++) {
        EXPECT_NE(pfsResolve(2, &len, 0, &src), nullptr);
        EXPECT_EQ(src, PFS_SRC_RAW);
        EXPECT_EQ(len, 100);
    }
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(log,
              "[files] override DAT/A.BIN from mods/mymod\n"
              "[files] DAT/A.BIN from mods/mymod ignored: the text layer handles this file\n"
              "[files] override DAT/B.BIN from mods/mymod\n"
              "[files] DAT/B.BIN from mods/mymod ignored: the image layer substitutes images in this file\n"
              "[files] DAT/B.BIN from mods/mymod replaces the file, so the content mods' additions to it are not served\n");
    // A disc read of the claimed file goes to the disc (the image layer patches it).
    gClaimed = 2;
    EXPECT_EQ(readFile(2, 0, 0, 1), b);
}

TEST_F(CdHost, GeneratedAndEmptyModFiles) {
    putModFile("DAT/B.BIN", {});
    wire();
    uint8_t gen[10] = {1, 2, 3};
    pfsSetGenerated(2, gen, sizeof gen);
    testing::internal::CaptureStderr();
    int src = -1;
    int32_t len = 0;
    // The empty mod file is refused and does not hide the layer below it, so the generated bytes
    // are served.
    EXPECT_NE(pfsResolve(2, &len, 0, &src), nullptr);
    EXPECT_EQ(src, PFS_SRC_GEN);
    EXPECT_EQ(len, 10);
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(log, "[files] " + gModRoot + "/files/DAT/B.BIN rejected: empty file\n");
    // Null bytes take the generated file away again, and the answer falls back to the disc.
    pfsSetGenerated(2, nullptr, 0);
    EXPECT_EQ(pfsResolve(2, &len, 0, &src), nullptr);
}

// A mod's disc file is taken from one byte to the limit of a file in the
// disc's form; an empty one, or one past the limit, is refused in a line and
// the disc's own file is served.
TEST_F(CdHost, AModsDiscFileIsTakenFromOneByteToTheLimit) {
    const std::string refused = "[files] " + gModRoot + "/files/DAT/B.BIN rejected: ";
    const struct {
        uint64_t size;
        bool served;      // the mod's file, or else the disc's
        std::string log;  // the mod that serves the file is said once
    } cases[] = {
        {0, false, refused + "empty file\n"},
        {1, true, "[files] override DAT/B.BIN from mods/mymod\n"},
        {FILE_DISC_FORM_MAX, true, ""},
        {FILE_DISC_FORM_MAX + 1ull, false,
         refused + "67108865 bytes, more than the 64 MB (67108864 bytes) a file in the disc's form may hold\n"},
    };
    // The same file is resized for each case, so hot reload is on and the clock moves a full
    // second each time; sooner than that, the old size would still be in force.
    qzktest::ReloadClock clock;
    gHotReload = 1;
    // The file must exist before the loop, because resizing does not create it.
    putModFile("DAT/B.BIN", {});
    wire();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        std::filesystem::resize_file(gModRoot + "/files/DAT/B.BIN", c.size);
        clock.advance(1.0);
        testing::internal::CaptureStderr();
        int src = -1;
        int32_t len = 0;
        const uint8_t* bytes = pfsResolve(2, &len, 1, &src);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.log);
        EXPECT_EQ(src, c.served ? PFS_SRC_RAW : PFS_SRC_DISC);
        EXPECT_EQ(bytes != nullptr, c.served);
        // The length is checked only where the mod's file is served; otherwise no bytes come back.
        if (c.served) {
            EXPECT_EQ((uint64_t)len, c.size);
        }
    }
}

TEST_F(CdHost, HotReloadRescansAtMostOnceASecond) {
    // The test moves this clock by hand, so the one second limit is tried without waiting.
    qzktest::ReloadClock clock;
    putModFile("DAT/A.BIN", discPattern(100, 1));
    gHotReload = 1;
    wire();
    testing::internal::CaptureStderr();
    EXPECT_EQ(FILE_TABLE.getSectorCount(1), 1);
    putModFile("DAT/A.BIN", discPattern(5000, 1));
    EXPECT_EQ(FILE_TABLE.getSectorCount(1), 1) << "checked less than a second ago";
    clock.advance(0.5);
    EXPECT_EQ(FILE_TABLE.getSectorCount(1), 1) << "checked half a second ago";
    // The two halves make one second since the last scan, so this query sees the new 5000 bytes,
    // three sectors. The query at half a second must not have started the wait again.
    clock.advance(0.5);
    EXPECT_EQ(FILE_TABLE.getSectorCount(1), 3);
    int32_t len = 0;
    EXPECT_NE(pfsResolve(1, &len, 0, nullptr), nullptr);
    EXPECT_EQ(len, 5000);
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(log, "[files] override DAT/A.BIN from mods/mymod\n") << "the same mod is announced once";
}

TEST_F(CdHost, ControlCallsArmTheMovieReplacement) {
    // These are static because the hooks are plain function pointers, and a lambda that captures
    // cannot become one. They are set again by hand, since a static keeps its value if the test is
    // repeated.
    static int32_t armed;
    static int stops;
    armed = -1;
    stops = 0;
    static const VideoModHooks hooks = {[](int32_t s) { armed = s; return s == 1731 ? 1 : 0; }, [] { stops++; },
                                        [](void*, int32_t, uint8_t*) { return 0; },
                                        [](void*, int16_t*, int) { return 0; }};
    // With no hooks set, the control call must still succeed.
    EXPECT_EQ(CdControl(CdlSetloc, nullptr, nullptr), 1);
    pcCdSetVideoMod(&hooks);
    EXPECT_EQ(CdControl(CdlSetloc, nullptr, nullptr), 1);
    EXPECT_EQ(armed, -1) << "no parameter: nothing happens";
    CdlLOC loc;
    CdIntToPos(1731, &loc);
    EXPECT_EQ(CdControlB(CdlSetloc, (uint8_t*)&loc, nullptr), 1);
    // The hook gets a plain sector number, so the position was turned back from BCD on the way.
    EXPECT_EQ(armed, 1731);
    EXPECT_EQ(CdControl(CdlPause, nullptr, nullptr), 1);
    EXPECT_EQ(stops, 1);
    EXPECT_EQ(CdControl(CdlSetmode, nullptr, nullptr), 1);
    EXPECT_EQ(CdRead2(CdlModeRT | CdlModeStream), 1);
    // After the hooks are taken away a pause still succeeds but reaches no one, so the count stays
    // at 1.
    pcCdSetVideoMod(nullptr);
    EXPECT_EQ(CdControl(CdlPause, nullptr, nullptr), 1);
    EXPECT_EQ(stops, 1);
    EXPECT_EQ(CdInit(), 1);
    EXPECT_EQ(CdSetDebug(3), 0);
    EXPECT_EQ(cdIsBusy(), 0);
}

// In the program run for a death test: its image folder goes when the read
// ends it.
void endInFreshProgram(const std::string& dir, uint8_t* buf) {
    // The folder is static because the exit handler cannot capture, and it must still exist when
    // the handler runs.
    static std::string folder;
    folder = dir;
    // This must be registered before the read, which does not return: it ends the program, and the
    // suite's own clean-up is then not reached.
    atexit([] { discRemoveTree(folder); });
    cdRead(4, 0, 0, buf, nullptr);
}

TEST_F(CdHost, UnreadableSectorsAndNoImageEndTheProgram) {
    wire();
    int32_t sectors[FILE_COUNT] = {};
    uint16_t counts[FILE_COUNT] = {};
    // File 4 starts at the image's last sector and claims two, so its first sector reads and the
    // second, numbered img.sectors, is the one named in the message.
    sectors[4] = (int32_t)img.sectors - 1, counts[4] = 2;
    std::vector<uint8_t> buf(4096);
    FileTableFuncs host = FILE_TABLE;
    // The fixture's table is copied, because the tables are global and the test replaces them; the
    // copy goes back at the end.
    std::vector<int32_t> oldSectors(FILE_SECTORS, FILE_SECTORS + FILE_COUNT);
    std::vector<uint16_t> oldCounts(FILE_SECTOR_COUNTS, FILE_SECTOR_COUNTS + FILE_COUNT);
    // The reader is closed and opened again around the new table. The host's functions were saved
    // before this, since closing puts the earlier ones back.
    pcCdReaderClose();
    fileTableSetData(sectors, counts);
    ASSERT_EQ(pcCdReaderOpen(img.bin.c_str()), 0);
    EXPECT_EQ(host.exists, cdExists);
    // The test program runs again for each ending (a plain fork of a process
    // whose earlier tests left sound threads running may hang on their locks),
    // and makes its image in a folder of its own.
    std::string want = "host cd: sector " + std::to_string(img.sectors) + " not readable from /.*/cd\\.bin";
    qzktest::ThreadsafeDeaths deaths;
    EXPECT_EXIT(endInFreshProgram(dir, buf.data()), ::testing::ExitedWithCode(1), want);
    // Now no image is open, so the same read must end with a message of its own and not with that
    // of an unreadable sector.
    pcCdReaderClose();
    EXPECT_EXIT(endInFreshProgram(dir, buf.data()), ::testing::ExitedWithCode(1), "host cd: no image open");
    fileTableSetData(oldSectors.data(), oldCounts.data());
}

}  // namespace
