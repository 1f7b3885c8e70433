// The model export's atlas PNG writer (its own fixed-code DEFLATE) against
// zlib at level 1, which is what python3's zlib.compress(data, 1) runs, on a
// 1024x512 atlas of five decoded texture variants; sizes side by side.
#include "pc/model_export_internal.h"

#include "codec_bench_report.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

codec_bench::Report gReport = [] {
    codec_bench::Report r;
    r.what = "model atlas PNG vs zlib level 1";
    r.target = 0.5;  // at most twice the reference's time
    r.rows.push_back({"atlas png", "zlib1 atlas", "atlas PNG writer vs zlib 1"});
    return r;
}();

constexpr int kW = 1024, kH = 512;

// The atlas (RGBA) and its raw rows (filter byte 0 and RGBA), which the
// writer compresses and zlib is given.
std::vector<uint8_t> gRgba;

const std::vector<uint8_t>& atlas() {
    static std::vector<uint8_t> raw;
    if (!raw.empty()) return raw;
    bake::Bk b;
    bake::bkInit(&b);
    bake::bkRun(
        &b,
        [](bake::Bk* bk, void*) {
            mexp::Model m{};
            m.vw = 128;
            m.vram = static_cast<uint16_t*>(bake::aalloc(bk, 2 * 128 * mexp::VRAM_ROWS));
            uint32_t s = 12345;
            for (int i = 0; i < 128 * mexp::VRAM_ROWS; i++) {
                s = s * 1103515245u + 12345u;
                // Texels in runs and repeats, as drawn art has them.
                m.vram[i] = uint16_t((i / 3 % 40) * 0x0421 ^ (s >> 28));
            }
            const mexp::Variant v[5] = {
                {0, 0, 0, 240, 0}, {0, 0, 16, 241, 1}, {1, 1, 64, 250, 0}, {1, 2, 0, 0, 0}, {0, 1, 0, 245, 2}};
            int w = 0, h = 0;
            const uint8_t* px = mexp::buildAtlas(bk, &m, v, 5, &w, &h);
            gRgba.assign(px, px + size_t(w) * size_t(h) * 4);
            raw.resize(size_t(kH) * (kW * 4 + 1));
            for (int y = 0; y < kH; y++) memcpy(&raw[size_t(y) * (kW * 4 + 1) + 1], px + size_t(y) * kW * 4, kW * 4);
        },
        nullptr);
    bake::afreeAll(&b);
    return raw;
}

void BM_AtlasPng(benchmark::State& state) {
    const std::vector<uint8_t>& raw = atlas();
    codec_bench::timed(state, gReport, "atlas png", double(raw.size()), [&] {
        bake::Bk b;
        bake::bkInit(&b);
        ::Buf out{};
        bake::bkRun(
            &b, [](bake::Bk* bk, void* ud) { mexp::writePng(bk, static_cast<::Buf*>(ud), kW, kH, gRgba.data()); },
            &out);
        bake::afreeAll(&b);
        // Sizes are compared on the zlib stream alone: less the signature and
        // the IHDR, IDAT and IEND framing.
        size_t n = out.n - (8 + 25 + 12 + 12);
        bufFree(&out);
        return n;
    });
}

void BM_Zlib1(benchmark::State& state) {
    const std::vector<uint8_t>& raw = atlas();
    std::vector<uint8_t> out(compressBound(uLong(raw.size())));
    codec_bench::timed(state, gReport, "zlib1 atlas", double(raw.size()), [&] {
        uLongf len = uLongf(out.size());
        compress2(out.data(), &len, raw.data(), uLong(raw.size()), 1);
        return len;
    });
}

BENCHMARK(BM_AtlasPng)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Zlib1)->Unit(benchmark::kMillisecond);

}  // namespace
