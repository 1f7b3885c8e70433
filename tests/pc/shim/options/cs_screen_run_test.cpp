// The options screen in the program itself, run headless over a fixture
// disc: the harness opens it over the game, its panel reaches the final
// screenshot, the art failure and the open sound are logged.
#include "fixtures/disc_builder.h"
#include "fixtures/disc_tables.h"
#include "fixtures/program_run.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Gives every test a temporary directory that holds the disc, the run's files and the pixel dump,
// and removes it afterwards.
class OptionsRun : public ::testing::Test {
  protected:
    std::string tmp;
    void SetUp() override { tmp = discTempDir("options_run"); }
    void TearDown() override { discRemoveTree(tmp); }

    std::string disc() {
        SynthTables t = synthTables(5);
        DiscImage img;
        std::string err;
        // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a
        // function that returns a string.
        EXPECT_TRUE(discBuild(synthStartDisc(t), tmp + "/disc", &img, &err))
            << err;
        return img.cue;
    }

    ProgramRun run(const std::string& env, const std::vector<std::string>& args) {
        return runProgram(tmp, env, args);
    }

    // Pixels of the screenshot as "r,g,b" per asked point, read by Pillow.
    std::string pixels(const std::string& png, const std::vector<std::pair<int, int>>& points) {
        // Each point adds "(x,y),", for example "(100,2),(16,120),". Python accepts the comma left
        // at the end of the list.
        std::string list;
        for (auto& p : points) list += "(" + std::to_string(p.first) + "," + std::to_string(p.second) + "),";
        // The script prints the picture's size on the first line and then one line of three
        // numbers per point, in the order asked.
        std::string cmd = "/usr/bin/python3 -c \"from PIL import Image; im = Image.open('" + png +
                          "').convert('RGB'); print(im.size[0], im.size[1]); [print(*im.getpixel(p)) for p in [" +
                          list + "]]\" > " + tmp + "/px";
        // A failed script gives an empty text, which rowsOf() turns into no rows, so the caller's
        // size check fails.
        if (system(cmd.c_str()) != 0) return "";
        return fileText(tmp + "/px");
    }
};

// One vector per line, holding the numbers up to the first thing that is not an integer. An empty
// line gives an empty vector, which near() rejects by its size.
std::vector<std::vector<int>> rowsOf(const std::string& text) {
    std::vector<std::vector<int>> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream l(line);
        std::vector<int> v;
        for (int x; l >> x;) v.push_back(x);
        out.push_back(v);
    }
    return out;
}

// The tolerance covers colours kept in five bits per channel: 255 cut to a multiple of 8 is 248,
// which is 7 away.
bool near(const std::vector<int>& px, int r, int g, int b) {
    return px.size() == 3 && abs(px[0] - r) <= 8 && abs(px[1] - g) <= 8 && abs(px[2] - b) <= 8;
}

TEST_F(OptionsRun, TheHarnessOpensTheScreenOverTheGameAndItsPanelIsInTheScreenshot) {
    std::string cue = disc(), shot = tmp + "/shot.png";
    // The 2 in "options:2" is the tab to open, and it comes back in the logged "tab 2".
    ProgramRun r = run("SND_DEBUG=1", {cue, "400", shot, "0", "mode:A00,options:2"});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("pad: options menu opened (tab 2, row -1, device -1, capture 0)"), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("menu: the window art could not be read from the disc, the polygon frame stays\n"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("menu: icon atlas borrows VRAM (960,0) 56x126, "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("sound open -> SOUND.playSound(0x40019)\n"), std::string::npos) << r.err;
    // The polygon panel: its top edge, its left edge and its dark body; the
    // picture outside it is the game's.
    auto px = rowsOf(pixels(shot, {{100, 2}, {16, 120}, {20, 150}, {290, 150}}));
    // One line for the size and four for the points. It must be an ASSERT, since the checks below
    // index all five.
    ASSERT_EQ(px.size(), 5u) << r.err;
    ASSERT_EQ(px[0], (std::vector<int>{320, 240}));
    EXPECT_TRUE(near(px[1], 184, 208, 255)) << px[1][0] << "," << px[1][1] << "," << px[1][2];
    EXPECT_TRUE(near(px[2], 184, 208, 255)) << px[2][0] << "," << px[2][1] << "," << px[2][2];
    // The body is tested loosely, as a dark colour with more blue than red, while the edges must
    // match one colour.
    EXPECT_TRUE(px[3][2] > px[3][0] && px[3][2] >= 40 && px[3][2] <= 100) << px[3][0] << "," << px[3][2];
    EXPECT_TRUE(px[4][2] > px[4][0]) << px[4][0] << "," << px[4][2];
}

TEST_F(OptionsRun, TouchOnLogsItsModeAndShowsTheControls) {
    std::string cue = disc();
    // The empty argument stands where the test above passes its screenshot path.
    ProgramRun r = run("QZK_TOUCH=on", {cue, "60", "", "0", "mode:A00"});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_NE(r.err.find("touch: mode 1\n"), std::string::npos) << r.err;
    // The second line adds the pad count: with touch on and no pad connected, the controls are
    // shown.
    EXPECT_NE(r.err.find("touch: mode 1, 0 pad(s) connected, controls shown\n"), std::string::npos) << r.err;
}

}  // namespace
