// Movie decoding: a 320x240 frame through both stages into 15-bit pixels, a
// synthetic one and a photographic one, and one second of stereo XA (19
// sectors) into PCM. Beside them, ffmpeg's decode of the same streams on one
// thread: one ffmpeg run per round, whose own account of the processor time
// of each decode call (-benchmark_all) gives the time per frame and per
// sector inside the one process, so that neither its start-up nor its
// demuxing counts; compared in a table of the medians of interleaved rounds.
// The work is not quite the same on both sides, and the difference is in
// ffmpeg's favour: our frame time includes turning the picture into 15-bit
// RGB, while ffmpeg's decode stops at YUV planes (a conversion would run
// in its filters, outside the decode calls it times).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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
constexpr int kFrames = 100;
constexpr int kXaSeconds = 20;
constexpr double kFrameBytes = 320 * 240 * 2, kSecondBytes = kXaSectors * 2016 * 2 * 2;

const char* const kPictureName[] = {"synthetic", "photographic"};

codec_bench::Report gReport = [] {
    codec_bench::Report r;
    r.what = "movie decode vs ffmpeg";
    r.target = 0.9;
    r.sizes = false;
    for (const char* n : kPictureName)
        r.rows.push_back({std::string("ours frame ") + n, std::string("ffmpeg frame ") + n,
                          std::string("frame 320x240 ") + n + " (ours to 15-bit, ffmpeg to YUV)"});
    r.rows.push_back({"ours xa", "ffmpeg xa", "XA one second stereo"});
    return r;
}();

// A still with a photograph's spread of detail: smooth shading, texture at
// several scales, edges and grain.
MdecPicture photoPicture(int w, int h) {
    MdecPicture p;
    p.w = w;
    p.h = h;
    p.rgb.resize(size_t(w) * h * 3);
    uint32_t seed = 7;
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            seed = seed * 1664525u + 1013904223u;
            double t = 60 * std::sin(x * 0.05 + y * 0.03) + 30 * std::sin(x * 0.31 - y * 0.17) +
                       15 * std::sin(x * 0.9 + y * 1.3) + (((x / 23) ^ (y / 17)) & 1 ? 40 : -40) + int(seed >> 27) - 16;
            uint8_t* px = &p.rgb[(size_t(y) * w + x) * 3];
            for (int c = 0; c < 3; c++) {
                double v = 128 + t * (1 - 0.2 * c) + 25 * std::sin((x + 40 * c) * 0.02 - y * 0.04);
                px[c] = uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
            }
        }
    return p;
}

struct Streams {
    std::string dir;
    std::vector<uint8_t> frame[2], xa;
    std::string frames[2], seconds;
    Streams() {
        dir = discTempDir("moviebench");
        frame[0] = mdecEncodeFrame(mdecTestPicture(320, 240, 1), 2);
        frame[1] = mdecEncodeFrame(photoPicture(320, 240), 2);
        xa = xaEncodeSectors(xaTestSignal(kXaSectors * 2016, 2, 1), XaEncodeOptions{}, 0);
        frames[0] = writeFrames(frame[0], kFrames, "synthetic.str");
        frames[1] = writeFrames(frame[1], kFrames, "photo.str");
        seconds = dir + "/xa.str";
        std::vector<uint8_t> many;
        for (int i = 0; i < kXaSeconds; i++) many.insert(many.end(), xa.begin(), xa.end());
        discWriteFile(seconds, many);
    }
    std::string writeFrames(const std::vector<uint8_t>& one, int n, const char* name) {
        std::vector<uint8_t> raw;
        uint32_t lba = 0;
        for (int f = 1; f <= n; f++)
            for (const auto& s : mdecFrameSectors(one, uint32_t(f), 320, 240)) {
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
    int pic = int(state.range(0));
    const std::vector<uint8_t>& bs = streams().frame[pic];
    std::vector<uint32_t> rl(1 + (bs[0] | bs[1] << 8));
    std::vector<uint16_t> px(320 * 240);
    codec_bench::timed(state, gReport, std::string("ours frame ") + kPictureName[pic], kFrameBytes, [&] {
        hostMdecVlc2(bs.data(), bs.size(), rl.data(), &m.vlc);
        hostMdecDecodeFrame(&m, rl.data(), 320, 240, 15, px.data(), nullptr);
        benchmark::DoNotOptimize(px.data());
        return px.size() * 2;
    });
    state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MovieFrame320x240)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);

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

// ffmpeg's processor time per packet (a frame, or a sector of sound) over
// one run of `packets`, the first (which sets the decoder up) left out; -1
// when ffmpeg does not run. ffmpeg calls its decoder twice for each packet,
// the second time to find nothing more in it: every call after the first
// counts, divided by the packets after the first.
double ffmpegPerPacket(const std::string& path, const char* map, const char* what, int packets) {
    std::string cmd = "ffmpeg -benchmark_all -threads 1 -f psxstr -i " + path + " -map " + map + " -f null - 2>&1";
    FILE* f = popen(cmd.c_str(), "r");
    if (!f) return -1;
    char line[512];
    double total = 0;
    int calls = 0;
    while (fgets(line, sizeof line, f)) {
        // "bench: <user> user <sys> sys <real> real decode_video 0.0", in microseconds.
        for (char* at = line; (at = strstr(at, "bench:")); at++) {
            long user = 0, sys = 0, real = 0;
            char task[64] = "";
            if (sscanf(at, "bench: %ld user %ld sys %ld real %63s", &user, &sys, &real, task) == 4 &&
                !strcmp(task, what) && calls++ > 0)
                total += double(user + sys);
        }
    }
    if (pclose(f) != 0 || calls < packets || packets < 2) return -1;
    return total / (packets - 1) * 1e-6;
}

// One iteration: one ffmpeg run; its time per packet times the packets per item.
void ffmpegPerItem(benchmark::State& state, const std::string& path, const char* map, const char* what, int packets,
                   int packetsPerItem, const std::string& key, double bytes) {
    for (auto _ : state) {
        double per = ffmpegPerPacket(path, map, what, packets);
        if (per < 0) {
            state.SkipWithError("ffmpeg did not run");
            return;
        }
        state.SetIterationTime(per * packetsPerItem);
        codec_bench::record(gReport, key, per * packetsPerItem * 1e9, bytes, 0);
    }
}

void BM_FfmpegFrame320x240(benchmark::State& state) {
    int pic = int(state.range(0));
    ffmpegPerItem(state, streams().frames[pic], "0:v:0", "decode_video", kFrames, 1, std::string("ffmpeg frame ") + kPictureName[pic],
                  kFrameBytes);
}
BENCHMARK(BM_FfmpegFrame320x240)->DenseRange(0, 1)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_FfmpegXaOneSecondStereo(benchmark::State& state) {
    ffmpegPerItem(state, streams().seconds, "0:a:0", "decode_audio", kXaSeconds * kXaSectors, kXaSectors, "ffmpeg xa",
                  kSecondBytes);
}
BENCHMARK(BM_FfmpegXaOneSecondStereo)->UseManualTime()->Iterations(1)->Unit(benchmark::kMicrosecond);

}  // namespace
