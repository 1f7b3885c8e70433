// What --validate-mod says of files the game passes over in silence, as a
// modder following the guide meets them over the whole-game disc: a config
// file of no tuning, a text file or language folder the text layer never
// opens, a picture the disc has no place for, a sound past its bank, a stage
// patch's character past the stage's list, a table value the range cuts;
// and the messages that name what is really wrong: a text whose English
// document was refused, a value that is not a text in mod.json, a number
// where a name is needed, a learner that is no partner form, a missing layer.
#include "fixtures/disc_builder.h"
#include "fixtures/game_disc.h"
#include "fixtures/mods_fixture.h"
#include "fixtures/png_fixture.h"
#include "fixtures/program_run.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const std::vector<FixRgba> kUnreadPal = {{0, 0, 0, 0}, {0, 0, 0, 255}, {200, 40, 40, 255}, {40, 200, 40, 255}};

class ModValidateUnread : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        dir = discTempDir("mod_validate_unread");
        GameDisc g;
        std::string err;
        ok = gameDiscBuildWhole(&g, dir + "/disc", &img, &err);
        why = err;
        files = g.dataFiles;
        const uint8_t* row = g.content.vaskrel.data() + 52 * 88;
        notAForm = row[0] | row[1] << 8;
        aForm = g.content.vaskrel[0] | g.content.vaskrel[1] << 8;
    }
    static void TearDownTestSuite() { discRemoveTree(dir); }

    void SetUp() override {
        ASSERT_TRUE(ok) << why;
        tmp = dir + "/" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
        mods = tmp + "/user/mods";
        for (const auto& f : files) put(tmp + "/user/data/" + f.first, f.second);
    }
    void TearDown() override { fs::remove_all(tmp); }

    static void put(const std::string& path, const std::string& text) {
        fs::create_directories(fs::path(path).parent_path());
        std::ofstream(path, std::ios::binary) << text;
    }
    static void put(const std::string& path, const std::vector<uint8_t>& bytes) {
        put(path, std::string(bytes.begin(), bytes.end()));
    }
    // A 16-bit mono WAV of a few samples.
    static std::string wav() {
        std::string w = "RIFF";
        auto u32 = [&](uint32_t v) { for (int i = 0; i < 4; i++) w.push_back(char(v >> (8 * i))); };
        auto u16 = [&](uint16_t v) { for (int i = 0; i < 2; i++) w.push_back(char(v >> (8 * i))); };
        u32(36 + 8);
        w += "WAVEfmt ";
        u32(16);
        u16(1), u16(1), u32(44100), u32(88200), u16(2), u16(16);
        w += "data";
        u32(8);
        w += std::string(8, '\x10');
        return w;
    }
    ProgramRun validate(const std::vector<std::string>& tool) {
        std::vector<std::string> args = {img.cue};
        args.insert(args.end(), tool.begin(), tool.end());
        return runProgram(tmp, "", args);
    }

    static std::string dir, why;
    static DiscImage img;
    static bool ok;
    static int notAForm, aForm;
    static std::vector<std::pair<std::string, std::string>> files;
    std::string tmp, mods;
};

std::string ModValidateUnread::dir, ModValidateUnread::why;
DiscImage ModValidateUnread::img;
bool ModValidateUnread::ok;
int ModValidateUnread::notAForm, ModValidateUnread::aForm;
std::vector<std::pair<std::string, std::string>> ModValidateUnread::files;

// Each file the game would pass over is named once, with what the game has
// instead; the files beside them that the game reads are not named, and a
// mod with only such warnings is still "ok".
TEST_F(ModValidateUnread, FilesTheGamePassesOverAreNamed) {
    const std::string m = modsFixtureAdd(mods, "quiet", R"({"format": "mod-v1", "version": "1.0.0"})");
    put(m + "/config/other.json", std::string(R"({"format": "other-v1"})"));
    put(m + "/config/Stage_Banner.json", std::string(R"({"format": "stage_banner-v1", "hold_frames": 60})"));
    put(m + "/text/xx/talk00.json", std::string("{}"));
    put(m + "/text/eng/junk.json", std::string("{}"));
    put(m + "/text/eng/stages.json", std::string(R"({"format": "stage-text-v1", "texts": {"hi": "Hi{fin}"}})"));
    put(m + "/text/notes.txt", std::string("notes"));
    put(m + "/images/screen/nosuch/00.png", fixIndexedPngOf(8, 2, kUnreadPal, [](int, int) { return 1; }));
    put(m + "/images/screen/tlogo01/05.png", fixIndexedPngOf(8, 2, kUnreadPal, [](int, int) { return 1; }));
    // A card pack's pictures and a menu screen's are replaced elsewhere.
    put(m + "/images/card/cardpak0/00.png", fixIndexedPngOf(8, 2, kUnreadPal, [](int, int) { return 1; }));
    put(m + "/images/screen/namedttm/00.png", fixIndexedPngOf(8, 2, kUnreadPal, [](int, int) { return 1; }));
    // The disc's BANK01 has samples 1 and 2 and packages 0 and 1, of one
    // record each.
    for (const char* f : {"vag_000.wav", "vag_002.wav", "vag_003.wav", "seq_0_00.wav", "seq_0_01.wav", "seq_1_00.wav",
                          "seq_2_00.wav"})
        put(m + "/audio/BANK01/" + f, wav());
    // Stage 200 has one character.
    put(m + "/stages/s200/stage.json",
        std::string(R"({"format": "stage-patch-v1", "actors": {"patch": [{"index": 0, "x": 40}, {"index": 1, "x": 40}],
        "remove": [5]}})"));
    put(m + "/tables/money_required.json",
        std::string(R"({"format": "money_required-v1", "rows": {"0": {"amount": "-99999"}, "1": {"amount": "*2"}}})"));
    ProgramRun r = validate({"--validate-mod", "quiet"});
    EXPECT_EQ(r.code, 0) << r.out << r.err;
    const std::string bank = " (data/audio/BANK01/sequences.json lists its records)\n";
    const std::string stage = " skipped: the stage's list has no actor here at this story progress (it has 1: index "
                              "0)\n";
    EXPECT_EQ(r.out,
              "validating 1 mod\nmod quiet (1.0.0, assets)\n"
              "  warning images/card/cardpak0/00.png is ignored: a card's face is cards/c<nnn>/face.png\n"
              "  warning images/screen/namedttm/00.png is ignored: the pictures of screen/namedttm are replaced by piece "
              "(menus/<screen>/, or stages/s<nnn>/objects/ for a stage's map objects)\n"
              "  warning images/screen/nosuch/00.png is ignored: the disc has no picture file screen/nosuch (data/images "
              "holds them by name)\n"
              "  warning images/screen/tlogo01/05.png is ignored: screen/tlogo01 has no picture 05 "
              "(data/images/screen/tlogo01 holds its pictures)\n"
              "  warning config/other.json is ignored (the config files are stage_banner.json and transitions.json)\n"
              "  warning text/eng/junk.json is ignored: the game has no text file of that name (data/text/eng/ holds each "
              "as the text export names it)\n"
              "  warning text/notes.txt is ignored (a text file is text/<language>/<file>.json)\n"
              "  warning text/xx/ is ignored: there is no language \"xx\" (the languages are eng, fra, ita, ger, spa and "
              "es-419)\n"
              "  warning tables/money_required.json row 0 field \"amount\": \"-99999\" makes -99199, which is outside 0 "
              "to 9999999; the game keeps 0 and the rest is ignored\n"
              "  warning audio/BANK01/seq_0_01.wav ignored: bank BANK01 has no record 1 in package 0" + bank +
              "  warning audio/BANK01/seq_2_00.wav ignored: bank BANK01 has no record 0 in package 2" + bank +
              "  warning audio/BANK01/vag_000.wav ignored: bank BANK01 has samples 1 to 2 (vag_001.wav to vag_002.wav)\n"
              "  warning audio/BANK01/vag_003.wav ignored: bank BANK01 has samples 1 to 2 (vag_001.wav to vag_002.wav)\n"
              "  warning stages/s200/stage.json: stage 200 actor 1" + stage +
              "  warning stages/s200/stage.json: stage 200 actor 5" + stage +
              "  ok (with warnings)\n"
              "summary: 1 mod, 0 with errors, 0 errors, 15 warnings, 0 skipped\n")
        << r.err;
}

// A stage patch's character index is held to the characters the installed
// field lists give the stage, as the game sets it up, whether or not the
// stage data was written while those lists were there: a start without them
// writes the stage with none and a later start keeps that file. Stage 200
// has one character: index 0 is patched, index 1 and removal 5 are not.
TEST_F(ModValidateUnread, AStagePatchIndexIsHeldToTheInstalledCharacters) {
    struct Case {
        const char* name;
        bool firstStartWithoutFieldLists;
    };
    const Case cases[] = {
        {"stage data written with the field lists", false},
        {"stage data written before the field lists were there", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(tmp + "/user");
        for (const auto& f : files)
            if (!c.firstStartWithoutFieldLists || f.first.rfind("field/", 0) != 0) put(tmp + "/user/data/" + f.first, f.second);
        ProgramRun first = validate({"--validate-mods"});
        ASSERT_TRUE(fs::exists(tmp + "/user/data/stages/s200/stage.json")) << first.out << first.err;
        for (const auto& f : files) put(tmp + "/user/data/" + f.first, f.second);
        const std::string m = modsFixtureAdd(mods, "moves", R"({"format": "mod-v1", "version": "1.0.0"})");
        put(m + "/stages/s200/stage.json",
            std::string(R"({"format": "stage-patch-v1", "actors": {"patch": [{"index": 0, "x": 40}, {"index": 1, "x": 40}],
            "remove": [5]}})"));
        ProgramRun r = validate({"--validate-mod", "moves"});
        EXPECT_EQ(r.code, 0) << r.out << r.err;
        const std::string past = " skipped: the stage's list has no actor here at this story progress (it has 1: "
                                 "index 0)\n";
        EXPECT_EQ(r.out,
                  "validating 1 mod\nmod moves (1.0.0, assets)\n"
                  "  warning stages/s200/stage.json: stage 200 actor 1" + past +
                  "  warning stages/s200/stage.json: stage 200 actor 5" + past +
                  "  ok (with warnings)\n"
                  "summary: 1 mod, 0 with errors, 0 errors, 2 warnings, 0 skipped\n")
            << r.err;
    }
}

// A text file is read as JSON by the validation: one that does not parse,
// or gives a key twice, is an error with its line and column, and the exit
// code says so; a "file" in either case that names the document's own file
// is not named. A "file" that names another of the game's files (another
// file's export copied) is said. The two that parse name one entry of the
// disc's file's 120, which the game refuses as it builds them.
TEST_F(ModValidateUnread, ATextFileThatIsNotJsonIsAnErrorWithItsPlace) {
    const std::string m = modsFixtureAdd(mods, "words", R"({"format": "mod-v1", "version": "1.0.0"})");
    put(m + "/text/eng/estalk00.json",
        std::string("{\"format\": \"text-v1\", \"strings\": [\n  {\"index\": 0, \"text\": \"a\"}\n  {\"index\": 1, "
                    "\"text\": \"b\"}]}"));
    put(m + "/text/eng/esitmnam.json",
        std::string("{\"strings\": [{\"index\": 0,\n \"text\": \"a\", \"text\": \"b\"}]}"));
    put(m + "/text/fra/fssystem.json", std::string("not json"));
    put(m + "/text/ger/dssystem.json",
        std::string(R"({"file": "dssystem.bin", "strings": [{"index": 0, "text": "Gut"}]})"));
    put(m + "/text/spa/sssystem.json",
        std::string(R"({"file": "ESSYSTEM.BIN", "strings": [{"index": 0, "text": "Bien"}]})"));
    ProgramRun r = validate({"--validate-mod", "words"});
    EXPECT_EQ(r.code, 1) << r.out << r.err;
    EXPECT_EQ(r.out,
              "validating 1 mod\nmod words (1.0.0, assets)\n"
              "  error   text/eng/esitmnam.json rejected: JSON: the key \"text\" is given twice at line 2, column 15\n"
              "  error   text/eng/estalk00.json rejected: JSON: expected ',' or ']' at line 3, column 3\n"
              "  error   text/fra/fssystem.json rejected: JSON: expected '{' at line 1, column 1\n"
              "  warning text/spa/sssystem.json: its \"file\" is \"ESSYSTEM.BIN\", but the game takes the document "
              "for SSSYSTEM.BIN, the file its name gives (\"file\" is not read)\n"
              "  error   text/ger/dssystem.json rejected: entry count 1 differs from the disc's 120\n"
              "  error   text/spa/sssystem.json rejected: entry count 1 differs from the disc's 120\n"
              "summary: 1 mod, 1 with errors, 5 errors, 1 warning, 0 skipped\n")
        << r.err;
}

// A text file is built over the disc's file as the game builds it when it
// opens it: the data folder's copy passes, and one the game would refuse
// (an index past the file's, a document that names only some entries) is an
// error with the reader's reason, in every language, es-419 too (built over
// the Spanish file), and the exit code says so.
TEST_F(ModValidateUnread, ATextFileTheGameRefusesIsAnError) {
    ASSERT_EQ(validate({"--export-all"}).code, 0);
    const auto copy = [this](const char* lang) {
        std::ifstream in(tmp + "/user/data/text/" + lang + "/" + (lang[0] == 'e' ? "e" : "s") + "stalk01.json",
                         std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const auto past = [](std::string doc) {
        const size_t at = doc.find("\"index\": 0");
        return at == std::string::npos ? doc : doc.replace(at, 10, "\"index\": 99999");
    };
    const std::string eng = copy("eng"), spa = copy("spa");
    ASSERT_NE(eng.find("\"index\": 0"), std::string::npos) << eng;
    ASSERT_NE(spa.find("\"index\": 0"), std::string::npos) << spa;
    const struct Case {
        const char* name;
        const char* rel;
        std::string doc, said;
    } cases[] = {
        {"whole", "text/eng/estalk01.json", eng, ""},
        {"index_past", "text/eng/estalk01.json", past(eng),
         "  error   text/eng/estalk01.json rejected: part=-1 index=99999: index out of range (0.."},
        {"es419_past", "text/es-419/sstalk01.json", past(spa),
         "  error   text/es-419/sstalk01.json rejected: part=-1 index=99999: index out of range (0.."},
        {"some_entries", "text/eng/estalk01.json",
         R"({"format": "text-v1", "strings": [{"index": 0, "text": "a"}]})",
         "  error   text/eng/estalk01.json rejected: entry count 1 differs from the disc's "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string m = modsFixtureAdd(mods, c.name, R"({"format": "mod-v1", "version": "1.0.0"})");
        put(m + "/" + c.rel, c.doc);
        const ProgramRun r = validate({"--validate-mod", c.name});
        EXPECT_EQ(r.code, c.said.empty() ? 0 : 1) << r.out << r.err;
        EXPECT_EQ(r.out.find("  skipped"), std::string::npos) << r.out;
        if (c.said.empty())
            EXPECT_NE(r.out.find("\n  ok\n"), std::string::npos) << r.out;
        else
            EXPECT_EQ(r.out.find(c.said), r.out.find("\n  ") + 1) << r.out;
        fs::remove_all(m);
    }
}

// The lines that follow a fault name the fault: a text of a refused English
// document, a mod.json value that is no text or too large, a form or partner
// given by number, a learner that is no partner form, a new stage without its
// floor.
TEST_F(ModValidateUnread, MessagesNameWhatIsWrong) {
    modsFixtureAdd(mods, "numbered", R"({"format": "mod-v1", "version": 1})");
    modsFixtureAdd(mods, "large", R"({"format": "mod-v1", "version": "12345678901"})");
    const std::string w = modsFixtureAdd(mods, "words", R"({"format": "mod-v1", "version": "1.0.0"})");
    put(w + "/text/eng/stages.json",
        std::string(R"({"format": "stage-text-v1", "texts": {"hi": "Hello{fin}", "Bad": "x{fin}"}})"));
    put(w + "/text/spa/stages.json", std::string(R"({"format": "stage-text-v1", "texts": {"hi": "Hola{fin}"}})"));
    put(w + "/stages/s200/stage.json",
        std::string(R"({"format": "stage-patch-v1", "actors": {"patch": [{"index": 0, "talks": [{"text": "words:hi"}]}]}})"));
    put(w + "/stages/pier/stage.json",
        std::string(R"({"format": "stage-new-v1", "start": {"x": 48, "y": 176, "dir": 6}})"));
    put(w + "/stages/pier/background.png", fixIndexedPngOf(384, 256, kUnreadPal, [](int, int) { return 1; }));
    const std::string c =
        modsFixtureAdd(mods, "learners", R"({"format": "mod-v1", "version": "1.0.0", "kind": "content"})");
    put(c + "/content/techs.json",
        R"({"format": "techs-v1", "new": {"zap": {"base": 3, "name": {"eng": "Zap"}, "learnedBy": {")" +
            std::to_string(notAForm) + R"(": {"slot": 1, "level": 5}}}}})");
    put(c + "/content/teams.json",
        std::string(R"({"format": "teams-v1", "new": {"tt": {"base": 1, "name": {"eng": "T"}, "partners": [3, 1, 0]}}})"));
    put(c + "/partners/pp/partner.json",
        std::string(R"({"format": "partners-partner-v1", "base": 2, "title": {"eng": "P"}, "firstForm": 78})"));
    ProgramRun r = validate({"--validate-mods"});
    EXPECT_EQ(r.code, 1) << r.out << r.err;
    const std::string n = std::to_string(notAForm);
    EXPECT_EQ(r.out,
              "validating 4 mods\nmod large\n"
              "  error   mod.json: bad \"version\" \"12345678901\" (too large: each number is 100000000 at most; "
              "digits and dots, like 1.2.0)\n"
              "mod learners (1.0.0, content)\n"
              "  error   content/techs.json tech \"learners:zap\" learnedBy " + n + " rejected: " + n +
              " is not a partner form (only the partner forms of the creature table learn techniques; "
              "data/content/vaskrel.json gives each creature's \"kind\")\n"
              "  error   partners/pp/partner.json partner \"learners:pp\" field \"firstForm\" rejected: a number is not "
              "read here; name the form \"qzk:vaskrel/78\" (or \"<mod>:<key>\" of a vaskrel/<key>/ folder)\n"
              "  error   partners/pp/partner.json partner \"learners:pp\" rejected: its \"firstForm\" was refused (its own "
              "line says why)\n"
              "  error   content/teams.json team \"learners:tt\" field \"partners\" rejected: entry 1 is a number, which "
              "is not read here; name the partner \"qzk:partner/3\" (or \"<mod>:<key>\" of a partners/<key>/ folder)\n"
              "mod numbered\n"
              "  error   mod.json: bad \"version\" 1 (a text in quotes: digits and dots, like 1.2.0)\n"
              "mod words (1.0.0, assets)\n"
              "  error   stages/pier/floor.png rejected: there is no such file (a new stage needs background.png and "
              "floor.png)\n"
              "  error   text/eng/stages.json rejected: \"Bad\" is not a valid name (a-z, 0-9, _ - /)\n"
              "  error   text: \"words:hi\" has no English text (text/eng/stages.json was refused whole): a patch that "
              "names it is rejected\n"
              "  error   stages/s200/stage.json rejected: \"actors\" patch 0 (index 0) \"talks\" talk 0: the text \"words:hi\" has no English text: "
              "the mod's text/eng/stages.json was refused whole (its own line says why)\n"
              "summary: 4 mods, 4 with errors, 10 errors, 0 warnings, 0 skipped\n")
        << r.err;
}

// A line that follows a refusal names the refusal, and nothing is said to be
// left unchecked or read that is not: each mod of the table is one case,
// with the whole of its part of the report.
TEST_F(ModValidateUnread, FollowOnLinesSayWhatReallyHappened) {
    struct Case {
        const char* mod;
        const char* kind;
        std::vector<std::pair<std::string, std::string>> files;
        std::string lines;  // the mod's findings, up to its "ok" or the next mod
    };
    const std::string notForm = "qzk:vaskrel/" + std::to_string(notAForm);
    const std::string form = R"(, "firstForm": "qzk:vaskrel/)" + std::to_string(aForm) + "\"}";
    const std::string partner = R"({"format": "partners-partner-v1", "base": 2, "title": {"eng": "P"})";
    const std::string formRefused = R"(rejected: not a partner form (an original "qzk:vaskrel/<id>" or "<mod>:<key>" of )"
                                    "a vaskrel/<key>/ folder)\n";
    const std::string team = R"({"format": "teams-v1", "new": {"tt": {"base": 1, "name": {"eng": "T"}, "partners": )";
    const std::string notPartner = "is not a partner (an original \"qzk:partner/<n>\" or a \"<mod>:<key>\" of a "
                                   "partners/<key>/ folder)\n";
    const std::string pieces = "data/menus/ holds a folder for each, with its menu.json)\n";
    const std::vector<Case> cases = {
        // A firstForm given and refused is not said to be missing.
        {"formbad", "content",
         {{"partners/pp/partner.json", partner + R"(, "firstForm": ")" + notForm + "\"}"}},
         "  error   partners/pp/partner.json partner \"formbad:pp\" field \"firstForm\" " + formRefused +
             "  error   partners/pp/partner.json partner \"formbad:pp\" rejected: its \"firstForm\" was refused (its "
             "own line says why)\n"},
        {"formnone", "content",
         {{"partners/pn/partner.json", partner + "}"}},
         "  error   partners/pn/partner.json partner \"formnone:pn\" rejected: it needs a \"firstForm\" (a partner "
         "form)\n"},
        // A team names the partner that was refused; one of no folder, or
        // of a folder of another case, is no partner.
        {"teamref", "content",
         {{"partners/qq/partner.json", partner + R"(, "firstForm": ")" + notForm + "\"}"},
          {"partners/ok/partner.json", partner + form},
          {"content/teams.json", team + R"(["teamref:ok", "teamref:qq", "qzk:partner/0"]}}})"}},
         "  error   partners/qq/partner.json partner \"teamref:qq\" field \"firstForm\" " + formRefused +
             "  error   partners/qq/partner.json partner \"teamref:qq\" rejected: its \"firstForm\" was refused (its "
             "own line says why)\n"
             "  error   content/teams.json team \"teamref:tt\" field \"partners\" rejected: entry 2, partner "
             "\"teamref:qq\", was refused (its own line says why)\n"},
        {"teamnone", "content",
         {{"partners/fine/partner.json", partner + form},
          {"content/teams.json", team + R"(["teamnone:fine", "qzk:partner/0", "teamnone:FINE"]}}})"}},
         "  error   content/teams.json team \"teamnone:tt\" field \"partners\" rejected: entry 3 " + notPartner},
        // A partner folder of a mod that is not a content mod is never read,
        // so nothing of it was refused.
        {"teamthere", "content",
         {{"content/teams.json", team + R"(["qzk:partner/1", "assetsmod:rr", "qzk:partner/0"]}}})"}},
         "  error   content/teams.json team \"teamthere:tt\" field \"partners\" rejected: entry 2 " + notPartner},
        {"assetsmod", "assets", {{"partners/rr/partner.json", partner + form}},
         "  warning partners/rr/partner.json is ignored: this mod's kind is \"assets\" (set \"kind\": \"content\" in "
         "mod.json)\n"},
        // Only what the validation does not read is said to be unchecked.
        {"textstages", "assets",
         {{"text/eng/stages.json", R"({"format": "stage-text-v1", "texts": {"hi": "Hi{fin}"}})"}}, ""},
        {"textempty", "assets", {{"text/", ""}}, ""},
        {"textgame", "assets",
         {{"text/eng/stages.json", R"({"format": "stage-text-v1", "texts": {"hi": "Hi{fin}"}})"},
          {"text/fra/FSTALK00.json", R"({"file": "FSTALK00.BIN", "format": "text-v1", "strings": []})"}},
         "  error   text/fra/FSTALK00.json rejected: entry count 0 differs from the disc's 120\n"},
        {"textunread", "assets",
         {{"text/xx/estalk00.json", "{}"}, {"text/eng/estalk00.json/a.json", "{}"}},
         "  warning text/eng/estalk00.json/ is ignored: the game has no text file of that name (data/text/eng/ holds "
         "each as the text export names it)\n"
         "  warning text/xx/ is ignored: there is no language \"xx\" (the languages are eng, fra, ita, ger, spa and "
         "es-419)\n"},
        // A menus/ folder is a screen's, found without regard to case.
        {"menunone", "assets",
         {{"menus/nosuch/f000p00.png", "x"}, {"menus/STMenu/menu.json", "{}"}},
         "  warning menus/nosuch/ ignored: the game has no menu screen \"nosuch\" (" + pieces},
        // A screen's name typed wrong is named with the screen it is nearest to.
        {"menutypo", "assets", {{"menus/stmnu/f000p00.png", "x"}},
         "  warning menus/stmnu/ ignored: the game has no menu screen \"stmnu\" (did you mean \"stmenu\"?)\n"},
    };
    for (const Case& k : cases) {
        const std::string m = modsFixtureAdd(
            mods, k.mod, std::string(R"({"format": "mod-v1", "version": "1.0.0", "kind": ")") + k.kind + "\"}");
        for (const auto& f : k.files) {
            if (f.first.back() == '/')
                fs::create_directories(m + "/" + f.first);
            else
                put(m + "/" + f.first, f.second);
        }
    }
    ProgramRun r = validate({"--validate-mods"});
    for (const Case& k : cases) {
        const std::string head = std::string("mod ") + k.mod + " (1.0.0, " + k.kind + ")\n";
        const size_t at = r.out.find(head);
        ASSERT_NE(at, std::string::npos) << k.mod << "\n" << r.out;
        const size_t end = std::min(r.out.find("\nmod ", at + 1), r.out.find("\nsummary: ", at));
        const bool errors = k.lines.find("  error") != std::string::npos;
        const std::string ok = errors ? "" : k.lines.find("  warning") != std::string::npos ? "  ok (with warnings)\n"
                                                                                               : "  ok\n";
        EXPECT_EQ(r.out.substr(at, end + 1 - at), head + k.lines + ok) << k.mod << "\n" << r.err;
    }
    EXPECT_NE(r.out.find(" 0 skipped\n"), std::string::npos) << r.out;
}

// What a mod gives where the game never reads it, or what stands in a file's
// place and is no file, is named with what it is, each case a mod checked
// as its modder would check it: the file at the mod's root that belongs in
// content/, a folder in content/, a file beside a stage's own; a pipe or a
// folder where a picture or a new stage's document should be is refused as
// the damaged picture is, never waited on.
TEST_F(ModValidateUnread, WhatTheGameNeverReadsIsNamedWithWhatItIs) {
    struct Case {
        const char* mod;
        const char* kind;
        std::vector<std::pair<std::string, std::string>> files;  // "|" a pipe, "/" a folder
        std::string lines;                                      // the mod's findings
    };
    const auto png = [](int w, int h) {
        const std::vector<uint8_t> b = fixIndexedPngOf(w, h, kUnreadPal, [](int, int) { return 1; });
        return std::string(b.begin(), b.end());
    };
    const std::string start = R"({"format": "stage-new-v1", "start": {"x": 10, "y": 10}})";
    const std::vector<std::pair<std::string, std::string>> pier = {
        {"stages/pier/stage.json", start},
        {"stages/pier/background.png", png(128, 128)},
        {"stages/pier/floor.png", png(128, 128)}};
    auto with = [&](std::vector<std::pair<std::string, std::string>> f,
                    std::vector<std::pair<std::string, std::string>> more) {
        f.insert(f.end(), more.begin(), more.end());
        return f;
    };
    const std::string picture = "images/screen/tlogo01/00.png";
    const std::vector<Case> cases = {
        {"rootitems", "content",
         {{"items.json", R"({"format": "items-v1"})"}},
         "  warning items.json at the mod's root is never read (did you mean content/items.json?)\n"},
        {"contentstages", "content",
         {{"content/stages/pier/stage.json", start}},
         "  warning content/stages/ is never read (a stage is stages/<name>/ beside content/, e.g. "
         "stages/pier/stage.json)\n"},
        {"stagereadme", "assets",
         with(pier, {{"stages/pier/readme.txt", "notes"}, {"stages/pier/extra/", ""}, {"stages/s200/notes.txt", "n"}}),
         "  warning stages/pier/extra/ is never read (a new stage's folder holds stage.json, background.png, "
         "floor.png, triggers.png and areas.png)\n"
         "  warning stages/pier/readme.txt is never read (a new stage's folder holds stage.json, background.png, "
         "floor.png, triggers.png and areas.png)\n"
         "  warning stages/s200/notes.txt ignored: only objects/, tiles/ and stage.json of a stage folder are read\n"},
        // The files the readers take, in any case, are not named.
        {"stagecase", "assets",
         {{"stages/pier/Stage.json", start},
          {"stages/pier/BACKGROUND.png", png(128, 128)},
          {"stages/pier/Floor.PNG", png(128, 128)}},
         ""},
        {"picturepipe", "assets", {{picture, "|"}}, "  error   " + picture + " refused: Is a named pipe, not a file\n"},
        {"picturefolder", "assets", {{picture + "/", ""}}, "  error   " + picture + " refused: Is a directory\n"},
        {"picturebad", "assets", {{picture, "not a png"}}, "  error   " + picture + " rejected: not a PNG file\n"},
        {"stagepipe", "assets", with({{"stages/pier/stage.json", "|"}}, {pier.begin() + 1, pier.end()}),
         "  error   stages/pier/stage.json rejected: Is a named pipe, not a file\n"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.mod);
        fs::remove_all(mods);
        const std::string m = modsFixtureAdd(
            mods, k.mod, std::string(R"({"format": "mod-v1", "version": "1.0.0", "kind": ")") + k.kind + "\"}");
        for (const auto& f : k.files) {
            const std::string path = m + "/" + f.first;
            fs::create_directories(fs::path(path).parent_path());
            if (f.first.back() == '/')
                fs::create_directories(path);
            else if (f.second == "|")
                ASSERT_EQ(mkfifo(path.c_str(), 0600), 0) << path;
            else
                put(path, f.second);
        }
        const ProgramRun r = validate({"--validate-mod", k.mod});
        const bool errors = k.lines.find("  error") != std::string::npos;
        const bool warnings = k.lines.find("  warning") != std::string::npos;
        EXPECT_EQ(r.code, errors ? 1 : 0) << r.out << r.err;
        const std::string head = std::string("mod ") + k.mod + " (1.0.0, " + k.kind + ")\n";
        const size_t at = r.out.find(head);
        ASSERT_NE(at, std::string::npos) << r.out;
        const size_t end = r.out.find("\nsummary: ", at);
        EXPECT_EQ(r.out.substr(at, end + 1 - at),
                  head + k.lines + (errors ? "" : warnings ? "  ok (with warnings)\n" : "  ok\n"))
            << r.err;
    }
}

}  // namespace
