// Field sprite archives: the entry table with out-of-order offsets, set
// tables, looping and unterminated animations, the folder written for
// modders (checked by python3 json and pngcheck), and the naming helpers.
#include <gtest/gtest.h>

#include <array>
#include <map>
#include <string>

#include "pc/shim/codec_tools.h"
#include "fixtures/images_fixture.h"
#include "pc/images.h"
#include "pc/log_channels.h"
#include "pc/manifest.h"
#include "qzk_test_paths.h"

namespace {

using codec_test::run;
using codec_test::TempDir;
using codec_test::writeFile;

ImgBytes archive(const std::vector<ImgBytes>& entries) { return imgFixSpriteArchive(entries); }

// Each step is time, frame, x, y in that order: {5, 0, -3, -8} comes back in sprite.json as time
// 5, frame 0, x -3, y -8.
ImgBytes anim(std::vector<std::array<int32_t, 4>> steps, int marker, bool end) {
    std::vector<std::vector<int32_t>> v;
    for (auto& s : steps) v.push_back({s.begin(), s.end()});
    return imgFixAnim(v, marker, end);
}

// A record is a set id followed by five animation entry numbers, so {84, 4, 4, 4, 4, 5} reads back
// as id 84 with animations [4, 4, 4, 4, 5].
ImgBytes sets(std::vector<std::array<int16_t, 6>> recs) {
    std::vector<std::vector<int16_t>> v;
    for (auto& r : recs) v.push_back({r.begin(), r.end()});
    return imgFixSets(v);
}

// The order is part of the fixture. Steps name frames 0 and 1 and set records name entries 4 and 5
// by position, and the set table is looked for in the last entry. No step uses frame 2, which
// gives the "used": false case; entry 3 is no TIM, entry 4 loops and entry 5 lacks its end marker.
std::vector<ImgBytes> entries() {
    // Colour 0 is 0x0000, the clear colour, so the pixel comparison at the end of the extraction
    // test has something transparent to find.
    const std::vector<uint16_t> pal = {0, 0x7FFF, 0x001F, 0x03E0};
    return {
        imgFixTim(0, 2, 4, {0x1230}, pal, 16, 1),
        imgFixTim(0, 1, 2, {0x0321}, pal, 16, 1),
        imgFixTim(0, 1, 1, {0x1111}, pal, 16, 1),
        {9, 9, 9, 9, 9, 9, 9, 9},
        anim({{5, 0, -3, -8}, {7, 1, 2, 4}}, 0, true),
        anim({{4, 1, 0, 0}}, -1, false),
        sets({{84, 4, 4, 4, 4, 5}, {2, 5, 4, 5, 4, 5}}),
    };
}

// What collect has received, by file name. It is a global because the tests pass a null context to
// the callback. A test that reads it clears it first, or names from an earlier run would remain.
std::map<std::string, ImgBytes> emitted;
// Copies the bytes so that they outlast the call, and returns 0 to accept the file; refuseFrames
// returns -1 to stand for a failed write.
int collect(void*, const char* name, const uint8_t* b, size_t n) {
    emitted[name] = ImgBytes(b, b + n);
    return 0;
}

TEST(SprArchive, ExtractsFramesAnimationsAndSets) {
    const ImgBytes a = archive(entries());
    SprEntry e[16];
    ASSERT_EQ(sprTable(a.data(), a.size(), e, 16), 7);
    // Seven 4-byte offsets fill 28 bytes, so the data begins there with entry 0. Entry 6 is stored
    // next and entry 1 last, so a length cannot be found by subtracting the offsets of
    // neighbouring entry numbers.
    EXPECT_EQ(e[6].off, 28 + entries()[0].size());  // stored right after entry 0
    EXPECT_EQ(e[1].off + e[1].len, a.size());
    EXPECT_EQ(e[6].len, entries()[6].size());
    emitted.clear();
    SprStats st = {};
    testing::internal::CaptureStderr();
    // The result equals st.frames; sprite.json is handed to the callback too but is not in this
    // count.
    EXPECT_EQ(sprExtractTo(collect, nullptr, "AAA/DAT/FIELD/SPRT/HERO.BIN", a.data(), a.size(), &st), 3);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("HERO.BIN: animation entry 5 has no end marker"), std::string::npos) << log;
    EXPECT_EQ(log.find("frame entry 3"), std::string::npos) << log;  // an unused non-TIM is skipped silently
    EXPECT_EQ(st.files, 1);
    EXPECT_EQ(st.frames, 3);
    EXPECT_EQ(st.unused, 1);
    // Entry 5 still counts as an animation although it has no end marker, and the JSON lists it
    // with an error.
    EXPECT_EQ(st.anims, 2);
    EXPECT_EQ(st.sets, 2);
    EXPECT_EQ(st.failed, 1);
    // A missing sprite.json would make operator[] insert an empty value, so the searches below
    // would fail with a message instead of reading a bad iterator.
    const std::string json(emitted["sprite.json"].begin(), emitted["sprite.json"].end());
    // The ticks are the sum of the step times: 5 + 7 = 12 for entry 4, and 4 for entry 5. Frame 2
    // is one halfword of 4-bit pixels, hence a width of 4. The source drops the leading AAA/DAT/.
    for (const char* want : {"\"format\": \"sprite-v1\"", "\"source\": \"FIELD/SPRT/HERO.BIN\"", "\"set_table\": 6",
                             "{ \"id\": 2, \"image\": \"002.png\", \"w\": 4, \"h\": 1, \"used\": false }",
                             "{ \"id\": 4, \"loop\": true, \"ticks\": 12, \"steps\": [{ \"frame\": 0, \"time\": 5, \"x\": -3, \"y\": -8 }, ",
                             "{ \"id\": 5, \"loop\": false, \"ticks\": 4, \"error\": \"no end marker\"",
                             "{ \"id\": 84, \"name\": \"USED\", \"animations\": [4, 4, 4, 4, 5] }",
                             "{ \"id\": 2, \"animations\": [5, 4, 5, 4, 5] }",
                             "{ \"dir\": 5, \"slot\": 3, \"flip\": true, \"step\": \"up-right\" }"})
        EXPECT_NE(json.find(want), std::string::npos) << want << "\n" << json;
    // The searches above see only fragments, so the files go to disk for outside readers to check
    // as a whole.
    TempDir tmp;
    for (auto& [name, bytes] : emitted) writeFile(tmp.file(name), bytes);
    std::string out;
    const std::string ref = std::string(QZK_SOURCE_DIR) + "/tests/pc/shim/images_reference.py";
    EXPECT_EQ(run("python3 " + ref + " json " + tmp.file("sprite.json"), &out), 0) << out;
    EXPECT_EQ(run("pngcheck -q " + tmp.file("000.png") + " " + tmp.file("001.png") + " " + tmp.file("002.png"), &out), 0)
        << out;
    // The notes give the rule a modder's own frame must follow, and the
    // frames written hold to it: the game's clear colour (0x0000) has alpha 0
    // in the PNG and every other colour is opaque, pixel by pixel against the
    // TIM by an independent reader.
    EXPECT_NE(json.find("A pixel is transparent where its palette entry has alpha 0 (the PNG's transparency entry, "
                        "tRNS, as the frames written here carry it); every other colour is drawn, black included, so a "
                        "frame without such an entry is drawn as a box."),
              std::string::npos)
        << json;
    // Transparency goes by a palette entry's alpha, whatever its index, so the notes must not name
    // index 0.
    EXPECT_EQ(json.find("index 0 transparent"), std::string::npos) << json;
    writeFile(tmp.file("000.tim"), entries()[0]);
    EXPECT_EQ(run("python3 " + ref + " same " + tmp.file("000.tim") + " " + tmp.file("000.png"), &out), 0) << out;
}

// A folder that takes no file (full, or not writable): each frame was
// converted and its write failed, and the lines say that.
int refuseFrames(void*, const char* name, const uint8_t*, size_t) { return std::string(name) == "sprite.json" ? 0 : -1; }

TEST(SprArchive, AFrameThatCannotBeWrittenIsSaidAsAFailedWrite) {
    const ImgBytes a = archive(entries());
    // The same archive is extracted twice, once with every write accepted, so that the failures it
    // has anyway can be subtracted.
    SprStats written = {}, refused = {};
    testing::internal::CaptureStderr();
    sprExtractTo(collect, nullptr, "AAA/DAT/FIELD/SPRT/HERO.BIN", a.data(), a.size(), &written);
    sprExtractTo(refuseFrames, nullptr, "AAA/DAT/FIELD/SPRT/HERO.BIN", a.data(), a.size(), &refused);
    // Called while stderr is still captured, so that anything it logs is part of the text searched
    // below.
    expWriteFaultsEnd(kLogImages);
    const std::string log = testing::internal::GetCapturedStderr();
    for (int f : {0, 1, 2})
        EXPECT_NE(log.find("cannot write frame " + std::to_string(f) + " of AAA/DAT/FIELD/SPRT/HERO.BIN\n"),
                  std::string::npos)
            << log;
    EXPECT_EQ(log.find("cannot convert"), std::string::npos) << log;
    // The accepting run already has one failure, as the test above shows, so the three refused
    // frames bring the count to 4.
    EXPECT_EQ(refused.failed, written.failed + 3);
}

TEST(SprArchive, RefusedTablesAndFramesOnlyArchives) {
    std::vector<ImgBytes> en = entries();
    // The third record names entry 6, which is the table itself and no animation. One such record
    // refuses the whole table, including the two good ones.
    en[6] = sets({{84, 4, 4, 4, 4, 5}, {2, 5, 4, 5, 4, 5}, {3, 6, 4, 4, 4, 4}});  // names its own entry
    const ImgBytes a = archive(en);
    testing::internal::CaptureStderr();
    size_t len = 0;
    char* json = sprJson("AAA/DAT/FIELD/SPRT/HERO.BIN", a.data(), a.size(), &len, nullptr);
    ImgBytes one = archive({en[0]});
    ImgBytes big = archive(en);
    // The first offset also gives the length of the table: 28 means seven entries, and 4100 means
    // 1025. Only the two low bytes need changing because the offset is little-endian.
    big[0] = 0x04, big[1] = 0x10;  // 4100
    EXPECT_EQ(sprJson("AAA/DAT/FIELD/SPRT/ONE.BIN", one.data(), one.size(), &len, nullptr), nullptr);
    EXPECT_EQ(sprJson("AAA/DAT/FIELD/SPRT/BIG.BIN", big.data(), big.size(), &len, nullptr), nullptr);
    // The capture ends before the ASSERT below, which would otherwise return from the test with
    // stderr still redirected.
    const std::string log = testing::internal::GetCapturedStderr();
    ASSERT_NE(json, nullptr);
    const std::string s(json);
    free(json);
    EXPECT_NE(s.find("\"set_table\": -1"), std::string::npos) << s;
    EXPECT_NE(s.find("\"animations\": [],"), std::string::npos) << s;
    EXPECT_NE(log.find("HERO.BIN: no set table in its last entry; frames only"), std::string::npos) << log;
    EXPECT_NE(log.find("ONE.BIN is not a sprite archive"), std::string::npos) << log;
    EXPECT_NE(log.find("BIG.BIN is not a sprite archive"), std::string::npos) << log;
}

TEST(SprArchive, NamesAndPartners) {
    char b[80];
    // The folder is the file's stem in lower case, and sprDiscOf turns it back into the upper-case
    // path.
    ASSERT_EQ(sprFolder("AAA/DAT/FIELD/SPRT/HERO_2.BIN", b, sizeof b), 0);
    EXPECT_STREQ(b, "hero_2");
    ASSERT_EQ(sprDiscOf("hero_2", b, sizeof b), 0);
    EXPECT_STREQ(b, "AAA/DAT/FIELD/SPRT/HERO_2.BIN");
    // A name that climbs out of the sprite folder gets -1.
    EXPECT_EQ(sprDiscOf("../x", b, sizeof b), -1);
    ASSERT_EQ(sprName("AAA/DAT/FIELD/SPRT/HERO.BIN", 7, nullptr, b, sizeof b), 0);
    EXPECT_STREQ(b, "sprites/hero/007.png");
    // Entry numbers are padded to three digits, as in 007 above; 1024 is already too high.
    EXPECT_EQ(sprName("AAA/DAT/FIELD/SPRT/HERO.BIN", 1024, nullptr, b, sizeof b), -1);
    // The partner names are state shared by the whole process. This check needs to run before any
    // are installed, and the null passed near the end removes them again for later tests.
    EXPECT_EQ(sprPartnerFile(0), nullptr);  // nothing installed
    const char* names[8] = {"PA", "PB", "PC", "PD", "PE", "PF", "PG", "PH"};
    sprSetPartnerFiles(names);
    EXPECT_EQ(sprPartnerOf("mods/x/sprites/pd/001.png"), 3);
    EXPECT_EQ(sprPartnerOf("AAA/DAT/FIELD/SPRT/PD.BIN"), 3);
    // The whole folder name has to match, so pdx is not taken for pd. Case is ignored, as the two
    // matches above show.
    EXPECT_EQ(sprPartnerOf("sprites/pdx/001.png"), -1);
    EXPECT_STREQ(sprPartnerFile(7), "PH");
    sprSetPartnerFiles(nullptr);
    EXPECT_EQ(sprPartnerOf("sprites/pd/001.png"), -1);
}

}  // namespace
