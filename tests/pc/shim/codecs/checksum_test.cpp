/*
 * Checks the CRC-32 and Adler-32 routines against known values, against a plain sum and against
 * python's zlib. The long inputs are also split at several points, so that the update calls must
 * carry the state over from a first piece. Each test builds its own inputs and shares nothing with
 * the others.
 */
#include "pc/checksum.h"

#include "pc/shim/codec_tools.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using codec_test::Bytes;

struct Vector {
    const char* text;
    uint32_t crc;
    uint32_t adler;
};

TEST(Checksum, KnownVectors) {
    // Empty input leaves the starting values, 0 for the CRC and 1 for Adler. For "a" (0x61) both
    // Adler sums become 0x62, hence 0x00620062.
    const Vector cases[] = {
        {"", 0x00000000u, 0x00000001u},
        {"a", 0xE8B7BE43u, 0x00620062u},
        {"123456789", 0xCBF43926u, 0x091E01DEu},
        {"The quick brown fox jumps over the lazy dog", 0x414FA339u, 0x5BDC0FDAu},
    };
    for (const Vector& v : cases) {
        EXPECT_EQ(crc32Of(v.text, strlen(v.text)), v.crc) << v.text;
        EXPECT_EQ(adler32Of(v.text, strlen(v.text)), v.adler) << v.text;
    }
}

// Per-byte modulo: the plain definition the deferred-modulo loop must match.
uint32_t adlerPlain(const Bytes& b) {
    uint32_t s1 = 1, s2 = 0;
    for (uint8_t v : b) {
        s1 = (s1 + v) % 65521;
        s2 = (s2 + s1) % 65521;
    }
    // Both sums stay below 65521 and so fit 16 bits each: s2 goes in the high half without losing
    // bits or touching s1.
    return s2 << 16 | s1;
}

TEST(Checksum, LongRunsAndPiecesAgreeWithWholeAndPlainSums) {
    // All 0xFF bytes push both sums to their largest before each modulo.
    Bytes ones(200000, 0xFF);
    Bytes mixed = codec_test::noise(100003, 7);
    for (const Bytes* b : {&ones, &mixed}) {
        EXPECT_EQ(adler32Of(b->data(), b->size()), adlerPlain(*b));
        for (size_t cut : {size_t(1), size_t(3), size_t(5552), size_t(77777)}) {
            EXPECT_EQ(crc32Update(crc32Of(b->data(), cut), b->data() + cut, b->size() - cut), crc32Of(b->data(), b->size()));
            EXPECT_EQ(adler32Update(adler32Of(b->data(), cut), b->data() + cut, b->size() - cut),
                      adler32Of(b->data(), b->size()));
        }
    }
}

TEST(Checksum, MatchesPythonZlib) {
    std::string py = codec_test::pythonWith("zlib");
    if (py.empty()) GTEST_SKIP() << "python3 with zlib not found";
    codec_test::TempDir dir;
    Bytes b = codec_test::noise(300001, 99);
    codec_test::writeFile(dir.file("in.bin"), b);
    std::string out;
    ASSERT_EQ(codec_test::run(py + " -c 'import zlib,sys; d=open(sys.argv[1],\"rb\").read(); print(zlib.crc32(d), "
                                   "zlib.adler32(d))' " + dir.file("in.bin"), &out), 0) << out;
    char expect[64];
    // The format copies python's print: two decimal numbers, one space, one newline.
    snprintf(expect, sizeof expect, "%u %u\n", crc32Of(b.data(), b.size()), adler32Of(b.data(), b.size()));
    EXPECT_EQ(out, expect);
}

}  // namespace
