// The front end in the program itself, run as a child process over fixture
// discs: the language selection on a disc of noise, and the key-script road
// from the language selection through the first movie and the title menu
// into the new game's first stage.
#include "fixtures/disc_tables.h"
#include "fixtures/game_disc.h"
#include "fixtures/program_run.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

enum { FIRST_MOVIE_FILE = 2036, MOVIE_SECTOR = 200000, MOVIE_SECTORS = 16 };

class FrontEndRun : public ::testing::Test {
  protected:
    std::string tmp;
    void SetUp() override { tmp = discTempDir("front_end_run"); }
    void TearDown() override { discRemoveTree(tmp); }

    ProgramRun run(const std::vector<std::string>& args) { return runProgram(tmp, "", args); }

    // The synthetic disc with noise in the front end's files and, when
    // asked, a short movie of four frames with its sound as movie 1.
    std::string disc(bool withMovie) {
        SynthTables t = synthTables(5);
        if (withMovie) {
            t.sectors[FIRST_MOVIE_FILE] = MOVIE_SECTOR;
            t.counts[FIRST_MOVIE_FILE] = MOVIE_SECTORS;
        }
        DiscSpec spec = synthStartDisc(t);
        for (DiscEntry& e : spec.files) {
            for (int f : {2211, 2183, 2381, 2214, 358, 647}) {
                char name[16];
                snprintf(name, sizeof name, "F%04d.BIN", f);
                if (e.path.find(name) == std::string::npos) continue;
                e.data = discPattern(e.zeroSize, (uint32_t)f);
                e.sparse = false;
                e.zeroSize = 0;
            }
            char movieName[16];
            snprintf(movieName, sizeof movieName, "F%04d.BIN", FIRST_MOVIE_FILE);
            if (withMovie && e.path.find(movieName) != std::string::npos) gameDiscMovie(&e, 4);
        }
        DiscImage img;
        std::string err;
        EXPECT_TRUE(discBuild(spec, tmp + "/disc", &img, &err)) << err;
        return img.cue;
    }
};

// A scripted run keeps the language selection (a run without a script
// takes the settings' language and skips it).
TEST_F(FrontEndRun, TheLanguageSelectionRunsOnADiscOfNoise) {
    ProgramRun r = run({disc(false), "600", "", "0", "wait"});
    EXPECT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("boot: mode 0x1600 (country select)\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("boot: mode 0xE"), std::string::npos) << "nobody chose a language: " << r.out;
}

TEST_F(FrontEndRun, WithoutAScriptTheSettingsLanguageSkipsTheSelection) {
    ProgramRun r = run({disc(false), "600"});
    EXPECT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("boot: mode 0xE02"), std::string::npos) << r.out;
}

TEST_F(FrontEndRun, TheKeyScriptWalksFromTheLanguageSelectionIntoTheNewGame) {
    ProgramRun r = run({disc(true), "8000", tmp + "/shot.png", "0",
                 "start,wait,skipmovie,waittitle,startuntil,newgame,confirm,reach:2D7"});
    EXPECT_EQ(r.code, 0) << r.out << r.err;
    size_t at = 0;
    for (const char* line : {"boot: mode 0x1600", "boot: mode 0xE02", "boot: mode 0xE00", "boot: mode 0x2D7",
                             "end: reached mode 0x2D7 -> end of run\n"}) {
        size_t found = r.out.find(line, at);
        ASSERT_NE(found, std::string::npos) << line << " after offset " << at << "\n" << r.out << r.err;
        at = found;
    }
}

// Headless runs keep virtual time, the movie's sound and the vertical-blank
// work included: one key script on one disc plays the same frames twice.
TEST_F(FrontEndRun, TwoHeadlessRunsOfOneKeyScriptAreTheSame) {
    std::string cue = disc(true);
    std::string shots[2], outs[2];
    for (int i = 0; i < 2; i++) {
        std::string shot = tmp + "/same.png";
        ProgramRun r = run({cue, "8000", shot, "0", "start,wait,skipmovie,waittitle,startuntil,newgame,confirm,reach:2D7"});
        ASSERT_EQ(r.code, 0) << r.out << r.err;
        ASSERT_NE(r.out.find("end: reached mode 0x2D7"), std::string::npos) << r.out;
        outs[i] = r.out;
        shots[i] = fileText(shot);
    }
    EXPECT_EQ(outs[0], outs[1]);
    EXPECT_FALSE(shots[0].empty());
    EXPECT_EQ(shots[0], shots[1]);
}

}  // namespace
