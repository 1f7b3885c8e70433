// The option rows in the program itself, run headless over a fixture disc:
// settings.ini read, reported and rewritten, the window size row, the
// --wait-pid handshake, --export-all, and the Mods tab driven by the
// options screen's script.
#include "fixtures/disc_builder.h"
#include "fixtures/disc_tables.h"
#include "fixtures/mods_fixture.h"
#include "fixtures/program_run.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

class OptionRowsRun : public ::testing::Test {
  protected:
    std::string tmp, user;
    void SetUp() override {
        tmp = discTempDir("optrows_run");
        user = tmp + "/user";
        std::string cmd = "mkdir -p '" + user + "'";
        ASSERT_EQ(system(cmd.c_str()), 0);
    }
    void TearDown() override { discRemoveTree(tmp); }

    std::string disc() {
        SynthTables t = synthTables(5);
        DiscImage img;
        std::string err;
        EXPECT_TRUE(discBuild(synthStartDisc(t), tmp + "/disc", &img, &err))
            << err;
        return img.cue;
    }

    ProgramRun run(const std::string& env, const std::vector<std::string>& args, const std::string& before = "") {
        return runProgram(tmp, env, args, before);
    }

    // The sections python's configparser reads from the file, one a line,
    // and what it reads for the video section's fullscreen. A key may be
    // there twice: a value the program cannot read stays before its own.
    std::string sections(const std::string& path) {
        std::string cmd = "/usr/bin/python3 -c \"import configparser, sys; c = configparser.ConfigParser("
                          "interpolation=None, strict=False); c.read(sys.argv[1]); print(' '.join(c.sections())); "
                          "print(c.get('video', 'fullscreen', fallback='(none)'))\" '" +
                          path + "' > " + tmp + "/sections 2>&1";
        if (system(cmd.c_str()) != 0) return "python: " + fileText(tmp + "/sections");
        return fileText(tmp + "/sections");
    }

    std::string shotSize(const std::string& png) {
        std::string cmd = "/usr/bin/python3 -c \"from PIL import Image; im = Image.open('" + png +
                          "'); print(im.size[0], im.size[1])\" > " + tmp + "/size 2>&1";
        if (system(cmd.c_str()) != 0) return "python: " + fileText(tmp + "/size");
        return fileText(tmp + "/size");
    }
};

TEST_F(OptionRowsRun, BadSettingsAreReportedAndTheFileRewrittenWithTheOptionSections) {
    std::string cue = disc(), shot = tmp + "/shot.png";
    std::ofstream(user + "/settings.ini") << "[video]\nfullscreen = maybe\nwindow_size = 2x\n[audio]\n"
                                             "master_volume = 101\n[language]\ngame = ask\n[display]\nshiny = on\n";
    ProgramRun r = run("", {cue, "30", shot});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_NE(r.err.find("settings: " + user + "/settings.ini line 2: [Video] fullscreen: expected on or off: maybe\n"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("settings: " + user + "/settings.ini line 5: [Audio] master_volume: number out of range: 101\n"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("settings: [Language] game: \"ask\" is no longer offered, using "), std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("settings: " + user + "/settings.ini line 9: [display] shiny: unknown setting, ignored\n"), std::string::npos) << r.err;
    // window_size = 2x: the window, and so the screenshot, is 640x480.
    EXPECT_EQ(shotSize(shot), "640 480\n");
    std::string text = fileText(user + "/settings.ini");
    size_t v = text.find("\n[video]\n"), d = text.find("\n[display]\n"), l = text.find("\n[language]\n"),
           a = text.find("\n[audio]\n"), e = text.find("\n[enhancements]\n");
    ASSERT_NE(e, std::string::npos) << text;
    EXPECT_TRUE(v < d && d < l && l < a && a < e) << text;
    EXPECT_NE(text.find("\nwindow_size = 2x\n"), std::string::npos) << text;
    // The lines the program cannot use stay as written: a value before the
    // program's own line of its key, as a comment saying why (no key stands
    // twice in a section), a key no row takes in its section.
    EXPECT_NE(text.find("\n; fullscreen = maybe   (not read: the game cannot use this value)\nfullscreen = off\n"),
              std::string::npos)
        << text;
    EXPECT_NE(
        text.find("\n; master_volume = 101   (not read: the game cannot use this value)\nmaster_volume = 100\n"),
        std::string::npos)
        << text;
    const size_t shiny = text.find("\nshiny = on\n");
    EXPECT_TRUE(shiny > d && shiny < l) << text;
    EXPECT_EQ(text.find("shiny"), text.rfind("shiny")) << text;
    std::string s = sections(user + "/settings.ini");
    EXPECT_NE(s.find("video display language audio enhancements debug\noff\n"), std::string::npos) << s;
}

// The first start, with no settings.ini, writes each video row's default:
// textures straightened, no wait for the screen's refresh.
TEST_F(OptionRowsRun, TheFirstStartWritesTheVideoDefaults) {
    std::string cue = disc();
    ProgramRun r = run("", {cue, "5"});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    std::string text = fileText(user + "/settings.ini");
    const size_t video = text.find("\n[video]\n");
    ASSERT_NE(video, std::string::npos) << text;
    const std::string section = text.substr(video, text.find("\n[", video + 1) - video);
    for (const char* line : {"\nfullscreen = off\n", "\nscanlines = off\n", "\ntexture_correction = on\n",
                             "\nvsync = off\n"})
        EXPECT_NE(section.find(line), std::string::npos) << line << section;
}

TEST_F(OptionRowsRun, WaitPidWritesTheTraceLines) {
    std::string cue = disc();
    ProgramRun r = run("", {"--wait-pid", "$P", cue, "5"}, "sleep 0.3 & P=$!; ");
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    std::string trace = fileText(user + "/logs/restart-trace.txt");
    std::istringstream in(trace);
    std::string first, second;
    std::getline(in, first);
    std::getline(in, second);
    EXPECT_NE(first.find(": started, waiting for pid "), std::string::npos) << trace;
    EXPECT_EQ(first.rfind("new pid ", 0), 0u) << trace;
    EXPECT_NE(second.find(" was gone after "), std::string::npos) << trace;
}

TEST_F(OptionRowsRun, ExportAllRunsTheStageExportOverADiscWithoutPacks) {
    std::string cue = disc();
    ProgramRun r = run("", {cue, "--export-all"});
    // The fixture disc's sound bank files hold no banks: the audio export
    // fails each of the 71 and says so.
    EXPECT_EQ(r.code, 1) << r.out << r.err;
    EXPECT_NE(r.out.find("export-all: start\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("export-all: Done, 71 failed\n"), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("[audio] Done: 0 banks in "), std::string::npos) << r.err;
}

TEST_F(OptionRowsRun, TheOptionsScriptTurnsTheFirstModOff) {
    std::string cue = disc();
    modsFixtureAdd(user + "/mods", "alpha");
    modsFixtureAdd(user + "/mods", "beta");
    ProgramRun r = run("QZK_OPTIONS_SCRIPT=c", {cue, "400", "", "0", "mode:A00,options:7"});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    std::string text = fileText(user + "/settings.ini");
    EXPECT_NE(text.find("\ndisabled = alpha\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("\norder ="), std::string::npos) << text;
    std::string s = sections(user + "/settings.ini");
    EXPECT_NE(s.find("mods"), std::string::npos) << s;
}

}  // namespace
