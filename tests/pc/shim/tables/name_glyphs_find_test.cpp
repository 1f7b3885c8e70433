// Finding the naming overlays' glyph and icon rows on a disc: each overlay
// pinned by its own table, the rows found at random places inside it and
// installed into its name styles; a changed telling value, a wrong picture, a
// copy too many or a missing pin leaves the rows derived from the font, and
// the report says why.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "cardgame/deck_editor.h"
#include "engine/file.h"
#include "engine/text.h"
#include "fixtures/disc_builder.h"
#include "fixtures/finder_disc.h"
#include "fixtures/text/font_fixture.h"
#include "fixtures/text/name_overlays.h"
#include "menus/partner_name.h"
#include "menus/player_name.h"
#include "pc/data_report.h"
#include "pc/disc_finder.h"
#include "pc/name_glyphs_find.h"
#include "shared/name_entry.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Compares b.size() raw bytes, so rows must hold at least that many and Glyph must have the same
// layout in memory as the row bytes the fixture builds.
bool sameRows(const Glyph* rows, const Bytes& b) { return memcmp(rows, b.data(), b.size()) == 0; }

// Each test lays overlays out as a disc with open(), runs pcNameGlyphsInit and looks at the
// returned mask, the report and the four global name styles. The file table and the styles outlive
// a test, so SetUp saves the one and TearDown puts back both.
class NameGlyphsFinder : public ::testing::Test {
public:
    static void SetUpTestSuite() {
        dir = discTempDir("nameglyphs");
        // SetUp builds its rows from FONT_GLYPHS_1 and FONT_ICONS_1, so the font has to be in
        // place before the first test starts.
        ASSERT_EQ(0, installFontFixture());
    }
    static void TearDownTestSuite() { discRemoveTree(dir); }
    void SetUp() override {
        oldSectors.assign(FILE_SECTORS, FILE_SECTORS + FILE_COUNT);
        oldCounts.assign(FILE_SECTOR_COUNTS, FILE_SECTOR_COUNTS + FILE_COUNT);
        glyphs = nameFixRows(FONT_GLYPHS_1, FONT_GLYPH_ROWS, 3, true);
        icons = nameFixRows(FONT_ICONS_1, FONT_ICON_ROWS, 4, false);
        // Built with 5 where the naming windows' glyph rows use 3, so a deck editor style that was
        // given another overlay's rows fails sameRows.
        deckGlyphs = nameFixRows(FONT_GLYPHS_1, FONT_GLYPH_ROWS, 5, true);
    }
    void TearDown() override {
        finderDiscClose();
        fileTableSetData(oldSectors.data(), oldCounts.data());
        // Rows installed by one test would otherwise still be in these styles when the next
        // expects them to be derived from the font.
        for (TextStyle* s : {&STPLNMET_nameStyle, &STVKNAME_nameStyle, &STVKNAME_menuStyle, &STCRDDEK_nameStyle})
            nameStyleInstall(s, nullptr, nullptr);
        dataReportReset();
    }
    // The three naming overlays (and any other files) as disc files numbered
    // from 1500 in the file table.
    bool open(const std::string& name, const std::vector<Bytes>& files) {
        // The position in files decides everything: files[i] becomes OVL/F<i>.BIN and file number
        // 1500 + i. With the usual order the player naming is 1500, the partner naming 1501 and
        // the deck editor 1502, which are the numbers and paths the expected report lines name.
        std::vector<DiscEntry> entries;
        for (size_t i = 0; i < files.size(); i++) entries.push_back(discFile("OVL/F" + std::to_string(i) + ".BIN", files[i]));
        DiscImage img;
        if (!finderDiscOpen(dir, name, entries, &img)) return false;
        std::vector<int32_t> sectors(FILE_COUNT, 0);
        std::vector<uint16_t> counts(FILE_COUNT, 0);
        for (size_t i = 0; i < files.size(); i++) {
            // The sector is known only once the image is built, so it is taken from where the
            // builder placed the file. The other file numbers keep sector 0 and count 0.
            sectors[1500 + i] = (int32_t)img.placed["OVL/F" + std::to_string(i) + ".BIN"].lba;
            counts[1500 + i] = 1;
        }
        fileTableSetData(sectors.data(), counts.data());
        return true;
    }
    Bytes player(uint32_t seed) const { return nameFixOverlay(seed, {glyphs, nameFixPlayerPin(), icons, nameFixKanaPages()}); }
    // The partner naming has two windows, so its overlay carries the glyph and icon rows twice:
    // one copy for the name style and one for the menu's. The kana pages are in here and in the
    // player's overlay too, so by themselves they do not single out the deck editor's file.
    Bytes partner(uint32_t seed) const {
        return nameFixOverlay(seed, {nameFixKanaPages(), icons, glyphs, nameFixPartnerPin(), glyphs, icons});
    }
    // No piece here is the deck editor's alone except deckGlyphs. Its pin is the kana pages, which
    // work only because the other two files holding them have pins of their own.
    Bytes deck(uint32_t seed) const { return nameFixOverlay(seed, {icons, nameFixKanaPages(), deckGlyphs}); }

    static std::string dir;
    std::vector<int32_t> oldSectors;
    std::vector<uint16_t> oldCounts;
    Bytes glyphs, icons, deckGlyphs;
};
std::string NameGlyphsFinder::dir;

TEST_F(NameGlyphsFinder, EachOverlaysRowsFoundInsideItCachedAndInstalled) {
    const std::string cache = dir + "/cache/qzk";
    // The seed sets where the pieces lie and changes with each run; the trace prints it so that a
    // failing layout can be built again.
    const uint32_t seed = std::random_device{}();
    SCOPED_TRACE(seed);
    ASSERT_TRUE(open("whole", {player(seed), partner(seed + 1), deck(seed + 2)}));
    EXPECT_EQ((unsigned)NG_ALL, pcNameGlyphsInit(cache.c_str()));
    EXPECT_EQ("", dataReportLines(DATA_MISSING));
    const std::string found = dataReportLines(DATA_FOUND);
    // Three pins first, then the glyph and icon rows of the three overlays. Each must be reported
    // with a path, not merely named.
    for (const char* name : {"STPLNMET_sparkleFrames", "STVKNAME_menuWindows", "STCRDDEK_keyCharsJp", "STPLNMET_nameGlyphs",
                             "STPLNMET_nameIcons", "STVKNAME_nameGlyphs", "STVKNAME_nameIcons", "STCRDDEK_nameGlyphs",
                             "STCRDDEK_nameIcons"})
        EXPECT_NE(std::string::npos, found.find(std::string(name) + ": OVL/F")) << found;
    // F2 is the third file passed to open, the deck editor's, although the kana pages that pin it
    // are in F0 and F1 as well.
    EXPECT_NE(std::string::npos, found.find("STCRDDEK_nameGlyphs: OVL/F2.BIN, offset 0x")) << found;
    EXPECT_NE(std::string::npos, found.find("230 rows checked")) << found;
    EXPECT_TRUE(sameRows(STPLNMET_nameStyle.glyphs, glyphs));
    EXPECT_TRUE(sameRows(STPLNMET_nameStyle.icons, icons));
    EXPECT_TRUE(sameRows(STVKNAME_nameStyle.glyphs, glyphs));
    EXPECT_TRUE(sameRows(STVKNAME_menuStyle.glyphs, glyphs));
    EXPECT_TRUE(sameRows(STVKNAME_menuStyle.icons, icons));
    EXPECT_TRUE(sameRows(STCRDDEK_nameStyle.glyphs, deckGlyphs));
    // The windows' deriving leaves the disc's rows alone.
    EXPECT_EQ(0, nameStyleFromFont(&STPLNMET_nameStyle));
    EXPECT_TRUE(sameRows(STPLNMET_nameStyle.glyphs, glyphs));
    EXPECT_EQ(4, STPLNMET_nameStyle.glyphs[0].dx);
    finderDiscClose();

    // The next start takes every place from the cache without a search.
    ASSERT_TRUE(open("whole", {player(seed), partner(seed + 1), deck(seed + 2)}));
    dataReportReset();
    // The counter runs on across starts, so the count from before this start is kept and compared,
    // not tested against zero.
    const int scanned = dfScannedFiles();
    EXPECT_EQ((unsigned)NG_ALL, pcNameGlyphsInit(cache.c_str()));
    EXPECT_EQ(scanned, dfScannedFiles());
    EXPECT_TRUE(sameRows(STCRDDEK_nameStyle.glyphs, deckGlyphs));
    finderDiscClose();

    // Moved rows are searched again.
    ASSERT_TRUE(open("whole", {player(seed + 7), partner(seed + 1), deck(seed + 2)}));
    // Another seed lays out the player's overlay differently while the other two stay as they
    // were, so the cached places no longer all hold. The start before this one scanned nothing, so
    // a count above scanned comes from this start.
    EXPECT_EQ((unsigned)NG_ALL, pcNameGlyphsInit(cache.c_str()));
    EXPECT_GT(dfScannedFiles(), scanned);
}

TEST_F(NameGlyphsFinder, NearMissesAreRefusedAndSaid) {
    // One spoilt disc per case: installed is the exact mask expected back, so a refusal in one
    // overlay must not cost the others theirs, and each string in said must occur somewhere in the
    // missing lines.
    struct Case {
        const char* what;
        std::function<std::vector<Bytes>(NameGlyphsFinder&)> files;
        unsigned installed;
        std::vector<std::string> said;  // in the missing lines
    } cases[] = {
        {"glyph 0 moved one pixel further right",
         [](NameGlyphsFinder& t) {
             Bytes g = t.glyphs;
             // Byte 7 of row 0, the value that shows up as glyph 0's dx: the first test expects 4
             // there, and the report has to name 5 against 4.
             g[7] = 5;
             return std::vector<Bytes>{nameFixOverlay(1, {g, nameFixPlayerPin(), t.icons}), t.partner(2), t.deck(3)};
         },
         NG_PARTNER | NG_DECK,
         {"STPLNMET_nameGlyphs: searched in file 1500: nearest place OVL/F0.BIN+0x", "row 0 byte 7 is 5, not 4",
          "the name windows centre the font's glyphs instead"}},
        {"a row showing another picture",
         [](NameGlyphsFinder& t) {
             Bytes g = t.glyphs;
             // A row is 11 bytes, so this is offset 188, byte 1 of row 17. One flipped bit makes
             // the row point at a different picture, and the report names the row instead of a
             // byte and value.
             g[17 * 11 + 1] ^= 0x40;
             return std::vector<Bytes>{nameFixOverlay(1, {g, nameFixPlayerPin(), t.icons}), t.partner(2), t.deck(3)};
         },
         NG_PARTNER | NG_DECK,
         {"STPLNMET_nameGlyphs: searched in file 1500: nearest place", "row 17 is not the picture of the font's row 17"}},
        {"two copies in the player naming's overlay",
         [](NameGlyphsFinder& t) {
             // Both copies are perfect, but this overlay should have one, and nothing tells which
             // is the right one, so neither is installed.
             return std::vector<Bytes>{nameFixOverlay(1, {t.glyphs, nameFixPlayerPin(), t.icons, t.glyphs}), t.partner(2), t.deck(3)};
         },
         NG_PARTNER | NG_DECK,
         {"STPLNMET_nameGlyphs: two places, none taken: OVL/F0.BIN+0x"}},
        {"three copies in the partner naming's overlay",
         [](NameGlyphsFinder& t) {
             // Two copies are right for the partner naming; a third leaves the pair open, and the
             // report uses the same words as for a plain duplicate.
             return std::vector<Bytes>{t.player(1),
                                       nameFixOverlay(2, {t.glyphs, nameFixPartnerPin(), t.glyphs, t.icons, t.glyphs, t.icons}),
                                       t.deck(3)};
         },
         NG_PLAYER | NG_DECK,
         {"STVKNAME_nameGlyphs: two places, none taken"}},
        {"the menu's copy missing",
         [](NameGlyphsFinder& t) {
             // The icons are still there twice and only the second glyph copy is gone, yet the
             // whole partner bit is lost.
             return std::vector<Bytes>{t.player(1), nameFixOverlay(2, {t.glyphs, nameFixPartnerPin(), t.icons, t.icons}), t.deck(3)};
         },
         NG_PLAYER | NG_DECK,
         {"STVKNAME_nameGlyphs: searched in file 1501: nearest place", "no second copy (the menu's) follows it"}},
        {"a changed sparkle frame: the rows of a file no pin names are not taken",
         [](NameGlyphsFinder& t) {
             Bytes pin = nameFixPlayerPin();
             // Rows of this pin are 8 bytes, so 8 * 9 = 72 is byte 0 of row 9, which turns from 80
             // into 81. The glyph rows beside it are untouched and are still refused, because only
             // a pinned file is searched for them.
             pin[8 * 9] = 81;  // row 9's delay
             return std::vector<Bytes>{nameFixOverlay(1, {t.glyphs, pin, t.icons}), t.partner(2), t.deck(3)};
         },
         NG_PARTNER | NG_DECK,
         {"STPLNMET_sparkleFrames: nearest place OVL/F0.BIN+0x", "row 9 byte 0 is 81, not 80",
          "STPLNMET_nameGlyphs: its overlay is not pinned (STPLNMET_sparkleFrames is missing)"}},
        {"the kana pages in a fourth file: the deck editor's overlay is not told apart",
         [](NameGlyphsFinder& t) {
             // F2 and F3 now both hold the kana pages without another pin, so the deck editor's
             // file is ambiguous. The naming overlays have their own pins and are still installed.
             return std::vector<Bytes>{t.player(1), t.partner(2), t.deck(3), nameFixOverlay(4, {nameFixKanaPages()})};
         },
         NG_PLAYER | NG_PARTNER,
         {"STCRDDEK_keyCharsJp: two places, none taken: OVL/F2.BIN+0x", "STCRDDEK_nameGlyphs: its overlay is not pinned"}},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(open("miss" + std::to_string(n++), c.files(*this)));
        dataReportReset();
        // With no cache directory given, no place found for one case can serve the next.
        EXPECT_EQ(c.installed, pcNameGlyphsInit(nullptr));
        const std::string lines = dataReportLines(DATA_MISSING);
        for (const std::string& s : c.said) EXPECT_NE(std::string::npos, lines.find(s)) << s << "\n" << lines;
        // An overlay without its rows keeps the centred font rows.
        if (!(c.installed & NG_PLAYER)) {
            EXPECT_EQ(0, nameStyleFromFont(&STPLNMET_nameStyle));
            // The centred offset is half of what the glyph's advance leaves free in a name cell; a
            // refused disc row would show here as a different dx.
            EXPECT_EQ((NAME_CELL_WIDTH - FONT_GLYPHS_1[0].advance) / 2, STPLNMET_nameStyle.glyphs[0].dx);
        }
        finderDiscClose();
        // The cases share one test, so TearDown comes too late for them: the player rows installed
        // by the missing menu copy case would still be there when the sparkle case expects centred
        // ones.
        for (TextStyle* s : {&STPLNMET_nameStyle, &STVKNAME_nameStyle, &STVKNAME_menuStyle, &STCRDDEK_nameStyle})
            nameStyleInstall(s, nullptr, nullptr);
    }
}

TEST_F(NameGlyphsFinder, ADiscOfRandomBytesMissesEveryTableAndGoesOn) {
    ASSERT_TRUE(open("noise", {discPattern(40000, 1), discPattern(30000, 2)}));
    // Zero means no overlay was installed; the call still returns normally, and the styles can be
    // derived from the font below.
    EXPECT_EQ(0u, pcNameGlyphsInit(nullptr));
    const std::string missing = dataReportMissing();
    for (const char* name : {"STPLNMET_sparkleFrames", "STVKNAME_menuWindows", "STCRDDEK_keyCharsJp", "STPLNMET_nameGlyphs",
                             "STVKNAME_nameIcons", "STCRDDEK_nameIcons"})
        EXPECT_NE(std::string::npos, missing.find(name)) << missing;
    EXPECT_EQ(0, nameStyleFromFont(&STVKNAME_menuStyle));
    EXPECT_EQ(FONT_GLYPHS_1[5].u, STVKNAME_menuStyle.glyphs[5].u);
}

}  // namespace
