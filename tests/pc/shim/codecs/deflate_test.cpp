#include "pc/deflate.h"

#include "pc/png_read.h"

#include "pc/shim/codec_tools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include "qzk_test_paths.h"

namespace {

using codec_test::append;
using codec_test::Bytes;

Bytes deflated(const Bytes& src) {
    Buf b{};
    EXPECT_EQ(deflateZlib(src.data(), src.size(), &b), 0);
    EXPECT_EQ(b.bad, 0);
    Bytes out(b.p, b.p + b.n);
    bufFree(&b);
    return out;
}

// Our inflater gives `src` back from the zlib stream `z`.
void expectInflatesTo(const Bytes& z, const Bytes& src) {
    ASSERT_GE(z.size(), 6u);
    Bytes back(src.size() + 1);
    size_t len = 0;
    ASSERT_EQ(pngInflate(z.data() + 2, z.size() - 6, back.data(), back.size(), &len), 0);
    back.resize(len);
    EXPECT_EQ(back, src);
}


Bytes slice(const Bytes& b, size_t from, size_t n) { return Bytes(b.begin() + long(from), b.begin() + long(from + n)); }

// Inputs shaped to reach each rule of the match search.
std::vector<std::pair<std::string, Bytes>> craftedInputs() {
    std::vector<std::pair<std::string, Bytes>> in;
    Bytes x = codec_test::noise(40, 1);
    // At X a `near`-byte match sits behind, and at X + 1 a 39-byte one: with
    // 15 the lookahead must turn it down for a literal and the longer match;
    // 16 is taken at once.
    for (size_t near : {size_t(15), size_t(16)}) {
        Bytes lazy = codec_test::noise(100, 2);
        append(lazy, slice(x, 0, near));
        lazy.push_back(uint8_t(x[near] ^ 0x55));
        append(lazy, codec_test::noise(100, 3));
        append(lazy, slice(x, 1, 39));
        append(lazy, codec_test::noise(100, 4));
        append(lazy, x);
        append(lazy, codec_test::noise(100, 5));
        in.push_back({"lazy_" + std::to_string(near), lazy});
    }
    // Three-byte matches at distances 4096 and 4097, and equal lengths at
    // two distances (the nearest must win).
    Bytes far = codec_test::noise(8300, 6);
    Bytes tri = {far[10], far[11], far[12]};
    far[10 + 4096] = tri[0], far[11 + 4096] = tri[1], far[12 + 4096] = tri[2], far[13 + 4096] = uint8_t(far[13] ^ 1);
    far[100 + 4097] = far[100], far[101 + 4097] = far[101], far[102 + 4097] = far[102], far[103 + 4097] = uint8_t(far[103] ^ 1);
    for (int k = 0; k < 6; k++) far[5000 + k] = far[6000 + k] = far[7000 + k] = uint8_t(k + 1);
    in.push_back({"three_byte_distances", far});
    // At the last copy of Y a 130-byte match lies near and a 258-byte one
    // farther back: the search stops at the near one, 128 being enough.
    Bytes y = codec_test::noise(300, 7), nice = codec_test::noise(50, 8);
    append(nice, y);
    append(nice, codec_test::noise(50, 9));
    append(nice, slice(y, 0, 130));
    nice.push_back(uint8_t(y[130] ^ 0x55));
    append(nice, codec_test::noise(50, 10));
    append(nice, y);
    in.push_back({"nice_length", nice});
    // At the last "q" + Z a 10-byte match lies behind, and at Z a 20-byte
    // one beyond 40 nearer three-byte starts of Z: a lookahead against a match
    // of 8 or more searches 32 places only and keeps the 10 bytes; against 7
    // it searches 128, finds the 20 and writes "q" as a literal.
    for (size_t held : {size_t(10), size_t(7)}) {
        Bytes z = codec_test::noise(20, 11), good = codec_test::noise(50, 12);
        append(good, z);
        append(good, codec_test::noise(50, 13));
        good.push_back('q');
        append(good, slice(z, 0, held - 1));
        good.push_back(uint8_t(z[held - 1] ^ 0x55));
        for (uint32_t k = 0; k < 45; k++) {
            append(good, slice(z, 0, 3));
            append(good, codec_test::noise(5, 20 + k));
        }
        good.push_back('q');
        append(good, z);
        append(good, codec_test::noise(50, 14));
        in.push_back({"good_length_" + std::to_string(held), good});
    }
    in.push_back({"empty", {}});
    in.push_back({"one_byte", {7}});
    in.push_back({"two_bytes", {7, 7}});
    in.push_back({"zeros_over_65535", Bytes(70000, 0)});
    Bytes text;
    for (int i = 0; text.size() < 50000; i++)
        for (char ch : "row " + std::to_string(i % 97) + " of the table; ") text.push_back(uint8_t(ch));
    in.push_back({"text", text});
    // Runs of equal code lengths and zeros of every size in the headers.
    Bytes skew;
    for (int i = 0; i < 40000; i++) skew.push_back(uint8_t((i * i) % 251 < 40 ? i % 7 : (i * 37) % 200));
    in.push_back({"skewed", skew});
    return in;
}

// The compressor alone, against the python transcription of its rules, and
// python's zlib and our inflater decode every stream back to its input.
TEST(Deflate, CraftedInputsMatchTheReferenceAndDecode) {
    std::string py = codec_test::pythonWith("zlib");
    codec_test::TempDir dir;
    for (const auto& [name, src] : craftedInputs()) {
        SCOPED_TRACE(name);
        Bytes z = deflated(src);
        expectInflatesTo(z, src);
        if (py.empty()) continue;
        std::string in = dir.file(name), out;
        codec_test::writeFile(in, src);
        codec_test::writeFile(in + ".z", z);
        ASSERT_EQ(codec_test::run(py + " -c 'import sys,zlib; a=open(sys.argv[1],\"rb\").read(); "
                                       "assert zlib.decompress(open(sys.argv[2],\"rb\").read()) == a' " + in + " " + in + ".z", &out),
                  0) << out;
        ASSERT_EQ(codec_test::run(py + " " + QZK_SOURCE_DIR "/tests/pc/shim/png_write_reference.py --zlib " + in + " " + in + ".ref",
                                  &out), 0) << out;
        EXPECT_TRUE(codec_test::readFile(in + ".ref") == z);
    }
}

// Blocks close every 32768 tokens: inputs whose token counts fall on and
// about those boundaries, with stretches that code as stored, fixed and
// dynamic blocks, decode with python's zlib and match the transcription,
// whose block choices count each block's bits on their own.
TEST(Deflate, BlockBoundariesDecodeAndMatchTheReference) {
    std::string py = codec_test::pythonWith("zlib");
    if (py.empty()) GTEST_SKIP() << "python3 not found";
    Bytes skew;
    for (int i = 0; i < 20000; i++) skew.push_back(uint8_t((i * 7919) % 13 + (i % 97 == 0 ? 200 : 0)));
    struct Case {
        const char* name;
        std::vector<Bytes> parts;
    };
    const Case cases[] = {
        {"noise_32767", {codec_test::noise(32767, 31)}},
        {"noise_32768", {codec_test::noise(32768, 32)}},
        {"noise_32769", {codec_test::noise(32769, 33)}},
        {"noise_then_skewed", {codec_test::noise(32760, 34), skew}},
        {"skewed_then_noise_65537", {skew, codec_test::noise(65537 - 20000, 35)}},
        {"noise_two_blocks_and_a_few", {codec_test::noise(65536 + 3, 36)}},
        {"skewed_noise_skewed", {skew, codec_test::noise(30000, 37), skew, skew}},
    };
    codec_test::TempDir dir;
    std::string names;
    for (const Case& c : cases) {
        Bytes src;
        for (const Bytes& p : c.parts) append(src, p);
        std::string in = dir.file(c.name);
        codec_test::writeFile(in, src);
        codec_test::writeFile(in + ".z", deflated(src));
        names += " " + in;
    }
    // One python run for all: each stream decodes, and the transcription
    // writes the same bytes.
    const char* script = R"(
import sys, zlib, subprocess
for f in sys.argv[2:]:
    a, z = open(f, 'rb').read(), open(f + '.z', 'rb').read()
    subprocess.check_call([sys.executable, sys.argv[1], '--zlib', f, f + '.ref'])
    print(f.rsplit('/', 1)[1], zlib.decompress(z) == a, open(f + '.ref', 'rb').read() == z)
)";
    codec_test::writeFile(dir.file("check.py"), std::string(script));
    std::string out;
    ASSERT_EQ(codec_test::run(py + " " + dir.file("check.py") + " " QZK_SOURCE_DIR "/tests/pc/shim/png_write_reference.py" + names,
                              &out), 0) << out;
    for (const Case& c : cases) EXPECT_NE(out.find(std::string(c.name) + " True True"), std::string::npos) << out;
}

// Five 11-byte copies from 1000 bytes back in 3000 bytes of noise: coded,
// the block would take one bit more than stored, counting each copy's extra
// length bit and eight extra distance bits; with the first copy a byte
// longer, seven bits less. A term of the count left out or miscounted tips
// the first into a coded block, a byte longer than it should be.
TEST(Deflate, BlockChoiceCountsEveryExtraBit) {
    struct Case {
        const char* name;
        size_t firstCopy;
        int type;
    };
    const Case cases[] = {{"stored, by one bit", 11, 0}, {"dynamic, by seven bits", 12, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes src = codec_test::noise(3000, 11);
        for (size_t j = 0; j < 5; j++) {
            size_t at = 1100 + j * 360, len = j == 0 ? c.firstCopy : 11;
            std::copy(src.begin() + long(at - 1000), src.begin() + long(at - 1000 + len), src.begin() + long(at));
        }
        Bytes z = deflated(src);
        ASSERT_GE(z.size(), 7u);
        // One block, the final one, of the expected type.
        EXPECT_EQ(z[2] & 7, 1 | c.type << 1);
        EXPECT_EQ(z.size(), 3011u);
        expectInflatesTo(z, src);
    }
}

TEST(Deflate, BufferGrowthAndFailureMark) {
    Buf b{};
    uint8_t one = 1;
    bufPut(&b, &one, 1);
    EXPECT_EQ(b.cap, 1024u);
    Bytes big(1500, 2);
    bufPut(&b, big.data(), big.size());
    EXPECT_EQ(b.cap, 2048u);
    EXPECT_EQ(b.n, 1501u);
    bufFree(&b);
    bufPut(&b, big.data(), big.size());
    EXPECT_EQ(b.cap, 2048u);
    bufFree(&b);
    Bytes huge(5000, 3);
    bufPut(&b, huge.data(), huge.size());
    EXPECT_EQ(b.cap, 8192u);
    // A growth that cannot happen marks the buffer and keeps its contents.
    EXPECT_EQ(bufReserve(&b, SIZE_MAX - 10), -1);
    EXPECT_EQ(b.bad, 1);
    bufPut(&b, &one, 1);
    EXPECT_EQ(b.n, 5000u);
    EXPECT_EQ(b.p[4999], 3);
    bufFree(&b);
}

}  // namespace
