// The card drawer: which file and record a card id reaches, mods' cards
// first, the face uploaded into its cell, its sprite and its class.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <vector>

#include "engine/card_drawer.h"
#include "engine/file.h"
#include "pc/tim_loader.h"
#include "fixtures/gfx/packet_chain.h"
#include "fixtures/gfx/served_files.h"
#include "fixtures/images_fixture.h"
#include "fixtures/mods_fixture.h"
#include "pc/images.h"
#include "fixtures/added_cards.h"
#include "pc/card_ext.h"
#include "pc/png_read.h"
#include "shared/le_bytes.h"

namespace {

// A record's face: an 8-bit TIM of 32 x 32 texels whose palette colour i is
// `seed` + i and whose texels count up from `seed`.
void fillFace(uint8_t* tim, uint8_t seed) {
    leSet32(tim, 0x10);
    leSet32(tim + 4, 0x09);  // 8-bit with a palette
    uint8_t* clut = tim + 8;
    leSet32(clut, 12 + 512);
    leSet16(clut + 4, 0), leSet16(clut + 6, 0), leSet16(clut + 8, 256), leSet16(clut + 10, 1);
    for (int i = 0; i < 256; i++) leSet16(clut + 12 + 2 * i, (uint16_t)(seed + i));
    uint8_t* image = clut + 12 + 512;
    leSet32(image, 12 + 1024);
    leSet16(image + 4, 0), leSet16(image + 6, 0), leSet16(image + 8, 16), leSet16(image + 10, 32);
    for (int i = 0; i < 1024; i++) image[12 + i] = (uint8_t)(seed + i);
}

// Records say which file (color) and record (ap) they are.
std::vector<uint8_t> cardFile(int fileIndex) {
    std::vector<uint8_t> bytes((size_t)CARD_RECORDS_PER_FILE * CARD_IMAGE_BYTES);
    for (int r = 0; r < CARD_RECORDS_PER_FILE; r++) {
        CardImage* c = (CardImage*)(bytes.data() + (size_t)r * CARD_IMAGE_BYTES);
        c->color = (uint8_t)fileIndex;
        c->ap = (uint8_t)r;
        c->kind = (uint8_t)(r % CARD_KIND_COUNT);
        fillFace(c->tim, (uint8_t)(fileIndex * 64 + r));
    }
    return bytes;
}

CardImage modCard;

class CardDrawerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        files = serveFilesBegin();
        for (int i = 0; i < CARD_IMAGE_FILE_COUNT; i++) files->files[CARD_IMAGE_FILES[i]] = cardFile(i);
        layer = packetTestLayer(0x4000);
        initCardDrawer(&drawer);
    }
    void TearDown() override {
        addedCardsClear();
        serveFilesEnd();
        packetTestTearDown();
    }
    ServedFiles* files = nullptr;
    Layer* layer = nullptr;
    CardDrawer drawer;
};

TEST_F(CardDrawerTest, IdsReachTheirFileAndRecord) {
    struct Case {
        int32_t id;
        int fileIndex, record;
    } cases[] = {{1, 0, 0}, {64, 0, 63}, {65, 1, 0}, {320, 4, 63}, {0, 0, 0}, {-5, 0, 0}, {321, 0, 0}, {385, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        cardDrawerSetCard(c.id);
        ASSERT_NE(drawer.card, nullptr);
        EXPECT_EQ(drawer.card->color, c.fileIndex);
        EXPECT_EQ(drawer.card->ap, c.record);
    }
}

TEST_F(CardDrawerTest, AModsCardNeverTouchesTheCardFiles) {
    addedCardsInstall(400);
    addedCard(400)->kind = 4;
    cardDrawerSetCard(400);
    EXPECT_EQ(drawer.card, addedCard(400));
    EXPECT_EQ(files->reads, 0);
    EXPECT_EQ(cardDrawerGetKind(), 2);
}

TEST_F(CardDrawerTest, AShortCardFileLeavesNoCard) {
    files->files[2039].resize(CARD_IMAGE_BYTES * 3);
    testing::internal::CaptureStderr();
    cardDrawerSetCard(64 + 40);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(drawer.card, nullptr);
    EXPECT_EQ(cardDrawerGetKind(), 0);
    cardDrawerSetLayer(0x4000, 0);
    cardDrawerDraw(0, 0);
    EXPECT_TRUE(packetChain(layer, 0).empty());
}

TEST_F(CardDrawerTest, KindsClassify) {
    for (int kind : {0, 4, 1, 16}) {
        modCard.kind = (uint8_t)kind;
        drawer.card = &modCard;
        EXPECT_EQ(cardDrawerGetKind(), CARD_KINDS[kind]);
    }
    EXPECT_EQ(CARD_KINDS[4], 2);
    EXPECT_EQ(CARD_KINDS[0], 0);
}

// An edited or modded face of a disc card is found by its file's sector and
// its offset in the file, as every other image the game uploads.
TEST_F(CardDrawerTest, AReplacedFaceIsUploadedInPlaceOfTheDiscs) {
    const std::string dir = discTempDir("cardface");
    ImgFixDisc disc;
    ASSERT_TRUE(imgFixOpenDisc(dir, {discFile("AAA/DAT/CARD/CARDPAK0.BIN", cardFile(0), FILE_TABLE.getSector(2038))},
                               &disc));
    uint8_t face[CARD_TIM_BYTES];
    fillFace(face, 200);
    ImgPic pic;
    ASSERT_EQ(imgDecodeTim(face, sizeof face, nullptr, &pic), 0);
    uint8_t* png = nullptr;
    size_t pngLen = 0;
    ASSERT_EQ(imgPicToPng(&pic, &png, &pngLen), 0);
    imgPicFree(&pic);
    modsFixtureAdd(dir + "/mods", "m");
    std::filesystem::create_directories(dir + "/mods/m/cards/c003");
    discWriteFile(dir + "/mods/m/cards/c003/face.png", std::vector<uint8_t>(png, png + pngLen));
    free(png);
    modsFixtureInit(dir + "/mods", {"m"});
    testing::internal::CaptureStderr();
    imgStart(&disc.disc, (dir + "/data").c_str());
    cardDrawerSetImagePos(640, 256);
    cardDrawerSetCell(0, 0);
    for (int32_t id : {3, 4}) {
        SCOPED_TRACE(id);
        cardDrawerSetCard(id);
        cardDrawerLoadImage();
        uint16_t got = 0;
        GR_ReadVRAM(&got, 640, 256, 1, 1);
        const uint8_t seed = id == 3 ? 200 : id - 1;
        EXPECT_EQ(got, (uint16_t)(seed | (seed + 1) << 8));
    }
    testing::internal::GetCapturedStderr();
    imgOverridesReset();
    modsFixtureReset();
    imgFixCloseDisc(&disc);
    discRemoveTree(dir);
}

TEST_F(CardDrawerTest, ACellTakesItsFaceItsPaletteRowAndItsSprite) {
    cardDrawerSetCard(3);
    cardDrawerSetImagePos(640, 256);
    cardDrawerSetClutPos(0, 400);
    cardDrawerSetCell(5, 2);
    TimLoader own;
    initTimLoader(&own);
    cardDrawerLoadImage();
    EXPECT_EQ(TIM_LOADER, &own);  // the drawer's loader is not left bound
    uint16_t face[2] = {};
    GR_ReadVRAM(face, 720, 320, 2, 1);
    EXPECT_EQ(face[0], (uint16_t)(2 | (3 << 8)));  // texels 2 and 3 of the seed-2 face
    uint16_t colour = 0;
    GR_ReadVRAM(&colour, 1, 400 + 42, 1, 1);
    EXPECT_EQ(colour, 3);  // palette entry 1 of seed 2

    for (int semi : {0, 1}) {
        SCOPED_TRACE(semi);
        cardDrawerSetSemiTrans(semi);
        cardDrawerSetLayer(0x4000, 2);
        cardDrawerDraw(12, 34);
        std::vector<Packet> chain = packetChain(layer, 2);
        ASSERT_EQ(chain.size(), 2u);
        EXPECT_EQ(chain[0].word0, 0xE1000200u | GetTPage(1, 1, 720, 256));
        EXPECT_EQ(chain[1].code, semi ? 0x66 : 0x64);
        SPRT s;
        memcpy(&s, chain[1].tag, sizeof s);
        EXPECT_EQ(s.x0, 12);
        EXPECT_EQ(s.y0, 34);
        EXPECT_EQ(s.u0, 32);
        EXPECT_EQ(s.v0, 64);
        EXPECT_EQ(s.w, 32);
        EXPECT_EQ(s.clut, (400 + 42) * 64 + 0);
        packetTestEndFrame(layer);
    }
}

// An added card's face keeps bit 15 on every opaque colour: uploaded as it
// stands and drawn by an opaque sprite at full brightness, its colours reach
// the screen exactly, never blended with what lies under it.
TEST_F(CardDrawerTest, AnAddedFaceUploadsItsExactColoursForAnOpaqueSprite) {
    addedCardsInstall(317);
    PngImage png = {};
    png.w = png.h = 32;
    png.depth = 8;
    png.nPal = 3;
    const uint8_t rgb[9] = {1, 2, 3, 0, 0, 0, 255, 128, 8};
    memcpy(png.rgb, rgb, sizeof rgb);
    png.nAlpha = 1;
    png.alpha[0] = 0;
    std::vector<uint8_t> px(1024);
    for (size_t i = 0; i < px.size(); i++) px[i] = (uint8_t)(i % 3);
    png.px = px.data();
    cardExtTimFromPng(&png, addedCard(317)->tim);
    cardDrawerSetCard(317);
    cardDrawerSetImagePos(640, 256);
    cardDrawerSetClutPos(0, 400);
    cardDrawerSetCell(0, 0);
    cardDrawerLoadImage();
    uint16_t clut[4] = {};
    GR_ReadVRAM(clut, 0, 400, 4, 1);
    EXPECT_EQ(clut[0], 0);       // transparent
    EXPECT_EQ(clut[1], 0x8000);  // opaque black
    EXPECT_EQ(clut[2], 0x8000 | 31 | 16 << 5 | 1 << 10);
    EXPECT_EQ(clut[3], 0);
    uint16_t texels = 0;
    GR_ReadVRAM(&texels, 640, 256, 1, 1);
    EXPECT_EQ(texels, 0 | 1 << 8);
    cardDrawerSetLayer(0x4000, 2);
    cardDrawerDraw(0, 0);
    std::vector<Packet> chain = packetChain(layer, 2);
    ASSERT_EQ(chain.size(), 2u);
    EXPECT_EQ(chain[1].code, 0x64);  // opaque, not semi-transparent
    SPRT s;
    memcpy(&s, chain[1].tag, sizeof s);
    EXPECT_EQ(s.r0, 128);  // full brightness: the texel colour as it stands
    packetTestEndFrame(layer);
}

}  // namespace
