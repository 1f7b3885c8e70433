// A headless start on a fixture disc with a mods folder: the registry follows
// the settings file's load order, a mod's copy of a disc file is served, and
// stage patch documents are read once, the faulty ones refused with a line,
// and --validate-mod(s) report each fault of a mod as a modder runs them.
#include "pc/boot.h"

#include "engine/conditions.h"
#include "fixtures/disc_tables.h"
#include "fixtures/mods_fixture.h"
#include "pc/menu_pack.h"
#include "pc/cd_host.h"
#include "pc/mod_stages.h"
#include "pc/mods.h"
#include "pc/pfs.h"
#include "pc/plog.h"
#include "pc/port_paths.h"
#include "pc/stage_mods.h"
#include "pc/table_mods.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// bootMain runs inside the test process, so the mods, patches, open disc and paths it sets up
// outlive the call. That lets a test inspect them after boot() returns, and it is why TearDown has
// to undo them one by one.
class BootMods : public ::testing::Test {
  protected:
    std::string dir;
    DiscImage img;
    SynthTables tables = synthTables(7);

    void SetUp() override {
        dir = discTempDir("boot_mods");
        std::string err;
        ASSERT_TRUE(discBuild(synthStartDisc(tables), dir + "/disc", &img,
                              &err))
            << err;
        // The variable changes before the paths are reset, here and in TearDown, so that no path
        // worked out under the old value stays in use.
        setenv("QZK_USER_DIR", (dir + "/user").c_str(), 1);
        portPathsReset();
    }
    void TearDown() override {
        // The next start opens its own disc: one left open would be read instead.
        pfsDiscClose();
        pcCdReaderClose();
        menuPackReset();
        stageObjPackReset();
        smUnload();
        // A test's settings.ini may fill [debug], so the log settings are emptied for the next
        // test.
        plogSetSettings(0, "");
        modsFixtureReset();
        // The start sealed the mods' stage registry: a later test registers anew.
        msReset();
        // The data folder lies inside the tree that is removed below.
        assetSetData(nullptr);
        unsetenv("QZK_USER_DIR");
        portPathsReset();
        discRemoveTree(dir);
    }
    // Returns the path so that a test can look for it in the log. It uses EXPECT because a
    // GoogleTest ASSERT cannot stand in a function that returns a value.
    std::string put(const std::string& path, const std::string& text) {
        EXPECT_TRUE(discWriteFile(path, std::vector<uint8_t>(text.begin(), text.end())));
        return path;
    }
    // The arguments are taken by value because argv needs writable strings. Its pointers lead into
    // args, which must not change until bootMain returns. The closing null is not counted in argc.
    // Standard output is left to the caller, who may capture it around this call.
    std::string boot(std::vector<std::string> args, int* code) {
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        ::testing::internal::CaptureStderr();
        *code = bootMain(static_cast<int>(args.size()), argv.data());
        return ::testing::internal::GetCapturedStderr();
    }
};

TEST_F(BootMods, TheLoadOrderOfTheSettingsFileAndAModdedDiscFile) {
    const std::string mods = dir + "/user/mods";
    // A file with no sectors has no contents to replace, so the first one that has some is used.
    size_t f = 0;
    while (tables.sectors[f] == 0) f++;
    char rel[64];
    // Folders hold 500 numbers each: file 489 would be D0/F0489.BIN and file 1234 D2/F1234.BIN.
    snprintf(rel, sizeof rel, "D%zu/F%04zu.BIN", f / 500, f);
    // The two copies differ in bytes and in length, so the result shows which mod was served.
    const std::vector<uint8_t> early = {'e', 'a', 'r', 'l', 'y'}, late = {'l', 'a', 't', 'e'};
    ASSERT_TRUE(discWriteFile(modsFixtureAdd(mods, "early") + "/files/" + rel, early));
    ASSERT_TRUE(discWriteFile(modsFixtureAdd(mods, "late") + "/FILES/" + rel, late));
    modsFixtureAdd(mods, "spare");
    // The last mod of the load order wins, so early's copy is served. In alphabetical order late
    // would come last and win, which is how the test tells that the file's order was used.
    const std::string ini = "[mods]\norder = late, early\n";
    ASSERT_TRUE(discWriteFile(dir + "/user/settings.ini", std::vector<uint8_t>(ini.begin(), ini.end())));
    int code = 0;
    // The exit code is not checked: this disc's sound bank files hold no banks, so the audio
    // export fails.
    std::string log = boot({"qzk", "--export-all", img.bin}, &code);
    EXPECT_NE(log.find("[mods] 2 active in " + mods + " (settings.ini order): late early\n"), std::string::npos)
        << log;
    // The count covers active mods only, while the report also lists the ones left out: spare is
    // in no order line and follows the two active mods at index 2, turned off.
    ASSERT_EQ(modsCount(), 2);
    EXPECT_EQ(modsReportAt(2)->status, MODS_OFF);

    // The game reads the disc file: the first mod of the order wins, since
    // the settings put it last in load order.
    int32_t file = pfsNumberOf(rel);
    ASSERT_GE(file, 0);
    int32_t len = 0;
    int source = -1;
    ::testing::internal::CaptureStderr();
    // The override line is written when the file is resolved, after the start's own log was taken,
    // so it needs a capture of its own.
    const uint8_t* bytes = pfsResolve(file, &len, 0, &source);
    log = ::testing::internal::GetCapturedStderr();
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(source, PFS_SRC_RAW);
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + len), early);
    EXPECT_EQ(log, std::string("[files] override ") + rel + " from mods/early\n");
}

// Each fault is a line of the report, errors make the exit code 1, and the
// clean mod alone is "ok" with exit code 0.
TEST_F(BootMods, ValidationReportsEachFaultAndTheCleanModIsOk) {
    // The good mod's patch changes this global table during the start, so a copy is kept and put
    // back at the end.
    int32_t required[MONEY_STEPS];
    memcpy(required, MONEY_REQUIRED, sizeof required);
    const std::string mods = dir + "/user/mods";
    size_t f = 0;
    while (tables.sectors[f] == 0) f++;
    char rel[64];
    // The path is in small letters here, and the good mod must still be "ok", so disc names are
    // matched without regard to case.
    snprintf(rel, sizeof rel, "d%zu/f%04zu.bin", f / 500, f);
    // Hides the fixture's put: paths here start at the mods folder. As it returns nothing, ASSERT
    // is allowed, but a failure leaves only this lambda.
    auto put = [&](const std::string& path, const std::string& text) {
        ASSERT_TRUE(discWriteFile(mods + "/" + path, std::vector<uint8_t>(text.begin(), text.end())));
    };
    // This valid patch is also stored under a misspelt folder and a misspelt table name, so there
    // only the name can be at fault.
    const std::string patch = "{\"format\": \"money_required-v1\", \"rows\": {\"2\": {\"amount\": 2750}}}";
    put("good/mod.json", R"({"format": "mod-v1", "version": "1.0.0", "kind": "content"})");
    put("good/tables/money_required.json", patch);
    put(std::string("good/files/") + rel, "x");
    put("good/content/items.json", R"({"format": "items-v1", "new": {}})");
    put("bad/mod.json", R"({"format": "mod-v1", "version": "1.0.0", "versoin": "2", "kind": "content"})");
    put("bad/tabels/x.json", patch);
    put("bad/tables/money_requried.json", patch);
    put("bad/tables/money_gains.json", "{\"format\": \"money_gains-v2\", \"rows\": {}}");
    put("bad/files/dat/nope.bin", "x");
    put("bad/content/itmes.json", "{}");
    auto validate = [&](std::vector<std::string> tool, int* code) {
        // The program name and the disc go in front, so callers pass only the tool's options.
        tool.insert(tool.begin(), {"qzk", img.bin});
        ::testing::internal::CaptureStdout();
        // The report is on standard output, so the log that boot() returns is dropped. The two
        // captures can overlap because they are of different streams.
        boot(tool, code);
        return ::testing::internal::GetCapturedStdout();
    };

    int code = -1;
    // Only the named mod is counted, although bad lies in the same folder.
    std::string out = validate({"--validate-mod", "good"}, &code);
    EXPECT_EQ(code, 0) << out;
    EXPECT_EQ(out, "validating 1 mod\nmod good (1.0.0, content)\n  ok\nsummary: 1 mod, 0 with errors, 0 errors, 0 "
                   "warnings, 0 skipped\n");

    out = validate({"--validate-mods"}, &code);
    EXPECT_EQ(code, 1) << out;
    // Each line is searched for by itself, so the order of the faults within the report is not
    // fixed here.
    for (const char* line : {
             "mod bad (1.0.0, content)\n",
             "  warning mod.json key \"versoin\" is ignored (did you mean \"version\"?)\n",
             "  error   files/dat/nope.bin rejected: no such file on the disc (looked for AAA/DAT/NOPE.BIN)\n",
             "  warning folder tabels/ is never read (did you mean tables/?)\n",
             "  error   tables/money_requried.json rejected: there is no table called \"money_requried\" (did you mean "
             "\"money_required\"?)\n",
             "  warning content/itmes.json is ignored (did you mean content/items.json?)\n",
             "  error   tables/money_gains.json rejected: unknown format \"money_gains-v2\" (expected "
             "\"money_gains-v1\") at line 1, column 12\n",
             "mod good (1.0.0, content)\n  ok\n",
         })
        EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
    // The three errors are nope.bin, money_requried and the v2 format; the three warnings are the
    // versoin key, the tabels folder and itmes.json. Warnings alone would not count a mod as one
    // with errors.
    EXPECT_NE(out.find("summary: 2 mods, 1 with errors, 3 errors, 3 warnings, 0 skipped\n"), std::string::npos)
        << out;
    // The table patches are cleared before the saved rows are copied back, and both must happen or
    // later tests would see the patched amounts.
    tmClear();
    memcpy(MONEY_REQUIRED, required, sizeof required);
}

// Three stage documents are written and one is kept; a refused one must not stop the others from
// being read.
TEST_F(BootMods, TheStartReadsEveryDocumentAndRefusesTheFaultyOnes) {
    modsFixtureAdd(dir + "/user/mods", "town");
    put(dir + "/user/mods/town/text/eng/stages.json", "{\"format\": \"stage-text-v1\", \"texts\": {\"hi\": \"Hello there\"}}");
    // Stage 0 is no stage of this build's setups; 200 is.
    const std::string bad = put(dir + "/user/mods/town/stages/s000/stage.json", "{\"format\": \"stage-patch-v1\"}");
    // The action's text names the mod and then the key in its stages.json, so "town:hi" must
    // resolve to the text written above.
    const std::string talk = put(dir + "/user/mods/town/stages/s200/stage.json",
                                 "{\"format\": \"stage-patch-v1\", \"actors\": {\"patch\": [{\"index\": 0, \"talks\": "
                                 "[{\"text\": \"town:hi\", \"actions\": [[\"give-money\", 10]]}]}]}}");
    const std::string spot =
        put(dir + "/user/mods/town/stages/s005x/stage.json", "{\"format\": \"stage-patch-v1\", \"hiddenSpots\": {\"add\": [{\"x\": 1, \"y\": 0}]}}");
    const std::string ini = "[mods]\norder = town\n[debug]\nlog = mods\nchannels = stages\n";
    ASSERT_TRUE(discWriteFile(dir + "/user/settings.ini", std::vector<uint8_t>(ini.begin(), ini.end())));
    int code = 0;
    const std::string log = boot({"qzk", "--export-all", img.bin}, &code);
    EXPECT_NE(std::string::npos, log.find("[stages] " + bad + " rejected: there is no stage 0 in the game\n")) << log;
    EXPECT_NE(std::string::npos, log.find("[stages] 1 stage patch file(s) kept\n")) << log;
    // s005x is not a patch folder: it is read as a new stage's, whose format it is not.
    EXPECT_NE(std::string::npos, log.find("[stages] " + spot + " rejected: \"format\" must be \"stage-new-v1\"\n"))
        << log;
    // An accepted document leaves no line with its path, so finding it here would mean it was
    // refused or warned about.
    EXPECT_EQ(std::string::npos, log.find(talk)) << log;
    // An ASSERT, since the lines below read patch 0.
    ASSERT_EQ(1, smPatchCount());
    EXPECT_EQ(200, smPatchAt(0)->stage);
    // Texts of mods are numbered from 65536, above any 16-bit entry number: a text at index 3
    // would be entry 65539.
    EXPECT_EQ(65536 + smTextFind("town:hi", nullptr), smPatchAt(0)->edits[0].talks[0].entry);
}

}  // namespace
