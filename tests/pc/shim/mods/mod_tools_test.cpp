// The mod tools: the tool options, target splitting, the mod list, new mods
// from their templates and the log capture.
#include "pc/mod_tools.h"

#include "pc/mods.h"

#include "pc/shim/codec_tools.h"
#include "fixtures/mods_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

using codec_test::TempDir;
using codec_test::writeFile;

// Runs the command-line mod tools in-process and compares what they return and print with exact
// expected text. The plain tests cover taking tool options out of argv, splitting a mod's path,
// the built-in templates and capturing standard error. The folder tests share a fixture that makes
// a temporary mods folder, hands each tool two temporary streams and reads them back as strings.
// Listing also depends on the mod registry, so those tests first create the mod folders, then load
// them with modsFixtureInit, then call the tool; the fixture resets the registry afterwards.
struct ArgsCase {
    std::vector<std::string> args;
    // The expected return value: 1 once a tool option was seen, even when err is set as well, and
    // 0 when argv held none.
    int present;
    int kind;
    const char* name;
    const char* kinds;
    const char* err;
    // What must stay in argv after the program name, in order. An option and its value both go:
    // "d.bin --validate-mod mods2/x/ 300" leaves d.bin and 300.
    std::vector<std::string> rest;
};

TEST(ModTools, TakeArgs) {
    // An argument that starts with "--" is not taken as a value, so "--new-mod --list-mods"
    // reports a missing value and the kind stays MT_NEW. A tool that names a mod replaces
    // --list-mods given before it. --kind may come before --new-mod; with another tool it is an
    // error, though its value is still stored.
    const std::vector<ArgsCase> cases = {
        {{"d.bin"}, 0, MT_NONE, "", "", "", {"d.bin"}},
        {{"--new-mod"}, 1, MT_NEW, "", "", "--new-mod needs a value", {}},
        {{"--new-mod", "--list-mods"}, 1, MT_NEW, "", "", "--new-mod needs a value", {}},
        {{"--list-mods", "--validate-mods"}, 1, MT_LIST, "", "", "", {}},
        {{"--list-mods", "--new-mod", "x"}, 1, MT_NEW, "x", "", "", {}},
        {{"--validate-mods", "--kind", "content"}, 1, MT_VALIDATE_ALL, "", "content", "--kind only goes with --new-mod",
         {}},
        {{"--kind", "text", "--new-mod", "m"}, 1, MT_NEW, "m", "text", "", {}},
        {{"--kind"}, 1, MT_NONE, "", "", "--kind needs a value", {}},
        {{"d.bin", "--validate-mod", "mods2/x/", "300"}, 1, MT_VALIDATE, "mods2/x/", "", "", {"d.bin", "300"}},
    };
    for (const ArgsCase& c : cases) {
        // The strings own the writable characters argv points to, so the store must be filled
        // before the pointers are taken and must not grow afterwards. The first entry fills the
        // program name's place, which the parser has to keep.
        std::vector<std::string> store = {"qzk"};
        store.insert(store.end(), c.args.begin(), c.args.end());
        std::vector<char*> argv;
        for (std::string& s : store) argv.push_back(s.data());
        argv.push_back(nullptr);
        int argc = int(store.size());
        ModToolsCmd cmd;
        // Filled with a nonzero pattern so that a field the parser forgets to set shows up. The
        // three strings must be set to "" when there is nothing to say, because the comparisons
        // below expect empty strings, not null.
        memset(&cmd, 0x55, sizeof cmd);
        SCOPED_TRACE(c.args.empty() ? "" : c.args[0] + " ...");
        EXPECT_EQ(modToolsTakeArgs(&argc, argv.data(), &cmd), c.present);
        EXPECT_EQ(cmd.kind, c.kind);
        EXPECT_STREQ(cmd.name, c.name);
        EXPECT_STREQ(cmd.kinds, c.kinds);
        EXPECT_STREQ(cmd.err, c.err);
        // Stops here on a wrong count, since the loop below indexes argv by the expected
        // arguments. The extra one is the program name.
        ASSERT_EQ(argc, int(c.rest.size()) + 1);
        for (size_t i = 0; i < c.rest.size(); i++) EXPECT_EQ(argv[i + 1], c.rest[i]);
        // The shortened argv must end in a null pointer at its new count, as the one given to main
        // does.
        EXPECT_EQ(argv[argc], nullptr);
    }
}

TEST(ModTools, SplitTarget) {
    struct Case {
        const char* target;
        int result;
        const char* root;
        const char* name;
    };
    // The result is 1 when the target holds a separator, even just a trailing one, so "mod/" means
    // the mod in "." while "mod" leaves the root empty. Trailing separators go first, then the
    // last one left divides root from name, and the root loses its own trailing ones: "a//b///"
    // becomes "a//b", then "a" and "b". A root made only of slashes stays "/". Backslashes
    // separate too, but are kept inside the root.
    const Case cases[] = {
        {"mymod", 0, "", "mymod"},     {"mods2/x", 1, "mods2", "x"},      {"mods2/x/", 1, "mods2", "x"},
        {"/abs/m", 1, "/abs", "m"},    {"/m", 1, "/", "m"},               {"a\\b\\c", 1, "a\\b", "c"},
        {"x/y/mod/", 1, "x/y", "mod"}, {"mod/", 1, ".", "mod"},         {"mod//", 1, ".", "mod"},
        {"a//b///", 1, "a", "b"},      {"//m", 1, "/", "m"},              {"./m/", 1, ".", "m"},
    };
    for (const Case& c : cases) {
        char root[300], name[300];
        EXPECT_EQ(modToolsSplitTarget(c.target, root, sizeof root, name, sizeof name), c.result) << c.target;
        EXPECT_STREQ(root, c.root) << c.target;
        EXPECT_STREQ(name, c.name) << c.target;
    }
}

// Gives each test its own empty mods folder and the helpers to run a tool on it and see what it
// printed.
class ModToolsFolder : public ::testing::Test {
  protected:
    TempDir dir;
    std::string root;
    void SetUp() override {
        root = dir.file("mods");
        fs::create_directories(root);
    }
    // The registry is queried by index alone, with no handle, so mods loaded by one test would
    // otherwise still be there for the next.
    void TearDown() override { modsFixtureReset(); }

    // Runs f with two temporary streams; returns what they hold.
    template <class F>
    int withStreams(F f, std::string* out, std::string* err) {
        FILE* o = tmpfile();
        FILE* e = tmpfile();
        int rc = f(o, e);
        // Each stream was just written, so it has to be flushed and rewound before it can be read.
        // The strings are cleared first because callers reuse them from one call to the next.
        // Closing a tmpfile also deletes it.
        for (auto [fp, s] : {std::pair{o, out}, std::pair{e, err}}) {
            fflush(fp);
            rewind(fp);
            s->clear();
            char buf[4096];
            size_t k;
            while ((k = fread(buf, 1, sizeof buf, fp)) > 0) s->append(buf, k);
            fclose(fp);
        }
        return rc;
    }
    // With no folder given it works in the fixture's root; a test passes another one, such as "",
    // to check how a missing mods folder is refused.
    int newMod(const char* name, const char* kinds, std::string* out, std::string* err, const char* at = nullptr) {
        const char* r = at ? at : root.c_str();
        return withStreams([&](FILE* o, FILE* e) { return modToolsNew(r, name, kinds, o, e); }, out, err);
    }
    // Directory iteration has no fixed order, so the names are sorted before they are compared.
    std::vector<std::string> entries(const std::string& d) {
        std::vector<std::string> v;
        for (const auto& e : fs::directory_iterator(d)) v.push_back(e.path().filename().string());
        std::sort(v.begin(), v.end());
        return v;
    }
};

TEST_F(ModToolsFolder, NewModKinds) {
    struct Case {
        const char* kinds;
        const char* kind;
        std::vector<std::string> folders;  // in kFolders order
    };
    // The kinds text splits at commas, spaces and tabs. "assets", or null, stands for seven
    // folders without content, and "content" for content and tables. Asking for content in any
    // place makes the mod's kind "content". The folders come out in one fixed order, each once:
    // "files\tcontent,assets" names files twice, yet it is listed once, at the end.
    const std::vector<Case> cases = {
        {"text, images", "assets", {"text", "images"}},
        {"content", "content", {"content", "tables"}},
        {"assets", "assets", {"config", "tables", "text", "images", "audio", "video", "files"}},
        {nullptr, "assets", {"config", "tables", "text", "images", "audio", "video", "files"}},
        {"files\tcontent,assets", "content",
         {"config", "content", "tables", "text", "images", "audio", "video", "files"}},
    };
    int n = 0;
    for (const Case& c : cases) {
        std::string name = "my_mod-" + std::to_string(n++);
        SCOPED_TRACE(c.kinds ? c.kinds : "(null)");
        std::string out, err;
        ASSERT_EQ(newMod(name.c_str(), c.kinds, &out, &err), 0) << err;
        EXPECT_EQ(err, "");
        std::string made;
        for (const std::string& f : c.folders) made += " " + f + "/";
        const std::string d = root + "/" + name;
        EXPECT_EQ(out, "created " + d + "\n  mod.json and README.txt, kind \"" + c.kind + "\"; folders:" + made +
                           "\n  next: edit mod.json, add a file, then --validate-mod " + name + "\n");
        std::vector<std::string> want = c.folders;
        want.push_back("README.txt");
        want.push_back("mod.json");
        std::sort(want.begin(), want.end());
        EXPECT_EQ(entries(d), want);
        auto bytes = codec_test::readFile(d + "/mod.json");
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()),
                  "{\n  \"format\": \"mod-v1\",\n  \"name\": \"" + name +
                      "\",\n  \"version\": \"1.0.0\",\n  \"author\": \"your name\",\n  \"description\": \"What it "
                      "does, in one line.\",\n  \"kind\": \"" +
                      c.kind + "\",\n  \"port\": \">=0.4\"\n}\n");
    }
    // Every new mod is a valid one.
    EXPECT_EQ(modsFixtureInit(root, {}), 5);
    // With an empty order the five mods load by name, so index 1 is my_mod-1, the case whose kinds
    // text is "content".
    EXPECT_STREQ(modsKindOf(1), "content");
    EXPECT_STREQ(modsVersionOf(1), "1.0.0");

    std::string py = codec_test::pythonWith("json");
    // The skip comes after all the checks above have run, so without Python only the cross-check
    // by a second JSON parser is lost.
    if (py.empty()) GTEST_SKIP() << "python3 is missing";
    std::string out;
    ASSERT_EQ(codec_test::run(py + " -c 'import json,sys; d=json.load(open(sys.argv[1])); "
                                   "print(d[\"format\"], d[\"name\"], d[\"kind\"], d[\"port\"])' " +
                                  root + "/my_mod-1/mod.json",
                              &out),
              0)
        << out;
    EXPECT_EQ(out, "mod-v1 my_mod-1 content >=0.4\n");
}

TEST_F(ModToolsFolder, NewModRefusals) {
    fs::create_directories(root + "/my");
    fs::create_directories(root + "/taken");
    struct Case {
        const char* name;
        const char* kinds;
        std::string err;
    };
    // The shared end of the message, beginning with the quote that closes the name. A null name is
    // printed as an empty one.
    const std::string bad = "\" is not a usable folder name (1-63 letters, digits, . _ -, not starting with a dot)\n";
    const std::vector<Case> cases = {
        {".hidden", nullptr, "new-mod: \".hidden" + bad},
        {"a/b", nullptr, "new-mod: \"a/b" + bad},
        {"", nullptr, "new-mod: \"" + bad},
        {"sp ace", nullptr, "new-mod: \"sp ace" + bad},
        {"\xc3\xb1", nullptr, "new-mod: \"\xc3\xb1" + bad},
        {nullptr, nullptr, "new-mod: \"" + bad},
        {"x", "bogus",
         "new-mod: unknown kind \"bogus\" (assets, content, or: config content tables text images audio video files)\n"},
        {"x", " , ", "new-mod: --kind is empty\n"},
        {"taken", nullptr, "new-mod: " + root + "/taken already exists; nothing was touched\n"},
        {"My", nullptr,
         "new-mod: " + root + "/my already exists and differs only in case from \"My\"; nothing was touched\n"},
    };
    // The cases keep only a pointer to their name, so this string has to outlive the list. At 64
    // characters it is one past the limit; the 63-character name at the end of the test is
    // accepted.
    std::string name64(64, 'a');
    std::vector<Case> all = cases;
    all.push_back({name64.c_str(), nullptr, "new-mod: \"" + name64 + bad});
    for (const Case& c : all) {
        SCOPED_TRACE(c.name ? c.name : "(null)");
        std::string out, err;
        EXPECT_EQ(newMod(c.name, c.kinds, &out, &err), 1);
        EXPECT_EQ(out, "");
        EXPECT_EQ(err, c.err);
    }
    // No refusal may leave anything behind: "x" failed on its kinds after its name had passed, and
    // must not have been created.
    EXPECT_EQ(entries(root), (std::vector<std::string>{"my", "taken"}));
    EXPECT_TRUE(fs::is_empty(root + "/taken"));
    std::string out, err;
    EXPECT_EQ(newMod("x", nullptr, &out, &err, ""), 1);
    EXPECT_EQ(err, "new-mod: there is no mods folder to put it in\n");
    std::string long63(63, 'b');
    EXPECT_EQ(newMod(long63.c_str(), "files", &out, &err), 0) << err;
}

TEST_F(ModToolsFolder, ListGolden) {
    std::string out, err;
    withStreams([&](FILE* o, FILE*) { return modToolsList(root.c_str(), o); }, &out, &err);
    EXPECT_EQ(out, "no mods in " + root + "\nmake one with: --new-mod <name>\n");
    withStreams([&](FILE* o, FILE*) { return modToolsList(nullptr, o); }, &out, &err);
    EXPECT_EQ(out, "no mods in (no mods folder)\nmake one with: --new-mod <name>\n");

    modsFixtureAdd(root, "alpha", "{\"format\": \"mod-v1\", \"version\": \"1.2.0\"}");
    modsFixtureAdd(root, "beta", "{\"format\": \"mod-v1\", \"kind\": \"content\", \"requires\": [\"alpha>=1\"]}");
    modsFixtureAdd(root, "broken", "{\"format\": \"mod-v0\"}");
    modsFixtureAdd(root, "dropped");
    modsFixtureAdd(root, "idle");
    // Beta is listed first but requires alpha, so alpha must load before it. A leading "-" turns a
    // mod off, ghost has no folder, and idle is in no list, which leaves it off because an order
    // was given.
    modsFixtureInit(root, {"beta", "alpha", "ghost", "-dropped"});
    ASSERT_EQ(withStreams([&](FILE* o, FILE*) { return modToolsList(root.c_str(), o); }, &out, &err), 0);
    // The count of 6 is the five folders plus the missing ghost. Enabled mods come first with
    // their load position, the others follow by name with "-". A mod without a version shows 0,
    // while a rejected or missing one shows "-".
    EXPECT_EQ(out, "6 mods in " + root + ", 2 enabled\n"
                   "pos  name                         version   kind     state\n"
                   "1    alpha                        1.2.0     assets   enabled\n"
                   "2    beta                         0         content  enabled\n"
                   "-    broken                       -         -        rejected: mod.json: unknown format \"mod-v0\" "
                   "(this port reads mod-v1)\n"
                   "-    dropped                      0         assets   disabled: turned off in the [mods] disabled "
                   "line of settings.ini\n"
                   "-    ghost                        -         -        missing: listed in the [mods] order but not "
                   "installed\n"
                   "-    idle                         0         assets   off: not in the [mods] order of settings.ini\n");
    // A version or name longer than its column widens it for every row.
    fs::remove_all(root);
    fs::create_directories(root);
    modsFixtureAdd(root, "a-name-longer-than-the-column-is", "{\"format\": \"mod-v1\", \"version\": \"1.2.3-beta.long\"}");
    modsFixtureAdd(root, "b");
    // With an empty order every mod is enabled, unlike above, where a mod left out of the order
    // was off.
    modsFixtureInit(root, {});
    withStreams([&](FILE* o, FILE*) { return modToolsList(root.c_str(), o); }, &out, &err);
    EXPECT_EQ(out, "2 mods in " + root + ", 2 enabled\n"
                   "pos  name                             version         kind     state\n"
                   "1    a-name-longer-than-the-column-is 1.2.3-beta.long assets   enabled\n"
                   "2    b                                0               assets   enabled\n");
    fs::remove_all(root);
    fs::create_directories(root);
    modsFixtureAdd(root, "solo");
    modsFixtureInit(root, {});
    withStreams([&](FILE* o, FILE*) { return modToolsList(root.c_str(), o); }, &out, &err);
    EXPECT_EQ(out.substr(0, out.find('\n')), "1 mod in " + root + ", 1 enabled");
}

TEST(ModTools, TemplatesAndReadme) {
    const char* text = nullptr;
    EXPECT_STREQ(modToolsTemplateFile(0, &text), "mod.json");
    EXPECT_EQ(std::string(text).back(), '\n');
    EXPECT_STREQ(modToolsTemplateFile(1, &text), "README.txt");
    // An index past the last template returns null and must leave the text pointer alone, as the
    // readme is copied from it two lines below.
    EXPECT_EQ(modToolsTemplateFile(2, &text), nullptr);
    EXPECT_EQ(modToolsTemplateFile(-1, nullptr), nullptr);
    std::string readme = text;
    EXPECT_EQ(readme.rfind("Mod del port de Orvandel\n========================\n", 0), 0u);
    EXPECT_GT(readme.size(), 2400u);
    EXPECT_LT(readme.size(), 3400u);
    // The parts of a mod in the guide's order, then testing and the load order.
    size_t at = 0;
    // Each search starts where the previous part was found, so a part that is present but out of
    // order fails too.
    for (const char* part : {"mod.json ", "tables/<tabla>.json", "content/<tipo>.json", "vaskrel/", "cards/<carta>/face.png",
                             "partners/<clave>/", "config/", "text/<idioma>/", "sprites/<nombre>/", "images/",
                             "audio/<BANCO>/", "video/<NOMBRE>.avi", "files/", "--validate-mod @NAME@", "--list-mods",
                             "[mods] order = a, b", "docs/modding/README.md", "README.en.md"}) {
        size_t found = readme.find(part, at);
        ASSERT_NE(found, std::string::npos) << part;
        at = found;
    }
    // Only "format" is required, as the registry reads mod.json; a mod left
    // out of an order line is off; the parts the list leaves out are named.
    const size_t json = readme.find("mod.json "), tables = readme.find("tables/<tabla>.json");
    // Cuts out the mod.json entry alone, so that the words checked next cannot be matched
    // elsewhere in the readme.
    const std::string entry = readme.substr(json, tables - json);
    EXPECT_NE(entry.find("obligatorio, con \"format\" (mod-v1); opcionales:"), std::string::npos) << entry;
    for (const char* key : {"\"kind\"", "\"version\"", "\"port\"", "\"requires\""})
        EXPECT_GT(entry.find(key), entry.find("opcionales")) << key;
    // Searches for the stem, so that either ending of the Spanish word for "required" would be
    // caught after the optional keys begin.
    EXPECT_EQ(entry.find("obligatori", entry.find("opcionales")), std::string::npos) << entry;
    EXPECT_NE(readme.find("un mod que no está en la línea no se carga"), std::string::npos);
    EXPECT_NE(readme.find("stages/"), std::string::npos);
    // A sprite's frames: what the sprite bank takes, and how a pixel is left
    // undrawn, since black is drawn.
    const size_t sprites = readme.find("sprites/<nombre>/"), images = readme.find("images/", sprites);
    // Only the sprites entry, up to the images entry that follows it, so the frame rules must be
    // stated there.
    const std::string line = readme.substr(sprites, images - sprites);
    for (const char* part : {"Cada cuadro: un PNG indexado de hasta 16 colores;",
                             "un píxel es transparente si su color de la paleta\n                         tiene alfa 0"})
        EXPECT_NE(line.find(part), std::string::npos) << part << "\n" << line;
    EXPECT_NE(readme.find("menus/"), std::string::npos);
    // The log is on standard error; the logs folder holds it for a start
    // without arguments only.
    EXPECT_NE(readme.find("la salida de errores, o un archivo\nde la carpeta logs cuando el juego se inicia sin "
                          "argumentos"),
              std::string::npos);
}

TEST(ModTools, CaptureTakesStandardError) {
    EXPECT_EQ(modToolsCaptureTake(), nullptr);  // none running
    modToolsCaptureBegin();
    modToolsCaptureBegin();  // a second begin changes nothing
    fprintf(stderr, "captured %d\n", 1);
    // Writes to the descriptor directly, past the stdio stream, so the capture has to redirect
    // descriptor 2 itself and keep both writes in order.
    write(2, "raw\n", 4);
    // Taking the text also ends the capture, and the caller frees it. Null means no capture was
    // running; one that caught nothing gives an empty string instead, as checked below.
    char* text = modToolsCaptureTake();
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "captured 1\nraw\n");
    free(text);
    EXPECT_EQ(modToolsCaptureTake(), nullptr);
    modToolsCaptureBegin();
    text = modToolsCaptureTake();
    EXPECT_STREQ(text, "");
    free(text);
    modToolsCaptureEnd();  // nothing running: nothing happens
    ::testing::internal::CaptureStderr();
    // Standard error must work normally again after the captures: this line has to reach
    // GoogleTest's own capture.
    fprintf(stderr, "back\n");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "back\n");
}

}  // namespace
