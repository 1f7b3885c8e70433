// Partner training sets: an exported set read back and built composes the
// same pixels as the disc's; palettes by count, blend and palette base; the
// tile retries; steps out of range; edited exports, mods and the base chain.
#include "fixtures/disc_builder.h"
#include "fixtures/mods_fixture.h"
#include "fixtures/partner_fixture.h"
#include "pc/images.h"
#include "pc/manifest.h"
#include "pc/mods.h"
#include "pc/partner_export.h"
#include "pc/partner_pack.h"
#include "pc/partner_train.h"
#include "pc/png_write.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

using Files = std::map<std::string, PeBytes>;

// The emit callback: ctx is the Files map, which stores a copy of the bytes under the file's name,
// replacing an earlier file of that name.
int emitTo(void* ctx, const char* name, const uint8_t* b, size_t n) {
    (*(Files*)ctx)[name] = PeBytes(b, b + n);
    return 0;
}

// The matching read callback. A name not in the map gives -1 and leaves the outputs unset;
// otherwise the caller receives a malloc copy. The extra byte keeps an empty file from asking
// malloc for zero bytes, which may return null.
int readFrom(void* ud, const char* name, uint8_t** bytes, size_t* len) {
    const Files& f = *(const Files*)ud;
    auto it = f.find(name);
    if (it == f.end()) return -1;
    *bytes = (uint8_t*)malloc(it->second.size() + 1);
    memcpy(*bytes, it->second.data(), it->second.size());
    *len = it->second.size();
    return 0;
}

// The visible pixels of a composed sprite by their place relative to the
// sprite's origin, as RGB.
std::map<std::pair<int, int>, uint32_t> pixelsOf(const PeTrainFrame& f) {
    // Keys are relative to the origin, so two pictures cropped or packed differently compare equal
    // when the same colours show in the same places.
    std::map<std::pair<int, int>, uint32_t> m;
    for (int y = 0; f.pic.px && y < f.pic.h; y++)
        for (int x = 0; x < f.pic.w; x++) {
            const int i = f.pic.px[y * f.pic.w + x];
            if (!f.pic.alpha[i]) continue;
            const uint8_t* c = &f.pic.rgb[3 * i];
            m[{x + f.ox, y + f.oy}] = (uint32_t)c[0] << 16 | c[1] << 8 | c[2];
        }
    return m;
}

// Exports a disc set to memory, parses and builds it, opens the result as a training file and
// compares sprite by sprite. Pages and parts may be laid out differently on the way; what is drawn
// must stay the same.
TEST(TrainingSets, AnExportedSetBuildsBackToTheSamePixels) {
    const PeBytes disc = peFixTrainFile();
    PeTrain t;
    ASSERT_EQ(peTrainOpen(&t, disc.data(), disc.size()), 9);
    for (int s : {0, 5}) {
        Files files;
        ASSERT_EQ(peTrainEmit(&t, s, "partners-training-v1", "punch", "qzk:partner/0", "DAT/TRAINING/TRANIN00.BIN",
                              emitTo, &files, nullptr),
                  0);
        PtSource src;
        char why[400] = "";
        ASSERT_EQ(ptParse(readFrom, &files, 1, &src, why, sizeof why), 0) << why;
        EXPECT_EQ(src.nFrames, 6);
        EXPECT_EQ(src.anim[0].n, 3);
        EXPECT_EQ(src.anim[1].n, 0);
        PtSet set;
        ASSERT_EQ(ptBuild(&src, &set, why, sizeof why), 0) << why;
        // The built set does not need its source, so the source can go before the set is read.
        ptSourceFree(&src);
        PeTrain b;
        ASSERT_EQ(peTrainOpen(&b, set.file, set.len), 1);
        ASSERT_TRUE(b.set[0].present);
        EXPECT_EQ(b.set[0].sprites, 6);
        for (int k = 0; k < 6; k++) {
            PeTrainFrame want, got;
            peTrainFrame(&t, s, k, &want);
            // The build draws from its own pages only: effect parts were
            // folded into the frame's picture.
            peTrainFrame(&b, 0, k, &got);
            EXPECT_EQ(pixelsOf(got), pixelsOf(want)) << "set " << s << " sprite " << k;
            peTrainFrameFree(&want);
            peTrainFrameFree(&got);
        }
        // The view the gym reads points into the built file.
        PcTrainView v;
        ptView(&set, &v);
        EXPECT_EQ(v.bank, set.file + set.bank);
        EXPECT_EQ(v.bankOffset, 8);
        EXPECT_EQ(v.bank[4] | v.bank[5] << 8, 6);
        // Animation 0 was parsed with three steps; animation 1 had none, which the view shows as a
        // null pointer.
        EXPECT_NE(v.anim[0], nullptr);
        EXPECT_EQ(v.anim[1], nullptr);
        EXPECT_EQ(v.nImages, set.nImages);
        // Both b and the view rest on set.file, so they are finished with before ptSetFree.
        peTrainClose(&b);
        ptSetFree(&set);
    }
    peTrainClose(&t);
}

// A frame PNG of w x h with the given palette (RGB triples, alpha 255 except
// where listed) and pixels from fn.
template <typename F>
PeBytes trainPng(int w, int h, const std::vector<uint32_t>& pal, F fn, std::vector<int> clear = {}) {
    // There is room for 256 colours whatever the size of pal, but only pal.size() of them go into
    // the file. So fn can return an index the PNG's palette lacks, as one case does on purpose.
    std::vector<uint8_t> px((size_t)w * h), rgb(768), alpha(256, 255);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) px[(size_t)y * w + x] = (uint8_t)fn(x, y);
    for (size_t i = 0; i < pal.size(); i++) {
        rgb[3 * i] = (uint8_t)(pal[i] >> 16);
        rgb[3 * i + 1] = (uint8_t)(pal[i] >> 8);
        rgb[3 * i + 2] = (uint8_t)pal[i];
    }
    for (int i : clear) alpha[i] = 0;
    uint8_t* out = nullptr;
    size_t len = 0;
    // With nothing in clear, a count of 0 leaves transparency out. EXPECT is used because ASSERT
    // works only in functions returning void.
    EXPECT_EQ(pngWriteIndexed(px.data(), w, h, 8, rgb.data(), (int)pal.size(), alpha.data(), clear.empty() ? 0 : (int)pal.size(),
                              &out, &len),
              0);
    PeBytes b(out, out + len);
    free(out);
    return b;
}

// Gives n distinct colours, near grey with red 8 higher: entry 0 is 0x080000, entry 1 is 0x100808.
// Channels are multiples of 8, so the colours still differ when cut to five bits. Keep n at 31 or
// less: entry 31 would need a red of 31 * 8 + 8 = 256.
std::vector<uint32_t> trainGreys(int n) {
    std::vector<uint32_t> p;
    for (int i = 0; i < n; i++) p.push_back((uint32_t)(i * 8) * 0x010101u + 0x080000u);
    return p;
}

// One row of the build table: rows and parts matter when the build should succeed, why when it
// should fail, as a piece of the expected message.
struct BuildCase {
    const char* what;
    std::string json;
    Files files;
    int ok;
    int rows;  // palette rows of page 0 (-1: not checked)
    int parts;
    const char* why;
};

// Parses and builds a folder held in memory, skipping the build when parsing fails. The source is
// freed on both paths. Callers free the set only when the result is 0; the message reaches why
// either way.
int buildOf(const BuildCase& c, PtSet* set, std::string* why) {
    Files f = c.files;
    f["training.json"] = PeBytes(c.json.begin(), c.json.end());
    PtSource src;
    char w[600] = "";
    int r = ptParse(readFrom, &f, 1, &src, w, sizeof w);
    if (r == 0) r = ptBuild(&src, set, w, sizeof w);
    ptSourceFree(&src);
    *why = w;
    return r;
}

std::string oneFrame(const std::string& extra) {
    return "{\"format\": \"partners-training-v1\", \"frames\": [{\"id\": 0, \"image\": \"a.png\"" + extra + "}]}";
}

// 15 colours and a clear index 0 fit one row and one part; a sixteenth colour takes two rows and
// three parts. Blending splits parts, not rows: indices 1 and 2 have the same colour, yet mode 1
// on index 2 makes two parts. With paletteBase 1 the block's first index is clear and one row is
// enough, whereas base 0 with a visible index 0 needs two.
TEST(TrainingSets, PalettesByCountBlendAndBase) {
    // Columns cycle through indices 1 to n: with n = 15, x = 14 gives 15 and x = 15 gives 1 again,
    // so index 0 never shows.
    auto stripe = [](int n) { return [n](int x, int) { return 1 + x % n; }; };
    const BuildCase cases[] = {
        {"15 opaque colours", oneFrame(""), {{"a.png", trainPng(32, 4, trainGreys(16), stripe(15), {0})}}, 1, 1, 1, ""},
        {"16 opaque colours", oneFrame(""), {{"a.png", trainPng(32, 4, trainGreys(17), stripe(16), {0})}}, 1, 2, 3, ""},
        {"same colour, two blends",
         oneFrame(", \"blend\": [{\"indices\": [2, 2], \"mode\": 1}]"),
         {{"a.png", trainPng(32, 4, {0, 0x808080, 0x808080}, [](int x, int) { return 1 + x % 2; }, {0})}},
         1,
         1,
         2,
         ""},
        {"a base block whose first index shows",
         oneFrame(", \"paletteBase\": 0"),
         {{"a.png", trainPng(32, 4, trainGreys(16), [](int x, int) { return x % 16; })}},
         1,
         2,
         3,
         ""},
        {"a base block of 16 from 1",
         oneFrame(", \"paletteBase\": 1"),
         {{"a.png", trainPng(32, 4, trainGreys(17), [](int x, int) { return 2 + x % 15; }, {0, 1})}},
         1,
         1,
         1,
         ""},
        {"a pixel past the palette",
         oneFrame(""),
         {{"a.png", trainPng(8, 8, trainGreys(4), [](int x, int) { return x == 3 ? 9 : 1; })}},
         0,
         0,
         0,
         "frame 0"},
        {"a step out of range",
         "{\"format\": \"partners-training-v1\", \"frames\": [{\"id\": 0, \"image\": \"a.png\", \"origin\": [40000, "
         "0]}], \"animations\": [{\"id\": 0, \"steps\": [{\"frame\": 0, \"time\": 1, \"x\": 0, \"y\": 0}]}]}",
         {{"a.png", trainPng(8, 8, trainGreys(2), [](int, int) { return 1; })}},
         0,
         0,
         0,
         "animation 0 step 0 is out of range"},
        {"a step showing no frame",
         "{\"format\": \"partners-training-v1\", \"frames\": [{\"id\": 0}], \"animations\": [{\"id\": 0, \"steps\": "
         "[{\"frame\": 3, \"time\": 1, \"x\": 0, \"y\": 0}]}]}",
         {},
         0,
         0,
         0,
         "training.json: animation 0 step 0: \"frame\" must be a whole number from 0 to 0, not 3"},
        {"a step's time past its range",
         "{\"format\": \"partners-training-v1\", \"frames\": [{\"id\": 0}], \"animations\": [{\"id\": 0, \"steps\": "
         "[{\"frame\": 0, \"time\": 256, \"x\": 0, \"y\": 0}]}]}",
         {},
         0,
         0,
         0,
         "training.json: animation 0 step 0: \"time\" must be a whole number from 0 to 255, not 256"},
        {"the effect format",
         "{\"format\": \"menus-gym-effect-v1\", \"frames\": [{\"id\": 0}]}",
         {},
         0,
         0,
         0,
         "training.json: \"format\" must be \"partners-training-v1\""},
        {"not an object", "[1]", {}, 0, 0, 0, "training.json is not a JSON object"},
        {"nested too deep",
         "{\"format\": \"partners-training-v1\",\n\"frames\": " + std::string(30, '[') + std::string(30, ']') + "}",
         {},
         0,
         0,
         0,
         "training.json: nested more than 24 levels deep at line 2, column 35"},
        {"a frame twice",
         "{\"format\": \"partners-training-v1\", \"frames\": [{\"id\": 2}, {\"id\": 2}]}",
         {},
         0,
         0,
         0,
         "training.json: frame 2 appears twice"},
        {"a path in the image name",
         "{\"format\": \"partners-training-v1\", \"frames\": [{\"id\": 0, \"image\": \"../x.png\"}]}",
         {},
         0,
         0,
         0,
         "training.json: frame 0 \"image\" is not a plain file name"},
        // A key typed wrong is named with the key it is nearest to.
        {"an image typed wrong",
         "{\"format\": \"partners-training-v1\", \"frames\": [{\"id\": 0, \"imgae\": \"a.png\"}]}",
         {{"a.png", trainPng(8, 8, trainGreys(2), [](int, int) { return 1; })}},
         0,
         0,
         0,
         "training.json: frame 0 has no \"image\"; unknown key \"imgae\" (did you mean \"image\"?)"},
        {"frames typed wrong",
         "{\"format\": \"partners-training-v1\", \"frmaes\": []}",
         {},
         0,
         0,
         0,
         "training.json: \"frames\" is a list; unknown key \"frmaes\" (did you mean \"frames\"?)"},
        {"a step's time typed wrong",
         "{\"format\": \"partners-training-v1\", \"frames\": [{\"id\": 0}], \"animations\": [{\"id\": 0, \"steps\": "
         "[{\"frame\": 0, \"tiem\": 1, \"x\": 0, \"y\": 0}]}]}",
         {},
         0,
         0,
         0,
         "training.json: animation 0 step 0 needs frame (a frame id), time (0..255), x and y; unknown key \"tiem\" (did "
         "you mean \"time\"?)"},
        {"a picture too large",
         oneFrame(""),
         {{"a.png", trainPng(257, 2, trainGreys(2), [](int, int) { return 1; })}},
         0,
         0,
         0,
         "frame 0: a.png is 257x2, a part is at most 256x256 (one page)"},
    };
    for (const BuildCase& c : cases) {
        PtSet set;
        std::string why;
        const int r = buildOf(c, &set, &why);
        EXPECT_EQ(r == 0, c.ok != 0) << c.what << ": " << why;
        if (c.ok && r == 0) {
            EXPECT_EQ(set.rows[0], c.rows) << c.what;
            EXPECT_EQ(set.parts, c.parts) << c.what;
            ptSetFree(&set);
        } else {
            EXPECT_NE(why.find(c.why), std::string::npos) << c.what << ": " << why;
        }
    }
}

// A set can have two pages at most, and three full-page frames without repeats exceed that at
// either tile size. The message has to name both the limit and the retries.
TEST(TrainingSets, ThreeFullPagesFindNoRoomUnderAnyTile) {
    BuildCase c = {"", "{\"format\": \"partners-training-v1\", \"frames\": [", {}, 1, 0, 0, ""};
    for (int k = 0; k < 3; k++) {
        c.json += std::string(k ? ", " : "") + "{\"id\": " + std::to_string(k) + ", \"image\": \"f" +
                  std::to_string(k) + ".png\"}";
        c.files["f" + std::to_string(k) + ".png"] =
            trainPng(256, 256, trainGreys(3), [k](int x, int y) {
                // An integer hash of x, y and the frame number picks one of two indices. It looks
                // random but is the same on each run. The irregularity matters because equal parts
                // share a place, so a regular pattern could pack into far less room.
                uint32_t h = (uint32_t)x * 0x9E3779B1u + (uint32_t)y * 0x85EBCA77u + (uint32_t)k * 0xC2B2AE3Du;
                h ^= h >> 15;
                h *= 0x2C1B3C6Du;
                h ^= h >> 12;
                h *= 0x297A2D39u;
                h ^= h >> 15;
                return 1 + (int)(h & 1);
            });
    }
    c.json += "]}";
    PtSet set;
    std::string why;
    // The counts are streamed only when the expectation fails, which here means a build that went
    // through and filled them in.
    EXPECT_EQ(buildOf(c, &set, &why), -1) << set.parts << " parts, " << set.nImages << " pages, rows " << set.rows[0];
    EXPECT_NE(why.find("the frames do not fit two 256x256 pages with 16 palettes each"), std::string::npos) << why;
    EXPECT_NE(why.find(" (tiles of 16 and 8 pixels neither)"), std::string::npos) << why;
    // One such frame fills a page as one part.
    c.json = "{\"format\": \"partners-training-v1\", \"frames\": [{\"id\": 0, \"image\": \"f0.png\"}]}";
    ASSERT_EQ(buildOf(c, &set, &why), 0) << why;
    EXPECT_EQ(set.parts, 1);
    EXPECT_EQ(set.nImages, 1);
    ptSetFree(&set);
}

// Two frames show the same picture at different origins. Each has a part of its own, hence two,
// but both parts point at the same spot on the page.
TEST(TrainingSets, EqualPartsShareTheirPlace) {
    BuildCase c = {"",
                   "{\"format\": \"partners-training-v1\", \"frames\": [{\"id\": 0, \"image\": \"a.png\"}, {\"id\": "
                   "1, \"image\": \"a.png\", \"origin\": [5, 7]}]}",
                   {{"a.png", trainPng(20, 10, trainGreys(3), [](int x, int) { return 1 + x % 2; }, {0})}},
                   1,
                   1,
                   2,
                   ""};
    PtSet set;
    std::string why;
    ASSERT_EQ(buildOf(c, &set, &why), 0) << why;
    EXPECT_EQ(set.parts, 2);
    const uint8_t* bank = set.file + set.bank;
    // Skips the bank's first 8 bytes and the first sprite's 4; p1 then lies past one 20-byte part
    // and the second sprite's 4. In a part, bytes 0 and 1 are u and v, bytes 2 and 3 the place.
    const uint8_t* p0 = bank + 8 + 4;
    const uint8_t* p1 = p0 + 20 + 4;
    EXPECT_EQ(p0[0], p1[0]);  // the same u, v
    EXPECT_EQ(p0[1], p1[1]);
    EXPECT_EQ(p1[2] - p0[2], 5);  // placed by origin
    EXPECT_EQ(p1[3] - p0[3], 7);
    ptSetFree(&set);
}

// ---- Loading from the layers and the gym's question ----

class TrainingLoad : public ::testing::Test {
  protected:
    std::string dir, data;
    void SetUp() override {
        dir = discTempDir("partner_train");
        data = dir + "/data";
        peFixExportedData(data);
        // The position of a folder gives its training rows: index i serves row i + 1 and the Super
        // row 12 further on. So kick, at index 1, answers for 2 and 14, and dodge, at index 9, for
        // 10.
        const char* folders[12] = {"punch",   "kick",      "kick-2", "jump-rope", "sprint", "punch-2",
                                   "balance", "punch-2-3", "lift",   "dodge",     "focus",  "endure"};
        ptSetNames(folders);
    }
    // Clears the loader's sets, names and base callback, which would outlive the test, before
    // removing the folder they were loaded from.
    void TearDown() override {
        ptReset(0);
        ptSetNames(nullptr);
        ptSetBase(nullptr);
        peFixExportedDataEnd();
        discRemoveTree(dir);
    }
};

// Sends 9 to 8 and 8 to 3, a chain of two steps, and makes 10 its own base to show that such a
// loop ends.
int32_t baseOfAdded(int32_t p) { return p == 9 ? 8 : p == 8 ? 3 : p == 10 ? 10 : 0; }

// The steps build on one another: disc sets alone, an edited export, borrowing by added partners,
// a mod's own set, then a partial reset. pcTrainSetFor gives 1 with a built set in v, or 0 with
// disc naming the partner whose disc set to use.
TEST_F(TrainingLoad, EditedExportsModsAndTheBaseChain) {
    // An unchanged export is no edit: the disc's sets stay.
    testing::internal::CaptureStderr();
    EXPECT_EQ(ptStartOriginals(), 0);
    testing::internal::GetCapturedStderr();
    PcTrainView v;
    int32_t disc = -1;
    EXPECT_EQ(pcTrainSetFor(1, 3, &v, &disc), 0);
    EXPECT_EQ(disc, 3);

    // An edited frame of tamblin's "kick" training (rows 2 and 14).
    const std::string frame = data + "/partners/tamblin/training/kick/000.png";
    // Replaces one frame and leaves the rest of the exported folder, so the build mixes the new
    // picture with exported ones.
    ASSERT_TRUE(discWriteFile(frame, trainPng(8, 8, trainGreys(3), [](int x, int) { return 1 + x % 2; }, {0})));
    // A training set that does not build is refused with the reason.
    ASSERT_TRUE(discWriteFile(data + "/partners/vex/training/lift/training.json",
                              {'{', '"', 'f', '"', ':', '1', '}'}));
    testing::internal::CaptureStderr();
    // Just tamblin's set counts; the refused one from vex does not stop it from loading.
    EXPECT_EQ(ptStartOriginals(), 1);
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("vex/training/lift/training.json rejected: training.json: \"format\" must be"), std::string::npos)
        << log;
    EXPECT_EQ(pcTrainSetFor(2, 3, &v, &disc), 1);
    EXPECT_EQ(pcTrainSetFor(14, 3, &v, &disc), 1);  // the Super row of the same training
    EXPECT_EQ(v.nImages, 2);  // one sprite's 16 palettes and the others' take a second page
    EXPECT_EQ(pcTrainSetFor(3, 3, &v, &disc), 0);

    // Added partners: 9 borrows from 8, which borrows from tamblin.
    ptSetBase(baseOfAdded);
    testing::internal::CaptureStderr();
    // This question and the next are each asked twice, so the log can show that a notice is
    // written once.
    EXPECT_EQ(pcTrainSetFor(2, 9, &v, &disc), 1);
    EXPECT_EQ(pcTrainSetFor(2, 9, &v, &disc), 1);
    // None of 9, 8 and 3 has an edited punch, so the disc set of the chain's end, 3, is used.
    EXPECT_EQ(pcTrainSetFor(1, 9, &v, &disc), 0);
    EXPECT_EQ(disc, 3);
    EXPECT_EQ(pcTrainSetFor(1, 9, &v, &disc), 0);
    EXPECT_EQ(pcTrainSetFor(1, 10, &v, &disc), 0);  // borrows from itself: the first disc partner
    EXPECT_EQ(disc, 0);
    log = testing::internal::GetCapturedStderr();
    const std::string own = "partner 9 has no training kick of its own: it shows partner 3's\n";
    const std::string game = "partner 9 has no training punch of its own: it shows partner 3's (the game's)\n";
    // Equal first and last positions mean at most one notice. A missing notice would pass too,
    // both being npos, so the next check is needed.
    EXPECT_EQ(log.find(own), log.rfind(own)) << log;
    EXPECT_NE(log.find(own), std::string::npos) << log;
    EXPECT_NE(log.find(game), std::string::npos) << log;
    EXPECT_EQ(log.find(game), log.rfind(game)) << log;

    // A mod's partner with a training folder of its own.
    const std::string mods = dir + "/mods";
    const std::string m = modsFixtureAdd(mods, "gymmod");
    Files f;
    PeTrain t;
    const PeBytes disc0 = peFixTrainFile();
    ASSERT_EQ(peTrainOpen(&t, disc0.data(), disc0.size()), 9);
    // The mod only needs a valid set, so disc set 1 is exported and written under the mod's dodge
    // folder, which is what ties it to row 10.
    ASSERT_EQ(peTrainEmit(&t, 1, "partners-training-v1", "dodge", nullptr, "x", emitTo, &f, nullptr), 0);
    peTrainClose(&t);
    for (const auto& [name, bytes] : f) ASSERT_TRUE(discWriteFile(m + "/partners/owl/training/dodge/" + name, bytes));
    modsFixtureInit(mods, {"gymmod"});
    testing::internal::CaptureStderr();
    EXPECT_EQ(ptLoadMod(9, "owl"), 1);
    EXPECT_EQ(ptLoadMod(300, "owl"), 0);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(pcTrainSetFor(10, 9, &v, &disc), 1);
    EXPECT_NE(v.bank, nullptr);
    // Upper and lower case are treated alike: the folder is punch-2-3.
    EXPECT_TRUE(ptTrainingNamed("Punch-2-3"));
    EXPECT_FALSE(ptTrainingNamed("swimming"));
    // Dropping the added partners keeps the disc partners' sets.
    ptReset(8);
    // The chain from 9 still leads to tamblin, whose dodge was never edited, so the disc's set is
    // used again.
    EXPECT_EQ(pcTrainSetFor(10, 9, &v, &disc), 0);
    EXPECT_EQ(pcTrainSetFor(2, 3, &v, &disc), 1);
}

}  // namespace
