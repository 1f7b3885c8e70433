// Movie decoding: one 320x240 frame through both stages into 15-bit pixels,
// and one second of stereo XA (19 sectors) into PCM. Beside them, ffmpeg's
// decode of the same streams on one thread, per frame and per second of
// sound, measured as the difference in processor time between a long and a
// one-item run so that its start-up does not count, and compared in a table
// of the medians of interleaved rounds.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "codec_bench_report.h"

// The fixture encoders are test code; the benchmark builds its streams with them.
#include "fixtures/disc_builder.cpp"
#include "fixtures/mdec_encoder.cpp"
#include "fixtures/xa_encoder.cpp"
#include "pc/mdec.h"
#include "pc/snd_xa.h"

namespace {

constexpr int kXaSectors = 19;  // 19 x 2016 frames: just over a second
constexpr int kFrames = 300;
// ffmpeg decodes a second of XA in well under the child-time clock's step:
// the long run must be long enough for the difference to show.
constexpr int kXaSeconds = 300;
constexpr double kFrameBytes = 320 * 240 * 2, kSecondBytes = kXaSectors * 2016 * 2 * 2;

codec_bench::Report gReport = [] {
    codec_bench::Report r;
    r.what = "movie decode vs ffmpeg";
    r.target = 0.5;
    r.sizes = false;
    r.rows.push_back({"ours frame", "ffmpeg frame", "frame 320x240 (15-bit out)"});
    r.rows.push_back({"ours xa", "ffmpeg xa", "XA one second stereo"});
    return r;
}();

struct Streams {
    std::string dir;
    std::vector<uint8_t> frame, xa;
    std::string oneFrame, manyFrames, oneSecond, manySeconds;
    Streams() {
        dir = discTempDir("moviebench");
        frame = mdecEncodeFrame(mdecTestPicture(320, 240, 1), 2);
        xa = xaEncodeSectors(xaTestSignal(kXaSectors * 2016, 2, 1), XaEncodeOptions{}, 0);
        oneFrame = writeFrames(1, "one.str");
        manyFrames = writeFrames(kFrames, "many.str");
        oneSecond = dir + "/onexa.str";
        discWriteFile(oneSecond, xa);
        manySeconds = dir + "/manyxa.str";
        std::vector<uint8_t> many;
        for (int i = 0; i < kXaSeconds; i++) many.insert(many.end(), xa.begin(), xa.end());
        discWriteFile(manySeconds, many);
    }
    std::string writeFrames(int n, const char* name) {
        std::vector<uint8_t> raw;
        uint32_t lba = 0;
        for (int f = 1; f <= n; f++)
            for (const auto& s : mdecFrameSectors(frame, uint32_t(f), 320, 240)) {
                uint8_t r[2352];
                mdecRawSector(r, lba++, s);
                raw.insert(raw.end(), r, r + 2352);
            }
        std::string path = dir + "/" + name;
        discWriteFile(path, raw);
        return path;
    }
    ~Streams() { discRemoveTree(dir); }
};

Streams& streams() {
    static Streams s;
    return s;
}

void BM_MovieFrame320x240(benchmark::State& state) {
    static HostMdec m;
    hostMdecInit(&m);
    const std::vector<uint8_t>& bs = streams().frame;
    std::vector<uint32_t> rl(1 + (bs[0] | bs[1] << 8));
    std::vector<uint16_t> px(320 * 240);
    codec_bench::timed(state, gReport, "ours frame", kFrameBytes, [&] {
        hostMdecVlc2(bs.data(), bs.size(), rl.data(), &m.vlc);
        hostMdecDecodeFrame(&m, rl.data(), 320, 240, 15, px.data(), nullptr);
        benchmark::DoNotOptimize(px.data());
        return px.size() * 2;
    });
    state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MovieFrame320x240)->Unit(benchmark::kMillisecond);

void BM_XaOneSecondStereo(benchmark::State& state) {
    const std::vector<uint8_t>& xa = streams().xa;
    std::vector<int16_t> pcm(4032);
    codec_bench::timed(state, gReport, "ours xa", kSecondBytes, [&] {
        SndXaState st;
        sndXaResetState(&st);
        for (int s = 0; s < kXaSectors; s++)
            sndXaDecodeAudio(xa.data() + size_t(s) * 2352, 2352, pcm.data(), 4032, &st);
        benchmark::DoNotOptimize(pcm.data());
        return pcm.size() * 2;
    });
}
BENCHMARK(BM_XaOneSecondStereo)->Unit(benchmark::kMicrosecond);

double childSeconds() {
    rusage u;
    getrusage(RUSAGE_CHILDREN, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

// The processor time of one ffmpeg decode, or -1.
double ffmpegSeconds(const std::string& path, const char* map) {
    std::string cmd = "ffmpeg -v quiet -threads 1 -f psxstr -i " + path + " -map " + map + " -f null - >/dev/null 2>&1";
    double t0 = childSeconds();
    if (system(cmd.c_str()) != 0) return -1;
    return childSeconds() - t0;
}

// One iteration: the extra time of n items over one item, divided by n - 1.
void ffmpegPerItem(benchmark::State& state, const std::string& one, const std::string& many, int n, const char* map,
                   const char* key, double bytes) {
    for (auto _ : state) {
        double a = ffmpegSeconds(one, map), b = ffmpegSeconds(many, map);
        if (a < 0 || b < 0) {
            state.SkipWithError("ffmpeg did not run");
            return;
        }
        double per = (b - a) / (n - 1) > 0 ? (b - a) / (n - 1) : 0;
        state.SetIterationTime(per);
        codec_bench::record(gReport, key, per * 1e9, bytes, 0);
    }
}

void BM_FfmpegFrame320x240(benchmark::State& state) {
    ffmpegPerItem(state, streams().oneFrame, streams().manyFrames, kFrames, "0:v:0", "ffmpeg frame", kFrameBytes);
}
BENCHMARK(BM_FfmpegFrame320x240)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_FfmpegXaOneSecondStereo(benchmark::State& state) {
    ffmpegPerItem(state, streams().oneSecond, streams().manySeconds, kXaSeconds, "0:a:0", "ffmpeg xa", kSecondBytes);
}
BENCHMARK(BM_FfmpegXaOneSecondStereo)->UseManualTime()->Iterations(1)->Unit(benchmark::kMicrosecond);

}  // namespace
