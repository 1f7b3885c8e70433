// The window's notice of the game's data. In the running program, over the
// whole-game disc: a new game without the data folder's files reaches stage
// 780, which then has nothing to run, and the player reads over its picture
// that the game cannot go on there, what is missing and what to do, where
// the README explains it and where the data folder is, for a while, then
// sees the picture alone; with stage 780's document
// alone the stage after the naming says it has no setup row; with every file
// nothing is said; when the game's language is Spanish the notice is in
// Spanish. The captures are read by Pillow, and their text glyph by
// glyph. Then the notice's font, its lines and its texts on their own.
#include "fixtures/disc_builder.h"
#include "fixtures/env_scope.h"
#include "fixtures/game_disc.h"
#include "fixtures/notice_reader.h"
#include "fixtures/program_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "field/field_data.h"
#include "field/stage.h"
#include "pc/data_notice.h"
#include "pc/frame_notice.h"
#include "pc/port_paths.h"

namespace fs = std::filesystem;

namespace {

// Power-on and a new game, into stage 780's field.
#define NOTICE_NEW_GAME "start,wait,skipmovie,waittitle,startuntil,newgame,confirm,wait"
// The same with Spanish picked in the language menu at power-on (English,
// French, German, Italian, Spanish).
#define NOTICE_NEW_GAME_SPANISH "down,still,down,still,down,still,down,still," NOTICE_NEW_GAME
// On through the naming, into the stage after it (785).
#define NOTICE_AFTER_NAMING NOTICE_NEW_GAME ",wait,namedrive,field"

// What the notice says of stage 780 without its document, and of stage 785
// without a setup row in the rows file ("{data}" the run's data folder).
const char* const kNo780Document =
    "The game cannot go on here: this place has no characters, talks, exits or events, as its data file "
    "field/stages/s780.json is missing.\n"
    "Put it in the data folder and restart.\n"
    "Read README.md, section \"The game's data: what your disc gives\".\n"
    "Data folder: {data}\n"
    "Stage 780 (for a bug report).";
// The same when the game's language is Spanish.
const char* const kNo780DocumentSpanish =
    "El juego no puede seguir: a este lugar le faltan personajes, conversaciones, salidas y eventos, porque su "
    "archivo de datos field/stages/s780.json falta.\n"
    "Ponlo en la carpeta de datos y reinicia el juego.\n"
    "Lee README.md, apartado \"The game's data: what your disc gives\".\n"
    "Carpeta de datos: {data}\n"
    "Escenario 780 (para un informe de errores).";
const char* const kNo785Row =
    "The game cannot go on here: this place has no map, characters or events, as its data file "
    "field/stage_rows.txt has no line for it or could not be used (the program's log says why).\n"
    "Put a good copy in the data folder and restart.\n"
    "Read README.md, section \"The game's data: what your disc gives\".\n"
    "Data folder: {data}\n"
    "Stage 785 (for a bug report).";

struct NoticeShot {
    const char* file;
    const char* text;  // the notice the capture shows, "" for none
};

struct NoticeRow {
    const char* name;
    // The disc's data folder files the run has ("*" all of them), or
    // "<path>=<text>" a file of the row's own.
    std::vector<std::string> data;
    const char* script;
    const char* captures;
    const char* mode;  // a line the run prints once the field it ends in is up
    std::vector<NoticeShot> shots;
};

void PrintTo(const NoticeRow& row, std::ostream* os) { *os << row.name; }

const NoticeRow kNoticeRows[] = {
    // Stage 780 starts before frame 400; the notice lasts 1200 drawn frames.
    {"WithoutTheDataFilesStage780SaysWhatIsMissing",
     {},
     NOTICE_NEW_GAME,
     "420,1000,2600",
     "boot: mode 0x2D7 ",
     {{"shot_f420.png", kNo780Document}, {"shot_f1000.png", kNo780Document}, {"shot_f2600.png", ""}}},
    // The four presses in the language menu put stage 780 past frame 420.
    {"InSpanishStage780SaysItInSpanish",
     {},
     NOTICE_NEW_GAME_SPANISH,
     "600,900",
     "boot: mode 0x2D7 ",
     {{"shot_f600.png", kNo780DocumentSpanish}, {"shot_f900.png", kNo780DocumentSpanish}}},
    // Stage 780's document plays its opening into the naming, and the stage
    // after it (started after frame 800) has no row in a rows file without
    // rows.
    {"WithStage780sDocumentAloneTheStageAfterTheNamingSaysItHasNoRow",
     {"field/stages/s780.json", "field/stage_rows.txt=# no rows yet\n"},
     NOTICE_AFTER_NAMING,
     "420,1500",
     "boot: mode 0x2D8 ",
     {{"shot_f420.png", ""}, {"shot_f1500.png", kNo785Row}}},
    {"WithTheDataFilesNothingIsSaid",
     {"*"},
     NOTICE_AFTER_NAMING,
     "420,1500",
     "boot: mode 0x2D8 ",
     {{"shot_f420.png", ""}, {"shot_f1500.png", ""}}},
};

#undef NOTICE_NEW_GAME
#undef NOTICE_NEW_GAME_SPANISH
#undef NOTICE_AFTER_NAMING

class DataNoticeRun : public ::testing::TestWithParam<NoticeRow> {
  protected:
    static void SetUpTestSuite() {
        dir = discTempDir("data_notice_run");
        GameDisc g;
        std::string err;
        ok = gameDiscBuildWhole(&g, dir + "/disc", &img, &err);
        why = err;
        files = g.dataFiles;
    }
    static void TearDownTestSuite() { discRemoveTree(dir); }

    static std::string dir, why;
    static DiscImage img;
    static bool ok;
    static std::vector<std::pair<std::string, std::string>> files;
};

std::string DataNoticeRun::dir, DataNoticeRun::why;
DiscImage DataNoticeRun::img;
bool DataNoticeRun::ok;
std::vector<std::pair<std::string, std::string>> DataNoticeRun::files;

TEST_P(DataNoticeRun, TheWindowSaysWhatIsMissingForAWhile) {
    ASSERT_TRUE(ok) << why;
    const NoticeRow& row = GetParam();
    const std::string tmp = dir + "/" + row.name, data = tmp + "/user/data";
    std::vector<std::pair<std::string, std::string>> given;
    for (const auto& f : files)
        if (std::find(row.data.begin(), row.data.end(), "*") != row.data.end() ||
            std::find(row.data.begin(), row.data.end(), f.first) != row.data.end())
            given.push_back(f);
    for (const std::string& own : row.data) {
        const size_t is = own.find('=');
        if (is != std::string::npos) given.push_back({own.substr(0, is), own.substr(is + 1)});
    }
    fs::create_directories(data);
    for (const auto& f : given) {
        fs::create_directories(fs::path(data + "/" + f.first).parent_path());
        std::ofstream(data + "/" + f.first) << f.second;
    }
    ProgramRun r = runProgram(tmp, "", {img.cue, "2700", tmp + "/shot.png", "0", row.script, row.captures});
    ASSERT_EQ(r.code, 0) << r.err.substr(0, 3000);
    ASSERT_NE(r.out.find(row.mode), std::string::npos) << r.out.substr(0, 4000);
    for (const NoticeShot& shot : row.shots) {
        SCOPED_TRACE(shot.file);
        const std::vector<std::string> px = noticePixels(tmp + "/" + shot.file);
        ASSERT_EQ(px.size(), 240u);
        std::string want = shot.text;
        const size_t at = want.find("{data}");
        if (at != std::string::npos) want.replace(at, 6, data);
        EXPECT_EQ(readNotice(px), noticeJoined(frameNoticeLines(want.c_str()))) << "said: " << want;
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, DataNoticeRun, ::testing::ValuesIn(kNoticeRows),
                         [](const ::testing::TestParamInfo<NoticeRow>& info) { return std::string(info.param.name); });

// Every printable character has a glyph of its own within its five columns,
// only the descenders reach the last row, and a character past the font is
// drawn as '?'.
TEST(DataNotice, TheFontTellsEveryCharacterApart) {
    std::set<std::string> seen;
    for (char c = ' '; c <= '~'; c++) {
        SCOPED_TRACE(std::string(1, c));
        const uint8_t* g = frameNoticeGlyph(c);
        std::string rows(reinterpret_cast<const char*>(g), NOTICE_GLYPH_H);
        EXPECT_TRUE(seen.insert(rows).second) << "the glyph of another character";
        int lit = 0;
        for (int r = 0; r < NOTICE_GLYPH_H; r++) {
            EXPECT_EQ(g[r] & ~0x1F, 0) << "row " << r;
            lit += g[r] != 0;
        }
        EXPECT_EQ(lit == 0, c == ' ');
        EXPECT_EQ(g[NOTICE_GLYPH_H - 1] != 0, strchr("gjpqy,;", c) != nullptr);
    }
    for (char c : {'\t', '\x7f', '\x80', '\xff'}) EXPECT_EQ(frameNoticeGlyph(c), frameNoticeGlyph('?')) << (int)c;
}

// The notice's lines: at spaces, at a line break, a path after its last
// slash that fits, any other long word where the line ends; the line's last
// column and the one past it; a character past ASCII as one '?'; no more
// lines than the box holds.
TEST(DataNotice, LinesBreakAtSpacesAndALongPathAfterASlash) {
    const std::string full(NOTICE_COLUMNS, 'x');
    const std::string path = "/home/player/.local/share/a-folder-name-long-enough/data";
    ASSERT_GT(path.size(), (size_t)NOTICE_COLUMNS);
    const size_t cut = path.rfind('/', NOTICE_COLUMNS - 1) + 1;
    std::string many;
    for (int i = 0; i < NOTICE_LINES_MAX + 5; i++) many += std::to_string(i) + "\n";
    std::vector<std::string> first(NOTICE_LINES_MAX);
    for (int i = 0; i < NOTICE_LINES_MAX; i++) first[i] = std::to_string(i);
    const struct {
        std::string text;
        std::vector<std::string> lines;
    } cases[] = {
        {"Stage 780 runs", {"Stage 780 runs"}},
        {"one\ntwo", {"one", "two"}},
        {"one  two\n\nthree", {"one two", "", "three"}},
        {full, {full}},
        {full + "y", {full, "y"}},
        {full.substr(2) + " y", {full.substr(2) + " y"}},
        {full.substr(2) + " yy", {full.substr(2), "yy"}},
        {"The data folder: " + path, {"The data folder:", path.substr(0, cut), path.substr(cut)}},
        {full + full + "zz", {full, full, "zz"}},
        {"caf\xc3\xa9 \xe2\x82\xac\t!", {"caf? ?" "?!"}},
        {many, first},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const std::vector<std::string> lines = frameNoticeLines(c.text.c_str());
        EXPECT_EQ(lines, c.lines);
        for (const std::string& l : lines) EXPECT_LE(l.size(), (size_t)NOTICE_COLUMNS);
    }
}

// What the player reads for each way a stage can lack its data, in English
// and in Spanish: that the game cannot go on, what the place lacks, the file
// and what to do with it, the README by its file name and its section, and
// the data folder, the stage only as a detail; every character one the
// notice's font draws.
TEST(DataNotice, TheTextSaysTheGameCannotGoOnAndWhatToDo) {
    struct Lang {
        std::string lists, row, missing, refused, noRow, dir, noDir, stage;
    };
    const std::string readme = "Read README.md, section \"The game's data: what your disc gives\".\n",
                      leeme = "Lee README.md, apartado \"The game's data: what your disc gives\".\n";
    const Lang en = {
        "The game cannot go on here: this place has no characters, talks, exits or events, as its data file ",
        "The game cannot go on here: this place has no map, characters or events, as its data file ",
        " is missing.\nPut it in the data folder and restart.\n" + readme,
        " could not be used (the program's log says why).\nPut a good copy in the data folder and restart.\n" + readme,
        " has no line for it or",
        "Data folder: ",
        "This run has no data folder.",
        "\nStage %d (for a bug report).",
    };
    const Lang es = {
        "El juego no puede seguir: a este lugar le faltan personajes, conversaciones, salidas y eventos, porque su "
        "archivo de datos ",
        "El juego no puede seguir: a este lugar le faltan mapa, personajes y eventos, porque su archivo de datos ",
        " falta.\nPonlo en la carpeta de datos y reinicia el juego.\n" + leeme,
        " no se pudo usar (el registro dice la causa).\nPon uno bueno en la carpeta de datos y reinicia.\n" + leeme,
        " no lo incluye o",
        "Carpeta de datos: ",
        "El programa no tiene carpeta de datos.",
        "\nEscenario %d (para un informe de errores).",
    };
    const struct {
        int stage;
        bool knownRow, fileThere;
        const char* dataDir;
        // The parts in order: the opening, the file, how it failed, the folder.
        std::string Lang::*open;
        const char* file;
        std::string (*how)(const Lang&);
    } cases[] = {
        {780, true, false, "/d", &Lang::lists, "field/stages/s780.json", [](const Lang& l) { return l.missing; }},
        {506, true, true, "/d", &Lang::lists, "field/stages/s506.json", [](const Lang& l) { return l.refused; }},
        {210, false, false, "/home/p/data", &Lang::row, "field/stage_rows.txt",
         [](const Lang& l) { return l.missing; }},
        {210, false, true, "/d", &Lang::row, "field/stage_rows.txt",
         [](const Lang& l) { return l.noRow + l.refused; }},
        {785, false, false, nullptr, &Lang::row, "field/stage_rows.txt", [](const Lang& l) { return l.missing; }},
    };
    for (bool spanish : {false, true})
        for (const auto& c : cases) {
            SCOPED_TRACE(std::to_string(c.stage) + (spanish ? " in Spanish" : ""));
            const Lang& l = spanish ? es : en;
            char stage[80];
            snprintf(stage, sizeof stage, l.stage.c_str(), c.stage);
            const std::string want = l.*c.open + c.file + c.how(l) +
                                     (c.dataDir ? l.dir + c.dataDir : l.noDir) + stage;
            const std::string said = dataNoticeText(c.stage, c.knownRow, c.fileThere, c.dataDir, spanish);
            EXPECT_EQ(said, want);
            EXPECT_NE(said.find(spanish ? "Escenario " : "Stage "), 0u)
                << "a stage number means nothing to a player: it is no lead";
            // Nine lines of the 5x8 font (with a data folder of one line) are less
            // than half the picture.
            EXPECT_LE(frameNoticeLines(said.c_str()).size(), 9u) << "a notice that covers most of the picture";
            for (char ch : said) EXPECT_TRUE(ch == '\n' || (ch >= ' ' && ch <= '~')) << "not in the font: " << (int)ch;
        }
}

// The notice comes once a run, at the first stage without installed data,
// for its frames; a stage the catalogue does not hold (the hub, a number of
// no stage) says nothing.
TEST(DataNotice, ShownOnceARunAtTheFirstStageWithoutData) {
    std::vector<int32_t> bare;
    for (int i = 0; i < STAGE_MODULES && bare.size() < 2; i++)
        if (const StageCatalogRow* c = stageCatalogAt(i))
            if (!fieldDataStage(c->number) && !stageKnownRow(c->number)) bare.push_back(c->number);
    ASSERT_EQ(bare.size(), 2u);
    const std::string tmp = discTempDir("data_notice_once");
    {
        qzktest::EnvScope user("QZK_USER_DIR", tmp.c_str());
        qzktest::EnvScope data("QZK_DATA_DIR", (tmp + "/data").c_str());
        portPathsReset();
        dataNoticeReset();
        for (int32_t none : {(int32_t)STAGE_HUB_NUMBER, (int32_t)99999}) {
            dataNoticeStageStart(none);
            EXPECT_EQ(frameNoticeFramesLeft(), 0) << none;
        }
        dataNoticeStageStart(bare[0]);
        EXPECT_EQ(frameNoticeFramesLeft(), DATA_NOTICE_FRAMES);
        frameNoticeClear();
        dataNoticeStageStart(bare[1]);
        EXPECT_EQ(frameNoticeFramesLeft(), 0) << "said twice in a run";
        dataNoticeReset();
    }
    portPathsReset();
    discRemoveTree(tmp);
}

}  // namespace
