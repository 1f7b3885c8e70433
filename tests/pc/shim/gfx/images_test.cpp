// The image layer: TIM decoding checked against an independent reader, art
// file walks, PNG substitution rules, the start-up extraction over a fixture
// disc, and modded or edited PNGs replacing TIMs as the loader asks for them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "pc/shim/codec_tools.h"
#include "fixtures/gfx/sprite_sheet.h"
#include "fixtures/images_fixture.h"
#include "fixtures/mods_fixture.h"
#include "fixtures/reload_clock.h"
#include "pc/images.h"
#include "pc/menu_pack.h"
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

// Small TIMs, tables, sheets and archives are built in memory and put through the image layer in
// both directions: decoded to PNGs, and PNGs put back into TIMs. The first tests call the codec
// directly. The ImgLayer fixture puts the files on a fixture disc, and its tests follow one path:
// open() mounts the disc, start() extracts the pictures into the data folder, and imgOverrideTim
// answers as the game's loader would ask, by file position and member offset. Overrides are built
// on first use and then cached, so a test that changes a source calls imgOverridesReset and start
// again, unless it is testing hot reload.
const std::string kRef = std::string(QZK_SOURCE_DIR) + "/tests/pc/shim/images_reference.py";

// 0x0421 has the lowest bit of each five-bit channel set, so entry i of a short ramp is the grey
// of level i + 1: entry 1 is 0x0842. Longer ramps and other bases wrap in 16 bits, which still
// gives varied colours.
std::vector<uint16_t> ramp(int n, uint16_t base = 0x0421) {
    std::vector<uint16_t> v;
    for (int i = 0; i < n; i++) v.push_back((uint16_t)(base * (i + 1)));
    return v;
}

// The picture of a TIM as a PNG, after `edit` changed it.
Bytes pngOf(const ImgBytes& tim, void (*edit)(ImgPic*) = nullptr) {
    ImgPic pic;
    EXPECT_EQ(imgDecodeTim(tim.data(), tim.size(), nullptr, &pic), 0);
    // The edit works on the decoded picture, before encoding, so it can produce PNGs that no
    // longer fit the TIM, such as one of another size.
    if (edit) edit(&pic);
    uint8_t* png = nullptr;
    size_t len = 0;
    EXPECT_EQ(imgPicToPng(&pic, &png, &len), 0);
    // The encoder's buffer belongs to the caller, so the bytes are copied out before it and the
    // picture are freed.
    Bytes out(png, png + len);
    free(png);
    imgPicFree(&pic);
    return out;
}

TEST(ImgTim, TheHeaderRulesDecideWhatIsATim) {
    // A colour table on a 16-bit picture is tolerated and the mode stays 2, but mode 3 and a
    // picture of zero width are refused. The mode is compared only for the headers that are
    // accepted.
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
        if (c.rc == 0) {
            EXPECT_EQ(t.mode, c.mode);
        }
    }
    ImgBytes bit2 = imgFixTim(0, 2, 2, {0}, ramp(16), 16, 1);
    // Byte 4 is the low byte of the flags word. Setting its bit 2, outside the modes 0 to 2 and
    // the colour table bit 3, makes the header unacceptable.
    bit2[4] |= 4;
    ImgTim t;
    EXPECT_EQ(imgTimParse(bit2.data(), bit2.size(), &t), -1);
    ImgBytes cut = imgFixTim(0, 2, 2, {0}, ramp(16), 16, 1);
    // One byte less than the blocks announce is enough for a refusal, so the decoder does not read
    // beyond the data it was given.
    EXPECT_EQ(imgTimParse(cut.data(), cut.size() - 1, &t), -1);
    // A CLUT of two rows decodes with the first only.
    std::vector<uint16_t> two = ramp(16);
    for (int i = 0; i < 16; i++) two.push_back(0x7C00);
    // One halfword holds four 4-bit texels, the lowest nibble first, so 0x0001 decodes to 1, 0, 0,
    // 0. The second palette row is filled with another colour, 0x7C00, to tell it from the first.
    ImgBytes rows = imgFixTim(0, 1, 1, {0x0001}, two, 16, 2);
    ImgPic pic;
    ASSERT_EQ(imgDecodeTim(rows.data(), rows.size(), nullptr, &pic), 0);
    uint8_t rgb[3], a;
    imgColor(ramp(16)[1], rgb, &a);
    EXPECT_EQ(0, memcmp(pic.rgb + 3, rgb, 3));
    EXPECT_EQ(pic.px[0], 1);
    // The palette came from the TIM itself, so it is not marked as guessed.
    EXPECT_EQ(pic.guessed, 0);
    imgPicFree(&pic);
}

TEST(ImgTim, ColoursWidenAndNarrowByTheConsoleRule) {
    uint8_t rgb[3], a;
    // A halfword of zero is the transparent colour, while black with the top bit set is opaque.
    // The two therefore differ in alpha and not in their colour bytes. A full five-bit channel,
    // 31, widens to 255.
    imgColor(0x8000, rgb, &a);
    EXPECT_EQ(a, 255);
    EXPECT_EQ(rgb[0] | rgb[1] | rgb[2], 0);
    imgColor(0x0000, rgb, &a);
    EXPECT_EQ(a, 0);
    imgColor(0x001F, rgb, &a);
    EXPECT_EQ(rgb[0], 255);
    const uint8_t black[3] = {0, 0, 0}, red[3] = {255, 0, 0};
    // The third argument is the colour that the original had. Transparent gives 0 whatever that
    // was, and opaque black becomes 0x8000 because 0 would turn it transparent. For other colours
    // the top bit is carried over from the original, so the same red gives 0x801F or 0x001F.
    EXPECT_EQ(imgColor16(black, 0, 0x8000), 0);
    EXPECT_EQ(imgColor16(black, 255, 0), 0x8000);
    EXPECT_EQ(imgColor16(red, 255, 0x8001), 0x801F);
    EXPECT_EQ(imgColor16(red, 255, 0x0001), 0x001F);
}

struct Seen {
    std::vector<std::string> chains;
    std::vector<size_t> offs;
};
int record(void* ctx, const int* chain, int depth, const uint8_t*, size_t, size_t off) {
    Seen* s = (Seen*)ctx;
    std::string c;
    // The chain holds the index at each level of nesting; joined with underscores, {1, 1, 0}
    // becomes "1_1_0", the same form as the extracted file names.
    for (int i = 0; i < depth; i++) c += (i ? "_" : "") + std::to_string(chain[i]);
    s->chains.push_back(c);
    s->offs.push_back(off);
    return 0;
}

TEST(ImgTim, WalksNestedTablesAndRlenMembersKeyedByTheirPackedOffset) {
    const ImgBytes a = imgFixTim(0, 2, 2, {1}, ramp(16), 16, 1);
    const ImgBytes junk = {1, 2, 3, 4, 5, 6, 7, 8};
    // Six members: a plain TIM, a table with a further table inside, three packed forms and
    // another TIM. The packed forms built with 5 MiB and with false yield no picture, and neither
    // does the junk, yet the walk carries on past them to member 5.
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
    // Table entries are four bytes each, so member 2's offset starts at byte 8. Index 3 is the
    // fourth picture reported, the one with chain "2".
    EXPECT_EQ(s.offs[3], (size_t)(file[8] | file[9] << 8));  // the packed member's own offset
    // The first offset also gives the table's size. 4 + 1 x 256 = 260 is refused as too large and
    // 6 as no multiple of four. An entry beyond the end of the file rejects the whole table, so
    // even its readable first member is not reported, whereas a zero entry just closes the table
    // after the two members before it.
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

TEST(ImgTim, DecodedPngsMatchAnIndependentReader) {
    if (!codec_test::haveTool("python3")) GTEST_SKIP();
    TempDir tmp;
    std::vector<uint16_t> pal16 = ramp(16, 0x0C63);
    // Both special colours are in the palette: 0 is transparent and 0x8000 is opaque black, so a
    // reader that mixes them up is noticed.
    pal16[0] = 0;
    pal16[5] = 0x8000;
    std::vector<uint16_t> pal256 = ramp(256, 0x0107);
    pal256[3] = 0;
    const ImgBytes tims[] = {imgFixTim(0, 3, 5, {0x3210, 0x7654, 0xBA98, 0xFEDC, 0x5050}, pal16, 16, 1),
                             imgFixTim(1, 4, 3, {0x0100, 0xFF03, 0x8040, 0x1213}, pal256, 256, 1)};
    // The second and third comparisons are optional: the one with ImageMagick needs Pillow as
    // well, and both are skipped without failing the test where the tools are not installed.
    const bool pil = !codec_test::pythonWith("PIL").empty(), magick = pil && codec_test::haveTool("/usr/bin/convert");
    for (int i = 0; i < 2; i++) {
        SCOPED_TRACE(i);
        // ImageMagick reads 8-bit pixels past the image's end: the file is
        // padded, which every TIM reader ignores.
        ImgBytes padded = tims[i];
        padded.resize(padded.size() + 64, 0);
        writeFile(tmp.file("t.tim"), padded);
        writeFile(tmp.file("t.png"), pngOf(tims[i]));
        std::string out;
        EXPECT_EQ(run("python3 " + kRef + " same " + tmp.file("t.tim") + " " + tmp.file("t.png"), &out), 0) << out;
        // ImageMagick's TIM reader, where it is installed, sees the same colours;
        // Pillow reads our indices back.
        if (magick) {
            EXPECT_EQ(run("/usr/bin/python3 " + kRef + " magick " + tmp.file("t.tim") + " " + tmp.file("t.png"), &out), 0)
                << out;
        }
        if (pil) {
            ImgPic pic;
            ASSERT_EQ(imgDecodeTim(tims[i].data(), tims[i].size(), nullptr, &pic), 0);
            // Decoded pixels take one byte per texel whatever the TIM's depth, so width times
            // height is the size of the buffer.
            writeFile(tmp.file("t.raw"), pic.px, (size_t)pic.w * pic.h);
            imgPicFree(&pic);
            EXPECT_EQ(run("/usr/bin/python3 " + kRef + " indices " + tmp.file("t.png") + " " + tmp.file("t.raw"), &out), 0)
                << out;
        }
        if (codec_test::haveTool("pngcheck")) {
            EXPECT_EQ(run("pngcheck " + tmp.file("t.png"), &out), 0) << out;
        }
    }
}

// The modulo keeps the index within a 16-colour palette, so the edited picture remains valid for a
// 4-bit TIM.
void setPixel(ImgPic* p) { p->px[0] = (uint8_t)((p->px[0] + 1) % 16); }
void widen(ImgPic* p) {
    p->w *= 2;
    // The buffer has to grow with the width, since the encoder reads width times height bytes, and
    // the added part must be given a value.
    p->px = (uint8_t*)realloc(p->px, (size_t)p->w * p->h);
    memset(p->px, 0, (size_t)p->w * p->h);
}
// Palette entries are three bytes each, so offsets 3, 6 and 9 start entries 1, 2 and 3. Entry 1
// turns transparent, entry 2 black and entry 3 red, which covers the three rules for turning a
// colour back into 16 bits.
void colours(ImgPic* p) {
    p->alpha[1] = 0;
    p->rgb[6] = p->rgb[7] = p->rgb[8] = 0;
    p->rgb[9] = 255, p->rgb[10] = p->rgb[11] = 0;
}

// The pixels stay the same and only the declared palette length and bit depth change. Depth 8 is
// needed for 17 entries, since a 4-bit PNG can index no more than 16.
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

TEST(ImgSubstitute, PutsAPngBackUnderTheRules) {
    std::vector<uint16_t> pal = ramp(16);
    // This entry carries the top bit, so the edited red below must keep it.
    pal[3] = 0x8421;
    const ImgBytes tim = imgFixTim(0, 2, 2, {0x3210, 0x0123}, pal, 16, 1);
    uint8_t* out = nullptr;
    char why[160];
    // Extracted then substituted gives the disc's bytes back.
    const Bytes same = pngOf(tim);
    ASSERT_EQ(imgSubstitute(tim.data(), tim.size(), nullptr, same.data(), same.size(), &out, why, sizeof why), 0);
    EXPECT_EQ(0, memcmp(out, tim.data(), tim.size()));
    // A successful substitution hands over a newly allocated TIM that the caller frees; the
    // refused ones in this test leave nothing to free.
    free(out);
    const Bytes wide = pngOf(tim, widen);
    EXPECT_EQ(imgSubstitute(tim.data(), tim.size(), nullptr, wide.data(), wide.size(), &out, why, sizeof why), -1);
    // Two halfwords of four texels make the original 8 wide, and widen doubled that.
    EXPECT_STREQ(why, "size 16x2, the original is 8x2");
    const Bytes many = withPalette(same, 17, 8);
    EXPECT_EQ(imgSubstitute(tim.data(), tim.size(), nullptr, many.data(), many.size(), &out, why, sizeof why), -1);
    EXPECT_STREQ(why, "17 palette entries, the original has at most 16 (4-bit); every entry counts, used or not");
    const Bytes twelve = withPalette(same, 12, 8);
    ASSERT_EQ(imgSubstitute(tim.data(), tim.size(), nullptr, twelve.data(), twelve.size(), &out, why, sizeof why), 0);
    // Colours start at byte 20, after 8 bytes of file header and 12 of block header, and take two
    // bytes each. The PNG brought entries 0 to 11, so entry 12 is the first to keep the original's
    // value.
    EXPECT_EQ(out[20 + 2 * 12] | out[21 + 2 * 12] << 8, pal[12]);  // entries past the PNG's palette stay
    free(out);
    const Bytes edited = pngOf(tim, colours);
    ASSERT_EQ(imgSubstitute(tim.data(), tim.size(), nullptr, edited.data(), edited.size(), &out, why, sizeof why), 0);
    auto clut = [&](int i) { return out[20 + 2 * i] | out[21 + 2 * i] << 8; };
    // Entry 1 was made transparent, entry 2 opaque black, and entry 3 red with the top bit that
    // the original had there.
    EXPECT_EQ(clut(1), 0x0000);
    EXPECT_EQ(clut(2), 0x8000);
    EXPECT_EQ(clut(3), 0x801F);
    free(out);
    const ImgBytes notTim = {1, 2, 3};
    EXPECT_EQ(imgSubstitute(notTim.data(), notTim.size(), nullptr, same.data(), same.size(), &out, why, sizeof why), -1);
    EXPECT_STREQ(why, "the original image is not a readable TIM");
}

TEST(ImgPaths, ClassifyAndName) {
    EXPECT_TRUE(imgIsCardFile("AAA/DAT/CARD/CARDPAK4.BIN"));
    EXPECT_FALSE(imgIsCardFile("AAA/DAT/CARD/CARDPAK5.BIN"));
    // The first card of this pack is 65, so index 2 is 67. The card pack test below sees the same
    // numbers.
    EXPECT_EQ(imgCardId("AAA/DAT/CARD/CARDPAK1.BIN", 2), 67);
    // A card folder is the letter c and exactly three digits. That is why c17 gives 0, and why no
    // folder name can be made for card 1000.
    EXPECT_EQ(imgCardIdOf("c017"), 17);
    EXPECT_EQ(imgCardIdOf("c17"), 0);
    EXPECT_EQ(imgCardIdOf("d017"), 0);
    char b[64];
    EXPECT_EQ(imgCardFolder(1000, b, sizeof b), -1);
    EXPECT_TRUE(imgIsStageBg("AAA/DAT/FIELD/STAGE/S012BG03.BIN"));
    EXPECT_TRUE(imgIsStageMask("AAA/DAT/FIELD/STAGE/S012MASK.BIN"));
    // A file in a subfolder of SCREEN is not taken as a screen file, even with the right ending.
    EXPECT_FALSE(imgIsScreenFile("AAA/DAT/SCREEN/SUB/XXTM.BIN"));
    EXPECT_TRUE(imgIsScreenFile("AAA/DAT/SCREEN/STWMP0TM.BIN"));
    EXPECT_FALSE(imgIsMenuScreen("AAA/DAT/SCREEN/STWMP0TM.BIN"));
    EXPECT_TRUE(isArtFile("AAA/DAT/FIELD/FIELDCOM.BIN"));
    EXPECT_TRUE(isArtFile("AAA/DAT/FIELD/SPRT/ABC.BIN"));
    // Each level of the chain becomes a two-digit number, so an index of 100 is refused, as it
    // would break the naming.
    const int chain[2] = {2, 1};
    ASSERT_EQ(imgImageName("AAA/DAT/FIELD/FIELDCOM.BIN", chain, 2, b, sizeof b), 0);
    EXPECT_STREQ(b, "field/fieldcom/02_01.png");
    const int big[1] = {100};
    EXPECT_EQ(imgImageName("AAA/DAT/FIELD/FIELDCOM.BIN", big, 1, b, sizeof b), -1);
    // The partner file is found by replacing the ending: TM becomes CS for a screen, and MASK
    // becomes TMPK for a stage.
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
        // Member 0 is a 4-bit picture, member 1 a table holding an 8-bit and a 16-bit one, and
        // member 2 a packed copy of member 0. That makes four pictures at three kinds of place, of
        // which the 16-bit one has no palette of its own.
        fieldcom = imgFixTable({a4, imgFixTable({a8, imgFixTim(2, 4, 2, {0x1111})}), imgFixRlen(a4)});
        data = tmp.file("data");
        mods = tmp.file("mods");
        std::filesystem::create_directories(data);
        std::filesystem::create_directories(mods);
    }
    void TearDown() override {
        // The hook tables and the partner names are registered by pointer in process-wide state,
        // and some of them are locals of a test. They are taken out here, and the cached overrides
        // dropped, before the disc is closed.
        imgSetMenuHooks(nullptr);
        imgSetStageHooks(nullptr);
        imgSetPartnerHooks(nullptr);
        sprSetPartnerFiles(nullptr);
        imgOverridesReset();
        assetSetData(nullptr);
        modsFixtureReset();
        modsSetHotReload(-1);
        imgFixCloseDisc(&disc);
    }
    void open(bool withArt = true) {
        std::vector<DiscEntry> files = {discFile("AAA/DAT/OTHER.BIN", {1, 2, 3})};
        if (withArt) {
            files.push_back(discFile("AAA/DAT/FIELD/FIELDCOM.BIN", fieldcom));
            files.push_back(discFile("AAA/DAT/FIELD/STAGE/S001BG00.BIN", imgFixTable({a4})));
        }
        // A test fills extra before it calls open(), because the disc is built here from the
        // finished list.
        files.insert(files.end(), extra.begin(), extra.end());
        ASSERT_TRUE(imgFixOpenDisc(tmp.path, files, &disc));
        assetSetData(data.c_str());
    }
    int start(std::string* log) {
        testing::internal::CaptureStderr();
        // The result is the number of files written, 0 when the tree is already current and -1
        // when something could not be read. The log is captured for the tests that check its
        // wording.
        const int rc = imgStart(&disc.disc, data.c_str());
        *log = testing::internal::GetCapturedStderr();
        return rc;
    }
    int32_t lba(const char* path = "AAA/DAT/FIELD/FIELDCOM.BIN") { return (int32_t)pfsFindPath(path)->lba; }
    // Just the low 16 bits of the table entry are read, which is enough as long as the fixture
    // file stays below 64 KiB.
    int32_t memberOff(int k) { return (int32_t)(fieldcom[4 * k] | fieldcom[4 * k + 1] << 8); }
    void modPng(const std::string& mod, const std::string& rel, const Bytes& png) {
        const std::string path = mods + "/" + mod + "/images/" + rel;
        // The mod's folders are created on demand, so a test can name a path in whatever spelling
        // it wants to try.
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        writeFile(path, png);
    }
    // The colour of entry 1 of the CLUT the loader would upload for member 0.
    int servedEntry1() {
        // Entry 1 lies at 20 + 2 x 1 = 22. The value -1 stands for no override, in which case the
        // loader would use the disc's bytes; no 16-bit colour can be mistaken for it.
        int32_t len = 0;
        const uint8_t* t = imgOverrideTim(lba(), memberOff(0), &len);
        return t ? t[22] | t[23] << 8 : -1;
    }

    TempDir tmp;
    std::string data, mods;
    ImgBytes a4, a8, fieldcom;
    std::vector<DiscEntry> extra;
    ImgFixDisc disc;
};

TEST_F(ImgLayer, ExtractsTheTreeOnceAndKeepsEditedFiles) {
    open();
    std::string log;
    // The stage background gets a PNG but no piece map, which leaves four maps for five pictures.
    // The placeholder palette mentioned in the log belongs to the 16-bit picture.
    EXPECT_EQ(start(&log), 9) << log;  // 5 PNGs, 4 piece maps
    EXPECT_NE(log.find("[images] extracted 9 files (0 kept, 0 new beside edited, 0 failed) from 5 images (1 with a grey placeholder palette)"),
              std::string::npos)
        << log;
    const std::string img = data + "/images/";
    for (const char* f : {"field/fieldcom/00.png", "field/fieldcom/00.json", "field/fieldcom/01_00.png",
                          "field/fieldcom/01_01.png", "field/fieldcom/02.png", "field/stage/s001bg00/00.png"})
        EXPECT_TRUE(std::filesystem::exists(img + f)) << f;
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
    EXPECT_EQ(m.fileCount, 9);
    tdManifestFree(&m);

    // A second start finds the manifest of the same run with its files in place and writes
    // nothing.
    EXPECT_EQ(start(&log), 0);
    EXPECT_NE(log.find("is current (same run), 9 files"), std::string::npos) << log;

    // An edited PNG stays; the disc's version goes beside it once the tree is incomplete.
    const Bytes edited = pngOf(a4, setPixel);
    writeFile(img + "field/fieldcom/00.png", edited);
    // Removing a file makes the tree incomplete, which is what sends the next start through the
    // extraction again; with the edit alone this test would not see the comparison with the disc.
    std::filesystem::remove(img + "field/fieldcom/02.png");
    EXPECT_EQ(start(&log), 1) << log;  // 02.png again; 00.png.new beside the edit
    EXPECT_EQ(readFile(img + "field/fieldcom/00.png"), edited);
    EXPECT_TRUE(std::filesystem::exists(img + "field/fieldcom/00.png.new"));
}

TEST_F(ImgLayer, ADiscWithoutArtStillGetsItsManifest) {
    open(false);
    std::string log;
    // No picture is written, so the count is 0, the same value as for a tree that is current. The
    // manifest on disk shows that the run was completed.
    EXPECT_EQ(start(&log), 0) << log;
    EXPECT_TRUE(std::filesystem::exists(data + "/images/manifest.json"));
}

TEST_F(ImgLayer, TheLaterModWinsAndARejectedPictureFallsBack) {
    open();
    modsFixtureAdd(mods, "a");
    modsFixtureAdd(mods, "b");
    modPng("a", "field/fieldcom/00.png", pngOf(a4, colours));
    // The path is spelled in another case than mod a's and must still be recognised as the same
    // picture. Red 8 loses its three low bits and becomes 1, which gives 0x0001.
    modPng("b", "FIELD/fieldcom/00.PNG", pngOf(a4, [](ImgPic* p) { p->rgb[3] = 8, p->rgb[4] = p->rgb[5] = 0; }));
    modsFixtureInit(mods, {"a", "b"});
    std::string log;
    start(&log);
    // The override is built, and its line logged, when the loader first asks, so the capture has
    // to surround the request and not the start.
    testing::internal::CaptureStderr();
    EXPECT_EQ(servedEntry1(), 0x0001);  // b's red 8 narrowed
    EXPECT_EQ(imgFileOverridden(lba()), 1);
    log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("override field/fieldcom/00.png from mods/b"), std::string::npos) << log;
    imgOverridesReset();
    // The later mod's picture now has the wrong size. It is rejected with a reason, and the search
    // goes on to the mod before it in the load order instead of falling straight back to the disc.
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
    const uint8_t* t = imgOverrideTim(lba(), memberOff(2), &len);
    testing::internal::GetCapturedStderr();
    ASSERT_NE(t, nullptr);
    // The length is that of the unpacked TIM and the first byte is the TIM identifier 0x10, so the
    // loader has nothing to unpack.
    EXPECT_EQ(len, (int32_t)a4.size());
    EXPECT_EQ(t[0], 0x10);
}

TEST_F(ImgLayer, ADataFolderPngCountsOnlyOnceEdited) {
    open();
    std::string log;
    start(&log);
    testing::internal::CaptureStderr();
    // The extracted PNG still matches its hash in the manifest, so it is not an override and the
    // loader keeps the disc's picture. Once the bytes differ, the same file counts as an edit.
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

TEST_F(ImgLayer, HotReloadPicksUpAChangedSourceAtMostOnceASecond) {
    // Time is taken from this clock and moved by hand, so the one-second limit is tested without
    // waiting.
    qzktest::ReloadClock clock;
    open();
    modsFixtureAdd(mods, "a");
    modPng("a", "field/fieldcom/00.png", pngOf(a4, colours));
    modsFixtureInit(mods, {"a"});
    for (int on : {0, 1}) {
        SCOPED_TRACE(on);
        modsSetHotReload(on);
        imgOverridesReset();
        modPng("a", "field/fieldcom/00.png", pngOf(a4, colours));
        std::string log;
        start(&log);
        testing::internal::CaptureStderr();
        EXPECT_EQ(servedEntry1(), 0x0000);  // the file's first build
        // A second request is needed before the file is changed: it is the one that looks at the
        // sources and starts the second during which they are not looked at again.
        EXPECT_EQ(servedEntry1(), 0x0000);  // its sources' first look
        modPng("a", "field/fieldcom/00.png", pngOf(a4, [](ImgPic* p) { p->rgb[3] = 16, p->rgb[4] = p->rgb[5] = 0; }));
        EXPECT_EQ(servedEntry1(), 0x0000) << "looked at less than a second ago";
        clock.advance(0.5);
        EXPECT_EQ(servedEntry1(), 0x0000) << "looked at half a second ago";
        // The two half seconds add up to the full second, so this request may look again. With hot
        // reload on it finds red 16, which narrows to 2; with it off the first build stays.
        clock.advance(0.5);
        EXPECT_EQ(servedEntry1(), on ? 0x0002 : 0x0000);
        testing::internal::GetCapturedStderr();
    }
}

// The images manifest is parsed once for all the files built, yet one
// rewritten while the game runs (the same size: only a hash changed) is what
// the next build goes by: here it records the edit, so the edit is no longer
// an override.
TEST_F(ImgLayer, ARewrittenManifestIsReadAgainForTheNextBuild) {
    qzktest::ReloadClock clock;
    open();
    modsSetHotReload(1);
    std::string log;
    start(&log);
    const std::string png = data + "/images/field/fieldcom/00.png", manPath = data + "/images/manifest.json";
    // The edit differs from the hash that the extraction recorded, so the first request serves it
    // as an override.
    const Bytes edited = pngOf(a4, colours);
    writeFile(png, edited);
    testing::internal::CaptureStderr();
    EXPECT_EQ(servedEntry1(), 0x0000);
    testing::internal::GetCapturedStderr();

    const Bytes text = readFile(manPath);
    TdManifest m = {};
    ASSERT_EQ(tdManifestParse((const char*)text.data(), text.size(), &m, nullptr, 0), 0);
    // A hash is written as 16 hex digits and a terminator. The new one is as long as the old, so
    // the manifest keeps its size and a check of the size alone would not notice the change.
    char h[17];
    tdHashHex(tdHash(edited.data(), edited.size()), h);
    ASSERT_EQ(tdManifestSet(&m, "field/fieldcom/00.png", h), 0);
    ASSERT_EQ(expManWrite("test", manPath.c_str(), &m), 0);
    tdManifestFree(&m);
    EXPECT_EQ(readFile(manPath).size(), text.size());
    writeFile(png, edited);  // a new time on the source: the file is built again
    clock.advance(1.0);
    testing::internal::CaptureStderr();
    // The rebuilt file compares the PNG with the new hash, finds them equal and treats it as an
    // extracted picture again.
    EXPECT_EQ(servedEntry1(), -1);
    testing::internal::GetCapturedStderr();
}

// A PNG of the tree rewritten by edit (palette and pixels as read).
Bytes editPng(const Bytes& png, void (*edit)(PngImage*)) {
    PngImage p;
    EXPECT_EQ(pngReadIndexed(png.data(), png.size(), &p, nullptr, 0), 0);
    if (edit) edit(&p);
    uint8_t* out = nullptr;
    size_t len = 0;
    // The depth and the numbers of palette and alpha entries are passed on as they were read, so
    // with no edit applied the PNG still describes the same picture.
    EXPECT_EQ(pngWriteIndexed(p.px, p.w, p.h, p.depth, p.rgb, p.nPal, p.alpha, p.nAlpha, &out, &len), 0);
    Bytes b(out, out + len);
    free(out);
    pngImageFree(&p);
    return b;
}

// One change to the palette and one to the pixels, so a test can see separately which of the two
// reached the served page.
void redAndPixel(PngImage* p) {
    p->rgb[3] = 255, p->rgb[4] = p->rgb[5] = 0;
    p->px[0] = 5;
}

uint32_t memberAt(const ImgBytes& file, int k) { return file[4 * k] | file[4 * k + 1] << 8; }

// A screen page file whose sheet places a part on page 0 (palette inside
// page 0) and one on page 1 (palette also inside page 0); page 2 has none.
struct ScreenFiles {
    ImgBytes tm, cs;
    ScreenFiles() {
        std::vector<uint16_t> p0(64 * 4, 0x3210);
        // A page is 64 halfwords wide, so a position is row x 64 + column. The same ramp is
        // written at row 3, column 48 and at row 2, column 16, where the two parts of the sheet
        // look for their palettes.
        for (int i = 0; i < 16; i++) p0[3 * 64 + 48 + i] = p0[2 * 64 + 16 + i] = (uint16_t)(0x0421 * (i + 1));
        tm = imgFixTable({imgFixTim(2, 64, 4, p0), imgFixTim(2, 64, 4, {0x1111}), imgFixTim(2, 64, 4, {0x2222})});
        // The second part starts at u 256. A page of 64 halfwords holds 256 texels at 4 bits, so
        // that part begins exactly at the left edge of page 1.
        cs = imgFixSheetFile({{0, 0, 8, 2, 48, 3, 0}, {256, 0, 8, 2, 16, 2, 0}},
                             {{1, 0, -1, {{0, 0, 0}}}, {2, 0, -1, {{1, 4, 4}}}});
    }
};

TEST_F(ImgLayer, ScreenPagesTakeTheirPalettesFromTheSheet) {
    ScreenFiles sf;
    extra = {discFile("AAA/DAT/SCREEN/STWMP0TM.BIN", sf.tm), discFile("AAA/DAT/SCREEN/STWMP0CS.BIN", sf.cs)};
    open(false);
    std::string log;
    // Three PNGs and three piece maps. No part of the sheet lies on page 2, so that page is the
    // one with the placeholder palette.
    EXPECT_EQ(start(&log), 6) << log;
    EXPECT_NE(log.find("from 3 images (1 with a grey placeholder palette)"), std::string::npos) << log;
    const std::string img = data + "/images/screen/stwmp0tm/";
    for (int k = 0; k < 2; k++) {
        const Bytes png = readFile(img + "0" + std::to_string(k) + ".png");
        PngImage p;
        ASSERT_EQ(pngReadIndexed(png.data(), png.size(), &p, nullptr, 0), 0);
        uint8_t rgb[3], a;
        // Entry 1 of the ramp is the second multiple of 0x0421. Both pages must show it, although
        // page 1 finds its palette in the pixels of page 0.
        imgColor(0x0421 * 2, rgb, &a);
        EXPECT_EQ(0, memcmp(p.rgb + 3, rgb, 3)) << k;
        EXPECT_EQ(p.w, 256);
        pngImageFree(&p);
    }
    std::string out;
    EXPECT_EQ(run("/usr/bin/python3 " + kRef + " pieces " + img + "01.json", &out), 0);
    EXPECT_EQ(out, "sheet SCREEN/STWMP0CS.BIN mode 4bit\nf1p1 0 0 8 2 16,2 4,4 1 - False\n");

    // The exported page goes back unchanged; an edit of page 0 writes its
    // palette where it lies, one of page 1 only its pixels.
    modsFixtureAdd(mods, "a");
    const std::string dst = mods + "/a/images/screen/stwmp0tm/";
    std::filesystem::create_directories(dst);
    std::filesystem::copy_file(img + "00.png", dst + "00.png");
    writeFile(dst + "01.png", editPng(readFile(img + "01.png"), redAndPixel));
    modsFixtureInit(mods, {"a"});
    imgOverridesReset();
    start(&log);
    testing::internal::CaptureStderr();
    const int32_t file = lba("AAA/DAT/SCREEN/STWMP0TM.BIN");
    int32_t len = 0;
    const uint8_t* t = imgOverrideTim(file, (int32_t)memberAt(sf.tm, 0), &len);
    testing::internal::GetCapturedStderr();
    ASSERT_NE(t, nullptr);
    // A page put back from its untouched PNG must equal the disc byte for byte, including the
    // halfwords in it that are really palette data.
    EXPECT_EQ(Bytes(t, t + len), Bytes(sf.tm.begin() + memberAt(sf.tm, 0), sf.tm.end()));  // to the end of the data
    writeFile(dst + "00.png", editPng(readFile(img + "00.png"), redAndPixel));
    imgOverridesReset();
    start(&log);
    testing::internal::CaptureStderr();
    t = imgOverrideTim(file, (int32_t)memberAt(sf.tm, 0), &len);
    ASSERT_NE(t, nullptr);
    // Addresses a halfword of the served 16-bit page: its pixels start at byte 20 and a row has 64
    // halfwords of two bytes.
    auto hw = [&](int col, int row) { return t[20 + 2 * (row * 64 + col)] | t[21 + 2 * (row * 64 + col)] << 8; };
    // Entry 1 of the palette is the halfword after column 48, now red. The edited first texel
    // replaces the lowest nibble of 0x3210, giving 0x3215.
    EXPECT_EQ(hw(48 + 1, 3), 0x001F);
    EXPECT_EQ(hw(0, 0), 0x3215);
    const uint8_t* t1 = imgOverrideTim(file, (int32_t)memberAt(sf.tm, 1), &len);
    ASSERT_NE(t1, nullptr);
    const ImgBytes disc1(sf.tm.begin() + memberAt(sf.tm, 1), sf.tm.end());
    testing::internal::GetCapturedStderr();
    ASSERT_EQ(len, (int32_t)disc1.size());
    EXPECT_EQ(t1[20] | t1[21] << 8, 0x1115);
    // Beyond the first halfword the page is the disc's. The edited colour has no place in it,
    // because the palette of page 1 lies in page 0.
    EXPECT_EQ(0, memcmp(t1 + 22, disc1.data() + 22, disc1.size() - 22));
}

// The image cut after it was opened, between a page file and its sheet: the
// pages are not written with a made-up palette but said unread, and the run
// is not recorded as the tree's, so the next start over the whole disc
// extracts them with the sheet's palettes.
TEST_F(ImgLayer, ASheetTheDiscFailsToGiveLeavesItsPagesForTheNextStart) {
    ScreenFiles sf;
    extra = {discFile("AAA/DAT/SCREEN/STWMP0TM.BIN", sf.tm), discFile("AAA/DAT/SCREEN/STWMP0CS.BIN", sf.cs)};
    open();
    const DiscPlaced tm = disc.img.placed["AAA/DAT/SCREEN/STWMP0TM.BIN"], cs = disc.img.placed["AAA/DAT/SCREEN/STWMP0CS.BIN"];
    ASSERT_LT(tm.lba, cs.lba);
    // A sector of the raw image takes 2352 bytes, so the cut falls exactly where the sheet begins.
    // The page file before it can still be read, which the assertion on the order makes sure of.
    ASSERT_EQ(truncate(disc.img.bin.c_str(), (off_t)cs.lba * 2352), 0);
    std::string log;
    // The run reports failure but keeps the nine files of the art that could be read. The page PNG
    // must not exist, since a later start would take it for a finished one.
    EXPECT_EQ(start(&log), -1) << log;
    EXPECT_NE(log.find("[images] cannot read AAA/DAT/SCREEN/STWMP0CS.BIN from the disc\n"), std::string::npos) << log;
    EXPECT_NE(log.find("extracted 9 files (0 kept, 0 new beside edited, 1 failed) from 5 images"), std::string::npos)
        << log;
    const std::string img = data + "/images/screen/stwmp0tm/";
    EXPECT_FALSE(std::filesystem::exists(img + "00.png"));

    imgFixCloseDisc(&disc);
    open();
    // The three pages and their maps are added and the nine earlier files kept. The start after
    // that finds 6 + 9 = 15 files and has nothing to do.
    EXPECT_EQ(start(&log), 6) << log;
    EXPECT_NE(log.find("extracted 6 files (9 kept, 0 new beside edited, 0 failed)"), std::string::npos) << log;
    const Bytes png = readFile(img + "00.png");
    PngImage p;
    ASSERT_EQ(pngReadIndexed(png.data(), png.size(), &p, nullptr, 0), 0);
    uint8_t rgb[3], a;
    imgColor(0x0421 * 2, rgb, &a);
    EXPECT_EQ(0, memcmp(p.rgb + 3, rgb, 3));
    pngImageFree(&p);
    EXPECT_EQ(start(&log), 0);
    EXPECT_NE(log.find("is current (same run), 15 files"), std::string::npos) << log;
}

TEST_F(ImgLayer, CardDataPairsItsImagesWithTheSheetsItHolds) {
    const ImgBytes sheet4 = imgFixSheetFile({{0, 0, 8, 2, 4, 1, 0}}, {{1, 0, -1, {{0, 0, 0}}}});
    const ImgBytes sheet8 = imgFixSheetFile({{0, 0, 8, 2, 0, 0, 1}}, {{1, 0, -1, {{0, 0, 0}}}});
    std::vector<uint16_t> px(32 * 2, 0x0000);
    // Row 1 begins at halfword 32, and the palette lies 4 columns in, where the first sheet's part
    // says it is.
    for (int i = 0; i < 16; i++) px[32 + 4 + i] = (uint16_t)(0x0421 * (i + 1));
    // The members: two pictures, then the two sheets' blocks (without their
    // leading offset word).
    const ImgBytes cardData = imgFixTable({imgFixTim(2, 32, 2, px), imgFixTim(2, 32, 2, {0x0102}),
                                           ImgBytes(sheet4.begin() + 4, sheet4.end()),
                                           ImgBytes(sheet8.begin() + 4, sheet8.end())});
    extra = {discFile("AAA/DAT/CARD/CARDDATA.BIN", cardData)};
    open(false);
    std::string log;
    start(&log);
    const std::string img = data + "/images/card/carddata/";
    std::string out;
    EXPECT_EQ(run("/usr/bin/python3 " + kRef + " pieces " + img + "00.json", &out), 0);
    // The first picture goes with the first sheet and the second with the second, at entries 2 and
    // 3 of the same file. The sheet also decides the depth: the second one's mode makes its
    // picture an 8-bit one.
    EXPECT_EQ(out, "sheet CARD/CARDDATA.BIN (entry 2) mode 4bit\nf0p0 0 0 8 2 4,1 0,0 0 - False\n");
    EXPECT_EQ(run("/usr/bin/python3 " + kRef + " pieces " + img + "01.json", &out), 0);
    EXPECT_EQ(out.substr(0, out.find('\n')), "sheet CARD/CARDDATA.BIN (entry 3) mode 8bit");
    const Bytes png = readFile(img + "00.png");
    PngImage p;
    ASSERT_EQ(pngReadIndexed(png.data(), png.size(), &p, nullptr, 0), 0);
    uint8_t rgb[3], a;
    imgColor(0x0421 * 3, rgb, &a);
    EXPECT_EQ(0, memcmp(p.rgb + 6, rgb, 3));  // the palette lies in the picture's own row 1
    pngImageFree(&p);
}

TEST_F(ImgLayer, CardFacesAndTheirOverrides) {
    const ImgBytes pack = imgFixCardPack({0x1111, 0x2222, 0x3333});
    std::vector<int> ids;
    auto cb = [](void* ud, int id, const uint8_t* png, size_t len) {
        PngImage p;
        if (pngReadIndexed(png, len, &p, nullptr, 0) != 0) return 1;
        // The three faces are filled with the texels 1, 2 and 3, so the first pixel shows that a
        // card number was paired with the right face.
        const bool ok = p.w == 64 && p.h == 47 && p.px[0] == (id - 65) % 3 + 1;
        pngImageFree(&p);
        ((std::vector<int>*)ud)->push_back(id);
        return ok ? 0 : 1;
    };
    EXPECT_EQ(imgCardFaces("AAA/DAT/CARD/CARDPAK1.BIN", pack.data(), pack.size(), cb, &ids), 3);
    EXPECT_EQ(ids, (std::vector<int>{65, 66, 67}));
    // A file that is not a card pack is refused by its path, although the bytes passed here are
    // those of a pack.
    EXPECT_EQ(imgCardFaces("AAA/DAT/CARD/CARDDATA.BIN", pack.data(), pack.size(), cb, &ids), -1);

    extra = {discFile("AAA/DAT/CARD/CARDPAK1.BIN", pack)};
    open(false);
    modsFixtureAdd(mods, "a");
    // A record is 1580 bytes with the TIM from byte 12 on, so this is the second face, card 66.
    // Its 1568 bytes are 8 of header, 12 + 32 for the colours and 12 + 1504 for 64 x 47 texels at
    // 4 bits.
    const ImgBytes face(pack.begin() + 1580 + 12, pack.begin() + 2 * 1580);
    const std::string dst = mods + "/a/cards/c066/";
    std::filesystem::create_directories(dst);
    writeFile(dst + "face.png", pngOf(face, colours));
    modsFixtureInit(mods, {"a"});
    std::string log;
    start(&log);
    testing::internal::CaptureStderr();
    int32_t len = 0;
    // Offset 12 is the face of card 65, for which the mod has nothing, so an override of one card
    // leaves the others in the pack alone.
    EXPECT_EQ(imgOverrideTim(lba("AAA/DAT/CARD/CARDPAK1.BIN"), 12, &len), nullptr);
    const uint8_t* t = imgOverrideTim(lba("AAA/DAT/CARD/CARDPAK1.BIN"), 1580 + 12, &len);
    log = testing::internal::GetCapturedStderr();
    ASSERT_NE(t, nullptr) << log;
    EXPECT_EQ(len, 1568);
    EXPECT_EQ(t[22] | t[23] << 8, 0x0000);
    EXPECT_NE(log.find("override cards/c066/face.png from mods/a"), std::string::npos) << log;
}

// The re-packers' hooks: which files they take and in which order they patch.
std::vector<std::string> gCalls;
// A nonzero result claims the file. This packer takes screen pages and declines a stage mask,
// which is then offered to the stage packer.
int menuBegin(const char* p, const uint8_t*, size_t, const uint8_t* sheet, size_t) {
    gCalls.push_back(std::string("menu begin ") + p + (sheet ? " sheet" : ""));
    return strstr(p, "TM.BIN") != nullptr;
}
// A patch function changes the TIM in place and returns 1 to say so. Just member 1 is changed, in
// the low bit of its first pixel byte.
int menuPatch(const char*, const int* chain, int, uint8_t* tim, size_t) {
    gCalls.push_back("menu patch " + std::to_string(chain[0]));
    if (chain[0] != 1) return 0;
    tim[20] ^= 1;
    return 1;
}
void menuEnd(const char* p) { gCalls.push_back(std::string("menu end ") + p); }
int stageBegin(const char* p, const uint8_t*, size_t, const uint8_t* sheet, size_t sheetLen) {
    gCalls.push_back(std::string("stage begin ") + p + (sheet ? " sheet " + std::to_string(sheetLen) : ""));
    return 1;
}
int stagePatch(const char*, const int* chain, int, uint8_t*, size_t) {
    gCalls.push_back("stage patch " + std::to_string(chain[0]));
    return 0;
}
void stageEnd(const char* p) { gCalls.push_back(std::string("stage end ") + p); }
int partnerBegin(const char* p) { return strstr(p, "MASK") != nullptr; }
int partnerPatch(const char*, const int* chain, int, uint8_t*, size_t, const uint8_t*, size_t) {
    gCalls.push_back("partner patch " + std::to_string(chain[0]));
    return 0;
}

TEST_F(ImgLayer, RepackerHooksPatchInTheirOrder) {
    ScreenFiles sf;
    extra = {discFile("AAA/DAT/SCREEN/MENUATM.BIN", sf.tm), discFile("AAA/DAT/SCREEN/MENUACS.BIN", sf.cs),
             discFile("AAA/DAT/FIELD/STAGE/S004MASK.BIN", imgFixTable({a4, a4})),
             discFile("AAA/DAT/FIELD/STAGE/S004TMPK.BIN", sf.cs)};
    open(false);
    const ImgMenuHooks menu = {menuBegin, menuPatch, menuEnd};
    const ImgMenuHooks stage = {stageBegin, stagePatch, stageEnd};
    const ImgPartnerHooks partner = {partnerBegin, partnerPatch, nullptr, nullptr};
    imgSetMenuHooks(&menu);
    imgSetStageHooks(&stage);
    imgSetPartnerHooks(&partner);
    EXPECT_EQ(imgGetMenuHooks()->patch, menuPatch);
    std::string log;
    start(&log);
    // Calls made during the start are dropped, so the list holds what the first request for the
    // file causes.
    gCalls.clear();
    const int32_t screen = lba("AAA/DAT/SCREEN/MENUATM.BIN");
    int32_t len = 0;
    EXPECT_EQ(imgOverrideTim(screen, (int32_t)memberAt(sf.tm, 0), &len), nullptr);  // unchanged: the disc's
    const uint8_t* t = imgOverrideTim(screen, (int32_t)memberAt(sf.tm, 1), &len);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t[20], 0x11 ^ 1);
    EXPECT_EQ(imgFileOverridden(screen), 1);
    // One request for member 0 has the packer go through all three pages between begin and end.
    // The later requests add no calls, as the results are cached. The stage packer is not asked,
    // because the menu packer claimed the file.
    EXPECT_EQ(gCalls, (std::vector<std::string>{"menu begin AAA/DAT/SCREEN/MENUATM.BIN sheet", "menu patch 0",
                                                "menu patch 1", "menu patch 2", "menu end AAA/DAT/SCREEN/MENUATM.BIN"}));
    gCalls.clear();
    EXPECT_EQ(imgFileOverridden(lba("AAA/DAT/FIELD/STAGE/S004MASK.BIN")), 0);
    // The stage mask's sheet is its stage's TMPK file.
    EXPECT_EQ(gCalls, (std::vector<std::string>{"menu begin AAA/DAT/FIELD/STAGE/S004MASK.BIN sheet",
                                                "stage begin AAA/DAT/FIELD/STAGE/S004MASK.BIN sheet " +
                                                    std::to_string(sf.cs.size()),
                                                "partner patch 0",
                                                "stage patch 0", "partner patch 1", "stage patch 1",
                                                "stage end AAA/DAT/FIELD/STAGE/S004MASK.BIN"}));
    imgSetMenuHooks(nullptr);
    // Clearing the hooks leaves a table with empty entries and not a null pointer, so its fields
    // can still be read.
    EXPECT_EQ(imgGetMenuHooks()->patch, nullptr);
}

// The piece packer on its hooks: an edited piece of a screen is patched
// into the page the loader is served, once the screen is loaded.
TEST_F(ImgLayer, AnEditedMenuPieceIsServedInItsPage) {
    ScreenFiles sf;
    extra = {discFile("AAA/DAT/SCREEN/MENUATM.BIN", sf.tm), discFile("AAA/DAT/SCREEN/MENUACS.BIN", sf.cs)};
    open(false);
    // Piece f001p00: 8 x 2 texels at u 0, v 0 of page 0 with the palette at column 48, row 3.
    std::vector<uint8_t> px(16, 7);
    uint8_t rgb[48] = {};
    rgb[3 * 7] = 255;  // colour 7 red
    uint8_t* png = nullptr;
    size_t pngLen = 0;
    ASSERT_EQ(pngWriteIndexed(px.data(), 8, 2, 4, rgb, 16, nullptr, 0, &png, &pngLen), 0);
    std::filesystem::create_directories(data + "/menus/menua");
    writeFile(data + "/menus/menua/f001p00.png", Bytes(png, png + pngLen));
    free(png);
    // The pack is started before the image layer, as in this test the page is first built when the
    // loader asks for it.
    menuPackStart();
    std::string log;
    start(&log);
    testing::internal::CaptureStderr();
    int32_t len = 0;
    const uint8_t* t = imgOverrideTim(lba("AAA/DAT/SCREEN/MENUATM.BIN"), (int32_t)memberAt(sf.tm, 0), &len);
    log = testing::internal::GetCapturedStderr();
    ASSERT_NE(t, nullptr) << log;
    EXPECT_NE(log.find("override menua/f001p00.png (pixels and colours) from data (edited)"), std::string::npos) << log;
    const uint8_t* img = t + 20;  // 16-bit: header, then the image block's 12 bytes
    // Four texels of 7 make 0x7777. The piece is 8 texels wide, two halfwords, so halfword 2 still
    // holds the page's own 0x3210.
    EXPECT_EQ(img[0] | img[1] << 8, 0x7777);                                   // texels 0-3 of row 0
    EXPECT_EQ(img[2 * (3 * 64 + 48 + 7)] | img[2 * (3 * 64 + 48 + 7) + 1] << 8, 0x001F);  // colour 7
    EXPECT_EQ(img[2 * 2] | img[2 * 2 + 1] << 8, 0x3210);                       // past the piece
    // Only the changed page is kept: the others are the disc's.
    EXPECT_EQ(imgOverrideTim(lba("AAA/DAT/SCREEN/MENUATM.BIN"), (int32_t)memberAt(sf.tm, 1), &len), nullptr);
    menuPackReset();
}

// A sprite archive: frames 0-2, an animation (3) and the set table (4).
ImgBytes spriteArchive() {
    const std::vector<uint16_t> pal = {0, 0x7FFF, 0x001F, 0x03E0};
    return imgFixSpriteArchive({imgFixTim(0, 2, 4, {0x1230}, pal, 16, 1), imgFixTim(0, 1, 2, {0x0321}, pal, 16, 1),
                                imgFixTim(0, 1, 1, {0x1111}, pal, 16, 1), imgFixAnim({{5, 0, -3, -8}}, 0, true),
                                imgFixSets({{1, 3, 3, 3, 3, 3}})});
}

TEST_F(ImgLayer, SpriteFramesResolveOnFirstUseAndTheValidatorReportsStrayFiles) {
    const ImgBytes arch = spriteArchive();
    extra = {discFile("AAA/DAT/FIELD/SPRT/NPC01.BIN", arch), discFile("AAA/DAT/FIELD/SPRT/PAL7.BIN", arch)};
    open(false);
    std::string log;
    EXPECT_EQ(imgValidateMods(), -1);  // no disc yet
    start(&log);
    EXPECT_EQ(imgValidateMods(), 0);  // no mod has pictures
    modsFixtureAdd(mods, "a");
    const std::string dst = mods + "/a/sprites/npc01/";
    std::filesystem::create_directories(dst);
    SprEntry e[8];
    ASSERT_EQ(sprTable(arch.data(), arch.size(), e, 8), 5);
    // Entry 1 as it lies in the archive. It is a complete TIM, so it can be decoded and turned
    // into a PNG like the others.
    const ImgBytes frame1(arch.begin() + e[1].off, arch.begin() + e[1].off + e[1].len);
    writeFile(dst + "001.png", pngOf(frame1, colours));
    writeFile(dst + "003.png", pngOf(frame1));  // an animation's number
    writeFile(dst + "009.png", pngOf(frame1));  // no such entry
    writeFile(dst + "notes.png", pngOf(frame1));
    modsFixtureInit(mods, {"a"});
    imgOverridesReset();
    start(&log);
    const int32_t npc = lba("AAA/DAT/FIELD/SPRT/NPC01.BIN");
    testing::internal::CaptureStderr();
    // The line names the sprite's folder and counts one usable frame out of the four files. A
    // frame is read on its first request, so the archive does not count as overridden until then.
    EXPECT_EQ(imgFileOverridden(npc), 0);  // nothing resolved yet
    log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("override sprites/npc01/<EEE>.png (1) from mods/a"), std::string::npos) << log;
    testing::internal::CaptureStderr();
    int32_t len = 0;
    const uint8_t* t = imgOverrideTim(npc, (int32_t)e[1].off, &len);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(len, (int32_t)e[1].len);
    EXPECT_EQ(t[22] | t[23] << 8, 0x0000);
    EXPECT_EQ(imgFileOverridden(npc), 1);
    EXPECT_EQ(imgOverrideTim(npc, (int32_t)e[3].off, &len), nullptr);  // the animation is never a picture
    testing::internal::GetCapturedStderr();

    // The partner's archive takes its frames from the partner hook only.
    const char* partners[8] = {"P0", "P1", "P2", "P3", "P4", "P5", "P6", "PAL7"};
    sprSetPartnerFiles(partners);
    // The hooks are plain function pointers, so their lambdas cannot capture; a static variable is
    // the way to give them the folder.
    static std::string gPartnerDir;
    gPartnerDir = tmp.file("bundle");
    std::filesystem::create_directories(gPartnerDir);
    writeFile(gPartnerDir + "/002.png", pngOf(ImgBytes(arch.begin() + e[2].off, arch.begin() + e[2].off + e[2].len),
                                              colours));
    // A frame past the partner's frames is said as a sprite's is.
    writeFile(gPartnerDir + "/009.png", pngOf(frame1));
    const ImgPartnerHooks partner = {nullptr, nullptr,
                                     [](int p, const AssetLayer* l, const char* f, char* path, size_t cap) {
                                         // Partner 7 is PAL7, the last of the names above. The
                                         // hook answers for that partner and for layers that
                                         // belong to a mod, and returns 0 for the rest, which have
                                         // no file here.
                                         if (p != 7 || l->mod < 0) return 0;
                                         snprintf(path, cap, "%s/%s", gPartnerDir.c_str(), f);
                                         return std::filesystem::exists(path) ? 1 : 0;
                                     },
                                     [](int p, int, char* path, size_t cap) {
                                         if (p != 7) return 0;
                                         snprintf(path, cap, "%s", gPartnerDir.c_str());
                                         return 1;
                                     }};
    imgSetPartnerHooks(&partner);
    imgOverridesReset();
    start(&log);
    testing::internal::CaptureStderr();
    const int built = imgValidateMods();
    log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(built, 2);  // the two archives, the art files of this disc
    // The numbers of the animation and of an entry that does not exist are reported, each with its
    // own wording. The file notes.png is not named like a frame and passes without a word.
    for (const char* stray : {"003.png is ignored: sprite npc01 has no frame 3 (its frames are the entries that are "
                              "images; animations and the set table have none)",
                              "009.png is ignored: sprite npc01 has no frame 9"})
        EXPECT_NE(log.find(stray), std::string::npos) << log;
    EXPECT_NE(log.find(gPartnerDir + "/009.png is ignored: sprite pal7 has no frame 9"), std::string::npos) << log;
    EXPECT_EQ(log.find(gPartnerDir + "/002.png is ignored"), std::string::npos) << log;
    EXPECT_EQ(log.find("notes.png"), std::string::npos) << log;
    EXPECT_EQ(imgFileOverridden(lba("AAA/DAT/FIELD/SPRT/PAL7.BIN")), 1);
    // The partner's folder has no 001.png, so frame 1 stays the disc's even though its other frame
    // is replaced.
    EXPECT_EQ(imgOverrideTim(lba("AAA/DAT/FIELD/SPRT/PAL7.BIN"), (int32_t)e[1].off, &len), nullptr);
}

// Two mods holding one file of the game: the log says the mod that wins as
// the game reads the file, by its path in the mods, for a picture (as its
// art file is built) and for a frame of a game sprite (as the frame is first
// used) alike. A frame only one mod holds is no override, though the other
// holds a frame of the same sprite.
TEST_F(ImgLayer, OneGameFileInTwoModsIsSaidByItsPathInTheMods) {
    const ImgBytes arch = spriteArchive();
    extra = {discFile("AAA/DAT/FIELD/SPRT/NPC01.BIN", arch)};
    open();
    std::string log;
    start(&log);
    SprEntry e[8];
    ASSERT_EQ(sprTable(arch.data(), arch.size(), e, 8), 5);
    const auto frame = [&](int k) { return pngOf(ImgBytes(arch.begin() + e[k].off, arch.begin() + e[k].off + e[k].len)); };
    for (const char* m : {"a", "b"}) {
        modsFixtureAdd(mods, m);
        modPng(m, "field/fieldcom/00.png", pngOf(a4, colours));
        std::filesystem::create_directories(mods + "/" + m + "/sprites/npc01");
        writeFile(mods + "/" + m + "/sprites/npc01/001.png", frame(1));
    }
    // Frame 2 exists in the first mod alone. It is still served, but there is no conflict to
    // report.
    writeFile(mods + "/a/sprites/npc01/002.png", frame(2));
    // The mods' load, whose lines the fixture's loader leaves unsaid.
    testing::internal::CaptureStderr();
    modsInit(mods.c_str(), "a, b");
    const std::string loaded = testing::internal::GetCapturedStderr();
    imgOverridesReset();
    start(&log);
    // Collects the log lines that start with the mods tag and speak of one mod winning over
    // another. The newline is kept, so the whole line is compared with its exact ending.
    const auto winners = [](const std::string& text) {
        std::vector<std::string> said;
        for (size_t at = text.find("[mods] "); at != std::string::npos; at = text.find("[mods] ", at + 1)) {
            const std::string line = text.substr(at, text.find('\n', at) + 1 - at);
            if (line.find(" wins over ") != std::string::npos) said.push_back(line);
        }
        return said;
    };
    const std::string wins = ": mods/b wins over mods/a (the later in the load order)\n";
    // Loading the mods and starting the image layer must both stay silent about conflicts, since
    // at that point no file has been asked for.
    EXPECT_EQ(winners(loaded + log), std::vector<std::string>{}) << loaded + log;
    testing::internal::CaptureStderr();
    EXPECT_EQ(imgFileOverridden(lba()), 1);
    EXPECT_EQ(imgFileOverridden(lba("AAA/DAT/FIELD/SPRT/NPC01.BIN")), 0);  // resolved on first use
    log = testing::internal::GetCapturedStderr();
    // Asking about the archive of the sprite does not decide its frames yet, so the picture's line
    // is the only one here.
    EXPECT_EQ(winners(log), (std::vector<std::string>{"[mods] images/field/fieldcom/00.png" + wins})) << log;
    testing::internal::CaptureStderr();
    int32_t len = 0;
    for (int k : {1, 2})
        EXPECT_NE(imgOverrideTim(lba("AAA/DAT/FIELD/SPRT/NPC01.BIN"), (int32_t)e[k].off, &len), nullptr) << k;
    log = testing::internal::GetCapturedStderr();
    // Both frames were requested, and just the one held by the two mods is reported, a single
    // time.
    EXPECT_EQ(winners(log), (std::vector<std::string>{"[mods] sprites/npc01/001.png" + wins})) << log;
}

}  // namespace
