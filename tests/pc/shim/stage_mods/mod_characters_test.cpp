// Mod characters: a sprite folder joins the shared bank (or stands for a disc
// archive of its name), the built archive reads back as the folders' frames,
// mod partners follow with their own sprite or as their base partner, and a
// patched stage's extra characters get places, or lose their actors.
#include "pc/mod_characters.h"

#include "pc/shim/codec_tools.h"
#include "engine/file.h"
#include "field/field_data.h"
#include "field/field_mode.h"
#include "fixtures/images_fixture.h"
#include "fixtures/mods_fixture.h"
#include "fixtures/png_fixture.h"
#include "fixtures/served_files.h"
#include "pc/images.h"
#include "pc/partner_registry.h"
#include "pc/plog.h"
#include "pc/png_read.h"
#include "pc/spr_bank.h"
#include "pc/stage_data.h"
#include "pc/stage_mods.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Colour 0 is fully transparent and the other three are opaque, so the frames drawn with it
// exercise both kinds of pixel.
const std::vector<FixRgba> kPal = {{0, 0, 0, 0}, {255, 255, 255, 255}, {255, 0, 0, 255}, {0, 0, 255, 255}};

// A sprite folder of one animation over the given frames (w x h each).
void spriteFolder(const std::string& dir, const std::vector<std::pair<int, int>>& sizes, int seed) {
    std::filesystem::create_directories(dir);
    std::string frames, steps;
    for (size_t i = 0; i < sizes.size(); i++) {
        const auto [w, h] = sizes[i];
        const std::string name = "f" + std::to_string(i) + ".png";
        // The pattern depends on the seed and the frame index as well as the position, so frames
        // of different folders do not come out alike by accident. With seed 0, frame 0 starts its
        // top row with colours 0, 3, 2, 1.
        codec_test::writeFile(dir + "/" + name, fixIndexedPngOf(w, h, kPal, [&](int x, int y) {
                                  return (x * 3 + y + seed + (int)i) % 4;
                              }));
        frames += std::string(i ? ", " : "") + "{\"id\": " + std::to_string(i) + ", \"image\": \"" + name + "\"}";
        steps += std::string(i ? ", " : "") + "{\"frame\": " + std::to_string(i) + ", \"time\": 2, \"x\": 0, \"y\": 0}";
    }
    // The single animation, id 10, steps through every frame once, and set 11 holds just that
    // animation. Measuring the set therefore covers all the frames of the folder.
    codec_test::writeFile(dir + "/sprite.json",
                          "{\"format\": \"sprites-sprite-v1\", \"frames\": [" + frames + "], \"animations\": [{\"id\": 10, "
                          "\"steps\": [" + steps + "]}], \"sets\": [{\"id\": 11, \"animations\": [10]}]}");
}

// A picture's pixels as RGBA, every transparent pixel the same.
Bytes rgba(const Bytes& png) {
    PngImage im = {};
    // An unreadable picture gives an empty result, which no real frame can match because a real
    // one starts with its size.
    if (pngReadIndexed(png.data(), png.size(), &im, nullptr, 0) != 0) return {};
    // The size leads the pixels so that frames of different shapes never compare equal. One byte
    // for each side is enough for the small frames used here.
    Bytes out = {(uint8_t)im.w, (uint8_t)im.h};
    for (int i = 0; i < im.w * im.h; i++) {
        const int c = im.px[i];
        // The alpha table may be shorter than the palette; colours past its end are opaque.
        const uint8_t a = c < im.nAlpha ? im.alpha[c] : 255;
        if (a == 0)
            out.insert(out.end(), {0, 0, 0, 0});
        else
            out.insert(out.end(), {im.rgb[3 * c], im.rgb[3 * c + 1], im.rgb[3 * c + 2], a});
    }
    // The pixels were copied into out, so the decoded image can go before the return.
    pngImageFree(&im);
    return out;
}

// The disc this suite opens: one sprite archive, "AAA/DAT/FIELD/SPRT/GHOST.BIN",
// as file 5, and room for virtual files after the game's.
ImgFixDisc* gDisc;
int64_t gGhostLba;
// Returns 0 for every file but 5, which is how the disc says it has no such file; the archive is
// reported as one sector long.
int locate(void*, int32_t file, int32_t* sector, int32_t* count) {
    if (file != 5) return 0;
    *sector = (int32_t)gGhostLba;
    *count = 1;
    return 1;
}
// Goes through gDisc, so SetUp must point that at the current test's disc before any file is read.
int readSector(void* ctx, int32_t sector, uint8_t* buf) { return gDisc->disc.readSector(ctx, sector, buf); }

// Opens a fresh disc for each test and puts the process-wide state back afterwards: the sprite
// bank, the loaded mods, the partner registry, the field data and the log settings. A test that
// sets up another global of this kind has to undo it in TearDown.
class ModChars : public ::testing::Test {
  protected:
    codec_test::TempDir dir;
    ImgFixDisc disc;
    FieldState savedState;
    void SetUp() override {
        savedState = FIELDSTG_state;
        const Bytes arch = imgFixSpriteArchive({imgFixTim(0, 2, 4, {0x1234}, {0, 0x7FFF}, 16, 1)});
        ASSERT_TRUE(imgFixOpenDisc(dir.path, {discFile("AAA/DAT/FIELD/SPRT/GHOST.BIN", arch)}, &disc));
        gDisc = &disc;
        gGhostLba = disc.img.placed["AAA/DAT/FIELD/SPRT/GHOST.BIN"].lba;
        // Static because its address is handed to pfsInit and must stay valid after SetUp returns.
        // It is assigned separately since a static's initialiser would run for the first test
        // only, leaving later ones with the disc of a finished test.
        static TdDisc numbered;
        numbered = TdDisc{&disc, readSector, locate};
        ASSERT_EQ(0, pfsInit(&numbered, FILE_COUNT));
    }
    void TearDown() override {
        testing::internal::CaptureStderr();
        // With nothing added since the last build, this call leaves the bank without a file, so
        // the next test starts from none. Its log line, if there is one, is captured to keep the
        // test output clear.
        pcSpritesDone();
        testing::internal::GetCapturedStderr();
        smUnload();
        modsFixtureReset();
        pcPartnersUnregister();
        fieldDataClear();
        FIELDSTG_state = savedState;
        plogSetSettings(0, "");
        pfsShutdown();
        // The disc may have failed to open in SetUp, and TearDown still runs then.
        if (disc.fd >= 0) close(disc.fd);
    }
    // Returns what f wrote to stderr. GoogleTest allows one stderr capture at a time, so f must
    // not start its own and quiet must not be called inside another capture.
    std::string quiet(void (*f)()) {
        testing::internal::CaptureStderr();
        f();
        return testing::internal::GetCapturedStderr();
    }
};

// pcSpriteAdd has three answers: 1 when the name belongs to a disc archive and nothing is added, 0
// when the folder joined the bank and s was filled, and -1 with the reason in why.
TEST_F(ModChars, AFolderNamedAfterADiscArchiveStandsForIt) {
    spriteFolder(dir.path + "/ghost", {{16, 24}}, 0);
    spriteFolder(dir.path + "/ghost2", {{16, 24}}, 0);
    SmSprite s = {};
    char why[SM_WHY_CAP] = "";
    EXPECT_EQ(1, pcSpriteAdd((dir.path + "/ghost").c_str(), "m:ghost", &s, why, sizeof why));
    // No folder of this spelling was written, so on a case-sensitive file system the answer 1 also
    // shows that the name is matched before sprite.json is read.
    EXPECT_EQ(1, pcSpriteAdd((dir.path + "/Ghost").c_str(), "m:Ghost", &s, why, sizeof why));  // either case
    ASSERT_EQ(0, pcSpriteAdd((dir.path + "/ghost2").c_str(), "m:ghost2", &s, why, sizeof why)) << why;
    EXPECT_EQ(16, s.w);
    EXPECT_EQ(24, s.h);
    EXPECT_EQ(-1, pcSpriteAdd((dir.path + "/missing").c_str(), "m:missing", &s, why, sizeof why));
    EXPECT_STREQ("sprite.json could not be read", why);
    const std::string log = quiet(pcSpritesDone);
    // Only ghost2 was added. Its one frame, one animation and one set account for the 3 entries.
    EXPECT_EQ(0u, log.find("[stages] mod sprites: 3 entries, ")) << log;
    EXPECT_NE(std::string::npos, log.find(" bytes, one file of the port (a single slot of the file cache)\n")) << log;
    // The built archive takes the first file number after the game's own, the one SetUp passed to
    // pfsInit.
    EXPECT_EQ(FILE_COUNT, pcModSpriteFile());
    EXPECT_EQ("", quiet(pcSpritesDone)) << "an empty bank: no file, no line";
    EXPECT_EQ(-1, pcModSpriteFile());
}

// Copies the bytes, so the extracted files can still be compared after the extraction has
// returned.
int collect(void* ctx, const char* name, const uint8_t* p, size_t n) {
    (*(std::map<std::string, Bytes>*)ctx)[name] = Bytes(p, p + n);
    return 0;
}

TEST_F(ModChars, TheBuiltSpriteFileReadsBackAsTheFoldersFrames) {
    spriteFolder(dir.path + "/a", {{16, 24}, {8, 4}}, 1);
    spriteFolder(dir.path + "/b", {{12, 10}}, 2);
    std::vector<Bytes> want;
    // The expected pixels come from the PNG files on disk, so the comparison spans the whole way
    // from folder to archive and back.
    for (const char* f : {"a/f0.png", "a/f1.png", "b/f0.png"}) {
        std::ifstream in(dir.path + "/" + f, std::ios::binary);
        want.push_back(rgba(Bytes(std::istreambuf_iterator<char>(in), {})));
    }
    char why[SM_WHY_CAP] = "";
    SmSprite a = {}, b = {};
    ASSERT_EQ(0, pcSpriteAdd((dir.path + "/a").c_str(), "m:a", &a, why, sizeof why)) << why;
    ASSERT_EQ(0, pcSpriteAdd((dir.path + "/b").c_str(), "m:b", &b, why, sizeof why)) << why;
    quiet(pcSpritesDone);
    int32_t len = 0;
    const uint8_t* file = pfsResolve(pcModSpriteFile(), &len, 0, nullptr);
    ASSERT_NE(nullptr, file);
    std::map<std::string, Bytes> out;
    testing::internal::CaptureStderr();
    sprExtractTo(collect, &out, "AAA/DAT/FIELD/SPRT/MODS.BIN", file, (size_t)len, nullptr);
    testing::internal::GetCapturedStderr();
    std::vector<Bytes> got;
    for (auto& [name, bytes] : out)
        if (name.ends_with(".png")) got.push_back(rgba(bytes));
    // Extracted names need not follow the order of the folders, so both lists are sorted and
    // compared as collections. A lost, doubled or altered frame still shows as a difference.
    std::sort(want.begin(), want.end());
    std::sort(got.begin(), got.end());
    EXPECT_EQ(want, got);
    // Each sprite's largest frame is measured in the archive at its own set.
    int w = 0, h = 0;
    ASSERT_EQ(0, sprMaxFrame(file, (size_t)len, a.entry, &w, &h));
    EXPECT_EQ(16, w);
    EXPECT_EQ(24, h);
    ASSERT_EQ(0, sprMaxFrame(file, (size_t)len, b.entry, &w, &h));
    EXPECT_EQ(12, w);
    EXPECT_EQ(10, h);
}

// Naming a sprite for a partner is not enough: no sprite called partner:fox was loaded, so every
// lookup gives -1 and fox falls back to its base.
TEST_F(ModChars, WithoutModSpritesModPartnersFollowAsTheirBase) {
    const int32_t fox = pcPartnerRegister("m:fox", 0);
    ASSERT_EQ(8, fox);
    pcPartnerSetIconBase(fox, 5);
    pcPartnerSetSprite(fox, "partner:fox");
    quiet(pcSpritesDone);
    for (int32_t p = 0; p <= fox; p++) EXPECT_EQ(-1, pcFollowerSprite(p)) << p;
    // The fallback character is the base partner plus 3: base 5 gives 8, which only happens to
    // equal fox's own partner number, and partner 2 gives 5.
    EXPECT_EQ(8, pcPartnerFollowerCharacter(fox));
    EXPECT_EQ(5, pcPartnerFollowerCharacter(2));
    EXPECT_EQ(nullptr, pcFollowerImage(SM_CHAR_FIRST));
    EXPECT_EQ(nullptr, pcFollowerImage(5));
    EXPECT_EQ(FIELDSTG_getFileEntry, FIELDSTG_state.getFileEntry) << "no wrappers without a mod follower";
}

// Runs the real mod loader with the sprite bank plugged in as its host. The order in load matters:
// the folders are written before the mod is added, and the partners are registered and given their
// sprite names before smLoad runs.
class ModFollowers : public ModChars {
  protected:
    // Mod m brings sprite "ghost" and partner fox's field sprite; partners
    // fox (with it) and owl (without) are registered.
    std::string load() {
        spriteFolder(dir.path + "/mods/m/sprites/spook", {{16, 24}}, 3);
        spriteFolder(dir.path + "/mods/m/partners/fox/field", {{32, 40}, {20, 8}}, 4);
        modsFixtureAdd(dir.path + "/mods", "m");
        modsFixtureInit(dir.path + "/mods", {"m"});
        // Mod partners are numbered from 8 in order of registration, so fox is 8 and owl is 9 in
        // the tests below.
        const int32_t fox = pcPartnerRegister("m:fox", 0), owl = pcPartnerRegister("m:owl", 0);
        pcPartnerSetSprite(fox, "partner:fox");
        pcPartnerSetIconBase(owl, 6);
        SmHost host = {};
        // These two hooks join loader and bank: the first takes each sprite folder in, the second
        // builds the archive once they are all in.
        host.spriteAdd = pcSpriteAdd;
        host.spritesDone = pcSpritesDone;
        // Switches on the log lines that the tests compare word for word; TearDown resets the
        // setting.
        plogSetSettings(PLOG_MODS, "stages");
        testing::internal::CaptureStderr();
        smLoad(&host);
        return testing::internal::GetCapturedStderr();
    }
};

TEST_F(ModFollowers, AModPartnerFollowsWithItsOwnSpriteThroughTheWrappers) {
    const std::string loaded = load();
    ASSERT_EQ(16384, smSpriteFind("m:spook")) << loaded;
    ASSERT_EQ(16385, smSpriteFind("partner:fox")) << loaded;
    EXPECT_EQ(16385, pcFollowerSprite(8));
    EXPECT_EQ(-1, pcFollowerSprite(9));
    testing::internal::CaptureStderr();
    // This first request reports the slot. The size is the largest of fox's two frames, 32x40 and
    // 20x8.
    EXPECT_EQ(16385, pcPartnerFollowerCharacter(8));
    EXPECT_EQ("[stages] follower sprite partner:fox: character 16385 at VRAM (0, 256), frames up to 32x40\n",
              testing::internal::GetCapturedStderr());
    EXPECT_EQ(9, pcPartnerFollowerCharacter(9)) << "owl follows as its base partner 6";
    EXPECT_EQ(4, pcPartnerFollowerCharacter(1));
    const ActorImage* im = pcFollowerImage(16385);
    ASSERT_NE(nullptr, im);
    EXPECT_EQ((std::vector<int16_t>{0, 256, 0, 256, 0, 0, 0, 480}),
              (std::vector<int16_t>{im->x, im->y, im->imageX, im->imageY, im->u, im->v, im->clutX, im->clutY}));
    EXPECT_EQ(nullptr, pcFollowerImage(16384)) << "a sprite no partner follows with has no follower slot";
    // The field now answers for mod characters and passes the game's on.
    EXPECT_EQ(pcFileEntryOf, FIELDSTG_state.getFileEntry);
    EXPECT_EQ(pcActorWidthOf, FIELDSTG_state.getActorWidth);
    SmSprite fox = {};
    ASSERT_EQ(1, smSpriteInfo(16385, &fox));
    // The shift binds tighter than the bar, so the file number sits in the upper 16 bits and the
    // archive entry in the lower ones.
    EXPECT_EQ(pcModSpriteFile() << 16 | fox.entry, FIELDSTG_state.getFileEntry(16385));
    EXPECT_EQ(fox.width, FIELDSTG_state.getActorWidth(16385));
    int32_t entries[FIELD_ACTOR_KINDS] = {};
    uint8_t widths[FIELD_ACTOR_WIDTHS] = {};
    entries[40] = 391 << 16 | 4;
    widths[40] = 24;
    FieldData data = {};
    data.fileEntries = entries;
    data.actorWidths = widths;
    char why[200];
    // The game's tables arrive after the wrappers are in place. Character 40 must then be answered
    // from the tables, with file 391 and set 4.
    ASSERT_EQ(0, fieldDataInstall(&data, why, sizeof why)) << why;
    EXPECT_EQ(391 << 16 | 4, FIELDSTG_state.getFileEntry(40));
    EXPECT_EQ(24, FIELDSTG_state.getActorWidth(40));
    // Had the second call saved the wrappers themselves as the functions to pass on to, the next
    // lookup would call itself without end.
    pcInstallCharWrappers();  // a second time changes nothing
    EXPECT_EQ(391 << 16 | 4, FIELDSTG_state.getFileEntry(40));
    // An unassigned number in the mod range gives 0, meaning no file.
    EXPECT_EQ(0, FIELDSTG_state.getFileEntry(16390));
}

// A stage's extra characters: entries of a record, the actors that name them.
struct StageCase {
    const char* label;
    // Image 20 + k stands for extra[k]; images below 20 belong to the field's own table.
    std::vector<int32_t> extra;
    std::vector<int32_t> images;      // of the record's actors
    std::vector<int32_t> keptImages;  // the actors left, in order
    // A character that got no slot is overwritten with -1 here, and its place stays, so the image
    // numbers of the others do not shift.
    std::vector<int32_t> extraAfter;
    // Joined together these must equal the whole log, so an extra message fails the case too.
    std::vector<std::string> lines;
    int16_t firstX, firstY;  // where image 20 lies, past the follower's 32 x 40 at (0, 256)
};

// In the first case image 22 would need a third extra character, but there are two, so its actor
// goes. In the second, images 21 and 22 name characters without a sprite file and lose their
// actors, while character 41 keeps its actor with a 64x64 slot. The first slot lands at x = 8
// because 32 pixels take 8 columns of VRAM at 4 pixels each, or at y = 256 + 40 = 296 below the
// follower.
TEST_F(ModFollowers, AStagesExtraCharactersArePlacedAfterTheFollowers) {
    load();
    qzktest::ServedFiles files;
    int32_t entries[FIELD_ACTOR_KINDS] = {};
    entries[40] = 391 << 16 | 4;  // a sprite archive whose set 4 shows frames up to 12 x 4
    entries[41] = 392 << 16 | 4;  // a file of zeros: nothing to measure
    FieldData data = {};
    data.fileEntries = entries;
    char why[200];
    ASSERT_EQ(0, fieldDataInstall(&data, why, sizeof why)) << why;
    const std::vector<uint16_t> pal = {0, 0x7FFF, 0x001F};
    // Entries 0 and 1 are images, 2 and 3 animations, and 4 the sets. The first image is 8x4 and
    // the second 12x2, so the largest frame combines the width of one with the height of the
    // other: 12x4.
    files.set(391, imgFixSpriteArchive({imgFixTim(0, 2, 4, {0x1234}, pal, 16, 1), imgFixTim(0, 3, 2, {0x0421}, pal, 16, 1),
                                        imgFixAnim({{5, 0, 0, 0}, {7, 1, 0, 0}}, 0, true),
                                        imgFixAnim({{4, 1, 0, 0}}, -1, true), imgFixSets({{84, 2, 2, 2, 3, 3}})}));
    files.set(392, Bytes(2048, 0));
    const std::string follower = "[stages] follower sprite partner:fox: character 16385 at VRAM (0, 256), frames up to 32x40\n";
    const StageCase cases[] = {
        {"a mod character and a game character", {16384, 40}, {3, 20, 21, 22, 20}, {3, 20, 21, 20}, {16384, 40},
         {follower, "[stages] stage 7: character 16384: image 20 at VRAM (8, 256), frames up to 16x24\n",
          "[stages] stage 7: character 40: image 21 at VRAM (0, 296), frames up to 12x4\n"},
         8, 256},
        {"an unreadable game sprite and characters without one", {41, 406, 16390}, {22, 21, 20, 0}, {20, 0}, {41, -1, -1},
         {follower, "[stages] character 41: its sprite file could not be measured, a slot of 64x64 is given\n",
          "[stages] stage 7: character 41: image 20 at VRAM (0, 296), frames up to 64x64\n",
          "[stages] stage 7: the character 406 gets no slot (no sprite file): its actors are left out\n",
          "[stages] stage 7: the character 16390 gets no slot (no sprite file): its actors are left out\n"},
         0, 296},
    };
    FieldImages base = {};
    // Eight different values in the last of the field's own places would reveal a shifted or
    // partial copy.
    base.actors[19] = ActorImage{1, 2, 3, 4, 5, 6, 7, 8};
    for (const StageCase& c : cases) {
        SCOPED_TRACE(c.label);
        // pcImagesInstall leaves the field pointing at a table of its own, so each case has to
        // start from base again.
        FIELDSTG_state.images = &base;
        SdStage st = {};
        st.number = 7;
        st.nextra = (int32_t)c.extra.size();
        // The record gets its own heap copy because pcImagesInstall writes into it, while the
        // case's list stays constant for the later comparison.
        st.extra = static_cast<int32_t*>(malloc(sizeof(int32_t) * c.extra.size()));
        memcpy(st.extra, c.extra.data(), sizeof(int32_t) * c.extra.size());
        for (int32_t image : c.images) {
            SdActor* a = sdStageAddActor(&st);
            a->image = image;
            sdActorAddTalk(a);
        }
        testing::internal::CaptureStderr();
        pcImagesInstall(&st);
        const std::string log = testing::internal::GetCapturedStderr();
        std::string want;
        for (const std::string& l : c.lines) want += l;
        EXPECT_EQ(want, log);
        std::vector<int32_t> kept;
        for (int i = 0; i < st.nactors; i++) kept.push_back(st.actors[i].image);
        EXPECT_EQ(c.keptImages, kept);
        EXPECT_EQ(c.extraAfter, std::vector<int32_t>(st.extra, st.extra + st.nextra));
        ASSERT_NE(&base, FIELDSTG_state.images);
        // The new table starts with an exact copy of base, and the extra places are reached
        // through pcActorImageAt.
        EXPECT_EQ(0, memcmp(&base, FIELDSTG_state.images, sizeof base)) << "the field's 22 entries are kept";
        EXPECT_EQ(&FIELDSTG_state.images->actors[19], pcActorImageAt(FIELDSTG_state.images, 19));
        ActorImage* first = pcActorImageAt(FIELDSTG_state.images, 20);
        ASSERT_NE(nullptr, first);
        EXPECT_EQ(c.firstX, first->imageX);
        EXPECT_EQ(c.firstY, first->imageY);
        // One past the last extra character is refused: image 22 in the first case, 23 in the
        // second.
        EXPECT_EQ(nullptr, pcActorImageAt(FIELDSTG_state.images, 20 + st.nextra));
        EXPECT_EQ(nullptr, pcActorImageAt(&base, 20)) << "the field's own table has 20 places";
        EXPECT_EQ(pcFileEntryOf, FIELDSTG_state.getFileEntry);
        sdStageFree(&st);
    }
}

// The limit is 4096 extra characters, so the last usable image is 20 + 4095 = 4115.
TEST_F(ModFollowers, Extra4097IsNotPlacedAndItsActorsGo) {
    load();
    FieldImages base = {};
    FIELDSTG_state.images = &base;
    SdStage st = {};
    st.number = 9;
    st.nextra = 4097;
    st.extra = static_cast<int32_t*>(malloc(sizeof(int32_t) * 4097));
    // Every place is filled with 406, which gets no slot, except the last one inside the limit and
    // the one just past it. Both of those hold a valid mod character, so only the position can
    // decide between them.
    for (int k = 0; k < 4097; k++) st.extra[k] = k < 4096 ? 406 : 16384;
    st.extra[4095] = 16384;
    // Of the three actors only the first stays: 4116 lies past the limit and 20 names character
    // 406.
    for (int32_t image : {20 + 4095, 20 + 4096, 20}) sdStageAddActor(&st)->image = image;
    testing::internal::CaptureStderr();
    pcImagesInstall(&st);
    const std::string log = testing::internal::GetCapturedStderr();
    ASSERT_EQ(1, st.nactors);
    EXPECT_EQ(20 + 4095, st.actors[0].image);
    EXPECT_NE(std::string::npos, log.find("[stages] stage 9: character 16384: image 4115 at VRAM")) << log.substr(0, 300);
    EXPECT_EQ(16384, st.extra[4096]) << "the 4097th is not looked at";
    EXPECT_NE(nullptr, pcActorImageAt(FIELDSTG_state.images, 4115));
    EXPECT_EQ(nullptr, pcActorImageAt(FIELDSTG_state.images, 4116));
    sdStageFree(&st);
}

// Runs without the fixture and so without a loaded mod, which is why 16384 is refused here as
// well. pcCharacterFrame answers 0 for numbers it cannot measure.
TEST(ModCharacters, OnlyGameCharactersWithAFileEntryCount) {
    EXPECT_EQ(0, pcCharacterOk(-1));
    EXPECT_EQ(0, pcCharacterOk(406));
    EXPECT_EQ(0, pcCharacterOk(16384));
    int32_t w = 0, h = 0;
    EXPECT_EQ(0, pcCharacterFrame(406, &w, &h));
    EXPECT_EQ(0, pcCharacterFrame(-3, &w, &h));
}

}  // namespace
