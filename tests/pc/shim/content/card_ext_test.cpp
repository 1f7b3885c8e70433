// Cards of content mods over synthetic disc cards: ids by name, folders of
// disc faces skipped, the members and their refusals, faces made into TIMs
// (checked against a python model and ImageMagick's reader), the hooks the
// card game and drawer ask, and the disc cards read from a fixture disc.
#include "pc/card_ext.h"

#include "cardgame/card_battle.h"
#include "engine/card_drawer.h"
#include "pc/ext_tables.h"
#include "pc/file_limits.h"
#include "pc/plog.h"
#include "pc/png_write.h"

#include "pc/cd_host.h"
#include "pc/pfs.h"

#include "pc/shim/codec_tools.h"
#include "fixtures/disc_builder.h"
#include "fixtures/mods_fixture.h"
#include "fixtures/png_fixture.h"
#include "qzk_test_paths.h"
#include "shared/be_bytes.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <utility>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {

using codec_test::TempDir;
using codec_test::writeFile;

// The one base id that baseImage refuses; the "lost" card of the first test names it to be turned
// away while the cards beside it load.
enum { UNREADABLE_BASE = 7 };

// Disc card b: colour 1, ap b % 100, an option card up to 60 and a
// creature card after; its face bytes all 0xAB. Card 7 cannot be read.
int baseImage(int id, CardImage* out) {
    if (id == UNREADABLE_BASE) return 0;
    memset(out, 0, sizeof *out);
    out->color = 1;
    // The remainder keeps ap inside the 0..99 that a card may hold, and lets a test recognise the
    // base from it: card 70 gives 70, card 3 gives 3.
    out->ap = (uint8_t)(id % 100);
    out->kind = id <= 60 ? 1 : 16;
    // One repeated byte marks the base's face, so a test can look at a single byte of tim to tell
    // whether a card kept that face or got its own.
    memset(out->tim, 0xAB, sizeof out->tim);
    return 1;
}
// Only option cards 1..60 have an effect; for other ids the answer is 0 and out is left alone.
// Card 3 gives condition 3 and a script of 3, 100 and then zeros, which the tests look for when a
// mod's own effect members are refused.
int baseEffect(int id, CardEffect* out) {
    if (id < 1 || id > 60) return 0;
    *out = CardEffect{};
    out->condition = (uint8_t)id;
    out->script[0] = (uint8_t)id;
    out->script[1] = 100;
    return 1;
}
const CardExtBase kBase = {baseImage, baseEffect};

// Runs the card loader over mods written to a temporary folder: card() writes the folders, load()
// reads them and fills log, and the checks then ask the pcCard and cardExt functions. Those answer
// from state that outlives a test, so TearDown has to empty it.
class CardExt : public ::testing::Test {
  protected:
    TempDir dir;
    std::string root, log;

    void SetUp() override {
        root = dir.file("mods");
        // The base readers have to be in place before load(), because a card whose base cannot be
        // copied is refused during the load itself.
        cardExtSetBase(&kBase);
    }
    void TearDown() override {
        // The loaded cards go first, while the base readers and the mods they came from are still
        // set; after this no id from 317 up answers in the next test.
        cardExtReset();
        cardExtSetBase(nullptr);
        modsFixtureReset();
        plogSetSettings(0, "");
    }
    // Writes one card folder and returns its path, so a test can add a face.png beside card.json.
    // The format and an English title are written for every card, so members holds just the JSON
    // under test, without a leading comma. The same mod may be passed again for further cards.
    std::string card(const std::string& mod, const std::string& key, const std::string& members) {
        modsFixtureAdd(root, mod, "{\"format\": \"mod-v1\", \"kind\": \"content\"}");
        const std::string d = root + "/" + mod + "/cards/" + key;
        std::filesystem::create_directories(d);
        writeFile(d + "/card.json", "{\"format\": \"cards-card-v1\", \"title\": {\"eng\": \"" + key + "\"}" +
                                        (members.empty() ? "" : ", " + members) + "}");
        return d;
    }
    // Returns how many cards were taken; the mods are loaded in the given order, which must not
    // affect the ids.
    int load(const std::vector<std::string>& order) { return modsFixtureLoad(root, order, cardExtLoad, &log); }
    bool logged(const std::string& line) const { return log.find(line) != std::string::npos; }
    int idOf(const std::string& name) { return cardExtIdOf(name.c_str()); }
};

// Eight folders are written: c123 is passed over, odd, odder and lost are refused, and four cards
// remain. Sorted by full name they are aa:c1234, aa:ca12, aa:owl and zz:fox, so they get 317 to
// 320 although zz is loaded first.
TEST_F(CardExt, CardsTakeIdsFrom317ByNameAndDiscFaceFoldersAreSkipped) {
    card("zz", "fox", "\"base\": 70");
    card("aa", "owl", "\"base\": \"qzk:card/5\", \"price\": 250");
    card("aa", "c123", "\"base\": 5");   // a disc card's face folder: never a card
    card("aa", "c1234", "\"base\": 5");  // four figures: a card
    // A letter follows the c, so this is an ordinary key and not a disc card's folder.
    card("aa", "ca12", "\"base\": 5");
    // 315 and 316 are refused by the id range alone: baseImage would answer for both. They lie
    // between the last original card, 314, and the first mod card, 317.
    card("aa", "odd", "\"base\": 315");
    card("aa", "odder", "\"base\": 316");
    const std::string lost = card("aa", "lost", "\"base\": 7");
    ASSERT_EQ(load({"zz", "aa"}), 4) << log;
    EXPECT_EQ(idOf("aa:c1234"), 317);
    EXPECT_EQ(idOf("aa:ca12"), 318);
    EXPECT_EQ(idOf("aa:owl"), 319);
    EXPECT_EQ(idOf("zz:fox"), 320);
    EXPECT_EQ(idOf("aa:c123"), -1);
    // The closing quote in the search text matters: without it the accepted card c1234 could match
    // as well.
    EXPECT_EQ(log.find("c123\""), std::string::npos) << log;
    for (const auto& [key, base] : {std::pair{"odd", "315"}, std::pair{"odder", "316"}})
        EXPECT_TRUE(logged("[cards] " + root + "/aa/cards/" + key + "/card.json card \"aa:" + key +
                           "\" rejected: \"base\" must be an original card id (1..314), not " + base + "\n"))
            << log;
    EXPECT_TRUE(logged("[cards] " + lost + "/card.json card \"aa:lost\" rejected: \"base\" card 7 is unavailable (the "
                       "disc's CARDPAK file could not be read)\n"))
        << log;
    EXPECT_EQ(pcCardPrice(319), 250);
    EXPECT_EQ(pcCardPrice(320), 1);  // no price given
    // A disc card has no price member to read and gets the same 1 as a mod card that gives none.
    EXPECT_EQ(pcCardPrice(5), 1);
    ASSERT_NE(pcCardImage(320), nullptr);
    EXPECT_EQ(pcCardImage(320)->ap, 70);
    EXPECT_EQ(pcCardImage(320)->tim[100], 0xAB);  // the base's face
    // pcCardImage answers for mod cards alone: the gap at 316, disc card 5 and the id after the
    // last mod card all give null.
    EXPECT_EQ(pcCardImage(316), nullptr);
    EXPECT_EQ(pcCardImage(5), nullptr);
    EXPECT_EQ(pcCardImage(321), nullptr);
    EXPECT_EQ(pcCardEffect(316), nullptr);
    EXPECT_EQ(pcCardEffect(320), nullptr);  // a creature card's base has none
    ASSERT_NE(pcCardEffect(319), nullptr);  // option card 5's effect came along
    EXPECT_EQ(pcCardEffect(319)->condition, 5);
    // Valid ids form two ranges, 1..314 and 317..320 here; both ends next to the gap and the end
    // of the mod cards are checked.
    EXPECT_EQ(cardExtIdOk(314), 1);
    EXPECT_EQ(cardExtIdOk(315), 0);
    EXPECT_EQ(cardExtIdOk(320), 1);
    EXPECT_EQ(cardExtIdOk(321), 0);
    EXPECT_EQ(cardExtByName("zz:fox"), 320);
    // cardExtByName takes disc names as well as mod names, but holds the number in a disc name to
    // 1..314.
    EXPECT_EQ(cardExtByName("qzk:card/314"), 314);
    EXPECT_EQ(cardExtByName("qzk:card/315"), -1);
    EXPECT_EQ(pcExtCardCount(), 4);
    EXPECT_STREQ(pcExtCardNameOf()(317), "aa:c1234");
    cardExtReset();
    EXPECT_EQ(pcExtCardCount(), 0);
    EXPECT_EQ(pcCardImage(317), nullptr);
}

// Every refusal is for one member, so all six cards still load, as 317 (a) to 322 (f). Card a
// mixes good members among the bad ones, points 9 and target 4, to show that a refusal does not
// stop the members after it.
TEST_F(CardExt, BadMembersKeepTheBasesValueEachWithItsLine) {
    const std::string d = card("m", "a",
                               "\"base\": 3, \"color\": 7, \"ap\": 100, \"hp\": 1.5, \"kind\": 17, \"level\": 10,"
                               " \"points\": 9, \"rank\": 1000, \"comboCard\": 315, \"price\": 32768, \"glow\": 1,"
                               " \"effect\": {\"like\": 61, \"condition\": 256, \"target\": 4, \"speed\": 1}");
    const std::string p = d + "/card.json";
    card("m", "b", "\"base\": 3, \"effect\": 5");
    // The script is written before "like" on purpose. Applied in written order, card 9's effect
    // would replace it; the checks on card 319 below expect 1, 2, 3 to survive.
    card("m", "c", "\"base\": 80, \"effect\": {\"script\": [1, 2, 3], \"like\": \"qzk:card/9\"}");
    // Forty steps of 1, each valid by itself, so the length is the only ground for refusing the
    // list.
    std::string forty = "[";
    for (int i = 0; i < 40; i++) forty += (i ? ", " : "") + std::string("1");
    card("m", "d", "\"base\": 3, \"effect\": {\"script\": " + forty + "]}");
    // The first step is good and the second is not. The whole script must be dropped: if steps
    // were stored as they were read, script[0] would be 4 and not the base's 3.
    card("m", "e", "\"base\": 3, \"effect\": {\"script\": [4, 0]}");
    card("m", "f", "\"base\": 3, \"effect\": {\"script\": [175]}");
    ASSERT_EQ(load({"m"}), 6) << log;
    const std::string a = "[cards] " + p + " card \"m:a\" ";
    for (const std::string& line : {
             a + "field \"color\" rejected: a whole number 1..6, not 7\n",
             a + "field \"ap\" rejected: a whole number 0..99, not 100\n",
             a + "field \"hp\" rejected: a whole number 0..99, not 1.5\n",
             a + "field \"kind\" rejected: a whole number 0..16, not 17\n",
             a + "field \"level\" rejected: a whole number 0..9, not 10\n",
             a + "field \"rank\" rejected: a whole number 0..999, not 1000\n",
             a + "field \"comboCard\" rejected: a whole number 0..314, not 315\n",
             a + "field \"price\" rejected: a whole number 0..32767, not 32768\n",
             a + "field \"glow\" rejected: unknown field\n",
             a + "effect \"like\" rejected: an original option card, 1..60, not 61\n",
             a + "effect field \"condition\" rejected: a whole number 0..255, not 256\n",
             a + "effect field \"speed\" rejected: unknown (like, condition, playCondition, message, target, script)\n",
             "[cards] " + root + "/m/cards/b/card.json card \"m:b\" field \"effect\" rejected: an object, not 5\n",
         })
        EXPECT_TRUE(logged(line)) << line << log;
    // The script's length past 39, or its first step out of range.
    for (const auto& [key, what] : {std::pair{"d", "a list of 40"}, std::pair{"e", "0"}, std::pair{"f", "175"}})
        EXPECT_TRUE(logged("[cards] " + root + "/m/cards/" + key + "/card.json card \"m:" + key +
                           "\" effect \"script\" rejected: a list of at most 39 steps, each 1..174, not " + what + "\n"))
            << log;
    const CardImage* img = pcCardImage(317);
    EXPECT_EQ(img->color, 1);
    // Base card 3 has ap 3 % 100 = 3, and the refused 100 neither replaces it nor is clamped to
    // 99.
    EXPECT_EQ(img->ap, 3);
    EXPECT_EQ(img->points, 9);
    EXPECT_EQ(pcCardPrice(317), 1);
    EXPECT_EQ(pcCardEffect(317)->condition, 3);  // the base's, "like" refused
    EXPECT_EQ(pcCardEffect(317)->target, 4);
    // "like" is copied first, wherever it stands; the script then overwrites.
    const CardEffect* c = pcCardEffect(319);
    ASSERT_NE(c, nullptr);
    // Base card 80 is a creature card without an effect, so a condition of 9 can only have come
    // from card 9 through "like".
    EXPECT_EQ(c->condition, 9);
    EXPECT_EQ(std::vector<int>(c->script, c->script + 4), (std::vector<int>{1, 2, 3, 0}));
    // These are cards d, e and f. Base card 3's script starts 3, 100, and both steps must still be
    // there.
    for (int id : {320, 321, 322}) {  // refused scripts keep the base's
        EXPECT_EQ(pcCardEffect(id)->script[0], 3);
        EXPECT_EQ(pcCardEffect(id)->script[1], 100);
    }
}

// A 32x32 face of n palette entries: entry 0 fully transparent, entry 1
// opaque black, the others distinct colours; every entry used.
std::vector<uint8_t> face(int n, int w = 32, int h = 32) {
    // The colours start as zeros, which makes entries 0 and 1 black; only alpha tells them apart.
    // The alpha list stops after three entries, and PNG treats palette entries beyond it as
    // opaque.
    std::vector<uint8_t> rgb(3 * (size_t)n), alpha = {0, 255, 128};
    for (int i = 2; i < n; i++) {
        // The cast wraps at 256, yet no two entries share a red value, because 37 is odd: entry 2
        // gives 74 and entry 7 gives 259 - 256 = 3.
        rgb[3 * i] = (uint8_t)(i * 37);
        rgb[3 * i + 1] = (uint8_t)(255 - i * 11);
        rgb[3 * i + 2] = (uint8_t)(i * 5 + 7);
    }
    std::vector<uint8_t> px((size_t)w * h);
    // The indices repeat every n pixels, so the 1024 pixels of a 32x32 face reach every entry even
    // when n is 256.
    for (size_t i = 0; i < px.size(); i++) px[i] = (uint8_t)(i % (size_t)n);
    uint8_t* out = nullptr;
    size_t len = 0;
    EXPECT_EQ(pngWriteIndexed(px.data(), w, h, 8, rgb.data(), n, alpha.data(), (int)alpha.size(), &out, &len), 0);
    std::vector<uint8_t> bytes(out, out + len);
    // The writer allocates the buffer and the caller frees it, hence the copy into bytes first.
    free(out);
    return bytes;
}

TEST_F(CardExt, AFaceBecomesTheTimThePythonModelAndImageMagickRead) {
    const std::string py = codec_test::pythonWith("PIL");
    if (py.empty()) GTEST_SKIP() << "no python3 with Pillow";
    // ImageMagick is optional: without it the python comparison still runs, only without the extra
    // argument.
    const bool magick = codec_test::haveTool("convert");
    // One palette that leaves most of the 256 colour slots empty, and one that fills them all.
    for (int n : {17, 256}) {
        SCOPED_TRACE(n);
        const std::string d = card("m", "k" + std::to_string(n), "\"base\": 70");
        writeFile(d + "/face.png", face(n));
    }
    ASSERT_EQ(load({"m"}), 2) << log;
    EXPECT_EQ(log, "");
    // The ids follow the names, and "m:k17" sorts before "m:k256", so 317 is the 17-colour face
    // and 318 the full one.
    for (int i = 0; i < 2; i++) {
        const int n = i ? 256 : 17;
        const CardImage* img = pcCardImage(317 + i);
        // A TIM starts with an 8-byte header and the palette block's own 12-byte header, so the
        // colours begin at byte 20, two bytes each.
        const uint16_t* clut = reinterpret_cast<const uint16_t*>(img->tim + 20);
        EXPECT_EQ(clut[0], 0);       // transparent
        // The value 0 is what a transparent pixel uses, so opaque black needs the top bit set to
        // be drawn at all.
        EXPECT_EQ(clut[1], 0x8000);  // opaque black stays black
        EXPECT_EQ(clut[2] & 0x8000, 0x8000);
        if (n == 17) {
            EXPECT_EQ(clut[17], 0);  // past the palette
        }
        const std::string tim = dir.file("k" + std::to_string(n) + ".tim");
        writeFile(tim, img->tim, CARD_TIM_BYTES);
        std::string out;
        EXPECT_EQ(codec_test::run(py + " " + QZK_SOURCE_DIR + "/tests/pc/shim/card_face_reference.py " + root +
                                      "/m/cards/k" + std::to_string(n) + "/face.png " + tim + (magick ? " magick" : ""),
                                  &out),
                  0)
            << out;
    }
}

TEST_F(CardExt, FacesThatDoNotFitKeepTheBasesFaceEachWithItsLine) {
    const std::string small = card("m", "small", "\"base\": 70");
    // Right width and half the height, so only the size check can turn it down.
    writeFile(small + "/face.png", face(17, 32, 16));
    const std::string junk = card("m", "junk", "\"base\": 70");
    writeFile(junk + "/face.png", std::string("not a picture"));
    // 300 palette entries: more than a card's 256.
    std::vector<uint8_t> big = face(17);
    const std::string many = card("m", "many", "\"base\": 70");
    {
        // The palette chunk grows to 300 entries (the reader refuses it).
        codec_test::Bytes png(big.begin(), big.begin() + 33);
        // Three bytes a colour: 900 bytes make 300 entries. The 33 bytes already in png are the
        // 8-byte signature and the 25-byte IHDR chunk, after which PLTE may stand.
        const codec_test::Bytes plte = codec_test::pngChunk("PLTE", codec_test::Bytes(900, 9));
        png.insert(png.end(), plte.begin(), plte.end());
        // Walks the good picture's chunks from the end of IHDR to its first IDAT. Each chunk takes
        // 12 bytes for length, type and checksum besides its data, so the old palette and alpha
        // are stepped over and everything from IDAT on is copied.
        size_t at = 33;
        while (at + 8 <= big.size() && memcmp(&big[at + 4], "IDAT", 4) != 0)
            at += 12 + size_t(beU32(&big[at]));
        png.insert(png.end(), big.begin() + (long)at, big.end());
        writeFile(many + "/face.png", png);
    }
    ASSERT_EQ(load({"m"}), 3) << log;
    EXPECT_TRUE(logged("[cards] " + small + "/face.png card \"m:small\" art rejected: 32x16, a card is 32x32 (the base's "
                                            "art is used)\n"))
        << log;
    EXPECT_TRUE(logged("[cards] " + junk + "/face.png card \"m:junk\" art rejected: ")) << log;
    EXPECT_TRUE(logged("[cards] " + many + "/face.png card \"m:many\" art rejected: ")) << log;
    // The palette ends at byte 20 + 512 = 532, so byte 600 belongs to the picture and would have
    // changed had any part of a refused face been stored.
    for (int id = 317; id <= 319; id++) EXPECT_EQ(pcCardImage(id)->tim[600], 0xAB) << id;
}

// A face of exactly a card face's limit is read (a good picture padded with
// a chunk the reader passes over); one byte more, or a sparse gigabyte, is
// refused by its size, unread, with its line, and the card keeps its base's
// face.
TEST_F(CardExt, AFaceOfTheLimitIsReadAndALargerOneIsRefusedBySize) {
    const struct {
        const char* key;
        uint64_t size;
        bool taken;
    } cases[] = {
        {"fits", FILE_CARD_FACE_MAX, true},
        {"over", FILE_CARD_FACE_MAX + 1ull, false},
        {"huge", 1ull << 30, false},
    };
    for (const auto& c : cases) {
        const std::string d = card("m", c.key, "\"base\": 70");
        // Up to one byte over the limit the file is a real padded PNG, so size is all that
        // separates "over" from "fits". The gigabyte is an empty file stretched by resize_file,
        // which avoids writing its contents.
        if (c.size <= FILE_CARD_FACE_MAX + 1ull) {
            const std::vector<uint8_t> png = fixPngPaddedTo(face(17), (size_t)c.size);
            ASSERT_EQ(png.size(), c.size);
            writeFile(d + "/face.png", png);
        } else {
            writeFile(d + "/face.png", std::string());
            std::filesystem::resize_file(d + "/face.png", c.size);
        }
    }
    ASSERT_EQ(load({"m"}), 3) << log;
    for (int i = 0; i < 3; i++) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.key);
        const std::string line = "[cards] " + root + "/m/cards/" + c.key + "/face.png card \"m:" + c.key +
                                 "\" art rejected: " + std::to_string(c.size) +
                                 " bytes, more than the 1 MB (1048576 bytes) a card's face may hold (the base's art is "
                                 "used)\n";
        // Checked both ways: the size line must appear for the refused faces and must be missing
        // for the one that fits.
        EXPECT_EQ(logged(line), !c.taken) << log;
        EXPECT_EQ(pcCardImage(idOf("m:" + std::string(c.key)))->tim[600] != 0xAB, c.taken);
    }
    // The check in the loop rules out only the size line; this one rules out an art refusal for
    // any other cause.
    EXPECT_FALSE(logged("m:fits\" art rejected")) << log;
}

TEST_F(CardExt, TheIdLinesAtTheModsLevel) {
    card("m", "a", "\"base\": 70");
    plogSetSettings(PLOG_MODS, "cards");
    ASSERT_EQ(load({"m"}), 1);
    EXPECT_TRUE(logged("[cards] card m:a = id 317 (based on 70)\n")) << log;
}

// The disc the disc-card operations read: card pack files by number, and how
// often each is opened (the reader asks whether a file exists once a read).
std::map<int32_t, DiscPlaced> gPacks;
std::map<int32_t, int> gPackOpens;
int packExists(int32_t file) {
    gPackOpens[file]++;
    return gPacks.count(file) ? 1 : 0;
}
int32_t packSectors(int32_t file) { return gPacks.count(file) ? (int32_t)gPacks[file].sectors : 0; }
int32_t packSector(int32_t file) { return gPacks.count(file) ? (int32_t)gPacks[file].lba : 0; }
void packPos(int32_t, int32_t, CdlLOC*) {}

TEST_F(CardExt, DiscCardsComeFromTheirPackRecordEachFileReadOnce) {
    // Full files but the third, which is missing, and the fourth, which holds
    // ten records (eight sectors: no room for an eleventh).
    const size_t records[CARD_IMAGE_FILE_COUNT] = {64, 64, 0, 10, 64};
    const std::string tmp = discTempDir("cardpacks");
    std::map<int32_t, std::vector<uint8_t>> bytes;
    DiscSpec spec;
    for (int f = 0; f < CARD_IMAGE_FILE_COUNT; f++) {
        if (!records[f]) continue;
        // The second argument differs from file to file, so a record fetched from the wrong pack
        // does not pass for the right one.
        bytes[CARD_IMAGE_FILES[f]] = discPattern(records[f] * CARD_IMAGE_BYTES, 50 + f);
        spec.files.push_back(discFile("CARDS/P" + std::to_string(f) + ".BIN", bytes[CARD_IMAGE_FILES[f]]));
    }
    DiscImage img;
    std::string err;
    ASSERT_TRUE(discBuild(spec, tmp + "/cd", &img, &err)) << err;
    for (int f = 0; f < CARD_IMAGE_FILE_COUNT; f++)
        if (records[f]) gPacks[CARD_IMAGE_FILES[f]] = img.placed["CARDS/P" + std::to_string(f) + ".BIN"];

    // FILE_TABLE is global to the program, so the table found here is kept and put back at the
    // end, after the reader that goes through it is closed.
    const FileTableFuncs saved = FILE_TABLE;
    FILE_TABLE = FileTableFuncs{packExists, packSectors, packSector, packPos};
    ASSERT_EQ(pcCdReaderOpen(img.bin.c_str()), 0);
    testing::internal::CaptureStderr();
    pcCdTextInit(nullptr, nullptr);
    testing::internal::GetCapturedStderr();
    // Lookups made while the disc was being set up do not count; the totals below cover the card
    // reads alone.
    gPackOpens.clear();

    struct Case {
        int id;
        bool read;
    };
    // Card id lies in file (id - 1) / 64 at record (id - 1) % 64. So 64 is the last record of the
    // first file and 65 the first of the second; 129..192 fall in the missing file; 202 is the
    // tenth record of the fourth file and 203 is past its end. 316 can be read, but 317 cannot,
    // though the fifth file has 64 records.
    const Case cases[] = {{0, false},   {1, true},   {64, true},  {65, true},   {128, true},  {129, false},
                          {192, false}, {193, true}, {202, true}, {203, false}, {257, true},  {316, true},
                          {317, false}, {320, false}, {-1, false}};
    // The second pass asks for the same cards again and must get the same answers without going
    // back to the disc.
    for (int pass = 0; pass < 2; pass++)
        for (const Case& c : cases) {
            CardImage out;
            // Filled with a value of its own so that a read which reports success but writes
            // nothing fails the comparison.
            memset(&out, 0xEE, sizeof out);
            ASSERT_EQ(pcCardBaseImage(c.id, &out), c.read ? 1 : 0) << c.id;
            if (!c.read) continue;
            const std::vector<uint8_t>& file = bytes[CARD_IMAGE_FILES[(c.id - 1) / CARD_RECORDS_PER_FILE]];
            EXPECT_EQ(memcmp(&out, file.data() + (size_t)((c.id - 1) % CARD_RECORDS_PER_FILE) * CARD_IMAGE_BYTES,
                             CARD_IMAGE_BYTES),
                      0)
                << c.id;
        }
    // The missing file counts too: its absence is found out once and remembered, not asked again
    // for each card.
    for (int f = 0; f < CARD_IMAGE_FILE_COUNT; f++) EXPECT_EQ(gPackOpens[CARD_IMAGE_FILES[f]], 1) << f;

    CardEffect effects[CARD_EFFECT_ROWS];
    memcpy(effects, CARDGAME_cardEffects, sizeof effects);
    // Marks the first and last rows, which belong to cards 1 and CARD_EFFECT_ROWS, to catch an
    // index that is off by one. The table is global, so its contents are saved before and restored
    // after.
    CARDGAME_cardEffects[0].condition = 11;
    CARDGAME_cardEffects[CARD_EFFECT_ROWS - 1].condition = 22;
    CardEffect e{};
    EXPECT_EQ(pcCardBaseEffect(1, &e), 1);
    EXPECT_EQ(e.condition, 11);
    EXPECT_EQ(pcCardBaseEffect(CARD_EFFECT_ROWS, &e), 1);
    EXPECT_EQ(e.condition, 22);
    for (int id : {0, CARD_EFFECT_ROWS + 1}) EXPECT_EQ(pcCardBaseEffect(id, &e), 0) << id;
    memcpy(CARDGAME_cardEffects, effects, sizeof effects);

    pfsShutdown();
    pfsSetLayers(nullptr, nullptr);
    pcCdReaderClose();
    FILE_TABLE = saved;
    gPacks.clear();
    discRemoveTree(tmp);
}

}  // namespace
