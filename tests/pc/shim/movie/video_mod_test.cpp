/*
 * Checks that AVI files in a mod stand in for the disc's movies: which files are taken, and which
 * sectors, clock values, sound and 15-bit pictures come out of them. The fixture sets up one mod
 * with a video folder; a test writes its files there and then arms a movie by its start sector on
 * the disc. Arming opens the state that the sector, sound and picture readers share, so those come
 * after it, and stopping drops it. Validation and the scaling test need no armed movie.
 */
#include "pc/video_mod.h"
#include "shared/le_bytes.h"

#include "pc/avi.h"
#include "pc/jpeg.h"
#include "pc/plog.h"
#include "fixtures/media_files.h"
#include "fixtures/mods_fixture.h"
#include "fixtures/program_run.h"

#include "pc/shim/codec_tools.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using codec_test::TempDir;

// Two of the disc's movies are on this disc.
int movieLba(void*, const char* name, int32_t* lba) {
    // Names are compared in capitals, while most tests write their files in small letters: finding
    // a movie's file does not depend on case. The sector is written only for a known name.
    if (strcmp(name, "MOVIEOPN") == 0) *lba = 1000;
    if (strcmp(name, "MOVIEE01") == 0) *lba = 5000;
    return strcmp(name, "MOVIEOPN") == 0 || strcmp(name, "MOVIEE01") == 0;
}

class VideoModTest : public ::testing::Test {
protected:
    TempDir dir;
    std::string modRoot;

    void SetUp() override {
        // A skip leaves SetUp here and the test body does not run, but TearDown still does, with
        // nothing set up.
        if (!codec_test::haveTool("ffmpeg")) GTEST_SKIP() << "ffmpeg is missing";
        modRoot = modsFixtureAdd(dir.file("mods"), "vmod");
        std::filesystem::create_directories(modRoot + "/video");
        modsFixtureInit(dir.file("mods"), {"vmod"});
        VideoModIo io{movieLba, nullptr};
        ASSERT_EQ(videoModSetup(&io), 1);
    }
    void TearDown() override {
        // The movie state is let go before the mods it was set up on.
        videoModSetup(nullptr);
        modsFixtureReset();
    }
    // An AVI made by ffmpeg: Motion-JPEG test pictures, optional PCM sine.
    void make(const std::string& name, const std::string& size, const std::string& rate, int frames,
              const std::string& audio = "") {
        // An existing file is overwritten, so a test can put a new movie under the same name. With
        // sound the length is whole seconds, frames divided by rate: 25 pictures at 25 give 1.
        // Fewer pictures than the rate would give 0, and a rate such as 1/2 is only usable without
        // sound.
        std::string cmd = "ffmpeg -v error -y -f lavfi -i testsrc=size=" + size + ":rate=" + rate;
        // With sound the pictures end by their duration, so the sound may run on.
        if (!audio.empty())
            cmd += ":duration=" + std::to_string(frames / std::stoi(rate)) + " -f lavfi -i " + audio;
        else
            cmd += " -frames:v " + std::to_string(frames);
        cmd += " -c:v mjpeg -q:v 5";
        cmd += audio.empty() ? " -an" : " -c:a pcm_s16le";
        cmd += " " + modRoot + "/video/" + name;
        std::string out;
        ASSERT_EQ(codec_test::run(cmd, &out), 0) << out;
    }
    // Reads what is left of the sound and returns its length in samples per channel; the buffer
    // holds two channels. Sound read earlier is not counted again.
    long audioTotal() {
        std::vector<int16_t> pcm(2 * 5000);
        long total = 0;
        for (int got; (got = videoModReadAudio(nullptr, pcm.data(), 5000)) > 0;) total += got;
        return total;
    }
};

// At 25 pictures a second one picture lasts 37800 / 25 = 1512 samples, so 100 of them last 151200.
// Half a second more, 18900, makes the 170100 of silence expected. Each picture is served as one
// sector, 1000 to 1099, and sector 1100 marks the end.
TEST_F(VideoModTest, TwentyFivePicturesASecondServeTheirSectorsAndClock) {
    make("movieopn.avi", "640x480", "25", 100);
    // No file stands in for the movie at 5000, and no movie starts at 1234.
    EXPECT_EQ(videoModArm(5000), 0);
    EXPECT_EQ(videoModArm(1234), 0);
    ASSERT_EQ(videoModArm(1000), 1);
    EXPECT_EQ(videoModFrames(), 100);
    EXPECT_STREQ(videoModCurrentName(), "MOVIEOPN");
    EXPECT_STREQ(videoModCurrentMod(), "vmod");

    uint8_t s[2048];
    EXPECT_EQ(videoModReadSector(nullptr, 999, s), 0);
    EXPECT_EQ(videoModReadSector(nullptr, 1101, s), 0);
    for (int32_t lba = 1000; lba <= 1100; lba++) {
        ASSERT_EQ(videoModReadSector(nullptr, lba, s), 1) << lba;
        uint32_t n = 0;
        long due = -1;
        int end = -1;
        // The record lies where a stream sector has its data, behind the 32-byte header.
        ASSERT_EQ(videoModRecord(s + 32, &n, &due, &end), 1);
        EXPECT_EQ(s[0] | s[1] << 8, 0x0160);
        EXPECT_EQ(s[2] | s[3] << 8, 0x8001);
        // The header gives the size that pictures are fitted to, not the 640x480 of the file.
        EXPECT_EQ(s[16] | s[17] << 8, 320);
        EXPECT_EQ(s[18] | s[19] << 8, 416);
        if (lba < 1100) {
            EXPECT_EQ(n, uint32_t(lba - 999));
            EXPECT_EQ(end, 0);
            EXPECT_EQ(due, long(lba - 1000) * 1512);
            EXPECT_EQ(s[8], 0);
        } else {
            // The end sector repeats the number of the last picture; the end flag and the 0xFF at
            // byte 8 tell it apart.
            EXPECT_EQ(n, 100u);
            EXPECT_EQ(end, 1);
            EXPECT_EQ(due, 151200);
            EXPECT_EQ(s[8], 0xFF);
        }
    }
    // Data without the record is refused, and the results may be left out with null pointers.
    EXPECT_EQ(videoModRecord("QZKX", nullptr, nullptr, nullptr), 0);
    // No sound in the file: half a second of silence past the pictures.
    EXPECT_EQ(audioTotal(), 170100);

    std::vector<uint16_t> pic(320 * 416);
    // Pictures are numbered from 1, so 0 and 101 both lie outside.
    EXPECT_EQ(videoModFrame15(0, pic.data()), 0);
    EXPECT_EQ(videoModFrame15(101, pic.data()), 0);
    ASSERT_EQ(videoModFrame15(50, pic.data()), 1);
    // Counts neighbouring pixels that differ, to tell a decoded test picture from a flat one.
    int distinct = 0;
    for (size_t i = 1; i < pic.size(); i++) distinct += pic[i] != pic[i - 1];
    EXPECT_GT(distinct, 1000);
    videoModStop();
    EXPECT_EQ(videoModActive(), 0);
    EXPECT_EQ(videoModFrames(), 0);
    EXPECT_EQ(videoModReadSector(nullptr, 1000, s), 0);
}

// Each rate is written over the same file. The last, at exactly 60, is accepted, so the limit
// itself is allowed and the refusals before it do not stick to the name.
TEST_F(VideoModTest, RatesOutsideOneToSixtyAreRefused) {
    for (const char* rate : {"61", "1/2"}) {
        make("movieopn.avi", "160x120", rate, 3);
        testing::internal::CaptureStderr();
        EXPECT_EQ(videoModArm(1000), 0) << rate;
        std::string log = testing::internal::GetCapturedStderr();
        std::string want = std::string("vmod: video/MOVIEOPN.avi rejected: frame rate ") +
                           (rate[0] == '6' ? "61.00" : "0.50") + " is outside 1..60 fps";
        EXPECT_NE(log.find(want), std::string::npos) << log;
    }
    make("movieopn.avi", "160x120", "60", 3);
    EXPECT_EQ(videoModArm(1000), 1);
}

TEST_F(VideoModTest, SoundResampledToTheDiscRateAndOutlastingThePictures) {
    // 25 pictures (one second) and three seconds of mono sound at 44100 Hz.
    make("moviee01.avi", "320x416", "25", 25, "sine=frequency=440:sample_rate=44100:duration=3");
    ASSERT_EQ(videoModArm(5000), 1);
    uint8_t s[2048];
    // Pictures take sectors 5000 to 5024, so this is the end sector.
    ASSERT_EQ(videoModReadSector(nullptr, 5025, s), 1);
    long due = 0;
    videoModRecord(s + 32, nullptr, &due, nullptr);
    // The end comes 17010 samples, 0.45 seconds, after the one second of pictures, though the
    // sound runs two seconds longer.
    EXPECT_EQ(due, 37800 + 17010);
    std::vector<int16_t> pcm(2 * 4032);
    ASSERT_EQ(videoModReadAudio(nullptr, pcm.data(), 4032), 4032);
    int loud = 0;
    for (int j = 0; j < 4032; j++) {
        // Mono sound is given out the same on both channels.
        ASSERT_EQ(pcm[2 * j], pcm[2 * j + 1]) << j;
        loud += std::abs(pcm[2 * j]) > 1000;
    }
    EXPECT_GT(loud, 1000);
    // The first 4032 are already read. Three seconds of sound and half a second of silence make
    // 132300.
    EXPECT_EQ(4032 + audioTotal(), 3 * 37800 + 18900);
}

// At 320x416 no scaling is needed, so each pixel must be the decoded one with its colours cut to
// five bits.
TEST_F(VideoModTest, AnExactSizePictureIsCopiedUnchanged) {
    make("moviee01.avi", "320x416", "25", 2);
    ASSERT_EQ(videoModArm(5000), 1);
    std::vector<uint16_t> pic(320 * 416);
    ASSERT_EQ(videoModFrame15(2, pic.data()), 1);
    // The same picture decoded on its own.
    AviReader* r = aviReadOpen((modRoot + "/video/moviee01.avi").c_str(), nullptr, nullptr, 0);
    ASSERT_TRUE(r);
    // The AVI reader counts from 0 and the movie from 1, so picture 2 there is index 1 here.
    std::vector<uint8_t> jpg(size_t(aviReadVideoSize(r, 1)));
    ASSERT_EQ(aviReadVideo(r, 1, jpg.data(), jpg.size()), long(jpg.size()));
    aviReadClose(r);
    uint8_t* rgb = nullptr;
    ASSERT_EQ(jpegDecodeRgb24(jpg.data(), jpg.size(), &rgb, nullptr, nullptr, nullptr, 0), 0);
    for (size_t i = 0; i < pic.size(); i++) {
        // Red goes into the low five bits, green above it and blue on top, each losing its three
        // lowest bits.
        uint16_t want = uint16_t(rgb[i * 3] >> 3 | (rgb[i * 3 + 1] >> 3) << 5 | (rgb[i * 3 + 2] >> 3) << 10);
        ASSERT_EQ(pic[i], want) << i;
    }
    free(rgb);
}

TEST_F(VideoModTest, EmptyChunksRepeatThePictureButCannotStartTheMovie) {
    std::vector<uint8_t> a = jpegOf(64, 48, 10), b = jpegOf(64, 48, 120), junk(100, 0x55);
    ASSERT_FALSE(a.empty());
    // Five chunks: picture a, an empty one, picture b, bytes that are no JPEG, and a again.
    codec_test::writeFile(modRoot + "/video/MOVIEOPN.avi", aviOf({a, {}, b, junk, a}, 64, 48));
    ASSERT_EQ(videoModArm(1000), 1);
    std::vector<uint16_t> p1(320 * 416), p2(320 * 416), p3(320 * 416), p4(320 * 416);
    ASSERT_EQ(videoModFrame15(1, p1.data()), 1);
    ASSERT_EQ(videoModFrame15(2, p2.data()), 1);
    ASSERT_EQ(videoModFrame15(3, p3.data()), 1);
    EXPECT_EQ(p1, p2);
    EXPECT_NE(p1, p3);
    testing::internal::CaptureStderr();
    ASSERT_EQ(videoModFrame15(4, p4.data()), 1);
    // The damaged picture is asked for again, and once more after picture 5, to show that its
    // warning comes only once.
    ASSERT_EQ(videoModFrame15(4, p4.data()), 1);
    ASSERT_EQ(videoModFrame15(5, p4.data()), 1);
    // Coming back from 5, the damaged picture gives a, the last one decoded, and not b, which
    // stands before it in the file.
    ASSERT_EQ(videoModFrame15(4, p4.data()), 1);
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(p4, p1);  // frame 5 is picture a again
    size_t at = log.find("vmod: video/MOVIEOPN.avi frame 4 is damaged (");
    EXPECT_NE(at, std::string::npos) << log;
    // Searches on behind the first warning: a second one must not exist.
    EXPECT_EQ(log.find("is damaged", log.find("is damaged") + 1), std::string::npos) << log;

    // With an empty chunk first there is no earlier picture to repeat, so the file is refused when
    // armed.
    codec_test::writeFile(modRoot + "/video/MOVIEOPN.avi", aviOf({{}, a}, 64, 48));
    testing::internal::CaptureStderr();
    EXPECT_EQ(videoModArm(1000), 0);
    log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("vmod: video/MOVIEOPN.avi rejected: first frame: the first frame is empty"), std::string::npos)
        << log;
}

// A movie file refused is said once, whichever of its readers meets it
// first: the start's weighing of two mods' files, the movie's play, the
// validation; another fault of the same file is said again.
TEST_F(VideoModTest, ARefusedMovieIsSaidOnce) {
    const std::string path = modRoot + "/video/MOVIEOPN.avi";
    codec_test::writeFile(path, std::string("not a movie"));
    testing::internal::CaptureStderr();
    char why[200] = "";
    EXPECT_EQ(videoModFileTakes(path.c_str(), "MOVIEOPN.avi", why, sizeof why), 0);
    EXPECT_STREQ(why, "not an AVI file (no RIFF AVI header)");
    EXPECT_EQ(videoModArm(1000), 0);
    // Returns 1 although the file is refused, because the count goes by the name.
    EXPECT_EQ(videoModValidate(modRoot.c_str(), "vmod", 1), 1);
    const std::string said = "[video] vmod: video/MOVIEOPN.avi rejected: not an AVI file (no RIFF AVI header)\n";
    // Compared whole: three readers met the same fault, and one line is all that may be printed.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), said);
    // The same path now fails for its rate, a new fault, so it is reported, but again only once
    // for two attempts.
    make("MOVIEOPN.avi", "160x120", "61", 2);
    testing::internal::CaptureStderr();
    EXPECT_EQ(videoModArm(1000), 0);
    EXPECT_EQ(videoModArm(1000), 0);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(timesIn(log, "vmod: video/MOVIEOPN.avi rejected: frame rate 61.00"), 1u) << log;
}

// Each source pixel covers 160 columns, with its middle at 80 and 240, and the values climb
// between the two. Column 100 is 20 / 160 of the way: 255 / 8 = 31.9, cut to 31. Column 160 is
// halfway, 127.5 cut to 127. Outside the middles the value stays at 0 or 255.
TEST(VideoModFit, BilinearWeightsAlongARow) {
    // Two source pixels, black and white, stretched over 320 columns and 416 rows.
    uint8_t src[2 * 3] = {0, 0, 0, 255, 255, 255};
    std::vector<uint8_t> dst(320 * 416 * 3);
    vmFitRgb(src, 2, 1, dst.data());
    const struct {
        int col;
        int value;
    } cases[] = {{0, 0}, {80, 0}, {100, 31}, {160, 127}, {240, 255}, {319, 255}};
    for (auto c : cases)
        for (int row : {0, 415}) {
            // The source has a single row, so the first and last rows must match it alike. The
            // first and third colour are both looked at.
            EXPECT_EQ(dst[(size_t(row) * 320 + c.col) * 3], c.value) << c.col;
            EXPECT_EQ(dst[(size_t(row) * 320 + c.col) * 3 + 2], c.value) << c.col;
        }
}

TEST_F(VideoModTest, ModCheckCountsFilesNamedAfterMovies) {
    make("movieopn.avi", "160x120", "25", 2);
    make("moviee01.avi", "160x120", "61", 2);
    make("extra.avi", "160x120", "25", 2);
    codec_test::writeFile(modRoot + "/video/clip.mp4", std::string("x"));
    testing::internal::CaptureStderr();
    // The count is 2: movieopn, and moviee01 although its rate is refused. The name extra belongs
    // to no movie and clip.mp4 is no AVI, so neither counts.
    EXPECT_EQ(videoModValidate(modRoot.c_str(), "vmod", 1), 2);
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("vmod: video/clip.mp4 ignored: only <NAME>.avi files are read"), std::string::npos) << log;
    EXPECT_NE(log.find("vmod: video/extra.avi rejected: no movie of the disc is called extra"), std::string::npos) << log;
    EXPECT_NE(log.find("vmod: video/moviee01.avi rejected: frame rate 61.00"), std::string::npos) << log;
    EXPECT_EQ(log.find("movieopn.avi rejected"), std::string::npos) << log;
    // Validating only looks at the files and leaves no movie armed.
    EXPECT_EQ(videoModActive(), 0);
}

}  // namespace
