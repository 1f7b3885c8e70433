/*
 * Checks the PNG decoder against Pillow's pixels, against faulty files with the exact message
 * wanted for each, and through the images of a glTF. Small helpers build the test files from the
 * inside out: pixel rows are compressed, wrapped in chunks and put behind the PNG signature.
 * Decoding runs inside a bake, so a refusal comes back as a text to compare. The Pillow comparison
 * is skipped when Python or Pillow is missing.
 */
#include <cstring>
#include <sstream>

#include <gtest/gtest.h>

#include "pc/shim/model_bake_tools.h"
#include "pc/checksum.h"
#include "pc/deflate.h"
#include "qzk_test_paths.h"
#include "shared/be_bytes.h"

namespace {

using bake_test::Bake;
using bake_test::failureOf;
using codec_test::Bytes;

// Every colour type and depth decodes to what Pillow's convert('RGBA') gives
// (16-bit samples: their high bytes).
TEST(ModelBakePng, EveryColourTypeAndDepthEqualsPillow) {
    std::string py = codec_test::pythonWith("PIL");
    if (py.empty()) GTEST_SKIP() << "python3 with Pillow not found";
    codec_test::TempDir dir;
    std::string names;
    // The script writes a .png and a .rgba file per picture into dir and prints the bare names,
    // which drive the loop below.
    ASSERT_EQ(codec_test::run(py + " " QZK_SOURCE_DIR "/tests/fixtures/model/make_pngs.py " + dir.path, &names), 0)
        << names;
    std::istringstream in(names);
    int count = 0;
    for (std::string name; in >> name; count++) {
        Bytes png = codec_test::readFile(dir.file(name + ".png"));
        Bytes want = codec_test::readFile(dir.file(name + ".rgba"));
        Bake k;
        ASSERT_EQ(k.run([&](bake::Bk* b) {
            bake::Img im = bake::decodePng(b, png.data(), png.size(), "glTF: images[0]");
            // The sizes must match before the next line reads want.size() bytes from im.rgba. A
            // failed ASSERT here leaves the callback, not the test.
            ASSERT_EQ(size_t(im.w) * size_t(im.h) * 4, want.size()) << name;
            EXPECT_EQ(Bytes(im.rgba, im.rgba + want.size()), want) << name;
        }),
                  0)
            << name << ": " << k.err();
    }
    // Grey has 5 depths, RGB 2, palette 4, grey with alpha 2 and RGBA 2, together 15. Without this
    // count a script that printed no names would pass.
    EXPECT_EQ(count, 15);
}

using codec_test::pngChunk;
using codec_test::pngIhdr;

Bytes zlibOf(const Bytes& raw) {
    Buf z{};
    deflateZlib(raw.data(), raw.size(), &z);
    Bytes out(z.p, z.p + z.n);
    bufFree(&z);
    return out;
}

// Adds the signature and IEND, so callers pass just the chunks between. Their order and content
// are not checked, which lets a case leave out IHDR or PLTE.
Bytes png(std::initializer_list<Bytes> chunks) {
    Bytes out = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    for (const Bytes& c : chunks) out.insert(out.end(), c.begin(), c.end());
    Bytes end = pngChunk("IEND", {});
    out.insert(out.end(), end.begin(), end.end());
    return out;
}

// One grey row of w pixels at 8 bits, filter f.
Bytes greyRows(uint32_t w, uint32_t h, int f = 0) {
    // Holds h rows, each a filter byte and then w pixels of value x + y, modulo 256: greyRows(3,
    // 2) gives 0 0 1 2, then 0 1 2 3. f is written down as it is; the pixels are not filtered to
    // suit it.
    Bytes raw;
    for (uint32_t y = 0; y < h; y++) {
        raw.push_back(uint8_t(f));
        for (uint32_t x = 0; x < w; x++) raw.push_back(uint8_t(x + y));
    }
    return raw;
}

// Each fault is led by what names the image (its glTF's entry and file).
constexpr char kImage[] = "glTF: images[2] \"skin.png\"";

// Gives the decoder's message, or "ok" if p decodes, so the size limit can be tested from both
// sides.
std::string decodeFails(const Bytes& p) {
    return failureOf([&](bake::Bk* b) { bake::decodePng(b, p.data(), p.size(), kImage); });
}

TEST(ModelBakePng, RefusalsTellTheModderWhatToChange) {
    // Two colours of 3 bytes, so just the indices 0 and 1 exist; the case with index 2 must be
    // refused.
    const Bytes plte = pngChunk("PLTE", {1, 2, 3, 4, 5, 6});
    // A 2 x 2 grey picture at 8 bits needs 2 * (1 + 2) = 6 bytes. greyRows(2, 2) gives that many,
    // while greyRows(2, 1) stops after 3 and counts as corrupt.
    struct Case {
        Bytes file;
        std::string want;
    } cases[] = {
        {Bytes{0xFF, 0xD8, 0xFF, 0xE0, 0, 0x10, 'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1},
         "the texture is not a PNG (convert it to PNG)"},
        {Bytes{0x89, 'P', 'N'}, "the texture is not a PNG (convert it to PNG)"},
        {Bytes{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 0}, "PNG without header"},
        {png({pngChunk("IDAT", zlibOf(greyRows(2, 2)))}), "PNG without header"},
        {png({pngIhdr(2, 2, 8, 0, 1), pngChunk("IDAT", zlibOf(greyRows(2, 2)))}),
         "interlaced PNG is not supported (save it without interlacing)"},
        {png({pngIhdr(2, 2, 4, 2), pngChunk("IDAT", zlibOf(greyRows(2, 2)))}),
         "PNG colour type 2 / depth 4 is not supported"},
        {png({pngIhdr(2, 2, 3, 0), pngChunk("IDAT", zlibOf(greyRows(2, 2)))}),
         "PNG colour type 0 / depth 3 is not supported"},
        {png({pngIhdr(2, 2, 8, 5), pngChunk("IDAT", zlibOf(greyRows(2, 2)))}),
         "PNG colour type 5 / depth 8 is not supported"},
        {png({pngIhdr(8193, 1, 8, 0), pngChunk("IDAT", zlibOf(greyRows(8193, 1)))}),
         "PNG size 8193x1 is not supported (1..8192)"},
        {png({pngIhdr(1, 8193, 8, 0), pngChunk("IDAT", zlibOf(greyRows(1, 8193)))}),
         "PNG size 1x8193 is not supported (1..8192)"},
        {png({pngIhdr(0, 1, 8, 0)}), "PNG size 0x1 is not supported (1..8192)"},
        {png({pngIhdr(2, 2, 8, 0), pngChunk("IDAT", zlibOf(greyRows(2, 2, 5)))}), "unknown PNG filter 5"},
        {png({pngIhdr(2, 2, 8, 0), pngChunk("IDAT", {0x78, 0x9C, 0xFF, 0xFF, 0, 0})}), "the PNG data is corrupt"},
        {png({pngIhdr(2, 2, 8, 0), pngChunk("IDAT", zlibOf(greyRows(2, 1)))}), "the PNG data is corrupt"},
        {png({pngIhdr(2, 2, 8, 0), pngChunk("IDAT", {0x78, 0x9C, 3, 0, 0})}), "the PNG data is corrupt"},
        {png({pngIhdr(2, 2, 8, 3), pngChunk("IDAT", zlibOf(greyRows(2, 2)))}), "palette PNG without PLTE"},
        {png({pngIhdr(2, 2, 8, 3), plte, pngChunk("IDAT", zlibOf({0, 0, 1, 0, 1, 2}))}),
         "palette PNG: index outside PLTE"},
        // 8192 x 8192 16-bit RGBA rows take 512 MiB: beyond one bake's arena.
        {png({pngIhdr(8192, 8192, 16, 6), pngChunk("IDAT", zlibOf(greyRows(2, 2)))}), "out of memory"},
    };
    for (const Case& c : cases) {
        // Running out of memory is reported without the image's name; the other messages begin
        // with it.
        const std::string want = c.want == "out of memory" ? c.want : kImage + (": " + c.want);
        EXPECT_EQ(decodeFails(c.file), want) << c.want;
    }
    // The widest and tallest pictures are taken.
    EXPECT_EQ(decodeFails(png({pngIhdr(8192, 1, 8, 0), pngChunk("IDAT", zlibOf(greyRows(8192, 1)))})), "ok");
    EXPECT_EQ(decodeFails(png({pngIhdr(1, 8192, 8, 0), pngChunk("IDAT", zlibOf(greyRows(1, 8192)))})), "ok");
}

TEST(ModelBakePng, ChunkLengthsAreCutAndTheWalkEndsWithTheData) {
    // An IDAT whose length runs past the file's end is cut to what is there,
    // and there is no CRC behind it.
    Bytes z = zlibOf(greyRows(3, 2));
    // Put together by hand, since png() would add an IEND and this file has to end inside its
    // IDAT.
    Bytes file = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    Bytes h = pngIhdr(3, 2, 8, 0);
    file.insert(file.end(), h.begin(), h.end());
    beAdd32(&file, 0x7FFFFFFF);
    file.insert(file.end(), {'I', 'D', 'A', 'T'});
    file.insert(file.end(), z.begin(), z.end());
    Bake k;
    ASSERT_EQ(k.run([&](bake::Bk* b) {
        bake::Img im = bake::decodePng(b, file.data(), file.size(), "glTF: images[0]");
        // With 3 pixels to a row, (1, 1) is pixel 1 * 3 + 1 = 4, which starts at byte 16. Its
        // value is x + y.
        EXPECT_EQ(im.rgba[4 * 4], 1 + 1);  // pixel (1, 1)
    }),
              0)
        << k.err();
    // A grey picture's tRNS colour key is ignored.
    Bytes keyed = png({pngIhdr(1, 1, 8, 0), pngChunk("tRNS", {0, 7}), pngChunk("IDAT", zlibOf({0, 7}))});
    Bake k2;
    ASSERT_EQ(k2.run([&](bake::Bk* b) {
        // The sample 7 equals the key, so applying tRNS would give alpha 0 here.
        EXPECT_EQ(bake::decodePng(b, keyed.data(), keyed.size(), "glTF: images[0]").rgba[3], 255);
    }),
              0);
}

// An image named by two materials is decoded once; the second use finds it
// even though its bytes changed since.
TEST(ModelBakePng, AnImageIsDecodedOncePerBake) {
    codec_test::TempDir dir;
    Bytes p = png({pngIhdr(1, 1, 8, 0), pngChunk("IDAT", zlibOf({0, 9}))});
    // The one file serves as image 0 and as buffer 0. Image 1 views the whole buffer; image 2
    // views as many bytes from offset 1, so it ends one byte past the buffer and is refused below.
    codec_test::writeFile(dir.file("t.png"), p);
    codec_test::writeFile(dir.file("m.gltf"),
                          std::string(R"({"images": [{"uri": "t.png"}, {"bufferView": 0}, {"bufferView": 1}],
        "buffers": [{"uri": "t.png"}], "bufferViews": [{"buffer": 0, "byteLength": )") +
                              std::to_string(p.size()) + R"(}, {"buffer": 0, "byteOffset": 1, "byteLength": )" +
                              std::to_string(p.size()) + "}]}");
    Bake k;
    std::string d = dir.path;
    ASSERT_EQ(k.run([&](bake::Bk* b) {
        bake::Gltf* g = bake::loadGltf(b, d.c_str(), "m.gltf");
        const bake::Img* first = bake::gltfImage(b, g, 0);
        // A second decode of these bytes would now be refused, so getting the same pointer again
        // shows that the first result was kept.
        g->imgRaw[0].p[0] = 0;  // no longer a PNG
        EXPECT_EQ(bake::gltfImage(b, g, 0), first);
        EXPECT_EQ(first->rgba[0], 9);
        // The write above changed the bytes of image 0 and not those of the buffer, so this decode
        // still finds a whole signature.
        EXPECT_EQ(bake::gltfImage(b, g, 1)->rgba[0], 9);  // the same bytes through a buffer view
    }),
              0)
        << k.err();
    auto failure = [&](int img) {
        return failureOf([&](bake::Bk* b) { bake::gltfImage(b, bake::loadGltf(b, d.c_str(), "m.gltf"), img); });
    };
    EXPECT_EQ(failure(2), d + "/m.gltf: an image bufferView is out of range");
    EXPECT_EQ(failure(3), d + "/m.gltf: image 3 does not exist");
    EXPECT_EQ(failure(-1), d + "/m.gltf: image -1 does not exist");
}

}  // namespace
