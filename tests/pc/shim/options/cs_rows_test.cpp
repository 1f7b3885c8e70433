/*
 * Checks that settings text, option rows and the written settings agree. Text parsed by
 * readSettings() leaves entries waiting; csWidgetAdd() registers a row on a tab, claims its
 * waiting entries and runs the row's apply hook, after which the tests read the value back or
 * format it as settings text again. The hooks are plain functions, so they record into file-level
 * variables that SetUp() resets before a test runs. Further tests cover the row texts, live
 * values, save requests, the scrolling window and the order of the written sections.
 */
#include "pc/cs_rows.h"

#include "pc/bindings.h"
#include "pc/settings.h"

#include "fixtures/disc_builder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

const char* const ON_OFF_NAMES[] = {"Off", "On"};
const char* const SCALING_NAMES[] = {"Fit", "Integer", "Aspect"};
const char* const SCALING_TOKENS[] = {"fit", "integer", "aspect"};
const char* const LANGUAGES[] = {"English", "Francais", "Deutsch", "Espanol", "Italiano"};

// Values handed to the apply hook, in call order. Tests clear it again after registering rows,
// because loading a waiting entry also runs the hook.
std::vector<int> gApplied;
void noteApply(int v) { gApplied.push_back(v); }
// The answer of the live read hook. -1 lies outside a toggle's 0 to 1 and so means that the stored
// value stands.
int gLive = -1;
int readLive() { return gLive; }
std::vector<std::string> gMessages;
void collect(const char* m) { gMessages.push_back(m); }

// The braces zero the fields not set here: the row starts at 0 (off), is neither hidden nor
// retired, and has no section of its own. A null key gives a row without a settings entry.
CsWidget toggle(const char* label, const char* key) {
    CsWidget w{};
    w.kind = CS_TOGGLE;
    w.label = label;
    w.key = key;
    w.apply = noteApply;
    return w;
}

CsWidget number(const char* label, const char* key, int min, int max, int step, int value) {
    CsWidget w{};
    w.kind = CS_NUMBER;
    w.label = label;
    w.key = key;
    w.min = min;
    w.max = max;
    w.step = step;
    w.value = value;
    w.apply = noteApply;
    return w;
}

// A choice with both kinds of replaced text. The default 2 is Deutsch; "ask" is obsolete and falls
// back to that default, while "es419" is an alias that selects entry 3, Espanol.
CsWidget language() {
    CsWidget w{};
    w.kind = CS_CHOICE;
    w.label = "Game language";
    w.desc = "Applies when you close this menu.";
    w.key = "game";
    w.names = LANGUAGES;
    w.count = 5;
    w.value = 2;
    w.obsolete = "ask";
    w.alias = "es419";
    w.aliasValue = 3;
    w.apply = noteApply;
    return w;
}

class CsRows : public ::testing::Test {
  protected:
    std::string dir;
    void SetUp() override {
        dir = discTempDir("csrows");
        // The last argument makes setenv replace a value inherited from the shell, so the variable
        // names a file in this test's own directory.
        setenv("QZK_SETTINGS", (dir + "/settings.ini").c_str(), 1);
        inputCfgResetState();
        csWidgetsClear();
        csSettingsInstall();
        gApplied.clear();
        gMessages.clear();
        gLive = -1;
    }
    void TearDown() override {
        csWidgetsClear();
        inputCfgResetState();
        unsetenv("QZK_SETTINGS");
        discRemoveTree(dir);
    }
    // Reads settings text as the file's reader does, before any row exists.
    void readSettings(const char* text) {
        // The parsed structure is dropped on return. What the tests use is the side effect:
        // entries for the option sections stay waiting until a row claims them, and the parser's
        // messages land in gMessages.
        InputCfg cfg;
        inputCfgDefaults(&cfg);
        inputCfgParse(text, &cfg, collect);
    }
    // Builds the string from the returned length, not from a terminator. A negative result, given
    // when the text does not fit in cap bytes, becomes the marker "<-1>".
    std::string format(int cap = 1 << 15) {
        std::vector<char> buf(static_cast<size_t>(cap));
        int n = extFormat(buf.data(), cap);
        return n < 0 ? "<-1>" : std::string(buf.data(), static_cast<size_t>(n));
    }
};

TEST_F(CsRows, EntriesWaitUnclaimedAndLoadAtRegistrationWithTheirLines) {
    // Section and key names match without regard to case: [VIDEO] and Game reach the rows keyed
    // fullscreen and game. Line numbers in the expected messages count from the first line of this
    // text, so an inserted line shifts them all.
    readSettings(
        "[VIDEO]\nfullscreen = maybe\nscanlines = YES\nvsync = \x1b[2J\xff\n"
        "bilinear = yes-and-no-and-yes-and-no-and-yes-and-no-and\n"
        "[audio]\nmaster_volume = 101\nmusic_volume = 50x\neffects_volume = 55\nmovie_volume = -5\n"
        "[Language]\nGame = ASK\n"
        "[display]\nshow_fps = on\nshow_fps = off\n");
    // Bad values pass without a message here, since no row exists yet to judge them. The streamed
    // gMessages[0] is evaluated only when the check fails, which means the list has an element.
    EXPECT_TRUE(gMessages.empty()) << gMessages[0];

    struct Case {
        int tab;
        CsWidget row;
        int value;       // after registration
        const char* err; // the loading line on standard error, "" for none
    } cases[] = {
        {1, toggle("Fullscreen", "fullscreen"), 0, "settings: line 2: [Video] fullscreen: expected on or off: maybe\n"},
        {1, toggle("Scanlines", "scanlines"), 1, ""},
        // The file's bytes are shown escaped, and a long value cut with its length.
        {1, toggle("VSync", "vsync"), 0, "settings: line 4: [Video] vsync: expected on or off: \\x1b[2J\\xff\n"},
        {1, toggle("Bilinear", "bilinear"), 0,
         "settings: line 5: [Video] bilinear: expected on or off: yes-and-no-and-yes-and-no-and-yes-and-no... (44 bytes)\n"},
        {4, number("Master volume", "master_volume", 0, 100, 5, 100), 100,
         "settings: line 7: [Audio] master_volume: number out of range: 101\n"},
        {4, number("Music volume", "music_volume", 0, 100, 5, 100), 100,
         "settings: line 8: [Audio] music_volume: expected a number: 50x\n"},
        {4, number("Effects volume", "effects_volume", 0, 100, 5, 100), 55, ""},
        // Past the file's first few faults a row's refusal is only counted.
        {4, number("Movie volume", "movie_volume", 0, 100, 5, 100), 100, ""},
        {3, language(), 2, "settings: [Language] game: \"ASK\" is no longer offered, using Deutsch\n"},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.row.key);
        testing::internal::CaptureStderr();
        int index = csWidgetAdd(c.tab, &c.row);
        // The capture ends before the ASSERT below, which may leave the test early and would
        // otherwise leave standard error redirected.
        std::string err = testing::internal::GetCapturedStderr();
        ASSERT_GE(index, 0);
        // A refused entry leaves the row's own default: 101 for master_volume gives 100, the value
        // it was registered with, not a clamped one.
        EXPECT_EQ(csWidgetGet(c.tab, index), c.value);
        EXPECT_EQ(err, c.err);
    }

    // The same key twice: both claimed in file order, the hook runs twice.
    gApplied.clear();
    CsWidget fps = toggle("Show FPS", "show_fps");
    int row = csWidgetAdd(2, &fps);
    EXPECT_EQ(gApplied, (std::vector<int>{1, 0}));
    EXPECT_EQ(csWidgetGet(2, row), 0);

    // A new read is a new file, whose faults are said from the first.
    readSettings("[display]\nmystery = 1\n\x07" "bell = 1\n");
    std::vector<std::string> unknown;
    // A lambda can use a static local without capturing it, and only a lambda without captures
    // converts to a plain function pointer.
    static std::vector<std::string>* sink;
    sink = &unknown;
    csSettingsReportUnknown([](const char* line) { sink->push_back(line); });
    EXPECT_EQ(unknown, (std::vector<std::string>{"line 2: [display] mystery: unknown setting, ignored",
                                                 "line 3: [display] \\x07bell: unknown setting, ignored"}));
    csSettingsReportUnknown([](const char* line) { sink->push_back(line); });
    EXPECT_EQ(unknown.size(), 2u) << "reported once";
}

TEST_F(CsRows, AliasSelectsItsChoiceAndTheSixtyFifthUnknownEntryIsRefused) {
    std::string text = "[language]\ngame = es419\n[video]\n";
    // With the game entry in front, k0 to k63 make 65 entries. The first 64 are kept, so the one
    // refused is k63.
    for (int i = 0; i < 64; i++) text += "k" + std::to_string(i) + " = 1\n";
    readSettings(text.c_str());
    ASSERT_EQ(gMessages.size(), 1u);
    EXPECT_NE(gMessages[0].find("too many unknown entries"), std::string::npos) << gMessages[0];
    EXPECT_NE(gMessages[0].find("k63"), std::string::npos) << gMessages[0];

    CsWidget lang = language();
    testing::internal::CaptureStderr();
    int row = csWidgetAdd(3, &lang);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "settings: [Language] game: \"es419\" is not offered, using Espanol\n");
    EXPECT_EQ(csWidgetGet(3, row), 3);
    // Loading an alias passes the hook the resolved index 3.
    EXPECT_EQ(gApplied, (std::vector<int>{3}));

    // Once the row exists an entry is loaded at once; a bad one returns its reason.
    EXPECT_EQ(extEntry("LANGUAGE", "game", "italiano"), nullptr);
    EXPECT_EQ(csWidgetGet(3, row), 4);
    EXPECT_STREQ(extEntry("language", "game", "klingon"), "not one of the listed values");
    EXPECT_STREQ(extEntry("nowhere", "game", "x"), "unknown section");
}

// Asked at a write of an entry the reader handed over, the options answer
// what loading it would do, without loading it: a value a row reads, an
// obsolete or alias text it writes anew and a retired row's entry it drops
// are taken; a value it refuses, a key no row keeps and a section it does not
// own are not.
TEST_F(CsRows, TakesAnswersWhatLoadingAnEntryWouldDoWithoutLoadingIt) {
    CsWidget fullscreen = toggle("Fullscreen", "fullscreen");
    CsWidget lang = language();
    CsWidget preview = toggle("es-419 preview", "es419_preview");
    preview.hidden = preview.retired = 1;
    const int screen = csWidgetAdd(1, &fullscreen), game = csWidgetAdd(3, &lang);
    ASSERT_GE(screen, 0);
    ASSERT_GE(game, 0);
    // A hidden row answers 0 instead of a position in the tab: the language row was already added
    // to tab 3 before it.
    ASSERT_EQ(csWidgetAdd(3, &preview), 0);
    // Empties the log so that the check after the loop sees only hook calls made by the questions.
    gApplied.clear();
    const struct {
        const char *section, *key, *value;
        int taken;
    } cases[] = {
        {"video", "fullscreen", "on", 1},        {"VIDEO", "fullscreen", "No", 1},
        {"video", "fullscreen", "maybe", 0},     {"video", "fullscreen", "", 0},
        {"video", "scanline", "on", 0},          {"display", "fullscreen", "on", 0},
        {"nowhere", "fullscreen", "on", 0},      {"language", "game", "italiano", 1},
        {"language", "game", "klingon", 0},      {"language", "game", "ASK", 1},
        {"language", "game", "es419", 1},        {"language", "es419_preview", "maybe", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.section) + " " + c.key + " = " + c.value);
        testing::internal::CaptureStderr();
        // Both sides are reduced to true or false, so any nonzero answer counts as taken.
        EXPECT_EQ(extTakes(c.section, c.key, c.value) != 0, c.taken != 0);
        // Loading "ASK" or "es419" prints a line about the replacement; asking about them must
        // print nothing.
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    }
    EXPECT_TRUE(gApplied.empty()) << "nothing loaded";
    // "on" and "italiano" were both answered with yes, yet the rows still hold their registered 0
    // and 2.
    EXPECT_EQ(csWidgetGet(1, screen), 0);
    EXPECT_EQ(csWidgetGet(3, game), 2);
}

TEST_F(CsRows, RegistrationRulesAndTheStoreTexts) {
    CsWidget bad{};
    bad.kind = 5;
    EXPECT_EQ(csWidgetAdd(1, &bad), -1);
    CsWidget t = toggle("A", nullptr);
    // Tab 0 is the Controls tab, whose 13 rows are there without registration, so it accepts no
    // widgets. 8 lies past the last tab.
    EXPECT_EQ(csWidgetAdd(0, &t), -1);
    EXPECT_EQ(csWidgetAdd(8, &t), -1);
    EXPECT_EQ(csWidgetAdd(1, nullptr), -1);
    CsWidget hiddenNoKey = toggle("H", nullptr);
    hiddenNoKey.hidden = 1;
    // A missing key is refused only for a hidden row; the visible t, also without one, is accepted
    // below.
    EXPECT_EQ(csWidgetAdd(1, &hiddenNoKey), -1);
    // The same widget may be added repeatedly. Each addition gets the next index, from 0 up to
    // CS_TAB_ROWS - 1.
    for (int i = 0; i < CS_TAB_ROWS; i++) EXPECT_EQ(csWidgetAdd(1, &t), i);
    EXPECT_EQ(csWidgetAdd(1, &t), -1) << "a full tab";
    CsWidget hidden = toggle("H", "h");
    hidden.hidden = 1;
    EXPECT_EQ(csWidgetAdd(1, &hidden), -1) << "refused on a full tab too";
    // Hidden rows have a limit of their own, and repeating the key "h" does not make registration
    // fail.
    for (int i = 0; i < CS_HIDDEN_ROWS; i++) EXPECT_EQ(csWidgetAdd(2, &hidden), 0);
    EXPECT_EQ(csWidgetAdd(2, &hidden), -1);

    char buf[64];
    // The return value is the length of the text, 2 for "Up".
    EXPECT_EQ(csRowLabel(0, 0, buf, sizeof buf), 2);
    EXPECT_STREQ(buf, "Up");
    csRowLabel(0, 7, buf, sizeof buf);
    EXPECT_STREQ(buf, "Square");
    csRowLabel(0, 11, buf, sizeof buf);
    EXPECT_STREQ(buf, "Reset to defaults");
    csRowDesc(0, 3, buf, sizeof buf);
    EXPECT_STREQ(buf, "Press Confirm then the new button.");
    // "Reset to defaults" needs 17 characters and a terminator. The buffer still holds the
    // description from before, so the empty string below shows that it was overwritten.
    EXPECT_EQ(csRowLabel(0, 11, buf, 5), 0) << "too long: empty, not cut";
    EXPECT_STREQ(buf, "");
    EXPECT_EQ(csRowKind(0, 10), 0);
    EXPECT_EQ(csRowKind(0, 12), 1);
    // The rows are numbered 0 to 12, which makes 13 the first index outside the tab.
    EXPECT_EQ(csRowKind(0, 13), -1);
    EXPECT_EQ(csRowSlot(4), 3);
    EXPECT_EQ(csTabRowCount(0), 13);
    // This has to run before the rows below are added, while tab 4 is still empty and shows its
    // placeholder.
    EXPECT_EQ(csTabPlaceholder(4), 1);
    // One step back from 0 among 5 lands on 4. With a count of 0 there is nothing to wrap within,
    // and the answer is 0.
    EXPECT_EQ(csWrap(0, -1, 5), 4);
    EXPECT_EQ(csWrap(3, 1, 0), 0);

    // A choice out of range shows nothing; a number with min = max has no bar.
    CsWidget scaling{};
    scaling.kind = CS_CHOICE;
    scaling.names = SCALING_NAMES;
    scaling.count = 3;
    scaling.value = 7;
    int row = csWidgetAdd(4, &scaling);
    EXPECT_EQ(csRowValue(4, 0, row, buf, sizeof buf), 0);
    CsWidget flat = number("Flat", nullptr, 5, 5, 0, 5);
    int flatRow = csWidgetAdd(4, &flat);
    EXPECT_EQ(csRowFraction(4, flatRow), -1);
    CsWidget vol = number("Vol", nullptr, 0, 100, 0, 55);
    int volRow = csWidgetAdd(4, &vol);
    // The fraction is in thousandths of the range: (55 - 0) / (100 - 0) gives 550.
    EXPECT_EQ(csRowFraction(4, volRow), 550);
    EXPECT_EQ(widgetStep(csRow(4, volRow), 4, volRow, 1), 1) << "a step below 1 became 1";
    EXPECT_EQ(csWidgetGet(4, volRow), 56);
    // A number is clamped to its maximum, whereas a choice of three goes round, so -1 becomes 2.
    EXPECT_EQ(csWidgetSet(4, volRow, 500), 100);
    EXPECT_EQ(csWidgetSet(4, row, -1), 2) << "a choice wraps";
}

TEST_F(CsRows, LiveReadHooksWinOnlyInsideTheRange) {
    CsWidget w = toggle("Live", "live");
    w.read = readLive;
    int row = csWidgetAdd(1, &w);
    char buf[16];
    gLive = 1;
    csRowValue(1, 0, row, buf, sizeof buf);
    EXPECT_STREQ(buf, "On");
    gLive = -1;
    // The row was registered with 0, so the 1 seen here is the earlier live answer, which was
    // stored when it was read.
    EXPECT_EQ(csWidgetGet(1, row), 1) << "-1 keeps the stored value";
    gLive = 0;
    EXPECT_EQ(csWidgetGet(1, row), 0);
    gApplied.clear();
    // The hook receives the value that was settled on, 1, not the 5 that was passed in.
    EXPECT_EQ(csWidgetSet(1, row, 5), 1);
    EXPECT_EQ(gApplied, (std::vector<int>{1}));
    // The set just above stored 1, but gLive is still 0 and lies inside the range, so it wins.
    EXPECT_EQ(csWidgetValueByKey(1, "live"), 0) << "the live answer again";
}

// The save a row asks for: a value the player changes on the screen is
// their change (the window tells them when the file will not keep it); a
// row that finds no entry of its own in the file asks as the program.
TEST_F(CsRows, AValueChangedOnTheScreenIsThePlayersChange) {
    // Taking a request also clears it, so every call reports only what was asked since the one
    // before. The lock has to be held around the call.
    auto taken = [] {
        inputCapLock();
        const int who = inputCapTakeSaveRequestLocked();
        inputCapUnlock();
        return who;
    };
    // Discards a request left from the setup, so that the next answer belongs to the registration
    // alone.
    taken();
    CsWidget w = toggle("Fullscreen", "fullscreen");
    const int row = csWidgetAdd(1, &w);
    EXPECT_EQ(taken(), INPUT_CFG_PROGRAM) << "registered without its entry";
    const struct {
        int value, who;
    } steps[] = {{1, INPUT_CFG_PLAYER}, {1, 0}, {0, INPUT_CFG_PLAYER}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.value);
        csWidgetSet(1, row, step.value);
        EXPECT_EQ(taken(), step.who);
    }
    // A request of the program's and the player's before one save point: the
    // player's is the one the save point sees.
    inputCfgRequestSave();
    csWidgetSet(1, row, 1);
    inputCfgRequestSave();
    EXPECT_EQ(taken(), INPUT_CFG_PLAYER);
}

TEST_F(CsRows, TheModsWindowFollowsTheCursorAndIsClamped) {
    CsWidget mod{};
    mod.kind = CS_ACTION;
    mod.label = "mod";
    for (int i = 0; i < 20; i++) ASSERT_EQ(csWidgetAdd(CS_MODS_TAB, &mod), i);
    csTabSetCursor(CS_MODS_TAB, 19);
    // With the cursor on the last row, 19, a top of 6 means that rows 6 to 19 show, 14 at a time.
    EXPECT_EQ(csTabWindowTop(CS_MODS_TAB), 6);
    csTabSetCursor(CS_MODS_TAB, 2);
    // Row 2 lies above the old top of 6, so the window moves up just far enough to make it the
    // first row.
    EXPECT_EQ(csTabWindowTop(CS_MODS_TAB), 2);
    csTabSetCursor(CS_MODS_TAB, 20);
    // 20 is one past the last row, and such a cursor goes back to 0 along with the window.
    EXPECT_EQ(csTabCursor(CS_MODS_TAB), 0);
    EXPECT_EQ(csTabWindowTop(CS_MODS_TAB), 0);
    for (int i = 0; i < 5; i++) csWidgetAdd(1, &mod);
    csTabSetCursor(1, 4);
    EXPECT_EQ(csTabWindowTop(1), 0);
}

TEST_F(CsRows, OptionSectionsAreWrittenInOrderAndReadBackByConfigparser) {
    // This entry belongs to the retired preview row registered below. That row claims it and
    // writes nothing, so the key is absent from the expected text.
    readSettings("[language]\nes419_preview = on\n");
    CsWidget fullscreen = toggle("Fullscreen", "fullscreen");
    fullscreen.desc = "Borderless fullscreen. Alt Enter too.";
    // The comment text goes into the file in place of desc. Without either, as for scaling, the
    // label is used.
    fullscreen.comment = "Borderless fullscreen at the desktop size.";
    CsWidget scaling{};
    scaling.kind = CS_CHOICE;
    scaling.label = "Scaling";
    scaling.key = "scaling";
    scaling.names = SCALING_NAMES;
    // Where tokens exist the file uses them for the value and for the listed choices. Battle speed
    // has none, so it lists its names and writes the chosen one in lower case.
    scaling.tokens = SCALING_TOKENS;
    scaling.count = 3;
    scaling.value = 1;
    CsWidget speed{};
    speed.kind = CS_CHOICE;
    speed.label = "Battle speed";
    speed.desc = "Faster attacks and techniques in battle.";
    speed.key = "battle_speed";
    // The row sits on tab 5 but is saved under [display], sharing that section with show_fps from
    // tab 2.
    speed.section = "display";
    speed.names = SCALING_NAMES;
    speed.count = 3;
    CsWidget fps = toggle("Show FPS", "show_fps");
    // An action holds no value, so even with a key it leaves no entry in the file.
    CsWidget restart{};
    restart.kind = CS_ACTION;
    restart.label = "Restart game";
    restart.key = "dropped";
    CsWidget preview = toggle("es-419 preview", "es419_preview");
    preview.hidden = preview.retired = 1;
    CsWidget lang = language();
    CsWidget master = number("Master volume", "master_volume", 0, 100, 5, 100);
    // The registration order differs from the file order on purpose: battle_speed is added before
    // show_fps but is written after it.
    ASSERT_GE(csWidgetAdd(1, &fullscreen), 0);
    ASSERT_GE(csWidgetAdd(1, &scaling), 0);
    ASSERT_GE(csWidgetAdd(5, &speed), 0);
    ASSERT_GE(csWidgetAdd(2, &fps), 0);
    ASSERT_GE(csWidgetAdd(6, &restart), 0);
    ASSERT_EQ(csWidgetAdd(3, &preview), 0);
    ASSERT_GE(csWidgetAdd(3, &lang), 0);
    ASSERT_GE(csWidgetAdd(4, &master), 0);
    EXPECT_EQ(format(),
              "\n[video]\n"
              "; Borderless fullscreen at the desktop size. Values: on or off.\nfullscreen = off\n"
              "; Scaling Values: one of fit, integer, aspect.\nscaling = integer\n"
              "\n[display]\n"
              "; Show FPS Values: on or off.\nshow_fps = off\n"
              "; Faster attacks and techniques in battle. Values: one of Fit, Integer, Aspect.\nbattle_speed = fit\n"
              "\n[language]\n"
              "; Applies when you close this menu. Values: one of English, Francais, Deutsch, Espanol, Italiano.\n"
              "game = deutsch\n"
              "\n[audio]\n"
              "; Master volume Values: a number from 0 to 100.\nmaster_volume = 100\n");
    // Text that does not fit is refused as a whole, not cut at 40 bytes.
    EXPECT_EQ(format(40), "<-1>");

    inputCfgSetPath((dir + "/settings.ini").c_str());
    ASSERT_EQ(inputCfgWriteNow(), 0);
    // The script prints only the four option sections, so other sections in the whole settings
    // file do not affect the comparison.
    std::string cmd = "python3 -c \"import configparser,sys; c=configparser.ConfigParser(inline_comment_prefixes=None); "
                      "c.read(sys.argv[1]); print(' '.join(s+':'+','.join(k+'='+c[s][k] for k in c[s]) for s in "
                      "c.sections() if s in ('video','display','language','audio')))\" " +
                      dir + "/settings.ini";
    std::string out;
    // If the command cannot be started, out stays empty and the comparison below fails.
    if (FILE* p = popen(cmd.c_str(), "r")) {
        char buf[512];
        while (fgets(buf, sizeof buf, p)) out += buf;
        pclose(p);
    }
    EXPECT_EQ(out,
              "video:fullscreen=off,scaling=integer display:show_fps=off,battle_speed=fit language:game=deutsch "
              "audio:master_volume=100\n");
}

TEST_F(CsRows, EverySectionTheRowsNameIsWritten) {
    std::vector<std::string> names;
    // The names are all in place before a pointer into them is taken. Growing the vector later
    // could move the strings and leave section pointers dangling.
    for (int i = 0; i < 20; i++) names.push_back("part" + std::to_string(i));
    for (int i = 0; i < 20; i++) {
        CsWidget row = toggle("Row", "on");
        row.section = names[static_cast<size_t>(i)].c_str();
        // The rows alternate between tabs 1 and 2, ten on each. They share the key "on", so only
        // the section tells their entries apart.
        ASSERT_GE(csWidgetAdd(1 + i % 2, &row), 0) << i;
    }
    std::string text = format();
    for (const std::string& name : names) {
        // Heading, comment and entry are searched as one piece, so an entry written under another
        // section's heading would not match.
        std::string lines = "\n[" + name + "]\n; Row Values: on or off.\non = off\n";
        EXPECT_NE(text.find(lines), std::string::npos) << name;
    }
}

}  // namespace
