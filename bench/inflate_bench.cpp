// Our inflater against zlib's inflate on the same raw DEFLATE streams: zlib
// level 6 output and our own writer's, for the benchmark's palette images.
#include "pc/deflate.h"
#include "pc/png_read.h"

#include "codec_bench_report.h"
#include "pc/shim/codec_tools.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdlib>

namespace {

using codec_test::Bytes;

constexpr int kW = 1024, kH = 768;
const char* const kKindName[] = {"all-zero", "photo-like", "random", "text"};
const char* const kCoderName[] = {"zlib 6", "ours"};

// The rows are built before main() runs, one for each pairing of four kinds and two coders, eight
// in all.
codec_bench::Report gReport = [] {
    codec_bench::Report r;
    r.what = "inflate vs zlib inflate";
    r.target = 0.7;
    r.sizes = false;
    for (const char* k : kKindName)
        for (const char* c : kCoderName) {
            // This text must stay the same as what key() returns, because the timings are filed
            // under "ours " or "zlib " plus that key, such as "ours text, zlib 6 stream".
            std::string key = std::string(k) + ", " + c + " stream";
            r.rows.push_back({"ours " + key, "zlib " + key, key});
        }
    return r;
}();

struct Stream {
    Bytes raw;   // decoded bytes
    Bytes z;     // raw DEFLATE, no zlib header or trailer
};

Bytes source(int kind) {
    if (kind < 3) {
        // The scanline layout of an 8-bit palette image: a filter byte per row.
        Bytes px = codec_test::indexedImage(codec_test::ImageKind(kind), kW, kH, 8, 77), s;
        // A filter byte of 0 means an unfiltered PNG row, so the result is 768 * 1025 = 787200
        // bytes.
        for (int y = 0; y < kH; y++) {
            s.push_back(0);
            s.insert(s.end(), px.begin() + long(y) * kW, px.begin() + long(y + 1) * kW);
        }
        return s;
    }
    std::string t;
    // The multiplication scatters the numbers (0, 7919, 5831, ...), so neighbouring lines differ
    // and no number returns within 10007 entries.
    for (int i = 0; t.size() < 800000; i++) t += "entry " + std::to_string(i * 7919 % 10007) + ": the quick brown fox\n";
    return Bytes(t.begin(), t.end());
}

const Stream& stream(int kind, int coder) {
    static Stream st[4][2];
    Stream& s = st[kind][coder];
    // Streams are built on first use and kept; an empty raw marks one not built yet.
    if (s.raw.empty()) {
        s.raw = source(kind);
        if (coder == 0) {
            z_stream zs{};
            // Negative window bits make zlib write raw DEFLATE with a 32 KB window. The
            // deflateBound() size below lets a single Z_FINISH call complete the stream.
            deflateInit2(&zs, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
            s.z.resize(deflateBound(&zs, uLong(s.raw.size())));
            zs.next_in = s.raw.data();
            zs.avail_in = uInt(s.raw.size());
            zs.next_out = s.z.data();
            zs.avail_out = uInt(s.z.size());
            deflate(&zs, Z_FINISH);
            s.z.resize(zs.total_out);
            deflateEnd(&zs);
        } else {
            Buf b{};
            deflateZlib(s.raw.data(), s.raw.size(), &b);
            // deflateZlib() wraps its data in a 2-byte header and a 4-byte checksum. Both are cut
            // off so that either inflater gets bare DEFLATE.
            s.z.assign(b.p + 2, b.p + b.n - 4);
            bufFree(&b);
        }
    }
    return s;
}

std::string key(int kind, int coder) { return std::string(kKindName[kind]) + ", " + kCoderName[coder] + " stream"; }

void BM_OurInflate(benchmark::State& state) {
    int kind = int(state.range(0)), coder = int(state.range(1));
    const Stream& s = stream(kind, coder);
    Bytes out(s.raw.size());
    codec_bench::timed(state, gReport, "ours " + key(kind, coder), double(s.raw.size()), [&] {
        size_t len = 0;
        // A decoding failure ends the program, so a broken pass can never count as a fast one.
        if (pngInflate(s.z.data(), s.z.size(), out.data(), out.size(), &len) != 0) abort();
        return s.z.size();
    });
    // The comparison stays outside the timed part and sees the output of the last pass.
    if (out != s.raw) state.SkipWithError("decoded bytes differ");
}

void BM_ZlibInflate(benchmark::State& state) {
    int kind = int(state.range(0)), coder = int(state.range(1));
    const Stream& s = stream(kind, coder);
    Bytes out(s.raw.size());
    z_stream zs{};
    // The state is set up once and only reset in each pass, so zlib's allocation is not timed with
    // the decoding.
    inflateInit2(&zs, -15);
    codec_bench::timed(state, gReport, "zlib " + key(kind, coder), double(s.raw.size()), [&] {
        inflateReset(&zs);
        zs.next_in = const_cast<uint8_t*>(s.z.data());
        zs.avail_in = uInt(s.z.size());
        zs.next_out = out.data();
        zs.avail_out = uInt(out.size());
        // Only Z_STREAM_END proves that the whole stream was decoded into the exactly sized
        // buffer.
        if (inflate(&zs, Z_FINISH) != Z_STREAM_END) abort();
        return s.z.size();
    });
    inflateEnd(&zs);
}

// The first argument picks the kind and the second the coder, as indexes into kKindName and
// kCoderName.
BENCHMARK(BM_OurInflate)->ArgsProduct({{0, 1, 2, 3}, {0, 1}})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ZlibInflate)->ArgsProduct({{0, 1, 2, 3}, {0, 1}})->Unit(benchmark::kMicrosecond);

}  // namespace
