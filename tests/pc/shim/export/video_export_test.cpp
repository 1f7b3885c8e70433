// The movie export: STR movies made of DC-only frames and XA sound, served
// sector by sector, converted to AVI and read back with ffprobe and ffmpeg
// (frame count, codecs, rate, the frames' colours against ffmpeg's own
// decoding of the STR); damaged frames, sectors the disc cannot give, the
// requests, a second run, an edited AVI, and the disc's movies through the
// real disc access and video mods.
#include "pc/video_export.h"

#include "pc/shim/codec_tools.h"
#include "engine/file.h"
#include "fixtures/disc_builder.h"
#include "fixtures/mdec_encoder.h"
#include "fixtures/mods_fixture.h"
#include "fixtures/xa_encoder.h"
#include "pc/avi.h"
#include "pc/cd_host.h"
#include "pc/disc_exports.h"
#include "pc/jpeg.h"
#include "pc/manifest.h"
#include "pc/pfs.h"
#include "pc/video_mod.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

using codec_test::Bytes;
using codec_test::TempDir;
using Sector = std::array<uint8_t, 2352>;

// Builds one movie's raw 2352-byte sectors in disc order. The video and sound methods append to
// the same list, so the order of the calls is the interleaving the converter reads, and a movie's
// length on the disc is simply the size of that list.
struct Movie {
    std::vector<Sector> sectors;
    std::vector<std::array<int, 3>> colours;  // per frame as coded: y, cb, cr

    // Splits the coded frame into STR sectors, wraps each in a raw sector and appends them. With
    // swapFirstTwo the frame's second sector is stored before its first; a frame that fits one
    // sector has nothing to swap and is stored as it is.
    void video(const std::vector<uint8_t>& bs, uint32_t frameNo, int w, int h, bool swapFirstTwo = false) {
        auto secs = mdecFrameSectors(bs, frameNo, w, h);
        std::vector<Sector> raw(secs.size());
        for (size_t i = 0; i < secs.size(); i++) mdecRawSector(raw[i].data(), 0, secs[i]);
        if (swapFirstTwo && raw.size() > 1) std::swap(raw[0], raw[1]);
        sectors.insert(sectors.end(), raw.begin(), raw.end());
    }
    // Appends a frame of a single colour. At 16x16 such a frame takes one sector, which the tests
    // use when they reckon sector numbers.
    void flat(uint32_t frameNo, int y, int cb, int cr, int w = 16, int h = 16) {
        video(mdecFlatFrame(w, h, 1, y, cb, cr), frameNo, w, h);
        colours.push_back({y, cb, cr});
    }
    // Appends count sectors of mono XA silence. A mono 4-bit sector holds 18 groups of 8 units of
    // 28 samples, so 4032 samples each, and the encoder's output is cut back into 2352-byte
    // sectors.
    void silence(int count) {
        XaEncodeOptions o;
        o.stereo = false;
        std::vector<uint8_t> raw = xaEncodeSectors(std::vector<int16_t>(size_t(count) * 4032, 0), o, 0);
        for (int i = 0; i < count; i++) {
            Sector s;
            memcpy(s.data(), raw.data() + size_t(i) * 2352, 2352);
            sectors.push_back(s);
        }
    }
};

// The fake disc: the movies by name, with the first sector of each in gFirst under the same name.
// The sector ranges must not overlap, since readSector serves the first movie whose range holds
// the number.
std::map<std::string, Movie> gMovies;
std::map<std::string, int32_t> gFirst;
std::set<int32_t> gUnread;  // sectors the disc cannot give

// The exporter's lookup of a movie by name. An unknown name returns 0 and leaves both outputs as
// they were.
int videoMovieOf(void*, const char* name, int32_t* lba, int32_t* count) {
    auto it = gMovies.find(name);
    if (it == gMovies.end()) return 0;
    *lba = gFirst[name];
    *count = int32_t(it->second.sectors.size());
    return 1;
}

// Serves a sector by its disc number: with MOVIEOPN at 1000, sector 1002 is entry 2 of its list.
// Numbers in gUnread are turned down before the search, so a sector can belong to a movie and
// still fail to read.
int readSector(void*, int32_t lba, uint8_t* out) {
    if (gUnread.count(lba)) return 0;
    for (auto& [name, m] : gMovies) {
        const int32_t k = lba - gFirst[name];
        if (k >= 0 && k < int32_t(m.sectors.size())) {
            memcpy(out, m.sectors[size_t(k)].data(), 2352);
            return 1;
        }
    }
    return 0;
}

// Eight frames with mono silence; frame 3's second sector comes first, frame
// 6 is 32x16, frame 7 declares the largest run-level count its header holds.
Movie damagedMovie() {
    Movie m;
    for (uint32_t f = 1; f <= 8; f++) {
        if (f == 3) {
            std::vector<uint8_t> bs = mdecFlatFrame(16, 16, 1, 40, 0, 0);
            // 3000 bytes are more than the 2048 data bytes of a sector, so the frame needs a
            // second one; without the padding there would be nothing to swap.
            bs.resize(3000, 0);
            m.video(bs, f, 16, 16, true);
        } else if (f == 6) {
            m.flat(f, 0, 0, 0, 32, 16);
        } else if (f == 7) {
            std::vector<uint8_t> bs = mdecFlatFrame(16, 16, 1, 80, 0, 0);
            // The frame's first two bytes are its count, low byte first, so this declares 65535
            // while the codes that follow stay those of a plain flat frame.
            bs[0] = bs[1] = 0xFF;
            m.video(bs, f, 16, 16);
        } else {
            // The brightness climbs from -80 in frame 1 to 60 in frame 8 and the chroma moves
            // apart with it, so neighbouring frames can be told from each other.
            m.flat(f, -100 + 20 * int(f), 8 * int(f), -8 * int(f));
        }
        // Frames 3 and 6 get no sound sector, which leaves six sectors of silence for the eight
        // frames.
        if (f % 3 != 0) m.silence(1);
    }
    return m;
}

// Describes one kind of stream of a file, "v" or "a". With -count_frames ffprobe decodes the whole
// stream, so nb_read_frames is what could really be read and not what the header claims. A file
// without such a stream gives an empty string.
std::string probe(const std::string& path, const std::string& stream) {
    std::string out;
    codec_test::run("ffprobe -v error -count_frames -select_streams " + stream +
                        " -show_entries stream=codec_name,width,height,r_frame_rate,nb_read_frames,sample_rate,"
                        "channels -of default=noprint_wrappers=1 " +
                        path,
                    &out);
    return out;
}

// Mean R, G, B of each w x h frame ffmpeg decodes from a file.
std::vector<std::array<double, 3>> ffmpegMeans(const std::string& args, int w, int h, const TempDir& tmp) {
    std::string log;
    // The -y lets a test call this twice with the same folder, the second decoding replacing the
    // first. When ffmpeg fails the test is marked failed and the list comes back empty, so callers
    // must assert the size before they index it.
    if (codec_test::run("ffmpeg -v error -y " + args + " -map 0:v:0 -f rawvideo -pix_fmt rgb24 " +
                            tmp.file("means.rgb"),
                        &log) != 0) {
        ADD_FAILURE() << log;
        return {};
    }
    Bytes rgb = codec_test::readFile(tmp.file("means.rgb"));
    std::vector<std::array<double, 3>> means;
    const size_t frame = size_t(w) * h * 3;
    // The raw output has no frame headers, so it is cut by size alone: 16x16 pixels of three bytes
    // make 768 bytes a frame. A part frame at the end is not counted.
    for (size_t at = 0; at + frame <= rgb.size(); at += frame) {
        std::array<double, 3> m = {0, 0, 0};
        for (size_t i = 0; i < frame; i++) m[i % 3] += rgb[at + i];
        // Each channel was summed once per pixel, so the divisor is the pixel count and not the
        // byte count of the frame.
        for (double& v : m) v /= double(w) * h;
        means.push_back(m);
    }
    return means;
}

// Gives each test a fake disc with the damaged movie at sector 1000 and a sound one of four frames
// at 3000, and an exporter writing to a new folder. The exporter and the maps are global, so
// TearDown detaches the one and empties the movies of the other.
class VideoExport : public ::testing::Test {
protected:
    TempDir dir;
    void SetUp() override {
        // The skip leaves SetUp before anything is registered, and TearDown still runs, so the
        // calls there also have to work on an exporter that was never set up here.
        if (!codec_test::haveTool("ffmpeg") || !codec_test::haveTool("ffprobe")) GTEST_SKIP() << "ffmpeg is missing";
        gMovies.clear();
        gFirst.clear();
        gUnread.clear();
        gMovies["MOVIEOPN"] = damagedMovie();
        gFirst["MOVIEOPN"] = 1000;
        Movie plain;
        // Brightness -20, 20, 60 and 100, with cb rising from -12 to 24 and cr falling from 10 to
        // -20, so a swapped or dropped chroma channel shows up in the colour comparison.
        for (uint32_t f = 1; f <= 4; f++) plain.flat(f, -60 + 40 * int(f), 12 * int(f) - 24, 20 - 10 * int(f));
        gMovies["MOVIED02"] = plain;
        gFirst["MOVIED02"] = 3000;
        expDiscOverride("00112233aabbccdd");
        const VideoExportIo io = {videoMovieOf, readSector, nullptr};
        videoExportSetup(dir.file("data").c_str(), &io);
    }
    void TearDown() override {
        videoExportShutdown();
        videoExportSetup(nullptr, nullptr);
        expDiscOverride(nullptr);
        gMovies.clear();
        gUnread.clear();
    }
    std::string video(const char* rel) const { return dir.file("data/video/") + rel; }
    // Runs an export to its end and returns what it printed. GoogleTest allows one stderr capture
    // at a time, so this must not be called while a test has its own capture open.
    std::string runLog(const char* spec) {
        testing::internal::CaptureStderr();
        videoExportRun(spec);
        return testing::internal::GetCapturedStderr();
    }
};

TEST_F(VideoExport, MoviesBecomeMjpegAndPcmThatFfprobeReads) {
    const std::string log = runLog("all");
    // Seven of the eight frames: the one with its sectors out of order is left out, while the one
    // of the wrong size keeps its place through a repeat.
    EXPECT_NE(log.find("[video] MOVIEOPN: 7 frames, 16x16, mono, "), std::string::npos) << log;
    EXPECT_NE(log.find("[video] MOVIED02: 4 frames, 16x16, no audio, "), std::string::npos) << log;
    EXPECT_NE(log.find("[video] Done: 2 movies in " + dir.file("data") + "/video, 0 failed\n"), std::string::npos);
    EXPECT_LT(log.find("MOVIED02:"), log.find("MOVIEOPN:")) << "table order";

    EXPECT_EQ("codec_name=mjpeg\nwidth=16\nheight=16\nr_frame_rate=15/1\nnb_read_frames=7\n",
              probe(video("MOVIEOPN.avi"), "v"));
    // Only the start of the text is compared, so further fields printed after the channel count do
    // not matter.
    EXPECT_EQ(0u, probe(video("MOVIEOPN.avi"), "a").find("codec_name=pcm_s16le\nsample_rate=37800\nchannels=1\n"));
    EXPECT_EQ("", probe(video("MOVIED02.avi"), "a"));
    AviInfo info;
    AviReader* r = aviReadOpen(video("MOVIEOPN.avi").c_str(), &info, nullptr, 0);
    ASSERT_NE(nullptr, r);
    // Six sectors of 4032 samples make 24192, or 0.64 seconds at 37800 Hz; a sound sector lost
    // beside a damaged frame would show here.
    EXPECT_EQ(6 * 4032, info.audioFrames);
    aviReadClose(r);

    // The frames as written: 1, 2, 4, 5, then 5 again for the 32x16 frame,
    // then 7 (its oversized count decodes as far as its codes go) and 8.
    TempDir tmp;
    auto ours = ffmpegMeans("-i " + video("MOVIEOPN.avi"), 16, 16, tmp);
    ASSERT_EQ(7u, ours.size());
    // Index 3 is frame 5 and index 4 is what was written for frame 6. Frame 6 itself was coded
    // with other colours, so equal means show a repeat and not a decoding of it.
    for (int c = 0; c < 3; c++) EXPECT_NEAR(ours[3][c], ours[4][c], 0.5) << "the bad frame repeats the last";
}

TEST_F(VideoExport, FramesMatchFfmpegsOwnDecodingOfTheStr) {
    runLog("MOVIED02");
    TempDir tmp;
    Bytes str;
    // The sectors are joined whole, with their sync and subheader bytes, because ffmpeg's psxstr
    // reader takes raw 2352-byte sectors.
    for (const Sector& s : gMovies["MOVIED02"].sectors) str.insert(str.end(), s.begin(), s.end());
    codec_test::writeFile(tmp.file("m.str"), str);
    auto ref = ffmpegMeans("-f psxstr -i " + tmp.file("m.str"), 16, 16, tmp);
    auto ours = ffmpegMeans("-i " + video("MOVIED02.avi"), 16, 16, tmp);
    // Both counts are checked before the loop, which indexes the two lists with the same number.
    ASSERT_EQ(4u, ref.size());
    ASSERT_EQ(ref.size(), ours.size());
    // The tolerance is wider than for a repeated frame because the exported frames went through
    // JPEG coding and a second colour conversion, which the reference did not.
    for (size_t f = 0; f < ref.size(); f++)
        for (int c = 0; c < 3; c++) EXPECT_NEAR(ref[f][c], ours[f][c], 3.0) << "frame " << f << " colour " << c;
}

TEST_F(VideoExport, RequestsNameMoviesOnTheDisc) {
    // Case and a .str or .avi ending do not matter, and a movie named twice counts once. "all"
    // counts the movies on the disc, two here, and not the whole table of names. MOVIEE01 is a
    // name the exporter knows but this disc lacks, so its message differs from the one for a word
    // that is no movie; "allmovies" must not pass as "all" by its beginning.
    const struct {
        const char* spec;
        int queued;
        const char* log;
    } cases[] = {
        {"movieopn.str, MOVIEOPN", 1, ""},
        {"MovieOpn.AVI", 1, ""},
        {"all", 2, ""},
        {"MOVIEE01", -1, "[video] export_videos: MOVIEE01 is not on this disc\n"},
        {"opening", -1,
         "[video] export_videos: \"opening\" is not a movie (use all or names like MOVIED01 separated by commas)\n"},
        {"allmovies", -1,
         "[video] export_videos: \"allmovies\" is not a movie (use all or names like MOVIED01 separated by "
         "commas)\n"},
    };
    for (const auto& c : cases) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(c.queued, videoExportRequest(c.spec)) << c.spec;
        EXPECT_EQ(c.log, testing::internal::GetCapturedStderr()) << c.spec;
    }
    // The table lists the names the exporter knows whether or not the disc has them: 14 here
    // against two movies on the disc. Index 13 is therefore the last, and one past it gives null.
    EXPECT_EQ(14, videoExportCount());
    EXPECT_STREQ("MOVIEOPN", videoExportName(13));
    EXPECT_EQ(nullptr, videoExportName(14));
}

TEST_F(VideoExport, SecondRunIsIdleAndAnEditedAviIsKept) {
    runLog("MOVIED02");
    struct stat before, after;
    ASSERT_EQ(0, stat(video("MOVIED02.avi").c_str(), &before));
    std::string log = runLog("MOVIED02");
    EXPECT_EQ(log.find("MOVIED02:"), std::string::npos) << log;
    ASSERT_EQ(0, stat(video("MOVIED02.avi").c_str(), &after));
    // Replacing the file by a rename would give a new inode, and writing it in place would change
    // its time, so the two checks together show it was left untouched.
    EXPECT_EQ(before.st_ino, after.st_ino);
    EXPECT_EQ(before.st_mtim.tv_nsec, after.st_mtim.tv_nsec);

    codec_test::writeFile(video("MOVIED02.avi"), std::string("edited"));
    testing::internal::CaptureStderr();
    // The request only queues the movie and the pump does the work, so both stay inside one
    // capture for the log to hold the line about the edited file.
    ASSERT_EQ(1, videoExportRequestEx("MOVIED02", 1));
    videoExportPump(100000);
    log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("MOVIED02.avi was edited, kept; the new version is MOVIED02.avi.new\n"), std::string::npos)
        << log;
    EXPECT_EQ(Bytes({'e', 'd', 'i', 't', 'e', 'd'}), codec_test::readFile(video("MOVIED02.avi")));
    EXPECT_TRUE(std::filesystem::exists(video("MOVIED02.avi.new")));
    // The .part file is the conversion's temporary output, which must be gone once the result has
    // been put under its .new name.
    EXPECT_FALSE(std::filesystem::exists(video("MOVIED02.avi.part")));

    // A deleted AVI is converted again.
    std::filesystem::remove(video("MOVIED02.avi"));
    // The .avi.new from the step before is still in the folder, and it does not count as the
    // exported movie.
    log = runLog("MOVIED02");
    EXPECT_NE(log.find("[video] MOVIED02: 4 frames"), std::string::npos) << log;
}

TEST_F(VideoExport, MoviesThatCannotBeConvertedLeaveNothing) {
    Movie noStart;
    // A width of 24 is not a whole number of 16-pixel macroblocks. In the damaged movie a bad
    // frame repeats the one before it, but here it comes first and there is nothing to repeat, so
    // the movie is refused although its second frame is good.
    noStart.flat(1, 0, 0, 0, 24, 16);
    noStart.flat(2, 0, 0, 0);
    Movie noFrames;
    noFrames.silence(3);
    Movie badSound;
    badSound.silence(1);
    // Bytes 16 to 23 of a raw sector are the subheader, stored twice, so the coding byte is at 19
    // and again at 23. Bit 2 selects 18900 Hz and is set in both copies to keep them alike.
    badSound.sectors[0][19] |= 0x04;  // 18900 Hz
    badSound.sectors[0][23] |= 0x04;
    badSound.flat(1, 0, 0, 0);
    // Takes the place of the movies from SetUp, which is also why MOVIEOPN is no longer on the
    // disc at the end of this test.
    gMovies = {{"MOVIED03", noStart}, {"MOVIED04", noFrames}, {"MOVIED05", badSound}};
    gFirst = {{"MOVIED03", 100}, {"MOVIED04", 200}, {"MOVIED05", 300}};
    const std::string log = runLog("all");
    EXPECT_NE(log.find("MOVIED03 not exported: the first frame of the movie cannot be decoded\n"), std::string::npos)
        << log;
    EXPECT_NE(log.find("MOVIED04 not exported: MOVIED04 has no video frames\n"), std::string::npos) << log;
    EXPECT_NE(log.find("MOVIED05 not exported: the audio is not 37800 Hz 4-bit XA\n"), std::string::npos) << log;
    EXPECT_NE(log.find("Done: 0 movies in " + dir.file("data") + "/video, 3 failed\n"), std::string::npos) << log;
    for (const char* f : {"MOVIED03", "MOVIED04", "MOVIED05"}) {
        EXPECT_FALSE(std::filesystem::exists(video((std::string(f) + ".avi").c_str()))) << f;
        EXPECT_FALSE(std::filesystem::exists(video((std::string(f) + ".avi.part").c_str()))) << f;
    }
    char err[128];
    VideoExportStats st;
    // The movie named is on the fake disc, so the missing reader is the only reason left for the
    // refusal.
    EXPECT_EQ(-1, videoExportBuild(nullptr, "MOVIED03", "x", &st, err, sizeof err, nullptr, nullptr));
    EXPECT_STREQ("no disc reader", err);
    const VideoExportIo io = {videoMovieOf, readSector, nullptr};
    EXPECT_EQ(-1, videoExportBuild(&io, "MOVIEOPN", "x", &st, err, sizeof err, nullptr, nullptr));
    EXPECT_STREQ("MOVIEOPN is not on the disc", err);
}

// Movies whose second sector the disc cannot give (an image cut short under
// the export), as many as the log names and one more: the first few are
// named by the sector, the rest counted in one line, none is said "not
// exported", written or recorded; the next run, with the whole disc,
// exports them all.
TEST_F(VideoExport, MoviesTheDiscCannotGiveAreNamedAFewTimesThenCountedAndExportedNextRun) {
    Movie plain;
    for (uint32_t f = 1; f <= 2; f++) plain.flat(f, 20 * int(f), 0, 0);
    // The two rounds sit on either side of the limit: as many failures as are named one by one
    // give no counting line, and one more gives "... and 1 more files".
    for (const int failing : {int(EXP_FAULTS_SHOWN), int(EXP_FAULTS_SHOWN) + 1}) {
        SCOPED_TRACE(failing);
        TempDir data;
        const VideoExportIo io = {videoMovieOf, readSector, nullptr};
        // Each round exports to a folder of its own; otherwise the movies converted in the first
        // round would already be there in the second.
        videoExportSetup(data.path.c_str(), &io);
        gMovies.clear();
        gFirst.clear();
        std::string want;
        for (int i = 0; i < failing; i++) {
            // Names are taken in table order, the order the export runs in, so the expected lines
            // can be built in the same loop. The number of failures must stay within the table,
            // since past its end the name is null and cannot be a map key.
            const char* name = videoExportName(i);
            gMovies[name] = plain;
            gFirst[name] = 100 * (i + 1);
            // The two frames take a sector each, so movie 0 lies at 100 and 101 and the log has to
            // name 101. The first sector reads well, which makes the failure come in the middle of
            // a movie.
            gUnread.insert(gFirst[name] + 1);
            if (i < EXP_FAULTS_SHOWN)
                want += "[video] cannot read sector " + std::to_string(gFirst[name] + 1) + " of " + name +
                        " from the disc\n";
        }
        if (failing > EXP_FAULTS_SHOWN)
            want += "[video] ... and " + std::to_string(failing - EXP_FAULTS_SHOWN) +
                    " more files could not be read from the disc\n";
        want += "[video] Done: 0 movies in " + data.path + "/video, " + std::to_string(failing) + " failed\n";
        // The whole log is compared, so a stray "not exported" line would fail the test as surely
        // as a missing one.
        EXPECT_EQ(runLog("all"), want);
        const Bytes man = codec_test::readFile(data.path + "/video/manifest.json");
        const std::string manifest(man.begin(), man.end());
        for (const auto& [name, movie] : gMovies) {
            EXPECT_FALSE(std::filesystem::exists(data.path + "/video/" + name + ".avi")) << name;
            EXPECT_FALSE(std::filesystem::exists(data.path + "/video/" + name + ".avi.part")) << name;
            // The quoted name with its colon is the form of a manifest key; an entry here could
            // make the next run take the movie as done.
            EXPECT_EQ(manifest.find("\"" + name + "\": "), std::string::npos) << manifest;
        }

        // Only the disc changes between the runs. The folder and manifest stay, so the second run
        // proves that the failed one left nothing that holds the movies back.
        gUnread.clear();
        const std::string log = runLog("all");
        EXPECT_NE(log.find("[video] Done: " + std::to_string(failing) + " movies in " + data.path + "/video, 0 failed\n"),
                  std::string::npos)
            << log;
        const Bytes after = codec_test::readFile(data.path + "/video/manifest.json");
        for (const auto& [name, movie] : gMovies) {
            EXPECT_TRUE(std::filesystem::is_regular_file(data.path + "/video/" + name + ".avi")) << name;
            EXPECT_NE(std::string(after.begin(), after.end()).find("\"" + name + "\": "), std::string::npos) << name;
        }
    }
}

// The disc's own movie through the real disc access: exported, and a mod's
// video/MOVIEOPN.avi armed in its place at the movie's first sector.
TEST(VideoExportDisc, TheDiscMovieExportsAndAModVideoTakesItsPlace) {
    if (!codec_test::haveTool("ffprobe")) GTEST_SKIP() << "ffprobe is missing";
    TempDir tmp;
    Movie m;
    for (uint32_t f = 1; f <= 3; f++) m.flat(f, 10 * int(f), 0, 0);
    DiscEntry e;
    e.path = "AAA/STR/MOVIEOPN.STR";
    for (const Sector& s : m.sectors) {
        // The disc builder makes its own sectors, so only the 2048 data bytes are passed on, after
        // 12 bytes of sync, 4 of header and 8 of subheader. The subheader is given apart, in subs,
        // one entry for each sector.
        e.data.insert(e.data.end(), s.begin() + 24, s.begin() + 24 + 2048);
        e.subs.push_back(DiscSub{1, 1, DISC_SM_DATA | DISC_SM_REALTIME, 0});
    }
    e.lba = 400;
    DiscSpec spec;
    spec.files.push_back(e);
    DiscImage img;
    std::string err;
    ASSERT_TRUE(discBuild(spec, tmp.file("disc"), &img, &err)) << err;
    ASSERT_EQ(0, pcCdReaderOpen(img.bin.c_str()));
    // The file system is closed before it is opened on the new image, so that no file table of an
    // earlier disc is left to answer the lookups.
    pfsDiscClose();
    ASSERT_EQ(0, pfsInit(pcCdDisc(), FILE_COUNT));

    int32_t lba = 0, sectors = 0;
    ASSERT_EQ(1, pcVideoMovie(nullptr, "MOVIEOPN", &lba, &sectors));
    EXPECT_EQ(400, lba);
    EXPECT_EQ(3, sectors);
    EXPECT_EQ(0, pcVideoMovie(nullptr, "MOVIED01", &lba, &sectors));
    // From here the exporter uses the real disc lookup and reader in place of the fake ones of the
    // fixture.
    pcSetupVideos(tmp.file("data").c_str());
    testing::internal::CaptureStderr();
    EXPECT_EQ(1, videoExportRun("all"));
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("[video] MOVIEOPN: 3 frames, 16x16, no audio"), std::string::npos) << log;
    EXPECT_NE(probe(tmp.file("data/video/MOVIEOPN.avi"), "v").find("nb_read_frames=3\n"), std::string::npos);
    videoExportSetup(nullptr, nullptr);

    const std::string mod = modsFixtureAdd(tmp.file("mods"), "vmod");
    std::filesystem::create_directories(mod + "/video");
    // A grey picture of 64x48, unlike the 16x16 movie on the disc: the replacement is found by its
    // name and armed without matching in size.
    uint8_t rgb[64 * 48 * 3];
    memset(rgb, 90, sizeof rgb);
    Bytes jpeg(jpegMaxSize(64, 48));
    const size_t n = jpegEncodeRgb24(rgb, 64, 48, 85, jpeg.data(), jpeg.size());
    const AviParams p = {64, 48, 15, 0, 0, 0, 0};
    AviWriter* w = aviOpen((mod + "/video/MOVIEOPN.avi").c_str(), &p);
    ASSERT_NE(nullptr, w);
    for (int i = 0; i < 3; i++) ASSERT_EQ(0, aviAddVideo(w, jpeg.data(), n));
    ASSERT_EQ(0, aviClose(w));
    modsFixtureInit(tmp.file("mods"), {"vmod"});
    pcInstallVideoMod();
    // Sector 401 lies inside the movie but is not its first, so nothing may be armed for it; only
    // a read that begins at 400 starts the replacement.
    EXPECT_EQ(0, videoModArm(401));
    EXPECT_EQ(1, videoModArm(400));
    EXPECT_STREQ("MOVIEOPN", videoModCurrentName());
    EXPECT_STREQ("vmod", videoModCurrentMod());
    // This test has no fixture, so it undoes the global hooks itself: the playing video, the mod
    // lookup, the disc reader's hook, the mods and the file system.
    videoModStop();
    videoModSetup(nullptr);
    pcCdSetVideoMod(nullptr);
    modsFixtureReset();
    pfsDiscClose();
}

}  // namespace
