// The title's movie in the running program reads what a drive would: on the
// whole-game disc with its first movie cut to three sectors and hundreds of
// MB of other files after it, the movie plays until its stream runs dry and
// the title follows, and a second start reads a small part of the image, not
// the rest of the disc after the movie.
#include "fixtures/game_disc.h"
#include "fixtures/program_run.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

// The exports copy and convert the disc's files on a first start; this disc's
// large file would be copied whole, and none of them is what is measured.
const char kNoExports[] =
    "[data]\nexport_videos = off\nexport_audio = off\nexport_models = off\nexport_stages = off\nexport_raw = off\n"
    "export_partners = off\nexport_menus = off\nexport_stage_objects = off\nexport_cards = off\nexport_sprites = off\n";

// The bytes of the image a run read and the image's size, from its "files"
// trace line; -1 when it gave none.
long long readFigure(const std::string& err, long long* imageBytes) {
    const std::string head = "[files] host cd: ";
    const size_t at = err.find(head);
    if (at == std::string::npos) return -1;
    const size_t of = err.find("% of its ", at);
    if (of == std::string::npos) return -1;
    *imageBytes = atoll(err.c_str() + of + 9);
    return atoll(err.c_str() + at + head.size());
}

TEST(TitleMovieRun, AShortMovieReadsADrivesWorthNotTheRestOfTheDisc) {
    const std::string tmp = discTempDir("title_movie_run");
    GameDisc g;
    DiscSpec spec = gameDiscSpec(&g);
    ASSERT_TRUE(g.missing.empty());
    DiscEntry* movie = gameDiscRowEntry(&spec, GAME_DISC_FIRST_MOVIE);
    ASSERT_NE(movie, nullptr);
    // Two frames with their sound, the last sound sector cut off: three
    // sectors, as a damaged image or a mod's shorter movie would hold.
    gameDiscMovie(movie, 2);
    ASSERT_EQ(movie->subs.size(), 4u);
    const size_t soundBytes = movie->data.size() / 2 - 2048;
    movie->data.resize(movie->data.size() - soundBytes);
    movie->subs.pop_back();
    DiscEntry large;
    large.path = "AAA/DAT/ZZLARGE.BIN";
    large.lba = 300000;
    large.zeroSize = 400u << 20;
    large.sparse = true;
    spec.files.push_back(large);
    DiscImage img;
    std::string err;
    ASSERT_TRUE(discBuild(spec, tmp + "/disc", &img, &err)) << err;

    const std::string run = tmp + "/run";
    std::filesystem::create_directories(run + "/user");
    std::ofstream(run + "/user/settings.ini") << kNoExports;
    ProgramRun first = runProgram(run, "", {img.cue, "1", "", "0"});
    ASSERT_EQ(first.code, 0) << first.err.substr(0, 4000);

    // The title comes once the movie has given no frame for two seconds.
    ProgramRun second = runProgram(run, "QZK_LOG=trace QZK_LOG_CHANNELS=files", {img.cue, "400", "", "0", "start"});
    ASSERT_EQ(second.code, 0) << second.err.substr(0, 4000);
    EXPECT_NE(second.out.find("boot: mode 0xE02 (STQZTITL"), std::string::npos) << second.out.substr(0, 4000);
    EXPECT_NE(second.err.find("movie: file 2036 gave no frame for 120 updates before its end frame 1776; it ends here"),
              std::string::npos)
        << second.err.substr(0, 4000);
    EXPECT_NE(second.out.find("boot: mode 0xE00 (STQZTITL"), std::string::npos) << second.out.substr(0, 4000);
    // Left alone, the title plays its movie again after a while: the short
    // file is said the first time only.
    ProgramRun looped = runProgram(run, "", {img.cue, "1800", "", "0"});
    ASSERT_EQ(looped.code, 0) << looped.err.substr(0, 4000);
    const std::string dry = "movie: file 2036 gave no frame for 120 updates";
    const size_t once = looped.err.find(dry);
    EXPECT_NE(once, std::string::npos) << looped.err.substr(0, 4000);
    EXPECT_EQ(looped.err.find(dry, once + 1), std::string::npos) << looped.err.substr(0, 4000);
    const std::string played = "boot: mode 0xE02 (STQZTITL";
    EXPECT_NE(looped.out.find(played, looped.out.find(played) + 1), std::string::npos) << "the movie played once";
    long long image = 0;
    const long long read = readFigure(second.err, &image);
    ASSERT_GE(read, 0) << "no figure of the bytes read";
    EXPECT_GT(image, 1000000000LL) << "the image is smaller than meant";
    EXPECT_LT(read * 10, image) << read << " of " << image << " bytes read";
    discRemoveTree(tmp);
}

}  // namespace
