/*
 * Feeds the PNG reader files assembled chunk by chunk, so that a single field can be wrong while
 * the rest of the picture stays valid. zlibStored packs scanlines without a compressor, pngIhdr
 * and pngChunk wrap the parts, and join or fileWith puts them in file order. Refused files must
 * give an exact message and a null px; accepted ones must give one index per pixel, after which
 * the test calls pngImageFree. Further tests run writer and reader on several threads and compare
 * colours with pictures made by Pillow and rewritten by optipng.
 */
#include "pc/png_read.h"

#include "pc/checksum.h"

#include "pc/shim/codec_tools.h"
#include "shared/be_bytes.h"

#include <gtest/gtest.h>

#include "pc/png_write.h"

#include <cstring>
#include <sstream>
#include <thread>

namespace {

using codec_test::Bytes;

using codec_test::pngChunk;
using codec_test::pngIhdr;

// A zlib stream of stored blocks: built without any compressor.
Bytes zlibStored(const Bytes& raw) {
    // As a 16-bit number 0x7801 is 30721 = 31 * 991, and zlib demands that multiple of 31. The low
    // four bits of 0x78 select method 8, deflate.
    Bytes z = {0x78, 0x01};
    size_t pos = 0;
    // The body runs at least once, so empty input still gets one final block of length 0, without
    // which the stream would have no end.
    do {
        // A stored block keeps its length in 16 bits, hence the limit of 65535.
        size_t n = raw.size() - pos < 65535 ? raw.size() - pos : 65535;
        z.push_back(pos + n == raw.size() ? 1 : 0);
        // The length and its complement are stored low byte first. For n = 6 the four bytes are 06
        // 00 F9 FF.
        z.insert(z.end(), {uint8_t(n), uint8_t(n >> 8), uint8_t(~n), uint8_t(~n >> 8)});
        z.insert(z.end(), raw.begin() + long(pos), raw.begin() + long(pos + n));
        pos += n;
    } while (pos < raw.size());
    // Unlike the block lengths, the trailing Adler-32 is stored high byte first, and it covers the
    // raw bytes, not the packed ones.
    beAdd32(&z, adler32Of(raw.data(), raw.size()));
    return z;
}

const Bytes kSig = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

Bytes join(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// A 2 x 2 depth-8 picture with filter None rows, from zlib bytes `z`.
Bytes fileWith(const Bytes& header, const Bytes& z, const Bytes& extra = {}) {
    // Six bytes make a palette of two entries, enough for the indices 0 and 1. The extra chunk
    // lands between PLTE and IDAT, at offset 51 when the header is a normal 25-byte IHDR chunk.
    return join({kSig, header, pngChunk("PLTE", Bytes(6, 40)), extra, pngChunk("IDAT", z), pngChunk("IEND", {})});
}

const Bytes kRows = {0, 1, 0, 0, 0, 1};  // two rows of two pixels, filter 0

// One input with its expected outcome; the name appears in failure messages to tell the cases
// apart.
struct ReadCase {
    const char* name;
    Bytes file;
    const char* why;  // null: accepted
};

// Works on its own copy, so one good file can serve many cases. No checksum is renewed, which is
// what lets a flipped byte inside a chunk show up as a CRC mismatch.
Bytes flipped(Bytes b, size_t at) {
    b[at] ^= 0x10;
    return b;
}

// Replaces the last four bytes with the checksum of kRows plus delta, high byte first, so z must
// be a stream packed from kRows. The chunk CRC is computed afterwards by fileWith and stays right,
// which lets the reader get as far as the Adler-32 test.
Bytes withAdler(Bytes z, uint32_t delta) {
    uint32_t a = adler32Of(kRows.data(), kRows.size()) + delta;
    for (int i = 0; i < 4; i++) z[z.size() - 4 + size_t(i)] = uint8_t(a >> (24 - 8 * i));
    return z;
}

TEST(PngRead, MessagesForEveryRefusal) {
    Bytes good = fileWith(pngIhdr(2, 2, 8), zlibStored(kRows));
    // An IEND chunk has no data and takes 12 bytes: length, type and CRC.
    Bytes noEnd(good.begin(), good.end() - 12);
    Bytes z = zlibStored(kRows);
    // The cut after three bytes falls inside the stored block's header, and an empty IDAT sits in
    // between, so the reader must join the data before it unpacks.
    Bytes split =
        join({kSig, pngIhdr(2, 2, 8), pngChunk("PLTE", Bytes(6, 40)), pngChunk("IDAT", Bytes(z.begin(), z.begin() + 3)),
              pngChunk("IDAT", {}), pngChunk("IDAT", Bytes(z.begin() + 3, z.end())), pngChunk("IEND", {})});
    Bytes hugeLen = good;
    // Offset 33 follows the 8-byte signature and the 25-byte IHDR chunk. The length becomes
    // 0xFFFFFFF4, which is 2^32 - 12, so adding the 12 bytes around the data in 32 bits would wrap
    // to 0 and hide the overrun.
    hugeLen[33] = hugeLen[34] = hugeLen[35] = 0xFF;  // PLTE length near 2^32
    hugeLen[36] = 0xF4;
    Bytes z7 = z;
    z7[0] = 0x77;
    // 0x7820 is 30752 = 31 * 992, so the dictionary flag is the one thing to object to.
    Bytes dict = {0x78, 0x20};  // FDICT set, check bits still right
    dict.insert(dict.end(), z.begin() + 2, z.end());
    Bytes rowsFilter5 = kRows;
    // Offset 3 is the filter byte of the second row. zlibStored computes a matching Adler-32 for
    // the changed rows, so the refusal comes from the filter value and not from a checksum.
    rowsFilter5[3] = 5;
    Bytes longer = kRows;
    longer.push_back(0);
    // The messages also pin the order of checks. Flipping byte 20 changes the height in IHDR, yet
    // the CRC message is expected, not the size one. Cutting 13 bytes from the end removes IEND
    // and the last CRC byte of IDAT, which makes a truncated chunk, while cutting 12 leaves whole
    // chunks and only the end missing. A palette of 771 bytes divides by 3 but holds 257 entries,
    // one over the limit.
    const ReadCase cases[] = {
        {"valid", good, nullptr},
        {"IDAT split at any byte, with an empty one", split, nullptr},
        {"ancillary chunk and data after IEND",
         join({fileWith(pngIhdr(2, 2, 8), z, pngChunk("tEXt", {'a', 0, 'b'})), Bytes(5, 1)}), nullptr},
        {"seven bytes", Bytes(kSig.begin(), kSig.begin() + 7), "not a PNG file"},
        {"wrong signature", flipped(good, 1), "not a PNG file"},
        {"signature alone", kSig, "incomplete PNG (no header or no end)"},
        {"nineteen bytes", Bytes(good.begin(), good.begin() + 19), "incomplete PNG (no header or no end)"},
        {"no IEND", noEnd, "incomplete PNG (no header or no end)"},
        {"a few bytes after the last chunk, no IEND", join({noEnd, Bytes(11, 0)}),
         "incomplete PNG (no header or no end)"},
        {"no IHDR", join({kSig, pngChunk("PLTE", Bytes(6, 40)), pngChunk("IDAT", z), pngChunk("IEND", {})}),
         "incomplete PNG (no header or no end)"},
        {"IHDR of 12 bytes",
         join({kSig, pngChunk("IHDR", Bytes(12, 1)), pngChunk("PLTE", Bytes(6, 40)), pngChunk("IEND", {})}),
         "incomplete PNG (no header or no end)"},
        {"compression method 1", fileWith(pngIhdr(2, 2, 8, 3, 0, 1), z), "incomplete PNG (no header or no end)"},
        {"filter method 1", fileWith(pngIhdr(2, 2, 8, 3, 0, 0, 1), z), "incomplete PNG (no header or no end)"},
        {"chunk past the end", Bytes(good.begin(), good.end() - 13), "truncated chunk"},
        {"chunk length near 2^32", hugeLen, "truncated chunk"},
        {"flipped bit in IHDR", flipped(good, 20), "chunk CRC mismatch (corrupt file)"},
        {"flipped bit in an ancillary chunk",
         flipped(fileWith(pngIhdr(2, 2, 8), z, pngChunk("tEXt", {'a', 0, 'b'})), 60),
         "chunk CRC mismatch (corrupt file)"},
        {"truecolor", fileWith(pngIhdr(2, 2, 8, 2), z), "truecolor PNG: save it as an indexed (palette) image"},
        {"truecolor with alpha", fileWith(pngIhdr(2, 2, 8, 6), z),
         "truecolor PNG: save it as an indexed (palette) image"},
        {"greyscale", fileWith(pngIhdr(2, 2, 8, 0), z), "not an indexed (palette) PNG"},
        {"greyscale with alpha", fileWith(pngIhdr(2, 2, 8, 4), z), "not an indexed (palette) PNG"},
        {"interlaced", fileWith(pngIhdr(2, 2, 8, 3, 1), z), "interlaced PNG: save it without interlacing"},
        {"depth 16", fileWith(pngIhdr(2, 2, 16), z), "bad bit depth"},
        {"depth 3", fileWith(pngIhdr(2, 2, 3), z), "bad bit depth"},
        {"width 4097", fileWith(pngIhdr(4097, 2, 8), z), "bad image size"},
        {"height 0", fileWith(pngIhdr(2, 0, 8), z), "bad image size"},
        {"width 2^32 - 1", fileWith(pngIhdr(0xFFFFFFFF, 2, 8), z), "bad image size"},
        {"palette of 769 bytes", join({kSig, pngIhdr(2, 2, 8), pngChunk("PLTE", Bytes(769, 1)), pngChunk("IEND", {})}),
         "bad palette chunk"},
        {"palette of 771 bytes", join({kSig, pngIhdr(2, 2, 8), pngChunk("PLTE", Bytes(771, 1)), pngChunk("IEND", {})}),
         "bad palette chunk"},
        {"palette of 10 bytes", join({kSig, pngIhdr(2, 2, 8), pngChunk("PLTE", Bytes(10, 1)), pngChunk("IEND", {})}),
         "bad palette chunk"},
        {"empty palette", join({kSig, pngIhdr(2, 2, 8), pngChunk("PLTE", {}), pngChunk("IEND", {})}),
         "bad palette chunk"},
        {"tRNS of 257 bytes", fileWith(pngIhdr(2, 2, 8), z, pngChunk("tRNS", Bytes(257, 1))), "bad transparency chunk"},
        {"no palette", join({kSig, pngIhdr(2, 2, 8), pngChunk("IDAT", z), pngChunk("IEND", {})}), "no palette"},
        {"zlib method 7", fileWith(pngIhdr(2, 2, 8), z7), "bad zlib header"},
        {"zlib check bits wrong", fileWith(pngIhdr(2, 2, 8), flipped(z, 1)), "bad zlib header"},
        {"zlib preset dictionary", fileWith(pngIhdr(2, 2, 8), dict), "bad zlib header"},
        {"zlib data of 5 bytes", fileWith(pngIhdr(2, 2, 8), Bytes(z.begin(), z.begin() + 5)), "bad zlib header"},
        {"one scanline byte too many", fileWith(pngIhdr(2, 2, 8), zlibStored(longer)), "corrupt or short image data"},
        {"one scanline byte short", fileWith(pngIhdr(2, 2, 8), zlibStored(Bytes(kRows.begin(), kRows.end() - 1))),
         "corrupt or short image data"},
        {"damaged deflate data", fileWith(pngIhdr(2, 2, 8), flipped(z, 3)), "corrupt or short image data"},
        {"Adler-32 altered", fileWith(pngIhdr(2, 2, 8), withAdler(z, 1)),
         "image data checksum mismatch (corrupt file)"},
        {"filter type 5", fileWith(pngIhdr(2, 2, 8), zlibStored(rowsFilter5)), "bad filter type"},
    };
    for (const ReadCase& c : cases) {
        PngImage im;
        // Filling the struct with a nonzero pattern means a null px after a refusal was set by the
        // reader and is not left over from the stack.
        memset(&im, 0x5A, sizeof im);
        char why[96] = "untouched";
        int rc = pngReadIndexed(c.file.data(), c.file.size(), &im, why, sizeof why);
        if (!c.why) {
            EXPECT_EQ(rc, 0) << c.name << ": " << why;
            // Two rows of two pixels with the filter bytes gone: 1, 0 and then 0, 1.
            EXPECT_EQ(Bytes(im.px, im.px + 4), (Bytes{1, 0, 0, 1})) << c.name;
            pngImageFree(&im);
            EXPECT_EQ(im.px, nullptr);
            continue;
        }
        EXPECT_EQ(rc, -1) << c.name;
        EXPECT_STREQ(why, c.why) << c.name;
        EXPECT_EQ(im.px, nullptr) << c.name;
    }
}

TEST(PngRead, MessageIsTruncatedToTheBuffer) {
    PngImage im;
    char why[8];
    memset(why, 'x', sizeof why);
    // Three bytes are too few for a signature. With a size of 5 the text keeps four characters and
    // the terminator, "not ", and the byte at index 5 must stay 'x'.
    EXPECT_EQ(pngReadIndexed(kSig.data(), 3, &im, why, 5), -1);
    EXPECT_STREQ(why, "not ");
    EXPECT_EQ(why[5], 'x');
    // A null message buffer is allowed even with a nonzero size; the caller then learns only that
    // the read failed.
    EXPECT_EQ(pngReadIndexed(kSig.data(), 3, &im, nullptr, 5), -1);
}

struct SizeCase {
    uint32_t w, h;
    int depth;
};

// Side limits, and each depth's packing: the leftmost pixel sits in the
// most significant bits, rows are padded to whole bytes.
TEST(PngRead, SizesAndDepthsUnpack) {
    const SizeCase cases[] = {{4096, 1, 8}, {1, 4096, 8}, {9, 3, 1}, {5, 2, 2}, {3, 3, 4}, {4096, 2, 1}};
    for (const SizeCase& c : cases) {
        // Bits are rounded up to whole bytes: 9 pixels at depth 1 need 2 bytes, as do 5 pixels at
        // depth 2 and 3 pixels at depth 4.
        size_t rb = (size_t(c.depth) * c.w + 7) / 8;
        Bytes raw, want;
        for (uint32_t y = 0; y < c.h; y++) {
            raw.push_back(0);
            Bytes row(rb, 0);
            for (uint32_t x = 0; x < c.w; x++) {
                // The mask keeps the value inside the depth. The x / 8 term shifts the pattern
                // after each eight pixels; without it the full bytes of a depth 1 row would be
                // identical and a mixed-up byte order could pass.
                uint8_t v = uint8_t((x * 7 + y * 3 + x / 8) & ((1 << c.depth) - 1));
                want.push_back(v);
                int per = 8 / c.depth;
                // At depth 2 a byte holds 4 pixels: x = 0 is shifted by 6, x = 1 by 4 and x = 3 by
                // 0. The row starts as zeros, so the padding bits stay 0.
                row[x / unsigned(per)] |= uint8_t(v << (8 - c.depth * (int(x % unsigned(per)) + 1)));
            }
            raw.insert(raw.end(), row.begin(), row.end());
        }
        // The palette and alpha tables have 256 entries at each depth, even where a pixel can
        // reach just two of them, and the reader is expected to report the full counts.
        Bytes f = join({kSig, pngIhdr(c.w, c.h, c.depth), pngChunk("PLTE", Bytes(768, 3)),
                        pngChunk("tRNS", Bytes(256, 9)), pngChunk("IDAT", zlibStored(raw)), pngChunk("IEND", {})});
        PngImage im;
        char why[96] = "";
        ASSERT_EQ(pngReadIndexed(f.data(), f.size(), &im, why, sizeof why), 0) << c.w << "x" << c.h << " " << why;
        EXPECT_EQ(im.w, int(c.w));
        EXPECT_EQ(im.h, int(c.h));
        EXPECT_EQ(im.depth, c.depth);
        EXPECT_EQ(im.nPal, 256);
        EXPECT_EQ(im.nAlpha, 256);
        EXPECT_EQ(Bytes(im.px, im.px + want.size()), want) << c.w << "x" << c.h << " depth " << c.depth;
        pngImageFree(&im);
    }
}

// Many one-byte IDAT chunks: the joined buffer must grow geometrically and
// the result must still be exact.
TEST(PngRead, ThousandsOfTinyDataChunks) {
    Bytes raw;
    for (int y = 0; y < 64; y++) {
        raw.push_back(0);
        for (int x = 0; x < 64; x++) raw.push_back(uint8_t(x ^ y));
    }
    // 64 rows of 65 bytes give 4160 raw bytes, and the zlib framing adds 11, so 4171 chunks
    // follow.
    Bytes z = zlibStored(raw);
    Bytes f = join({kSig, pngIhdr(64, 64, 8), pngChunk("PLTE", Bytes(768, 3))});
    for (uint8_t b : z) {
        Bytes c = pngChunk("IDAT", {b});
        f.insert(f.end(), c.begin(), c.end());
    }
    Bytes e = pngChunk("IEND", {});
    f.insert(f.end(), e.begin(), e.end());
    PngImage im;
    ASSERT_EQ(pngReadIndexed(f.data(), f.size(), &im, nullptr, 0), 0);
    for (int i = 0; i < 64 * 64; i++) ASSERT_EQ(im.px[i], uint8_t((i % 64) ^ (i / 64)));
    pngImageFree(&im);
}

// Export jobs write and mods read pictures on several threads at once; the
// shared tables are built on first use, possibly by two threads together.
TEST(PngRead, ThreadsWriteAndReadAtOnce) {
    const int kThreads = 6;
    // Each thread sets just its own element, and the main thread reads the array after the joins,
    // so no lock is needed. A thread that returns early leaves its 0 behind.
    int ok[kThreads] = {};
    std::vector<std::thread> pool;
    for (int t = 0; t < kThreads; t++)
        pool.emplace_back([t, &ok] {
            for (int round = 0; round < 4; round++) {
                int w = 50 + t * 7, h = 40 + round;
                // Size and seed depend on thread and round, so the threads work on different
                // pictures and a mix-up of their data would show in the comparison.
                Bytes px = codec_test::indexedImage(codec_test::IMG_PHOTO, w, h, 8, uint32_t(t * 10 + round));
                Bytes rgb(768, uint8_t(t));
                uint8_t* f = nullptr;
                size_t len = 0;
                if (pngWriteIndexed(px.data(), w, h, 8, rgb.data(), 256, nullptr, 0, &f, &len) != 0) return;
                PngImage im;
                int rc = pngReadIndexed(f, len, &im, nullptr, 0);
                // The file buffer can go before the pixels are compared, because the image keeps
                // its own storage until pngImageFree.
                free(f);
                if (rc != 0) return;
                bool same = Bytes(im.px, im.px + px.size()) == px;
                pngImageFree(&im);
                if (!same) return;
            }
            ok[t] = 1;
        });
    for (auto& th : pool) th.join();
    for (int t = 0; t < kThreads; t++) EXPECT_EQ(ok[t], 1) << "thread " << t;
}

// Files from Pillow at depths 1, 2, 4 and 8, and the same files rewritten by
// optipng (other filters, other depths, maybe a reordered palette): every
// pixel's colour must come out as Pillow made it.
TEST(PngRead, ReadsPillowAndOptipngFiles) {
    std::string py = codec_test::pythonWith("PIL");
    if (py.empty()) GTEST_SKIP() << "python3 with Pillow not found";
    codec_test::TempDir dir;
    // The script prints one line per picture, such as "p2 1", giving the base name and bit depth
    // for the loop below. The .rgb file holds three bytes per pixel, already looked up in the
    // palette. A width of 37 leaves unused bits at the end of a row at depths 1, 2 and 4.
    const char* script = R"(
import sys, os, random
from PIL import Image
d = sys.argv[1]
random.seed(5)
for colors, bits in ((2, 1), (4, 2), (16, 4), (200, 8)):
    w, h = 37, 23
    im = Image.new('P', (w, h))
    pal = []
    for i in range(colors):
        pal += [(i * 53 + 7) % 256, (i * 101 + 90) % 256, (i * 29 + 200) % 256]
    im.putpalette(pal)
    px = [((x * x + y * 3) // 5 + random.randrange(2)) % colors for y in range(h) for x in range(w)]
    im.putdata(px)
    base = os.path.join(d, 'p%d' % colors)
    im.save(base + '.png', bits=bits)
    rgb = bytes(c for i in px for c in pal[3 * i:3 * i + 3])
    open(base + '.rgb', 'wb').write(rgb)
    print('p%d' % colors, bits)
)";
    codec_test::writeFile(dir.file("gen.py"), std::string(script));
    std::string list;
    ASSERT_EQ(codec_test::run(py + " " + dir.file("gen.py") + " " + dir.path, &list), 0) << list;
    bool optipng = codec_test::haveTool("optipng");
    std::istringstream in(list);
    std::string name;
    int bits, seen = 0;
    while (in >> name >> bits) {
        std::vector<std::string> files = {name + ".png"};
        if (optipng) {
            std::string out;
            ASSERT_EQ(codec_test::run("optipng -quiet -force -o3 -f0-5 -out " + dir.file(name + ".opt.png") + " " +
                                          dir.file(name + ".png"), &out), 0) << out;
            files.push_back(name + ".opt.png");
        }
        Bytes rgb = codec_test::readFile(dir.file(name + ".rgb"));
        for (const std::string& fn : files) {
            Bytes f = codec_test::readFile(dir.file(fn));
            PngImage im;
            char why[96] = "";
            ASSERT_EQ(pngReadIndexed(f.data(), f.size(), &im, why, sizeof why), 0) << fn << ": " << why;
            // Only Pillow's own file has a known depth, since optipng may choose another.
            if (fn == name + ".png") {
                EXPECT_EQ(im.depth, bits) << fn;
            }
            Bytes got;
            // Looking each index up in the palette makes the comparison independent of palette
            // order: two files may number the colours differently and still show the same picture.
            for (int i = 0; i < im.w * im.h; i++) got.insert(got.end(), im.rgb + im.px[i] * 3, im.rgb + im.px[i] * 3 + 3);
            EXPECT_EQ(got, rgb) << fn;
            pngImageFree(&im);
            seen++;
        }
    }
    // Without this count, a script that printed nothing would let the test pass with no picture
    // compared.
    EXPECT_GE(seen, 4);
}

}  // namespace
