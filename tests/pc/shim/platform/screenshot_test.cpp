// Screenshots: stored-block zlib streams, PNG files that pngcheck accepts and
// that decode (with python's zlib) to the picture in video memory.
#include "pc/shim/codec_tools.h"
#include "engine/gfx.h"
#include "libgpu.h"
#include "pc/screenshot.h"
#include "psyx.h"

#include <gtest/gtest.h>

namespace {

using codec_test::Bytes;

// Sizes chosen around the 65535 bytes that a stored deflate block can hold, because its length
// field has 16 bits.
struct StoredCase {
    size_t n;
    std::vector<size_t> blocks;  // LEN of each stored block
};

TEST(Screenshot, ZlibStreamIsStoredBlocksOfAtMost65535Bytes) {
    const StoredCase cases[] = {
        {4, {4}},                                // a 1x1 picture: an IDAT of 15 bytes
        {230640, {65535, 65535, 65535, 34035}},  // 320x240
        {131070, {65535, 65535}},                // no empty trailing block
    };
    codec_test::TempDir tmp;
    for (const StoredCase& c : cases) {
        SCOPED_TRACE(c.n);
        Bytes raw(c.n);
        // The first term repeats after 256 bytes; the second shifts it every 512, so a block
        // copied from the wrong offset is more likely to show in the comparison.
        for (size_t i = 0; i < c.n; i++) raw[i] = (uint8_t)(i * 7 + (i >> 9));
        size_t len = 0;
        uint8_t* z = shotZlibStored(raw.data(), raw.size(), &len);
        ASSERT_NE(z, nullptr);
        // Each block adds 5 bytes (a flag byte, LEN and its complement), and the stream adds a
        // 2-byte header and a 4-byte Adler-32. For 230640 bytes in four blocks that is 230640 + 20
        // + 6 = 230666.
        EXPECT_EQ(len, c.n + 5 * c.blocks.size() + 6);
        EXPECT_EQ(z[0], 0x78);
        EXPECT_EQ(z[1], 0x01);
        size_t at = 2;
        for (size_t b = 0; b < c.blocks.size(); b++) {
            // The low bit marks the final block and the next two bits are 0 for stored, so the
            // whole byte is 1 on the last block and 0 before it.
            EXPECT_EQ(z[at], b + 1 == c.blocks.size() ? 1 : 0);
            // Both fields are little-endian. The second is the complement of the first: a LEN of 4
            // goes with 0xFFFB, and a full block with 0.
            const size_t blockLen = z[at + 1] | z[at + 2] << 8, nlen = z[at + 3] | z[at + 4] << 8;
            EXPECT_EQ(blockLen, c.blocks[b]);
            EXPECT_EQ(nlen, 0xFFFF ^ blockLen);
            at += 5 + blockLen;
        }
        // After the last block exactly the 4 checksum bytes remain, so there is no empty block and
        // no padding.
        EXPECT_EQ(at + 4, len);
        codec_test::writeFile(tmp.file("z"), z, len);
        codec_test::writeFile(tmp.file("raw"), raw);
        // The stream is allocated by shotZlibStored and released by the caller.
        free(z);
        std::string out;
        EXPECT_EQ(codec_test::run("python3 -c \"import sys,zlib; a=open(sys.argv[1],'rb').read(); "
                                  "b=open(sys.argv[2],'rb').read(); sys.exit(0 if zlib.decompress(a)==b else 1)\" " +
                                      tmp.file("z") + " " + tmp.file("raw"),
                                  &out),
                  0)
            << out;
    }
}

// Decodes a PNG's IDAT with python's zlib and compares it with `rows`.
const char* DECODE =
    "import sys,zlib,struct\n"
    "d=open(sys.argv[1],'rb').read(); i=8; idat=b''\n"
    "while i<len(d):\n"
    "  n,=struct.unpack('>I',d[i:i+4]); t=d[i+4:i+8]\n"
    "  if t==b'IDAT': idat+=d[i+8:i+8+n]\n"
    "  i+=12+n\n"
    "sys.exit(0 if zlib.decompress(idat)==open(sys.argv[2],'rb').read() else 1)\n";

TEST(Screenshot, PictureOfVideoMemoryPassesPngcheckAndDecodesToItsPixels) {
    ASSERT_EQ(PsyX_Initialise("screenshot test", 320, 240, 0), 1);
    GFX.funcs.setDisplayMode(320, 240, 0, 0);
    SetDispMask(1);
    std::vector<uint16_t> vram(320 * 240);
    // Red follows x, green follows y and blue their sum, 5 bits each, so swapped channels, swapped
    // axes or a flipped picture change the result.
    for (int y = 0; y < 240; y++)
        for (int x = 0; x < 320; x++) vram[y * 320 + x] = (uint16_t)((x & 31) | (y & 31) << 5 | ((x + y) & 31) << 10);
    RECT r = {0, 0, 320, 240};
    LoadImage(&r, vram.data());
    // Waits for the upload to finish, so that the shot reads the picture and not what was in video
    // memory before.
    DrawSync(0);

    codec_test::TempDir tmp;
    pcSaveShot(tmp.file("shot.png").c_str(), 320, 240);
    Bytes rows;
    for (int y = 0; y < 240; y++) {
        // A PNG row starts with its filter type; 0 means the pixels are stored unfiltered.
        rows.push_back(0);
        for (int x = 0; x < 320; x++) {
            const uint16_t p = vram[y * 320 + x];
            for (int shift : {0, 5, 10}) {
                const int c = (p >> shift) & 31;
                // Widens 5 bits to 8 by repeating the top bits below, so that 31 becomes 255 and
                // not 248; 16 becomes 132.
                rows.push_back((uint8_t)(c << 3 | c >> 2));
            }
        }
    }
    codec_test::writeFile(tmp.file("rows"), rows);
    codec_test::writeFile(tmp.file("decode.py"), std::string(DECODE));
    std::string out;
    // Optional, as the tool may not be installed; the decoding below runs either way.
    if (codec_test::haveTool("pngcheck")) {
        EXPECT_EQ(codec_test::run("pngcheck " + tmp.file("shot.png"), &out), 0) << out;
    }
    EXPECT_EQ(codec_test::run("python3 " + tmp.file("decode.py") + " " + tmp.file("shot.png") + " " + tmp.file("rows"),
                              &out),
              0)
        << out;
    EXPECT_FALSE(std::filesystem::exists(tmp.file("shot.png.tmp")));
    PsyX_Shutdown();
}

TEST(Screenshot, RgbBufferWritesOneRowPerLineAndBadArgumentsWriteNothing) {
    codec_test::TempDir tmp;
    const uint8_t rgb[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    pcSaveRgb24(tmp.file("a.png").c_str(), 2, 2, rgb);
    const Bytes rows = {0, 1, 2, 3, 4, 5, 6, 0, 7, 8, 9, 10, 11, 12};
    codec_test::writeFile(tmp.file("rows"), rows);
    codec_test::writeFile(tmp.file("decode.py"), std::string(DECODE));
    std::string out;
    EXPECT_EQ(
        codec_test::run("python3 " + tmp.file("decode.py") + " " + tmp.file("a.png") + " " + tmp.file("rows"), &out), 0)
        << out;
    const Bytes png = codec_test::readFile(tmp.file("a.png"));
    // The signature takes 8 bytes and the IHDR chunk 25, so a size above 33 makes the header bytes
    // read below present.
    ASSERT_GT(png.size(), 33u);
    EXPECT_EQ(png[24], 8);  // bit depth
    EXPECT_EQ(png[25], 2);  // RGB

    // A zero width, a null buffer and a negative height must each leave no file behind.
    pcSaveRgb24(tmp.file("b.png").c_str(), 0, 2, rgb);
    pcSaveRgb24(tmp.file("c.png").c_str(), 2, 2, nullptr);
    pcSaveShot(tmp.file("d.png").c_str(), 5, -1);
    for (const char* name : {"b.png", "c.png", "d.png"}) EXPECT_FALSE(std::filesystem::exists(tmp.file(name)));

    testing::internal::CaptureStderr();
    // The folders are not created for the caller; the failed write is reported on stderr with the
    // path and the system's reason.
    const std::string missing = tmp.file("no/such/folder/e.png");
    pcSaveRgb24(missing.c_str(), 2, 2, rgb);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "pcSaveRgb24: cannot write " + missing + ": No such file or directory\n");
}

}  // namespace
