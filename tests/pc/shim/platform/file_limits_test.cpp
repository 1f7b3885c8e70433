// The one reader of whole files holds each kind to its limit: a file of
// exactly the limit is read whole, one byte more is refused by its size with
// the kind's words, and a sparse file of 1 GB is refused before any of it is
// taken into memory.
#include "pc/file_limits.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "fixtures/child_deadline.h"
#include "pc/shim/codec_tools.h"

namespace {

using codec_test::TempDir;

// A file of size zero bytes that takes no room on the disk.
std::string sparse(const TempDir& t, const std::string& name, uint64_t size) {
    const std::string path = t.file(name);
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    EXPECT_GE(fd, 0) << path;
    EXPECT_EQ(0, ftruncate(fd, (off_t)size)) << path;
    close(fd);
    return path;
}

struct Kind {
    int kind;
    uint32_t limit;
    const char* words;  // the refusal after the size
};

const Kind kKinds[] = {
    {FILE_DATA_TEXT, FILE_DATA_TEXT_MAX, "more than the 4 MB (4194304 bytes) a data file may hold"},
    {FILE_JSON, FILE_JSON_MAX, "more than the 32 MB (33554432 bytes) a JSON document may hold"},
    {FILE_MOD_JSON, FILE_MOD_JSON_MAX, "more than the 1 MB (1048576 bytes) a mod.json may hold"},
    {FILE_PICTURE, FILE_PICTURE_MAX, "more than the 64 MB (67108864 bytes) a picture may hold"},
    {FILE_CARD_FACE, FILE_CARD_FACE_MAX, "more than the 1 MB (1048576 bytes) a card's face may hold"},
    {FILE_MODEL, FILE_MODEL_MAX, "more than the 64 MB (67108864 bytes) a model's file may hold"},
    {FILE_DISC_FORM, FILE_DISC_FORM_MAX, "more than the 64 MB (67108864 bytes) a file in the disc's form may hold"},
    {FILE_SETTINGS, FILE_SETTINGS_MAX, "more than the 4 MB (4194304 bytes) a settings file may hold"},
};

TEST(FileLimits, EveryKindReadsItsLimitWholeAndRefusesOneByteMoreBySize) {
    static_assert(sizeof kKinds / sizeof *kKinds == FILE_KIND_COUNT, "every kind is in the table");
    TempDir t;
    for (const Kind& k : kKinds) {
        EXPECT_EQ(fileLimit(k.kind), k.limit);
        for (const uint64_t size : {(uint64_t)k.limit, (uint64_t)k.limit + 1}) {
            SCOPED_TRACE(std::string(k.words) + ", " + std::to_string(size) + " bytes");
            const std::string path = sparse(t, "f", size);
            uint8_t* bytes = reinterpret_cast<uint8_t*>(1);
            size_t len = 7;
            char why[200] = "left";
            errno = 0;
            const int got = fileReadWhole(path.c_str(), k.kind, &bytes, &len, why, sizeof why);
            if (size <= k.limit) {
                EXPECT_EQ(got, 1) << why;
                ASSERT_NE(bytes, nullptr);
                EXPECT_EQ(len, size);
                EXPECT_EQ(bytes[size], 0) << "a NUL after the bytes";
                EXPECT_STREQ(why, "");
            } else {
                EXPECT_EQ(got, -1);
                EXPECT_EQ(errno, EFBIG);
                EXPECT_EQ(bytes, nullptr);
                EXPECT_EQ(len, 0u);
                EXPECT_EQ(std::string(why), std::to_string(size) + " bytes, " + k.words);
            }
            free(bytes);
        }
    }
    // Nothing there is no refusal; a missing path is said by its result alone.
    uint8_t* bytes = nullptr;
    char why[200] = "left";
    EXPECT_EQ(fileReadWhole(t.file("none").c_str(), FILE_JSON, &bytes, nullptr, why, sizeof why), 0);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_STREQ(why, "");
    EXPECT_EQ(bytes, nullptr);
}

// A sparse file of 1 GB of each kind, read in a child of its own: refused by
// its size, and the child's peak memory grows by no more than a small part of
// it (a read that took it whole would grow it by the whole gigabyte).
TEST(FileLimits, AGigabyteFileIsRefusedWithoutTakingItIntoMemory) {
    TempDir t;
    const std::string path = sparse(t, "huge", (uint64_t)1 << 30);
    for (const Kind& k : kKinds) {
        SCOPED_TRACE(k.words);
        const std::string said = withinDeadline([&] {
            struct rusage before, after;
            getrusage(RUSAGE_SELF, &before);
            uint8_t* bytes = nullptr;
            char why[200] = "";
            const int got = fileReadWhole(path.c_str(), k.kind, &bytes, nullptr, why, sizeof why);
            free(bytes);
            getrusage(RUSAGE_SELF, &after);
            const long grew = (after.ru_maxrss - before.ru_maxrss) / 1024;  // in MB
            return std::to_string(got) + " " + why + " | " +
                   (grew < 64 ? std::string("grew less than 64 MB") : "grew " + std::to_string(grew) + " MB");
        });
        EXPECT_EQ(said, "-1 1073741824 bytes, " + std::string(k.words) + " | grew less than 64 MB");
    }
}

}  // namespace
