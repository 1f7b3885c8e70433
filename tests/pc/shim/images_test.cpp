// The image layer: TIM decoding checked against an independent reader, art
// file walks, PNG substitution rules, the start-up extraction over a fixture
// disc, and modded or edited PNGs replacing TIMs as the loader asks for them.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <thread>

#include "codec_tools.h"
#include "fixtures/images_fixture.h"
#include "fixtures/mods_fixture.h"
#include "pc/images.h"
#include "pc/manifest.h"
#include "pc/mods.h"
#include "pc/png_read.h"
#include "pc/png_write.h"
#include "qzk_test_paths.h"

namespace {

using codec_test::Bytes;
using codec_test::readFile;
using codec_test::run;
using codec_test::TempDir;
using codec_test::writeFile;

// A Python reader that shares no code with the C++ decoder, so a mistake in the decoder is not
// repeated in the expected result.
const std::string kRef = std::string(QZK_SOURCE_DIR) + "/tests/pc/shim/images_reference.py";

// Entry i is base * (i + 1), cut to 16 bits. With the default base, entry 1 is 0x0842. That base
// is odd, so none of the 16 or 256 entries used here wraps to 0, the value that stands for
// transparent.
std::vector<uint16_t> ramp(int n, uint16_t base = 0x0421) {
    std::vector<uint16_t> v;
    for (int i = 0; i < n; i++) v.push_back((uint16_t)(base * (i + 1)));
    return v;
}

// The picture of a TIM as a PNG, after `edit` changed it.
Bytes pngOf(const ImgBytes& tim, void (*edit)(ImgPic*) = nullptr) {
    ImgPic pic;
    EXPECT_EQ(imgDecodeTim(tim.data(), tim.size(), nullptr, &pic), 0);
    // The edit works on the decoded picture, before encoding. It may change indices, palette or
    // size, and may move px with realloc.
    if (edit) edit(&pic);
    uint8_t* png = nullptr;
    size_t len = 0;
    EXPECT_EQ(imgPicToPng(&pic, &png, &len), 0);
    Bytes out(png, png + len);
    // The encoder's buffer is released with free and the picture with imgPicFree, so the bytes are
    // copied out first.
    free(png);
    imgPicFree(&pic);
    return out;
}

// A CLUT flag on a 16-bit image does not change its mode. Mode 3 and an image of zero width are
// refused even though their files are otherwise complete.
TEST(ImgTim, TheHeaderRulesDecideWhatIsATim) {
    struct Case {
        const char* label;
        ImgBytes tim;
        int rc, mode;
    } cases[] = {
        {"4-bit with CLUT", imgFixTim(0, 2, 2, {0x1234}, ramp(16), 16, 1), 0, 0},
        {"16-bit with a CLUT flag", imgFixTim(2, 2, 2, {0x7FFF}, ramp(16), 16, 1), 0, 2},
        {"mode 3", imgFixTim(3, 2, 2, {0}), -1, 0},
        {"no pixels", imgFixTim(1, 0, 2, {0}, ramp(256), 256, 1), -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ImgTim t;
        EXPECT_EQ(imgTimParse(c.tim.data(), c.tim.size(), &t), c.rc);
        // The mode is compared just for accepted files; the mode given in the refused rows is
        // filler.
        if (c.rc == 0) {
            EXPECT_EQ(t.mode, c.mode);
        }
    }
    // Byte 4 is the low byte of the flags. Setting bit 2 leaves the mode bits at 0, so a parser
    // that looked at those alone would accept this file.
    ImgBytes bit2 = imgFixTim(0, 2, 2, {0}, ramp(16), 16, 1);
    bit2[4] |= 4;
    ImgTim t;
    EXPECT_EQ(imgTimParse(bit2.data(), bit2.size(), &t), -1);
    // One byte short is enough for refusal.
    ImgBytes cut = imgFixTim(0, 2, 2, {0}, ramp(16), 16, 1);
    EXPECT_EQ(imgTimParse(cut.data(), cut.size() - 1, &t), -1);
    // A CLUT of two rows decodes with the first only.
    std::vector<uint16_t> two = ramp(16);
    // The second row differs from the ramp, so a decoder that mixed the rows would give another
    // colour for entry 1.
    for (int i = 0; i < 16; i++) two.push_back(0x7C00);
    ImgBytes rows = imgFixTim(0, 1, 1, {0x0001}, two, 16, 2);
    ImgPic pic;
    ASSERT_EQ(imgDecodeTim(rows.data(), rows.size(), nullptr, &pic), 0);
    uint8_t rgb[3], a;
    // rgb + 3 is palette entry 1, three bytes to an entry. The image word 0x0001 has 1 in its
    // lowest four bits, which is the first pixel.
    imgColor(ramp(16)[1], rgb, &a);
    EXPECT_EQ(0, memcmp(pic.rgb + 3, rgb, 3));
    EXPECT_EQ(pic.px[0], 1);
    EXPECT_EQ(pic.guessed, 0);
    imgPicFree(&pic);
}

// A colour has five bits each for red, green and blue from the lowest bit up, with bit 15 on top.
// The word 0 is transparent, so black can be shown opaquely only as 0x8000. Widening stretches 31
// to 255.
TEST(ImgTim, ColoursWidenAndNarrowByTheConsoleRule) {
    uint8_t rgb[3], a;
    imgColor(0x8000, rgb, &a);
    EXPECT_EQ(a, 255);
    EXPECT_EQ(rgb[0] | rgb[1] | rgb[2], 0);
    imgColor(0x0000, rgb, &a);
    EXPECT_EQ(a, 0);
    imgColor(0x001F, rgb, &a);
    EXPECT_EQ(rgb[0], 255);
    const uint8_t black[3] = {0, 0, 0}, red[3] = {255, 0, 0};
    // The third argument is the original colour. Alpha 0 gives 0 whatever the original was, and
    // opaque black gives 0x8000, since 0 would vanish. Other colours take bit 15 from the
    // original: 0x8001 gives 0x801F and 0x0001 gives 0x001F.
    EXPECT_EQ(imgColor16(black, 0, 0x8000), 0);
    EXPECT_EQ(imgColor16(black, 255, 0), 0x8000);
    EXPECT_EQ(imgColor16(red, 255, 0x8001), 0x801F);
    EXPECT_EQ(imgColor16(red, 255, 0x0001), 0x001F);
}

// What a walk visited: the index path of each image and its offset, in visiting order.
struct Seen {
    std::vector<std::string> chains;
    std::vector<size_t> offs;
};
// The walk's callback. The indices from the outer table inward are joined with underscores, so {1,
// 1, 0} becomes 1_1_0. Returning 0 lets the walk go on to the next image.
int record(void* ctx, const int* chain, int depth, const uint8_t*, size_t, size_t off) {
    Seen* s = (Seen*)ctx;
    std::string c;
    for (int i = 0; i < depth; i++) c += (i ? "_" : "") + std::to_string(chain[i]);
    s->chains.push_back(c);
    s->offs.push_back(off);
    return 0;
}

// Of the six members, 0 and 5 are plain and 1 is a table holding an image and a further table,
// whose junk entry is passed over. Member 2 unpacks. Members 3, with a declared size of 5 MB, and
// 4 are skipped without ending the walk, so five images are seen.
TEST(ImgTim, WalksNestedTablesAndRlenMembersKeyedByTheirPackedOffset) {
    const ImgBytes a = imgFixTim(0, 2, 2, {1}, ramp(16), 16, 1);
    const ImgBytes junk = {1, 2, 3, 4, 5, 6, 7, 8};
    const ImgBytes file = imgFixTable({
        a,
        imgFixTable({a, imgFixTable({a, junk})}),
        imgFixRlen(a),
        imgFixRlen(a, 5 * 1024 * 1024),
        imgFixRlen(a, 0, false),
        a,
    });
    Seen s;
    EXPECT_EQ(imgWalkOff(file.data(), file.size(), record, &s), 5);
    EXPECT_EQ(s.chains, (std::vector<std::string>{"0", "1_0", "1_1_0", "2", "5"}));
    // Entry 2 of the table is at byte 8; its low 16 bits are enough for a file this small.
    EXPECT_EQ(s.offs[3], (size_t)(file[8] | file[9] << 8));  // the packed member's own offset
    // The first word is both the first member's offset and the table's size. Here 4 + 1 * 256 =
    // 260 is refused, as is 6, which is no multiple of the 4-byte entry. One entry past the end
    // spoils the whole table, while a 0 entry just ends it after the members before it.
    struct Case {
        const char* label;
        ImgBytes f;
        int n;
    } cases[] = {
        {"table of 260 bytes", [] { ImgBytes f(300, 0); f[0] = 4; f[1] = 1; return f; }(), 0},
        {"table of 6 bytes", [&] { ImgBytes f = imgFixTable({a}); f[0] = 6; return f; }(), 0},
        {"entry past the end", [&] { ImgBytes f = imgFixTable({a, a}); f[4] = 0xFF; f[5] = 0xFF; return f; }(), 0},
        {"0 ends the table", [&] { ImgBytes f = imgFixTable({a, a, a}); memset(&f[8], 0, 4); return f; }(), 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Seen t;
        EXPECT_EQ(imgWalkOff(c.f.data(), c.f.size(), record, &t), c.n);
    }
}

// Converts a 4-bit and an 8-bit TIM and has the Python reader compare picture and source. Without
// python3 there is nothing to compare with, so the test is skipped.
TEST(ImgTim, DecodedPngsMatchAnIndependentReader) {
    if (!codec_test::haveTool("python3")) GTEST_SKIP();
    TempDir tmp;
    std::vector<uint16_t> pal16 = ramp(16, 0x0C63);
    // Entry 0 becomes transparent and entry 5 opaque black, the two colours whose alpha depends on
    // bit 15.
    pal16[0] = 0;
    pal16[5] = 0x8000;
    std::vector<uint16_t> pal256 = ramp(256, 0x0107);
    pal256[3] = 0;
    // The second CLUT is 200 entries wide, while the word 0xFF03 holds index 255, so the two
    // readers must also agree on an index past the CLUT.
    const ImgBytes tims[] = {imgFixTim(0, 3, 5, {0x3210, 0x7654, 0xBA98, 0xFEDC, 0x5050}, pal16, 16, 1),
                             imgFixTim(1, 4, 3, {0x0100, 0xFF03, 0x8040, 0x1213}, pal256, 200, 1)};
    for (int i = 0; i < 2; i++) {
        SCOPED_TRACE(i);
        writeFile(tmp.file("t.tim"), tims[i]);
        writeFile(tmp.file("t.png"), pngOf(tims[i]));
        std::string out;
        EXPECT_EQ(run("python3 " + kRef + " same " + tmp.file("t.tim") + " " + tmp.file("t.png"), &out), 0) << out;
        // pngcheck is an extra check of the file's structure; without it the comparison above
        // still counts.
        if (codec_test::haveTool("pngcheck")) {
            EXPECT_EQ(run("pngcheck " + tmp.file("t.png"), &out), 0) << out;
        }
    }
}

// The remainder keeps the changed index within 4 bits: 15 goes to 0 and not to 16.
void setPixel(ImgPic* p) { p->px[0] = (uint8_t)((p->px[0] + 1) % 16); }
// Doubles the width and clears the pixels. The result is meant to be rejected for its size, so its
// contents do not matter.
void widen(ImgPic* p) {
    p->w *= 2;
    p->px = (uint8_t*)realloc(p->px, (size_t)p->w * p->h);
    memset(p->px, 0, (size_t)p->w * p->h);
}
// One edit per colour rule: entry 1 becomes transparent, entry 2 opaque black and entry 3 pure
// red. Palette bytes 6 to 8 are entry 2 and 9 to 11 are entry 3.
void colours(ImgPic* p) {
    p->alpha[1] = 0;
    p->rgb[6] = p->rgb[7] = p->rgb[8] = 0;
    p->rgb[9] = 255, p->rgb[10] = p->rgb[11] = 0;
}

// Writes the same pixels again with a palette of the given length. The depth must be able to hold
// it: 17 entries need 8 bits, since a 4-bit PNG stops at 16.
Bytes withPalette(const Bytes& png, int entries, int depth) {
    PngImage p;
    EXPECT_EQ(pngReadIndexed(png.data(), png.size(), &p, nullptr, 0), 0);
    uint8_t* out = nullptr;
    size_t len = 0;
    EXPECT_EQ(pngWriteIndexed(p.px, p.w, p.h, depth, p.rgb, entries, p.alpha, 0, &out, &len), 0);
    Bytes b(out, out + len);
    free(out);
    pngImageFree(&p);
    return b;
}

// A substitution must match the original in size and must not have more colours than its mode
// allows. Whatever the PNG leaves unsaid, such as bit 15 of a colour or missing palette entries,
// is taken from the original TIM.
TEST(ImgSubstitute, PutsAPngBackUnderTheRules) {
    std::vector<uint16_t> pal = ramp(16);
    // Bit 15 is set here so that the red edit below shows it being kept: 0x8421 turns into 0x801F.
    pal[3] = 0x8421;
    const ImgBytes tim = imgFixTim(0, 2, 2, {0x3210, 0x0123}, pal, 16, 1);
    // On success out holds a new TIM that the caller releases with free; after a refusal the
    // reason is in why.
    uint8_t* out = nullptr;
    char why[160];
    // Extracted then substituted gives the disc's bytes back.
    const Bytes same = pngOf(tim);
    ASSERT_EQ(imgSubstitute(tim.data(), tim.size(), nullptr, same.data(), same.size(), &out, why, sizeof why), 0);
    EXPECT_EQ(0, memcmp(out, tim.data(), tim.size()));
    free(out);
    const Bytes wide = pngOf(tim, widen);
    // Two VRAM units of 4-bit pixels are 8 pixels wide, so the widened picture is 16x2.
    EXPECT_EQ(imgSubstitute(tim.data(), tim.size(), nullptr, wide.data(), wide.size(), &out, why, sizeof why), -1);
    EXPECT_STREQ(why, "size 16x2, the original is 8x2");
    const Bytes many = withPalette(same, 17, 8);
    EXPECT_EQ(imgSubstitute(tim.data(), tim.size(), nullptr, many.data(), many.size(), &out, why, sizeof why), -1);
    EXPECT_STREQ(why, "17 colors, the original has at most 16 (4-bit)");
    // A palette of 12 covers entries 0 to 11, so entry 12 is the first that must come from the
    // original.
    const Bytes twelve = withPalette(same, 12, 8);
    ASSERT_EQ(imgSubstitute(tim.data(), tim.size(), nullptr, twelve.data(), twelve.size(), &out, why, sizeof why), 0);
    EXPECT_EQ(out[20 + 2 * 12] | out[21 + 2 * 12] << 8, pal[12]);  // entries past the PNG's palette stay
    free(out);
    const Bytes edited = pngOf(tim, colours);
    ASSERT_EQ(imgSubstitute(tim.data(), tim.size(), nullptr, edited.data(), edited.size(), &out, why, sizeof why), 0);
    // The CLUT's colours start at byte 20, after the 8-byte file header and the 12-byte block
    // header, with two bytes to an entry.
    auto clut = [&](int i) { return out[20 + 2 * i] | out[21 + 2 * i] << 8; };
    EXPECT_EQ(clut(1), 0x0000);
    EXPECT_EQ(clut(2), 0x8000);
    EXPECT_EQ(clut(3), 0x801F);
    free(out);
    const ImgBytes notTim = {1, 2, 3};
    EXPECT_EQ(imgSubstitute(notTim.data(), notTim.size(), nullptr, same.data(), same.size(), &out, why, sizeof why), -1);
    EXPECT_STREQ(why, "the original image is not a readable TIM");
}

// A card name is c and exactly three digits, so c17 is refused and number 1000 has no folder.
// Image names give each index two digits, so index 100 has no name.
TEST(ImgPaths, ClassifyAndName) {
    EXPECT_TRUE(imgIsCardFile("AAA/DAT/CARD/CARDPAK4.BIN"));
    EXPECT_FALSE(imgIsCardFile("AAA/DAT/CARD/CARDPAK5.BIN"));
    EXPECT_EQ(imgCardId("AAA/DAT/CARD/CARDPAK1.BIN", 2), 67);
    EXPECT_EQ(imgCardIdOf("c017"), 17);
    EXPECT_EQ(imgCardIdOf("c17"), 0);
    EXPECT_EQ(imgCardIdOf("d017"), 0);
    char b[64];
    EXPECT_EQ(imgCardFolder(1000, b, sizeof b), -1);
    EXPECT_TRUE(imgIsStageBg("AAA/DAT/FIELD/STAGE/S012BG03.BIN"));
    EXPECT_TRUE(imgIsStageMask("AAA/DAT/FIELD/STAGE/S012MASK.BIN"));
    EXPECT_FALSE(imgIsScreenFile("AAA/DAT/SCREEN/SUB/XXTM.BIN"));
    EXPECT_TRUE(imgIsScreenFile("AAA/DAT/SCREEN/STWMP0TM.BIN"));
    EXPECT_FALSE(imgIsMenuScreen("AAA/DAT/SCREEN/STWMP0TM.BIN"));
    EXPECT_TRUE(isArtFile("AAA/DAT/FIELD/FIELDCOM.BIN"));
    EXPECT_TRUE(isArtFile("AAA/DAT/FIELD/SPRT/ABC.BIN"));
    const int chain[2] = {2, 1};
    ASSERT_EQ(imgImageName("AAA/DAT/FIELD/FIELDCOM.BIN", chain, 2, b, sizeof b), 0);
    EXPECT_STREQ(b, "field/fieldcom/02_01.png");
    const int big[1] = {100};
    EXPECT_EQ(imgImageName("AAA/DAT/FIELD/FIELDCOM.BIN", big, 1, b, sizeof b), -1);
    // A picture file leads to the file that holds its sheet by its ending: TM becomes CS, and MASK
    // becomes TMPK.
    EXPECT_EQ(imgSheetPathOf("AAA/DAT/SCREEN/XXTM.BIN", b, sizeof b), 1);
    EXPECT_STREQ(b, "AAA/DAT/SCREEN/XXCS.BIN");
    EXPECT_EQ(imgSheetPathOf("AAA/DAT/FIELD/STAGE/S012MASK.BIN", b, sizeof b), 1);
    EXPECT_STREQ(b, "AAA/DAT/FIELD/STAGE/S012TMPK.BIN");
}

// A fixture disc with an art file, a stage BG file and a card pack, the
// extraction run over it into a fresh data folder, and mods beside it.
class ImgLayer : public ::testing::Test {
  protected:
    void SetUp() override {
        a4 = imgFixTim(0, 2, 2, {0x3210, 0x0123}, ramp(16), 16, 1);
        a8 = imgFixTim(1, 2, 2, {0x0102}, ramp(256), 256, 1);
        // Member 0 is a plain 4-bit image, member 1 a nested table with an 8-bit image and a
        // 16-bit one without a CLUT, and member 2 is member 0 packed. The names 00, 01_00, 01_01
        // and 02 in the tests follow from this order.
        fieldcom = imgFixTable({a4, imgFixTable({a8, imgFixTim(2, 4, 2, {0x1111})}), imgFixRlen(a4)});
        data = tmp.file("data");
        mods = tmp.file("mods");
        std::filesystem::create_directories(data);
        std::filesystem::create_directories(mods);
    }
    void TearDown() override {
        // The image layer's state outlives a test, so its overrides are dropped before the disc
        // they were made from is closed.
        imgOverridesReset();
        assetSetData(nullptr);
        modsFixtureReset();
        modsSetHotReload(-1);
        imgFixCloseDisc(&disc);
    }
    // Without art the disc still has one file of another kind, so the image layer meets a valid
    // disc with nothing to extract.
    void open(bool withArt = true) {
        std::vector<DiscEntry> files = {discFile("AAA/DAT/OTHER.BIN", {1, 2, 3})};
        if (withArt) {
            files.push_back(discFile("AAA/DAT/FIELD/FIELDCOM.BIN", fieldcom));
            files.push_back(discFile("AAA/DAT/FIELD/STAGE/S001BG00.BIN", imgFixTable({a4})));
        }
        ASSERT_TRUE(imgFixOpenDisc(tmp.path, files, &disc));
        assetSetData(data.c_str());
    }
    // Returns imgStart's result, the number of files it wrote, and replaces the caller's log with
    // what this run printed.
    int start(std::string* log) {
        testing::internal::CaptureStderr();
        const int rc = imgStart(&disc.disc, data.c_str());
        *log = testing::internal::GetCapturedStderr();
        return rc;
    }
    // Valid only after open() with art, since the path must be found on the disc.
    int32_t lba() { return (int32_t)pfsFindPath("AAA/DAT/FIELD/FIELDCOM.BIN")->lba; }
    // Reads the low 16 bits of table entry k, which suffice because the fixture file is well below
    // 64 KB.
    int32_t memberOff(int k) { return (int32_t)(fieldcom[4 * k] | fieldcom[4 * k + 1] << 8); }
    // The path is taken as given, including its letter case, which one test uses to check that
    // names match regardless of case.
    void modPng(const std::string& mod, const std::string& rel, const Bytes& png) {
        const std::string path = mods + "/" + mod + "/images/" + rel;
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        writeFile(path, png);
    }
    // The colour of entry 1 of the CLUT the loader would upload for member 0.
    int servedEntry1() {
        // Entry 1 is at byte 22, two bytes into the colours that start at 20. The result is -1
        // when the layer has no replacement, a number no 16-bit colour can equal.
        int32_t len = 0;
        const uint8_t* t = imgOverrideTim(lba(), memberOff(0), &len);
        return t ? t[22] | t[23] << 8 : -1;
    }

    TempDir tmp;
    std::string data, mods;
    ImgBytes a4, a8, fieldcom;
    ImgFixDisc disc;
};

// The first start writes the tree, a second finds it current and writes nothing, and a third
// repairs a tree with a missing file without touching the edited one.
TEST_F(ImgLayer, ExtractsTheTreeOnceAndKeepsEditedFiles) {
    open();
    std::string log;
    EXPECT_EQ(start(&log), 9) << log;  // 5 PNGs, 4 piece maps
    EXPECT_NE(log.find("[images] extracted 9 files (0 kept, 0 new beside edited, 0 failed) from 5 images (1 with a grey placeholder palette)"),
              std::string::npos)
        << log;
    const std::string img = data + "/images/";
    for (const char* f : {"field/fieldcom/00.png", "field/fieldcom/00.json", "field/fieldcom/01_00.png",
                          "field/fieldcom/01_01.png", "field/fieldcom/02.png", "field/stage/s001bg00/00.png"})
        EXPECT_TRUE(std::filesystem::exists(img + f)) << f;
    // The stage background gets a PNG but no piece map, which is why five images give four maps.
    EXPECT_FALSE(std::filesystem::exists(img + "field/stage/s001bg00/00.json"));
    std::string out;
    EXPECT_EQ(run("python3 " + kRef + " json " + img + "manifest.json " + img + "field/fieldcom/00.json " + img +
                      "field/fieldcom/01_01.json",
                  &out),
              0)
        << out;
    EXPECT_EQ(run("pngcheck -q " + img + "field/fieldcom/*.png", &out), 0) << out;
    TdManifest m = {};
    const Bytes man = readFile(img + "manifest.json");
    ASSERT_EQ(tdManifestParse((const char*)man.data(), man.size(), &m, nullptr, 0), 0);
    EXPECT_STREQ(m.topic, "images");
    EXPECT_STREQ(tdKvFind(&m.exporter, "images"), "13");
    // The manifest lists the nine extracted files and does not count itself.
    EXPECT_EQ(m.fileCount, 9);
    tdManifestFree(&m);

    EXPECT_EQ(start(&log), 0);
    EXPECT_NE(log.find("is current (same run), 9 files"), std::string::npos) << log;

    // An edited PNG stays; the disc's version goes beside it once the tree is incomplete.
    const Bytes edited = pngOf(a4, setPixel);
    writeFile(img + "field/fieldcom/00.png", edited);
    std::filesystem::remove(img + "field/fieldcom/02.png");
    EXPECT_EQ(start(&log), 1) << log;  // 02.png again; 00.png.new beside the edit
    EXPECT_EQ(readFile(img + "field/fieldcom/00.png"), edited);
    EXPECT_TRUE(std::filesystem::exists(img + "field/fieldcom/00.png.new"));
}

// Nothing is extracted, yet the manifest is still written.
TEST_F(ImgLayer, ADiscWithoutArtStillGetsItsManifest) {
    open(false);
    std::string log;
    EXPECT_EQ(start(&log), 0) << log;
    EXPECT_TRUE(std::filesystem::exists(data + "/images/manifest.json"));
}

// Mods are tried from the last in the list to the first. Mod b's picture wins while it is valid;
// once it has the wrong size, it is reported and mod a's is used instead.
TEST_F(ImgLayer, TheLaterModWinsAndARejectedPictureFallsBack) {
    open();
    modsFixtureAdd(mods, "a");
    modsFixtureAdd(mods, "b");
    modPng("a", "field/fieldcom/00.png", pngOf(a4, colours));
    // Red 8 narrows to 8 / 8 = 1, and the original entry 0x0842 has bit 15 clear, so the served
    // colour is 0x0001.
    modPng("b", "FIELD/fieldcom/00.PNG", pngOf(a4, [](ImgPic* p) { p->rgb[3] = 8, p->rgb[4] = p->rgb[5] = 0; }));
    modsFixtureInit(mods, {"a", "b"});
    std::string log;
    start(&log);
    testing::internal::CaptureStderr();
    EXPECT_EQ(servedEntry1(), 0x0001);  // b's red 8 narrowed
    EXPECT_EQ(imgFileOverridden(lba()), 1);
    log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("override field/fieldcom/00.png from mods/b"), std::string::npos) << log;
    // Answers already given are remembered, so they must be dropped before the changed PNG can be
    // seen.
    imgOverridesReset();
    modPng("b", "FIELD/fieldcom/00.PNG", pngOf(a4, widen));
    start(&log);
    testing::internal::CaptureStderr();
    EXPECT_EQ(servedEntry1(), 0x0000);  // a's transparent entry
    log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("00.PNG rejected: size 16x2, the original is 8x2"), std::string::npos) << log;
    EXPECT_NE(log.find("override field/fieldcom/00.png from mods/a"), std::string::npos) << log;
    // The packed member is answered with an unpacked TIM.
    modPng("a", "field/fieldcom/02.png", pngOf(a4, colours));
    imgOverridesReset();
    start(&log);
    testing::internal::CaptureStderr();
    int32_t len = 0;
    // The request uses the packed member's offset in the file, but the reply has the unpacked size
    // and begins with the TIM identifier 0x10.
    const uint8_t* t = imgOverrideTim(lba(), memberOff(2), &len);
    testing::internal::GetCapturedStderr();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(len, (int32_t)a4.size());
    EXPECT_EQ(t[0], 0x10);
}

// The extraction itself puts a PNG at this path, so its mere presence must not count as a
// replacement. It counts once its contents differ from what was extracted.
TEST_F(ImgLayer, ADataFolderPngCountsOnlyOnceEdited) {
    open();
    std::string log;
    start(&log);
    testing::internal::CaptureStderr();
    EXPECT_EQ(servedEntry1(), -1);
    EXPECT_EQ(imgFileOverridden(lba()), 0);
    testing::internal::GetCapturedStderr();
    writeFile(data + "/images/field/fieldcom/00.png", pngOf(a4, colours));
    imgOverridesReset();
    start(&log);
    testing::internal::CaptureStderr();
    EXPECT_EQ(servedEntry1(), 0x0000);
    log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("override field/fieldcom/00.png from data (edited)"), std::string::npos) << log;
}

// Runs the same change with hot reload off and on: off keeps the first answer of 0x0000, on moves
// to the new colour 0x0002, since red 16 narrows to 16 / 8 = 2.
TEST_F(ImgLayer, HotReloadPicksUpAChangedSourceAtMostOnceASecond) {
    open();
    modsFixtureAdd(mods, "a");
    modPng("a", "field/fieldcom/00.png", pngOf(a4, colours));
    modsFixtureInit(mods, {"a"});
    for (int on : {0, 1}) {
        SCOPED_TRACE(on);
        modsSetHotReload(on);
        imgOverridesReset();
        // The round before left the second version on disk, so each round begins by writing the
        // first one again.
        modPng("a", "field/fieldcom/00.png", pngOf(a4, colours));
        std::string log;
        start(&log);
        testing::internal::CaptureStderr();
        EXPECT_EQ(servedEntry1(), 0x0000);
        modPng("a", "field/fieldcom/00.png", pngOf(a4, [](ImgPic* p) { p->rgb[3] = 16, p->rgb[4] = p->rgb[5] = 0; }));
        // Sources are looked at again at most once a second, so a shorter wait could still give
        // the old answer.
        std::this_thread::sleep_for(std::chrono::milliseconds(1050));
        EXPECT_EQ(servedEntry1(), on ? 0x0002 : 0x0000);
        testing::internal::GetCapturedStderr();
    }
}

}  // namespace
