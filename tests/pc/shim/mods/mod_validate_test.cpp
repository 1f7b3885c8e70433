// The mod validator over fixture mods: the whole report for a set of mods
// with every kind of static finding and classified log lines, a single
// target, the classification rules, shared partner art and the exit codes.
#include "pc/mod_validate.h"

#include "pc/file_limits.h"
#include "pc/mod_tools.h"
#include "pc/mods.h"
#include "pc/table_mods.h"

#include "pc/shim/codec_tools.h"
#include "fixtures/mods_fixture.h"
#include "fixtures/media_files.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using codec_test::TempDir;

std::vector<std::string> gLog;  // what the run writes while the log is captured

void run(void*) {
    for (const std::string& line : gLog) fprintf(stderr, "%s\n", line.c_str());
}
int discHas(void*, const char* path) { return std::string(path) == "AAA/DAT/REAL.BIN"; }
int spriteKind(void*, const char* folder) {
    const std::string f = folder;
    return f == "p001play" ? 1 : f == "tovrik_f" ? 2 : 0;
}
int original(void*, const char* key) { return std::string(key) == "tovrik"; }
int training(void*, const char* name) { return std::string(name) == "sprint"; }
int edited(void*, const char*) { return 0; }

class ModValidate : public ::testing::Test {
  protected:
    TempDir dir;
    std::string root;
    ModToolsLayers layers = {run,     discHas, "config,content,cards,vaskrel,tables,images,menus,partners,audio,video,stages,sprites",
                             nullptr, spriteKind, original, training, edited};

    void SetUp() override {
        root = dir.file("mods");
        gLog.clear();
    }
    void TearDown() override { modsFixtureReset(); }
    void put(const std::string& rel, const std::string& text = "x") {
        const std::string p = root + "/" + rel;
        std::filesystem::create_directories(std::filesystem::path(p).parent_path());
        std::ofstream(p) << text;
    }
    void folder(const std::string& rel) { std::filesystem::create_directories(root + "/" + rel); }
    std::string validate(const char* target, int* code, const ModToolsLayers* l) {
        modsFixtureInit(root, {});
        modToolsCaptureBegin();
        FILE* out = tmpfile();
        *code = modToolsValidate(target, nullptr, l, out);
        std::string text;
        rewind(out);
        char buf[4096];
        for (size_t n; (n = fread(buf, 1, sizeof buf, out)) > 0;) text.append(buf, n);
        fclose(out);
        return text;
    }
    std::string validate(const char* target, int* code) { return validate(target, code, &layers); }

    // Mods a (assets, with faults of every kind), b (content, sharing a's
    // partner art), c (no mod.json) and d (a broken mod.json).
    void fixtureMods() {
        put("a/mod.json", R"({"format": "mod-v1", "version": "1.2.0", "versoin": "1", "kind": "assets"})");
        folder("a/tabels");
        folder("a/xyz");
        folder("a/tools");
        put("a/files/dat/foo.bin");
        put("a/files/dat/real.bin");
        put("a/text/eng/x.json");
        put("a/tables/notes.txt");
        put("a/cards/c999/card.json");
        folder("a/cards/bee");
        put("a/cards/c012/face.png");
        put("a/vaskrel/brambit.json");
        folder("a/vaskrel/newt/model");
        put("a/vaskrel/d003/vaskrel.json");
        put("a/partners/quellit/portrait.png");
        put("a/partners/quellit/Icon.PNG/x");
        put("a/partners/quellit/portait.png");
        put("a/partners/tovrik/partner.json");
        put("a/partners/lone/portrait.png");
        put("a/partners/lone/training/sprint/x.png");
        put("a/partners/lone/training/nap/training.json");
        put("a/images/FIELD/SPRT/x.png");
        put("a/sprites/P001PLAY/sprite.json");
        put("a/sprites/P001PLAY/01.png");
        put("a/sprites/P001PLAY/..01.png");
        put("a/sprites/P001PLAY/.DS_Store");
        put("a/sprites/tovrik_f/000.png");
        put("a/sprites/q123abcd/sprite.json");
        put("a/stages/s330.json");
        put("a/content/cards.json");
        put("a/content/itemz.json");
        put("b/mod.json", R"({"format": "mod-v1", "version": "2.0.0", "kind": "content"})");
        put("b/partners/quellit/partner.json", "{}");
        put("b/partners/quellit/portrait.png");
        put("b/partners/quellit/field/readme.txt");
        folder("c");
        put("d/mod.json", "{");
        gLog = {
            "[files] mods/a/files/X rejected: empty file",
            "[audio] bank 3 skipped: no such bank",
            "[tables] money_required patched by mods/a (1 rows), 0 failed",
            "[mods] a rejected: nothing",
            "[video] b: x.avi ignored: only <NAME>.avi files are read",
            "[images] " + root + "/a/images/foo.png rejected: too wide",
            // Refused, though its reason holds a warning's words.
            "[models] " + root + "/a/vaskrel/mole/model/model.json model \"a:mole\" rejected: motion slot 0: the "
                                 "glTF has no animation \"walk\"",
            // Kept, with a warning of its own.
            "[models] " + root + "/a/vaskrel/mole/model/model.gltf model \"a:mole\" warning: 42 bones",
            "no channel rejected",
        };
    }
};

TEST_F(ModValidate, ReportOfEveryMod) {
    fixtureMods();
    int code = -1;
    const std::string out = validate(nullptr, &code);
    EXPECT_EQ(code, 1);
    const std::string want =
        "validating 4 mods\n"
        "mod a (1.2.0, assets)\n"
        "  warning mod.json key \"versoin\" is ignored (did you mean \"version\"?)\n"
        "  error   files/dat/foo.bin rejected: no such file on the disc (looked for AAA/DAT/FOO.BIN)\n"
        "  warning folder tabels/ is never read (did you mean tables/?)\n"
        "  warning folder xyz/ is never read\n"
        "  warning tables/notes.txt is ignored (a patch is tables/<table>.json)\n"
        "  warning stages/s330.json is ignored (a stage patch is stages/s<stage number>/stage.json, e.g. "
        "stages/s330/stage.json)\n"
        "  warning cards/bee is ignored: it has no card.json (a new card is cards/<card>/card.json, face.png optional; "
        "an original card's folder is c<nnn>, e.g. c012)\n"
        "  warning cards/c999 has no face.png (it is ignored)\n"
        "  warning cards/c999 is not a card of the disc (the original cards are c001 to c316)\n"
        "  warning cards/c999/card.json is never read (an original card's folder only replaces its face.png; a new card "
        "needs another folder name)\n"
        "  warning vaskrel/brambit.json is ignored (a Vaskrel is a folder: vaskrel/<key>/vaskrel.json and model/, e.g. "
        "vaskrel/brambit/vaskrel.json)\n"
        "  warning vaskrel/d003/vaskrel.json is ignored: this mod's kind is \"assets\" (set \"kind\": \"content\" in "
        "mod.json)\n"
        "  warning vaskrel/newt/model/ has no model.json (it is ignored)\n"
        "  warning partners/lone/training/nap is ignored: no training is called that (the folders of an exported "
        "data/partners/<name>/training/ are the names)\n"
        "  warning partners/lone/training/sprint has no training.json (it is ignored)\n"
        "  warning partners/lone is ignored: it is not an original partner's folder and no active mod has a "
        "partners/lone/partner.json\n"
        "  warning partners/quellit/Icon.PNG is ignored: it must be a file\n"
        "  warning partners/quellit/portait.png is ignored (did you mean portrait.png?)\n"
        "  warning partners/tovrik/partner.json is never read (an original partner's folder only replaces its art; a new "
        "partner needs another folder name)\n"
        "  warning folder images/FIELD/SPRT/ is never read (the frames of an original sprite are sprites/<name>/NNN.png, "
        "e.g. sprites/p001play/000.png)\n"
        "  warning sprites/P001PLAY/..01.png is ignored (a frame of an original sprite is NNN.png, the entry's number "
        "with 3 digits)\n"
        "  warning sprites/P001PLAY/01.png is ignored (a frame of an original sprite is NNN.png, the entry's number with "
        "3 digits)\n"
        "  warning sprites/P001PLAY/sprite.json is ignored: p001play is an original sprite, so only its frames (000.png, "
        "001.png...) are read (a new sprite needs another name)\n"
        "  warning sprites/q123abcd is read as a new sprite: the disc has no original sprite with that name (an "
        "original's folder is its disc name, e.g. p001play)\n"
        "  warning sprites/tovrik_f is ignored: that is the follower of an original partner (put its frames in "
        "partners/<name>/field/)\n"
        "  warning content/ is ignored: this mod's kind is \"assets\" (set \"kind\": \"content\" in mod.json)\n"
        "  warning content/cards.json is never read (a card is cards/<card>/card.json and face.png, e.g. "
        "cards/bee/card.json)\n"
        "  warning content/itemz.json is ignored (did you mean content/items.json?)\n"
        "  warning text/eng/x.json is ignored: the game has no text file of that name (data/text/eng/ holds each as "
        "the text export names it)\n"
        "  error   mods/a/files/X rejected: empty file\n"
        "  error   images/foo.png rejected: too wide\n"
        "  error   vaskrel/mole/model/model.json model \"a:mole\" rejected: motion slot 0: the glTF has no animation "
        "\"walk\"\n"
        "  warning vaskrel/mole/model/model.gltf model \"a:mole\": 42 bones\n"
        "mod b (2.0.0, content)\n"
        "  warning partners/quellit/field/ is ignored: it has no sprite.json (the follower of a new partner is a "
        "sprite)\n"
        "  warning x.avi ignored: only <NAME>.avi files are read\n"
        "  ok (with warnings)\n"
        "mod c\n"
        "  error   no readable mod.json\n"
        "mod d\n";
    ASSERT_EQ(out.substr(0, want.size()), want) << out;
    const std::string rest = out.substr(want.size());
    EXPECT_EQ(rest.rfind("  error   mod.json: ", 0), 0u) << rest;
    EXPECT_EQ(rest.find("mod.json: mod.json"), std::string::npos) << rest;
    EXPECT_NE(rest.find("\nnot tied to a mod\n  note    [audio] bank 3 skipped: no such bank\n"), std::string::npos)
        << rest;
    EXPECT_EQ(rest.find("0 failed"), std::string::npos);
    EXPECT_EQ(rest.find("no channel"), std::string::npos);
    EXPECT_NE(rest.find("summary: 4 mods, 3 with errors, 6 errors, 31 warnings, 0 skipped\n"),
              std::string::npos)
        << rest;
}

TEST_F(ModValidate, OneTargetKeepsItsOwnLines) {
    fixtureMods();
    int code = -1;
    std::string out = validate("b", &code);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(out,
              "validating 1 mod\n"
              "mod b (2.0.0, content)\n"
              "  warning partners/quellit/field/ is ignored: it has no sprite.json (the follower of a new partner is a "
              "sprite)\n"
              "  warning x.avi ignored: only <NAME>.avi files are read\n"
              "  ok (with warnings)\n"
              "summary: 1 mod, 0 with errors, 0 errors, 2 warnings, 0 skipped\n");
    // Both mods hold files in quellit's folder, but the partner's readers
    // take none of them: the folder is shared by no one.
    out = validate("a", &code);
    EXPECT_EQ(code, 1);
    EXPECT_EQ(out.find("is shared by"), std::string::npos) << out;
    EXPECT_EQ(out.find("x.avi"), std::string::npos);
    EXPECT_EQ(out.find("not tied"), std::string::npos);

    out = validate("zz", &code);
    EXPECT_EQ(code, 2);
    EXPECT_EQ(out, "validate: no mod called \"zz\" (--list-mods shows what is installed)\n");
}

TEST_F(ModValidate, CleanModsAndTheDisclessRun) {
    put("e/mod.json", R"({"format": "mod-v1", "version": "1.0.0"})");
    put("e/files/dat/foo.bin");
    int code = -1;
    EXPECT_EQ(validate(nullptr, &code),
              "validating 1 mod\nmod e (1.0.0, assets)\n  error   files/dat/foo.bin rejected: no such file on the disc (looked for "
              "AAA/DAT/FOO.BIN)\nsummary: 1 mod, 1 with errors, 1 error, 0 warnings, 0 skipped\n");
    EXPECT_EQ(code, 1);
    EXPECT_EQ(validate("e", &code, nullptr),
              "validating 1 mod\nmod e (1.0.0, assets)\n  skipped files/ not checked: needs the disc (run with the disc "
              "image)\n  ok\nsummary: 1 mod, 0 with errors, 0 errors, 0 warnings, 1 skipped\n");
    EXPECT_EQ(code, 0);
    std::filesystem::remove_all(root + "/e/files");
    EXPECT_EQ(validate("e", &code), "validating 1 mod\nmod e (1.0.0, assets)\n  ok\nsummary: 1 mod, 0 with errors, 0 "
                                   "errors, 0 warnings, 0 skipped\n");
    EXPECT_EQ(code, 0);
    // A name differing only in case from another mod's.
    put("E2/mod.json", R"({"format": "mod-v1"})");
    put("e2/mod.json", R"({"format": "mod-v1"})");
    const std::string out = validate(nullptr, &code);
    EXPECT_NE(out.find("mod e2 (0, assets)\n  warning the folder name differs from \"E2\" only in case; Windows and "
                       "macOS cannot hold both\n"),
              std::string::npos)
        << out;
}

// A mod.json refused for a required key typed wrong names the key with the
// one it is nearest to, as it does the keys of a mod it reads, and says it
// once: the refusal's line names it, so it is no warning of its own.
TEST_F(ModValidate, ARefusedModJsonNamesItsKeysTypedWrong) {
    put("e/mod.json", R"({"fromat": "mod-v1", "versoin": "1.0.0"})");
    int code = -1;
    EXPECT_EQ(validate("e", &code),
              "validating 1 mod\nmod e\n  error   mod.json has no \"format\"; unknown key \"fromat\" (did you mean "
              "\"format\"?)\n"
              "  warning mod.json key \"versoin\" is ignored (did you mean \"version\"?)\n"
              "summary: 1 mod, 1 with errors, 1 error, 1 warning, 0 skipped\n");
    EXPECT_EQ(code, 1);
}

TEST_F(ModValidate, FindingsAreNotRepeated) {
    put("e/mod.json", R"({"format": "mod-v1"})");
    gLog = {"[audio] e: bank 1 skipped", "[audio] e: bank 1 skipped", "[audio] e: bank 2 failed"};
    int code = -1;
    const std::string out = validate(nullptr, &code);
    EXPECT_EQ(out, "validating 1 mod\nmod e (0, assets)\n  warning bank 1 skipped\n  error   bank 2 failed\nsummary: 1 "
                   "mod, 1 with errors, 1 error, 1 warning, 0 skipped\n");
    EXPECT_EQ(code, 1);
}

// A mod whose folder name begins another's keeps only its own lines.
TEST_F(ModValidate, AFolderNameThatBeginsAnothersNamesOnlyItsOwn) {
    put("deep/mod.json", R"({"format": "mod-v1"})");
    put("deeper/mod.json", R"({"format": "mod-v1"})");
    gLog = {"[items] " + root + "/deeper/content/items.json rejected: not valid JSON at line 1, column 2",
            "[items] " + root + "/deep/content/items.json rejected: not valid JSON at line 3, column 4"};
    int code = -1;
    EXPECT_EQ(validate("deeper", &code),
              "validating 1 mod\nmod deeper (0, assets)\n  error   content/items.json rejected: not valid JSON at "
              "line 1, column 2\nsummary: 1 mod, 1 with errors, 1 error, 0 warnings, 0 skipped\n");
    EXPECT_EQ(validate("deep", &code),
              "validating 1 mod\nmod deep (0, assets)\n  error   content/items.json rejected: not valid JSON at "
              "line 3, column 4\nsummary: 1 mod, 1 with errors, 1 error, 0 warnings, 0 skipped\n");
}

// A line that names no mod's file is the mod's whose entry ("<mod>:<key>")
// it names first, a mod whose name begins another's keeping its own; a
// line naming a file is its mod's whatever entries it names. A model's
// warning is labelled once, without its own word for it.
TEST_F(ModValidate, ALineIsTheModsWhoseFileOrEntryItNamesFirst) {
    put("deep/mod.json", R"({"format": "mod-v1"})");
    put("deeper/mod.json", R"({"format": "mod-v1"})");
    const std::string lost = " has no own model: its model \"deep:seal\" was refused";
    const struct {
        std::string line;     // the log's
        const char* mod;      // null: tied to no mod
        std::string finding;  // its line in the report
    } cases[] = {
        {"[vaskrel] vaskrel \"deep:seal\"" + lost, "deep", "warning vaskrel \"deep:seal\"" + lost},
        {"[vaskrel] vaskrel \"deeper:seal\" has no own model: its template fighter has no info row", "deeper",
         "warning vaskrel \"deeper:seal\" has no own model: its template fighter has no info row"},
        {"[partners] partner \"deeper:pal\" evolution \"deep:form\" dropped: no room for it", "deeper",
         "error   partner \"deeper:pal\" evolution \"deep:form\" dropped: no room for it"},
        {"[partners] partner \"deep:pal\" evolution \"deeper:form\" dropped: no room for it", "deep",
         "error   partner \"deep:pal\" evolution \"deeper:form\" dropped: no room for it"},
        {"[techs] " + root + "/deeper/content/techs.json tech \"deeper:b\" learnedBy 52 rejected: skill slot 1 of that "
                             "Vaskrel is already taken by \"deep:a\"",
         "deeper",
         "error   content/techs.json tech \"deeper:b\" learnedBy 52 rejected: skill slot 1 of that Vaskrel is already "
         "taken by \"deep:a\""},
        {"[models] " + root + "/deep/vaskrel/seal/model/model.json model \"deep:seal\" warning: motion slot 13 (blast "
                              "entrance) has no animation",
         "deep", "warning vaskrel/seal/model/model.json model \"deep:seal\": motion slot 13 (blast entrance) has no animation"},
        {"[partners] partner \"gone:pal\" dropped: no room", nullptr, "note    [partners] partner \"gone:pal\" dropped: no room"},
        {"[partners] partner \"undeep:pal\" dropped: no room", nullptr,
         "note    [partners] partner \"undeep:pal\" dropped: no room"},
    };
    for (const auto& c : cases) gLog.push_back(c.line);
    int code = -1;
    const std::string out = validate(nullptr, &code);
    EXPECT_EQ(code, 1);
    const size_t deeper = out.find("mod deeper ("), untied = out.find("not tied to a mod\n");
    ASSERT_NE(deeper, std::string::npos) << out;
    ASSERT_NE(untied, std::string::npos) << out;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const size_t at = out.find("\n  " + c.finding + "\n");
        ASSERT_NE(at, std::string::npos) << out;
        EXPECT_EQ(at, out.rfind("\n  " + c.finding + "\n")) << out;
        const std::string in = at > untied ? "untied" : at > deeper ? "deeper" : "deep";
        EXPECT_EQ(in, c.mod ? c.mod : "untied") << out;
    }
    EXPECT_EQ(out.find(" warning: "), std::string::npos) << out;
}

// Links at the edges of the mod's folder: one to the folder itself is
// followed (and files/ below it not walked again, which is named as the loop
// it is); one to a folder whose name
// only begins with the mod's is out of it and named once, as is one to a
// folder out of it. A link that leads nowhere is no link out.
TEST_F(ModValidate, LinksAtTheEdgesOfTheModsFolder) {
    put("e/mod.json", R"({"format": "mod-v1"})");
    put("e2/mod.json", R"({"format": "mod-v1"})");
    put("e2/files/dat/real.bin");
    folder("e/files/dat");
    std::filesystem::create_symlink("../..", root + "/e/files/dat/top");      // e itself
    std::filesystem::create_symlink("../../../e2/files/dat/real.bin", root + "/e/files/dat/real.bin");
    std::filesystem::create_symlink(root + "/e2/files", root + "/e/files/other");
    std::filesystem::create_symlink(root + "/nowhere", root + "/e/files/dat/gone.bin");
    folder("e/partners");
    std::filesystem::create_symlink("../../e2", root + "/e/partners/quellit");
    // A folder the checks list, whose way back in is never taken.
    std::filesystem::create_symlink(root + "/e2/files/dat", root + "/e/cards");
    std::filesystem::create_symlink(root + "/e/partners", root + "/e2/files/dat/back");
    int code = -1;
    const std::string out = validate("e", &code);
    EXPECT_EQ(code, 1);
    const std::string refused = " refused: a link that leads outside mod e's folder\n";
    EXPECT_EQ(out, "validating 1 mod\nmod e (0, assets)\n"
                   "  error   cards" + refused +
                   "  error   files/dat/real.bin" + refused +
                   "  error   files/other" + refused +
                   "  error   partners/quellit" + refused +
                   "  error   files/dat/gone.bin rejected: no such file on the disc (looked for AAA/DAT/GONE.BIN)\n"
                   "  error   files/dat/top/mod.json rejected: no such file on the disc (looked for AAA/DAT/TOP/MOD.JSON)\n"
                   "  warning files/dat/top/files is not followed: it leads to files, a folder that holds it (a loop)\n"
                   "summary: 1 mod, 1 with errors, 6 errors, 1 warning, 0 skipped\n")
        << out;
}

// A link out is named as far down as the game looks a path up (599
// characters inside the mod), however many folders down that is.
TEST_F(ModValidate, ALinkOutAsFarDownAsTheGameLooksIsNamed) {
    put("g/mod.json", R"({"format": "mod-v1"})");
    put("outside.bin");
    std::string deep = "files";
    for (int k = 0; k < 40; k++) deep += "/d";
    const std::string longest =
        "files/" + std::string(250, 'a') + "/" + std::string(250, 'b') + "/" + std::string(91, 'c');
    const std::string longer = longest.substr(0, longest.size() - 91) + std::string(92, 'e');
    for (const std::string& rel : {deep + "/x.bin", longest, longer}) {
        std::filesystem::create_directories(std::filesystem::path(root + "/g/" + rel).parent_path());
        std::filesystem::create_symlink(root + "/outside.bin", root + "/g/" + rel);
    }
    int code = -1;
    const std::string out = validate("g", &code);
    const std::string refused = " refused: a link that leads outside mod g's folder\n";
    EXPECT_EQ(out, "validating 1 mod\nmod g (0, assets)\n  error   " + longest + refused + "  error   " + deep +
                       "/x.bin" + refused +
                       "summary: 1 mod, 1 with errors, 2 errors, 0 warnings, 0 skipped\n");
    EXPECT_EQ(code, 1);
}

// The picture layer's names: two figures per level, one to three levels, in
// a folder of images/ no deeper than the layer walks.
TEST_F(ModValidate, PictureNames) {
    put("p/mod.json", R"({"format": "mod-v1"})");
    for (const char* good : {"00.png", "99_99_99.png", "07_00.PNG"}) put(std::string("p/images/f/g/") + good);
    for (const char* bad : {"0.png", "000.png", "00_0.png", "00-00.png", "ab.png", "00_00_00_00.png", "00.png.bak",
                            ".00.png", "00png"})
        put(std::string("p/images/f/g/") + bad);
    put("p/images/f/.DS_Store");
    put("p/images/f/00.png");
    put("p/images/a/b/c/d/e/x.png");    // the deepest level the layer walks
    put("p/images/a/b/c/d/e/f/x.png");  // below it
    put("p/images/field/sprt/x.png");   // its folder is named already
    int code = -1;
    const std::string out = validate("p", &code);
    EXPECT_EQ(code, 0);
    std::string want = "validating 1 mod\nmod p (0, assets)\n";
    const std::string why =
        " is ignored (a picture is images/<folder>/<file>/<nn>.png, e.g. images/screen/tlogo01/00.png)\n";
    want += "  warning folder images/field/sprt/ is never read (the frames of an original sprite are "
            "sprites/<name>/NNN.png, e.g. sprites/p001play/000.png)\n";
    for (const char* bad : {"a/b/c/d/e/x.png", "f/g/.00.png", "f/g/0.png", "f/g/00-00.png", "f/g/00.png.bak",
                            "f/g/000.png", "f/g/00_0.png", "f/g/00_00_00_00.png", "f/g/00png", "f/g/ab.png"})
        want += std::string("  warning images/") + bad + why;
    want += "  ok (with warnings)\nsummary: 1 mod, 0 with errors, 0 errors, 11 warnings, 0 skipped\n";
    EXPECT_EQ(out, want);
}

// A card's folder is read for card.json and face.png alone: a face one
// folder too deep (the base's is shown) and another picture or document
// there (a back.png) are said as never read, in the folders of new cards
// and of the disc's; a backup or a system's file is left unsaid, and so is
// what lies in a folder that is ignored whole.
TEST_F(ModValidate, ACardFolderSaysThePicturesTheGameNeverReads) {
    put("k/mod.json", R"({"format": "mod-v1", "kind": "content"})");
    const struct {
        const char* file;
        const char* finding;  // null: nothing is said of it
    } cases[] = {
        {"gem/card.json", nullptr},
        {"gem/face.png", nullptr},
        {"gem/art/face.png", "cards/gem/art/face.png is never read: it is a folder too deep (the face is "
                             "cards/gem/face.png)"},
        {"gem/back.png", "cards/gem/back.png is never read (a card's folder holds only card.json and face.png)"},
        {"gem/Face.PNG", "cards/gem/Face.PNG is never read (a card's folder holds only card.json and face.png)"},
        {"gem/extra.json", "cards/gem/extra.json is never read (a card's folder holds only card.json and face.png)"},
        {"gem/notes/x.txt", "cards/gem/notes/ is never read (a card's folder holds only card.json and face.png)"},
        {"gem/card.json.bak", nullptr},
        {"gem/Thumbs.db", nullptr},
        {"gem/.face.png", nullptr},
        {"c012/face.png", nullptr},
        {"c012/back.png", "cards/c012/back.png is never read (an original card's folder holds only face.png)"},
        {"c013/big/face.png", "cards/c013/big/face.png is never read: it is a folder too deep (the face is "
                              "cards/c013/face.png)"},
        // Ignored whole, with its own line.
        {"bee/back.png", nullptr},
    };
    for (const auto& c : cases) put(std::string("k/cards/") + c.file);
    int code = -1;
    const std::string out = validate("k", &code);
    EXPECT_EQ(code, 0) << out;
    for (const auto& c : cases) {
        if (c.finding)
            EXPECT_NE(out.find(std::string("  warning ") + c.finding + "\n"), std::string::npos) << c.file << "\n" << out;
        else
            EXPECT_EQ(out.find("  warning cards/" + std::string(c.file)), std::string::npos) << c.file << "\n" << out;
    }
    EXPECT_NE(out.find("  warning cards/c013 has no face.png (it is ignored)\n"), std::string::npos) << out;
    EXPECT_NE(out.find("  warning cards/bee is ignored: it has no card.json"), std::string::npos) << out;
    EXPECT_NE(out.find("summary: 1 mod, 0 with errors, 0 errors, 9 warnings, 0 skipped\n"), std::string::npos) << out;
}

// A file two mods hold for one file of the game, which its reader takes in
// both, is said at the mod that loads first, by its path in the mod that
// wins; a file one mod holds is its alone. (A picture or a text file is said
// by its reader as it weighs it against the disc's.)
TEST_F(ModValidate, OneGameFileInTwoModsIsSaidByItsPathInTheMods) {
    const std::vector<uint8_t> wav = wavBytes(1, 44100, std::vector<int16_t>(100, 300));
    const std::string sample(wav.begin(), wav.end());
    put("x/mod.json", R"({"format": "mod-v1"})");
    put("y/mod.json", R"({"format": "mod-v1"})");
    put("x/audio/se01/VAG_001.wav", sample);
    put("y/audio/SE01/vag_001.wav", sample);
    put("x/audio/se01/vag_002.wav", sample);
    int code = -1;
    const std::string out = validate(nullptr, &code);
    EXPECT_NE(out.find("mod x (0, assets)\n  warning audio/SE01/vag_001.wav is changed by mods/y too, which loads "
                       "later and wins\n"),
              std::string::npos)
        << out;
    EXPECT_EQ(out.find("vag_002"), std::string::npos) << out;
    EXPECT_EQ(code, 0);
}

// A replacement's path below files/ is checked up to 399 characters, and its
// finding, which names it twice, is said whole.
TEST_F(ModValidate, TheLongestPathBelowFilesIsChecked) {
    put("f/mod.json", R"({"format": "mod-v1"})");
    const std::string rel = "dat/" + std::string(200, 'a') + "/" + std::string(194, 'b');  // 399 characters
    put("f/files/" + rel);
    int code = -1;
    const std::string out = validate("f", &code);
    std::string disc = "AAA/";
    for (char ch : rel) disc.push_back((char)toupper((unsigned char)ch));
    EXPECT_NE(out.find("  error   files/" + rel + " rejected: no such file on the disc (looked for " + disc + ")\n"),
              std::string::npos)
        << out;
    EXPECT_EQ(code, 1);
}

// A disc file's replacement is held to the sizes the game takes: it refuses
// an empty file and one past the limit of a file in the disc's form, and the
// validator says each in the game's words; one byte and the limit itself are
// taken in silence.
TEST_F(ModValidate, AReplacementOfADiscFileIsHeldToTheSizesTheGameTakes) {
    const struct {
        uint64_t size;
        std::string said;  // "" when the file is taken
    } cases[] = {
        {0, "rejected: empty file"},
        {1, ""},
        {FILE_DISC_FORM_MAX, ""},
        {FILE_DISC_FORM_MAX + 1ull,
         "rejected: 67108865 bytes, more than the 64 MB (67108864 bytes) a file in the disc's form may hold"},
    };
    put("f/mod.json", R"({"format": "mod-v1"})");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        put("f/files/dat/real.bin", "");
        std::filesystem::resize_file(root + "/f/files/dat/real.bin", c.size);
        int code = -1;
        const std::string out = validate("f", &code);
        if (c.said.empty()) {
            EXPECT_EQ(out, "validating 1 mod\nmod f (0, assets)\n  ok\nsummary: 1 mod, 0 with errors, 0 errors, 0 "
                           "warnings, 0 skipped\n");
            EXPECT_EQ(code, 0);
        } else {
            EXPECT_NE(out.find("  error   files/dat/real.bin " + c.said + "\n"), std::string::npos) << out;
            EXPECT_EQ(code, 1);
        }
        modsFixtureReset();
    }
}

// Past the report's last slot the findings are counted, not lost: a mod
// whose error found no room is still a mod with an error, and the exit code
// says so.
TEST_F(ModValidate, FindingsPastTheLastSlotStillCount) {
    put("a/mod.json", R"({"format": "mod-v1"})");
    put("b/mod.json", R"({"format": "mod-v1"})");
    for (int k = 0; k < MV_PROBLEMS_MAX - 1; k++) gLog.push_back("[audio] a: bank " + std::to_string(k) + " skipped");
    gLog.push_back("[audio] b: bank 1 failed");  // the last slot
    gLog.push_back("[audio] b: bank 2 failed");
    gLog.push_back("[audio] a: bank x skipped");
    gLog.push_back("[audio] bank y skipped");  // tied to no mod
    int code = -1;
    std::string out = validate(nullptr, &code);
    EXPECT_EQ(code, 1);
    const size_t b = out.find("mod b (0, assets)\n");
    ASSERT_NE(b, std::string::npos) << out.substr(0, 200);
    EXPECT_EQ(out.substr(b),
              "mod b (0, assets)\n  error   bank 1 failed\n  more    1 finding not listed: the report holds 2000\n"
              "not tied to a mod\n  more    1 finding not listed: the report holds 2000\n"
              "summary: 2 mods, 1 with errors, 2 errors, 2000 warnings, 0 skipped\n");
    EXPECT_NE(out.find("  warning bank 1998 skipped\n  more    1 finding not listed: the report holds 2000\n  ok (with "
                       "warnings)\nmod b"),
              std::string::npos);
    gLog.erase(gLog.begin() + MV_PROBLEMS_MAX - 1);  // b's first error: the other one finds no room
    out = validate("b", &code);
    EXPECT_EQ(code, 1);
    EXPECT_EQ(out, "validating 1 mod\nmod b (0, assets)\n  error   bank 2 failed\n"
                   "summary: 1 mod, 1 with errors, 1 error, 0 warnings, 0 skipped\n");
}

}  // namespace
