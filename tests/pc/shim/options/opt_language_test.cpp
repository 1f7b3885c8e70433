// The language choice: locales, the row, and the start and live decisions.
#include "pc/opt_language.h"

#include "pc/cs_rows.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <string>

namespace {

// The results are 1 English, 2 French, 3 German, 4 Spanish, 5 Italian, 6 Latin American Spanish
// and 0 for unknown. The language must be exactly two letters in either case, so spa_ES is
// unknown. A region counts after _ or - and must match whole: es_USA and es_419x fall back to 4,
// while the encoding after es_MX is ignored.
TEST(OptLanguage, LocaleNames) {
    const struct {
        const char* name;
        int want;
    } cases[] = {{"en_US", 1}, {"en", 1},     {"FR_ca", 2},  {"de-DE", 3},  {"es_ES", 4},   {"es_MX", 6},
                 {"es-419", 6}, {"ES_mx", 6}, {"es_us", 6},  {"es_PR", 6},  {"es_USA", 4},  {"es_419x", 4},
                 {"es", 4},     {"it_IT", 5}, {"pt_BR", 0},  {"spa_ES", 0}, {"e", 0},       {"", 0},
                 {"1n_US", 0},  {"es.MX", 4}, {"es_MX.UTF-8", 6}};
    for (auto c : cases) EXPECT_EQ(optLangFromLocale(c.name), c.want) << c.name;
    EXPECT_EQ(optLangFromLocale(nullptr), 0);
    // The function takes the whole locale name, not the bare region, so a name without a separator
    // or with nothing after it gives 0.
    EXPECT_EQ(latamRegion("es_419"), 1);
    EXPECT_EQ(latamRegion("es_"), 0);
    EXPECT_EQ(latamRegion("es"), 0);
    EXPECT_EQ(latamRegion("esMX"), 0);
    EXPECT_EQ(latamRegion("es_ES"), 0);
}

// Unknown names are passed over, so spa_ES does not stop the search and es_MX wins over the later
// en_US. When nothing matches, or there is no list, the choice is English.
TEST(OptLanguage, FirstRunTakesTheFirstKnownLocale) {
    const char* const a[] = {"spa_ES", "es_MX", "en_US"};
    EXPECT_EQ(optLangFirstRun(a, 3), 6);
    const char* const b[] = {"pt_BR", "ja"};
    EXPECT_EQ(optLangFirstRun(b, 2), 1);
    EXPECT_EQ(optLangFirstRun(nullptr, 0), 1);
}

TEST(OptLanguage, SystemLocalesFromSdl) {
    // The hint replaces the system's own locale list, so the result does not depend on the
    // machine. It is reset at the end for the tests that follow.
    SDL_SetHint(SDL_HINT_PREFERRED_LOCALES, "es_MX,en_US");
    testing::internal::CaptureStdout();
    EXPECT_EQ(optLangSystem(), 6);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "pad: system language es_MX -> first-run choice 6\n");
    SDL_SetHint(SDL_HINT_PREFERRED_LOCALES, "de");
    testing::internal::CaptureStdout();
    EXPECT_EQ(optLangSystem(), 3);
    // The printed number is the game's value for the language, not the choice that is returned:
    // German is choice 3 but value 5. For es_MX both happen to be 6.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "pad: system language de -> first-run choice 5\n");
    SDL_ResetHint(SDL_HINT_PREFERRED_LOCALES);
}

TEST(OptLanguage, ValuesAndVariants) {
    // Indexed by choice, with -1 where the game has no value. Choices 4 and 6 share value 6, so
    // the variant has to tell them apart, and going back from value 6 gives plain Spanish, 4.
    const int value[8] = {-1, 2, 3, 5, 6, 4, 6, -1};
    for (int c = 0; c < 8; c++) EXPECT_EQ(optLangGameValue(c), value[c]) << c;
    EXPECT_EQ(optLangVariant(6), 1);
    EXPECT_EQ(optLangVariant(4), 0);
    EXPECT_EQ(optLangFromGameValue(6), 4);
    EXPECT_EQ(optLangFromGameValue(4), 5);
    EXPECT_EQ(optLangFromGameValue(7), 0);
    // Without its data, Latin American Spanish falls back to 4, which has the same game value.
    EXPECT_EQ(optLangEffective(6, 0), 4);
    EXPECT_EQ(optLangEffective(6, 1), 6);
    EXPECT_EQ(optLangOffered(7), 1);
    EXPECT_EQ(optLangOpening(0), 1);
    EXPECT_EQ(optLangOpening(3), 2);
    EXPECT_EQ(optLangShiftFile(0, 2, 3), 0);
    // The file number moves by the distance between the two languages, 102 - 2 + 5 = 105. File 0
    // is left as it is; by the same sum it would have become 1.
    EXPECT_EQ(optLangShiftFile(102, 2, 5), 105);
}

TEST(OptLanguage, LaneAtStart) {
    // The result 0 does nothing now, 1 sets the language and 2 also skips the country select menu.
    // The first match matters: a pending mode change gives 1 even in country select before it is
    // entered.
    const struct {
        int inCountrySelect, changePending, entered, bootDone, choice, scripted, want;
    } cases[] = {
        {1, 0, 1, 0, 0, 0, 0},  // no game value
        {0, 0, 0, 0, 2, 0, 1},  // elsewhere: set once
        {0, 0, 0, 1, 2, 0, 0},  {1, 1, 0, 0, 2, 0, 1},  // a warp already asked for a mode
        {1, 0, 0, 0, 2, 0, 0},  // not entered yet
        {1, 0, 1, 0, 2, 0, 2},  // entered: skip the menu
        {1, 0, 1, 0, 2, 1, 1},  // scripted runs keep the menu
    };
    for (auto c : cases)
        EXPECT_EQ(optLangLane(c.inCountrySelect, c.changePending, c.entered, c.bootDone, c.choice, c.scripted), c.want)
            << c.inCountrySelect << c.changePending << c.entered << c.bootDone << " " << c.choice << c.scripted;
    EXPECT_EQ(optLangSkipsMenu(0, 0), 0);
    EXPECT_EQ(optLangSkipsMenu(1, 0), 1);
}

TEST(OptLanguage, LiveDecisions) {
    // Here choice is the row's numbering but language is the game's value, so choice 4 against
    // language 6 is no change and choice 3 (value 5) against 2 is one. The result -1 means nothing
    // to do, 0 wait, 1 apply in the field and 2 restart the title.
    const struct {
        int pending, choice, language, variant, mode, idle, open, want;
    } cases[] = {
        {0, 2, 2, 0, 0x0E00, 1, 0, -1},  // nothing pending
        {1, 0, 2, 0, 0x0E00, 1, 0, -1},  // no game value
        {1, 4, 6, 0, 0x0E00, 1, 0, -1},  // already Espanol
        {1, 6, 6, 0, 0x0E00, 1, 0, 2},   // the variant differs
        {1, 2, 2, 0, 0x1600, 1, 0, -1},  // country select
        {1, 2, 2, 0, 0x1600, 1, 0, -1},  {1, 3, 2, 0, 0x1600, 1, 0, -1},
        {1, 3, 2, 0, 0x0E00, 1, 0, 2},   // title: restart it
        {1, 3, 2, 0, 0x0E00, 1, 1, 0},   // the screen still open
        {1, 3, 2, 0, 0x0E01, 1, 0, 0},   {1, 3, 2, 0, 0x0203, 1, 0, 1},  // idle field
        {1, 3, 2, 0, 0x0305, 1, 0, 1},   // a mod's field
        {1, 3, 2, 0, 0x0203, 0, 0, 0},   // busy field
        {1, 3, 2, 0, 0x0600, 1, 0, 0},   // battle: wait
    };
    for (auto c : cases)
        EXPECT_EQ(optLangLive(c.pending, c.choice, c.language, c.variant, c.mode, c.idle, c.open), c.want)
            << c.choice << " " << std::hex << c.mode;
}

// The rows and the language state are global, so both are cleared before and after each test.
// Every init call returns what it wrote to stderr, for the tests to search.
class OptLanguageRow : public ::testing::Test {
  protected:
    void SetUp() override {
        csWidgetsClear();
        optLangReset();
    }
    void TearDown() override {
        csWidgetsClear();
        optLangReset();
    }
    std::string init(int system, int offered) {
        testing::internal::CaptureStderr();
        optionsLanguageInit(system, offered);
        return testing::internal::GetCapturedStderr();
    }
    std::string shown() {
        char buf[32];
        csRowValue(3, 0, 0, buf, sizeof buf);
        return buf;
    }
};

TEST_F(OptLanguageRow, SystemChoiceIsTheDefaultAndEs419NeedsItsData) {
    std::string err = init(6, 0);
    EXPECT_NE(err.find("settings: [language] the es-419 data cannot be built (needs the overlay folder and the disc); "
                       "Espanol (Latam) is not offered\n"),
              std::string::npos);
    EXPECT_EQ(optLangChoice(), 4);
    EXPECT_EQ(csRow(3, 0)->count, 5);
    EXPECT_EQ(shown(), "Espanol");
    EXPECT_EQ(optLangPending(), 0);
    // A change on the screen is noted, pending until applied.
    csWidgetSet(3, 0, 1);
    EXPECT_EQ(optLangChoice(), 2);
    EXPECT_EQ(optLangPending(), 1);
    optLangClearPending();

    // The language state is not reset here, so the second init itself has to replace choice 2 with
    // the system's 6.
    csWidgetsClear();
    err = init(6, 1);
    EXPECT_EQ(err.find("es-419"), std::string::npos);
    EXPECT_EQ(optLangChoice(), 6);
    EXPECT_EQ(csRow(3, 0)->count, 6);
    EXPECT_EQ(shown(), "Espanol Latam");
    csWidgetsClear();
    // A system choice outside the known range becomes English.
    init(9, 1);
    EXPECT_EQ(optLangChoice(), 1);
}

TEST_F(OptLanguageRow, SettingsEntries) {
    const struct {
        const char* value;
        int offered, want;
        const char* line;
    } cases[] = {
        {"ASK", 0, 3, "settings: [Language] game: \"ASK\" is no longer offered, using Deutsch\n"},
        {"es419", 0, 4, "settings: [Language] game: \"es419\" is not offered, using Espanol\n"},
        {"es419", 1, 6, nullptr},
        {"italiano", 1, 5, nullptr},
        {"klingon", 1, 3, "settings: [Language] game: not one of the listed values: klingon\n"},
    };
    // The entry must be handed over before init, which is what reads it. The system choice is 3
    // throughout, so a result of 3 shows the fallback, and a value taken from the file is not
    // pending.
    for (auto c : cases) {
        csWidgetsClear();
        optLangReset();
        ASSERT_EQ(extEntry("Language", "game", c.value), nullptr);
        std::string err = init(3, c.offered);
        EXPECT_EQ(optLangChoice(), c.want) << c.value;
        EXPECT_EQ(optLangPending(), 0) << c.value;
        if (c.line) {
            EXPECT_NE(err.find(c.line), std::string::npos) << err;
        }
    }
    // The retired preview toggle: its entry is dropped from the file.
    csWidgetsClear();
    ASSERT_EQ(extEntry("language", "es419_preview", "on"), nullptr);
    init(1, 0);
    char text[4096];
    ASSERT_GT(extFormat(text, sizeof text), 0);
    std::string t = text;
    EXPECT_EQ(t.find("es419_preview"), std::string::npos) << t;
    // With es-419 not offered, the written help lists five values and leaves it out.
    EXPECT_NE(t.find("\n[language]\n; Game language: english, francais, deutsch, espanol or italiano. The first run "
                     "uses the system language. Values: one of english, francais, deutsch, espanol, italiano.\n"
                     "game = english\n"),
              std::string::npos)
        << t;
}

}  // namespace
