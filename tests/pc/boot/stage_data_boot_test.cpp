// The stage data export at start-up on a fixture disc: every row of the
// build's setup table gets a document that python3's json reads, the export
// is recorded as whole (no failure, no read-back mismatch), and a second
// start with the same data folder writes nothing.
#include "pc/boot.h"

#include "field/stage.h"
#include "fixtures/disc_tables.h"
#include "fixtures/mods_fixture.h"
#include "pc/mods.h"
#include "pc/port_paths.h"
#include "qzk_test_paths.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

class StageDataBoot : public ::testing::Test {
  protected:
    std::string dir;
    DiscImage img;

    void SetUp() override {
        dir = discTempDir("stage_data_boot");
        std::string err;
        ASSERT_TRUE(discBuild(synthStartDisc(synthTables(7)), dir + "/disc", &img, &err)) << err;
        setenv("QZK_USER_DIR", (dir + "/user").c_str(), 1);
        portPathsReset();
    }
    void TearDown() override {
        modsFixtureReset();
        assetSetData(nullptr);
        unsetenv("QZK_USER_DIR");
        portPathsReset();
        discRemoveTree(dir);
    }
    // One start that stops after the start-up steps; what it logged.
    std::string boot() {
        std::vector<std::string> args = {"qzk", "--validate-mod", dir + "/elsewhere/none", img.bin};
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        ::testing::internal::CaptureStderr();
        bootMain(static_cast<int>(args.size()), argv.data());
        return ::testing::internal::GetCapturedStderr();
    }
    std::map<std::string, fs::file_time_type> stamps(const std::string& root) {
        std::map<std::string, fs::file_time_type> m;
        for (const auto& e : fs::recursive_directory_iterator(root))
            if (e.is_regular_file()) m[e.path().string()] = e.last_write_time();
        return m;
    }
};

TEST_F(StageDataBoot, EveryRowIsWrittenAndASecondStartWritesNothing) {
    boot();  // the validator keeps the start's log lines to itself
    const std::string stages = dir + "/user/data/stages";
    int rows = 0;
    std::string list;
    for (const SdSetup* r = SD_SETUPS; r->name; r++, rows++) {
        char rel[32];
        snprintf(rel, sizeof rel, "/s%03d/stage.json", r->number);
        ASSERT_TRUE(fs::is_regular_file(stages + rel)) << r->name;
        list += " " + stages + rel;
    }
    EXPECT_EQ(rows, STAGE_MODULES + 1);
    // Every document is JSON to an independent reader, with its own number.
    const std::string script = dir + "/check.py";
    FILE* f = fopen(script.c_str(), "w");
    ASSERT_TRUE(f);
    fputs("import json, sys\n"
          "for p in sys.argv[1:]:\n"
          "    d = json.load(open(p))\n"
          "    assert d['format'] == 'stage-v1', p\n"
          "    assert 's%03d' % d['stage'] in p, p\n"
          "m = json.load(open(sys.argv[1].rsplit('/', 2)[0] + '/manifest.json'))\n"
          "assert str(m['exporter']['stage-data']) == '4', m['exporter']\n"
          "print('ok', len(sys.argv) - 1)\n",
          f);
    fclose(f);
    FILE* p = popen(("/usr/bin/python3 " + script + list + " 2>&1").c_str(), "r");
    ASSERT_TRUE(p);
    char line[4096] = "";
    std::string out;
    while (fgets(line, sizeof line, p)) out += line;
    EXPECT_EQ(pclose(p), 0) << out;
    EXPECT_EQ(out, "ok " + std::to_string(rows) + "\n");

    const auto before = stamps(stages);
    boot();
    EXPECT_EQ(stamps(stages), before);
}

}  // namespace
