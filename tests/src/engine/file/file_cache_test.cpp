// The file cache over a fake reader: loading pace, ageing, eviction order and
// its ties, the host drain and its log lines, entries and freeing.
#include "fixtures/death_style.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>

#include "engine/file.h"

namespace {

int32_t gTime = 0;
int32_t now() { return gTime; }
std::map<int32_t, int32_t> gCounts;
int gReads = 0;

int fakeExists(int32_t f) { return gCounts.count(f) ? 1 : 0; }
int32_t fakeCount(int32_t f) { return gCounts.count(f) ? gCounts[f] : 0; }
int32_t fakeSector(int32_t f) { return 1000 + f; }
void fakePos(int32_t, int32_t, CdlLOC*) {}
// Each sector's bytes are its file number and sector index.
void fakeRead(int32_t file, int32_t offset, int32_t count, void* buffer, int32_t* done) {
    gReads++;
    uint8_t* b = (uint8_t*)buffer;
    for (int32_t s = 0; s < count; s++)
        for (int i = 0; i < 2048; i += 4) {
            uint32_t v = ((uint32_t)file << 16) | (uint32_t)(offset + s);
            memcpy(b + (size_t)s * 2048 + i, &v, 4);
        }
    if (done) *done = 1;
}

class FileCacheTest : public ::testing::Test {
protected:
    void SetUp() override {
        savedTable = FILE_TABLE;
        savedRead = CD_READER.read;
        FILE_TABLE = FileTableFuncs{fakeExists, fakeCount, fakeSector, fakePos};
        CD_READER.read = fakeRead;
        fileCacheSetClock(now);
        pcFileCacheInstall();
        gTime = 100;
        gReads = 0;
        gCounts.clear();
        for (int32_t f = 1; f <= 200; f++) gCounts[f] = 1 + f % 3;
    }
    void TearDown() override {
        FILE_CACHE.freeAll();
        FILE_CACHE.pending = 0;
        FILE_TABLE = savedTable;
        CD_READER.read = savedRead;
        fileCacheSetClock(nullptr);
    }
    // Loads files one frame apart, so their last uses differ.
    void loadAll(int32_t first, int32_t last) {
        for (int32_t f = first; f <= last; f++, gTime++) ASSERT_NE(FILE_CACHE.load(f), nullptr);
    }
    const FileSlot* slotOf(int32_t f) {
        for (const FileSlot& s : FILE_CACHE.slots)
            if (s.file == f) return &s;
        return nullptr;
    }
    FileTableFuncs savedTable;
    void (*savedRead)(int32_t, int32_t, int32_t, void*, int32_t*);
};

TEST_F(FileCacheTest, AFileNeedsTwoUpdatesAndStepModeNeedsNPlusOneFrames) {
    for (int32_t f : {10, 11, 12}) FILE_CACHE.request(f);
    EXPECT_EQ(FILE_CACHE.pending, 1);
    int frames = 0;
    while (FILE_CACHE.isLoading(10) || FILE_CACHE.isLoading(11) || FILE_CACHE.isLoading(12)) {
        updateFileCache();
        frames++;
    }
    EXPECT_EQ(frames, 4) << "three files, one game update per frame";
    EXPECT_EQ(FILE_CACHE.pending, 1);
    updateFileCache();
    EXPECT_EQ(FILE_CACHE.pending, 0);
    EXPECT_EQ(gReads, 3);
    uint32_t v;
    memcpy(&v, slotOf(11)->data + 2048 * 2, 4);
    EXPECT_EQ(v, (11u << 16) | 2u);
}

TEST_F(FileCacheTest, TheHostDrainLoadsAFullQueueWithinOneFrame) {
    for (int32_t f = 1; f <= 64; f++) FILE_CACHE.request(f);
    FILE_CACHE.update();
    for (int32_t f = 1; f <= 64; f++) EXPECT_EQ(slotOf(f)->state, FILE_SLOT_READY) << f;
    EXPECT_EQ(FILE_CACHE.pending, 0);
}

TEST_F(FileCacheTest, The65thFileEvictsTheLeastRecentlyUsed) {
    loadAll(1, 64);
    FILE_CACHE.isLoading(1);  // used again: file 2 is now the oldest
    testing::internal::CaptureStderr();
    FILE_CACHE.request(65);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[stage] file cache full (64 slots): file 2 evicted to make room for file 65\n");
    EXPECT_EQ(slotOf(2), nullptr);
    EXPECT_EQ(slotOf(65)->state, FILE_SLOT_REQUESTED);
}

TEST_F(FileCacheTest, EvictionTies) {
    struct Case {
        const char* what;
        std::vector<std::pair<int32_t, int32_t>> files;  // file, sectors (all used at one time)
        int32_t victim;
    } cases[] = {
        {"larger file first", {{20, 1}, {21, 5}, {22, 2}}, 21},
        {"equal size: the later slot", {{20, 3}, {21, 3}, {22, 1}}, 21},
    };
    for (const Case& c : cases) {
        for (auto [f, n] : c.files) gCounts[f] = n;
        for (auto [f, n] : c.files) ASSERT_NE(FILE_CACHE.load(f), nullptr);
        gTime++;
        loadAll(100, 100 + 63 - (int32_t)c.files.size());
        testing::internal::CaptureStderr();
        FILE_CACHE.request(199);
        testing::internal::GetCapturedStderr();
        for (auto [f, n] : c.files) EXPECT_EQ(slotOf(f) == nullptr, f == c.victim) << c.what << " file " << f;
        FILE_CACHE.freeAll();
    }
}

TEST_F(FileCacheTest, FilesUsedInTheFutureOrStillLoadingAreNeverEvicted) {
    loadAll(1, 64);
    for (FileSlot& s : FILE_CACHE.slots) s.lastUsed = gTime + 5;
    testing::internal::CaptureStderr();
    FILE_CACHE.request(65);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[stage] file cache full (64 slots, none loaded to evict): file 65 not queued, it will be asked for again\n");
    EXPECT_EQ(slotOf(65), nullptr);
    FILE_CACHE.freeAll();

    for (int32_t f = 1; f <= 64; f++) FILE_CACHE.request(f);
    testing::internal::CaptureStderr();
    FILE_CACHE.request(65);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("none loaded to evict"), std::string::npos);
    FILE_CACHE.update();
    testing::internal::CaptureStderr();
    EXPECT_NE(FILE_CACHE.load(65), nullptr) << "queued once a slot is ready";
    testing::internal::GetCapturedStderr();
}

TEST_F(FileCacheTest, TouchedMarkedFilesAgeBeforeFilesUsedSince) {
    loadAll(1, 10);
    FILE_CACHE.markCached();
    gTime += 100;
    loadAll(11, 64);
    FILE_CACHE.touchMarked();  // files 1-10 now read as used 10 frames ago
    for (int32_t f = 11; f <= 64; f++) FILE_CACHE.isLoading(f);
    EXPECT_EQ(slotOf(5)->lastUsed, gTime - 10);
    EXPECT_EQ(slotOf(5)->marked, 0);
    testing::internal::CaptureStderr();
    FILE_CACHE.request(65);
    std::string log = testing::internal::GetCapturedStderr();
    int victim = 0;
    ASSERT_EQ(sscanf(log.c_str(), "[stage] file cache full (64 slots): file %d", &victim), 1) << log;
    EXPECT_LE(victim, 10);
}

TEST_F(FileCacheTest, Freeing) {
    FILE_CACHE.request(7);
    updateFileCache();
    ASSERT_EQ(slotOf(7)->state, FILE_SLOT_READING);
    FILE_CACHE.free(7);
    EXPECT_NE(slotOf(7), nullptr) << "a file still reading stays cached";
    updateFileCache();
    FILE_CACHE.free(7);
    EXPECT_EQ(slotOf(7), nullptr);

    loadAll(1, 5);
    uintptr_t lowest = UINTPTR_MAX, highestEnd = 0;
    for (int32_t f = 1; f <= 5; f++) {
        uintptr_t d = (uintptr_t)slotOf(f)->data;
        lowest = std::min(lowest, d);
        highestEnd = std::max(highestEnd, d + 32 + (uintptr_t)gCounts[f] * 2048);
    }
    FILE_CACHE.freeFrom((const void*)(highestEnd + 1));
    for (int32_t f = 1; f <= 5; f++) EXPECT_NE(slotOf(f), nullptr) << "every block ends below the address";
    FILE_CACHE.freeFrom((const void*)highestEnd);
    int held = 0;
    for (int32_t f = 1; f <= 5; f++) held += slotOf(f) != nullptr;
    EXPECT_EQ(held, 4) << "the block ending at the address goes";
    FILE_CACHE.freeFrom((const void*)(lowest - 1));
    for (int32_t f = 1; f <= 5; f++) EXPECT_EQ(slotOf(f), nullptr) << "below every block frees all";
    FILE_CACHE.request(8);
    FILE_CACHE.freeAll();
    EXPECT_EQ(slotOf(8), nullptr) << "free all also clears requested slots";
}

TEST_F(FileCacheTest, EntriesByKey) {
    gCounts[460] = 17;
    uint8_t* data = FILE_CACHE.load(460);
    ASSERT_NE(data, nullptr);
    uint32_t table[4] = {16, 100, 2000, 30000};
    memcpy(data, table, sizeof table);
    EXPECT_EQ(FILE_CACHE.getEntry(fileEntryKey(460, 3)), data + 30000);
    EXPECT_EQ(FILE_CACHE.getArchiveEntry(2, data), data + 2000);
    EXPECT_EQ(FILE_CACHE.getArchiveEntry(65536 + 1, data), data + 100);
    // The faults found are kept for the whole run, so another test may have
    // found these: they are read in a process of their own, which fails when a
    // check in it does.
    qzktest::ThreadsafeDeaths deaths;
    EXPECT_EXIT(
        {
            // Read as a screen reads them, some at its start and the rest
            // every frame as it draws: each faulty entry stays none, and the
            // file's faulty entries are named in one line with their count,
            // once (at the run's end).
            uint32_t far = 17 * 2048;
            memcpy(data + 4, &far, 4);
            far = 17 * 2048 + 4;
            memcpy(data + 12, &far, 4);
            testing::internal::CaptureStderr();
            EXPECT_EQ(FILE_CACHE.getEntry(fileEntryKey(460, 3)), nullptr);
            for (int frame = 0; frame < 3; frame++) {
                EXPECT_EQ(FILE_CACHE.getEntry(fileEntryKey(460, 17 * 512)), nullptr);
                EXPECT_EQ(FILE_CACHE.getEntry(fileEntryKey(460, 1)), nullptr);
            }
            std::string log = testing::internal::GetCapturedStderr();
            EXPECT_EQ(log, "") << "said before the run ends";
            testing::internal::CaptureStderr();
            fileCacheSayFaults();
            fileCacheSayFaults();
            log = testing::internal::GetCapturedStderr();
            EXPECT_EQ(log,
                      "file cache: 3 entries of file 460 lie outside its 34816 bytes (1, 3, 8704); they read as none "
                      "(said once)\n");
            // One faulty entry alone.
            testing::internal::CaptureStderr();
            EXPECT_EQ(FILE_CACHE.getEntry(fileEntryKey(460, 8705)), nullptr);
            EXPECT_EQ(FILE_CACHE.getEntry(fileEntryKey(460, 1)), nullptr);
            fileCacheSayFaults();
            log = testing::internal::GetCapturedStderr();
            EXPECT_EQ(log,
                      "file cache: entry 8705 of file 460 lies outside its 34816 bytes; it reads as none "
                      "(said once)\n");
            // A long run of them names the first few and counts the rest.
            testing::internal::CaptureStderr();
            for (uint32_t e = 8719; e >= 8710; e--)
                EXPECT_EQ(FILE_CACHE.getEntry(fileEntryKey(460, e)), nullptr);
            fileCacheSayFaults();
            log = testing::internal::GetCapturedStderr();
            EXPECT_EQ(log,
                      "file cache: 10 entries of file 460 lie outside its 34816 bytes (8710, 8711, 8712, 8713, 8714, "
                      "8715, 8716, 8717 and 2 more); they read as none (said once)\n");
            EXPECT_EQ(FILE_CACHE.getEntry(fileEntryKey(460, 2)), data + 2000)
                << "good entries of the file still read";
            exit(testing::Test::HasFailure() ? 1 : 0);
        },
        testing::ExitedWithCode(0), "");
}

// The last slot of a file's offset table and its last byte are entries; a
// slot or an offset one byte further is not.
TEST_F(FileCacheTest, TheLastSlotAndTheLastByteOfAFileAreEntries) {
    gCounts[460] = 17;
    uint8_t* data = FILE_CACHE.load(460);
    ASSERT_NE(data, nullptr);
    const uint32_t size = 17 * 2048, last = size / 4 - 1;
    const uint32_t offsets[2] = {size - 1, size};
    memcpy(data + 4 * (size_t)last, &offsets[0], 4);
    memcpy(data + 4, &offsets[1], 4);
    EXPECT_EQ(FILE_CACHE.getEntry(fileEntryKey(460, last)), data + size - 1);
    // Their lines are another test's (an earlier one may have said them).
    testing::internal::CaptureStderr();
    EXPECT_EQ(FILE_CACHE.getEntry(fileEntryKey(460, last + 1)), nullptr);
    EXPECT_EQ(FILE_CACHE.getEntry(fileEntryKey(460, 1)), nullptr);
    fileCacheSayFaults();
    testing::internal::GetCapturedStderr();
}

// In a process of its own (the faults found are kept for the whole run): the
// files' faulty entries are said when the run ends, one line a file however
// many reads found them; past 64 faulty entries the files are said at once,
// then that further ones go unnamed, and nothing more is said.
TEST_F(FileCacheTest, FaultyEntriesAreSaidAtTheRunsEndAndPastSixtyFourAtOnce) {
    qzktest::ThreadsafeDeaths deaths;
    gCounts[460] = 17;
    EXPECT_EXIT(
        {
            FILE_CACHE.getEntry(fileEntryKey(460, 9001));
            FILE_CACHE.getEntry(fileEntryKey(7, 2000));
            for (int frame = 0; frame < 3; frame++) FILE_CACHE.getEntry(fileEntryKey(460, 9000));
            exit(0);
        },
        testing::ExitedWithCode(0),
        "^file cache: 2 entries of file 460 lie outside its 34816 bytes \\(9000, 9001\\); they read as none \\(said "
        "once\\)\n"
        "file cache: entry 2000 of file 7 lies outside its 4096 bytes; it reads as none \\(said once\\)\n$");
    EXPECT_EXIT(
        {
            for (uint32_t e = 9000; e < 9040; e++) FILE_CACHE.getEntry(fileEntryKey(460, e));
            for (uint32_t e = 2000; e < 2024; e++) FILE_CACHE.getEntry(fileEntryKey(7, e));
            fprintf(stderr, "64 kept\n");
            FILE_CACHE.getEntry(fileEntryKey(8, 3000));
            FILE_CACHE.getEntry(fileEntryKey(8, 3001));
            exit(0);
        },
        testing::ExitedWithCode(0),
        "^64 kept\n"
        "file cache: 40 entries of file 460 lie outside its 34816 bytes \\(9000, 9001, 9002, 9003, 9004, 9005, 9006, "
        "9007 and 32 more\\); they read as none \\(said once\\)\n"
        "file cache: 24 entries of file 7 lie outside its 4096 bytes \\(2000, 2001, 2002, 2003, 2004, 2005, 2006, 2007 "
        "and 16 more\\); they read as none \\(said once\\)\n"
        "file cache: more than 64 faulty entries; further ones are not named\n$");
}

// A pointer into a cached file reaches to the file's end (its sectors), and
// one outside every file, or into a freed one, is held by none.
TEST_F(FileCacheTest, TheSpanOfAPointerEndsWithItsFile) {
    uint8_t* data = FILE_CACHE.load(7);  // two sectors
    ASSERT_NE(data, nullptr);
    int32_t file = 0;
    int64_t offset = 0;
    EXPECT_EQ(fileCacheSpan(data + 100, &file, &offset), 2 * 2048 - 100);
    EXPECT_EQ(file, 7);
    EXPECT_EQ(offset, 100);
    EXPECT_EQ(fileCacheSpan(data + 2 * 2048 - 1, &file, &offset), 1);
    EXPECT_EQ(fileCacheSpan(&gTime, &file, &offset), -1);
    FILE_CACHE.free(7);
    EXPECT_EQ(fileCacheSpan(data + 100, &file, &offset), -1);
}

TEST_F(FileCacheTest, NumbersTheCacheCannotHold) {
    testing::internal::CaptureStderr();
    for (int32_t f : {0, -3, 70000, 500}) {
        EXPECT_EQ(FILE_CACHE.isLoading(f), 0) << f;
        EXPECT_EQ(FILE_CACHE.load(f), nullptr) << f;
    }
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("file cache: file 0 cannot be cached"), std::string::npos);
    EXPECT_EQ(FILE_CACHE.pending, 0);
}

TEST_F(FileCacheTest, TheBlockKeepsTheSizeItWasMadeFor) {
    FILE_CACHE.request(30);
    gCounts[30] = 50;  // a layered file grew before the read started
    FILE_CACHE.update();
    EXPECT_EQ(slotOf(30)->state, FILE_SLOT_READY);
    EXPECT_EQ(gReads, 1);
}

}  // namespace
