// A mod's sample converted once, as players and modders meet it over the
// whole-game disc: --validate-mod of one mod converts that mod's sounds and
// none of another's, and each start takes what was kept while the WAV is
// the one it was made from.
#include "fixtures/disc_builder.h"
#include "fixtures/game_disc.h"
#include "fixtures/mods_fixture.h"
#include "fixtures/program_run.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

class AudioKeepRun : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { gameDiscOnce(&disc, "audio_keep_run"); }
    static void TearDownTestSuite() { discRemoveTree(disc.dir); }

    void SetUp() override {
        ASSERT_TRUE(disc.ok) << disc.why;
        tmp = disc.dir + "/" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
        gameDiscWriteData(disc.files, tmp + "/user/data");
    }
    void TearDown() override { fs::remove_all(tmp); }

    static void put(const std::string& path, const std::string& bytes) {
        fs::create_directories(fs::path(path).parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
    }
    // A 16-bit mono 44100 Hz WAV of `frames` frames of a level.
    static std::string wav(uint32_t frames, int16_t level) {
        std::string w = "RIFF";
        auto le = [&](uint32_t v, int n) {
            for (int i = 0; i < n; i++) w.push_back(char(v >> (8 * i)));
        };
        le(36 + frames * 2, 4);
        w += "WAVEfmt ";
        le(16, 4);
        le(1, 2), le(1, 2), le(44100, 4), le(88200, 4), le(2, 2), le(16, 2);
        w += "data";
        le(frames * 2, 4);
        for (uint32_t i = 0; i < frames; i++) le(uint16_t(i % 2 ? level : -level), 2);
        return w;
    }
    // Each kept file by name, with its inode and modification time (a file
    // written again is replaced whole, so it has another).
    std::map<std::string, std::string> kept() {
        std::map<std::string, std::string> out;
        const std::string folder = tmp + "/user/cache/audio";
        if (!fs::is_directory(folder)) return out;
        for (const auto& e : fs::directory_iterator(folder)) {
            struct stat st;
            if (stat(e.path().c_str(), &st) == 0)
                out[e.path().filename().string()] = std::to_string(st.st_ino) + "@" + std::to_string(st.st_mtim.tv_sec) +
                                                     "." + std::to_string(st.st_mtim.tv_nsec);
        }
        return out;
    }

    static GameDiscOnce disc;
    std::string tmp;
};

GameDiscOnce AudioKeepRun::disc;

// Two mods replace sample 1 of the bank the start opens first; the later
// one (b) is played. Each validation converts its own mod's sample only,
// a start converts nothing the validation kept, and a changed WAV is
// converted again at the next start, the other mod's left as it was.
TEST_F(AudioKeepRun, EachModsSoundIsConvertedOnceAndOnlyForItsOwnMod) {
    const std::string mods = tmp + "/user/mods";
    for (const char* name : {"a", "b"}) modsFixtureAdd(mods, name, R"({"format": "mod-v1", "version": "1.0.0"})");
    put(mods + "/a/audio/BANK01/vag_001.wav", wav(300, 1000));
    put(mods + "/b/audio/BANK01/vag_001.wav", wav(500, 2000));

    ProgramRun va = runProgram(tmp, "", {disc.img.cue, "--validate-mod", "a"});
    ASSERT_EQ(va.code, 0) << va.out << va.err;
    // b's file wins over a's, which the validation says at a.
    EXPECT_NE(va.out.find("mod a (1.0.0, assets)\n  warning audio/BANK01/vag_001.wav is changed by mods/b too, which "
                          "loads later and wins\n  ok (with warnings)\n"),
              std::string::npos)
        << va.out;
    const std::map<std::string, std::string> ofA = kept();
    ASSERT_EQ(ofA.size(), 1u);
    ProgramRun vb = runProgram(tmp, "", {disc.img.cue, "--validate-mod", "b"});
    ASSERT_EQ(vb.code, 0) << vb.out << vb.err;
    const std::map<std::string, std::string> both = kept();
    ASSERT_EQ(both.size(), 2u);
    EXPECT_EQ(both.at(ofA.begin()->first), ofA.begin()->second);

    const std::string replaced = modsFixtureSampleTaken("b", "audio/BANK01/vag_001.wav") + "44100 Hz mono, ";
    ProgramRun start = runProgram(tmp, "QZK_LOG=mods", {disc.img.cue, "30"});
    ASSERT_EQ(start.code, 0) << start.out << start.err;
    EXPECT_NE(start.err.find("[mods] audio/BANK01/vag_001.wav: mods/b wins over mods/a (the later in the load order)\n"),
              std::string::npos)
        << start.err;
    EXPECT_NE(start.err.find(replaced + "500 frames at 44100 Hz, 288 ADPCM bytes, plays once)\n"), std::string::npos)
        << start.err;
    EXPECT_EQ(kept(), both);

    put(mods + "/b/audio/BANK01/vag_001.wav", wav(600, 2000));
    ProgramRun changed = runProgram(tmp, "QZK_LOG=mods", {disc.img.cue, "30"});
    ASSERT_EQ(changed.code, 0) << changed.out << changed.err;
    EXPECT_NE(changed.err.find(replaced + "600 frames at 44100 Hz, 352 ADPCM bytes, plays once)\n"), std::string::npos)
        << changed.err;
    const std::map<std::string, std::string> after = kept();
    ASSERT_EQ(after.size(), 2u);
    for (const auto& [name, stamp] : both)
        EXPECT_EQ(after.at(name) == stamp, name == ofA.begin()->first) << name;
}

}  // namespace
