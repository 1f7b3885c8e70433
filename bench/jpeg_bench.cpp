// Our JPEG decoder against libjpeg-turbo (its accurate integer transform and
// smooth chroma upsampling, the defaults) on movie and picture sizes: the same
// quality-85 file, 4:2:0 or 4:4:4, made by libjpeg, decoded to RGB by both,
// one call after another as a stream of frames is; the page faults of each of
// our calls are counted beside its time.
#include "pc/jpeg.h"

#include "codec_bench_report.h"
#include "pc/shim/codec_tools.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <jpeglib.h>
#include <sys/resource.h>

#include <cstdlib>

namespace {

using codec_test::Bytes;

// A case's index in kCases is the benchmark argument, and it also selects the cached file and the
// report row.
struct Case {
    int w, h;
    int sampling;  // of the luminance, across and down: 2 for 4:2:0, 1 for 4:4:4
};
const Case kCases[] = {{640, 480, 2}, {640, 480, 1}, {1920, 1080, 2}, {1920, 1080, 1}};
constexpr int kCaseCount = int(sizeof kCases / sizeof kCases[0]);

// Both benchmarks build their timing names from this text, and the report's rows use the same
// names, so the two must stay identical. Case 0 gives "640x480 q85 4:2:0"; a sampling other than 2
// is labelled 4:4:4.
std::string key(int i) {
    const Case& c = kCases[i];
    return std::to_string(c.w) + "x" + std::to_string(c.h) + (c.sampling == 2 ? " q85 4:2:0" : " q85 4:4:4");
}

codec_bench::Report gReport = [] {
    codec_bench::Report r;
    r.what = "JPEG decode vs libjpeg-turbo";
    r.target = 0.6;
    r.sizes = false;
    for (int i = 0; i < kCaseCount; i++) r.rows.push_back({"ours " + key(i), "turbo " + key(i), key(i)});
    return r;
}();

// A running total for the whole process, so only the difference between two readings means
// anything.
long minorFaults() {
    rusage u;
    getrusage(RUSAGE_SELF, &u);
    return u.ru_minflt;
}

// A frame with gradients, edges and grain, like a movie still.
Bytes picture(int w, int h) {
    Bytes px(size_t(w) * size_t(h) * 3);
    Bytes grain = codec_test::noise(px.size(), 3);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            size_t i = (size_t(y) * size_t(w) + size_t(x)) * 3;
            // Tiles of 40 by 30 pixels, alternately raised by 60: at (45, 10) the sum is 1 + 0,
            // odd, giving 60; at (45, 35) it is 1 + 1, giving 0.
            int edge = ((x / 40) + (y / 30)) & 1 ? 60 : 0;
            // Red can reach 199 + 60 + 7 = 266, which the mask wraps to 10, leaving hard jumps
            // near the right side; green and blue stay below 256.
            px[i] = uint8_t((x * 200 / w + edge + (grain[i] & 7)) & 255);
            px[i + 1] = uint8_t((y * 200 / h + (grain[i + 1] & 7)) & 255);
            px[i + 2] = uint8_t(((x + y) * 100 / (w + h) + edge + (grain[i + 2] & 7)) & 255);
        }
    return px;
}

// Each file is encoded on first use and kept in a static array, so both benchmarks decode the same
// bytes and the reference stays valid.
const Bytes& frame(int i) {
    static Bytes files[kCaseCount];
    Bytes& f = files[i];
    if (f.empty()) {
        int w = kCases[i].w, h = kCases[i].h;
        Bytes px = picture(w, h);
        jpeg_compress_struct c{};
        jpeg_error_mgr e{};
        c.err = jpeg_std_error(&e);
        jpeg_create_compress(&c);
        unsigned char* mem = nullptr;
        unsigned long size = 0;
        // Starting from a null pointer and size 0, libjpeg allocates the buffer itself; destroying
        // the compressor does not release it, hence the free below.
        jpeg_mem_dest(&c, &mem, &size);
        c.image_width = JDIMENSION(w);
        c.image_height = JDIMENSION(h);
        c.input_components = 3;
        c.in_color_space = JCS_RGB;
        jpeg_set_defaults(&c);
        jpeg_set_quality(&c, 85, TRUE);
        // Must follow jpeg_set_defaults, which sets the sampling factors itself. Chroma stays at
        // 1, so 2 here halves it both ways.
        c.comp_info[0].h_samp_factor = c.comp_info[0].v_samp_factor = kCases[i].sampling;
        jpeg_start_compress(&c, TRUE);
        while (c.next_scanline < c.image_height) {
            JSAMPROW row = px.data() + size_t(c.next_scanline) * size_t(w) * 3;
            jpeg_write_scanlines(&c, &row, 1);
        }
        jpeg_finish_compress(&c);
        f.assign(mem, mem + size);
        jpeg_destroy_compress(&c);
        free(mem);
    }
    return f;
}

void BM_OurDecode(benchmark::State& state) {
    int i = int(state.range(0));
    const Bytes& jpg = frame(i);
    double outBytes = double(kCases[i].w) * kCases[i].h * 3;
    // Read after frame(i), so that making the file adds no faults to the count.
    long faults = minorFaults();
    codec_bench::timed(state, gReport, "ours " + key(i), outBytes, [&] {
        uint8_t* rgb = nullptr;
        if (jpegDecodeRgb24(jpg.data(), jpg.size(), &rgb, nullptr, nullptr, nullptr, 0) != 0) abort();
        // The decoder hands over a new buffer each call, so allocation is part of our cost; the
        // turbo side reuses one.
        free(rgb);
        return jpg.size();
    });
    state.counters["faults/call"] = double(minorFaults() - faults) / double(state.iterations());
}

void BM_TurboDecode(benchmark::State& state) {
    int i = int(state.range(0));
    const Bytes& jpg = frame(i);
    int w = kCases[i].w;
    double outBytes = double(w) * kCases[i].h * 3;
    Bytes out(static_cast<size_t>(outBytes));
    jpeg_decompress_struct d{};
    jpeg_error_mgr e{};
    d.err = jpeg_std_error(&e);
    jpeg_create_decompress(&d);
    codec_bench::timed(state, gReport, "turbo " + key(i), outBytes, [&] {
        jpeg_mem_src(&d, jpg.data(), jpg.size());
        jpeg_read_header(&d, TRUE);
        // These settings go between the header read, which resets them to defaults, and the start,
        // which acts on them.
        d.out_color_space = JCS_RGB;
        d.dct_method = JDCT_ISLOW;
        d.do_fancy_upsampling = TRUE;
        jpeg_start_decompress(&d);
        while (d.output_scanline < d.output_height) {
            JSAMPROW row = out.data() + size_t(d.output_scanline) * size_t(w) * 3;
            jpeg_read_scanlines(&d, &row, 1);
        }
        // Ends this image but keeps the decompressor, ready for the next call's source.
        jpeg_finish_decompress(&d);
        return jpg.size();
    });
    jpeg_destroy_decompress(&d);
}

// DenseRange includes its upper bound, hence the minus one.
BENCHMARK(BM_OurDecode)->DenseRange(0, kCaseCount - 1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TurboDecode)->DenseRange(0, kCaseCount - 1)->Unit(benchmark::kMicrosecond);

}  // namespace
