// Tile packs, tile blocks and their RLEN packing: the packer's exact bytes,
// unpacking through the engine's own decompressor, the block layout against
// a python reader of the pack, the limits, and damaged input.
#include "pc/map_pack.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "pc/shim/codec_tools.h"
#include "engine/decompressor.h"
#include "engine/file.h"
#include "qzk_test_paths.h"
#include "shared/le_bytes.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Hands data to the packer and copies its malloc'd result into a vector, so no test has to free
// anything. out and n start as null and 0, and a refused call yields an empty vector; a test that
// cares which error it was passes rc.
Bytes pack(const Bytes& data, int* rc = nullptr) {
    uint8_t* out = nullptr;
    size_t n = 0;
    const int r = mpRlenPack(data.data(), data.size(), &out, &n);
    if (rc) *rc = r;
    Bytes b(out, out + n);
    free(out);
    return b;
}

// Builds the eight bytes in front of each stream: the four letters, then the unpacked size with
// its low byte first. header(300) ends in 2C 01 00 00, as 300 is 0x12C.
Bytes header(uint32_t size) {
    Bytes b = {'R', 'L', 'E', 'N'};
    for (int i = 0; i < 4; i++) b.push_back((uint8_t)(size >> (8 * i)));
    return b;
}

// Takes a by value because the copy is what gets extended, which lets a temporary header and a
// braced list be joined in one expression.
Bytes cat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The engine's decompressor, whole block and task alike, gives back data.
void expectEngineUnpacks(const Bytes& packed, const Bytes& data) {
    // The three decoders must agree: rlenDecode into a buffer of the exact size, the Decompressor
    // task, and mpRlenUnpack. An ASSERT that fails here leaves only this helper, so the calling
    // test carries on with its next case.
    Bytes out(data.size());
    ASSERT_EQ(rlenDecode(packed.data(), packed.size(), out.data(), out.size()), (int64_t)data.size());
    EXPECT_EQ(out, data);
    Decompressor d{};
    const uint8_t* got = decompressorRun(&d, packed.data(), (int32_t)packed.size());
    // The result is a bare pointer without a length, so it must be known to be non-null before
    // data.size() bytes are read from it. The comparison comes before decompressorFree for the
    // same reason: got is not used after the task is freed.
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(Bytes(got, got + data.size()), data);
    decompressorFree(&d);
    uint8_t* mine = nullptr;
    size_t n = 0;
    ASSERT_EQ(mpRlenUnpack(packed.data(), packed.size(), &mine, &n), MP_OK);
    EXPECT_EQ(Bytes(mine, mine + n), data);
    free(mine);
}

// Pins the stream format byte by byte. A control byte with the top bit set is a run, its low seven
// bits the length and one value byte after it; without that bit it is the number of literal bytes
// that follow; 0 ends the stream.
TEST(MapPack, RlenPackingIsExact) {
    // 41 41 becomes 82 41 (0x80 + 2), the lone 42 becomes 01 42, 43 43 becomes 82 43, and 00
    // closes the stream.
    EXPECT_EQ(pack({0x41, 0x41, 0x42, 0x43, 0x43}), cat(header(5), {0x82, 0x41, 0x01, 0x42, 0x82, 0x43, 0x00}));
    // Seven bits hold a length of at most 127, so 300 equal bytes split into 127 + 127 + 46, and
    // 46 is 0x2E, written as 0xAE.
    EXPECT_EQ(pack(Bytes(300, 7)), cat(header(300), {0xFF, 7, 0xFF, 7, 0xAE, 7, 0}));
    // Literals have the same limit of 127: 200 bytes without a repeat become a group of 0x7F and
    // one of 0x49, which is 73.
    Bytes distinct(200);
    for (int i = 0; i < 200; i++) distinct[i] = (uint8_t)i;
    Bytes expect = header(200);
    expect.push_back(0x7F);
    expect.insert(expect.end(), distinct.begin(), distinct.begin() + 127);
    expect.push_back(0x49);
    expect.insert(expect.end(), distinct.begin() + 127, distinct.end());
    expect.push_back(0);
    EXPECT_EQ(pack(distinct), expect);
    // A run of exactly 2 in the middle of literals is a run.
    EXPECT_EQ(pack({1, 2, 3, 3, 4}), cat(header(5), {0x02, 1, 2, 0x82, 3, 0x01, 4, 0}));
    EXPECT_EQ(pack({9}), cat(header(1), {0x01, 9, 0}));
    for (const Bytes& d : {Bytes{0x41, 0x41, 0x42, 0x43, 0x43}, Bytes(300, 7), distinct}) expectEngineUnpacks(pack(d), d);
}

// Compares against no stored bytes: whatever the packer chooses to write, the decoders must
// restore the data. The seed is fixed, so a failing round comes up again on the next run.
TEST(MapPack, RandomDataUnpacksThroughTheEngine) {
    std::mt19937 rng(143);
    for (int i = 0; i < 300; i++) {
        Bytes d(1 + rng() % 3000);
        // The spread sets how often neighbours match. With 1 every byte is 0 and the data is one
        // long run; with 6 the runs are short and mixed with literals.
        const int spread = 1 + (int)(rng() % 6);
        for (uint8_t& v : d) v = (uint8_t)(rng() % spread);
        const Bytes p = pack(d);
        // The worst case is four bytes out for three in, rounded up, plus the end byte. A single
        // byte gives (4 + 2) / 3 + 1 = 3, which is exactly 01, the value and 00.
        ASSERT_LE(p.size(), RLEN_HEADER + (d.size() * 4 + 2) / 3 + 1);
        expectEngineUnpacks(p, d);
    }
}

// Reaches the upper bound that the random test only checks against. Anyone who sizes a buffer for
// packed data has to allow for a third more than the input.
TEST(MapPack, PairsBetweenSinglesPackLargerThanTheData) {
    Bytes d;
    for (int i = 0; i < 3000; i++) {
        d.push_back((uint8_t)(i % 7));
        d.push_back((uint8_t)(i % 7));
        // 0xEE lies outside the values 0 to 6 of the pairs, so it can never lengthen a run and
        // each triple stays a run of two and a literal of one.
        d.push_back(0xEE);
    }
    const Bytes p = pack(d);
    EXPECT_EQ(p.size(), RLEN_HEADER + 4 * 3000 + 1u);  // 82 x 01 EE for every three bytes
    expectEngineUnpacks(p, d);
}

// Covers both directions: the packer refuses empty input and input above MP_RLEN_MAX, and the
// unpacker answers each malformed stream with the same code.
TEST(MapPack, RlenLimitsAndDamagedStreams) {
    int rc;
    EXPECT_TRUE(pack(Bytes(), &rc).empty());
    EXPECT_EQ(rc, MP_BAD_SIZE);
    Bytes big(MP_RLEN_MAX + 1, 0);
    EXPECT_TRUE(pack(big, &rc).empty());
    EXPECT_EQ(rc, MP_BAD_SIZE);
    // One byte less is exactly MP_RLEN_MAX, which must still pack, so the limit itself is allowed.
    big.pop_back();
    EXPECT_FALSE(pack(big, &rc).empty());
    // Each row breaks one rule. In the second, for example, the header promises 2 bytes and the
    // run 83 41 would write 3. The last row has a valid stream behind a wrong fourth letter.
    const Bytes bad[] = {
        cat(header(5), {0x82, 0x41, 0x00}),              // ends before its size
        cat(header(2), {0x83, 0x41, 0x00}),              // writes past it
        cat(header(2), {0x82, 0x41}),                    // no end byte
        cat(header(2), {0x03, 1}),                       // a literal past the data
        cat(header(2), {0x82}),                          // a run without its byte
        cat(header(0), {0x00}),                          // size 0
        cat(header(MP_RLEN_MAX + 1), {0x00}),            // size past the limit
        header(1),                                       // nothing after the header
        cat({'R', 'L', 'E', 'X', 1, 0, 0, 0}, {0x01, 5, 0}),
    };
    for (const Bytes& b : bad) {
        // out and n start with values that are not null and not 0, so the checks below show that a
        // failure resets them rather than leaving them alone. The address of rc is only a handy
        // non-null pointer and must not be freed.
        uint8_t* out = (uint8_t*)&rc;
        size_t n = 3;
        EXPECT_EQ(mpRlenUnpack(b.data(), b.size(), &out, &n), MP_DAMAGED);
        EXPECT_EQ(out, nullptr);
        EXPECT_EQ(n, 0u);
    }
}

// Fixes the offsets for the simplest tile, which has one piece covering the whole image. The three
// piece lists come first, each a 4-byte count and 12 bytes per piece, then the palette block, then
// the image block, then padding.
TEST(MapPack, SimpleTileBlockLayout) {
    Bytes pix(128 * 128);
    for (size_t i = 0; i < pix.size(); i++) pix[i] = (uint8_t)(i * 7);
    MpTile t;
    mpTileSimple(&t, 128, 128, pix.data());
    uint8_t* out = nullptr;
    size_t n = 0;
    ASSERT_EQ(mpTileEncode(&t, &out, &n), MP_OK);
    // The content is 28 bytes of lists, 544 up to the pixels and 128 x 128 = 16384 pixels, 16956
    // in all. Nine sectors of 2048 make 18432.
    ASSERT_EQ(n, 18432u);  // 16956 padded to whole sectors
    const Bytes b(out, out + n);
    free(out);
    // The first word is the offset of what follows the lists: 4 for itself, 4 + 12 for the list
    // with one piece and 4 each for the two empty ones.
    EXPECT_EQ(leU32(&b[0]), 28u);
    EXPECT_EQ(leU32(&b[4]), 1u);
    // The one piece is stored as 16-bit fields, low byte first: four zeros, then width 128 and
    // height 128.
    EXPECT_EQ(Bytes(b.begin() + 8, b.begin() + 20), Bytes({0, 0, 0, 0, 0, 0, 0, 0, 128, 0, 128, 0}));
    EXPECT_EQ(leU32(&b[20]), 0u);
    EXPECT_EQ(leU32(&b[24]), 0u);
    EXPECT_EQ(leU32(&b[28]), 0x10u);
    EXPECT_EQ(leU32(&b[32]), 9u);
    // 524 is 12 bytes of block header and 256 colours of two bytes. The palette block starts 8
    // bytes in, so the image block starts at 8 + 524 = 532.
    EXPECT_EQ(leU32(&b[36]), 524u);
    EXPECT_EQ(leU32(&b[28 + 532]), 16384u + 12);
    // The width is stored in 16-bit units, two pixels each, so 128 is written as 64. The height is
    // stored as it is.
    EXPECT_EQ(b[28 + 540], 64);
    EXPECT_EQ(b[28 + 542], 128);
    EXPECT_EQ(Bytes(b.begin() + 28 + 544, b.begin() + 16956), pix);
    EXPECT_EQ(Bytes(b.begin() + 16956, b.end()), Bytes(18432 - 16956, 0));
}

// Builds a tile that uses every part of the format: three lists of different lengths, a full
// palette and positions other than 0. The pixels live in the caller's vector, which each caller
// here keeps until it has finished encoding.
MpTile sampleTile(std::mt19937& rng, Bytes* pix, int w, int h) {
    pix->resize((size_t)w * h);
    for (uint8_t& v : *pix) v = (uint8_t)(rng() % 5);
    MpTile t;
    mpTileSimple(&t, w, h, pix->data());
    t.count[1] = 2;
    // This piece reaches to column 2 + 6 = 8 and row 4 + 8 = 12 of the image, so the helper needs
    // a tile of at least 8 x 12; the encoder refuses anything smaller.
    t.sp[1][0] = MpSprite{-40, 127, 2, 4, 6, 8};
    // Both ends of the signed 16-bit range for the position, and the last pixel of the image as
    // the source.
    t.sp[1][1] = MpSprite{32767, -32768, w - 1, h - 1, 1, 1};
    t.count[2] = 5;
    for (int i = 0; i < 5; i++) t.sp[2][i] = MpSprite{i, i * 2, 0, 0, w, 1};
    // Multiplying by 257 puts i into both bytes, 3 giving 0x0303, so each of the 256 entries is
    // different and a shifted palette is noticed.
    for (int i = 0; i < 256; i++) t.clut[i] = (uint16_t)(i * 257);
    t.clutX = 16;
    t.clutY = 481;
    t.imgX = 640;
    t.imgY = 256;
    return t;
}

// Encodes and decodes the same kind of tile with and without packing; apart from the rle flag, the
// decoded tile must not show which way it was stored.
TEST(MapPack, TilesRoundTripPackedOrNot) {
    std::mt19937 rng(5);
    for (int rle = 0; rle < 2; rle++) {
        Bytes pix;
        MpTile t = sampleTile(rng, &pix, 96, 100);
        t.rle = rle;
        uint8_t* out = nullptr;
        size_t n = 0;
        ASSERT_EQ(mpTileEncode(&t, &out, &n), MP_OK);
        EXPECT_EQ(n % 2048, 0u);
        EXPECT_EQ(rlenIsPacked(out, n), rle);
        MpTile d;
        ASSERT_EQ(mpTileDecode(out, n, &d), MP_OK);
        // The block is freed before d is examined, so the decoded tile must own its pixels and not
        // point into the block.
        free(out);
        EXPECT_EQ(d.rle, rle);
        EXPECT_EQ(d.w, 96);
        EXPECT_EQ(d.h, 100);
        EXPECT_EQ(Bytes(d.pix, d.pix + pix.size()), pix);
        EXPECT_EQ(memcmp(d.clut, t.clut, sizeof t.clut), 0);
        EXPECT_EQ(d.clutX, 16);
        EXPECT_EQ(d.clutY, 481);
        EXPECT_EQ(d.imgX, 640);
        EXPECT_EQ(d.imgY, 256);
        for (int l = 0; l < 3; l++) {
            ASSERT_EQ(d.count[l], t.count[l]);
            // Only the pieces that count covers are compared, since the slots behind them carry no
            // meaning.
            EXPECT_EQ(memcmp(d.sp[l], t.sp[l], sizeof(MpSprite) * (size_t)t.count[l]), 0) << l;
        }
        mpTileFree(&d);
        EXPECT_EQ(d.pix, nullptr);
    }
}

// Tries sizes and pieces just inside and just outside what the encoder accepts. Sides go up to 256
// x 128, and the width must be even because it is stored in units of two pixels.
TEST(MapPack, TileLimits) {
    std::mt19937 rng(6);
    // Large enough for each size in the table, those to be refused included, so no row depends on
    // the size check coming before a read.
    Bytes pix(258 * 129);
    MpTile t;
    const struct {
        int w, h, rc;
    } sizes[] = {{258, 64, MP_BAD_SIZE}, {64, 129, MP_BAD_SIZE}, {3, 8, MP_BAD_SIZE},
                 {0, 8, MP_BAD_SIZE},    {256, 128, MP_OK},        {2, 1, MP_OK}};
    for (const auto& c : sizes) {
        mpTileSimple(&t, c.w, c.h, pix.data());
        uint8_t* out = (uint8_t*)&t;
        size_t n = 0;
        EXPECT_EQ(mpTileEncode(&t, &out, &n), c.rc) << c.w << "x" << c.h;
        if (c.rc) {
            EXPECT_EQ(out, nullptr);
        }
        free(out);
    }
    Bytes p;
    const MpTile good = sampleTile(rng, &p, 64, 64);
    // The tile is 64 x 64, so a piece from column 1 with width 64 ends at 65 and one from row 60
    // with height 5 ends at 65, both one too far. Positions must fit a signed 16-bit field, and a
    // list of five is the longest accepted.
    const struct {
        int list, count;
        MpSprite piece;
        int rc;
    } pieces[] = {
        {0, 6, {0, 0, 0, 0, 1, 1}, MP_LIMIT},     {0, 1, {0, 0, 1, 0, 64, 1}, MP_BAD_SIZE},
        {1, 1, {0, 0, 0, 60, 1, 5}, MP_BAD_SIZE}, {2, 1, {0, 0, -1, 0, 1, 1}, MP_BAD_SIZE},
        {0, 1, {0, 0, 0, 0, 0, 1}, MP_BAD_SIZE},  {0, 1, {32768, 0, 0, 0, 1, 1}, MP_BAD_SIZE},
        {0, 1, {0, -32769, 0, 0, 1, 1}, MP_BAD_SIZE}, {0, 5, {0, 0, 63, 63, 1, 1}, MP_OK},
    };
    for (const auto& c : pieces) {
        // Starting again from good keeps the change of one row from leaking into the next.
        t = good;
        t.count[c.list] = c.count;
        for (int i = 0; i < c.count; i++) t.sp[c.list][i] = c.piece;
        uint8_t* out = nullptr;
        size_t n = 0;
        EXPECT_EQ(mpTileEncode(&t, &out, &n), c.rc) << c.list << " " << c.count;
        free(out);
    }
    uint8_t* out = (uint8_t*)&t;
    size_t n = 0;
    t = good;
    t.pix = nullptr;
    EXPECT_EQ(mpTileEncode(&t, &out, &n), MP_BAD_ARG);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(mpTileEncode(&good, nullptr, &n), MP_BAD_ARG);
}

// Turns a list of blocks into the parallel pointer and size arrays that mpPackBuild takes. The
// pointers refer into blocks, so blocks must stay unchanged until the call returns. With tileBytes
// 0 the builder chooses the room per tile itself.
Bytes built(int w, int h, int tileBytes, const std::vector<Bytes>& blocks, int* rc) {
    std::vector<const uint8_t*> ptr;
    std::vector<size_t> len;
    for (const Bytes& b : blocks) {
        // An empty block stands for an absent tile. The null is written out because data() of an
        // empty vector need not be null.
        ptr.push_back(b.empty() ? nullptr : b.data());
        len.push_back(b.size());
    }
    uint8_t* out = nullptr;
    size_t n = 0;
    *rc = mpPackBuild(w, h, tileBytes, ptr.data(), len.data(), &out, &n);
    Bytes f(out, out + n);
    free(out);
    return f;
}

// Gives one encoded sample tile, padded to whole sectors and so ready to be placed in a pack.
Bytes tileBlock(std::mt19937& rng, int w, int h, int rle) {
    Bytes pix;
    MpTile t = sampleTile(rng, &pix, w, h);
    t.rle = rle;
    uint8_t* out = nullptr;
    size_t n = 0;
    EXPECT_EQ(mpTileEncode(&t, &out, &n), MP_OK);
    Bytes b(out, out + n);
    free(out);
    return b;
}

// Reads a 3 x 2 pack with gaps at 1 and 5 back in two ways: through the C functions, and through a
// separate script, which would notice a mistake shared by writer and reader.
TEST(MapPack, BuiltPackReadsBackAndMatchesAPythonReader) {
    std::mt19937 rng(8);
    const std::vector<Bytes> blocks = {tileBlock(rng, 128, 128, 0), {}, tileBlock(rng, 128, 128, 1),
                                       tileBlock(rng, 64, 32, 0),   tileBlock(rng, 8, 12, 1), {}};
    int rc;
    const Bytes f = built(3, 2, 0, blocks, &rc);
    ASSERT_EQ(rc, MP_OK);
    size_t room = 0;
    // The room is that of the largest block. It is computed because a packed block can come out
    // larger than the plain 18432 bytes of the same tile.
    for (const Bytes& b : blocks) room = std::max(room, b.size());
    // One sector of header, then a slot of equal size for each of the six places, absent tiles
    // included.
    ASSERT_EQ(f.size(), 2048u + 6 * room);
    MpPack p;
    ASSERT_EQ(mpPackParse(f.data(), f.size(), &p), MP_OK);
    EXPECT_EQ(p.tileCount, 4);
    EXPECT_EQ(p.width, 3);
    EXPECT_EQ(p.height, 2);
    EXPECT_EQ(p.tileBytes, (int)room);
    for (int i = 0; i < 6; i++) {
        const uint8_t* at = nullptr;
        // Starts at 1 so that an absent tile has to set it to 0 itself.
        size_t size = 1;
        ASSERT_EQ(mpPackTile(f.data(), f.size(), &p, i, &at, &size), MP_OK);
        EXPECT_EQ(size, blocks[i].size()) << i;
        if (size) {
            EXPECT_EQ(Bytes(at, at + size), blocks[i]);
        } else {
            EXPECT_EQ(at, nullptr);
        }
    }
    const uint8_t* at = nullptr;
    size_t size = 0;
    EXPECT_EQ(mpPackTile(f.data(), f.size(), &p, 6, &at, &size), MP_BAD_ARG);
    EXPECT_EQ(mpPackTile(f.data(), f.size(), &p, -1, &at, &size), MP_BAD_ARG);
    const std::string py = codec_test::pythonWith("struct");
    // Without python the test ends here as skipped, but the checks above have already run.
    if (py.empty()) GTEST_SKIP() << "no python3";
    codec_test::TempDir tmp;
    codec_test::writeFile(tmp.file("pack"), f);
    std::string out;
    ASSERT_EQ(codec_test::run(py + " " QZK_SOURCE_DIR "/tests/pc/shim/map_pack_reference.py " + tmp.file("pack"), &out),
              0)
        << out;
    // T is 112 because the lists take 4 + 3 x 4 + (1 + 2 + 5) x 12 bytes. The block sizes follow
    // from it: 112 + 544 + 64 x 32 = 2704, stored in 4096 bytes.
    EXPECT_EQ(out,
              "pack 4 3 2 " + std::to_string(room) + "\n"
              "tile 0 size 18432 packed 0 T 112 lists 1,2,5 clut 16,481 image 640,256 128x128 block 17040\n"
              "tile 2 size " + std::to_string(blocks[2].size()) +
                  " packed 1 T 112 lists 1,2,5 clut 16,481 image 640,256 128x128 block 17040\n"
                  "tile 3 size 4096 packed 0 T 112 lists 1,2,5 clut 16,481 image 640,256 64x32 block 2704\n"
                  "tile 4 size 2048 packed 1 T 112 lists 1,2,5 clut 16,481 image 640,256 8x12 block 752\n");
}

TEST(MapPack, PackLimits) {
    std::mt19937 rng(10);
    int rc;
    // Each side is acceptable here; it is the product, 256 tiles, that goes past the limit.
    EXPECT_TRUE(built(16, 16, 0, std::vector<Bytes>(256), &rc).empty());
    EXPECT_EQ(rc, MP_LIMIT);
    EXPECT_TRUE(built(0, 1, 0, std::vector<Bytes>(1), &rc).empty());
    EXPECT_EQ(rc, MP_BAD_SIZE);
    // Also 256 tiles, yet the answer is MP_BAD_SIZE, so the check of a single side comes before
    // that of the product.
    EXPECT_TRUE(built(256, 1, 0, std::vector<Bytes>(256), &rc).empty());
    EXPECT_EQ(rc, MP_BAD_SIZE);
    EXPECT_TRUE(built(1, 1, 0, {Bytes(3000, 1)}, &rc).empty());
    EXPECT_EQ(rc, MP_BAD_SIZE);
    // 0xF800 is 31 sectors. One more makes 65536, which no longer fits the two bytes that the
    // header has for a tile's size.
    EXPECT_TRUE(built(1, 1, 0, {Bytes(0xF800 + 2048, 1)}, &rc).empty());
    EXPECT_EQ(rc, MP_LIMIT);
    // A block of two sectors tried with a room that is too small, not a multiple of 2048,
    // negative, and past the limit.
    const Bytes two(4096, 1);
    EXPECT_TRUE(built(1, 1, 2048, {two}, &rc).empty());
    EXPECT_EQ(rc, MP_BAD_SIZE);
    EXPECT_TRUE(built(1, 1, 5000, {two}, &rc).empty());
    EXPECT_EQ(rc, MP_BAD_SIZE);
    EXPECT_TRUE(built(1, 1, -2048, {two}, &rc).empty());
    EXPECT_EQ(rc, MP_BAD_SIZE);
    EXPECT_TRUE(built(1, 1, 0xF800 + 2048, {two}, &rc).empty());
    EXPECT_EQ(rc, MP_LIMIT);
    const Bytes f = built(1, 1, 0xF800, {Bytes(0xF800, 1)}, &rc);
    EXPECT_EQ(rc, MP_OK);
    EXPECT_EQ(f.size(), 2048u + 0xF800);
    const Bytes empty = built(2, 1, 0, {Bytes(), Bytes()}, &rc);
    EXPECT_EQ(rc, MP_OK);
    EXPECT_EQ(empty.size(), 2048u + 2 * 2048);  // no tiles: the room is one sector
    uint8_t* out = (uint8_t*)&rc;
    size_t n = 0;
    EXPECT_EQ(mpPackBuild(1, 1, 0, nullptr, nullptr, &out, &n), MP_BAD_ARG);
    EXPECT_EQ(out, nullptr);
}

TEST(MapPack, ParsingRefusesDamagedHeaders) {
    std::mt19937 rng(11);
    int rc;
    // The 16 x 16 tile takes 112 + 544 + 256 = 912 bytes, so the room is one sector and the file
    // is 2048 + 2 x 2048 = 6144 bytes long.
    const Bytes good = built(2, 1, 0, {tileBlock(rng, 16, 16, 0), Bytes()}, &rc);
    ASSERT_EQ(rc, MP_OK);
    // Copies the good pack and overwrites one little-endian field. The width is at 4, the height
    // at 8, the room at 12, and from 16 on there are two bytes of size per tile.
    auto with = [&](size_t at, uint32_t v, int bytes) {
        Bytes b = good;
        for (int i = 0; i < bytes; i++) b[at + i] = (uint8_t)(v >> (8 * i));
        return b;
    };
    const Bytes bad[] = {
        with(4, 0, 4),        with(4, 1017, 4),   with(8, 0, 4),      with(8, 600, 4),  // 2 x 600 tiles
        with(12, 0, 4),       with(12, 3000, 4),  with(12, 0x100800, 4),
        with(16, 1000, 2),    with(16, 4096, 2),  // larger than the room
        Bytes(good.begin(), good.begin() + 2047),
    };
    for (const Bytes& b : bad) {
        MpPack p;
        EXPECT_EQ(mpPackParse(b.data(), b.size(), &p), MP_DAMAGED);
    }
    // Keeps the header and the slot of tile 0 only.
    Bytes trimmed(good.begin(), good.begin() + 4096);
    MpPack p;
    EXPECT_EQ(mpPackParse(trimmed.data(), trimmed.size(), &p), MP_OK);  // the absent tile needs no room
    // Bytes 18 and 19 are the size of tile 1, now 0x0800 = 2048. Its slot would run from 4096 to
    // 6144 while the file ends at 4096.
    trimmed[18] = 0;
    trimmed[19] = 8;  // now present, but past the end of the file
    EXPECT_EQ(mpPackParse(trimmed.data(), trimmed.size(), &p), MP_DAMAGED);
}

// Feeds 10000 altered inputs, in turn a plain block, a packed block and a pack, to the readers.
// Either answer is fine for most of them; what counts is that each call returns and leaves a
// consistent tile.
TEST(MapPack, MutatedPacksAndTilesNeverCrash) {
    std::mt19937 rng(12);
    int rc;
    const Bytes plain = tileBlock(rng, 32, 16, 0), packed = tileBlock(rng, 32, 16, 1);
    const Bytes file = built(2, 1, 0, {plain, packed}, &rc);
    ASSERT_EQ(rc, MP_OK);
    int damaged = 0;
    for (int i = 0; i < 10000; i++) {
        const Bytes& src = i % 3 == 0 ? plain : i % 3 == 1 ? packed : file;
        Bytes m = src;
        // Keeps the changes where they matter: the first 32 bytes of a pack are its header fields,
        // and the plain block has 112 + 544 + 32 x 16 = 1168 bytes of content before its padding.
        const size_t span = i % 3 == 2 ? 32 : std::min<size_t>(m.size(), 1200);
        for (int k = 1 + (int)(rng() % 3); k > 0; k--) m[rng() % span] = (uint8_t)rng();
        if (rng() % 5 == 0) m.resize(rng() % m.size());
        if (i % 3 == 2) {
            MpPack p;
            if (mpPackParse(m.data(), m.size(), &p) != MP_OK) {
                damaged++;
                continue;
            }
            // The loop uses the parsed width and height, because a changed header that still
            // parses may describe another grid than 2 x 1.
            for (int t = 0; t < p.width * p.height; t++) {
                const uint8_t* at = nullptr;
                size_t size = 0;
                if (mpPackTile(m.data(), m.size(), &p, t, &at, &size) != MP_OK || !at) continue;
                MpTile tile;
                if (mpTileDecode(at, size, &tile) == MP_OK) mpTileFree(&tile);
            }
            continue;
        }
        MpTile tile;
        const int r = mpTileDecode(m.data(), m.size(), &tile);
        if (r == MP_OK) {
            mpTileFree(&tile);
        } else {
            // Failure has a single code here and must leave the tile empty, so a caller has
            // nothing to free.
            EXPECT_EQ(r, MP_DAMAGED);
            EXPECT_EQ(tile.pix, nullptr);
            EXPECT_EQ(tile.w, 0);
            damaged++;
        }
    }
    // Guards the test itself: a decoder that accepted nearly everything would pass the loop above.
    // Changed pixels are still a valid tile, so not each input can be refused.
    EXPECT_GT(damaged, 1000);
}

TEST(MapPack, DecodingRefusesBadBlocks) {
    std::mt19937 rng(13);
    const Bytes good = tileBlock(rng, 16, 16, 0);
    auto with = [&](size_t at, uint32_t v, int bytes) {
        Bytes b = good;
        for (int i = 0; i < bytes; i++) b[at + i] = (uint8_t)(v >> (8 * i));
        return b;
    };
    // The offset behind the lists of a sample tile, with 1, 2 and 5 pieces; the fields of the
    // palette and image blocks are counted from here.
    const size_t T = 112;
    // Most rows miss a valid value narrowly: 525 for a palette length of 524, 16 x 16 + 13 for an
    // image length of 16 x 16 + 12, or 129 units of width, which is 258 pixels. A height of 128 is
    // legal in itself but needs more pixels than the image block holds.
    const Bytes bad[] = {
        with(0, 15, 4),          with(0, 5000, 4),     with(4, 65, 4),          with(4, 2, 4),
        with(T, 0x11, 4),        with(T + 4, 8, 4),    with(T + 8, 525, 4),     with(T + 16, 255, 2),
        with(T + 18, 2, 2),      with(T + 540, 0, 2),  with(T + 540, 129, 2),   with(T + 542, 0, 2),
        with(T + 532, 16 * 16 + 13, 4), with(T + 542, 128, 2),
        Bytes(good.begin(), good.begin() + 19),
    };
    for (const Bytes& b : bad) {
        MpTile t;
        EXPECT_EQ(mpTileDecode(b.data(), b.size(), &t), MP_DAMAGED);
    }
    // The codes are written as plain numbers, so renumbering them fails here as well as rewording
    // a text.
    EXPECT_STREQ(mpErrorText(0), "ok");
    EXPECT_STREQ(mpErrorText(-1), "bad argument");
    EXPECT_STREQ(mpErrorText(-2), "size is zero, not a whole number of sectors, or does not fit");
    EXPECT_STREQ(mpErrorText(-3), "past a limit of the map reader");
    EXPECT_STREQ(mpErrorText(-4), "damaged or unsupported pack or tile");
    EXPECT_STREQ(mpErrorText(-5), "out of memory");
    EXPECT_STREQ(mpErrorText(9), "unknown error");
}

}  // namespace
