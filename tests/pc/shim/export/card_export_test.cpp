// The card and sprite exporters: card faces as face.png (checked by pngcheck
// and Pillow) with an exact card.json, the card spec's words, one card alone,
// the up-to-date skip; sprite folders by name, partners never exported.
#include <gtest/gtest.h>

#include <csignal>

#include <filesystem>
#include <string>

#include "pc/shim/codec_tools.h"
#include "fixtures/export_disc.h"
#include "fixtures/images_fixture.h"
#include "pc/card_export.h"
#include "pc/manifest.h"

namespace {

using codec_test::readFile;
using codec_test::run;
using codec_test::TempDir;

// A card pack of n records: 12 header bytes and a 32 x 32 8-bit TIM whose
// pixels count up from the record's number and whose CLUT is colour i + 1.
ImgBytes cardPack(int n) {
    ImgBytes b;
    std::vector<uint16_t> clut;
    for (int i = 0; i < 256; i++) clut.push_back((uint16_t)(i * 129 + 1));
    for (int r = 0; r < n; r++) {
        std::vector<uint16_t> px;
        for (int i = 0; i < 16 * 32; i++) px.push_back((uint16_t)((i + r) * 0x0101 + 0x0100));
        const ImgBytes tim = imgFixTim(1, 16, 32, px, clut, 256, 1);
        ImgBytes rec(12, 0);
        rec.insert(rec.end(), tim.begin(), tim.end());
        rec.resize(1580, 0);
        b.insert(b.end(), rec.begin(), rec.end());
    }
    return b;
}

std::string text(const std::string& path) {
    const auto b = readFile(path);
    return std::string(b.begin(), b.end());
}

class CardRun : public ::testing::Test {
  protected:
    TempDir dir;
    ExportDisc disc;
    std::string log;

    void SetUp() override {
        disc.add("AAA/DAT/CARD/CARDPAK0.BIN", cardPack(3));
        disc.add("AAA/DAT/CARD/CARDPAK4.BIN", cardPack(44));
        disc.add("AAA/DAT/CARD/CARDDATA.BIN", ImgBytes(100, 1));
        const MenuExportIo io = disc.io();
        cardExportSetup(dir.path.c_str(), &io);
    }
    void TearDown() override { cardExportSetup(nullptr, nullptr); }
    int go(const char* spec) {
        testing::internal::CaptureStderr();
        const int r = cardExportRun(spec);
        log += testing::internal::GetCapturedStderr();
        return r;
    }
};

TEST_F(CardRun, FacesAndCardDocuments) {
    EXPECT_EQ(go("all"), 47);
    EXPECT_EQ(text(dir.path + "/cards/c002/card.json"),
              "{\n  \"format\": \"cards-card-v1\",\n  \"name\": \"c002\",\n  \"id\": \"qzk:card/2\",\n  \"number\": 2,\n"
              "  \"disc\": { \"file\": \"dat/card/cardpak0.bin\", \"index\": 1 },\n  \"face\": \"face.png\",\n  "
              "\"notes\": \"Information only: regenerated from the disc. face.png is the card's picture; edit it, "
              "keep it 32x32 with at most 256 colours. number is the game's card number (card file * 64 + index + "
              "1).\"\n}\n");
    EXPECT_NE(text(dir.path + "/cards/c300/card.json").find("\"file\": \"dat/card/cardpak4.bin\", \"index\": 43"),
              std::string::npos);
    EXPECT_NE(log.find("Done: 47 cards in " + dir.path + "/cards, 94 written, 0 kept, 0 new beside edited, 0 failed, "),
              std::string::npos)
        << log;
    ExpManifest em;
    expManOpen(&em, "test", (dir.path + "/cards/manifest.json").c_str(), "cards");
    EXPECT_STREQ(tdKvFind(&em.man.names, "c300"), "qzk:card/300");
    expManFree(&em);
    EXPECT_EQ(go("all"), 0);
    CardExportStats t;
    cardExportTotals(&t);
    EXPECT_EQ(t.skipped, 1);
    const std::string face = dir.path + "/cards/c002/face.png";
    if (codec_test::haveTool("pngcheck")) {
        EXPECT_EQ(run("pngcheck -q " + face), 0);
    }
    const std::string py = codec_test::pythonWith("PIL");
    if (py.empty()) GTEST_SKIP() << "no python3 with Pillow";
    std::string said;
    const std::string check =
        "from PIL import Image\n"
        "im = Image.open('" + face + "')\n"
        "assert im.size == (32, 32) and im.mode == 'P', (im.size, im.mode)\n"
        "pal = im.getpalette()\n"
        "for i in range(256):\n"
        "    c = (i * 129 + 1) & 0xFFFF\n"
        "    want = [((c >> 5 * k) & 31) << 3 | ((c >> 5 * k) & 31) >> 2 for k in range(3)]\n"
        "    assert pal[3 * i:3 * i + 3] == want, (i, pal[3 * i:3 * i + 3], want)\n"
        "px = list(im.getdata())\n"
        "assert px[0] == 1 and px[1] == 2, px[:4]\n"
        "print('ok')\n";
    codec_test::writeFile(dir.path + "/check.py", check);
    EXPECT_EQ(run(py + " " + dir.path + "/check.py", &said), 0) << said;
}

TEST_F(CardRun, SelectionWords) {
    struct Case {
        const char* spec;
        int result;
        const char* refused;
    } cases[] = {
        {"C012, 7", 0, nullptr},  // cards 12 and 7 are not in these packs
        {"0", -1, "\"0\""},
        {"321", -1, "\"321\""},
        {"c2,c3", 2, nullptr},
    };
    for (const Case& c : cases) {
        log.clear();
        EXPECT_EQ(go(c.spec), c.result) << c.spec;
        if (c.refused) {
            EXPECT_NE(log.find(std::string("export_cards: ") + c.refused +
                               " is not a card (use all, or numbers like c012 separated by commas)\n"),
                      std::string::npos)
                << log;
        }
    }
    CardExportStats t;
    go("c300");
    cardExportTotals(&t);
    EXPECT_EQ(t.cards, 1);
    EXPECT_EQ(t.written, 2);  // every pack was read, one card's two files written
    ExpManifest em;
    expManOpen(&em, "test", (dir.path + "/cards/manifest.json").c_str(), "cards");
    EXPECT_FALSE(expManIsCurrent(&em, "cards", 1));  // only "all" marks the export
    expManFree(&em);
}

// A finished export with one card's face removed (the cards are written
// again) and another's edited by the player: a run killed after the first
// pack, before the edited card's, is finished by the next start, which
// leaves the tree of a run from that state never killed (the disc's face
// beside the edited one) and does not call the cards up to date.
TEST_F(CardRun, ARestartAfterAKilledRewriteFinishesIt) {
    ASSERT_EQ(go("all"), 47);
    const std::string a = dir.path + "/a", b = dir.path + "/b";
    std::filesystem::create_directory(a);
    std::filesystem::rename(dir.path + "/cards", a + "/cards");
    ASSERT_EQ(remove((a + "/cards/c001/face.png").c_str()), 0);
    codec_test::writeFile(a + "/cards/c300/face.png", "edited");
    std::filesystem::copy(a, b, std::filesystem::copy_options::recursive);

    const MenuExportIo plain = disc.io();
    cardExportSetup(b.c_str(), &plain);
    ASSERT_EQ(go("all"), 47) << log;
    ASSERT_TRUE(std::filesystem::exists(b + "/cards/c300/face.png.new"));

    cardExportSetup(a.c_str(), &plain);
    ASSERT_EQ(exportKilledRun([&] {
        disc.killAt = disc.reads + 4;  // the first sector of CARDPAK4, after the three of CARDPAK0
        cardExportRun("all");
    }), SIGKILL);
    ASSERT_TRUE(std::filesystem::exists(a + "/cards/c001/face.png"));  // the kill came after the first pack

    log.clear();
    EXPECT_EQ(go("all"), 47) << log;
    CardExportStats t;
    cardExportTotals(&t);
    EXPECT_EQ(t.skipped, 0);
    EXPECT_EQ(t.newFiles, 1);
    EXPECT_EQ(exportTreeDiff(a, b), std::vector<std::string>{});
    EXPECT_EQ(go("all"), 0);
    cardExportTotals(&t);
    EXPECT_EQ(t.skipped, 1);
}

TEST(SpriteRun, FoldersByNameAndNeverThePartners) {
    TempDir dir;
    ExportDisc disc;
    const ImgBytes arch = imgFixSpriteArchive({imgFixTim(0, 4, 8, {0x1234}, std::vector<uint16_t>(16, 0x7C00), 16, 1),
                                               imgFixTim(0, 4, 8, {0x4321}, std::vector<uint16_t>(16, 0x03E0), 16, 1)});
    disc.add("AAA/DAT/FIELD/SPRT/P001PLAY.BIN", arch);
    disc.add("AAA/DAT/FIELD/SPRT/NPC01.BIN", arch);
    disc.add("AAA/DAT/FIELD/SPRT/PARTNR.BIN", arch);
    const char* const partners[8] = {"PARTNR", "", "", "", "", "", "", ""};
    sprSetPartnerFiles(partners);
    const MenuExportIo io = disc.io();
    spriteExportSetup(dir.path.c_str(), &io);
    std::string log;
    auto go = [&](const char* spec) {
        testing::internal::CaptureStderr();
        const int r = spriteExportRun(spec);
        log += testing::internal::GetCapturedStderr();
        return r;
    };
    EXPECT_EQ(go("nosuch, other"), 0);
    EXPECT_NE(log.find("export_sprites: \"nosuch, other\" names no sprite of the disc (use all, or names like "
                       "p001play separated by commas)\n"),
              std::string::npos)
        << log;
    EXPECT_EQ(go("P001PLAY"), 1);
    EXPECT_TRUE(expFileExists((dir.path + "/sprites/p001play/sprite.json").c_str()));
    EXPECT_EQ(go("all, partnr"), 2);
    SpriteExportStats t;
    spriteExportTotals(&t);
    EXPECT_EQ(t.frames, 4);
    EXPECT_FALSE(expFileExists((dir.path + "/sprites/partnr").c_str()));
    EXPECT_NE(text(dir.path + "/sprites/npc01/sprite.json").find("\"sprites-sprite-v1\""), std::string::npos);
    EXPECT_EQ(go("all"), 0);
    spriteExportTotals(&t);
    EXPECT_EQ(t.skipped, 1);
    sprSetPartnerFiles(nullptr);
    spriteExportSetup(nullptr, nullptr);
    EXPECT_EQ(spriteExportRun("all"), -1);
}

}  // namespace
