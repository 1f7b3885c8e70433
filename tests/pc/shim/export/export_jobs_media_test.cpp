// The movie, sound bank and stage tile exports on their worker threads (run
// again under ThreadSanitizer): a stop in the middle of a movie leaves no
// file behind, a stop in the middle of a bank fails it and the next run
// redoes it, and the stage worker reads the image while the main thread
// reads stage text sectors from the same handle.
#include "pc/audio_export.h"
#include "pc/video_export.h"

#include "pc/shim/codec_tools.h"
#include "engine/file.h"
#include "fixtures/disc_builder.h"
#include "fixtures/mdec_encoder.h"
#include "fixtures/stage/tile_packs.h"
#include "fixtures/wait_for.h"
#include "pc/cd_host.h"
#include "pc/manifest.h"
#include "pc/pfs.h"
#include "pc/stage_disc.h"
#include "pc/stage_export.h"
#include "qzk_test_paths.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using codec_test::Bytes;
using codec_test::TempDir;

// Used before a shutdown when a run is meant to finish, since shutting down earlier would stop it
// halfway.
void waitIdle(int (*active)()) {
    qzktest::waitFor([active] { return !active(); });
}

// A worker's read held until the export's stop is asked for, so that the
// worker finds it there as soon as the read returns.
void holdUntilTheStop(std::atomic<int>* reached, int (*stopping)()) {
    // Runs on the worker. The store tells the main thread that the read has begun, and the read
    // goes on only once the exporter reports that it is stopping.
    reached->store(1);
    EXPECT_TRUE(qzktest::waitFor([stopping] { return stopping() != 0; }));
}

// Waits for the worker to reach the held read, then stops the export.
void stopWhenHeld(const std::atomic<int>& reached, void (*shutdown)()) {
    // Stopping before the worker got this far could end the run ahead of the read, and the test
    // would no longer cover a stop in the middle of the work.
    EXPECT_TRUE(qzktest::waitFor([&reached] { return reached.load() != 0; }));
    shutdown();
}

// ---- a movie whose reads can be held at one sector ----

std::vector<std::vector<uint8_t>> gMovie;
// Atomic because the worker sets it while the main thread polls it.
std::atomic<int> gReached{0};
// Sector at which readMovie waits. The tests change it while no worker runs. -1 holds nothing, as
// negative sectors are refused before the comparison.
int gHoldAt = -1;

int movieOf(void*, const char* name, int32_t* lba, int32_t* count) {
    if (strcmp(name, "MOVIEOPN") != 0) return 0;
    *lba = 0;
    *count = int32_t(gMovie.size());
    return 1;
}

// Serves one raw 2352-byte sector from gMovie. A sector outside the movie returns 0.
int readMovie(void*, int32_t lba, uint8_t* out) {
    if (lba < 0 || size_t(lba) >= gMovie.size()) return 0;
    if (lba == gHoldAt) holdUntilTheStop(&gReached, videoExportStopping);
    memcpy(out, gMovie[size_t(lba)].data(), 2352);
    return 1;
}

TEST(ExportJobsMedia, AStoppedMovieLeavesNoFileAndTheNextRunConvertsIt) {
    TempDir dir;
    gMovie.clear();
    // Twelve small frames whose value rises by 8 each time, so that they differ. A frame may take
    // several sectors, and each is stored as its own raw sector.
    for (uint32_t f = 1; f <= 12; f++)
        for (auto& s : mdecFrameSectors(mdecFlatFrame(16, 16, 1, 8 * int(f), 0, 0), f, 16, 16)) {
            std::vector<uint8_t> raw(2352);
            mdecRawSector(raw.data(), 0, s);
            gMovie.push_back(raw);
        }
    expDiscOverride("00112233aabbccdd");
    const VideoExportIo io = {movieOf, readMovie, nullptr};
    videoExportSetup(dir.file("data").c_str(), &io);
    gHoldAt = 5;
    // Reset before the start, or a value left from an earlier run would make stopWhenHeld stop the
    // export too soon.
    gReached.store(0);
    testing::internal::CaptureStderr();
    ASSERT_EQ(1, videoExportStart("MOVIEOPN", 0));
    stopWhenHeld(gReached, videoExportShutdown);
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("MOVIEOPN not exported: stopped\n"), std::string::npos) << log;
    // Neither the finished name nor the .part name may remain, so a stopped movie cannot pass for
    // a converted one.
    EXPECT_FALSE(std::filesystem::exists(dir.file("data/video/MOVIEOPN.avi")));
    EXPECT_FALSE(std::filesystem::exists(dir.file("data/video/MOVIEOPN.avi.part")));

    // The setup is kept: after a shutdown the same exporter must start again and convert the movie
    // from its first sector.
    gHoldAt = -1;
    testing::internal::CaptureStderr();
    ASSERT_EQ(1, videoExportStart("all", 0));
    waitIdle(videoExportActive);
    videoExportShutdown();
    log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("[video] MOVIEOPN: 12 frames, 16x16, no audio"), std::string::npos) << log;
    int done = 0, failed = 0, total = 0;
    videoExportCounts(&done, &failed, &total);
    EXPECT_EQ(1, done);
    videoExportSetup(nullptr, nullptr);
    expDiscOverride(nullptr);
}

// ---- a bank whose head file read can be held ----

Bytes gHead, gBody;
std::atomic<int> gHeadReached{0};
bool gHoldHead;

// The sole bank, with the first two packages. The damaged third is left out, so the stop is the
// one reason for a failure here.
int oneBank(void*, int i, AudioExportBank* out) {
    if (i != 0) return 0;
    *out = AudioExportBank{};
    out->id = 1;
    snprintf(out->name, sizeof out->name, "BGM001");
    out->headFile = 1;
    out->bodyFile = 2;
    out->sepCount = 2;
    out->seps[0] = 1;
    out->seps[1] = 2;
    return 1;
}

// File 1 is the head, and any other number gets the body. Holding the head read places the stop
// before any sample has been written.
int bankFile(void*, int32_t file, uint8_t** bytes, int32_t* len) {
    const Bytes& b = file == 1 ? gHead : gBody;
    if (file == 1 && gHoldHead) holdUntilTheStop(&gHeadReached, audioExportStopping);
    *bytes = static_cast<uint8_t*>(malloc(b.size()));
    memcpy(*bytes, b.data(), b.size());
    *len = int32_t(b.size());
    return 1;
}

TEST(ExportJobsMedia, AStoppedBankFailsAndIsRedoneNextRun) {
    const std::string py = codec_test::pythonWith("mido");
    if (py.empty()) GTEST_SKIP() << "python3 with mido is missing";
    TempDir dir;
    ASSERT_EQ(0, codec_test::run(py + " " + QZK_SOURCE_DIR + "/tests/pc/shim/audio_export_reference.py build " +
                                 dir.path));
    gHead = codec_test::readFile(dir.file("head.bin"));
    gBody = codec_test::readFile(dir.file("body.bin"));
    expDiscOverride("00112233aabbccdd");
    const AudioExportIo io = {oneBank, bankFile, nullptr, nullptr};
    audioExportSetup(dir.file("data").c_str(), &io);
    gHoldHead = true;
    gHeadReached.store(0);
    testing::internal::CaptureStderr();
    ASSERT_EQ(1, audioExportStart("BGM001", 0));
    stopWhenHeld(gHeadReached, audioExportShutdown);
    std::string log = testing::internal::GetCapturedStderr();
    // The held read itself succeeds, so the stop first shows when the first sample is to be
    // written, and that is what the message names.
    EXPECT_NE(log.find("[audio] BGM001 not exported: vag_001.wav could not be written\n"), std::string::npos) << log;
    // Without bank.json the bank does not count as exported, which is why the next run does it
    // again.
    EXPECT_FALSE(std::filesystem::exists(dir.file("data/audio/BGM001/bank.json")));

    gHoldHead = false;
    testing::internal::CaptureStderr();
    ASSERT_EQ(1, audioExportStart("all", 0));
    waitIdle(audioExportActive);
    audioExportShutdown();
    log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("[audio] Done: 1 banks in " + dir.file("data") + "/audio, 0 failed\n"), std::string::npos)
        << log;
    AudioExportStats st;
    audioExportTotals(&st);
    // The totals are those of the second run: all three samples were written anew.
    EXPECT_EQ(3, st.vags);
    EXPECT_TRUE(std::filesystem::exists(dir.file("data/audio/BGM001/bank.json")));
    audioExportSetup(nullptr, nullptr);
    expDiscOverride(nullptr);
}

// ---- the stage tile worker against main-thread reads of the image ----

TEST(ExportJobsMedia, StageTilesExportWhileTheMainThreadReadsTheImage) {
    TempDir dir;
    std::vector<Bytes> blocks;
    // Twelve blocks for a pack of 4 by 3, with the last argument alternating between false and
    // true.
    for (int i = 0; i < 12; i++) blocks.push_back(tile_packs::simpleTile(16, 8, i, i % 2 == 1));
    Bytes text = discPattern(2048 * 4, 7);
    DiscSpec spec;
    spec.files.push_back(discFile("AAA/DAT/Z_STAGE/S233PACK.BIN", tile_packs::packOf(4, 3, 2048, blocks), 300));
    // The text lies at sectors 200 to 203, apart from the pack at 300, so both threads keep moving
    // the same image handle between distant places.
    spec.files.push_back(discFile("AAA/DAT/TEXT.BIN", text, 200));
    DiscImage img;
    std::string err;
    ASSERT_TRUE(discBuild(spec, dir.file("disc"), &img, &err)) << err;
    ASSERT_EQ(0, pcCdReaderOpen(img.bin.c_str()));
    pfsDiscClose();
    ASSERT_EQ(0, pfsInit(pcCdDisc(), FILE_COUNT));
    expDiscOverride("00112233aabbccdd");
    pcSetupStages(dir.file("data").c_str());
    testing::internal::CaptureStderr();
    ASSERT_EQ(1, stageExportStart("all", 0));
    int reads = 0, wrong = 0;
    uint8_t raw[2352];
    // Goes on for as long as the worker is active, and for at least 200 reads even if it finishes
    // at once.
    while (stageExportActive() || reads < 200) {
        const int s = reads % 4;
        // In the raw sector 24 bytes of sync, header and subheader come before the 2048 data
        // bytes. Errors are counted and checked after the loop, so a bad read does not leave the
        // test while the worker still runs.
        if (!pcStageRead(nullptr, 200 + s, raw) || memcmp(raw + 24, text.data() + 2048 * s, 2048) != 0) wrong++;
        reads++;
    }
    stageExportShutdown();
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(0, wrong) << "of " << reads << " reads";
    EXPECT_NE(log.find("Done: 1 stages in "), std::string::npos) << log;
    // Tiles are numbered from 0, so 02_03 is the last one of the 4 by 3 pack.
    EXPECT_TRUE(std::filesystem::exists(dir.file("data/stages/s233/tiles/02_03.png")));
    // The exporter is detached before the index and disc it reads from are closed.
    stageExportSetup(nullptr, nullptr);
    expDiscOverride(nullptr);
    pfsDiscClose();
}

}  // namespace
