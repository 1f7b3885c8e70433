// The start-time exports against the tools that do the same work: the first
// raw copy of a 200 MB file out of a raw disc image against dd reading the
// same sectors (target: within 1.5x), and one movie's conversion to an AVI of
// JPEG pictures against ffmpeg's `-f psxstr -i movie.str -c:v mjpeg` (target:
// within 2x). Each tool's time is the wall time of one run of the command.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

// The fixture encoders are test code; the benchmark builds its movie with them.
#include "fixtures/disc_builder.cpp"
#include "fixtures/mdec_encoder.cpp"
#include "pc/raw_export.h"
#include "pc/shim/codec_tools.h"
#include "pc/video_export.h"

namespace {

constexpr int64_t kRawBytes = 200LL << 20;
constexpr int32_t kRawSectors = int32_t(kRawBytes / 2048);
constexpr int kMovieFrames = 150;

// A scratch folder of this run, removed when the program ends.
const std::string& dir() {
    static const codec_test::TempDir d;
    if (d.path.empty()) abort();
    return d.path;
}

double wallSeconds(const std::string& cmd) {
    const auto t0 = std::chrono::steady_clock::now();
    if (std::system(cmd.c_str()) != 0) return -1;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// ---- raw copy ----

int gImage = -1;

const std::string& rawImage() {
    static const std::string path = [] {
        std::string p = dir() + "/raw.bin";
        FILE* f = fopen(p.c_str(), "wb");
        std::vector<uint8_t> sector(2352);
        for (int32_t s = 0; f && s < kRawSectors; s++) {
            for (size_t i = 24; i < 24 + 2048; i += 4) memcpy(&sector[i], &s, 4);
            fwrite(sector.data(), 1, sector.size(), f);
        }
        if (f) fclose(f);
        return p;
    }();
    return path;
}

int listOne(void*, int i, char* path, int cap, int32_t* lba, int32_t* size) {
    if (i != 0) return 0;
    snprintf(path, size_t(cap), "AAA/DAT/BIG.BIN");
    *lba = 0;
    *size = int32_t(kRawBytes);
    return 1;
}

int readRaw(void*, int32_t lba, uint8_t frame[2352]) {
    return pread(gImage, frame, 2352, off_t(lba) * 2352) == 2352 ? 1 : 0;
}

void BM_RawFirstCopy(benchmark::State& state) {
    gImage = open(rawImage().c_str(), O_RDONLY);
    const RawExportIo io = {listOne, readRaw, nullptr};
    for (auto _ : state) {
        state.PauseTiming();
        std::filesystem::remove_all(dir() + "/data");
        rawExportSetup((dir() + "/data").c_str(), &io);
        state.ResumeTiming();
        benchmark::DoNotOptimize(rawExportRun("other"));
    }
    close(gImage);
    state.SetBytesProcessed(state.iterations() * kRawBytes);
}
BENCHMARK(BM_RawFirstCopy)->Unit(benchmark::kMillisecond)->Iterations(3);

// dd copying the same sectors out of the image (whole raw sectors, as dd
// cannot drop the 304 framing bytes of each).
void BM_RawDdReference(benchmark::State& state) {
    rawImage();
    for (auto _ : state) {
        const double s = wallSeconds("dd if=" + rawImage() + " of=" + dir() + "/dd.bin bs=2352 status=none");
        state.SetIterationTime(s);
    }
    state.SetBytesProcessed(state.iterations() * kRawBytes);
}
BENCHMARK(BM_RawDdReference)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// ---- movie conversion ----

std::vector<std::vector<uint8_t>> gMovie;

const std::string& movieFile() {
    static const std::string path = [] {
        std::string p = dir() + "/movie.str";
        FILE* f = fopen(p.c_str(), "wb");
        for (int i = 1; i <= kMovieFrames; i++) {
            const std::vector<uint8_t> bs = mdecEncodeFrame(mdecTestPicture(320, 240, uint32_t(i)), 2);
            for (const auto& s : mdecFrameSectors(bs, uint32_t(i), 320, 240)) {
                std::vector<uint8_t> raw(2352);
                mdecRawSector(raw.data(), uint32_t(gMovie.size()), s);
                gMovie.push_back(raw);
                if (f) fwrite(raw.data(), 1, raw.size(), f);
            }
        }
        if (f) fclose(f);
        return p;
    }();
    return path;
}

int movieOf(void*, const char*, int32_t* lba, int32_t* count) {
    *lba = 0;
    *count = int32_t(gMovie.size());
    return 1;
}

int readMovie(void*, int32_t lba, uint8_t* out) {
    memcpy(out, gMovie[size_t(lba)].data(), 2352);
    return 1;
}

void BM_MovieConvert(benchmark::State& state) {
    movieFile();
    const VideoExportIo io = {movieOf, readMovie, nullptr};
    for (auto _ : state) {
        VideoExportStats st;
        char err[128];
        benchmark::DoNotOptimize(videoExportBuild(&io, "MOVIEOPN", (dir() + "/ours.avi").c_str(), &st, err,
                                                  sizeof err, nullptr, nullptr));
    }
    state.SetItemsProcessed(state.iterations() * kMovieFrames);
}
BENCHMARK(BM_MovieConvert)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_MovieFfmpegReference(benchmark::State& state) {
    movieFile();
    for (auto _ : state) {
        const double s = wallSeconds("ffmpeg -nostdin -v fatal -y -threads 1 -f psxstr -i " + movieFile() +
                                     " -c:v mjpeg -q:v 4 -an " + dir() + "/ffmpeg.avi");
        state.SetIterationTime(s);
    }
    state.SetItemsProcessed(state.iterations() * kMovieFrames);
}
BENCHMARK(BM_MovieFfmpegReference)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

}  // namespace
