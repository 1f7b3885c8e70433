// Map layer entries and the layer archive: exact bytes of the smallest
// layer, shared blocks, the format's limits, round trips checked against a
// python transcription of the field's pixel rule, and damaged input.
#include "pc/map_layers.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "pc/shim/codec_tools.h"
#include "qzk_test_paths.h"
#include "shared/le_bytes.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Returns an empty vector when encoding fails, which relies on mlEncode leaving a null pointer and
// a length of 0. The buffer belongs to the caller and is released with free. Pass rc to learn why
// a layer was refused.
Bytes encode(const Bytes& layer, int w, int h, int* rc = nullptr) {
    uint8_t* out = nullptr;
    size_t n = 0;
    const int r = mlEncode(layer.data(), w, h, &out, &n);
    if (rc) *rc = r;
    Bytes b(out, out + n);
    free(out);
    return b;
}

// A layer built from a few distinct 8x8 patterns, so blocks repeat at every level.
Bytes patterned(std::mt19937& rng, int w, int h, int patterns) {
    // The sizes must be multiples of 8, or the last rows and columns stay 0, and patterns must be
    // at least 1 because it is used as a divisor.
    Bytes layer((size_t)w * h);
    std::vector<Bytes> pat(patterns, Bytes(64));
    for (Bytes& p : pat)
        for (uint8_t& v : p) v = (uint8_t)(rng() % 4);
    for (int by = 0; by < h / 8; by++)
        for (int bx = 0; bx < w / 8; bx++) {
            const Bytes& p = pat[rng() % patterns];
            // Row r of block (bx, by) starts at (by * 8 + r) * w + bx * 8; one pattern row of 8
            // pixels is copied at a time.
            for (int r = 0; r < 8; r++) memcpy(&layer[(size_t)(by * 8 + r) * w + bx * 8], &p[8 * r], 8);
        }
    return layer;
}

TEST(MapLayers, AllZeroCellIsTheSmallestEntry) {
    const Bytes entry = encode(Bytes(128 * 128, 0), 128, 128);
    // The 120 bytes are 24 for six offsets, 4 for the grid, 4 for one cell, 8 each for one block
    // of 64, 32 and 16 px, and 64 for the pixels of one 8-px block. Every id is 0 because each
    // level has a single block, so only the offsets and the grid size are not zero.
    Bytes expect(120, 0);
    const uint32_t off[6] = {24, 28, 32, 40, 48, 56};
    for (int k = 0; k < 6; k++)
        for (int i = 0; i < 4; i++) expect[4 * k + i] = (uint8_t)(off[k] >> (8 * i));
    expect[24] = 1;  // GW
    expect[25] = 1;  // GH; cell id 0 and a zero pad byte follow
    EXPECT_EQ(entry, expect);
}

TEST(MapLayers, IdenticalHalvesShareOneCell) {
    std::mt19937 rng(1);
    // With a single pattern all 8-px blocks are the same, so each level above them also comes down
    // to one block.
    Bytes half = patterned(rng, 128, 128, 1);
    Bytes layer(256 * 128);
    for (int y = 0; y < 128; y++) {
        memcpy(&layer[(size_t)y * 256], &half[(size_t)y * 128], 128);
        memcpy(&layer[(size_t)y * 256 + 128], &half[(size_t)y * 128], 128);
    }
    const Bytes e = encode(layer, 256, 128);
    // The checks below index up to byte 27, so a shorter result has to stop the test here.
    ASSERT_GE(e.size(), 28u);
    EXPECT_EQ(e[24], 2);
    EXPECT_EQ(e[25], 1);
    EXPECT_EQ(e[26], 0);
    EXPECT_EQ(e[27], 0);
    // The distance between neighbouring offsets is the size of a section. A cell is four one-byte
    // ids and a larger block four two-byte ids, hence 4 and 8. The second half of the layer adds
    // only its own id to the grid.
    EXPECT_EQ(leU32(&e[8]) - leU32(&e[4]), 4u);   // one cell
    EXPECT_EQ(leU32(&e[12]) - leU32(&e[8]), 8u);  // one 64-px block
    EXPECT_EQ(leU32(&e[16]) - leU32(&e[12]), 8u);
    EXPECT_EQ(leU32(&e[20]) - leU32(&e[16]), 8u);
    EXPECT_EQ(e.size() - leU32(&e[20]), 64u);  // one 8-px block
}

TEST(MapLayers, IdsFollowFirstAppearance) {
    // Cell 0 holds pattern B everywhere but its first 8-px block (A).
    Bytes layer(256 * 128, 2);
    for (int r = 0; r < 8; r++) memset(&layer[(size_t)r * 256], 1, 8);
    const Bytes e = encode(layer, 256, 128);
    const uint32_t o5 = leU32(&e[20]);
    // Two distinct 8-px blocks of 64 bytes each. The block of ones occurs once and the block of
    // twos everywhere else, yet the ones get id 0 because they come first at the top left.
    ASSERT_EQ(e.size() - o5, 128u);
    EXPECT_EQ(e[o5], 1);       // id 0: the block seen first
    EXPECT_EQ(e[o5 + 64], 2);  // id 1
    EXPECT_EQ(e[26], 0);
    EXPECT_EQ(e[27], 1);  // the second cell differs, so it is id 1
}

TEST(MapLayers, SizeAndBlockLimits) {
    const uint8_t one = 0;
    // Both outputs start out neither null nor 0, so a refusal has to clear them to pass.
    uint8_t* out = (uint8_t*)&one;
    size_t n = 7;
    // The grid stores its width and height in one byte each, so 128 * 256 and 32768, both 256
    // cells, are one too many. In 255 by 129 cells each side fits, but the 32895 cells together
    // exceed the area limit.
    const struct {
        int w, h;
    } bad[] = {{100, 128}, {128, 0}, {128 * 256, 128}, {128, 32768}, {255 * 128, 129 * 128}, {-128, 128}};
    for (const auto& c : bad) {
        // The layer passed is a single byte, so a bad size has to be refused before any pixel is
        // read. The null output below has to be caught equally early.
        EXPECT_EQ(mlEncode(&one, c.w, c.h, &out, &n), ML_BAD_SIZE) << c.w << "x" << c.h;
        EXPECT_EQ(out, nullptr);
        EXPECT_EQ(n, 0u);
    }
    EXPECT_EQ(mlEncode(nullptr, 128, 128, &out, &n), ML_BAD_ARG);
    EXPECT_EQ(mlEncode(&one, 128, 128, nullptr, &n), ML_BAD_ARG);
    // 288 distinct 64-px blocks.
    Bytes layer(1152 * 1024, 0);
    // 1152 / 64 = 18 blocks across and 1024 / 64 = 16 down make 288, above the 256 that a one-byte
    // id can tell apart.
    for (int k = 0; k < 18 * 16; k++) {
        const size_t at = (size_t)(k / 18) * 64 * 1152 + (size_t)(k % 18) * 64;
        layer[at] = (uint8_t)k;
        // The number takes two pixels because it passes 255: block 256 is marked 0, 1 and so
        // differs from block 0.
        layer[at + 1] = (uint8_t)(k >> 8);
    }
    int rc;
    EXPECT_TRUE(encode(layer, 1152, 1024, &rc).empty());
    EXPECT_EQ(rc, ML_TOO_MANY);
    // 256 distinct 64-px blocks still fit.
    Bytes fits(1024 * 1024, 0);
    // Ids 0 to 255 use up the byte exactly. One pixel is enough to tell the blocks apart, and
    // block 0 is simply all zero.
    for (int k = 0; k < 256; k++) fits[(size_t)(k / 16) * 64 * 1024 + (size_t)(k % 16) * 64] = (uint8_t)k;
    EXPECT_FALSE(encode(fits, 1024, 1024, &rc).empty());
    EXPECT_EQ(rc, ML_OK);
    // 32768 distinct 8-px blocks.
    Bytes many(2048 * 1024, 0);
    for (int k = 0; k < 32768; k++) {
        // 256 blocks across and 128 down. Again two pixels hold k, low byte first, so no two
        // blocks are alike.
        const size_t at = (size_t)(k / 256) * 8 * 2048 + (size_t)(k % 256) * 8;
        many[at] = (uint8_t)k;
        many[at + 1] = (uint8_t)(k >> 8);
    }
    EXPECT_TRUE(encode(many, 2048, 1024, &rc).empty());
    EXPECT_EQ(rc, ML_TOO_MANY);
}

TEST(MapLayers, RandomLayersRoundTripAndMatchTheFieldsPixelRule) {
    // The fixed seed makes a failing round repeatable.
    std::mt19937 rng(142);
    const std::string py = codec_test::pythonWith("struct");
    codec_test::TempDir tmp;
    for (int i = 0; i < 40; i++) {
        // The largest layer is 512 x 384, which has 48 blocks of 64 px and 3072 of 8 px. Even pure
        // noise therefore stays within the id limits, and every round must encode.
        const int w = 128 * (1 + (int)(rng() % 4)), h = 128 * (1 + (int)(rng() % 3));
        const Bytes layer = i % 5 == 4 ? codec_test::noise((size_t)w * h, (uint32_t)i) : patterned(rng, w, h, 1 + (int)(rng() % 40));
        const Bytes e = encode(layer, w, h);
        ASSERT_FALSE(e.empty());
        MlImage img;
        ASSERT_EQ(mlDecode(e.data(), e.size(), &img), ML_OK);
        EXPECT_EQ(img.w, w);
        EXPECT_EQ(img.h, h);
        EXPECT_EQ(Bytes(img.v, img.v + (size_t)w * h), layer);
        mlImageFree(&img);
        // Freeing also clears the pointer.
        EXPECT_EQ(img.v, nullptr);
        // Starting python is slow next to the rest, so only rounds 0, 8, 16, 24 and 32 are
        // compared with it; round 24 is one of the noise rounds. Without a usable python the round
        // trip is still checked.
        if (!py.empty() && i % 8 == 0) {
            codec_test::writeFile(tmp.file("e"), e);
            codec_test::writeFile(tmp.file("l"), layer);
            std::string out;
            EXPECT_EQ(codec_test::run(py + " " QZK_SOURCE_DIR "/tests/pc/shim/map_layers_reference.py " + tmp.file("e") +
                                          " " + tmp.file("l") + " " + std::to_string(w) + " " + std::to_string(h),
                                      &out),
                      0)
                << out;
            EXPECT_EQ(out, "same\n");
        }
    }
}

TEST(MapLayers, DecodingChecksEveryOffsetAndId) {
    // This is the 120-byte entry of the smallest-entry test, with sections at 24, 28, 32, 40, 48
    // and 56. Each case below damages a fresh copy, so exactly one thing is wrong at a time.
    Bytes e = encode(Bytes(128 * 128, 0), 128, 128);
    MlImage img;
    Bytes bad = e;
    bad[26] = 1;  // cell id 1 of a table of one
    EXPECT_EQ(mlDecode(bad.data(), bad.size(), &img), ML_DAMAGED);
    // A failed decode has to leave an empty image, not a half-filled one.
    EXPECT_EQ(img.v, nullptr);
    EXPECT_EQ(img.w, 0);
    bad = e;
    // Ids at this level are signed 16-bit values, so both bytes are set to get -1, which a check
    // against the upper bound alone would let through.
    bad[40] = 0xFF;  // a 32-px id read as -1
    bad[41] = 0xFF;
    EXPECT_EQ(mlDecode(bad.data(), bad.size(), &img), ML_DAMAGED);
    bad = e;
    // Byte 6 is the low half of the fourth id in the only 16-px block. There is one 8-px block, so
    // 0 is the only valid id.
    bad[48 + 6] = 1;  // an 8-px id past the blocks
    EXPECT_EQ(mlDecode(bad.data(), bad.size(), &img), ML_DAMAGED);
    bad = e;
    bad[4] = 23;  // an offset inside the header
    EXPECT_EQ(mlDecode(bad.data(), bad.size(), &img), ML_DAMAGED);
    bad = e;
    // The third offset drops from 32 to 27, below the second one at 28.
    bad[8] = 27;  // offsets decreasing
    EXPECT_EQ(mlDecode(bad.data(), bad.size(), &img), ML_DAMAGED);
    bad = e;
    bad[24] = 0;  // no cells across
    EXPECT_EQ(mlDecode(bad.data(), bad.size(), &img), ML_DAMAGED);
    bad = e;
    // The width, the height and three ids need 5 bytes, but the grid's section runs from 24 to 28
    // and has 4.
    bad[24] = 3;  // three cells do not fit the grid's section
    EXPECT_EQ(mlDecode(bad.data(), bad.size(), &img), ML_DAMAGED);
    // One byte short cuts into the last pixel block, and 23 bytes cannot hold the six offsets.
    EXPECT_EQ(mlDecode(e.data(), e.size() - 1, &img), ML_DAMAGED);
    EXPECT_EQ(mlDecode(e.data(), 23, &img), ML_DAMAGED);
    EXPECT_EQ(mlDecode(nullptr, 0, &img), ML_BAD_ARG);
}

TEST(MapLayers, MutatedEntriesNeverReadOutside) {
    std::mt19937 rng(7);
    const Bytes base = encode(patterned(rng, 256, 256, 6), 256, 256);
    int ok = 0;
    for (int i = 0; i < 10000; i++) {
        Bytes m = base;
        // One to four bytes are overwritten, and about one entry in eight is then cut short,
        // possibly to nothing.
        for (int k = 1 + (int)(rng() % 4); k > 0; k--) m[rng() % m.size()] = (uint8_t)rng();
        if (rng() % 8 == 0) m.resize(rng() % m.size());
        MlImage img;
        // No particular result is expected, since a change may hit only pixels and leave a valid
        // entry. What must hold is that success comes with an image and failure with none.
        const int rc = mlDecode(m.data(), m.size(), &img);
        if (rc == ML_OK) {
            ok++;
            EXPECT_NE(img.v, nullptr);
            EXPECT_GT(img.w * img.h, 0);
        } else {
            EXPECT_EQ(img.v, nullptr);
        }
        // This runs after failures as well, so mlImageFree has to accept an empty image.
        mlImageFree(&img);
    }
    // Guards the test itself: if every mutated entry were refused, the decoding beyond the checks
    // would never have run.
    EXPECT_GT(ok, 0);
}

TEST(MapLayers, ArchiveOfSheetAndThreeLayers) {
    const Bytes a = {1, 2, 3, 4, 5}, b = {6, 7, 8, 9}, c = {10};
    const uint8_t* layers[3] = {a.data(), b.data(), c.data()};
    const size_t lens[3] = {a.size(), b.size(), c.size()};
    uint8_t* out = nullptr;
    size_t n = 0;
    // The sheet takes slot 0 and the layers slots 1 to 3. A null sheet of length 0 is stored as an
    // empty entry.
    ASSERT_EQ(mlArchiveBuild(nullptr, 0, layers, lens, 3, &out, &n), ML_OK);
    const Bytes file(out, out + n);
    free(out);
    // Four offsets take 16 bytes, and each entry is padded to a multiple of 4: 5 becomes 8, 4
    // stays 4 and 1 becomes 4.
    EXPECT_EQ(file.size(), 16u + 8 + 4 + 4);
    EXPECT_EQ(leU32(&file[0]), 16u);
    // The empty sheet and the first layer share offset 16, and that is how a size of 0 is
    // expressed. An offset of 0 means something else, an absent slot.
    EXPECT_EQ(leU32(&file[4]), 16u);
    EXPECT_EQ(leU32(&file[8]), 24u);
    EXPECT_EQ(leU32(&file[12]), 28u);
    EXPECT_EQ(mlArchiveCount(file.data(), file.size()), 4);
    const uint8_t* at = nullptr;
    size_t size = 99;
    EXPECT_EQ(mlArchiveEntry(file.data(), file.size(), 0, &at, &size), ML_OK);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(mlArchiveEntry(file.data(), file.size(), 1, &at, &size), ML_OK);
    // The archive does not keep exact lengths, so the padding comes back as part of the entry.
    EXPECT_EQ(Bytes(at, at + size), Bytes({1, 2, 3, 4, 5, 0, 0, 0}));
    EXPECT_EQ(mlArchiveEntry(file.data(), file.size(), 3, &at, &size), ML_OK);
    // The result points into the caller's buffer and is valid only as long as that buffer is.
    EXPECT_EQ(at, file.data() + 28);
    EXPECT_EQ(size, 4u);  // to the end of the file
    EXPECT_EQ(mlArchiveEntry(file.data(), file.size(), 4, &at, &size), ML_BAD_ARG);
    EXPECT_EQ(mlArchiveEntry(file.data(), file.size(), -1, &at, &size), ML_BAD_ARG);
    EXPECT_EQ(mlArchiveEntry(file.data(), file.size(), 0, nullptr, &size), ML_BAD_ARG);
    // With every offset 0 there is no present slot to tell where the table ends.
    const Bytes zeros(64, 0);
    EXPECT_EQ(mlArchiveEntry(zeros.data(), zeros.size(), 0, &at, &size), ML_DAMAGED);
    EXPECT_EQ(mlArchiveCount(zeros.data(), zeros.size()), ML_DAMAGED);
}

TEST(MapLayers, ArchiveSheetsAbsentLayersAndBadArguments) {
    const Bytes sheet = {9, 9, 9, 9, 9, 9}, a = {1, 2, 3, 4};
    const uint8_t* layers[3] = {a.data(), nullptr, a.data()};
    const size_t lens[3] = {4, 0, 4};
    uint8_t* out = nullptr;
    size_t n = 0;
    ASSERT_EQ(mlArchiveBuild(sheet.data(), sheet.size(), layers, lens, 3, &out, &n), ML_OK);
    const Bytes file(out, out + n);
    free(out);
    EXPECT_EQ(file.size(), 16u + 8 + 4 + 4);
    // A null layer of length 0 is absent: its offset is 0 and it takes no room in the data.
    EXPECT_EQ(leU32(&file[8]), 0u);
    const uint8_t* at = nullptr;
    size_t size = 9;
    EXPECT_EQ(mlArchiveEntry(file.data(), file.size(), 0, &at, &size), ML_OK);
    EXPECT_EQ(size, 8u);
    // Asking for an absent slot succeeds and yields a null pointer, so callers have to test the
    // pointer as well as the result.
    EXPECT_EQ(mlArchiveEntry(file.data(), file.size(), 2, &at, &size), ML_OK);
    EXPECT_EQ(at, nullptr);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(mlArchiveEntry(file.data(), file.size(), 1, &at, &size), ML_OK);
    // The 0 of slot 2 is passed over, so the size is 28 - 24 from the offset of slot 3.
    EXPECT_EQ(size, 4u);  // to the next present slot
    // With no layers the arrays may be null, and the archive is just the one offset of its empty
    // sheet.
    ASSERT_EQ(mlArchiveBuild(nullptr, 0, nullptr, nullptr, 0, &out, &n), ML_OK);
    EXPECT_EQ(n, 4u);
    EXPECT_EQ(mlArchiveCount(out, n), 1);
    free(out);
    EXPECT_EQ(mlArchiveBuild(nullptr, 3, layers, lens, 3, &out, &n), ML_BAD_ARG);
    EXPECT_EQ(mlArchiveBuild(nullptr, 0, layers, lens, -1, &out, &n), ML_BAD_ARG);
    EXPECT_EQ(mlArchiveBuild(nullptr, 0, nullptr, lens, 1, &out, &n), ML_BAD_ARG);
    // The arrays hold three items, so this count has to be refused before they are read. With the
    // sheet it would make 32768 slots.
    EXPECT_EQ(mlArchiveBuild(nullptr, 0, layers, lens, 32767, &out, &n), ML_BAD_ARG);
    // The pointer freed above was still in out, so the refused builds must have set it to null.
    EXPECT_EQ(out, nullptr);
}

TEST(MapLayers, DamagedArchiveTables) {
    // Writes the words low byte first at the start of a zero-filled file of len bytes. The words
    // must fit in len.
    auto table = [](std::initializer_list<uint32_t> words, size_t len) {
        Bytes b(len, 0);
        size_t i = 0;
        for (uint32_t w : words) {
            for (int k = 0; k < 4; k++) b[4 * i + k] = (uint8_t)(w >> (8 * k));
            i++;
        }
        return b;
    };
    // The first offset that is not 0 marks the end of the table and so gives the slot count: 8
    // means two slots, also when slot 0 is absent. In {0, 4} that offset sits in slot 1 but claims
    // a table of one slot. 0x20000 would mean 32768 slots.
    const struct {
        Bytes file;
        int count;
    } cases[] = {
        {table({8, 12}, 16), 2},
        {table({0, 8}, 16), 2},      // a leading absent slot
        {table({0, 4}, 16), ML_DAMAGED},  // the table would end before its slot
        {table({6, 8}, 16), ML_DAMAGED},  // not a multiple of 4
        {table({20, 8}, 16), ML_DAMAGED}, // past the end
        {table({12, 20, 16}, 24), ML_DAMAGED},  // decreasing
        {table({12, 16, 28}, 24), ML_DAMAGED},  // a slot past the end
        {table({0x20000}, 0x20000), ML_DAMAGED},
        {table({}, 3), ML_DAMAGED},
    };
    for (const auto& c : cases) EXPECT_EQ(mlArchiveCount(c.file.data(), c.file.size()), c.count);
    std::mt19937 rng(9);
    const Bytes a(40, 1);
    const uint8_t* layers[3] = {a.data(), a.data(), a.data()};
    const size_t lens[3] = {40, 13, 2};
    uint8_t* out = nullptr;
    size_t n = 0;
    ASSERT_EQ(mlArchiveBuild(a.data(), 5, layers, lens, 3, &out, &n), ML_OK);
    const Bytes base(out, out + n);
    free(out);
    for (int i = 0; i < 10000; i++) {
        Bytes m = base;
        // Only the 16 bytes of the table are changed. Two times in three the value stays below
        // 128, near the size of this 84-byte file, so that more of the tables remain believable.
        m[rng() % 16] = (uint8_t)(rng() % 3 ? rng() % 128 : rng());
        if (rng() % 6 == 0) m.resize(rng() % m.size());
        const int count = mlArchiveCount(m.data(), m.size());
        // The slots asked for run past both ends of the four that were built.
        for (int s = -1; s <= 5; s++) {
            const uint8_t* at = nullptr;
            size_t size = 0;
            const int rc = mlArchiveEntry(m.data(), m.size(), s, &at, &size);
            // A null pointer with ML_OK is an absent slot and has no range to check.
            if (rc == ML_OK && at) {
                ASSERT_GE(at, m.data());
                ASSERT_LE(at + size, m.data() + m.size());
            }
            if (count < 0) {
                // A damaged table outranks a bad slot number: even slots -1 and 5 report damage
                // here, not a bad argument.
                EXPECT_EQ(rc, ML_DAMAGED);
            }
        }
    }
}

TEST(MapLayers, ErrorTexts) {
    // Plain numbers are used instead of the ML_ names, so renumbering a code shows up here. Values
    // outside the known range, positive ones included, still get a text.
    EXPECT_STREQ(mlErrorText(0), "ok");
    EXPECT_STREQ(mlErrorText(-1), "bad argument");
    EXPECT_STREQ(mlErrorText(-2), "size must be 1..255 cells of 128 px each way (and within the area limit)");
    EXPECT_STREQ(mlErrorText(-3), "too many distinct blocks for the format's indices (256 at 128/64 px, 32767 below)");
    EXPECT_STREQ(mlErrorText(-4), "damaged or truncated data");
    EXPECT_STREQ(mlErrorText(-5), "out of memory");
    EXPECT_STREQ(mlErrorText(-6), "unknown error");
    EXPECT_STREQ(mlErrorText(1), "unknown error");
}

}  // namespace
